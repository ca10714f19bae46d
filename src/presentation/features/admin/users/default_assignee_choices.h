#pragma once

#include "presentation/services/default_assignee_rules.h"
#include "shared/services/property/property_models.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace vemlok {

class AuthUserRecord;

struct AssigneeChoice final {
    QString value; // category id, fingerprint or user id
    QString label;

    bool operator==(const AssigneeChoice&) const = default;
};

// What the section offers from one inventory. Thousands of records take longer than a frame to go
// through, so it is derived on a worker.
struct InventoryChoices final {
    // Of every compliance entry of the records, trimmed, lower-cased and without repeats, in the
    // order found.
    QStringList categoryIds;
    // The records that are not company-wide, by name.
    QList<AssigneeChoice> properties;
    // The shown name of each property by its fingerprint.
    QHash<QString, QString> propertyNames;
};
InventoryChoices inventoryChoices(const QList<PropertyWebsiteRecord>& records);

// The categories offered: those of the inventory and those of the rules, without repeats, by label.
QList<AssigneeChoice> categoryChoices(const QStringList& inventoryCategoryIds,
                                      const DefaultAssigneeRules& rules);
// The rows of one map: each key with its shown title, by title.
QList<AssigneeChoice> ruleRows(const DefaultAssigneeMap& rules,
                               const std::function<QString(const QString&)>& title);

// The company-wide compliance record of the company among the records, if there is one.
std::optional<PropertyWebsiteRecord> companyRulesRecord(const QList<PropertyWebsiteRecord>& records,
                                                        const QString& companyId);

} // namespace vemlok
