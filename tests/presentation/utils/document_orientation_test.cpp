/*
 * Draws synthetic text pages, turns them by known angles and checks that the orientation code
 * reports the quarter turns that make them upright, or hands back the corrected image. Most cases
 * encode a page to PNG or JPEG bytes, await the asynchronous result and compare turns, sizes or
 * bytes. Bytes that need no turn, or cannot be read as an image, are expected back unchanged. The
 * later cases call the inner steps directly: binarizing, removing long lines, finding glyphs, the
 * two decision functions and the rotation.
 */
#include "await.h"
#include "presentation/utils/document_orientation.h"
#include "text_page_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <stdexcept>

namespace vemlok {
namespace {

using namespace document_orientation;
using test::awaitResult;

using test::textPage;

QImage turned(const QImage& image, int clockwiseDegrees) {
    return test::turnedImage(image, clockwiseDegrees);
}

QByteArray encoded(const QImage& image, const char* format = "PNG") {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

QImage decoded(const QByteArray& bytes) {
    QImage image;
    EXPECT_TRUE(image.loadFromData(bytes));
    return image;
}

// Copies row by row because QImage pads each scan line to a multiple of four bytes. A row 1241
// pixels wide takes 1244 bytes, so copying the buffer in one piece would shift every following
// row.
GrayImage grayOf(const QImage& image) {
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    GrayImage result{{}, gray.width(), gray.height()};
    for (int y = 0; y < gray.height(); ++y)
        result.pixels.insert(result.pixels.end(), gray.constScanLine(y),
                             gray.constScanLine(y) + gray.width());
    return result;
}

// The order matters: long lines are erased in place before the components are collected, since a
// line that touches letters would otherwise join them into one large component.
Components glyphsOf(const QImage& image) {
    BinaryImage binary = binarize(grayOf(image));
    removeLongLines(binary);
    return components(binary);
}

struct TurnCase {
    const char* name;
    int clockwiseDegrees;
    // Clockwise quarter turns that undo clockwiseDegrees: a page turned 90 needs 270 more, so 3,
    // and one turned -90 needs 1.
    int expectedTurns;
};

class OrientationOfTurnedPage : public testing::TestWithParam<TurnCase> {};

TEST_P(OrientationOfTurnedPage, FindsTheTurnsThatMakeItUpright) {
    const QImage page = turned(textPage(QSize(1240, 1754), 26), GetParam().clockwiseDegrees);
    EXPECT_EQ(awaitResult(detectUprightQuarterTurns(encoded(page))), GetParam().expectedTurns);
}

// The last argument turns each case's name into part of the test name, so names may hold only
// letters, digits and underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(Turns, OrientationOfTurnedPage,
                         testing::Values(TurnCase{"upright", 0, 0}, TurnCase{"quarterAnticlockwise", -90, 1},
                                         TurnCase{"halfTurn", 180, 2}, TurnCase{"quarterClockwise", 90, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// JPEG is lossy, so equal bytes show that the input was passed through and not decoded and saved
// again.
TEST(DocumentOrientation, UprightTextComesBackAsTheSameBytes) {
    const QByteArray jpeg = encoded(textPage(QSize(1240, 1754), 26), "JPEG");
    EXPECT_EQ(awaitResult(autoOrientDocumentImage(jpeg)), jpeg);
}

TEST(DocumentOrientation, ImagesUnder32PixelsAreLeftAlone) {
    // One side is just below 32 while the other is ample, so a single short side must be enough to
    // leave the image alone.
    for (const QSize size : {QSize(31, 400), QSize(400, 31)}) {
        const QByteArray png = encoded(textPage(size, 12));
        EXPECT_EQ(awaitResult(detectUprightQuarterTurns(png)), 0);
        EXPECT_EQ(awaitResult(autoOrientDocumentImage(png)), png);
    }
}

TEST(DocumentOrientation, APictureWithoutTextIsLeftAlone) {
    QImage picture(800, 600, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), QLinearGradient(0, 0, 800, 600));
    painter.setBrush(Qt::darkGreen);
    painter.drawEllipse(QRect(200, 150, 300, 200));
    painter.end();
    EXPECT_EQ(awaitResult(detectUprightQuarterTurns(encoded(picture))), 0);
}

TEST(DocumentOrientation, NonImageBytesFailDetectionAndComeBackUnchanged) {
    const QByteArray notAnImage("%PDF-1.4 not an image at all");
    // Detection reports the failure to its caller, while the correcting function absorbs it and
    // returns its input.
    EXPECT_THROW(awaitResult(detectUprightQuarterTurns(notAnImage)), std::exception);
    EXPECT_EQ(awaitResult(autoOrientDocumentImage(notAnImage)), notAnImage);
}

TEST(DocumentOrientation, LargePhotosComeBackCappedAndTurned) {
    const QImage landscape = textPage(QSize(4000, 3000), 64);
    const QImage halfTurned = decoded(awaitResult(
        autoOrientDocumentImage(encoded(turned(landscape, 180), "JPEG")), std::chrono::seconds(60)));
    // The longest side is capped at 2200: 4000 x 3000 is scaled by 0.55 to 2200 x 1650.
    EXPECT_EQ(halfTurned.size(), QSize(2200, 1650));

    const QImage portrait = textPage(QSize(3000, 4000), 64);
    const QImage quarterTurned = decoded(awaitResult(
        autoOrientDocumentImage(encoded(turned(portrait, 90), "JPEG")), std::chrono::seconds(60)));
    // The input is 4000 x 3000 after the turn, so the swapped sides show that the page was turned
    // back as well as scaled.
    EXPECT_EQ(quarterTurned.size(), QSize(1650, 2200));

    // The cap goes with turning: an upright page of 4000 x 3000 keeps its bytes and its full size.
    const QByteArray upright = encoded(landscape, "JPEG");
    EXPECT_EQ(awaitResult(autoOrientDocumentImage(upright), std::chrono::seconds(60)), upright);
}

TEST(DocumentOrientation, HalfTurnedPageComesBackUprightAtItsOwnSize) {
    const QImage page = textPage(QSize(1240, 1754), 26);
    const QImage result = decoded(awaitResult(autoOrientDocumentImage(encoded(turned(page, 180)))));
    ASSERT_EQ(result.size(), page.size());
    // A half turn keeps the size, so only a second detection shows that the page was really
    // turned.
    EXPECT_EQ(awaitResult(detectUprightQuarterTurns(encoded(result))), 0);
}

TEST(DocumentOrientation, RulingLinesThatTouchTheTextMakeNoGlyphs) {
    const QImage ruledPage = textPage(QSize(1240, 1754), 26, true);
    const Components plain = glyphsOf(textPage(QSize(1240, 1754), 26));
    const Components ruled = glyphsOf(ruledPage);
    // Guards the ratio below, which would say little if the plain page itself gave few glyphs.
    ASSERT_GT(plain.glyphs.size(), 400u);
    EXPECT_GT(double(ruled.glyphs.size()), 0.9 * double(plain.glyphs.size()));
    auto widest = [](const Components& found) {
        int width = 0;
        for (const Blob& glyph : found.glyphs)
            width = std::max(width, glyph.width());
        return width;
    };
    // A piece of ruling line left behind would show up as a component wider than any glyph of the
    // plain page.
    EXPECT_LE(widest(ruled), widest(plain));
    EXPECT_EQ(awaitResult(detectUprightQuarterTurns(encoded(ruledPage))), 0);
    EXPECT_EQ(awaitResult(detectUprightQuarterTurns(encoded(turned(ruledPage, 180)))), 2);

    QImage form(1200, 1600, QImage::Format_RGB32);
    form.fill(Qt::white);
    QPainter painter(&form);
    painter.setPen(QPen(Qt::black, 3));
    // Rows run from 100 to 1480 in steps of 60 and columns from 100 to 1100 in steps of 250, so
    // the lines form a closed grid without any text.
    for (int y = 100; y < 1500; y += 60)
        painter.drawLine(100, y, 1100, y);
    for (int x = 100; x <= 1100; x += 250)
        painter.drawLine(x, 100, x, 1480);
    painter.end();
    BinaryImage binary = binarize(grayOf(form));
    removeLongLines(binary);
    // Ink pixels have the value 1, so none may remain, not even where lines cross.
    EXPECT_EQ(std::count(binary.pixels.begin(), binary.pixels.end(), 1), 0);
}

TEST(DocumentOrientation, DecisionBoundaries) {
    struct Lines {
        NeighbourCounts counts;
        TextLines lines;
    };
    // The counts are horizontal, then vertical. The ratio alone does not decide: 10 against 24
    // stays undecided although 20 against 29 is vertical. The sides are not treated alike either:
    // 14 to 10 is enough for horizontal, but 28 to 20, the same ratio, is not enough for vertical.
    for (const Lines& c : {Lines{{0, 0}, TextLines::horizontal}, Lines{{10, 25}, TextLines::vertical},
                           Lines{{10, 24}, TextLines::undecided}, Lines{{14, 10}, TextLines::horizontal},
                           Lines{{13, 10}, TextLines::undecided}, Lines{{20, 28}, TextLines::undecided},
                           Lines{{20, 29}, TextLines::vertical}})
        EXPECT_EQ(textLines(c.counts), c.lines) << c.counts.horizontal << " " << c.counts.vertical;

    struct Case {
        TextLines lines;
        double score;
        int turns;
    };
    // Horizontal lines tolerate a slightly negative score: -0.08 still means upright and -0.0801 a
    // half turn. Vertical lines split at zero, where zero itself gives 1 turn, and undecided lines
    // give 0 even for a score of -3.
    for (const Case& c : {Case{TextLines::horizontal, -0.08, 0}, Case{TextLines::horizontal, -0.0801, 2},
                          Case{TextLines::horizontal, 0.5, 0}, Case{TextLines::vertical, 0.0, 1},
                          Case{TextLines::vertical, -0.0001, 3}, Case{TextLines::undecided, -3.0, 0}})
        EXPECT_EQ(quarterTurnsForScore(c.lines, c.score), c.turns) << c.score;
}

TEST(DocumentOrientation, RotatingClockwiseMovesColumnsToRows) {
    // A pixel at (x, y) moves to (height - 1 - y, x), so (0, 0) lands at (1, 0). An anticlockwise
    // turn would put it at (0, 2).
    BinaryImage image{{1, 0, 0, 0, 0, 0}, 3, 2};
    const BinaryImage turnedImage = rotateClockwise(image);
    EXPECT_EQ(turnedImage.width, 2);
    EXPECT_EQ(turnedImage.height, 3);
    // Top-left goes to the top-right corner.
    EXPECT_EQ(turnedImage.at(1, 0), 1);
}

} // namespace
} // namespace vemlok
