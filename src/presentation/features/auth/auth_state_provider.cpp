/*
 * Defines the shared sign-in state with its starting values: no session, nobody signed in, no
 * expiry notice and no request running, until a sign-in writes others.
 */
#include "presentation/features/auth/auth_state_provider.h"

namespace vemlok {

const StateProvider<AuthSessionPtr> authSessionProvider =
    StateProvider<AuthSessionPtr>(QStringLiteral("authSessionProvider"), nullptr).byIdentity();
const StateProvider<bool> authStateProvider(QStringLiteral("authStateProvider"), false);
const StateProvider<bool> sessionExpiredNoticeProvider(QStringLiteral("sessionExpiredNoticeProvider"), false);
const StateProvider<bool> authLoadingProvider(QStringLiteral("authLoadingProvider"), false);

} // namespace vemlok
