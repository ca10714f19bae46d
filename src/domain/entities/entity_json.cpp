/*
 * Converts single field values to JSON for EntityValue::toJson().
 */
#include "domain/entities/entity_json.h"

#include <QJsonDocument>

namespace vemlok {

Json fieldJson(const QString& value) {
    return value.toStdString();
}

Json fieldJson(double value) {
    return value;
}

Json fieldJson(const Timestamp& value) {
    return value.toIso8601().toStdString();
}

Json fieldJson(const QStringList& value) {
    return toJson(value);
}

Json fieldJson(const QJsonObject& value) {
    // Goes through compact text, since Qt's JSON object and Json are unrelated types.
    return parseJson(QJsonDocument(value).toJson(QJsonDocument::Compact));
}

Json fieldJson(const UniqueId& value) {
    return UniqueIdConverter::toJson(value);
}

} // namespace vemlok
