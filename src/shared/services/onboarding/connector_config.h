#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <utility>

namespace vemlok {

// The kinds of source a connector reads; only csv has behaviour of its own, the others are stored.
enum class ConnectorSourceType { csv, excel, sftp, sharepoint, imap, folder };

inline constexpr ConnectorSourceType allConnectorSourceTypes[] = {
    ConnectorSourceType::csv,        ConnectorSourceType::excel, ConnectorSourceType::sftp,
    ConnectorSourceType::sharepoint, ConnectorSourceType::imap,  ConnectorSourceType::folder};

QString connectorSourceTypeName(ConnectorSourceType type);
std::optional<ConnectorSourceType> connectorSourceTypeNamed(const QString& name);

// Source field to target field, in the order given.
using FieldMapping = QList<std::pair<QString, QString>>;

// Where a company's existing data would be imported from, and how its CSV text is read.
struct ConnectorConfig final {
    QString id;
    ConnectorSourceType type = ConnectorSourceType::csv;
    QString location;
    FieldMapping fieldMapping;
    bool dryRun = true;
    QString delimiter = QStringLiteral(",");
    QString encoding = QStringLiteral("utf8");

    bool operator==(const ConnectorConfig&) const = default;

    nlohmann::ordered_json toMap() const;
    // Raises TypeError or FormatError for an element that is not a connector.
    static ConnectorConfig fromMap(const nlohmann::ordered_json& json);
};

// The outcome of a run.
struct ImportRunResult final {
    int imported = 0;
    // None when the source had too many distinct rows to count them.
    std::optional<int> duplicates = 0;
    QStringList warnings;
    // Sample rows of a dry run: header cell to the row's cell.
    QList<QList<std::pair<QString, QString>>> previewRows;

    bool operator==(const ImportRunResult&) const = default;
};

// The location as it may be shown: a password inside an address becomes "***".
QString displayedLocation(const QString& location);

} // namespace vemlok
