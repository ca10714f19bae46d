#include "presentation/theming/app_theme.h"
#include "presentation/theming/branding_state.h"
#include "presentation/theming/theme_style.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

class ThemeStyleTest : public ::testing::Test {
protected:
    ThemeStyleTest() { applyTheme(*qApp, appThemeFor(BrandingState{}).light); }
    ~ThemeStyleTest() override {
        qApp->setStyleSheet({});
        qApp->setPalette(QPalette());
    }
};

TEST_F(ThemeStyleTest, AnOpenDropDownShowsEveryItemOfAShortList) {
    for (const int count : {2, 3, 5}) {
        SCOPED_TRACE(count);
        QWidget window;
        auto* combo = new QComboBox;
        for (int i = 1; i <= count; ++i)
            combo->addItem(QStringLiteral("Val %1").arg(i));
        (new QVBoxLayout(&window))->addWidget(combo);
        window.resize(400, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }));
        const QRect shown = list->viewport()->rect();
        for (int row = 0; row < count; ++row)
            EXPECT_TRUE(shown.contains(list->visualRect(list->model()->index(row, 0))))
                << "item " << row << " lies outside the open list";
        combo->hidePopup();
    }
}

// A field the user may not change (the drifttekniker's "Tilldela till") looks unlike one that takes input.
TEST_F(ThemeStyleTest, ADisabledFieldLooksDisabled) {
    QWidget window;
    auto* enabled = new QComboBox;
    auto* disabled = new QComboBox;
    for (QComboBox* combo : {enabled, disabled})
        combo->addItem(QStringLiteral("Standard (Johan Ek)"));
    disabled->setEnabled(false);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(enabled);
    layout->addWidget(disabled);
    window.resize(400, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Inside the rounded border, clear of the text.
    const auto fill = [](QComboBox* combo) {
        return combo->grab().toImage().pixelColor(combo->width() - 48, combo->height() / 2);
    };
    EXPECT_NE(fill(enabled), fill(disabled));
    EXPECT_LT(fill(disabled).lightness(), fill(enabled).lightness());
}

} // namespace
} // namespace vemlok
