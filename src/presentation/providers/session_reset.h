#pragma once

#include "core/providers/state_provider.h"

#include <QString>

namespace vemlok {

class ProviderContainer;
template <typename T>
class Task;

// The user whose "application closed" report went out ahead of the sign-out, so that the report
// is not sent again once the session is gone.
extern const StateProvider<QString> closedReportedForProvider;

// Tells the backend that the application closed for the session that ends, while its token is
// still stored: once it is removed the backend refuses the report. For sign-out and session
// expiry, before the sign-out; failures are ignored.
Task<void> reportClosedBeforeSignOut(ProviderContainer& container);

// Clears the selected property and unit, the branding in force and the entry form's draft with the
// identities kept for its entries, so that the next user of the application inherits nothing. For sign-out
// and session expiry; call it before resetting rbacProvider, whose reset then loads the signed-out branding
// at once.
void clearSessionScopedState(ProviderContainer& container);

} // namespace vemlok
