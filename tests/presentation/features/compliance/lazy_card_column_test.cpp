#include "presentation/features/compliance/lazy_card_column.h"
#include "wait_until.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using vemlok::compliance::LazyCardColumn;
using vemlok::test::waitUntil;

constexpr int cardHeight = 100;
constexpr int viewHeight = 300;

// Twenty cards of 100 px (12 px apart) in a page that shows 300 px of them.
class LazyCardColumnTest : public ::testing::Test {
protected:
    LazyCardColumnTest() {
        page.setWidgetResizable(true);
        page.setFrameShape(QFrame::NoFrame);
        page.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        column = new LazyCardColumn(&page, [this](qsizetype index, QWidget* parent) {
            auto* card = new QWidget(parent);
            auto* layout = new QVBoxLayout(card);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addSpacing(cardHeight);
            card->setProperty("index", int(index));
            ++made;
            return card;
        });
        page.setWidget(column);
        page.resize(400, viewHeight);
        page.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
    }

    void setTwentyItems() {
        std::vector<LazyCardColumn::Item> items;
        for (int i = 0; i < 20; ++i)
            items.push_back({QString::number(i), true, cardHeight});
        column->setItems(std::move(items));
    }

    QList<int> alive() const {
        QList<int> indexes;
        for (QWidget* card : column->cards())
            indexes.append(card->property("index").toInt());
        return indexes;
    }

    QScrollArea page;
    LazyCardColumn* column = nullptr;
    int made = 0;
};

TEST_F(LazyCardColumnTest, TheCardsInViewComeAtOnceAndThoseAroundItInLaterTurns) {
    setTwentyItems();
    // 0–2 reach into the first 300 px; the screen below them waits for the event loop.
    EXPECT_EQ(alive(), (QList<int>{0, 1, 2}));
    EXPECT_TRUE(waitUntil([&] { return alive() == QList<int>{0, 1, 2, 3, 4, 5}; }));
    EXPECT_EQ(alive(), (QList<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(LazyCardColumnTest, ScrollingMakesTheNewViewAtOnceAndDropsCardsFarFromIt) {
    setTwentyItems();
    ASSERT_TRUE(waitUntil([&] { return alive() == QList<int>{0, 1, 2, 3, 4, 5}; }));
    // Cards 10 to 12 are in view at 1,120 px; a screen above and below them is kept.
    page.verticalScrollBar()->setValue(10 * (cardHeight + 12));
    const QList<int> atOnce = alive();
    for (int index : {10, 11, 12})
        EXPECT_TRUE(atOnce.contains(index)) << index;
    EXPECT_TRUE(waitUntil([&] { return alive() == QList<int>{7, 8, 9, 10, 11, 12, 13, 14, 15}; }));
    EXPECT_EQ(alive(), (QList<int>{7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

TEST_F(LazyCardColumnTest, UnchangedItemsKeepTheirCards) {
    setTwentyItems();
    ASSERT_TRUE(waitUntil([&] { return alive() == QList<int>{0, 1, 2, 3, 4, 5}; }));
    QWidget* first = column->cards().at(0);
    const int madeBefore = made;
    std::vector<LazyCardColumn::Item> items;
    for (int i = 0; i < 20; ++i)
        items.push_back({QString::number(i), i == 1, cardHeight});
    column->setItems(std::move(items));
    // The column stands again once the cards around the view are back.
    EXPECT_TRUE(waitUntil([&] { return made > madeBefore && alive() == QList<int>{0, 1, 2, 3, 4, 5}; }));
    // Only the changed card is made again.
    EXPECT_EQ(made, madeBefore + 1);
    EXPECT_EQ(column->cards().at(0), first);
}

} // namespace
