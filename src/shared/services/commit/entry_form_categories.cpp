/*
 * Builds the categories and headings of the entry form from the quick command records and the
 * built-in catalogue. entryFormCategories first splits the records: global ones with a key are
 * templates that change or hide a built-in category, and the others, unless hidden, become
 * categories of their own. It then groups those by heading, merges them into built-in groups of
 * the same name, and collects the titles an editor can choose from.
 */
#include "shared/services/commit/entry_form_categories.h"

#include <algorithm>

namespace vemlok {
namespace {

const QString companyGroupTitle = QStringLiteral("Företagets kortkommandon");
const QString globalGroupTitle = QStringLiteral("Globala kortkommandon");

// Tested both when categories are made and when they are grouped. The two must agree, or a group
// would list an id that has no category.
bool usable(const QuickCommandRecord& record) {
    return !record.id.trimmed().isEmpty() && !record.title.trimmed().isEmpty();
}

// The prefix keeps these ids apart from the fixed ones. Categories and groups both get the id
// here, so they match.
QString quickCommandCategoryId(const QuickCommandRecord& record) {
    return QStringLiteral("qc_") + record.id;
}

QString groupTitleOf(const QuickCommandRecord& record) {
    const QString title = record.groupTitle.value_or(QString()).trimmed();
    if (!title.isEmpty())
        return title;
    return record.scope == QuickCommandScope::global ? globalGroupTitle : companyGroupTitle;
}

// Goes by the heading's text, not the record's scope. A heading of the user's own has no
// description.
std::optional<QString> descriptionOf(const QString& quickCommandGroupTitle) {
    const QString key = quickCommandGroupTitle.toLower();
    if (key == companyGroupTitle.toLower())
        return QStringLiteral("Egna mallar som gäller bara för ditt företag.");
    if (key == globalGroupTitle.toLower())
        return QStringLiteral("Malltexter som gäller för alla företag.");
    return std::nullopt;
}

} // namespace

// Keeps the catalogue order. A template whose key matches no category has no effect, and blank
// texts leave the built-in ones in place.
QList<CommitCategory> applyGlobalTemplateOverrides(const QList<CommitCategory>& categories,
                                                   const QHash<QString, QuickCommandRecord>& templatesByKey) {
    QList<CommitCategory> result;
    for (const CommitCategory& category : categories) {
        const auto found = templatesByKey.constFind(category.id);
        if (found == templatesByKey.cend()) {
            result.append(category);
            continue;
        }
        const QuickCommandRecord& overriding = *found;
        if (overriding.isHidden)
            continue;
        CommitCategory changed = category;
        if (const QString title = overriding.title.trimmed(); !title.isEmpty())
            changed.title = title;
        // A criterion's template text describes the criterion itself and is never replaced.
        if (const QString body = overriding.body.trimmed();
            !body.isEmpty() && category.programId != "miljobyggnad")
            changed.suggestedNote = body;
        changed.intervalDays = overriding.intervalDays.value_or(category.intervalDays);
        // Without a lead in the template the built-in one stays, even if the interval changed.
        // "buller" has none, so an interval of 40 days makes warningDays() return 10.
        if (overriding.warningDays)
            changed.explicitWarningDays = overriding.warningDays;
        changed.repeatable = overriding.repeatable.value_or(category.repeatable);
        result.append(changed);
    }
    return result;
}

// Does not look at isHidden; entryFormCategories filters hidden records out beforehand.
QList<CommitCategory> categoriesFromQuickCommands(const QList<QuickCommandRecord>& records) {
    QList<CommitCategory> categories;
    for (const QuickCommandRecord& record : records) {
        if (!usable(record))
            continue;
        const bool global = record.scope == QuickCommandScope::global;
        const QString body = record.body.trimmed();
        categories.append(CommitCategory{
            .id = quickCommandCategoryId(record),
            .title = record.title.trimmed(),
            .actionType = QStringLiteral("quick_command"),
            .icon = global ? QStringLiteral("public_outlined") : QStringLiteral("business_outlined"),
            .suggestedNote = body.isEmpty() ? std::nullopt : std::optional(body),
            .tags = {QStringLiteral("quick_command"),
                     global ? QStringLiteral("scope:global") : QStringLiteral("scope:company")},
            .intervalDays = record.intervalDays.value_or(180),
            .explicitWarningDays = record.warningDays,
            .repeatable = record.repeatable.value_or(true),
        });
    }
    return categories;
}

EntryFormCategories entryFormCategories(const QList<QuickCommandRecord>& records) {
    QHash<QString, QuickCommandRecord> templates;
    QList<QuickCommandRecord> quickCommands;
    for (const QuickCommandRecord& record : records) {
        const QString key = record.key.value_or(QString()).trimmed();
        // A hidden template must still be stored, as that is how a built-in category gets hidden.
        // A later record with the same key replaces the earlier one. A company record with a key
        // is an ordinary quick command.
        if (record.scope == QuickCommandScope::global && !key.isEmpty())
            templates.insert(key, record);
        else if (!record.isHidden)
            quickCommands.append(record);
    }

    EntryFormCategories form;
    form.categories = categoriesFromQuickCommands(quickCommands) +
                      applyGlobalTemplateOverrides(commitCategoryCatalogue(), templates);

    // The quick commands' groups, keyed by their heading in lower case, in the order first met.
    QList<CategoryGroup> quickGroups;
    for (const QuickCommandRecord& record : quickCommands) {
        if (!usable(record))
            continue;
        const QString title = groupTitleOf(record);
        // Headings that differ only in case share a group, which keeps the spelling met first.
        const auto same =
            std::find_if(quickGroups.begin(), quickGroups.end(), [&](const CategoryGroup& group) {
                return group.title.toLower() == title.toLower();
            });
        if (same != quickGroups.end())
            same->categoryIds.append(quickCommandCategoryId(record));
        else
            quickGroups.append(CategoryGroup{.title = title,
                                             .description = descriptionOf(title),
                                             .categoryIds = {quickCommandCategoryId(record)}});
    }

    // A copy, because the merge below changes the groups and the catalogue is shared.
    QList<CategoryGroup> builtIn = builtInCategoryGroupCatalogue();
    QList<CategoryGroup> own;
    QStringList shownTitles;
    for (const CategoryGroup& quick : quickGroups) {
        const auto merged = std::find_if(builtIn.begin(), builtIn.end(), [&](const CategoryGroup& group) {
            return group.title.toLower() == quick.title.toLower();
        });
        if (merged != builtIn.end()) {
            // Quick commands go before the built-in ids, and the group keeps its own title,
            // description and place.
            merged->categoryIds = quick.categoryIds + merged->categoryIds;
        } else {
            own.append(quick);
            shownTitles.append(quick.title);
        }
    }
    form.groups = own + builtIn;

    QStringList titles = builtInCategoryGroupTitles() + shownTitles;
    // Both default headings are offered even when no record uses them. They may already be among
    // the shown titles, hence the removal of duplicates.
    titles << companyGroupTitle << globalGroupTitle;
    titles.removeDuplicates();
    std::sort(titles.begin(), titles.end());
    form.editorGroupTitles = titles;
    return form;
}

} // namespace vemlok
