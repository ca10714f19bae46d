/*
 * Builds small PDFs, JPEGs and texts, sends them through buildPrintablePdf and reads the resulting
 * PDF back to check its page count, page sizes and text. The helper printable waits for the
 * asynchronous build, and expectPages compares sizes in points. Image rotation and the splitting
 * of file names, which are plain synchronous functions, are tested directly at the end. For long
 * texts the expected page count is not fixed but worked out by textGeometry from the font metrics
 * at hand.
 */
#include "await.h"
#include "exif_jpeg.h"
#include "pdf_fixtures.h"
#include "pdf_inspection.h"
#include "presentation/features/commit_detail/printable_pdf.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

using test::awaitResult;
using test::makePdf;
using test::pdfPageSizes;
using test::withExifOrientation;

const QSizeF a4Portrait(a4WidthPoints, a4HeightPoints);
const QSizeF a4Landscape(a4HeightPoints, a4WidthPoints);

// Encodes a plain image of the given size in memory. A failed save is reported with EXPECT,
// because ASSERT returns without a value and cannot be used in a function that returns bytes.
QByteArray jpegOf(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPEG"));
    return bytes;
}

// A wrong count ends only this helper, not the test that called it. Sizes may differ by up to one
// point, which leaves room for rounding in the PDF.
void expectPages(const QList<QSizeF>& pages, int count, QSizeF size) {
    ASSERT_EQ(pages.size(), count);
    for (const QSizeF& page : pages) {
        EXPECT_NEAR(page.width(), size.width(), 1.0);
        EXPECT_NEAR(page.height(), size.height(), 1.0);
    }
}

std::optional<QByteArray> printable(const QByteArray& bytes, const QString& name, int turns) {
    return awaitResult(buildPrintablePdf(bytes, name, turns), std::chrono::seconds(60));
}

TEST(PrintablePdf, AnUnturnedPdfIsPrintedAsItIs) {
    const QByteArray pdf = makePdf(2);
    EXPECT_EQ(printable(pdf, QStringLiteral("a.PDF"), 0), pdf);
    // Four quarter turns make a full circle, so the bytes must come back identical, just as with
    // none.
    EXPECT_EQ(printable(pdf, QStringLiteral("a.pdf"), 4), pdf);
}

// An odd number of quarter turns swaps the sides of the page and a half turn keeps them. Only page
// count and size are compared, so the direction of the turn is not covered here.
TEST(PrintablePdf, ATurnedPdfIsRasterisedWithItsPagesTurned) {
    const auto pdf = printable(makePdf(3), QStringLiteral("rapport.pdf"), 1);
    ASSERT_TRUE(pdf);
    expectPages(pdfPageSizes(*pdf), 3, a4Landscape);
    const auto halfTurned = printable(makePdf(3), QStringLiteral("rapport.pdf"), 2);
    ASSERT_TRUE(halfTurned);
    expectPages(pdfPageSizes(*halfTurned), 3, a4Portrait);
}

TEST(PrintablePdf, ImagesGetAPageThatFollowsTheirShape) {
    struct Case {
        const char* name;
        QByteArray bytes;
        int turns;
        QSizeF page;
    };
    // Twice as wide as high, so 0 or 2 turns call for a landscape page and 1 turn for a portrait
    // one. With EXIF orientation 6 the stored 800x400 is displayed as 400x800, which gives a
    // portrait page without any turn.
    const QByteArray wide = jpegOf(QSize(800, 400));
    for (const Case& c :
         {Case{"wide", wide, 0, a4Landscape}, Case{"tall", jpegOf(QSize(300, 600)), 0, a4Portrait},
          Case{"wide turned", wide, 1, a4Portrait}, Case{"wide half turned", wide, 2, a4Landscape},
          Case{"wide shown upright by exif", withExifOrientation(wide, 6), 0, a4Portrait}}) {
        SCOPED_TRACE(c.name);
        const auto pdf = printable(c.bytes, QStringLiteral("foto.JPG"), c.turns);
        ASSERT_TRUE(pdf);
        expectPages(pdfPageSizes(*pdf), 1, c.page);
    }
}

TEST(PrintablePdf, TextFilesBecomeTextPages) {
    QStringList lines;
    for (int line = 1; line <= 200; ++line)
        lines << QStringLiteral("Rad %1: kontroll av ventil och fläkt").arg(line);
    const auto pdf = printable(lines.join(QLatin1Char('\n')).toUtf8(), QStringLiteral("notes.md"), 0);
    ASSERT_TRUE(pdf);
    const QList<QSizeF> pages = pdfPageSizes(*pdf);
    ASSERT_GT(pages.size(), 1);
    // The expected count is the list's own size, so this checks only that each page is upright A4.
    // That there is more than one page is settled just before.
    expectPages(pages, int(pages.size()), a4Portrait);
    const QString text = test::pdfText(*pdf);
    // The first and last lines are among those looked for, so text lost at either end is noticed
    // as well as text lost in between.
    for (int line : {1, 57, 58, 199, 200})
        EXPECT_TRUE(text.contains(QStringLiteral("Rad %1: kontroll av ventil och fläkt").arg(line))) << line;
}

// The lines a paragraph takes when laid out whole, as the text pages lay it out, and how many lines
// of the font fit on a text page.
struct TextGeometry {
    int paragraphLines;
    int linesPerPage;
};

TextGeometry textGeometry(const QString& paragraph) {
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QPdfWriter writer(&sink);
    // At 72 dots per inch one device unit is one point, so line widths and heights can be used
    // together with the A4 and margin constants without conversion.
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSizeF(10);
    // Laid out against the writer, not the screen, so that lines break by the metrics of the PDF
    // device.
    QTextLayout layout(paragraph, font, &writer);
    layout.beginLayout();
    // createLine gives an invalid line once the text is used up, which ends the loop. The width
    // must be set on each line before the next is created, as it decides where the next one
    // starts.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(a4WidthPoints - 2 * textPageMarginPoints);
    layout.endLayout();
    const double lineHeight = layout.lineAt(0).height();
    painter.end();
    // The cast cuts off the fraction: if 50.8 lines would fit, a page holds 50 whole lines.
    return {layout.lineCount(), int((a4HeightPoints - 2 * textPageMarginPoints) / lineHeight)};
}

// Text read back from a PDF has its own breaks where lines wrap and pages end, so two texts are
// compared with all white space taken out.
QString withoutSpace(QString text) {
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

TEST(PrintablePdf, ALongTextIsPaginatedAsIfLaidOutWhole) {
    QStringList words;
    for (int word = 1; word <= 30000; ++word)
        words << QStringLiteral("ord%1").arg(word);
    // One paragraph of 30000 words, which wraps over many lines and pages. If it were laid out in
    // pieces, a piece ending in a half-filled line would shift what follows and could change the
    // page count.
    const QString paragraph = words.join(QLatin1Char(' '));
    QStringList shortLines;
    for (int line = 1; line <= 300; ++line)
        shortLines << QStringLiteral("Rad %1").arg(line);
    // The "\r\n" must count as a single line break. The expected line count below has no room for
    // an extra empty line.
    const QString text = paragraph + QStringLiteral("\r\n") + shortLines.join(QLatin1Char('\n'));

    const auto pdf = printable(text.toUtf8(), QStringLiteral("logg.txt"), 0);
    ASSERT_TRUE(pdf);
    const TextGeometry geometry = textGeometry(paragraph);
    const int lines = geometry.paragraphLines + int(shortLines.size());
    // Division rounded up: 301 lines at 50 a page give (301 + 49) / 50 = 7 pages, the last holding
    // one line.
    EXPECT_EQ(pdfPageSizes(*pdf).size(), (lines + geometry.linesPerPage - 1) / geometry.linesPerPage);
    EXPECT_EQ(withoutSpace(test::pdfText(*pdf)), withoutSpace(text));
}

TEST(PrintablePdf, MalformedUtf8IsReplacedNotRefused) {
    // The bytes 0xff and 0xfe can occur nowhere in valid UTF-8. The text after them must still
    // reach the page.
    const auto pdf = printable(QByteArray("ok \xff\xfe slut"), QStringLiteral("logg.LOG"), 0);
    ASSERT_TRUE(pdf);
    EXPECT_TRUE(test::pdfText(*pdf).contains(QStringLiteral("slut")));
}

TEST(PrintablePdf, OtherKindsHaveNoPrintablePdf) {
    // The last two names have no dot and so no extension. "pdf" as a whole name must not be taken
    // for the type.
    for (const QString& name : {QStringLiteral("a.docx"), QStringLiteral("pdf"), QStringLiteral("bilaga")})
        EXPECT_FALSE(printable(QByteArray("PK\x03\x04"), name, 0)) << name.toStdString();
}

TEST(PrintablePdf, RotatingImageBytes) {
    const QByteArray wide = jpegOf(QSize(80, 40));
    // With a whole number of circles, in either direction, the JPEG bytes come back untouched
    // instead of being encoded again.
    EXPECT_EQ(rotateImageBytes(wide, 0), wide);
    EXPECT_EQ(rotateImageBytes(wide, -4), wide);
    // An odd number of turns swaps 80x40 to 40x80. Minus one is accepted too and has the same
    // shape as three.
    for (const auto& [turns, size] : {std::pair{1, QSize(40, 80)}, std::pair{2, QSize(80, 40)},
                                      std::pair{3, QSize(40, 80)}, std::pair{-1, QSize(40, 80)}}) {
        QImage turned;
        // The format is named, so the test also fixes that a turned image comes back as PNG
        // although a JPEG went in.
        ASSERT_TRUE(turned.loadFromData(rotateImageBytes(wide, turns), "PNG")) << turns;
        EXPECT_EQ(turned.size(), size) << turns;
    }
    // Bytes that cannot be decoded raise an exception when a turn is asked for, instead of giving
    // an empty result.
    EXPECT_THROW(rotateImageBytes(QByteArray("nonsense"), 1), std::exception);
}

TEST(PrintablePdf, NameParts) {
    struct Case {
        const char* name;
        const char* extension;
        const char* stripped;
    };
    // Only the last dot counts, so "arkiv.tar.gz" loses just "gz". The two functions differ on
    // ".profil": it has the extension "profil" but is not stripped, which would leave an empty
    // name. A trailing dot gives no extension yet is removed.
    for (const Case& c : {Case{"Foto.JPG", "jpg", "Foto"}, Case{"arkiv.tar.gz", "gz", "arkiv.tar"},
                          Case{"punkt.", "", "punkt"}, Case{".profil", "profil", ".profil"},
                          Case{"utan", "", "utan"}, Case{"", "", ""}}) {
        EXPECT_EQ(extensionOf(QString::fromUtf8(c.name)), QString::fromUtf8(c.extension)) << c.name;
        EXPECT_EQ(stripExtension(QString::fromUtf8(c.name)), QString::fromUtf8(c.stripped)) << c.name;
    }
}

} // namespace
} // namespace vemlok
