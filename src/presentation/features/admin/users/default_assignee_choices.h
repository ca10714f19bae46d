#pragma once

#include "presentation/services/default_assignee_rules.h"
#include "shared/services/property/property_models.h"

#include <QList>
#include <QString>

#include <functional>

namespace vemlok {

class AuthUserRecord;

struct AssigneeChoice final {
    QString value; // category id, fingerprint or user id
    QString label;
};

// The categories offered: those of every compliance entry of the records and those of the rules,
// trimmed, lower-cased and without repeats, by label.
QList<AssigneeChoice> categoryChoices(const QList<PropertyWebsiteRecord>& records,
                                      const DefaultAssigneeRules& rules);
// The properties offered: the records that are not company-wide, by name.
QList<AssigneeChoice> propertyChoices(const QList<PropertyWebsiteRecord>& records);
// The rows of one map: each key with its shown title, by title.
QList<AssigneeChoice> ruleRows(const DefaultAssigneeMap& rules,
                               const std::function<QString(const QString&)>& title);

// The company-wide compliance record of the company among the records, if there is one.
std::optional<PropertyWebsiteRecord> companyRulesRecord(const QList<PropertyWebsiteRecord>& records,
                                                        const QString& companyId);

} // namespace vemlok
