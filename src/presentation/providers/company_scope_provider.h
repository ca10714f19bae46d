#pragma once

#include <QStringList>

namespace vemlok {

struct BrandingState;
struct RbacContext;

// The company ids whose data the lists show: trimmed, without empty ones and without repeats, in the
// order they were added.
QStringList companyScope(const RbacContext& context, const BrandingState& branding);

} // namespace vemlok
