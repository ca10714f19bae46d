#pragma once

#include <QtGlobal>

#include <chrono>
#include <compare>
#include <optional>

class QDateTime;
class QString;
class QStringView;

namespace vemlok {

// An instant with microsecond precision that is either in UTC or in local time (the system time
// zone). The two kinds are kept apart: two timestamps are equal only when they denote the same
// instant and are of the same kind. Ordering compares the instants alone.
class Timestamp final {
public:
    enum class Kind { Utc, Local };

    // 1970-01-01T00:00:00.000Z, for containers that need a default value.
    Timestamp() = default;

    static Timestamp fromMicrosecondsSinceEpoch(qint64 microseconds, Kind kind);
    static Timestamp fromSecondsSinceEpoch(qint64 seconds, Kind kind);
    static Timestamp fromTimePoint(std::chrono::system_clock::time_point time, Kind kind = Kind::Local);
    // A QDateTime in local time stays local; any other (UTC, an offset, a time zone) becomes UTC.
    static Timestamp fromDateTime(const QDateTime& dateTime);
    // The current time of Clock::current(), in local time.
    static Timestamp now();

    // From calendar fields; a field beyond its range carries over (month 13 is January of the next year).
    static Timestamp utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int millisecond = 0, int microsecond = 0);
    static Timestamp local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                           int millisecond = 0, int microsecond = 0);

    // Reads an ISO-8601 date or date-time: "2024-05-17", "2024-05-17T13:45", "20240517T134500",
    // "2024-05-17 13:45:00.123456Z", "2024-05-17T13:45:00+02:00" (also +0200 and +02). Digits of a
    // fraction beyond microseconds are ignored. Without an offset the text is local time; with "Z"
    // or an offset it is converted to UTC. Anything else, or a field out of range, gives no value.
    static std::optional<Timestamp> parse(QStringView text);
    // As parse(), raising FormatError "Invalid date format" when the text is not a date.
    static Timestamp parseOrThrow(QStringView text);

    qint64 microsecondsSinceEpoch() const { return m_microseconds; }
    // Whole units, rounded towards the past.
    qint64 millisecondsSinceEpoch() const;
    qint64 secondsSinceEpoch() const;
    bool isUtc() const { return m_kind == Kind::Utc; }
    Kind kind() const { return m_kind; }

    Timestamp toUtc() const { return {m_microseconds, Kind::Utc}; }
    Timestamp toLocal() const { return {m_microseconds, Kind::Local}; }
    // Millisecond precision, as QDateTime has no finer unit.
    QDateTime toDateTime() const;
    std::chrono::system_clock::time_point toTimePoint() const;

    // "2024-05-17T13:45:00.000" for local time, "2024-05-17T11:45:00.000Z" for UTC; three more
    // digits when the microseconds are not zero ("2024-05-17T13:45:00.000250").
    QString toIso8601() const;

    friend Timestamp operator+(Timestamp time, std::chrono::microseconds offset) {
        return {time.m_microseconds + offset.count(), time.m_kind};
    }
    friend Timestamp operator-(Timestamp time, std::chrono::microseconds offset) {
        return {time.m_microseconds - offset.count(), time.m_kind};
    }
    friend std::chrono::microseconds operator-(Timestamp later, Timestamp earlier) {
        return std::chrono::microseconds(later.m_microseconds - earlier.m_microseconds);
    }

    friend bool operator==(const Timestamp&, const Timestamp&) = default;
    friend std::weak_ordering operator<=>(const Timestamp& a, const Timestamp& b) {
        return a.m_microseconds <=> b.m_microseconds;
    }

private:
    Timestamp(qint64 microseconds, Kind kind)
        : m_microseconds(microseconds)
        , m_kind(kind) {}

    qint64 m_microseconds = 0;
    Kind m_kind = Kind::Utc;
};

size_t qHash(const Timestamp& time, size_t seed = 0) noexcept;

} // namespace vemlok
