#pragma once

#include "shared/services/commit/commit_categories.h"
#include "shared/services/quick_commands/quick_command_record.h"
#include "shared/services/quick_commands/quick_command_store.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vemlok {

struct DefaultQuickCommand final {
    QString title;
    QString body;
};

// The five default global quick commands the master can import.
const QList<DefaultQuickCommand>& defaultGlobalQuickCommands();

// The override of each built-in by trimmed key: the later of two records with one key wins.
QHash<QString, QuickCommandRecord> overridesByKey(const QList<QuickCommandRecord>& items);
// The global quick commands without a key, in their order.
QList<QuickCommandRecord> customGlobals(const QList<QuickCommandRecord>& items);

// A built-in as the master sees it.
struct BuiltInQuickCommand final {
    BuiltInQuickCommandSeed seed;
    std::optional<QuickCommandRecord> override;

    QString shownTitle() const;
    QString shownBody() const;
    bool isHidden() const { return override && override->isHidden; }
    // The whole override as shown, hidden or not: the store replaces the record with it.
    GlobalOverride withHidden(bool hidden) const;
};

// The built-ins listed: hidden ones only when asked for; with a search text, those whose own key,
// title or text holds it.
QList<BuiltInQuickCommand> listedBuiltIns(const QList<BuiltInQuickCommandSeed>& seeds,
                                          const QHash<QString, QuickCommandRecord>& overrides,
                                          const QString& query, bool showHidden);

// The headings offered in the built-in edit dialog, without repeats, in code-unit order.
QStringList headingOptions(const QList<QuickCommandRecord>& items);

// The defaults an import creates: those whose title is not among the listed ones.
QList<DefaultQuickCommand> defaultsToImport(const QList<QuickCommandRecord>& listed);

// A decimal integer, or none for an empty or unreadable text.
std::optional<int> parseDays(const QString& text);
// The check of the day fields before anything else: a text that is neither empty nor a whole number
// (such as "30 dagar") would be sent as no value and clear the stored one.
QString unreadableDaysError(const QStringList& texts);
// The check of both edit dialogs: an error text, or an empty one when the input passes. The interval
// must be given for a recurring quick command; a warning above it, and a negative number of days, are
// refused. Give the interval only when it is sent.
QString quickCommandEditError(const QString& title, const QString& body, bool recurring,
                              std::optional<int> intervalDays, std::optional<int> warningDays);

} // namespace vemlok
