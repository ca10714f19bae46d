#include "desktop/window_placement.h"

#include <QRect>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

TEST(WindowPlacementTest, CentresInTheVisibleAreaOfTheDisplay) {
    const QSize window(1280, 800);
    EXPECT_EQ(centredWindowGeometry(QRect(0, 0, 1920, 1080), window), QRect(320, 140, 1280, 800));
    // A second display to the right, with a task bar at the bottom.
    EXPECT_EQ(centredWindowGeometry(QRect(1920, 0, 2560, 1400), window), QRect(2560, 300, 1280, 800));
    EXPECT_EQ(centredWindowGeometry(QRect(0, 0, 1024, 768), window), QRect(-128, -16, 1280, 800));
}

} // namespace
} // namespace vemlok
