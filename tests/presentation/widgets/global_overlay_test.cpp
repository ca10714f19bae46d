/*
 * Opens bottom sheets, dialogs and the date picker through the app's own functions, and checks the
 * count of open overlays kept in the provider container together with the result the caller's task
 * gives. The usual start is a page in the nested navigator; an overlay is then closed by its
 * route, its barrier or its confirm button, and the task is awaited. The count must also return to
 * its old value when an overlay fails to open.
 */
#include "await.h"
#include "core/providers/provider_container.h"
#include "presentation/providers/overlay_state_provider.h"
#include "presentation/providers/provider_scope.h"
#include "presentation/widgets/date_picker_dialog.h"
#include "presentation/widgets/global_overlay.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

// A window as the application builds it: the scope, the root navigator, and a page inside a
// nested navigator as in the shell.
struct OverlayFixture : ::testing::Test {
    // Declared before the scope, which is built on it, so that it is also destroyed after the
    // scope and the widgets in it.
    ProviderContainer container;
    ProviderScope scope{container};
    Navigator* root = new Navigator(Navigator::Kind::root);
    Navigator* shell = new Navigator(Navigator::Kind::nested);
    QWidget* page = new QWidget;
    // Lies in the scope but has no navigator above it, so an overlay asked for from here has
    // nowhere to open.
    QWidget* outsideNavigators = new QWidget;

    OverlayFixture() {
        auto* column = new QWidget;
        scope.setChild(column);
        scope.setChild(outsideNavigators);
        root->setParent(column);
        root->setPage(shell);
        shell->setPage(page);
        scope.resize(800, 600);
        root->resize(800, 500);
        scope.show();
    }

    int count() { return container.read(globalOverlayCountProvider); }
};

TEST_F(OverlayFixture, DialogOverBottomSheetCountsTwoAndBothCloseWithTheirResults) {
    // The builders fill in these variables. The checks right after each call rely on the builder
    // having run before the call returns, and the dialog is opened from the sheet's content.
    std::optional<OverlayRoute<int>> sheetRoute;
    std::optional<OverlayRoute<QString>> dialogRoute;
    QWidget* sheetContent = nullptr;
    auto sheet = showAppModalBottomSheet<int>(page, {.builder = [&](const OverlayRoute<int>& route) {
                                                  sheetRoute = route;
                                                  sheetContent = new QWidget;
                                                  return sheetContent;
                                              }});
    EXPECT_EQ(count(), 1);
    // The sheet goes into the nearest navigator, here the shell, while the dialog below goes into
    // the root although it is asked for from inside the sheet.
    EXPECT_EQ(shell->overlayCount(), 1);
    EXPECT_EQ(root->overlayCount(), 0);

    auto dialog = showAppDialog<QString>(sheetContent, {.builder = [&](const OverlayRoute<QString>& route) {
                                             dialogRoute = route;
                                             return new QWidget;
                                         }});
    EXPECT_EQ(count(), 2);
    EXPECT_TRUE(container.read(globalOverlayActiveProvider));
    EXPECT_EQ(root->overlayCount(), 1);

    dialogRoute->pop(QStringLiteral("ja"));
    EXPECT_EQ(test::awaitResult(std::move(dialog)), QStringLiteral("ja"));
    EXPECT_EQ(count(), 1);
    // A pop without a value closes the route just as well, but the task then gives nullopt.
    sheetRoute->pop();
    EXPECT_EQ(test::awaitResult(std::move(sheet)), std::nullopt);
    EXPECT_EQ(count(), 0);
    EXPECT_FALSE(container.read(globalOverlayActiveProvider));
}

TEST_F(OverlayFixture, DismissingGivesNoResult) {
    auto dialog =
        showAppDialog<bool>(page, {.builder = [](const OverlayRoute<bool>&) { return new QWidget; }});
    auto* barrier = root->findChild<ModalBarrier*>();
    ASSERT_NE(barrier, nullptr);
    // A point in the corner, outside the centred content, so the click counts as one on the scrim.
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(test::awaitResult(std::move(dialog)), std::nullopt);
    EXPECT_EQ(count(), 0);
}

TEST_F(OverlayFixture, FailureToOpenLowersTheCountAndReachesTheCaller) {
    auto sheet = showAppModalBottomSheet<void>(
        outsideNavigators, {.builder = [](const OverlayRoute<void>&) { return new QWidget; }});
    // The call itself returns normally; the error comes out only when the task is awaited.
    EXPECT_THROW(test::awaitResult(std::move(sheet)), std::logic_error);
    EXPECT_EQ(count(), 0);

    QWidget otherWindow;
    auto dialog =
        showAppDialog<void>(&otherWindow, {.builder = [](const OverlayRoute<void>&) { return new QWidget; }});
    EXPECT_THROW(test::awaitResult(std::move(dialog)), std::logic_error);
    EXPECT_EQ(count(), 0);
}

TEST_F(OverlayFixture, CountByHandNeverGoesBelowZero) {
    // A pop at zero must leave zero. If it went to -1, the two pushes and one pop that follow
    // would end at 0 and not at 1.
    popGlobalOverlay(page);
    EXPECT_EQ(count(), 0);
    pushGlobalOverlay(page);
    pushGlobalOverlay(page);
    popGlobalOverlay(page);
    EXPECT_EQ(count(), 1);
}

TEST_F(OverlayFixture, DatePickerGivesTheConfirmedDate) {
    auto picked = showAppDatePicker(
        page,
        {.initialDate = QDate(2024, 3, 5), .firstDate = QDate(2024, 1, 1), .lastDate = QDate(2024, 12, 31)});
    auto* picker = root->findChild<DatePickerDialog*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(count(), 1);
    // Differs from the initial 5 March, so the result shows that the chosen date is returned and
    // not the one the picker opened with.
    picker->setSelectedDate(QDate(2024, 4, 30));
    QTest::mouseClick(picker->findChild<QPushButton*>("datePickerConfirm"), Qt::LeftButton);
    EXPECT_EQ(test::awaitResult(std::move(picked)), QDate(2024, 4, 30));
    EXPECT_EQ(count(), 0);
}

} // namespace
} // namespace vemlok
