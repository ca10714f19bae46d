#include "presentation/utils/image_bytes.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

QByteArray encoded(QSize size, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

// A GIF whose logical screen (1 x 10,497) is far larger than its one frame (1 x 1): the header
// of the frame says little about what is decoded.
QByteArray gifWithTallScreen() {
    return QByteArray::fromHex("47494638396101000129800000000000ffffff2c00000000010001000002024401003b");
}

TEST(ImageBytesTest, TheLongestSideBoundHoldsForWhatTheDecoderProduces) {
    struct Case {
        const char* name;
        QByteArray bytes;
        int bound;
        QSize expected;
    };
    for (const Case& c : {Case{"gif screen beyond its frame", gifWithTallScreen(), 2000, QSize(1, 2000)},
                          Case{"wide jpeg", encoded(QSize(3000, 1500), "JPEG"), 1000, QSize(1000, 500)},
                          Case{"tall png", encoded(QSize(600, 2400), "PNG"), 800, QSize(200, 800)},
                          Case{"png within the bound", encoded(QSize(300, 200), "PNG"), 800, QSize(300, 200)},
                          Case{"no bound", gifWithTallScreen(), 0, QSize(1, 10497)}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeImageBytes(c.bytes, c.bound).size(), c.expected);
    }
}

} // namespace
} // namespace vemlok
