#pragma once

#include "core/providers/provider.h"

#include <QStringList>

#include <memory>

namespace vemlok {

struct BrandingState;
struct RbacContext;

// The company ids whose data is listed: the active company, then, unless activeCompanyOnly, the
// permitted companies and the branding's company; trimmed, without empty ones and without repeats.
// The placeholder company of the signed-out branding, still in force for a moment after sign-in, is
// left out: it holds nothing of the user's and the backend would refuse its data.
QStringList companyIdsInScope(const RbacContext& context, const BrandingState& branding,
                              bool activeCompanyOnly);

// The company ids whose data the lists show; an authority user sees the active company alone.
QStringList companyScope(const RbacContext& context, const BrandingState& branding);

// A new list on every recomputation, which counts as a change for its watchers: the lists that
// watch the scope follow every new access context and branding state.
using CompanyScope = std::shared_ptr<const QStringList>;

// The scope of the current access context and branding state.
extern const Provider<CompanyScope> companyScopeProvider;

} // namespace vemlok
