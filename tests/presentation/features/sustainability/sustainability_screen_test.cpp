/*
 * Runs the sustainability screen against a real SQLite file in a temporary folder, and the rule
 * functions behind it without any window. The screen tests build a SustainabilityScreen on the
 * harness's container, wait for labels by object name and then count the rows of energy_readings
 * directly. The clock is set before a screen is built, because the dates under the bars follow
 * from the current day. The rule tests pass their own timestamps and need no fixture.
 */
#include "../../screen_harness.h"
#include "data/datasources/local/app_database.h"
#include "data/datasources/local/app_database_provider.h"
#include "domain/entities/energy_meter.h"
#include "domain/entities/energy_reading.h"
#include "presentation/features/registers/reading_bars.h"
#include "presentation/features/registers/register_rules.h"
#include "presentation/features/sustainability/sustainability_screen.h"
#include "presentation/providers/rbac_provider.h"
#include "test_clock.h"

#include <QLabel>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace vemlok {
namespace {

using namespace std::chrono_literals;
using test::awaitResult;

class SustainabilityScreenTest : public ::testing::Test {
protected:
    SustainabilityScreenTest()
        : database(std::make_shared<AppDatabase>(folder.filePath(QStringLiteral("vemlok.sqlite"))))
        , harness({appDatabaseProvider.overrideWithValue(database)}) {
        clock.setNow(std::chrono::system_clock::time_point(1'741'168'800'000ms)); // 2025-03-05 10:00 UTC
    }

    // Counts through the same AppDatabase object that the screen's container was given, so the
    // result is what was stored and not what the screen shows.
    qint64 readingCount() {
        return awaitResult(database->run([](SQLite::Database& db) {
            return qint64(db.execAndGet("SELECT COUNT(*) FROM energy_readings").getInt64());
        }));
    }

    // Waits up to ten seconds, since the label may appear only after the data has loaded. A label
    // that never comes fails the test but yields an empty string, so the caller goes on without
    // dereferencing null.
    QString shown(const char* name) {
        const QLabel* label = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (label = harness.find<QLabel>(name)) != nullptr; }, 10'000))
            << name;
        return label ? label->text() : QString();
    }

    // The order matters: members are built from top to bottom, so the folder exists before the
    // database file is opened in it. They are destroyed in reverse, so the harness and the
    // database go before the folder.
    QTemporaryDir folder;
    test::TestClock clock;
    std::shared_ptr<AppDatabase> database;
    test::ScreenHarness harness;
};

TEST_F(SustainabilityScreenTest, TheFirstVisitStoresTwelveReadingsAndTheSecondNone) {
    harness.show(new SustainabilityScreen(harness.container()));
    const QString total = shown("kpiTotalValue");
    ASSERT_FALSE(total.isEmpty());
    // Counted only after the total has appeared, because the readings are made during the first
    // visit.
    EXPECT_EQ(readingCount(), 12);
    const ReadingBars* bars = harness.find<ReadingBars>("consumptionBars");
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(bars->barRects().size(), 12);
    QStringList dates;
    for (const QLabel* date : harness.find<QWidget>("consumptionDates")->findChildren<QLabel*>())
        dates.append(date->text());
    EXPECT_EQ(dates.size(), 12);
    // Twelve days ending on 5 March start on 22 February: seven days in February (22 to 28) and
    // five in March.
    EXPECT_EQ(dates.first(), QStringLiteral("22/2"));
    EXPECT_EQ(dates.last(), QStringLiteral("5/3"));
    EXPECT_TRUE(shown("sampleValuesNote").startsWith(QStringLiteral("Exempelvärden")));

    // The second screen shares the container and the database. An equal total with still twelve
    // rows means that it added nothing.
    harness.show(new SustainabilityScreen(harness.container()));
    EXPECT_EQ(shown("kpiTotalValue"), total);
    EXPECT_EQ(readingCount(), 12);
}

TEST_F(SustainabilityScreenTest, AUserWithoutTheRightSeesOnlyTheRefusal) {
    // Set before the screen is built, so the refusal is its first state. The count of 0 below
    // shows that a refused visit stores no readings either.
    harness.container()
        .read(rbacProvider.notifier())
        ->setState(std::make_shared<const RbacContext>(
            RbacContext{.role = Role::forvaltare, .companyId = "c1", .permittedPropertyIds = {"p1"}}));
    harness.show(new SustainabilityScreen(harness.container()));
    EXPECT_EQ(shown("sustainabilityAccessRefused"), QStringLiteral("Behörighet saknas för hållbarhet"));
    EXPECT_EQ(readingCount(), 0);
}

TEST(SustainabilityRulesTest, ReadingsAreTheSameTwelveEveryTime) {
    const EnergyMeter meter = demonstrationMeter();
    const Timestamp now = Timestamp::local(2025, 3, 5, 14, 20);
    const QList<EnergyReading> readings = sustainability::demonstrationReadings(now, meter);
    ASSERT_EQ(readings.size(), 12);
    // The time of day is dropped: 14:20 on 5 March gives a last reading at local midnight. The id
    // is built from that same midnight, so one day gives one id however often the readings are
    // made.
    EXPECT_EQ(readings.last().timestamp, Timestamp::local(2025, 3, 5));
    EXPECT_EQ(readings.first().timestamp, Timestamp::local(2025, 2, 22));
    EXPECT_EQ(readings.last().id.value(),
              QStringLiteral("er_") + QString::number(Timestamp::local(2025, 3, 5).millisecondsSinceEpoch()));
    for (const EnergyReading& reading : readings) {
        EXPECT_GE(reading.value, 20);
        EXPECT_LT(reading.value, 50);
        EXPECT_EQ(reading.unit, QStringLiteral("kWh"));
    }
    EXPECT_EQ(sustainability::demonstrationReadings(now, meter), readings);
}

TEST(SustainabilityRulesTest, TheChartShowsTheLatestTwelveDaysOldestFirst) {
    const EnergyMeter meter = demonstrationMeter();
    QList<EnergyReading> readings =
        sustainability::demonstrationReadings(Timestamp::local(2025, 3, 6, 9, 0), meter);
    // Adds 22 February to the days from 23 February to 6 March, which makes thirteen. Reversed,
    // the list runs newest first, so chartedDays must both drop the oldest day and turn the order
    // round.
    readings.prepend(
        sustainability::demonstrationReadings(Timestamp::local(2025, 3, 5, 9, 0), meter).first());
    std::reverse(readings.begin(), readings.end());
    const QList<EnergyReading> charted = sustainability::chartedDays(readings);
    ASSERT_EQ(charted.size(), 12);
    EXPECT_EQ(charted.first().timestamp, Timestamp::local(2025, 2, 23));
    EXPECT_EQ(charted.last().timestamp, Timestamp::local(2025, 3, 6));
}

TEST(SustainabilityRulesTest, FiguresAndBars) {
    const auto reading = [](double value) {
        return EnergyReading{.id = UniqueId("r"),
                             .meterId = UniqueId("m"),
                             .timestamp = Timestamp::local(2025, 1, 1),
                             .value = value};
    };
    // The sum is 75.5, shown rounded as 76, and the average is 75.5 / 2 = 37.75, shown as 37.8.
    // Both readings carry the same date, so the divisor is the number of readings, not of distinct
    // days.
    const sustainability::KeyFigures figures = sustainability::keyFigures({reading(30), reading(45.5)});
    EXPECT_EQ(figures.totalKwh, QStringLiteral("76"));
    EXPECT_EQ(figures.co2Kg, QStringLiteral("3.8"));
    EXPECT_EQ(figures.dailyAverage, QStringLiteral("37.8"));
    // An empty list must give a plain zero and not the result of a division by zero.
    EXPECT_EQ(sustainability::keyFigures({}).dailyAverage, QStringLiteral("0.0"));
    // 30 gives 90, a factor of three. By that factor 2 would give 6 and 60 would give 180, so the
    // expected 8 and 150 mark the lower and upper limits of a bar.
    EXPECT_EQ(sustainability::barHeight(2), 8);
    EXPECT_EQ(sustainability::barHeight(30), 90);
    EXPECT_EQ(sustainability::barHeight(60), 150);
}

} // namespace
} // namespace vemlok
