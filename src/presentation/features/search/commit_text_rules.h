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
QString commitTitle(const Commit& commit);
std::optional<QString> commitPreviewText(const Commit& commit);
std::optional<QString> stripPerformedByLine(const std::optional<QString>& text);
QString clipText(const QString& text, int max);
std::optional<QString> commitPerformedByLabel(const Commit& commit,
                                              const QHash<QString, AuthUserRecord>& users);
QStringList visibleCommitTags(const QStringList& tags);
bool commitMatchesAnyProperty(const Commit& commit, const QSet<QString>& propertyIds);

} // namespace vemlok
