#include "presentation/providers/company_scope_provider.h"

#include "presentation/providers/rbac_provider.h"
#include "presentation/theming/branding_controller.h"
#include "shared/rbac/rbac.h"

namespace vemlok {

std::optional<QString> brandingCompanyInScope(const BrandingState& branding) {
    if (branding.companyId == defaultRbacContext()->companyId)
        return std::nullopt;
    return branding.companyId;
}

QStringList companyScope(const RbacContext& context, const BrandingState& branding) {
    QStringList candidates{context.companyId};
    // An authority user sees the active company alone.
    if (context.role != Role::myndighet) {
        candidates += context.companyIds;
        if (const std::optional<QString> brandingCompany = brandingCompanyInScope(branding))
            candidates += *brandingCompany;
    }
    QStringList scope;
    for (const QString& candidate : std::as_const(candidates)) {
        const QString id = candidate.trimmed();
        if (!id.isEmpty() && !scope.contains(id))
            scope += id;
    }
    return scope;
}

const Provider<CompanyScope> companyScopeProvider(QStringLiteral("companyScopeProvider"), [](Ref& ref) {
    const RbacContextPtr context = ref.watch(rbacProvider);
    const BrandingState branding = ref.watch(brandingStateProvider);
    return std::make_shared<const QStringList>(companyScope(*context, branding));
});

} // namespace vemlok
