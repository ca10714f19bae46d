/*
 * Lists the companies whose inventory counts; brandingCompanyInScope() decides whether the
 * branding's company is among them.
 */
#include "presentation/providers/inventory_company_ids.h"

#include "presentation/providers/company_scope_provider.h"
#include "presentation/theming/branding_state.h"
#include "shared/rbac/rbac.h"

namespace vemlok {

QStringList inventoryCompanyIds(const RbacContext& context, const BrandingState& branding,
                                bool activeCompanyOnly) {
    QStringList candidates{context.companyId};
    if (!activeCompanyOnly) {
        candidates += context.companyIds;
        candidates += brandingCompanyInScope(branding).value_or(QString());
    }
    // The first occurrence keeps its place: active "b" with permitted "a" and "b" gives "b", "a".
    QStringList ids;
    for (const QString& id : std::as_const(candidates))
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    return ids;
}

} // namespace vemlok
