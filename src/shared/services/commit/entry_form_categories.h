#pragma once

#include "shared/services/commit/commit_categories.h"
#include "shared/services/quick_commands/quick_command_record.h"

#include <QHash>

namespace vemlok {

// The categories with the global templates applied, in their order: a hidden template removes its
// category; another replaces the title, the template text (never a Miljöbyggnad one's), the interval,
// the warning lead and the repeat flag where it has them.
QList<CommitCategory> applyGlobalTemplateOverrides(const QList<CommitCategory>& categories,
                                                   const QHash<QString, QuickCommandRecord>& templatesByKey);

// One category "qc_<id>" per quick command with an id and a title.
QList<CommitCategory> categoriesFromQuickCommands(const QList<QuickCommandRecord>& records);

// What the entry form offers for a company's quick command records.
struct EntryFormCategories final {
    // The quick commands' categories, then the built-in catalogue with the templates applied.
    QList<CommitCategory> categories;
    // The quick commands' own groups, then the five built-in groups (with the quick commands whose
    // heading names one of them at its front).
    QList<CategoryGroup> groups;
    // The headings the company's quick command editor offers, each once, in code-unit order.
    QStringList editorGroupTitles;
};

EntryFormCategories entryFormCategories(const QList<QuickCommandRecord>& records);

} // namespace vemlok
