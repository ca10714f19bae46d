#include "presentation/features/admin/users/inventory_import/inventory_rights.h"

#include "presentation/features/compliance/compliance_screen_rules.h"
#include "presentation/services/default_assignee_rule_saving.h"
#include "shared/services/compliance/compliance_entry_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vemlok::inventory_import {
namespace {

using Json = nlohmann::ordered_json;

// Imports, replacing the list and removing properties are the work of those who keep the inventory.
bool keepsInventory(const RbacContext& context, const AccessTarget& target) {
    const QStringList actions{QStringLiteral("integration.manage"), QStringLiteral("onboarding.run"),
                              QStringLiteral("data.import")};
    return std::ranges::any_of(actions, [&](const QString& action) { return can(context, action, target); });
}

// The whole company's inventory: what an import adds or a removal takes lies outside any property limit.
bool keepsWholeInventory(const RbacContext& context, const QString& companyId) {
    return actsForEveryProperty(context) && keepsInventory(context, AccessTarget{.companyId = companyId});
}

// Checks count as held as soon as the record carries their lists, even empty ones: removing the lists
// changes them all the same.
bool holdsChecks(const Json& payload) {
    return payload.contains("complianceEntries") || payload.contains("complianceDeletedEntries");
}

bool holdsRules(const Json& payload) {
    const auto rules = payload.find("defaultAssigneeRules");
    if (rules == payload.end() || !rules->is_object())
        return false;
    constexpr const char* maps[] = {"byCategory", "byProperty"};
    return std::ranges::any_of(maps, [&](const char* map) {
        const auto held = rules->find(map);
        return held != rules->end() && held->is_object() && !held->empty();
    });
}

bool isCompanyWide(const PropertyWebsiteRecord& record) {
    return record.fingerprint == QLatin1String(companyRegelcenterFingerprint);
}

// Taking the company-wide record away takes its checks and rules along.
bool mayTakeAwayCompanyRecord(const RbacContext& context, const PropertyWebsiteRecord& record) {
    if (!keepsWholeInventory(context, record.companyId))
        return false;
    if (!record.rawPayload || !record.rawPayload->is_object())
        return true;
    const Json& payload = *record.rawPayload;
    return (!holdsChecks(payload) || mayChangeCompliance(context, record.companyId)) &&
           (!holdsRules(payload) || mayChangeDefaultAssigneeRules(context, record.companyId));
}

} // namespace

bool mayImportInventory(const RbacContext& context, const QString& companyId) {
    return keepsWholeInventory(context, companyId);
}

QString refusedInventoryImportText() {
    return QStringLiteral("Import av fastighetslistor kräver åtkomst till alla bolagets fastigheter.");
}

bool mayClearInventory(const RbacContext& context, const QString& companyId,
                       const QList<PropertyWebsiteRecord>& inventory) {
    if (!keepsWholeInventory(context, companyId))
        return false;
    const auto companyWide = std::ranges::find_if(inventory, [&](const PropertyWebsiteRecord& record) {
        return record.companyId == companyId && isCompanyWide(record);
    });
    return companyWide == inventory.cend() || mayTakeAwayCompanyRecord(context, *companyWide);
}

bool mayRemoveRecord(const RbacContext& context, const PropertyWebsiteRecord& record) {
    if (isCompanyWide(record))
        return mayTakeAwayCompanyRecord(context, record);
    return keepsInventory(context,
                          AccessTarget{.companyId = record.companyId, .propertyId = record.fingerprint});
}

} // namespace vemlok::inventory_import
