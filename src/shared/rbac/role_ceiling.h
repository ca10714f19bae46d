#pragma once

#include "shared/rbac/rbac.h"

namespace vemlok {

// Whether the holder may do everything the other role may, so that it can hand that role out
// without granting more than it holds.
bool roleCovers(Role holder, Role other);

} // namespace vemlok
