#pragma once

#include "presentation/services/default_assignee_rules.h"
#include "shared/rbac/rbac.h"

#include <QString>

#include <optional>

namespace vemlok {

class ProviderContainer;
template <typename T>
class Task;

// One rule set, or removed when it names no assignee.
struct DefaultAssigneeRuleChange final {
    bool byCategory = false;
    QString key; // category id (trimmed, lower-cased) or fingerprint
    std::optional<DefaultAssignee> assignee;
};

// The rules name who answers for the company's checks: they are changed by the console's users who
// also write compliance entries.
bool mayChangeDefaultAssigneeRules(const RbacContext& context, const QString& companyId);
// On top of that, a rule by category covers every property of the company, so only a user without a
// property limit changes it; a rule by property only a user who may reach that property.
bool mayChangeDefaultAssigneeRule(const RbacContext& context, const QString& companyId, bool byCategory,
                                  const QString& key);

// Sets or removes the one rule among the rules stored at the moment of the write, so that rules
// someone else saved meanwhile stay, and completes with the rules stored. Throws
// ComplianceChangeNotAllowed before reading or writing anything when the signed-in user may not
// make the change, ComplianceSaveNotReceived when the backend did not take it. It holds no screen:
// once started it runs to its end.
Task<DefaultAssigneeRules> saveDefaultAssigneeRule(ProviderContainer& container, QString companyId,
                                                   DefaultAssigneeRuleChange change);

} // namespace vemlok
