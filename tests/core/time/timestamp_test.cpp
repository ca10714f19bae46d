/*
 * Checks how Timestamp values are read, written, converted and counted with. A value is an instant
 * in microseconds together with its kind, UTC or local, and equality looks at both. The fixture
 * sets the TZ variable so that the expected local times hold on any machine. Around the clock
 * changes Qt's QDateTime serves as the reference, and two tests switch the zone midway, since
 * local times must follow the zone in force when they are read or written.
 */
#include "core/json/json_errors.h"
#include "core/time/timestamp.h"
#include "core/time/timestamp_range.h"
#include "test_clock.h"

#include <QDateTime>
#include <QHashFunctions>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

namespace vemlok {
namespace {

using Kind = Timestamp::Kind;

// Local time is Swedish time in these tests, whatever the machine's zone.
class TimestampTest : public ::testing::Test {
protected:
    // The variable belongs to the whole process, so its value is kept for TearDown. It is copied
    // into a string because the pointer from getenv may not survive the setenv that follows.
    void SetUp() override {
        if (const char* tz = std::getenv("TZ"))
            m_previousZone = tz;
        setZone("Europe/Stockholm");
    }
    // An empty optional records that TZ was not set at all, and setZone then removes the variable
    // again instead of leaving it with some value.
    void TearDown() override { setZone(m_previousZone); }

private:
    static void setZone(const std::optional<std::string>& zone) {
        if (zone)
            setenv("TZ", zone->c_str(), 1);
        else
            unsetenv("TZ");
        // Changing the environment is not enough: tzset makes the C library read TZ again.
        tzset();
    }

    std::optional<std::string> m_previousZone;
};

// Three decimals are written, or six when there are microseconds: 1 s and 250 microseconds give
// 01.000250. Only UTC values end in Z. The year 10000 gets a sign and six digits, and month 13 of
// 2024 rolls over into January 2025.
TEST_F(TimestampTest, WritesIso8601WithMillisecondsAndOptionalMicroseconds) {
    const struct {
        Timestamp time;
        const char* text;
    } cases[] = {
        {Timestamp::local(2024, 5, 17, 13, 45), "2024-05-17T13:45:00.000"},
        {Timestamp::utc(2024, 5, 17, 13, 45), "2024-05-17T13:45:00.000Z"},
        {Timestamp::utc(2024, 5, 17, 13, 45, 1, 123), "2024-05-17T13:45:01.123Z"},
        {Timestamp::local(2024, 5, 17, 13, 45, 1, 0, 250), "2024-05-17T13:45:01.000250"},
        {Timestamp::utc(2024, 5, 17, 13, 45, 1, 7, 9), "2024-05-17T13:45:01.007009Z"},
        {Timestamp::local(2024, 1, 2, 3, 4, 5), "2024-01-02T03:04:05.000"},
        {Timestamp::utc(1969, 12, 31, 23, 59, 59, 999, 1), "1969-12-31T23:59:59.999001Z"},
        {Timestamp::utc(1, 1, 1), "0001-01-01T00:00:00.000Z"},
        {Timestamp::utc(10000, 1, 1), "+010000-01-01T00:00:00.000Z"},
        {Timestamp::utc(2024, 13, 1), "2025-01-01T00:00:00.000Z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.time.toIso8601(), QString::fromUtf8(c.text));
}

TEST_F(TimestampTest, LocalTimeFollowsTheSystemZone) {
    // Summer and winter time in Sweden.
    EXPECT_EQ(Timestamp::local(2024, 5, 17, 13, 45).toUtc(), Timestamp::utc(2024, 5, 17, 11, 45));
    // Sweden is one hour ahead of UTC in winter, against two in summer, so 13:45 is 12:45 UTC in
    // January and 11:45 UTC in May.
    EXPECT_EQ(Timestamp::local(2024, 1, 17, 13, 45).toUtc(), Timestamp::utc(2024, 1, 17, 12, 45));
    EXPECT_EQ(Timestamp::utc(2024, 5, 17, 11, 45).toLocal().toIso8601(),
              QStringLiteral("2024-05-17T13:45:00.000"));
    // 02:30 does not exist on the night the clocks go forward; it counts as 03:30 summer time.
    EXPECT_EQ(Timestamp::local(2024, 3, 31, 2, 30).toIso8601(), QStringLiteral("2024-03-31T03:30:00.000"));
}

TEST_F(TimestampTest, LocalTimesAgreeWithTheSystemOnAndAroundClockChanges) {
    // The clocks change on 31 March and 27 October in 2024; the days beside them show that the
    // change does not spill over.
    for (const QDate day : {QDate(2024, 3, 30), QDate(2024, 3, 31), QDate(2024, 4, 1), QDate(2024, 10, 26),
                            QDate(2024, 10, 27), QDate(2024, 10, 28)})
        // The second round reads each day again after the first has read it.
        for (int round = 0; round < 2; ++round)
            for (int minute = 0; minute < 24 * 60; minute += 30) {
                const QTime time(minute / 60, minute % 60);
                const QDateTime system(day, time, Qt::LocalTime);
                // Qt may call a time in the hour skipped in March invalid, and then there is no
                // reference to compare with.
                if (!system.isValid())
                    continue;
                const QString text = day.toString(Qt::ISODate) + QLatin1Char('T') + time.toString(u"HH:mm");
                SCOPED_TRACE(text.toStdString());
                const auto parsed = Timestamp::parse(text);
                ASSERT_TRUE(parsed);
                // The text names no zone, so it counts as local. Between 02:00 and 03:00 on 27
                // October the same text fits two instants, and both sides must choose the same
                // one.
                EXPECT_EQ(parsed->millisecondsSinceEpoch(), system.toMSecsSinceEpoch());
            }

    // Another zone counts from the next reading on, also for a day read before.
    EXPECT_EQ(Timestamp::parse(u"2024-05-17T13:45")->toUtc(), Timestamp::utc(2024, 5, 17, 11, 45));
    // The zone is switched behind the back of the fixture; TearDown still restores the value from
    // before the test. The text now means 13:45 UTC, no longer 11:45.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(Timestamp::parse(u"2024-05-17T13:45")->toUtc(), Timestamp::utc(2024, 5, 17, 13, 45));
}

TEST_F(TimestampTest, LocalTextOfInstantsAgreesWithTheSystemOnAndAroundClockChanges) {
    for (const QDate day : {QDate(2024, 3, 30), QDate(2024, 3, 31), QDate(2024, 10, 27), QDate(2024, 10, 28)})
        for (int round = 0; round < 2; ++round)
            for (int minute = 0; minute < 24 * 60; minute += 15) {
                // Steps in UTC, where no time is skipped or repeated, so every instant can be
                // compared. On 27 October both 00:30 and 01:30 UTC are written as 02:30 local
                // time.
                const QDateTime instant(day, QTime(minute / 60, minute % 60), Qt::UTC);
                SCOPED_TRACE(instant.toString(Qt::ISODate).toStdString());
                EXPECT_EQ(Timestamp::fromDateTime(instant).toLocal().toIso8601(),
                          instant.toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"));
            }

    // Another zone counts from the next writing on, also for a day written before.
    const Timestamp noon = Timestamp::utc(2024, 5, 17, 11, 45).toLocal();
    EXPECT_EQ(noon.toIso8601(), QStringLiteral("2024-05-17T13:45:00.000"));
    setenv("TZ", "UTC", 1);
    tzset();
    // The value itself has not changed. It holds an instant, and its local text is worked out at
    // the time of writing.
    EXPECT_EQ(noon.toIso8601(), QStringLiteral("2024-05-17T11:45:00.000"));
}

TEST_F(TimestampTest, ParsesIso8601Forms) {
    // Text without a zone gives a local value; Z or an offset gives UTC. The offset is subtracted,
    // so 00:15 at +01:30 is 22:45 the day before. Decimals are a fraction of a second, .5 being
    // 500 ms, and digits after the sixth are dropped, not rounded: .1234567 keeps 456
    // microseconds.
    const struct {
        const char* text;
        Timestamp expected;
    } cases[] = {
        {"2024-05-17", Timestamp::local(2024, 5, 17)},
        {"20240517", Timestamp::local(2024, 5, 17)},
        {"2024-05-17T13:45", Timestamp::local(2024, 5, 17, 13, 45)},
        {"2024-05-17 13:45:00", Timestamp::local(2024, 5, 17, 13, 45)},
        {"2024-05-17T13", Timestamp::local(2024, 5, 17, 13)},
        {"2024-05-17T13:45:00.000", Timestamp::local(2024, 5, 17, 13, 45)},
        {"2024-05-17T13:45:00.5", Timestamp::local(2024, 5, 17, 13, 45, 0, 500)},
        {"2024-05-17T13:45:00Z", Timestamp::utc(2024, 5, 17, 13, 45)},
        {"2024-05-17T13:45:00.123456Z", Timestamp::utc(2024, 5, 17, 13, 45, 0, 123, 456)},
        {"2024-05-17T13:45:00.1234567Z", Timestamp::utc(2024, 5, 17, 13, 45, 0, 123, 456)},
        {"2024-05-17T13:45:00,25z", Timestamp::utc(2024, 5, 17, 13, 45, 0, 250)},
        {"20240517T134500Z", Timestamp::utc(2024, 5, 17, 13, 45)},
        {"2024-05-17T15:45:00+02:00", Timestamp::utc(2024, 5, 17, 13, 45)},
        {"2024-05-17T15:45:00+0200", Timestamp::utc(2024, 5, 17, 13, 45)},
        {"2024-05-17T08:45:00-05", Timestamp::utc(2024, 5, 17, 13, 45)},
        {"2024-05-17T00:15:00+01:30", Timestamp::utc(2024, 5, 16, 22, 45)},
        {"2024-02-29", Timestamp::local(2024, 2, 29)},
        {"+002024-05-17T13:45:00Z", Timestamp::utc(2024, 5, 17, 13, 45)},
        {"0001-01-01T00:00:00Z", Timestamp::utc(1, 1, 1)},
        {"9999-12-31T23:59:59.999999Z", Timestamp::utc(9999, 12, 31, 23, 59, 59, 999, 999)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = Timestamp::parse(QString::fromUtf8(c.text));
        // Must stop the test on failure, because the next line reads the optional.
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, c.expected);
    }
}

TEST_F(TimestampTest, RejectsTextThatIsNoDate) {
    // Fields need all their digits, and days must exist: 2023 has no 29 February. Spaces around
    // the text are not skipped. The year limit also applies after conversion: 23:00 at -05:00 on
    // the last day of 9999 is 04:00 UTC in the year 10000.
    for (const char* text :
         {"", "hello", "2024", "2024-5-17", "2024-05-1", "2024-13-01", "2024-00-10", "2023-02-29",
          "2024-04-31", "2024-05-17T25:00", "2024-05-17T13:60", "2024-05-17T13:45:60", "2024-05-17T1",
          "2024-05-17T13:4", "2024-05-17T13:45:00.", "2024-05-17T13:45:00.Z", "2024-05-17Z",
          "2024-05-17T13:45+2", "2024-05-17T13:45+02:", "2024-05-17T13:45+24:00", " 2024-05-17",
          "2024-05-17T13:45:00Z ", "2024-05-17X13:45", "2024-05-17T13:45:00.000Zulu",
          // outside the years 0001 to 9999, as written or once converted to UTC
          "-2010-07-21", "-0001-12-31T00:00:00", "0000-01-01", "-0044-03-15T12:00Z",
          "+010000-01-01T00:00:00Z", "+300000-01-01", "-300000-01-01T00:00:00Z",
          "+294247-01-10T04:00:54.775807Z", "0001-01-01T00:00:00+01:00", "9999-12-31T23:00:00-05:00"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Timestamp::parse(QString::fromUtf8(text)), std::nullopt);
    }
    // The throwing variant turns the same kind of rejection into a FormatError. FAIL is reached
    // only if nothing was thrown.
    try {
        Timestamp::parseOrThrow(u"31/12/2024");
        FAIL() << "no error";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Invalid date format"));
    }
}

TEST_F(TimestampTest, TextOfTheYearsHeldReadsAndWritesBackUnchanged) {
    // Takes both ends of the range and two dates where calendars differ: 10 October 1582 was
    // skipped when the Gregorian calendar came into use, and 1 March 1900 follows a February of 28
    // days. Both must come back as written.
    for (const char* text : {"0001-01-01T00:00:00.000", "0001-01-01T00:00:00.000Z", "1582-10-10T12:00:00.000",
                             "1900-03-01T00:00:00.000", "9999-12-31T00:00:00.000Z",
                             "9999-12-31T23:59:59.999999", "9999-12-31T23:59:59.999999Z"}) {
        SCOPED_TRACE(text);
        const auto parsed = Timestamp::parse(QString::fromUtf8(text));
        ASSERT_TRUE(parsed.has_value());
        // The parsed value is in range, but its counterpart in the other kind need not be: the
        // last microsecond of 9999 in UTC is already in the year 10000 in Sweden.
        EXPECT_TRUE(isWithinTextYears(*parsed));
        EXPECT_EQ(parsed->toIso8601(), QString::fromUtf8(text));
        // The value in the other kind reads back exactly when it stays within the years held.
        for (const Timestamp& other : {parsed->toLocal(), parsed->toUtc()})
            EXPECT_EQ(Timestamp::parse(other.toIso8601()) == other, isWithinTextYears(other));
    }
}

TEST_F(TimestampTest, DaysAddedWithinTheYearsHeldOrNone) {
    const Timestamp start = Timestamp::utc(2024, 1, 10);
    // 2024 is a leap year, so 365 days from 10 January end on 9 January. The pairs of neighbouring
    // numbers mark the last day that fits and the first that does not. A day is 86,400,000,000
    // microseconds, so 200,000,000 days exceed 64 bits and must be refused before such a product
    // is used.
    const struct {
        qint64 days;
        std::optional<Timestamp> expected;
    } cases[] = {
        {365, Timestamp::utc(2025, 1, 9)},
        {-365, Timestamp::utc(2023, 1, 10)},
        {2'913'164, Timestamp::utc(9999, 12, 31)},
        {2'913'165, std::nullopt},
        {-738'894, Timestamp::utc(1, 1, 1)},
        {-738'895, std::nullopt},
        {200'000'000, std::nullopt},
        {std::numeric_limits<qint64>::max(), std::nullopt},
        {std::numeric_limits<qint64>::min(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        const auto later = plusDays(start, c.days);
        // Both sides must agree on whether there is a date before either is read. The texts are
        // compared below so that a failure shows dates.
        ASSERT_EQ(later.has_value(), c.expected.has_value());
        if (later) {
            EXPECT_EQ(later->toIso8601(), c.expected->toIso8601());
        }
    }
    // A local value counts by its own date.
    EXPECT_EQ(plusDays(Timestamp::local(9999, 12, 31, 12), 1), std::nullopt);
    EXPECT_EQ(plusDays(Timestamp::local(2024, 1, 10), 365), Timestamp::local(2025, 1, 9));
}

TEST_F(TimestampTest, WrittenTextReadsBackAsTheSameValue) {
    // The last value lies before 1970 and has one microsecond. Its count since the epoch is
    // negative, yet the fraction must be written as a positive .000001.
    for (const Timestamp& time :
         {Timestamp::local(2024, 5, 17, 13, 45, 1, 2, 3), Timestamp::utc(1999, 12, 31, 23, 59),
          Timestamp::utc(1969, 7, 20, 20, 17, 40, 0, 1)}) {
        SCOPED_TRACE(time.toIso8601().toStdString());
        EXPECT_EQ(Timestamp::parse(time.toIso8601()), time);
    }
}

TEST_F(TimestampTest, UtcAndLocalOfOneInstantAreUnequalButOrderedAlike) {
    const Timestamp utc = Timestamp::utc(2024, 5, 17, 11, 45);
    const Timestamp local = utc.toLocal();
    EXPECT_NE(utc, local);
    EXPECT_EQ(utc, local.toUtc());
    // The ordering compares instants alone, so neither value is less although they are unequal.
    // Code that sorts must not take equivalent for equal.
    EXPECT_TRUE(std::is_eq(utc <=> local));
    EXPECT_LT(utc, utc + std::chrono::microseconds(1));
    EXPECT_EQ((utc + std::chrono::hours(2)) - utc, std::chrono::hours(2));
    // Equal values must have equal hashes; both sides here are of the UTC kind, reached by
    // different ways.
    EXPECT_EQ(qHash(utc), qHash(local.toUtc()));
}

TEST_F(TimestampTest, WholeUnitsRoundTowardsThePast) {
    // This is 1.5 s before the epoch. Whole seconds go down to -2, where plain integer division
    // would give -1; in milliseconds it is exactly -1500.
    const Timestamp beforeEpoch = Timestamp::fromMicrosecondsSinceEpoch(-1'500'000, Kind::Utc);
    EXPECT_EQ(beforeEpoch.secondsSinceEpoch(), -2);
    EXPECT_EQ(beforeEpoch.millisecondsSinceEpoch(), -1500);
    EXPECT_EQ(Timestamp::fromSecondsSinceEpoch(1'715'946'300, Kind::Local),
              Timestamp::local(2024, 5, 17, 13, 45));
}

// A date column of a database someone else wrote may hold any integer.
TEST_F(TimestampTest, SecondsBeyondWhatMicrosecondsHoldGiveTheLastInstant) {
    // The largest whole number of seconds that fits, in microseconds: the division drops the odd
    // 775,807, leaving 9,223,372,036,854,000,000.
    constexpr qint64 mostMicroseconds = std::numeric_limits<qint64>::max() / 1'000'000 * 1'000'000;
    for (const qint64 seconds : {qint64(6'500'000'000'000'000'000), std::numeric_limits<qint64>::max()}) {
        EXPECT_EQ(Timestamp::fromSecondsSinceEpoch(seconds, Kind::Local).microsecondsSinceEpoch(),
                  mostMicroseconds);
        // Negating is possible for both inputs, as even the largest qint64 has a negative
        // counterpart. The limit is the same on both sides of the epoch.
        EXPECT_EQ(Timestamp::fromSecondsSinceEpoch(-seconds, Kind::Utc).microsecondsSinceEpoch(),
                  -mostMicroseconds);
    }
}

TEST_F(TimestampTest, ConvertsToAndFromQDateTimeAndTheClock) {
    const QDateTime local(QDate(2024, 5, 17), QTime(13, 45, 0, 120), Qt::LocalTime);
    EXPECT_EQ(Timestamp::fromDateTime(local), Timestamp::local(2024, 5, 17, 13, 45, 0, 120));
    EXPECT_EQ(Timestamp::fromDateTime(local).toDateTime(), local);
    EXPECT_EQ(Timestamp::fromDateTime(local).toDateTime().timeSpec(), Qt::LocalTime);

    // The offset is in seconds: 7200 is two hours, so 15:45 becomes 13:45 UTC. A time with a fixed
    // offset comes in as the UTC kind.
    const QDateTime offset(QDate(2024, 5, 17), QTime(15, 45), Qt::OffsetFromUTC, 7200);
    EXPECT_EQ(Timestamp::fromDateTime(offset), Timestamp::utc(2024, 5, 17, 13, 45));
    EXPECT_EQ(Timestamp::utc(2024, 5, 17, 13, 45).toDateTime().timeSpec(), Qt::UTC);

    test::TestClock clock;
    // The 7 microseconds would be lost on a way through milliseconds, so they show that the time
    // point carries the full precision.
    const Timestamp fixed = Timestamp::utc(2024, 5, 17, 13, 45, 0, 0, 7);
    clock.setNow(fixed.toTimePoint());
    // now() takes the time from the test clock and gives a local value. Since equality includes
    // the kind, the expected value has to be converted first.
    EXPECT_EQ(Timestamp::now(), fixed.toLocal());
}

} // namespace
} // namespace vemlok
