/*
 * Runs the update gate against a fake backend and a test clock. A test sets the version answer,
 * lets the first frame trigger the check, waits for the request to be counted and then looks at
 * the dialog. Later checks come from resuming the application after some hours. The running
 * version is fixed at 1.2.0+7, and all expectations follow from comparing the answers with it.
 */
#include "../screen_harness.h"
#include "../url_recorder.h"
#include "fake_backend/app_version_routes.h"
#include "presentation/providers/overlay_state_provider.h"
#include "presentation/widgets/update_gate.h"
#include "qt_printers.h"
#include "shared/services/network/commit_api_dio.h"
#include "shared/services/update/app_update_service.h"
#include "test_clock.h"
#include "wait_until.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

class UpdateGateTest : public ::testing::Test {
protected:
    // The gate is shown before any answer is set; that works because the check waits for the first
    // frame, which a test releases itself.
    UpdateGateTest() {
        harness.show(new UpdateGate(harness.container(), new QLabel(QStringLiteral("Innehåll"))));
    }

    void answer(Json version) {
        harness.backend.state<test::AppVersionState>().setAnswer(std::move(version));
    }
    // Counts every request for the version since the test began, so the numbers given to settle
    // are totals.
    qsizetype checks() const {
        const auto requests = harness.backend.requests();
        return std::ranges::count_if(requests, [](const auto& r) { return r.path == "/api/app/version"; });
    }
    // Lets the first frame pass, or resumes the application after the time given.
    void firstFrame() { clock.advance(0ms); }
    void resumeAfter(Clock::Duration away) {
        clock.advance(away);
        // Sends the signal by hand, after the clock has moved, so that the gate sees the full time
        // away.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    }
    // Waits until the backend was asked `count` times in all, and gives a further check that should
    // not come the time to show; a dialog the answer opens is waited for where it is expected.
    void settle(qsizetype count) {
        // A failed assertion here leaves only this helper, not the test that called it.
        ASSERT_TRUE(test::waitUntil([&] { return checks() >= count; }));
        test::giveTimeToAppear();
        EXPECT_EQ(checks(), count);
    }
    bool dialogShown() const {
        return test::waitUntil([&] { return dialog() != nullptr; });
    }
    QWidget* dialog() const { return harness.find("updateDialog"); }
    // A missing label gives an empty text, so the comparison fails instead of a null pointer being
    // read.
    QString textOf(const char* name) const {
        auto* label = harness.find<QLabel>(name);
        return label ? label->text() : QString();
    }
    QPushButton* button(const char* name) const { return harness.find<QPushButton>(name); }

    // Declared before the harness, so the clock is in place when the harness is built.
    test::TestClock clock;
    test::ScreenHarness harness{{appUpdateServiceProvider.overrideWith([](Ref& ref) {
        return std::make_shared<AppUpdateService>(createCommitApiClient(ref, {5s, 5s}), "1.2.0+7");
    })}};
};

TEST_F(UpdateGateTest, AnOptionalUpdatePutOffIsNotOfferedAgainButANewerOneIs) {
    answer({{"latestVersion", "1.3.0"},
            {"downloadUrl", "https://vemlok.se/ladda-ner"},
            {"releaseNotes", "Snabbare"}});
    firstFrame();
    settle(1);
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(textOf("updateText"), QStringLiteral("Du kör 1.2.0+7. Version 1.3.0 finns att hämta."));
    EXPECT_EQ(textOf("updateReleaseNotes"), QStringLiteral("Snabbare"));
    {
        // The recorder lives only for this block, around the one click that should open an
        // address.
        test::UrlRecorder browser;
        QTest::mouseClick(button("updateDownload"), Qt::LeftButton);
        EXPECT_EQ(browser.opened, QList<QUrl>{QUrl("https://vemlok.se/ladda-ner")});
    }
    EXPECT_TRUE(dialog()) << "the download leaves the dialog open";
    QTest::mouseClick(button("updateLater"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog(); }, 2000));

    // The second check still answers 1.3.0, which was put off, so the dialog stays away.
    resumeAfter(6h);
    settle(2);
    EXPECT_FALSE(dialog());

    answer({{"latestVersion", "1.4.0"}});
    resumeAfter(6h);
    settle(3);
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(textOf("updateText"), QStringLiteral("Du kör 1.2.0+7. Version 1.4.0 finns att hämta."));
    // This answer holds no download address, so there is nothing for such a button to open.
    EXPECT_FALSE(button("updateDownload"));
}

TEST_F(UpdateGateTest, TheDialogCountsAsAnOpenOverlayUntilItCloses) {
    const auto overlays = [&] { return harness.container().read(globalOverlayCountProvider); };
    answer({{"latestVersion", "1.3.0"}});
    firstFrame();
    settle(1);
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(overlays(), 1);
    QTest::mouseClick(button("updateLater"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog(); }, 2000));
    // Waited for separately, since the count may fall a little after the dialog has gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return overlays() == 0; }, 2000));
}

TEST_F(UpdateGateTest, AResumeChecksOnlySixHoursAfterTheLastCheckBegan) {
    answer({{"latestVersion", "1.2.0"}});
    // Comes before the first frame on purpose, to show that it sends no check.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    test::giveTimeToAppear(); // nothing marks a check that is never sent
    EXPECT_EQ(checks(), 0) << "becoming active at the start is no resumption";
    firstFrame();
    settle(1);
    EXPECT_FALSE(dialog()) << "1.2.0+7 is newer than 1.2.0";

    // Five hours are too few. The next hour makes six since the first check, and the second one is
    // sent.
    resumeAfter(5h);
    settle(1);
    resumeAfter(1h);
    settle(2);
}

TEST_F(UpdateGateTest, ARequiredUpdateWithoutAddressCannotBeClosedAndStopsFurtherChecks) {
    // The running 1.2.0+7 lies below the minimum of 1.2.1, which makes the update required.
    answer({{"latestVersion", "1.3.0"}, {"minSupportedVersion", "1.2.1"}});
    firstFrame();
    settle(1);
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(textOf("updateText"),
              QStringLiteral("Din version (1.2.0+7) stöds inte längre. Installera 1.3.0 för att fortsätta."));
    EXPECT_TRUE(dialog()->findChildren<QPushButton*>().isEmpty());

    // The dialog's parent is the barrier around it. Escape and a click near its corner, outside
    // the dialog, are the usual ways to dismiss it.
    QWidget* barrier = dialog()->parentWidget();
    QTest::keyClick(barrier, Qt::Key_Escape);
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(2, 2));
    test::giveTimeToAppear(); // nothing marks a dialog that never closes
    EXPECT_TRUE(dialog());

    // Seven hours would be enough for another check, yet the count stays at one.
    resumeAfter(7h);
    settle(1);
}

TEST_F(UpdateGateTest, OnlyAWebAddressIsOpened) {
    answer({{"latestVersion", "1.3.0"}, {"downloadUrl", "file:///etc/passwd"}});
    firstFrame();
    settle(1);
    ASSERT_TRUE(dialogShown());
    // The recorder also listens for file addresses, so one that was opened would be noticed here.
    test::UrlRecorder browser({"https", "http", "file"});
    QTest::mouseClick(button("updateDownload"), Qt::LeftButton);
    EXPECT_TRUE(browser.opened.isEmpty());
}

} // namespace
} // namespace vemlok
