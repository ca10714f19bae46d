#pragma once

#include <QDate>
#include <QString>

namespace vemlok {

class Timestamp;

// The calendar day of the moment in the system's time zone, whatever kind the timestamp is: a
// record the backend stamped 2024-03-05T23:30Z is of 2024-03-06 in Stockholm. Every day shown or
// matched by a filter is this day, so that one moment never shows as two days.
QDate localDay(const Timestamp& time);
// That day as "yyyy-MM-dd".
QString localDayText(const Timestamp& time);

} // namespace vemlok
