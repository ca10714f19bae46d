/*
 * These tests check how a WrapRow is found among a parent's children, how tall it says it must be
 * for a given width, and where it places its visible widgets.
 */
#include "presentation/widgets/wrap_row.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

// A widget of 100 × 20 that it prefers.
class Box final : public QWidget {
public:
    QSize sizeHint() const override { return {100, 20}; }
};

TEST(WrapRowTest, IsFoundByItsTypeAmongOtherWidgets) {
    QWidget parent;
    new QLabel(QStringLiteral("rubrik"), &parent);
    auto* row = new WrapRow(8, &parent);
    EXPECT_EQ(parent.findChild<WrapRow*>(), row);
}

TEST(WrapRowTest, WrapsAtTheWidthAndHiddenWidgetsTakeNoPlace) {
    WrapRow row(8);
    QWidget* first = new Box;
    QWidget* second = new Box;
    QWidget* third = new Box;
    row.add(first);
    row.add(second);
    row.add(third);
    // Three boxes with two gaps need 3 × 100 + 2 × 8 = 316, which fits in 320. At 250 the third
    // wraps, giving 20 + 8 + 20 = 48.
    EXPECT_EQ(row.heightForWidth(320), 20);
    EXPECT_EQ(row.heightForWidth(250), 48);
    second->hide();
    EXPECT_EQ(row.heightForWidth(250), 20);
    row.resize(250, 20);
    row.show();
    EXPECT_EQ(third->x(), 108);
}

} // namespace
} // namespace vemlok
