#pragma once

#include "core/providers/provider.h"
#include "presentation/routing/app_redirect.h"

#include <QObject>
#include <QVariant>

#include <memory>

namespace vemlok {

class ProviderContainer;

// Navigation by path. The redirect rules see the state captured when the router was made; the
// application makes a new router whenever that state changes.
class AppRouter final : public QObject {
    Q_OBJECT

public:
    explicit AppRouter(RedirectState state, const QString& initialLocation = QStringLiteral("/dashboard"));

    const RedirectState& redirectState() const { return m_state; }

    // The matched location: a path without query. Empty after a routing error.
    QString location() const { return m_location; }
    // The value handed over with the navigation, if any.
    QVariant extra() const { return m_extra; }
    bool hasError() const { return m_location.isEmpty(); }

    // Goes to the location after the redirect; the query, if any, plays no part.
    void go(const QString& location, const QVariant& extra = {});

signals:
    void locationChanged();

private:
    QString resolve(const QString& location) const;

    RedirectState m_state;
    QString m_location;
    QVariant m_extra;
};

// Whether the e-mail address is the master administrator's (letter case plays no part).
bool isMasterAdminEmail(const QString& email);

// The router of the current sign-in state. It watches the signed-in flag, the session and the
// experience flags, and makes a new router, starting again at "/dashboard", whenever one of them
// changes.
extern const Provider<std::shared_ptr<AppRouter>> appRouterProvider;

// Navigation by path from any screen: through the current router.
void goTo(ProviderContainer& container, const QString& location, const QVariant& extra = {});

} // namespace vemlok
