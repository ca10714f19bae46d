/*
 * Sets or removes one default-assignee rule inside the JSON payload of a company's compliance
 * record. Access is checked before the record is fetched or created, and the rule is then changed
 * in a callback given to the store's updateRecord, which works on the record that callback
 * receives. The returned rules are parsed from the saved record, not from the requested change.
 */
#include "presentation/services/default_assignee_rule_saving.h"

#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "presentation/features/compliance/compliance_save_step.h"
#include "presentation/features/compliance/compliance_screen_rules.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "shared/services/property/property_inventory_store.h"

#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

// The record with the one rule set (or removed) among the rules it holds.
PropertyWebsiteRecord withRuleChange(const PropertyWebsiteRecord& record,
                                     const DefaultAssigneeRuleChange& change) {
    const DefaultAssigneeRules held = DefaultAssigneeRules::fromPayload(record.rawPayload);
    DefaultAssigneeMap categories = held.byCategory();
    DefaultAssigneeMap properties = held.byProperty();
    // Both maps are copies and only the chosen one is edited, but both are written back, so the
    // other section keeps its rules.
    DefaultAssigneeMap& rules = change.byCategory ? categories : properties;
    if (change.assignee)
        rules.set(change.key, *change.assignee);
    else
        rules.remove(change.key);
    // Starting from the existing payload keeps its unrelated keys; a missing or non-object payload
    // starts as an empty object.
    nlohmann::ordered_json payload = record.rawPayload && record.rawPayload->is_object()
                                         ? *record.rawPayload
                                         : nlohmann::ordered_json::object();
    payload["defaultAssigneeRules"] =
        DefaultAssigneeRules(std::move(categories), std::move(properties)).toJson();
    return record.copyWith({.rawPayload = makeRawPayload(std::move(payload))});
}

} // namespace

bool mayChangeDefaultAssigneeRules(const RbacContext& context, const QString& companyId) {
    return can(context, QStringLiteral("integration.manage")) && mayChangeCompliance(context, companyId);
}

bool mayChangeDefaultAssigneeRule(const RbacContext& context, const QString& companyId, bool byCategory,
                                  const QString& key) {
    if (!mayChangeDefaultAssigneeRules(context, companyId))
        return false;
    if (actsForEveryProperty(context))
        return true;
    // A user with a property limit can never change a category rule, and the key must match a
    // permitted fingerprint exactly, as no trimming is done here.
    return !byCategory && context.permittedPropertyIds.contains(key);
}

Task<DefaultAssigneeRules> saveDefaultAssigneeRule(ProviderContainer& container, QString companyId,
                                                   DefaultAssigneeRuleChange change) {
    const RbacContextPtr access = container.read(rbacProvider);
    // A missing access context is refused just like a lacking permission.
    if (!access || !mayChangeDefaultAssigneeRule(*access, companyId, change.byCategory, change.key))
        throw ComplianceChangeNotAllowed();
    const auto step = ComplianceSaveStep::forContainer(container);
    auto finding = step->getOrCreateCompanyRegelcenterRecord(companyId);
    const PropertyWebsiteRecord record = co_await std::move(finding);
    auto saving =
        container.read(propertyInventoryStoreProvider)
            ->updateRecord(record.companyId, record.fingerprint,
                           [record, change](const std::optional<PropertyWebsiteRecord>& latest) {
                               // The record fetched above is only the fallback for when the store
                               // passes no latest one; editing it regardless would drop rules
                               // saved in between.
                               return std::optional(withRuleChange(latest.value_or(record), change));
                           });
    const std::optional<SavedPropertyRecord> saved = co_await std::move(saving);
    // Invalidated before the backend check, which can throw, so the inventory is refreshed on that
    // path too.
    container.invalidate(propertyInventoryProvider);
    requireTakenByBackend(*saved);
    co_return DefaultAssigneeRules::fromPayload(saved->record.rawPayload);
}

} // namespace vemlok
