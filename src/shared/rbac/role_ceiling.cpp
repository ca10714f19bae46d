#include "shared/rbac/role_ceiling.h"

#include <algorithm>

namespace vemlok {
namespace {

QStringList companiesOf(const RbacContext& account) {
    QStringList companies = account.companyIds;
    if (!account.companyId.isEmpty())
        companies.prepend(account.companyId);
    return companies;
}

// `can` limits every role but admin to its companies, and to its properties when it has a list.
bool limitedByCompanyAndProperty(const RbacContext& granter) {
    return granter.role != Role::admin;
}

} // namespace

bool mayManageAccount(const RbacContext& granter, const RbacContext& account) {
    if (!roleCovers(granter.role, account.role))
        return false;
    if (!limitedByCompanyAndProperty(granter))
        return true;
    const QStringList granterCompanies = companiesOf(granter);
    const QStringList companies = companiesOf(account);
    if (companies.isEmpty() ||
        !std::ranges::all_of(companies, [&](const QString& id) { return granterCompanies.contains(id); }))
        return false;
    if (granter.permittedPropertyIds.isEmpty())
        return true;
    // An empty list would mean every property of the companies.
    return !account.permittedPropertyIds.isEmpty() &&
           std::ranges::all_of(account.permittedPropertyIds,
                               [&](const QString& id) { return granter.permittedPropertyIds.contains(id); });
}

QStringList grantablePropertyIds(const RbacContext& granter) {
    return limitedByCompanyAndProperty(granter) ? granter.permittedPropertyIds : QStringList();
}

} // namespace vemlok
