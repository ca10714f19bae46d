#pragma once

#include "shared/rbac/rbac.h"

namespace vemlok {

// Whether the holder may do everything the other role may, counting the rights the product enforces
// beyond the literal table, so that it can hand that role out without granting more than it holds.
bool roleCovers(Role holder, Role other);

// Whether the granter may create, change or delete an account with the given access: the account's
// role grants nothing beyond the granter's, and where the granter is limited to companies or
// properties, the account's companies and properties are among the granter's own.
bool mayManageAccount(const RbacContext& granter, const RbacContext& account);

// The properties a new account gets from the granter: the granter's own list when it is limited to
// properties, else none, which means no limit.
QStringList grantablePropertyIds(const RbacContext& granter);

} // namespace vemlok
