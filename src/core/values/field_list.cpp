/*
 * Turns single field values into the text that recordText() puts after each field name.
 */
#include "core/values/field_list.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace vemlok {

QString fieldText(const QString& value) {
    return value;
}

QString fieldText(double value) {
    // The fewest digits that still read back as the same double, so 0.1 gives "0.1".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString fieldText(qint64 value) {
    return QString::number(value);
}

QString fieldText(const Timestamp& value) {
    return value.toIso8601();
}

QString fieldText(const QStringList& value) {
    // Items are not quoted; an empty list gives "[]".
    return QLatin1Char('[') + value.join(QLatin1String(", ")) + QLatin1Char(']');
}

QString fieldText(const QJsonObject& value) {
    return QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact));
}

} // namespace vemlok
