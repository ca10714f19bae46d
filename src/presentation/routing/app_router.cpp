#include "presentation/routing/app_router.h"

#include "core/log/log.h"
#include "shared/config/master_admin_email.h"

#include <QUrl>

namespace vemlok {

AppRouter::AppRouter(RedirectState state, const QString& initialLocation)
    : m_state(state)
    , m_location(resolve(initialLocation)) {}

void AppRouter::go(const QString& location, const QVariant& extra) {
    const QString resolved = resolve(location);
    if (resolved == m_location && extra == m_extra)
        return;
    m_location = resolved;
    m_extra = extra;
    emit locationChanged();
}

QString AppRouter::resolve(const QString& location) const {
    const QString path = QUrl(location).path();
    const auto resolved =
        followRedirects(path, [this](const QString& target) { return appRedirect(m_state, target); });
    if (!resolved) {
        logNamed(QStringLiteral("AppRouter"), QStringLiteral("Redirect limit exceeded location=") + path);
        return {};
    }
    return *resolved;
}

bool isMasterAdminEmail(const QString& email) {
    return email.toLower() == masterAdminEmail().toLower();
}

} // namespace vemlok
