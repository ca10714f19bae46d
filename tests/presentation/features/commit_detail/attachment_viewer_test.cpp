/*
 * Opens the attachment viewer on prepared bytes and checks what it shows, turns, saves and prints.
 * Bytes come in as a task, which a test may give as ready, failed or still pending, and the viewer
 * then shows an image, PDF pages, a notice or an error. Printing goes to a handler that records
 * its input, and saving goes through the real file dialog into the harness folder. Two tests
 * without a window cover the subtitle and the file name suggested for saving.
 */
#include "../../screen_harness.h"
#include "pdf_fixtures.h"
#include "presentation/features/commit_detail/attachment_viewer_dialog.h"
#include "presentation/widgets/snack_bar.h"
#include "screenshots.h"
#include "wait_until.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

using test::makePdf;

// Paints an ellipse in the upper left and a band along the bottom, so the picture looks different
// after each quarter turn.
QByteArray photo(QSize size, const char* format = "JPEG") {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x4a, 0x7a, 0x9c));
    QPainter painter(&image);
    painter.setBrush(QColor(0xf2, 0xc1, 0x4e));
    painter.drawEllipse(QRect(size.width() / 8, size.height() / 6, size.width() / 3, size.height() / 3));
    painter.fillRect(QRect(0, size.height() * 2 / 3, size.width(), size.height() / 3),
                     QColor(0x3d, 0x6b, 0x35));
    // The painter has to let go of the image before it is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

// The first flag marks an image and the second a PDF. Other files show their extension in
// capitals, and "README" and "punkt." have none, which leaves "Fil". The page count is added once
// it is known.
TEST(AttachmentViewerRules, Subtitles) {
    struct Case {
        ViewedAttachment attachment;
        std::optional<int> pages;
        const char* subtitle;
    };
    for (const Case& c : {Case{{"a.pdf", false, true}, std::nullopt, "PDF-dokument"},
                          Case{{"a.pdf", false, true}, 3, "PDF-dokument • 3 sidor"},
                          Case{{"a.pdf", false, true}, 1, "PDF-dokument • 1 sidor"},
                          Case{{"foto.jpg", true, false}, std::nullopt, "Bild"},
                          Case{{"rapport.Docx", false, false}, std::nullopt, "DOCX-fil"},
                          Case{{"README", false, false}, std::nullopt, "Fil"},
                          Case{{"punkt.", false, false}, std::nullopt, "Fil"}})
        EXPECT_EQ(attachmentSubtitle(c.attachment, c.pages), QString::fromUtf8(c.subtitle)) << c.subtitle;
}

// Only the part after the last slash or backslash is kept, trimmed, so "../x/a.pdf" suggests
// "a.pdf". When nothing usable remains, as for "/etc/" or "..", the name is "bilaga". The file
// type comes from the extension and is absent without one.
TEST(AttachmentViewerRules, SaveNamesStayInsideTheChosenFolder) {
    struct Case {
        const char* name;
        const char* suggested;
        const char* type;
    };
    for (const Case& c :
         {Case{"foto.JPG", "foto.JPG", "JPG"}, Case{"  rapport.pdf ", "rapport.pdf", "PDF"},
          Case{"", "bilaga", nullptr}, Case{"   ", "bilaga", nullptr}, Case{"../x/a.pdf", "a.pdf", "PDF"},
          Case{"..\\x\\a.pdf", "a.pdf", "PDF"}, Case{"/etc/", "bilaga", nullptr},
          Case{"..", "bilaga", nullptr}, Case{"README", "README", nullptr}}) {
        const SaveBytesRequest request = attachmentSaveRequest(QString::fromUtf8(c.name));
        EXPECT_EQ(request.suggestedFileName, QString::fromUtf8(c.suggested)) << c.name;
        // An ASSERT, because the type is dereferenced below when one is expected.
        ASSERT_EQ(request.fileType.has_value(), c.type != nullptr) << c.name;
        if (c.type) {
            EXPECT_EQ(request.fileType->label, QString::fromUtf8(c.type));
            EXPECT_EQ(request.fileType->extension, QString::fromUtf8(c.type).toLower());
        }
        EXPECT_EQ(request.savedLead, "Sparad: ");
        EXPECT_EQ(request.failedLead, "Kunde inte spara filen: ");
    }
}

class AttachmentViewerTest : public ::testing::Test {
protected:
    // The page is shown first, as it is the viewer's parent. The closed task finishes when the
    // viewer closes.
    void openViewer(ViewedAttachment attachment, Task<QByteArray> bytes, QSize window = {1280, 800}) {
        harness.show(page, window);
        viewer = new AttachmentViewerDialog(page, std::move(attachment), std::move(bytes),
                                            [this](const QWidget*, QString name, QByteArray pdf) {
                                                // Stands in for the printer: an empty list
                                                // afterwards proves that nothing was handed over.
                                                printed.append({name, pdf});
                                                return makeReadyTask();
                                            });
        closed = viewer->openUntilClosed();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.data()));
    }
    template <typename T = QWidget>
    T* find(const char* name) {
        return viewer->findChild<T*>(QString::fromLatin1(name));
    }
    QString subtitle() { return find<QLabel>("viewerSubtitle")->text(); }
    QString viewerSnackBar() { return viewer->findChild<SnackBarHost*>()->currentMessage(); }
    // The dialog may hang under the harness window or the viewer's own, so both are searched. The
    // result is null if none appears in time, and callers assert on it before use.
    QFileDialog* saveDialog() {
        QFileDialog* dialog = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return (dialog = harness.find<QFileDialog>("exportSaveDialog")) ||
                   (dialog = viewer->window()->findChild<QFileDialog*>("exportSaveDialog"));
        }));
        return dialog;
    }

    test::ScreenHarness harness;
    QWidget* page = new QWidget;
    // A QPointer turns null if the viewer is deleted after closing, so tests can still ask about
    // it.
    QPointer<AttachmentViewerDialog> viewer;
    Task<void> closed = makeReadyTask();
    QList<std::pair<QString, QByteArray>> printed;
};

TEST_F(AttachmentViewerTest, APdfShowsItsPagesAndTheirCount) {
    openViewer({"rapport.pdf", false, true}, makeReadyTask(makePdf(3)));
    // The count is missing at first because it is known only when the document has been read.
    EXPECT_EQ(subtitle(), "PDF-dokument");
    ASSERT_TRUE(QTest::qWaitFor([&] { return subtitle() == "PDF-dokument • 3 sidor"; }, 20000));
    EXPECT_EQ(viewer->findChildren<QWidget*>("pdfDocumentPage").size(), 3);
    // Turns are counted clockwise from 0 to 3, so one step left from 0 gives 3.
    find<QToolButton>("viewerRotateLeft")->click();
    EXPECT_EQ(viewer->quarterTurns(), 3);
    test::Screenshots shots;
    if (shots.enabled())
        shots.save(viewer, "attachment_viewer_pdf");
}

TEST_F(AttachmentViewerTest, APdfThatCannotBeReadSaysSoWithTheReason) {
    // The header is that of a PDF but no document follows, so reading starts and then fails.
    openViewer({"trasig.pdf", false, true}, makeReadyTask(QByteArray("%PDF-1.4 inget mer")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return find("pdfDocumentFailure") && find("pdfDocumentFailure")->isVisible(); }, 20000));
    EXPECT_EQ(find<QLabel>("pdfDocumentFailure")->text(),
              "PDF-filen kunde inte visas: Kunde inte läsa PDF-dokumentet");
}

TEST_F(AttachmentViewerTest, TurnsGoRoundInQuarters) {
    openViewer({"foto.jpg", true, false}, makeReadyTask(photo({800, 600})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("viewerImage") != nullptr; }));
    EXPECT_EQ(subtitle(), "Bild");
    find<QToolButton>("viewerRotateLeft")->click();
    EXPECT_EQ(viewer->quarterTurns(), 3);
    // From 3 these steps pass through 0, 1 and 2 back to 3, and the next one wraps to 0.
    for (int i = 0; i < 4; ++i)
        find<QToolButton>("viewerRotateRight")->click();
    EXPECT_EQ(viewer->quarterTurns(), 3);
    find<QToolButton>("viewerRotateRight")->click();
    EXPECT_EQ(viewer->quarterTurns(), 0);
    // One more turn, so that the screenshot shows the photo turned.
    find<QToolButton>("viewerRotateRight")->click();
    test::Screenshots shots;
    if (shots.enabled())
        shots.save(viewer, "attachment_viewer_turned_photo");
}

TEST_F(AttachmentViewerTest, OtherFilesShowANotice) {
    openViewer({"rapport.docx", false, false}, makeReadyTask(QByteArray("PK\x03\x04")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("viewerNoPreview") != nullptr; }));
    EXPECT_EQ(subtitle(), "DOCX-fil");
    EXPECT_FALSE(find("viewerRotateLeft")->isEnabled());
    // Print stays enabled for a file that cannot be printed, so that the click can explain why.
    // Turning has nothing to act on and is disabled.
    EXPECT_TRUE(find("viewerPrint")->isEnabled());
    find<QToolButton>("viewerPrint")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewerSnackBar().isEmpty(); }));
    EXPECT_EQ(viewerSnackBar(), "Filtypen kan inte skrivas ut direkt. Spara filen och skriv ut den från ett "
                                "program som stöder formatet.");
    EXPECT_TRUE(printed.isEmpty());
}

TEST_F(AttachmentViewerTest, ANarrowWindowPutsTheButtonsUnderTheTitle) {
    openViewer({"foto.jpg", true, false}, makeReadyTask(photo({400, 300})), {599, 700});
    ASSERT_TRUE(viewer->isCompact());
    EXPECT_EQ(find("viewerSave")->toolTip(), "Dela/spara");
    QWidget* name = find("viewerName");
    QWidget* buttons = find("viewerButtons");
    // Both positions are mapped to the viewer so that they can be compared: the top of the buttons
    // lies below the bottom of the name.
    EXPECT_GT(buttons->mapTo(viewer, QPoint(0, 0)).y(), name->mapTo(viewer, QPoint(0, name->height())).y());

    harness.window()->resize(1000, 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer->isCompact(); }));
    EXPECT_EQ(find("viewerSave")->toolTip(), "Spara");
    // Side by side the two tops may differ a little, as their heights need not be equal.
    EXPECT_LT(qAbs(buttons->mapTo(viewer, QPoint(0, 0)).y() - name->mapTo(viewer, QPoint(0, 0)).y()), 30);
}

TEST_F(AttachmentViewerTest, AFailedLoadDisablesSavePrintAndTurns) {
    openViewer({"foto.jpg", true, false}, makeFailedTask<QByteArray>(std::runtime_error("HTTP 404")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("viewerLoadError") != nullptr; }));
    EXPECT_EQ(find<QLabel>("viewerLoadError")->text(), "Filen kunde inte laddas");
    // Without bytes there is nothing to save, print or turn, but the viewer can still be closed.
    for (const char* name : {"viewerSave", "viewerPrint", "viewerRotateLeft", "viewerRotateRight"})
        EXPECT_FALSE(find(name)->isEnabled()) << name;
    EXPECT_TRUE(find("viewerClose")->isEnabled());
}

TEST_F(AttachmentViewerTest, AnUnreadableImageSaysSoAndCanStillBeSaved) {
    // Here the load succeeds and only decoding fails. The bytes are there, so save and print
    // remain available, unlike after a failed load.
    openViewer({"foto.jpg", true, false}, makeReadyTask(QByteArray("inte en bild")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("viewerImageUnreadable") != nullptr; }));
    EXPECT_EQ(find<QLabel>("viewerImageUnreadable")->text(), "Bilden kunde inte läsas");
    EXPECT_TRUE(find("viewerSave")->isEnabled());
    EXPECT_TRUE(find("viewerPrint")->isEnabled());
}

// A camera photo of 48 megapixels, past the decoder's memory bound when decoded whole, shows and
// prints turned, as its tile and the evidence package show it. Grey keeps the test's own copy small.
TEST_F(AttachmentViewerTest, AFortyEightMegapixelPhotoIsShownAndPrintsTurned) {
    QByteArray bytes;
    {
        // 8000 × 6000 is 48 million pixels, about 48 MB at one byte each, where four bytes would
        // take 192 MB. The block frees the picture before the viewer opens.
        QImage picture(QSize(8000, 6000), QImage::Format_Grayscale8);
        picture.fill(0x80);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "JPEG"));
    }
    openViewer({"foto.jpg", true, false}, makeReadyTask(bytes));
    // Waits for either outcome, so an unreadable image fails at once instead of after the full
    // time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("viewerImage") || find("viewerImageUnreadable"); }, 30000));
    EXPECT_EQ(find("viewerImageUnreadable"), nullptr);
    ASSERT_NE(find("viewerImage"), nullptr);
    find<QToolButton>("viewerRotateRight")->click();
    find<QToolButton>("viewerPrint")->click();
    // A snack bar here would mean that printing was refused, so it ends the wait too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !printed.isEmpty() || !viewerSnackBar().isEmpty(); }, 60000));
    EXPECT_EQ(viewerSnackBar(), "");
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed.first().second.startsWith("%PDF"));
}

TEST_F(AttachmentViewerTest, ATurnedPhotoIsSavedAsPng) {
    openViewer({"foto.jpg", true, false}, makeReadyTask(photo({800, 600})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("viewerImage") != nullptr; }));
    find<QToolButton>("viewerRotateRight")->click();
    find<QToolButton>("viewerSave")->click();
    QFileDialog* dialog = saveDialog();
    ASSERT_TRUE(dialog);
    // Keeps the suggested file name but moves it into the harness folder, so the test writes
    // nowhere else.
    const QString path =
        QDir(harness.folder.path()).filePath(dialog->selectedFiles().value(0).section('/', -1));
    EXPECT_TRUE(path.endsWith("/foto.png")) << path.toStdString();
    EXPECT_EQ(dialog->nameFilters(), QStringList({"PNG (*.png)"}));
    dialog->selectFile(path);
    // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer->isBusy(); }));
    QImage saved;
    // The format is named so that the content itself must be PNG, not only the extension.
    ASSERT_TRUE(saved.load(path, "PNG"));
    // One quarter turn swaps the sides, from 800 × 600 to 600 × 800.
    EXPECT_EQ(saved.size(), QSize(600, 800));
    EXPECT_EQ(viewerSnackBar(), "Sparad: " + path);
}

TEST_F(AttachmentViewerTest, AnUnturnedAttachmentIsSavedAsLoaded) {
    const QByteArray bytes = photo({80, 60});
    // The content is a photo, but the flags and the name say neither image nor PDF, so it must be
    // written byte for byte.
    openViewer({"README", false, false}, makeReadyTask(bytes));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("viewerSave")->isEnabled(); }));
    find<QToolButton>("viewerSave")->click();
    QFileDialog* dialog = saveDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->selectedFiles().value(0).endsWith("/README"));
    EXPECT_EQ(dialog->nameFilters().size(), 1);
    // A name without an extension must still give a usable filter, not one built from an empty
    // extension.
    EXPECT_NE(dialog->nameFilters().value(0), "README (*.)");
    const QString path = QDir(harness.folder.path()).filePath("README");
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer->isBusy(); }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
}

TEST_F(AttachmentViewerTest, PrintingHandsAPdfWithoutTheExtensionToTheHandler) {
    openViewer({"foto.jpg", true, false}, makeReadyTask(photo({800, 400})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("viewerPrint")->isEnabled(); }));
    find<QToolButton>("viewerPrint")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !printed.isEmpty(); }, 20000));
    // The handler gets "foto" and not "foto.jpg", since what it prints is a PDF made from the
    // photo.
    EXPECT_EQ(printed.first().first, "foto");
    EXPECT_TRUE(printed.first().second.startsWith("%PDF"));
    EXPECT_FALSE(viewer->isBusy());
}

TEST_F(AttachmentViewerTest, ClosingWhileBytesLoadChangesNothing) {
    // The source holds the load open, so the viewer is closed while still waiting, and the bytes
    // are delivered only afterwards.
    TaskSource<QByteArray> bytes;
    openViewer({"foto.jpg", true, false}, bytes.task());
    find<QToolButton>("viewerClose")->click();
    ASSERT_TRUE(test::waitUntil([&] { return closed.isReady(); }));
    bytes.setValue(photo({40, 30}));
    test::giveTimeToAppear(); // nothing marks a viewer that never shows again
    // The viewer may be deleted or merely hidden by now; both count as closed.
    EXPECT_TRUE(viewer.isNull() || !viewer->isVisible());
}

} // namespace
} // namespace vemlok
