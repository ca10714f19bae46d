#include "presentation/widgets/replace_widget.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidgetItem>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

// A layout item that tells when it is deleted.
class WatchedItem final : public QWidgetItem {
public:
    WatchedItem(QWidget* widget, bool& deleted)
        : QWidgetItem(widget)
        , m_deleted(deleted) {}
    ~WatchedItem() override { m_deleted = true; }

private:
    bool& m_deleted;
};

TEST(ReplaceWidgetTest, TheFreshWidgetTakesThePlaceAndNothingOfTheOldStays) {
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    layout->addWidget(new QLabel(QStringLiteral("över")));
    bool itemDeleted = false;
    QWidget* slot = new QLabel(QStringLiteral("gammal"), &page);
    layout->addItem(new WatchedItem(slot, itemDeleted));
    layout->addWidget(new QLabel(QStringLiteral("under")));
    const QPointer<QWidget> old(slot);

    auto* fresh = new QLabel(QStringLiteral("ny"));
    replaceWidget(slot, fresh);

    EXPECT_EQ(slot, fresh);
    EXPECT_EQ(layout->indexOf(fresh), 1);
    EXPECT_EQ(fresh->parentWidget(), &page);
    EXPECT_TRUE(itemDeleted);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->parentWidget(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(old);
}

} // namespace
} // namespace vemlok
