#pragma once

#include "core/providers/state_provider.h"
#include "shared/services/onboarding/connector_config.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace vemlok {

struct CsvSettings;

// The connectors shown on the onboarding screen, and the last run; both outlive the screen.
extern const StateProvider<QList<ConnectorConfig>> connectorsProvider;
extern const StateProvider<std::optional<ImportRunResult>> lastRunProvider;

// The mapping of the rows typed: both sides trimmed, rows with an empty side left out, a later row
// with the same source replacing the earlier one's target.
FieldMapping collectMapping(const QList<std::pair<QString, QString>>& rows);

// The list with the connector of the same id replaced.
QList<ConnectorConfig> withConnector(QList<ConnectorConfig> list, const ConnectorConfig& connector);

// "TAB" for the tab character, any other delimiter as it is.
QString delimiterLabel(const QString& delimiter);
QString connectorTitle(const ConnectorConfig& connector);
QString mappingText(const FieldMapping& mapping);
QString addedMessage(const CsvSettings& settings);
QString detectedMessage(const CsvSettings& settings);
QString lastRunSummary(const ImportRunResult& result);

// The most mapping rows "Autofyll rubriker" adds: each row is a form line of its own, and no one maps
// more columns than these by hand.
inline constexpr qsizetype maxAutofilledHeadings = 100;
// What "Autofyll rubriker" says of a header of so many headings: none when it fills them all.
std::optional<QString> autofillNote(qsizetype headings);

} // namespace vemlok
