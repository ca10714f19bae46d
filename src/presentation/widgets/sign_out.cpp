/*
 * Runs the sign-out as one coroutine: it awaits the report and then the auth provider's signOut,
 * and after that resets the state and navigates without suspending again. If an awaited step
 * throws, nothing after it runs, so the auth state, the role and the page stay as they were.
 */
#include "presentation/widgets/sign_out.h"

#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/providers/session_reset.h"
#include "presentation/routing/app_router.h"
#include "presentation/widgets/snack_bar.h"
#include "shared/rbac/rbac.h"
#include "shared/services/auth/auth_provider.h"

#include <QPointer>

#include <chrono>

namespace vemlok {

Task<void> signOutToLogin(ProviderContainer& container, QWidget* context) {
    // The widget may be destroyed while the coroutine is suspended. The pointer then reads null
    // and only the message is skipped; the resets and the navigation still run.
    const QPointer<QWidget> shown(context);
    Task<void> reported = reportClosedBeforeSignOut(container);
    co_await std::move(reported);
    Task<void> signedOut = container.read(authProvider)->signOut();
    co_await std::move(signedOut);
    container.read(authStateProvider.notifier())->setState(false);
    container.read(authSessionProvider.notifier())->setState(nullptr);
    // Before the role is reset, whose reset then loads the signed-out branding at once.
    clearSessionScopedState(container);
    container.read(rbacProvider.notifier())->setState(defaultRbacContext());
    if (shown)
        showSnackBar(shown, QStringLiteral("Utloggad"), std::chrono::seconds(4));
    goTo(container, QStringLiteral("/login"));
}

} // namespace vemlok
