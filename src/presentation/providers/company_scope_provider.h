#pragma once

#include "core/providers/provider.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace vemlok {

struct BrandingState;
struct RbacContext;

// The branding's company as one whose data the lists may show: none for the placeholder company of
// the signed-out branding, still in force for a moment after sign-in, which holds nothing of the
// user's and whose data the backend would refuse.
std::optional<QString> brandingCompanyInScope(const BrandingState& branding);

// The company ids whose data the lists show: trimmed, without empty ones and without repeats, in the
// order they were added.
QStringList companyScope(const RbacContext& context, const BrandingState& branding);

// A new list on every recomputation, which counts as a change for its watchers: the lists that
// watch the scope follow every new access context and branding state.
using CompanyScope = std::shared_ptr<const QStringList>;

// The scope of the current access context and branding state.
extern const Provider<CompanyScope> companyScopeProvider;

} // namespace vemlok
