#include "presentation/features/admin/users/default_assignee_choices.h"

#include "core/json/json_text.h"
#include "presentation/features/admin/compliance_category_labels.h"
#include "shared/services/compliance/compliance_entry_format.h"

#include <QSet>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vemlok {
namespace {

void sortByLabel(QList<AssigneeChoice>& choices) {
    std::stable_sort(choices.begin(), choices.end(), [](const AssigneeChoice& a, const AssigneeChoice& b) {
        return a.label.toLower() < b.label.toLower();
    });
}

} // namespace

QList<AssigneeChoice> categoryChoices(const QList<PropertyWebsiteRecord>& records,
                                      const DefaultAssigneeRules& rules) {
    QStringList ids;
    QSet<QString> seen;
    const auto add = [&](const QString& id) {
        if (!id.isEmpty() && !seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    };
    for (const PropertyWebsiteRecord& record : records) {
        if (!record.rawPayload || !record.rawPayload->is_object())
            continue;
        const auto entries = record.rawPayload->find("complianceEntries");
        if (entries == record.rawPayload->end() || !entries->is_array())
            continue;
        for (const auto& entry : *entries) {
            if (!entry.is_object())
                continue;
            const auto category = entry.find("categoryId");
            if (category != entry.end() && !category->is_null())
                add(jsonTextForm(*category).trimmed().toLower());
        }
    }
    for (const QString& key : rules.byCategory().keys())
        add(key);
    QList<AssigneeChoice> choices;
    for (const QString& id : ids)
        choices.append({id, complianceCategoryLabel(id)});
    sortByLabel(choices);
    return choices;
}

QList<AssigneeChoice> propertyChoices(const QList<PropertyWebsiteRecord>& records) {
    QList<AssigneeChoice> choices;
    for (const PropertyWebsiteRecord& record : records)
        if (!isCompanyRegelcenterRecord(record))
            choices.append({record.fingerprint, record.name});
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
    const auto found = std::ranges::find_if(records, [&](const PropertyWebsiteRecord& record) {
        return record.companyId == companyId && isCompanyRegelcenterRecord(record);
    });
    return found == records.end() ? std::nullopt : std::optional(*found);
}

} // namespace vemlok
