#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vemlok {

// A category of a journal entry ("åtgärdstyp"): it fills in the entry's action type and tags, offers a
// template text, and sets the reminder of the compliance entry that may follow.
struct CommitCategory final {
    // A fixed id such as "buller", a Miljöbyggnad criterion id, or "qc_" and a quick command id.
    QString id;
    QString title;
    QString actionType;
    // A material icon name.
    QString icon;
    std::optional<QString> regulation;
    std::optional<QString> suggestedNote;
    QStringList tags;
    int intervalDays = 180;
    std::optional<int> explicitWarningDays;
    bool repeatable = true;
    // Publishing records the entry in the compliance centre whatever the form's switch says.
    bool requiresRegelcenter = false;
    // The category applies to the company as a whole, not one property.
    bool companyScope = false;
    std::optional<int> points;
    std::optional<int> maxPoints;
    std::optional<QString> programId;
    std::optional<QString> criterionId;

    // The warning lead in days: the explicit lead, else a quarter of the interval (halves away from
    // zero); at least 1 and at most the interval.
    int warningDays() const;

    bool operator==(const CommitCategory&) const = default;
};

// A heading of the category selector. It may name an id that the current list lacks (a hidden
// built-in); views skip such ids.
struct CategoryGroup final {
    QString title;
    std::optional<QString> description;
    QStringList categoryIds;

    bool operator==(const CategoryGroup&) const = default;
};

// What other subsystems see of a category. `warningDays` is the explicit lead only.
struct CommitCategoryInfo final {
    QString id;
    QString title;
    QString actionType;
    std::optional<QString> regulation;
    QString icon;
    int intervalDays = 180;
    std::optional<int> warningDays;
    bool repeatable = true;

    bool operator==(const CommitCategoryInfo&) const = default;
};

struct CommitCategoryGroup final {
    QString title;
    QStringList categoryIds;

    bool operator==(const CommitCategoryGroup&) const = default;
};

// A built-in category as the starting point of a global quick command that overrides it.
struct BuiltInQuickCommandSeed final {
    QString key;
    QString title;
    QString body;
    int intervalDays = 180;
    std::optional<int> warningDays;

    bool operator==(const BuiltInQuickCommandSeed&) const = default;
};

// The built-in catalogue: 36 fixed categories, then one per Miljöbyggnad criterion (126 in all).
// Built on first use and never changed.
const QList<CommitCategory>& commitCategoryCatalogue();
// The five built-in groups, the Miljöbyggnad one listing the 90 criterion ids.
const QList<CategoryGroup>& builtInCategoryGroupCatalogue();

QList<CommitCategoryInfo> getBuiltInCommitCategories();
QList<CommitCategoryGroup> getBuiltInCategoryGroups();
QStringList builtInCategoryGroupTitles();
QList<BuiltInQuickCommandSeed> builtInQuickCommandSeeds();

// The first category with exactly this id.
std::optional<CommitCategory> categoryById(const QList<CommitCategory>& categories,
                                           const std::optional<QString>& id);

} // namespace vemlok
