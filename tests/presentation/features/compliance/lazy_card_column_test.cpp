#include "presentation/features/compliance/lazy_card_column.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using vemlok::compliance::LazyCardColumn;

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
    ASSERT_TRUE(QTest::qWaitFor([&] { return alive().size() > 3; }, 1'000));
    QTest::qWait(50);
    EXPECT_EQ(alive(), (QList<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(LazyCardColumnTest, ScrollingMakesTheNewViewAtOnceAndDropsCardsFarFromIt) {
    setTwentyItems();
    QTest::qWait(50);
    // Cards 10 to 12 are in view at 1,120 px; a screen above and below them is kept.
    page.verticalScrollBar()->setValue(10 * (cardHeight + 12));
    const QList<int> atOnce = alive();
    for (int index : {10, 11, 12})
        EXPECT_TRUE(atOnce.contains(index)) << index;
    QTest::qWait(50);
    EXPECT_EQ(alive(), (QList<int>{7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

TEST_F(LazyCardColumnTest, UnchangedItemsKeepTheirCards) {
    setTwentyItems();
    QTest::qWait(50);
    QWidget* first = column->cards().at(0);
    const int madeBefore = made;
    std::vector<LazyCardColumn::Item> items;
    for (int i = 0; i < 20; ++i)
        items.push_back({QString::number(i), i == 1, cardHeight});
    column->setItems(std::move(items));
    QTest::qWait(50);
    // Only the changed card is made again.
    EXPECT_EQ(made, madeBefore + 1);
    EXPECT_EQ(column->cards().at(0), first);
}

} // namespace
