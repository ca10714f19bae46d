/*
 * Checks how an attachment's name and media type are turned into a kind, and how the preview tile
 * presents it. The kind tests are plain function calls, while the tile tests build real widgets in
 * a shared window and read their labels, badge and thumbnail state. Thumbnails load
 * asynchronously, so a test that gives a path waits for the loading state to end before it looks
 * at the outcome. Failed PDF renderings are remembered by path, which makes the order of rendering
 * and writing a file matter.
 */
#include "await.h"
#include "pdf_fixtures.h"
#include "presentation/widgets/attachment_preview_tile.h"
#include "presentation/widgets/cropped_image_box.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

TEST(AttachmentKindTest, ExtensionAndMediaTypeDecideTheKind) {
    struct Case {
        const char* name;
        std::optional<QString> mediaType;
        const char* extension;
        bool isPdf;
        bool isImage;
        const char* icon;
        std::optional<QColor> color;
    };
    // Either source is enough: "scan" has no extension and becomes a PDF through its media type,
    // while "bild.HEIC" is an image by extension alone. Matching ignores case, and a name ending
    // in a dot has an empty extension. Images keep the generic icon and no colour.
    const Case cases[] = {
        {"Protokoll.PDF", std::nullopt, "pdf", true, false, "picture_as_pdf", QColor(0xD3, 0x2F, 0x2F)},
        {"scan", QStringLiteral("application/pdf"), "", true, false, "picture_as_pdf",
         QColor(0xD3, 0x2F, 0x2F)},
        {"foto", QStringLiteral("IMAGE/png"), "", false, true, "insert_drive_file", std::nullopt},
        {"bild.HEIC", std::nullopt, "heic", false, true, "insert_drive_file", std::nullopt},
        {"data.csv", std::nullopt, "csv", false, false, "grid_on", QColor(0x2E, 0x7D, 0x32)},
        {"budget.xlsx", std::nullopt, "xlsx", false, false, "table_chart", QColor(0x2E, 0x7D, 0x32)},
        {"export.json", std::nullopt, "json", false, false, "data_object", QColor(0x6A, 0x1B, 0x9A)},
        {"brev.docx", std::nullopt, "docx", false, false, "description", QColor(0x15, 0x65, 0xC0)},
        {"arkiv.7z", std::nullopt, "7z", false, false, "folder_zip", std::nullopt},
        {"röst.m4a", std::nullopt, "m4a", false, false, "audiotrack", std::nullopt},
        {"film.mov", std::nullopt, "mov", false, false, "movie", std::nullopt},
        {"slutar.", std::nullopt, "", false, false, "insert_drive_file", std::nullopt},
    };
    for (const Case& c : cases) {
        const AttachmentKind kind = attachmentKindOf(QString::fromUtf8(c.name), c.mediaType);
        EXPECT_EQ(kind.extension, c.extension) << c.name;
        EXPECT_EQ(kind.isPdf, c.isPdf) << c.name;
        EXPECT_EQ(kind.isImage, c.isImage) << c.name;
        EXPECT_EQ(kind.iconName, c.icon) << c.name;
        EXPECT_EQ(kind.color, c.color) << c.name;
    }
}

class AttachmentPreviewTileTest : public ::testing::Test {
protected:
    // The tile's remove callback only counts in the fixture; it does not delete the tile, so a
    // test can go on using the pointer.
    AttachmentPreviewTile* tile(const QString& name, std::optional<QString> path,
                                std::optional<QString> mediaType = {}) {
        auto* made = new AttachmentPreviewTile(
            name, std::move(path), std::nullopt, std::move(mediaType), [this] { ++removed; }, &window);
        window.show();
        return made;
    }
    // Returns a marker when the label is absent, so a missing label cannot be confused with one
    // whose text is empty.
    static QString secondLine(AttachmentPreviewTile* shown) {
        auto* label = shown->findChild<QLabel*>("attachmentExtension");
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Runs the event loop until the thumbnail leaves the loading state, or returns false on
    // timeout. Both loaded and failed count as settled, so callers still have to check which one
    // it was.
    static bool settles(AttachmentPreviewTile* shown) {
        return QTest::qWaitFor(
            [shown] { return shown->thumbnail()->state() != CroppedImageBox::State::loading; });
    }

    // Declared before the window and therefore destroyed after it, so the files outlive the tiles
    // that show them.
    QTemporaryDir folder;
    QWidget window;
    int removed = 0;
};

TEST_F(AttachmentPreviewTileTest, ShowsTheTypeAndRemoves) {
    // Without a path there is nothing to load: the state is failed at once and needs no wait.
    AttachmentPreviewTile* pdf = tile("Protokoll.PDF", std::nullopt);
    EXPECT_EQ(secondLine(pdf), "PDF");
    EXPECT_EQ(pdf->thumbnail()->state(), CroppedImageBox::State::failed);
    // The media type makes this an image, but the name has no extension and so the tile has no
    // second line. The file does not exist, which shows up only after the load attempt.
    AttachmentPreviewTile* plain = tile("foto", folder.filePath("borta.png"), QStringLiteral("image/png"));
    EXPECT_EQ(secondLine(plain), "<none>");
    ASSERT_TRUE(settles(plain));
    EXPECT_EQ(plain->thumbnail()->state(), CroppedImageBox::State::failed);
    plain->findChild<QToolButton*>("attachmentRemove")->click();
    EXPECT_EQ(removed, 1);
}

TEST_F(AttachmentPreviewTileTest, ALocalPdfShowsItsFirstPageWithABadge) {
    const QString path = folder.filePath("rapport.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(test::makePdf(2));
    // Closing flushes the buffered bytes; a tile created earlier could read an incomplete PDF.
    file.close();
    AttachmentPreviewTile* shown = tile("rapport.pdf", path);
    ASSERT_TRUE(settles(shown));
    EXPECT_EQ(shown->thumbnail()->state(), CroppedImageBox::State::loaded);
    EXPECT_NE(shown->findChild<QWidget*>("attachmentThumbPdfBadge"), nullptr);
}

TEST_F(AttachmentPreviewTileTest, APdfMissingOnceStaysWithoutPreviewForTheRun) {
    const QString path = folder.filePath("senare.pdf");
    // This first request finds no file, and that result is kept for the path. Writing a valid PDF
    // there afterwards changes neither the next direct request nor a new tile. The temporary
    // folder gives the path a name of its own, so the remembered failure does not reach other
    // tests.
    EXPECT_EQ(test::awaitResult(renderPdfThumbnail(path)), std::nullopt);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(test::makePdf(1));
    file.close();
    EXPECT_EQ(test::awaitResult(renderPdfThumbnail(path)), std::nullopt);
    AttachmentPreviewTile* shown = tile("senare.pdf", path);
    ASSERT_TRUE(settles(shown));
    EXPECT_EQ(shown->thumbnail()->state(), CroppedImageBox::State::failed);
}

} // namespace
} // namespace vemlok
