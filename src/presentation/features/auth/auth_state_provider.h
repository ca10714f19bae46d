#pragma once

#include "core/providers/state_provider.h"
#include "shared/services/auth/auth_provider.h"

namespace vemlok {

// The current session, or null while signed out. Notifies on every assignment: sessions compare by
// identity.
extern const StateProvider<AuthSessionPtr> authSessionProvider;
// True while a user is signed in.
extern const StateProvider<bool> authStateProvider;
// True after the backend rejected the session, until the next successful sign-in.
extern const StateProvider<bool> sessionExpiredNoticeProvider;
// True while the sign-in screen waits for a sign-in request.
extern const StateProvider<bool> authLoadingProvider;

} // namespace vemlok
