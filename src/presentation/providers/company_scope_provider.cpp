/*
 * Works out which companies the lists cover. companyIdsInScope() gathers the ids, companyScope()
 * limits the myndighet role to the active company, and the provider recomputes when the access
 * context or the branding notifies.
 */
#include "presentation/providers/company_scope_provider.h"

#include "presentation/providers/rbac_provider.h"
#include "presentation/theming/branding_controller.h"
#include "shared/rbac/rbac.h"

namespace vemlok {

QStringList companyIdsInScope(const RbacContext& context, const BrandingState& branding,
                              bool activeCompanyOnly) {
    QStringList candidates{context.companyId};
    if (!activeCompanyOnly) {
        candidates += context.companyIds;
        if (branding.companyId != defaultRbacContext()->companyId)
            candidates += branding.companyId.value_or(QString());
    }
    QStringList scope;
    // Ids are trimmed before the comparison and keep their first place: "b", " a ", "b" give "b",
    // "a". Empty ones, such as that of a branding without a company, drop out here.
    for (const QString& candidate : std::as_const(candidates)) {
        const QString id = candidate.trimmed();
        if (!id.isEmpty() && !scope.contains(id))
            scope += id;
    }
    return scope;
}

QStringList companyScope(const RbacContext& context, const BrandingState& branding) {
    return companyIdsInScope(context, branding, context.role == Role::myndighet);
}

const Provider<CompanyScope> companyScopeProvider(QStringLiteral("companyScopeProvider"), [](Ref& ref) {
    const RbacContextPtr context = ref.watch(rbacProvider);
    const BrandingState branding = ref.watch(brandingStateProvider);
    return std::make_shared<const QStringList>(companyScope(*context, branding));
});

} // namespace vemlok
