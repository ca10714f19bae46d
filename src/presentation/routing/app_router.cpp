/*
 * Keeps the current path with its extra value and puts each requested location through the
 * redirect rules before storing it. The provider gathers the state the rules need and builds a
 * router from it; goTo looks that router up and hands the request on.
 */
#include "presentation/routing/app_router.h"

#include "core/log/log.h"
#include "core/providers/provider_container.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/routing/start_location.h"
#include "shared/config/master_admin_email.h"
#include "shared/services/auth/auth_provider.h"

#include <QUrl>

namespace vemlok {

// The initial location is resolved with m_state, so m_state must stay declared before m_location.
AppRouter::AppRouter(RedirectState state, const QString& initialLocation)
    : m_state(state)
    , m_location(resolve(initialLocation)) {}

void AppRouter::go(const QString& location, const QVariant& extra) {
    const QString resolved = resolve(location);
    // The same path with a different extra value still counts as a move and emits the signal.
    if (resolved == m_location && extra == m_extra)
        return;
    m_location = resolved;
    m_extra = extra;
    emit locationChanged();
}

QString AppRouter::resolve(const QString& location) const {
    // "/search?q=a" becomes "/search", the form the redirect lists hold.
    const QString path = QUrl(location).path();
    const auto resolved =
        followRedirects(path, [this](const QString& target) { return appRedirect(m_state, target); });
    if (!resolved) {
        logNamed(QStringLiteral("AppRouter"), QStringLiteral("Redirect limit exceeded location=") + path);
        // The empty location is what hasError tests for.
        return {};
    }
    return *resolved;
}

bool isMasterAdminEmail(const QString& email) {
    return email.toLower() == masterAdminEmail().toLower();
}

const Provider<std::shared_ptr<AppRouter>> appRouterProvider("appRouterProvider", [](Ref& ref) {
    const auto session = ref.watch(authSessionProvider);
    const RedirectState state{
        .signedIn = ref.watch(authStateProvider),
        .masterAdmin = session && isMasterAdminEmail(session->email()),
        .experience = {.privateUser = ref.watch(privateExperienceProvider),
                       .authority = ref.watch(authorityExperienceProvider),
                       .caretaker = ref.watch(caretakerExperienceProvider),
                       .simpleCaretaker = ref.watch(simpleCaretakerExperienceProvider)},
    };
    // The start location is read, not watched, so a change to it alone makes no new router.
    return std::make_shared<AppRouter>(
        state, ref.read(startLocationProvider).value_or(QStringLiteral("/dashboard")));
});

const Provider<std::optional<QString>> startLocationProvider("startLocationProvider",
                                                             [](Ref&) { return std::optional<QString>(); });

// Looks up the router at each call, so one replaced after a state change is not used again.
void goTo(ProviderContainer& container, const QString& location, const QVariant& extra) {
    container.read(appRouterProvider)->go(location, extra);
}

} // namespace vemlok
