#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace vemlok {

class AuthUserRecord;
struct Commit;

// How journal entries read in cards and tiles.
// The entry's date in local time as "yyyy-MM-dd".
QString commitDay(const Commit& commit);
// "Senast utförd", "Senast ska utföras" or "Utförd och avslutad"; none without a date context.
std::optional<QString> commitDateContextLabel(const Commit& commit);
QString commitTitle(const Commit& commit);
std::optional<QString> commitPreviewText(const Commit& commit);
std::optional<QString> stripPerformedByLine(const std::optional<QString>& text);
QString clipText(const QString& text, int max);
std::optional<QString> commitPerformedByLabel(const Commit& commit,
                                              const QHash<QString, AuthUserRecord>& users);
QStringList visibleCommitTags(const QStringList& tags);
bool commitMatchesAnyProperty(const Commit& commit, const QSet<QString>& propertyIds);

} // namespace vemlok
