/*
 * Takes the date after converting to local time; the text is made from that same day.
 */
#include "presentation/utils/local_day.h"

#include "core/time/timestamp.h"

#include <QDateTime>

namespace vemlok {

QDate localDay(const Timestamp& time) {
    return time.toLocal().toDateTime().date();
}

QString localDayText(const Timestamp& time) {
    return localDay(time).toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace vemlok
