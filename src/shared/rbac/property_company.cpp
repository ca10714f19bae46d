/*
 * Picks the owning company's ID, or the active one when that is empty.
 */
#include "shared/rbac/property_company.h"

namespace vemlok {

QString filingCompanyId(const QString& owningCompanyId, const QString& activeCompanyId) {
    return owningCompanyId.isEmpty() ? activeCompanyId : owningCompanyId;
}

} // namespace vemlok
