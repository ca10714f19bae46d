#include "presentation/providers/inventory_company_ids.h"

#include "presentation/theming/branding_state.h"
#include "shared/rbac/rbac.h"

namespace vemlok {

QStringList inventoryCompanyIds(const RbacContext& context, const BrandingState& branding,
                                bool activeCompanyOnly) {
    QStringList candidates{context.companyId};
    if (!activeCompanyOnly) {
        candidates += context.companyIds;
        // The signed-out branding's placeholder company, still in force for a moment after sign-in,
        // holds nothing of the user's: its list would only be refused.
        const QString brandingCompany = branding.companyId.value_or(QString());
        if (brandingCompany != defaultRbacContext()->companyId)
            candidates += brandingCompany;
    }
    QStringList ids;
    for (const QString& id : std::as_const(candidates))
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    return ids;
}

} // namespace vemlok
