/*
 * Builds evidence packages from small generated images, reads the PDF back and checks page texts,
 * page counts and one rendered page. The expected numbers rest on one layout: contents pages
 * first, then for each property with images a title page followed by one page per image, then a
 * closing page when something was left out. Page ranges in the contents must agree with that
 * order, so a change in how many pages a part takes shifts the numbers in several tests.
 */
#include "exif_jpeg.h"
#include "presentation/features/compliance/evidence_package_pdf.h"
#include "report_fixtures.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

// An ASSERT macro needs a function returning void, so a failed save is recorded here and the bytes
// written so far are still returned.
QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

QByteArray smallPng() {
    QImage image(40, 60, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return encoded(image, "PNG");
}

// Each number becomes one attachment with that many copies of the small image: {2, 0, 1} gives
// three attachments, the middle one without images.
EvidencePackageProperty property(const QString& name, QList<int> imagesPerAttachment) {
    EvidencePackageProperty p{name, {}};
    for (int images : imagesPerAttachment)
        p.attachments.append({QList<QByteArray>(images, smallPng()), QStringLiteral("bild.png")});
    return p;
}

// One image each, so a property takes exactly two pages: its title page and its image.
QList<EvidencePackageProperty> properties(int count) {
    QList<EvidencePackageProperty> list;
    for (int i = 1; i <= count; ++i)
        list.append(property(QStringLiteral("Fastighet %1").arg(i), {1}));
    return list;
}

TEST(EvidencePackagePdfTest, PageRangesUseAnEnDash) {
    EXPECT_EQ(evidencePageRange(4, 4), QStringLiteral("sida 4"));
    EXPECT_EQ(evidencePageRange(2, 5), QStringLiteral("sida 2–5"));
}

TEST(EvidencePackagePdfTest, ContentsTakeThirtyFourLinesThenThirtyEight) {
    struct Case {
        int properties;
        int contentsPages;
        QList<int> linesPerPage;
    };
    // The cases sit on the page limits: 34 lines just fit, 35 need a second page, 72 = 34 + 38
    // fill two, and 73 put one line on a third.
    for (const Case& c :
         {Case{34, 1, {34}}, Case{35, 2, {34, 1}}, Case{72, 2, {34, 38}}, Case{73, 3, {34, 38, 1}}}) {
        SCOPED_TRACE(c.properties);
        EXPECT_EQ(evidenceContentsPageCount(c.properties), c.contentsPages);
        const QByteArray pdf = evidencePackagePdfBytes(properties(c.properties));
        const QStringList pages = test::pdfPageTexts(pdf);
        const int total = c.contentsPages + 2 * c.properties;
        ASSERT_EQ(pages.size(), total);
        for (int page = 0; page < c.contentsPages; ++page) {
            EXPECT_TRUE(pages[page].contains(QStringLiteral("Innehållsförteckning")));
            // Each contents line has one page range with a lower-case "sida". The count is
            // case-sensitive, so the capital "Sida" of the page number is not included.
            EXPECT_EQ(pages[page].count(QStringLiteral("sida ")), c.linesPerPage[page]) << page;
        }
        // The first property's title page follows the contents.
        EXPECT_TRUE(pages[c.contentsPages].contains(QStringLiteral("Fastighet 1")));
        EXPECT_FALSE(pages[c.contentsPages].contains(QStringLiteral("Innehållsförteckning")));
        EXPECT_TRUE(pages.last().contains(QStringLiteral("Sida %1 av %1").arg(total)));
    }
}

TEST(EvidencePackagePdfTest, PropertiesWithoutImagesAreLeftOutAndNumberingFollowsTheImages) {
    // Alfa has 2 + 0 + 1 images and takes pages 2 to 5 with its title page; Beta's single image
    // gives 6 to 7. Tom has nothing to show and uses up neither a page nor a list number, so Beta
    // is number 2.
    const QByteArray pdf = evidencePackagePdfBytes({property(QStringLiteral("Alfa"), {2, 0, 1}),
                                                    property(QStringLiteral("Tom"), {0}),
                                                    property(QStringLiteral("Beta"), {1})});
    EXPECT_EQ(test::pdfTitle(pdf), QStringLiteral("Underlag"));
    const QStringList pages = test::pdfPageTexts(pdf);
    ASSERT_EQ(pages.size(), 7);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("1. Alfa")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("sida 2–5")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("2. Beta")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("sida 6–7")));
    EXPECT_FALSE(pages.join(QString()).contains(QStringLiteral("Tom")));
    EXPECT_TRUE(pages[5].contains(QStringLiteral("Beta")));
    for (int i = 0; i < pages.size(); ++i)
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Sida %1 av 7").arg(i + 1))) << i;
}

TEST(EvidencePackagePdfTest, FilesAndPagesLeftOutAreListedAtTheEndAndNamedOnTheirPages) {
    const QString cut = QStringLiteral("Sidorna 61–70 av 70 kom inte med – öppna bilagan i appen.");
    const QString unreadable = QStringLiteral("Kunde inte läsa bilden.");
    // An attachment here is its images, its name and the reason something is missing. Contents,
    // Alfa's title page and two images take pages 1 to 4, which puts the list of omissions on page
    // 5.
    const QByteArray pdf = evidencePackagePdfBytes(
        {{QStringLiteral("Alfa"),
          {{{smallPng(), smallPng()}, QStringLiteral("manual.pdf (första 60 sidorna)"), cut},
           {{}, QStringLiteral("trasig.jpg"), unreadable}}},
         {QStringLiteral("Bara fel"), {{{}, QStringLiteral("skadad.png"), unreadable}}}});
    const QStringList pages = test::pdfPageTexts(pdf);
    ASSERT_EQ(pages.size(), 5);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Utelämnat ur underlaget"))) << pages[0].toStdString();
    EXPECT_TRUE(pages[0].contains(QStringLiteral("sida 5")));
    // A property whose files all failed gets no line in the contents, yet its file must still be
    // listed at the end.
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Bara fel")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("Alfa – manual.pdf (första 60 sidorna)")))
        << pages[2].toStdString();
    // Long lines may wrap in the PDF; simplified() turns line breaks into single spaces so that
    // the texts match.
    const QString omitted = pages[4].simplified();
    for (const QString& line :
         {QStringLiteral("Alfa – manual.pdf (första 60 sidorna)"), cut, QStringLiteral("Alfa – trasig.jpg"),
          QStringLiteral("Bara fel – skadad.png"), unreadable})
        EXPECT_TRUE(omitted.contains(line)) << line.toStdString() << "\n" << omitted.toStdString();
    for (int i = 0; i < pages.size(); ++i)
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Sida %1 av 5").arg(i + 1))) << i;
}

TEST(EvidencePackagePdfTest, NothingIncludedGivesOneContentsPage) {
    // With neither images nor a reason there is no closing list either: one page with the message
    // is the whole package.
    const QByteArray pdf = evidencePackagePdfBytes({property(QStringLiteral("Tom"), {0})});
    const QStringList pages = test::pdfPageTexts(pdf);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Inga bevis hittades för urvalet.")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Sida 1 av 1")));
}

TEST(EvidencePackagePdfTest, ALongNameIsCutInTheContents) {
    const QString name = QStringLiteral("Mycket långt fastighetsnamn ").repeated(8);
    const QStringList pages = test::pdfPageTexts(evidencePackagePdfBytes({property(name, {1})}));
    ASSERT_EQ(pages.size(), 3);
    // The reader spells the ellipsis out.
    EXPECT_TRUE(pages[0].contains(QStringLiteral("...")));
    // Compared without the trailing blank; otherwise a lost blank at the end would be enough to
    // let the check pass.
    EXPECT_FALSE(pages[0].contains(name.trimmed()));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("sida 2–3")));
}

TEST(EvidencePackagePdfTest, AnExifTurnedJpegStandsUpright) {
    // Red left half, blue right half; orientation 6 shows it turned a quarter clockwise: red on top.
    QImage wide(400, 200, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    // The temporary painter is destroyed at the end of this statement, so painting is finished
    // before the image is encoded.
    QPainter(&wide).fillRect(0, 0, 200, 200, Qt::red);
    const QByteArray jpeg = test::withExifOrientation(encoded(wide, "JPEG"), 6);
    const QByteArray pdf = evidencePackagePdfBytes({{QStringLiteral("Foto"), {{{jpeg}}}}});

    QTemporaryFile file;
    // The document opens the file by name, so the bytes must be flushed before load.
    ASSERT_TRUE(file.open() && file.write(pdf) == pdf.size() && file.flush());
    QPdfDocument document;
    ASSERT_EQ(document.load(file.fileName()), QPdfDocument::Error::None);
    ASSERT_EQ(document.pageCount(), 3);
    // Page index 2 is the image page, after contents and title. The samples lie on the middle
    // column at heights 105 and 315, a quarter and three quarters down.
    const QImage page = document.render(2, QSize(298, 421));
    const QColor top = page.pixelColor(149, 421 / 4);
    const QColor bottom = page.pixelColor(149, 421 * 3 / 4);
    EXPECT_GT(top.red(), 180);
    EXPECT_LT(top.blue(), 90);
    EXPECT_GT(bottom.blue(), 180);
    EXPECT_LT(bottom.red(), 90);
}

TEST(EvidencePackagePdfTest, UnreadableImagesOrFontsFailTheBuild) {
    // Stands before the failing fonts are set up, so the throw here comes from the image bytes.
    EXPECT_ANY_THROW(evidencePackagePdfBytes(
        {{QStringLiteral("Trasig"), {{{QByteArray("not an image")}, QStringLiteral("trasig.png")}}}}));
    test::FailingReportFonts failing;
    EXPECT_ANY_THROW(evidencePackagePdfBytes({}));
}

} // namespace
} // namespace vemlok
