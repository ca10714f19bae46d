/*
 * Swaps one widget in a layout for another and checks that the new one takes over the place, that
 * the old widget and its layout item are both freed, and that a scroll area does not jump.
 */
#include "presentation/widgets/replace_widget.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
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
    // Refers to a flag in the test, which must outlive the item.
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

    // The caller's pointer is changed by the call, so it never points at the widget that is on its
    // way out.
    EXPECT_EQ(slot, fresh);
    EXPECT_EQ(layout->indexOf(fresh), 1);
    EXPECT_EQ(fresh->parentWidget(), &page);
    EXPECT_TRUE(itemDeleted);
    // The old widget is detached at once but deleted later, so code still running in it, such as
    // its own click handler, can finish.
    ASSERT_TRUE(old);
    EXPECT_EQ(old->parentWidget(), nullptr);
    // No event loop runs here, so the pending deletion has to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(old);
}

TEST(ReplaceWidgetTest, ReplacingTheFocusedSectionLeavesAScrollAreaWhereItWas) {
    QScrollArea area;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(new QLineEdit);
    // Far taller than the area's 300, so the section at the bottom can be seen only after
    // scrolling.
    layout->addSpacing(3000);
    QWidget* section = new QPushButton(QStringLiteral("Skapa sammanfattning"));
    layout->addWidget(section);
    area.setWidget(content);
    area.setWidgetResizable(true);
    area.resize(400, 300);
    area.show();
    // The section can take the keyboard focus only in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    section->setFocus();
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    const int position = area.verticalScrollBar()->value();
    ASSERT_GT(position, 0);

    // When a focused widget goes away, Qt may pass the focus on to the line edit at the top, and
    // the area would then scroll up to show it.
    replaceWidget(section, new QPushButton(QStringLiteral("Skapar sammanfattning…")));
    QCoreApplication::processEvents();

    EXPECT_EQ(area.verticalScrollBar()->value(), position);
}

} // namespace
} // namespace vemlok
