/*
 * Derives the lists behind the default assignee choices from property records and assignee rules.
 * Category ids are gathered through UniqueIds, given labels and sorted; properties and rule rows
 * become value and label pairs sorted the same way. The functions work on their arguments and keep
 * no state between calls, which suits inventoryChoices to running on a worker.
 */
#include "presentation/features/admin/users/default_assignee_choices.h"

#include "core/json/json_text.h"
#include "presentation/features/admin/compliance_category_labels.h"
#include "shared/services/compliance/compliance_entry_format.h"

#include <QSet>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vemlok {
namespace {

// By label without regard to case, equal labels in their order; each label is lower-cased once.
void sortByLabel(QList<AssigneeChoice>& choices) {
    // Sorts pairs of lower-cased label and original position, then moves the choices into that
    // order. Labels "b", "A", "a" give the keys (b,0), (a,1), (a,2) and come out as "A", "a", "b".
    QList<std::pair<QString, qsizetype>> keys;
    keys.reserve(choices.size());
    for (qsizetype i = 0; i < choices.size(); ++i)
        keys.append({choices[i].label.toLower(), i});
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<AssigneeChoice> sorted;
    sorted.reserve(choices.size());
    for (const auto& key : keys)
        sorted.append(std::move(choices[key.second]));
    choices = std::move(sorted);
}

// Adds each id once, in the order given.
class UniqueIds final {
public:
    void add(const QString& id) {
        // The set answers whether an id was seen, the list keeps the order; empty ids are dropped.
        // The comparison regards case, so callers lower-case first where case should not count.
        if (!id.isEmpty() && !m_seen.contains(id)) {
            m_seen.insert(id);
            m_ids.append(id);
        }
    }
    const QStringList& ids() const { return m_ids; }

private:
    QStringList m_ids;
    QSet<QString> m_seen;
};

QStringList recordCategoryIds(const QList<PropertyWebsiteRecord>& records) {
    UniqueIds ids;
    for (const PropertyWebsiteRecord& record : records) {
        // The payload is optional and free-form JSON, so each level is checked for its type and an
        // unfitting part is skipped without dropping the rest.
        if (!record.rawPayload || !record.rawPayload->is_object())
            continue;
        const auto entries = record.rawPayload->find("complianceEntries");
        if (entries == record.rawPayload->end() || !entries->is_array())
            continue;
        for (const auto& entry : *entries) {
            if (!entry.is_object())
                continue;
            const auto category = entry.find("categoryId");
            // " Brand " and "brand" both become "brand" and count once.
            if (category != entry.end() && !category->is_null())
                ids.add(jsonTextForm(*category).trimmed().toLower());
        }
    }
    return ids.ids();
}

} // namespace

InventoryChoices inventoryChoices(const QList<PropertyWebsiteRecord>& records) {
    InventoryChoices choices{.categoryIds = recordCategoryIds(records)};
    // Company-wide records are left out as properties, though their compliance entries have
    // already given categories above.
    for (const PropertyWebsiteRecord& record : records)
        if (!isCompanyRegelcenterRecord(record))
            choices.properties.append({record.fingerprint, record.name});
    sortByLabel(choices.properties);
    // A fingerprint that several companies use shows the name that sorts last.
    for (const AssigneeChoice& property : std::as_const(choices.properties))
        choices.propertyNames.insert(property.value, property.label);
    return choices;
}

QList<AssigneeChoice> categoryChoices(const QStringList& inventoryCategoryIds,
                                      const DefaultAssigneeRules& rules) {
    UniqueIds ids;
    for (const QString& id : inventoryCategoryIds)
        ids.add(id);
    // Adds the categories that have a rule but no entry in the inventory, so they too are offered
    // with a label.
    for (const QString& key : rules.byCategory().keys())
        ids.add(key);
    QList<AssigneeChoice> choices;
    for (const QString& id : ids.ids())
        choices.append({id, complianceCategoryLabel(id)});
    sortByLabel(choices);
    return choices;
}

QList<AssigneeChoice> ruleRows(const DefaultAssigneeMap& rules,
                               const std::function<QString(const QString&)>& title) {
    QList<AssigneeChoice> rows;
    for (const QString& key : rules.keys())
        rows.append({key, title(key)});
    sortByLabel(rows);
    return rows;
}

std::optional<PropertyWebsiteRecord> companyRulesRecord(const QList<PropertyWebsiteRecord>& records,
                                                        const QString& companyId) {
    // Takes the first match in list order; the result is a copy that does not depend on the list
    // afterwards.
    const auto found = std::ranges::find_if(records, [&](const PropertyWebsiteRecord& record) {
        return record.companyId == companyId && isCompanyRegelcenterRecord(record);
    });
    return found == records.end() ? std::nullopt : std::optional(*found);
}

} // namespace vemlok
