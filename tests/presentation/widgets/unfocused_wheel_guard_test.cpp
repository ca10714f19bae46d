#include "presentation/widgets/unfocused_wheel_guard.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

// A page taller than its scroll area, with a drop-down and a spin box near its top.
struct ScrollingPage {
    ScrollingPage() {
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        combo->addItems({QStringLiteral("Första"), QStringLiteral("Andra"), QStringLiteral("Tredje")});
        spin->setRange(0, 10);
        spin->setValue(5);
        layout->addWidget(combo);
        layout->addWidget(spin);
        layout->addSpacing(3000);
        scroll.setWidget(column);
        scroll.setWidgetResizable(true);
        scroll.resize(300, 300);
        scroll.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&scroll));
    }

    // One notch down over the widget; whether the widget took it. A wheel the widget leaves untaken
    // goes on to the scroll area when it comes from the system (one sent here does not travel).
    static bool turnWheel(QWidget* widget) {
        const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
        QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &wheel);
        return wheel.isAccepted();
    }

    QScrollArea scroll;
    QComboBox* combo = new QComboBox;
    QSpinBox* spin = new QSpinBox;
};

TEST(UnfocusedWheelGuardTest, AnUnfocusedValueStaysAndLeavesTheWheelToThePageAFocusedOneChanges) {
    UnfocusedWheelGuard guard;
    qApp->installEventFilter(&guard);
    ScrollingPage page;
    const auto value = [&](QWidget* widget) {
        return widget == page.combo ? page.combo->currentIndex() : page.spin->value();
    };
    for (QWidget* widget : {static_cast<QWidget*>(page.combo), static_cast<QWidget*>(page.spin)}) {
        SCOPED_TRACE(widget->metaObject()->className());
        // A wheel no longer focuses it first.
        EXPECT_EQ(widget->focusPolicy(), Qt::StrongFocus);
        const int before = value(widget);
        page.scroll.setFocus();
        EXPECT_FALSE(ScrollingPage::turnWheel(widget));
        EXPECT_EQ(value(widget), before);

        widget->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([widget] { return widget->hasFocus(); }));
        EXPECT_TRUE(ScrollingPage::turnWheel(widget));
        EXPECT_NE(value(widget), before);
    }
}

} // namespace
} // namespace vemlok
