/*
 * Shows messages through a host placed in a small widget tree and steps a test clock to see them
 * come and go. showSnackBar starts from any widget and finds the host from there; the host then
 * shows one message at a time and keeps the others waiting. The remaining tests concern where the
 * bar lies, how tall it grows and what happens when no host is found.
 */
#include "presentation/widgets/snack_bar.h"
#include "screenshots.h"
#include "test_clock.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

using namespace std::chrono_literals;

struct SnackBarFixture : ::testing::Test {
    // Declared first, so the clock is in place before the host exists and outlives it.
    test::TestClock clock;
    QWidget root;
    SnackBarHost* host = new SnackBarHost(&root);
    // Two levels below the root and not under the host, so the host has to be found by way of the
    // ancestors.
    QWidget* page = new QWidget(new QWidget(&root));

    SnackBarFixture() {
        root.resize(800, 600);
        root.show();
    }
};

TEST_F(SnackBarFixture, MessageFromDeepInsideShowsForItsDuration) {
    showSnackBar(page, QStringLiteral("Utloggad"));
    EXPECT_EQ(host->currentMessage(), "Utloggad");
    EXPECT_LE(host->geometry().bottom(), root.height());
    EXPECT_GT(host->geometry().top(), root.height() / 2);

    // The default duration is four seconds: at 3999 ms the message still stands, and one more
    // millisecond removes it.
    clock.advance(3999ms);
    EXPECT_EQ(host->currentMessage(), "Utloggad");
    clock.advance(1ms);
    EXPECT_EQ(host->currentMessage(), "");
}

TEST_F(SnackBarFixture, MessagesTakeTurns) {
    showSnackBar(page, QStringLiteral("Först"), 1s);
    showSnackBar(page, QStringLiteral("Sedan"), 2s);
    EXPECT_EQ(host->currentMessage(), "Först");
    // The second message's time starts when the first one ends, so it is gone after 1 + 2 = 3
    // seconds.
    clock.advance(1s);
    EXPECT_EQ(host->currentMessage(), "Sedan");
    clock.advance(2s);
    EXPECT_EQ(host->currentMessage(), "");
}

TEST_F(SnackBarFixture, MessageFloatsAboveABarThatAsksForIt) {
    auto* bar = new QWidget(&root);
    // This property is what makes the host keep above the bar; the bar covers the rows from 520 to
    // 599.
    bar->setProperty(keepClearProperty, true);
    bar->setGeometry(0, 520, 800, 80);
    bar->show();
    showSnackBar(page, QStringLiteral("Sparat"));
    EXPECT_LT(host->geometry().bottom(), 520);

    // A hidden bar no longer counts, and the message sinks back over its place.
    bar->hide();
    EXPECT_GT(host->geometry().bottom(), 520);
}

// A message of three lines after a one-line one, in the large window it was once cut in: the bar
// grows to the whole text instead of keeping the height of the message before.
TEST_F(SnackBarFixture, ALongMessageAfterAShortOneShowsWhole) {
    const test::Screenshots shots;
    root.resize(1600, 1000);
    const QString message = QStringLiteral(
        "Kunde inte klarmarkera arbetsuppgiften: servern svarade med ett fel (status 503). Commiten är "
        "sparad, men arbetsuppgiften är inte klarmarkerad; nästa försök slutför den utan en ny commit.");
    showSnackBar(page, QStringLiteral("Sparat"), 1s);
    showSnackBar(page, message);
    clock.advance(1s);
    ASSERT_EQ(host->currentMessage(), message);
    const auto* text = host->findChild<QLabel*>(QStringLiteral("snackBarText"));
    // True when the label is as tall as its wrapped text needs at its present width and the bar
    // lies inside the window.
    const auto whole = [&] {
        return text->height() >= text->heightForWidth(text->width()) &&
               root.rect().contains(host->geometry());
    };
    EXPECT_TRUE(QTest::qWaitFor(whole))
        << "text " << text->height() << " of " << text->heightForWidth(text->width());
    // Makes sure that the text really wraps to more than two lines; otherwise the check above
    // would prove little.
    EXPECT_GT(text->heightForWidth(text->width()), 2 * text->fontMetrics().lineSpacing());
    if (shots.enabled())
        shots.save(&root, QStringLiteral("snack_bar_long_message"));
}

// A flow that outlived the widget that started it reports through the window.
TEST(SnackBarTest, AMessageToTheWindowReachesTheHostBelowIt) {
    QWidget window;
    auto* app = new QWidget(&window);
    auto* host = new SnackBarHost(app);
    window.resize(800, 600);
    window.show();
    // The host is a descendant of the window here, so a search through the ancestors alone would
    // not find it.
    showSnackBar(&window, QStringLiteral("Kunde inte skapa commit"));
    EXPECT_EQ(host->currentMessage(), "Kunde inte skapa commit");
}

TEST(SnackBarTest, WithoutHostTheMessageIsDropped) {
    QWidget lonely;
    showSnackBar(&lonely, QStringLiteral("Ingen ser detta"));
    EXPECT_EQ(SnackBarHost::of(&lonely), nullptr);
}

} // namespace
} // namespace vemlok
