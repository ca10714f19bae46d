#include "core/time/timestamp.h"

#include "core/async/clock.h"
#include "core/json/json_errors.h"
#include "core/time/timestamp_range.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <string>

namespace vemlok {

namespace {

constexpr qint64 microsPerSecond = 1'000'000;
constexpr qint64 secondsPerDay = 86'400;
// The years a timestamp text holds with four digits.
constexpr qint64 firstTextYear = 1;
constexpr qint64 lastTextYear = 9999;

constexpr qint64 floorDiv(qint64 a, qint64 b) {
    const qint64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

struct CivilDate {
    qint64 year;
    int month;
    int day;
};

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar (H. Hinnant's algorithm).
constexpr qint64 daysFromCivil(qint64 year, int month, int day) {
    year -= month <= 2;
    const qint64 era = floorDiv(year, 400);
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

constexpr CivilDate civilFromDays(qint64 days) {
    days += 719468;
    const qint64 era = floorDiv(days, 146097);
    const qint64 dayOfEra = days - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    return {yearOfEra + era * 400 + (month <= 2), month, day};
}

constexpr bool isLeapYear(qint64 year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr int daysInMonth(qint64 year, int month) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Seconds on a wall clock counted as if it were UTC; calendar fields beyond their range carry over.
qint64 wallSeconds(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute, qint64 second) {
    const qint64 monthIndex = month - 1;
    const qint64 normalisedYear = year + floorDiv(monthIndex, 12);
    const int normalisedMonth = int(monthIndex - floorDiv(monthIndex, 12) * 12) + 1;
    const qint64 days = daysFromCivil(normalisedYear, normalisedMonth, 1) + day - 1;
    return days * secondsPerDay + hour * 3600 + minute * 60 + second;
}

// The offset of the system time zone at an instant, asked of the system.
qint64 systemOffsetAt(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime).offsetFromUtc();
}

// The instant at which the system time zone's clock shows the given wall time, asked of the system.
qint64 convertLocalWall(qint64 wall) {
    const qint64 days = floorDiv(wall, secondsPerDay);
    const int secondOfDay = int(wall - days * secondsPerDay);
    const CivilDate date = civilFromDays(days);
    const QDateTime local(QDate(int(date.year), date.month, date.day),
                          QTime(secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60), Qt::LocalTime);
    if (local.isValid())
        return local.toSecsSinceEpoch();
    // A wall time skipped when the clocks go forward counts with the offset from before the change.
    return wall - systemOffsetAt(wall - secondsPerDay);
}

// The offset of the system time zone on recently read days on which it does not change, so that
// reading or writing many dates asks the system once per day rather than once per date (each
// question makes the C library look at the zone file again). A zone changes its offset at most
// once a day, so a day that has the same offset at its two ends has it throughout (also when a
// change at midnight skips or repeats wall times). Kept per thread and dropped when TZ changes,
// which is when the C library reads the zone again.
class LocalDayOffsets final {
public:
    // The instant at which the local clock shows a wall time.
    qint64 toEpochSeconds(qint64 wall) {
        dropOnZoneChange();
        const qint64 day = floorDiv(wall, secondsPerDay);
        const std::optional<qint64> offset = cachedOffset(m_wallDays, day, [day] {
            const qint64 before = day * secondsPerDay - 1;
            const qint64 end = before + 1 + secondsPerDay;
            const qint64 first = before - convertLocalWall(before);
            return end - convertLocalWall(end) == first ? std::optional(first) : std::nullopt;
        });
        return offset ? wall - *offset : convertLocalWall(wall);
    }

    // What the local clock shows at an instant.
    qint64 toWall(qint64 seconds) {
        dropOnZoneChange();
        const qint64 day = floorDiv(seconds, secondsPerDay);
        const std::optional<qint64> offset = cachedOffset(m_instantDays, day, [day] {
            const qint64 first = systemOffsetAt(day * secondsPerDay);
            return systemOffsetAt((day + 1) * secondsPerDay - 1) == first ? std::optional(first)
                                                                          : std::nullopt;
        });
        return seconds + (offset ? *offset : systemOffsetAt(seconds));
    }

private:
    struct Slot {
        bool known = false;
        qint64 day = 0;
        std::optional<qint64> offset; // none on a day the offset changes
    };
    using Slots = std::array<Slot, 1024>;

    template <typename AskSystem>
    static std::optional<qint64> cachedOffset(Slots& table, qint64 day, AskSystem askSystem) {
        Slot& slot = table[std::size_t(day) % table.size()];
        if (!slot.known || slot.day != day)
            slot = Slot{.known = true, .day = day, .offset = askSystem()};
        return slot.offset;
    }

    void dropOnZoneChange() {
        const char* zone = std::getenv("TZ");
        if (m_zoneRead && (zone ? m_zone && *m_zone == zone : !m_zone))
            return;
        m_zoneRead = true;
        m_zone = zone ? std::optional<std::string>(zone) : std::nullopt;
        m_wallDays.fill(Slot{});
        m_instantDays.fill(Slot{});
    }

    Slots m_wallDays{};    // by local day
    Slots m_instantDays{}; // by UTC day
    bool m_zoneRead = false;
    std::optional<std::string> m_zone;
};

LocalDayOffsets& localDayOffsets() {
    thread_local LocalDayOffsets offsets;
    return offsets;
}

qint64 localWallToEpochSeconds(qint64 wall) {
    return localDayOffsets().toEpochSeconds(wall);
}

// What the wall clock shows at an instant: UTC, or the system time zone's local time.
qint64 epochSecondsToWall(qint64 seconds, Timestamp::Kind kind) {
    return kind == Timestamp::Kind::Utc ? seconds : localDayOffsets().toWall(seconds);
}

// A date text written field by field into one buffer: formatting thousands of dates is a hot path
// of writing records.
class IsoWriter final {
public:
    void put(char16_t character) { m_text[m_size++] = character; }

    // At least width digits, zeros in front.
    void putDigits(qint64 value, int width) {
        std::array<char16_t, 20> reversed{};
        int count = 0;
        do {
            reversed[count++] = char16_t(u'0' + value % 10);
            value /= 10;
        } while (value > 0 || count < width);
        while (count > 0)
            put(reversed[--count]);
    }

    void putYear(qint64 year) {
        const bool fourDigits = year >= -9999 && year <= 9999;
        if (year < 0)
            put(u'-');
        else if (!fourDigits)
            put(u'+');
        putDigits(qAbs(year), fourDigits ? 4 : 6);
    }

    QString text() const { return QString(reinterpret_cast<const QChar*>(m_text.data()), m_size); }

private:
    std::array<char16_t, 48> m_text{};
    qsizetype m_size = 0;
};

// A reader of the ISO-8601 grammar over one text.
class IsoReader final {
public:
    explicit IsoReader(QStringView text)
        : m_text(text) {}

    std::optional<Timestamp> read() {
        qint64 year = 0;
        int month = 0;
        int day = 0;
        if (!readDate(year, month, day))
            return std::nullopt;
        int hour = 0;
        int minute = 0;
        int second = 0;
        qint64 fraction = 0;
        std::optional<int> offsetSeconds;
        if (!atEnd()) {
            if (!take(u'T') && !take(u't') && !take(u' '))
                return std::nullopt;
            if (!readTime(hour, minute, second, fraction) || !readZone(offsetSeconds) || !atEnd())
                return std::nullopt;
        }
        if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
            minute > 59 || second > 59)
            return std::nullopt;

        if (year < firstTextYear || year > lastTextYear)
            return std::nullopt;
        const qint64 wall = wallSeconds(year, month, day, hour, minute, second);
        const Timestamp value =
            offsetSeconds
                ? Timestamp::fromMicrosecondsSinceEpoch((wall - *offsetSeconds) * microsPerSecond + fraction,
                                                        Timestamp::Kind::Utc)
                : Timestamp::fromMicrosecondsSinceEpoch(
                      localWallToEpochSeconds(wall) * microsPerSecond + fraction, Timestamp::Kind::Local);
        // An offset can carry a value of the first or last year across the edge of the years held.
        if ((year == firstTextYear || year == lastTextYear) && !isWithinTextYears(value))
            return std::nullopt;
        return value;
    }

private:
    bool readDate(qint64& year, int& month, int& day) {
        const bool negative = take(u'-');
        if (!negative)
            take(u'+');
        // In the basic form (no dashes) the year is whatever precedes the last four digits.
        const int run = digitRun();
        const bool extended = m_position + run < m_text.size() && m_text[m_position + run] == u'-';
        const int yearDigits = extended ? run : run - 4;
        if (yearDigits < 4 || yearDigits > 6)
            return false;
        year = number(yearDigits) * (negative ? -1 : 1);
        take(u'-');
        if (!readTwoDigits(month))
            return false;
        take(u'-');
        return readTwoDigits(day);
    }

    bool readTime(int& hour, int& minute, int& second, qint64& fraction) {
        if (!readTwoDigits(hour))
            return false;
        const bool colon = take(u':');
        if (!readTwoDigits(minute))
            return !colon;
        const bool secondColon = take(u':');
        if (!readTwoDigits(second))
            return !secondColon;
        if (take(u'.') || take(u',')) {
            const int run = digitRun();
            if (run == 0)
                return false;
            const int used = qMin(run, 6);
            fraction = number(used);
            for (int i = used; i < 6; ++i)
                fraction *= 10;
            m_position += run - used;
        }
        return true;
    }

    bool readZone(std::optional<int>& offsetSeconds) {
        if (atEnd())
            return true;
        take(u' ');
        if (take(u'Z') || take(u'z')) {
            offsetSeconds = 0;
            return true;
        }
        int sign = 0;
        if (take(u'+'))
            sign = 1;
        else if (take(u'-'))
            sign = -1;
        else
            return false;
        int hours = 0;
        int minutes = 0;
        if (!readTwoDigits(hours))
            return false;
        const bool colon = take(u':');
        if (!readTwoDigits(minutes) && colon)
            return false;
        if (hours > 23 || minutes > 59)
            return false;
        offsetSeconds = sign * (hours * 3600 + minutes * 60);
        return true;
    }

    bool atEnd() const { return m_position >= m_text.size(); }

    bool take(char16_t c) {
        if (atEnd() || m_text[m_position] != c)
            return false;
        ++m_position;
        return true;
    }

    int digitRun() const {
        qsizetype end = m_position;
        while (end < m_text.size() && m_text[end] >= u'0' && m_text[end] <= u'9')
            ++end;
        return int(end - m_position);
    }

    // Consumes `count` digits, which the caller has checked are there.
    qint64 number(int count) {
        qint64 value = 0;
        for (int i = 0; i < count; ++i)
            value = value * 10 + (m_text[m_position++].unicode() - u'0');
        return value;
    }

    bool readTwoDigits(int& value) {
        if (digitRun() < 2)
            return false;
        value = int(number(2));
        return true;
    }

    QStringView m_text;
    qsizetype m_position = 0;
};

} // namespace

Timestamp Timestamp::fromMicrosecondsSinceEpoch(qint64 microseconds, Kind kind) {
    return {microseconds, kind};
}

// Seconds beyond what microseconds can count (a date column someone else wrote) give the earliest or
// latest instant that can be held.
Timestamp Timestamp::fromSecondsSinceEpoch(qint64 seconds, Kind kind) {
    constexpr qint64 mostSeconds = std::numeric_limits<qint64>::max() / microsPerSecond;
    return {std::clamp(seconds, -mostSeconds, mostSeconds) * microsPerSecond, kind};
}

Timestamp Timestamp::fromTimePoint(std::chrono::system_clock::time_point time, Kind kind) {
    const auto sinceEpoch = std::chrono::floor<std::chrono::microseconds>(time.time_since_epoch());
    return {sinceEpoch.count(), kind};
}

Timestamp Timestamp::fromDateTime(const QDateTime& dateTime) {
    const Kind kind = dateTime.timeSpec() == Qt::LocalTime ? Kind::Local : Kind::Utc;
    return {dateTime.toMSecsSinceEpoch() * 1000, kind};
}

Timestamp Timestamp::now() {
    return fromTimePoint(Clock::current().now(), Kind::Local);
}

Timestamp Timestamp::utc(int year, int month, int day, int hour, int minute, int second, int millisecond,
                         int microsecond) {
    const qint64 wall = wallSeconds(year, month, day, hour, minute, second);
    return {wall * microsPerSecond + qint64(millisecond) * 1000 + microsecond, Kind::Utc};
}

Timestamp Timestamp::local(int year, int month, int day, int hour, int minute, int second, int millisecond,
                           int microsecond) {
    const qint64 wall = wallSeconds(year, month, day, hour, minute, second);
    return {localWallToEpochSeconds(wall) * microsPerSecond + qint64(millisecond) * 1000 + microsecond,
            Kind::Local};
}

std::optional<Timestamp> Timestamp::parse(QStringView text) {
    return IsoReader(text).read();
}

Timestamp Timestamp::parseOrThrow(QStringView text) {
    if (auto parsed = parse(text))
        return *parsed;
    throw FormatError(QStringLiteral("Invalid date format"));
}

bool isWithinTextYears(const Timestamp& time) {
    const qint64 seconds = time.secondsSinceEpoch();
    // A clock is less than a day from UTC, so only a value near an edge needs its own zone's date.
    const qint64 utcYear = civilFromDays(floorDiv(seconds, secondsPerDay)).year;
    if (utcYear > firstTextYear && utcYear < lastTextYear)
        return true;
    if (utcYear < firstTextYear - 1 || utcYear > lastTextYear + 1)
        return false;
    const qint64 year = civilFromDays(floorDiv(epochSecondsToWall(seconds, time.kind()), secondsPerDay)).year;
    return year >= firstTextYear && year <= lastTextYear;
}

std::optional<Timestamp> plusDays(const Timestamp& from, qint64 days) {
    // More days than ten thousand years hold leave the years held from any start.
    constexpr qint64 longestSpan = 3'700'000;
    qint64 microseconds = 0;
    if (days > longestSpan || days < -longestSpan ||
        __builtin_add_overflow(from.microsecondsSinceEpoch(), days * secondsPerDay * microsPerSecond,
                               &microseconds))
        return std::nullopt;
    const Timestamp later = Timestamp::fromMicrosecondsSinceEpoch(microseconds, from.kind());
    return isWithinTextYears(later) ? std::optional(later) : std::nullopt;
}

qint64 Timestamp::millisecondsSinceEpoch() const {
    return floorDiv(m_microseconds, 1000);
}

qint64 Timestamp::secondsSinceEpoch() const {
    return floorDiv(m_microseconds, microsPerSecond);
}

QDateTime Timestamp::toDateTime() const {
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), isUtc() ? Qt::UTC : Qt::LocalTime);
}

std::chrono::system_clock::time_point Timestamp::toTimePoint() const {
    return std::chrono::system_clock::time_point(std::chrono::microseconds(m_microseconds));
}

QString Timestamp::toIso8601() const {
    const qint64 seconds = secondsSinceEpoch();
    const qint64 microseconds = m_microseconds - seconds * microsPerSecond;
    const qint64 wall = epochSecondsToWall(seconds, m_kind);
    const qint64 days = floorDiv(wall, secondsPerDay);
    const qint64 secondOfDay = wall - days * secondsPerDay;
    const CivilDate date = civilFromDays(days);

    IsoWriter text;
    text.putYear(date.year);
    text.put(u'-');
    text.putDigits(date.month, 2);
    text.put(u'-');
    text.putDigits(date.day, 2);
    text.put(u'T');
    text.putDigits(secondOfDay / 3600, 2);
    text.put(u':');
    text.putDigits(secondOfDay / 60 % 60, 2);
    text.put(u':');
    text.putDigits(secondOfDay % 60, 2);
    text.put(u'.');
    text.putDigits(microseconds / 1000, 3);
    if (microseconds % 1000 != 0)
        text.putDigits(microseconds % 1000, 3);
    if (isUtc())
        text.put(u'Z');
    return text.text();
}

size_t qHash(const Timestamp& time, size_t seed) noexcept {
    return qHashMulti(seed, time.microsecondsSinceEpoch(), time.isUtc());
}

} // namespace vemlok
