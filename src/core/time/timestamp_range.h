#pragma once

#include "core/time/timestamp.h"

#include <optional>

namespace vemlok {

// A timestamp text holds the years 0001 to 9999 with four digits; Timestamp::parse reads no other
// year, as written or once converted to UTC.

// Whether the value, in its own kind, falls in those years: only such a value is written as text that
// reads back as the same value.
bool isWithinTextYears(const Timestamp& time);

// Whole days of 24 hours later (earlier when negative); none when the result leaves those years.
std::optional<Timestamp> plusDays(const Timestamp& from, qint64 days);

} // namespace vemlok
