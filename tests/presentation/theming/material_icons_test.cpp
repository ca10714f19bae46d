#include "presentation/theming/material_icons.h"

#include <QColor>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

int inkedPixels(const QIcon& icon) {
    const QImage image = icon.pixmap(QSize(48, 48)).toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

TEST(MaterialIconsTest, NamesMapToTheFontsCodepoints) {
    EXPECT_EQ(materialIconCodepoint("search"), char32_t(0xe8b6));
    EXPECT_EQ(materialIconCodepoint("gavel"), char32_t(0xe90e));
    EXPECT_EQ(materialIconCodepoint("swap_horiz"), char32_t(0xe8d4));
    EXPECT_EQ(materialIconCodepoint("no_such_icon"), std::nullopt);
}

TEST(MaterialIconsTest, IconsAreDrawnFromTheEmbeddedFont) {
    const QIcon filled = materialIcon("dashboard", Qt::black);
    const QIcon outlined = materialIcon("dashboard", Qt::black, IconStyle::outlined);
    ASSERT_FALSE(filled.isNull());
    const int filledInk = inkedPixels(filled);
    EXPECT_GT(filledInk, 48 * 48 / 4);
    // The contour of the tiles leaves their inside empty.
    EXPECT_GT(inkedPixels(outlined), 0);
    EXPECT_LT(inkedPixels(outlined), filledInk);
    EXPECT_TRUE(materialIcon("no_such_icon", Qt::black).isNull());
}

} // namespace
} // namespace vemlok
