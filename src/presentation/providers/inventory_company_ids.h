#pragma once

#include <QStringList>

namespace vemlok {

struct BrandingState;
struct RbacContext;

// The companies whose inventory is listed, without empty ids and repeats: the active company,
// then, unless activeCompanyOnly, the permitted companies and the branding's company.
QStringList inventoryCompanyIds(const RbacContext& context, const BrandingState& branding,
                                bool activeCompanyOnly);

} // namespace vemlok
