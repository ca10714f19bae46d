/*
 * Turns properties, quick commands and built-in categories into the filtered lists a user chooses
 * from when filing an import. Text filters work alike: the query is trimmed and lower-cased, then
 * searched as a substring, and a blank query lets everything through. The functions hold no state
 * and return fresh copies, so they can be run again on each change of the query.
 */
#include "presentation/features/admin/users/document_import/import_choices.h"

#include <algorithm>

namespace vemlok::document_import {
namespace {

// Without an address or street this is empty, so such a property sorts ahead of those with a
// street when sorting by address.
QString streetOf(const PropertyWebsiteRecord& property) {
    return property.address && property.address->street ? *property.address->street : QString();
}

QString cityOf(const PropertyWebsiteRecord& property) {
    return property.address && property.address->city ? *property.address->city : QString();
}

} // namespace

QList<PropertyWebsiteRecord> pickerProperties(const QList<PropertyWebsiteRecord>& properties,
                                              const QString& query, PickerSortMode mode) {
    const QString needle = query.trimmed().toLower();
    QList<PropertyWebsiteRecord> shown;
    for (const PropertyWebsiteRecord& property : properties) {
        // Joining the parts lets one query span them: "eken storgatan" finds the property "Eken"
        // on "Storgatan 1".
        const QString text = QStringList{property.name, streetOf(property), cityOf(property),
                                         property.aliases.join(QLatin1Char(' '))}
                                 .join(QLatin1Char(' '))
                                 .toLower();
        if (needle.isEmpty() || text.contains(needle))
            shown += property;
    }
    // Properties with equal keys, such as those without a street, keep their incoming order
    // because the sort below is stable.
    const auto key = [mode](const PropertyWebsiteRecord& property) {
        return (mode == PickerSortMode::Name ? property.name : streetOf(property)).toLower();
    };
    // QString's operator< compares UTF-16 code units, which is the order wanted here.
    std::stable_sort(
        shown.begin(), shown.end(),
        [&key](const PropertyWebsiteRecord& a, const PropertyWebsiteRecord& b) { return key(a) < key(b); });
    return shown;
}

std::optional<CommitCategoryInfo> quickCommandCategory(const QuickCommandRecord& command) {
    if (command.isHidden || command.title.trimmed().isEmpty())
        return std::nullopt;
    // The prefix marks the id as coming from a quick command: "42" becomes "qc_42". A missing
    // interval becomes 0 and a missing repeatable flag becomes true.
    return CommitCategoryInfo{.id = QStringLiteral("qc_") + command.id,
                              .title = command.title,
                              .actionType = QStringLiteral("quick_command"),
                              .regulation = std::nullopt,
                              .icon = QStringLiteral("business"),
                              .intervalDays = command.intervalDays.value_or(0),
                              .warningDays = command.warningDays,
                              .repeatable = command.repeatable.value_or(true)};
}

bool titleMatches(const QString& title, const QString& query) {
    const QString needle = query.trimmed().toLower();
    return needle.isEmpty() || title.toLower().contains(needle);
}

QList<std::pair<QString, QList<CommitCategoryInfo>>> builtInChoices(const QString& query) {
    const QList<CommitCategoryInfo> categories = getBuiltInCommitCategories();
    QList<std::pair<QString, QList<CommitCategoryInfo>>> groups;
    // Groups and the ids in them keep their given order; an id with no matching built-in category
    // is passed over.
    for (const CommitCategoryGroup& group : getBuiltInCategoryGroups()) {
        QList<CommitCategoryInfo> shown;
        for (const QString& id : group.categoryIds) {
            const auto found =
                std::find_if(categories.begin(), categories.end(),
                             [&id](const CommitCategoryInfo& category) { return category.id == id; });
            if (found != categories.end() && titleMatches(found->title, query))
                shown += *found;
        }
        if (!shown.isEmpty())
            groups += {group.title, shown};
    }
    return groups;
}

} // namespace vemlok::document_import
