/*
 * Converts a connector's settings to and from a JSON object, and masks the password in a location
 * meant for display. Writing and reading share one set of type names, so a kind of source keeps
 * its spelling both ways. Reading insists on id, type, location and mapping, and falls back to
 * defaults for the rest.
 */
#include "shared/services/onboarding/connector_config.h"

#include "core/json/json_errors.h"
#include "core/json/json_reader.h"

#include <QUrl>

#include <nlohmann/json.hpp>

namespace vemlok {

QString connectorSourceTypeName(ConnectorSourceType type) {
    switch (type) {
    case ConnectorSourceType::csv:
        return QStringLiteral("csv");
    case ConnectorSourceType::excel:
        return QStringLiteral("excel");
    case ConnectorSourceType::sftp:
        return QStringLiteral("sftp");
    case ConnectorSourceType::sharepoint:
        return QStringLiteral("sharepoint");
    case ConnectorSourceType::imap:
        return QStringLiteral("imap");
    case ConnectorSourceType::folder:
        return QStringLiteral("folder");
    }
    return {};
}

std::optional<ConnectorSourceType> connectorSourceTypeNamed(const QString& name) {
    // Searches by the written names, so both directions agree; the match is case-sensitive, and
    // "CSV" gives none.
    for (const ConnectorSourceType type : allConnectorSourceTypes) {
        if (connectorSourceTypeName(type) == name)
            return type;
    }
    return std::nullopt;
}

Json ConnectorConfig::toMap() const {
    // A source listed twice keeps its first place but its last target: a to x, then a to y, leaves
    // one a with y.
    Json mapping = Json::object();
    for (const auto& [source, target] : fieldMapping)
        mapping[source.toStdString()] = target.toStdString();
    return Json{
        {"id", id.toStdString()},
        {"type", connectorSourceTypeName(type).toStdString()},
        {"location", location.toStdString()},
        {"fieldMapping", std::move(mapping)},
        {"dryRun", dryRun},
        {"delimiter", delimiter.toStdString()},
        {"encoding", encoding.toStdString()},
    };
}

ConnectorConfig ConnectorConfig::fromMap(const Json& json) {
    asObject(json);
    const QString typeName = requireString(json, "type");
    const std::optional<ConnectorSourceType> type = connectorSourceTypeNamed(typeName);
    if (!type)
        throw FormatError(QStringLiteral("Unknown connector type: ") + typeName);
    FieldMapping mapping;
    for (const auto& [source, target] : requireObject(json, "fieldMapping").items())
        mapping += {QString::fromStdString(source), asString(target)};
    // An absent dryRun reads as true, so leaving it out does not ask for a real import.
    return ConnectorConfig{
        .id = requireString(json, "id"),
        .type = *type,
        .location = requireString(json, "location"),
        .fieldMapping = mapping,
        .dryRun = optionalBool(json, "dryRun").value_or(true),
        .delimiter = optionalString(json, "delimiter").value_or(QStringLiteral(",")),
        .encoding = optionalString(json, "encoding").value_or(QStringLiteral("utf8")),
    };
}

QString displayedLocation(const QString& location) {
    QUrl url(location, QUrl::StrictMode);
    // Without a scheme or password there is nothing to mask, and a plain path comes back exactly
    // as given, not rewritten by QUrl.
    if (!url.isValid() || url.scheme().isEmpty() || url.password().isEmpty())
        return location;
    url.setPassword(QStringLiteral("***"));
    return url.toString();
}

} // namespace vemlok
