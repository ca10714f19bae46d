#include "presentation/widgets/snack_bar.h"
#include "test_clock.h"

#include <gtest/gtest.h>

namespace vemlok {
namespace {

using namespace std::chrono_literals;

struct SnackBarFixture : ::testing::Test {
    test::TestClock clock;
    QWidget root;
    SnackBarHost* host = new SnackBarHost(&root);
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

    clock.advance(3999ms);
    EXPECT_EQ(host->currentMessage(), "Utloggad");
    clock.advance(1ms);
    EXPECT_EQ(host->currentMessage(), "");
}

TEST_F(SnackBarFixture, MessagesTakeTurns) {
    showSnackBar(page, QStringLiteral("Först"), 1s);
    showSnackBar(page, QStringLiteral("Sedan"), 2s);
    EXPECT_EQ(host->currentMessage(), "Först");
    clock.advance(1s);
    EXPECT_EQ(host->currentMessage(), "Sedan");
    clock.advance(2s);
    EXPECT_EQ(host->currentMessage(), "");
}

TEST_F(SnackBarFixture, MessageFloatsAboveABarThatAsksForIt) {
    auto* bar = new QWidget(&root);
    bar->setProperty(keepClearProperty, true);
    bar->setGeometry(0, 520, 800, 80);
    bar->show();
    showSnackBar(page, QStringLiteral("Sparat"));
    EXPECT_LT(host->geometry().bottom(), 520);

    bar->hide();
    EXPECT_GT(host->geometry().bottom(), 520);
}

// A flow that outlived the widget that started it reports through the window.
TEST(SnackBarTest, AMessageToTheWindowReachesTheHostBelowIt) {
    QWidget window;
    auto* app = new QWidget(&window);
    auto* host = new SnackBarHost(app);
    window.resize(800, 600);
    window.show();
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
