/*
 * Drives the notification settings dialog against a fake backend, from loading through editing to
 * saving or cancelling. The fixture creates an account and signs in before the page is shown; each
 * dialog test then opens the dialog and waits for its settings before touching the switches. Edits
 * stay in a draft until Save sends them in a PATCH, so the tests check both the widgets and the
 * recorded requests. A successful save closes the dialog and leaves a snack bar message, while a
 * failure shows an error label inside it.
 */
#include "../../screen_harness.h"
#include "fake_backend/accounts_state.h"
#include "fake_backend/notifications_routes.h"
#include "presentation/features/notifications/notification_settings_dialog.h"
#include "presentation/widgets/toggle_switch.h"
#include "qt_printers.h"
#include "shared/services/auth/auth_provider.h"
#include "wait_until.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

class NotificationSettingsDialogTest : public ::testing::Test {
protected:
    NotificationSettingsDialogTest() {
        // The account must exist before the sign-in, and the sign-in is awaited so that it has
        // finished before a test opens the dialog.
        harness.backend.state<test::AccountsState>().addAccount(
            {.userId = "u1", .email = "karin@example.se", .password = "pw"});
        EmailPasswordAuthProvider auth(harness.preferences, harness.backend.baseUrl());
        test::awaitResult(auth.signInEmailPassword("karin@example.se", "pw"));
        harness.show(page);
    }

    // The dialog exists as soon as this returns, but its settings are still being fetched. Tests
    // that read or change them must wait for loaded() first.
    void open() {
        showNotificationSettingsDialog(page).detach();
        ASSERT_TRUE(dialog());
    }
    QWidget* dialog() const { return harness.find("notificationSettingsDialog"); }
    // dialog() is tested first because loading() dereferences the page stack, which is null when
    // there is no dialog.
    bool loaded() const {
        return QTest::qWaitFor([&] { return dialog() && !loading(); }, 5000);
    }
    // Index 0 is the page shown while loading; any other page counts as finished.
    bool loading() const {
        return harness.find<QStackedWidget>("notificationSettingsPages")->currentIndex() == 0;
    }
    ToggleSwitch* toggle(const QString& field) const { return harness.find<ToggleSwitch>("switch_" + field); }
    QPushButton* button(const char* name) const { return harness.find<QPushButton>(name); }
    // The backend's record also covers requests made before the dialog opened, so the count goes
    // by method.
    qsizetype patches() const {
        const auto requests = harness.backend.requests();
        return std::ranges::count_if(requests, [](const auto& r) { return r.method == "PATCH"; });
    }

    test::ScreenHarness harness;
    QWidget* page = new QWidget;
};

TEST_F(NotificationSettingsDialogTest, ShowsTheAccountsSettingsAndCancelSendsNothing) {
    // The settings are changed in the backend before the dialog opens, so the values below must
    // come from the load. `assignmentEnabled` isn't set here and is expected to be on by default.
    harness.backend.state<test::NotificationsState>().patchSettings(
        "u1", {{"overdueEnabled", false}, {"dueSoonDays", 14}});
    open();
    EXPECT_FALSE(button("notificationSettingsSave")->isEnabled()) << "no draft while loading";
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(toggle("assignmentEnabled")->isChecked());
    EXPECT_FALSE(toggle("overdueEnabled")->isChecked());
    auto* days = harness.find<QComboBox>("dueSoonDays");
    EXPECT_EQ(days->currentText(), QStringLiteral("14 dagar"));
    EXPECT_EQ(days->count(), 5);
    EXPECT_EQ(days->itemText(0), QStringLiteral("1 dagar"));

    // Changing a switch first gives Cancel a draft to discard; without it, the absence of a PATCH
    // would say little.
    QTest::mouseClick(toggle("assignmentEnabled"), Qt::LeftButton);
    EXPECT_FALSE(toggle("assignmentEnabled")->isChecked());
    QTest::mouseClick(button("notificationSettingsCancel"), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return !dialog(); }));
    test::giveTimeToAppear(); // nothing marks a change that is never sent
    EXPECT_EQ(patches(), 0);
}

TEST_F(NotificationSettingsDialogTest, TurningOffBothChannelsSendsTheDraftAndSaysNotificationsAreOff) {
    open();
    ASSERT_TRUE(loaded());
    QTest::mouseClick(toggle("mobilePushEnabled"), Qt::LeftButton);
    QTest::mouseClick(toggle("desktopToastEnabled"), Qt::LeftButton);
    auto* days = harness.find<QComboBox>("dueSoonDays");
    days->setCurrentIndex(1);
    // QComboBox emits activated() for a user's choice but not for setCurrentIndex(), so the test
    // emits it by hand. Index 1 stands for 3 days, the value expected in the request.
    emit days->activated(1);
    QTest::mouseClick(button("notificationSettingsSave"), Qt::LeftButton);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog(); }, 5000));
    EXPECT_EQ(harness.snackBar(), QStringLiteral("Notiser är nu avstängda för kontot."));
    // Relies on the save being the last request recorded; a request sent after it would be read
    // here instead.
    const Json sent = harness.backend.requests().constLast().json();
    EXPECT_EQ(sent["mobilePushEnabled"], false);
    EXPECT_EQ(sent["desktopToastEnabled"], false);
    EXPECT_EQ(sent["dueSoonDays"], 3);
    // The whole draft of nine fields is sent, not just the three that were changed.
    EXPECT_EQ(sent.size(), 9u);
}

TEST_F(NotificationSettingsDialogTest, TheMessageFollowsTheBackendsAnswerNotTheDraft) {
    // This route answers that mobile push is on, whatever was sent. The draft turns both channels
    // off, so a message built from the draft would say that notifications are off.
    harness.backend.route("PATCH", "/api/notifications/me/settings", [](const test::ReceivedRequest&) {
        return test::Reply::json({{"mobilePushEnabled", true}});
    });
    open();
    ASSERT_TRUE(loaded());
    QTest::mouseClick(toggle("mobilePushEnabled"), Qt::LeftButton);
    QTest::mouseClick(toggle("desktopToastEnabled"), Qt::LeftButton);
    QTest::mouseClick(button("notificationSettingsSave"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog(); }, 5000));
    EXPECT_EQ(harness.snackBar(), QStringLiteral("Notisinställningarna sparades."));
}

TEST_F(NotificationSettingsDialogTest, AFailedLoadShowsItsErrorAndATryAgain) {
    // The fault applies to one request, so the retry gets a normal answer.
    harness.backend.addFault("GET", "/api/notifications/me/settings", test::Fault::withStatus(403), 1);
    open();
    // The label is already there while hidden, so it is fetched once and the wait is for it to
    // become visible.
    auto* error = harness.find<QLabel>("notificationSettingsError");
    ASSERT_TRUE(QTest::qWaitFor([&] { return error->isVisible(); }, 5000));
    EXPECT_TRUE(error->text().startsWith(QStringLiteral("Kunde inte läsa notisinställningar: ")));
    EXPECT_FALSE(button("notificationSettingsSave")->isEnabled());

    QTest::mouseClick(button("notificationSettingsRetry"), Qt::LeftButton);
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(toggle("desktopToastEnabled")->isVisible());
    EXPECT_TRUE(button("notificationSettingsSave")->isEnabled());
}

TEST_F(NotificationSettingsDialogTest, AFailedSaveKeepsTheDraftForAnotherTry) {
    open();
    ASSERT_TRUE(loaded());
    QTest::mouseClick(toggle("overdueEnabled"), Qt::LeftButton);
    // Added after loading and used up by the first save, so the second save goes through.
    harness.backend.addFault("PATCH", "/api/notifications/me/settings", test::Fault::withStatus(500), 1);
    QTest::mouseClick(button("notificationSettingsSave"), Qt::LeftButton);
    auto* error = harness.find<QLabel>("notificationSettingsError");
    ASSERT_TRUE(QTest::qWaitFor([&] { return error->isVisible(); }, 5000));
    EXPECT_TRUE(error->text().startsWith(QStringLiteral("Kunde inte spara notisinställningarna: ")));
    EXPECT_TRUE(dialog());

    // The switch isn't touched again, so finding `overdueEnabled` false in the last request shows
    // that the draft survived the failure.
    QTest::mouseClick(button("notificationSettingsSave"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog(); }, 5000));
    EXPECT_EQ(harness.backend.requests().constLast().json()["overdueEnabled"], false);
}

TEST(NotificationSettingsWidth, NarrowWindowsGiveTheContentTheirWidthLessFortyEight) {
    // From 520 up the content is 460 wide; below that it is the window less 48, so 519 gives 471
    // and 400 gives 352. This isn't the smaller of the two values: just under the limit the
    // content is wider than 460.
    EXPECT_EQ(notificationSettingsContentWidth(1280), 460);
    EXPECT_EQ(notificationSettingsContentWidth(520), 460);
    EXPECT_EQ(notificationSettingsContentWidth(519), 471);
    EXPECT_EQ(notificationSettingsContentWidth(400), 352);
}

} // namespace
} // namespace vemlok
