/*
 * Holds the onboarding screen's shared state and the rules that turn connectors, typed rows and
 * run results into lists and Swedish texts. The functions work on their arguments alone and return
 * new values; writing the results to the providers is left to the caller.
 */
#include "presentation/features/onboarding/onboarding_wizard_rules.h"

#include "shared/services/onboarding/onboarding_service.h"

#include <QLocale>

namespace vemlok {

const StateProvider<QList<ConnectorConfig>> connectorsProvider(QStringLiteral("connectorsProvider"),
                                                               QList<ConnectorConfig>());
// No value means that no run has been stored yet, which differs from a run that imported nothing.
const StateProvider<std::optional<ImportRunResult>> lastRunProvider(QStringLiteral("lastRunProvider"),
                                                                    std::optional<ImportRunResult>());

// Rows (" a ", "x"), ("b", "") and ("a", "y") give the single pair a➜y. A replaced pair keeps its
// first position, so the order typed is kept.
FieldMapping collectMapping(const QList<std::pair<QString, QString>>& rows) {
    FieldMapping mapping;
    for (const auto& [sourceText, targetText] : rows) {
        const QString source = sourceText.trimmed();
        const QString target = targetText.trimmed();
        if (source.isEmpty() || target.isEmpty())
            continue;
        // Compared after trimming and with letter case, so "Name" and "name" are two sources.
        const auto same = std::find_if(mapping.begin(), mapping.end(),
                                       [&source](const auto& pair) { return pair.first == source; });
        if (same != mapping.end())
            same->second = target;
        else
            mapping += {source, target};
    }
    return mapping;
}

// An id that is not in the list changes nothing, so an answer arriving after its connector was
// removed does not bring it back.
QList<ConnectorConfig> withConnector(QList<ConnectorConfig> list, const ConnectorConfig& connector) {
    for (ConnectorConfig& held : list) {
        if (held.id == connector.id)
            held = connector;
    }
    return list;
}

QString delimiterLabel(const QString& delimiter) {
    return delimiter == QLatin1String("\t") ? QStringLiteral("TAB") : delimiter;
}

QString connectorTitle(const ConnectorConfig& connector) {
    return connectorSourceTypeName(connector.type).toUpper() + QStringLiteral(" - ") +
           displayedLocation(connector.location);
}

QString mappingText(const FieldMapping& mapping) {
    if (mapping.isEmpty())
        return QStringLiteral("Mapping: —");
    QStringList pairs;
    for (const auto& [source, target] : mapping)
        pairs += source + QStringLiteral("➜") + target;
    return QStringLiteral("Mapping: ") + pairs.join(QStringLiteral(", "));
}

QString addedMessage(const CsvSettings& settings) {
    return QStringLiteral("Connector tillagd. Upptäckt: ") + delimiterLabel(settings.delimiter) +
           QStringLiteral(" / ") + settings.encoding.toUpper();
}

QString detectedMessage(const CsvSettings& settings) {
    return QStringLiteral("Upptäckt: delimiter ") + delimiterLabel(settings.delimiter) +
           QStringLiteral(", encoding ") + settings.encoding.toUpper();
}

// Duplicates that were not counted are told apart from zero: 12 imported without a count reads
// "importerade 12, dubbletter ej räknade".
QString lastRunSummary(const ImportRunResult& result) {
    return QStringLiteral("Senaste körning: importerade %1, dubbletter %2")
        .arg(result.imported)
        .arg(result.duplicates ? QString::number(*result.duplicates) : QStringLiteral("ej räknade"));
}

// 100 headings give no note; 250 give one saying that the first 100 were filled in.
std::optional<QString> autofillNote(qsizetype headings) {
    if (headings <= maxAutofilledHeadings)
        return std::nullopt;
    const QLocale swedish(QLocale::Swedish, QLocale::Sweden);
    return QStringLiteral("Filen har %1 rubriker. De första %2 fylldes i; lägg till fler fält för hand.")
        .arg(swedish.toString(headings), swedish.toString(maxAutofilledHeadings));
}

} // namespace vemlok
