#include "presentation/features/auth/session_expiry_guard.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/providers/session_reset.h"
#include "shared/services/auth/session_expiry.h"

#include <QVBoxLayout>

namespace vemlok {

SessionExpiryGuard::SessionExpiryGuard(ProviderContainer& container, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_ref(container, this) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        setChild(child);
    connect(&SessionExpiry::events(), &SessionExpiry::tokenRejected, this,
            [this](const QString& token) { onTokenRejected(token).detach(); });
}

void SessionExpiryGuard::setChild(QWidget* child) {
    layout()->addWidget(child);
}

namespace {

// Runs to its end whatever becomes of the guard: the stored session goes even when the window that
// held the guard closes meanwhile.
Task<void> reportAndSignOut(ProviderContainer& container, std::shared_ptr<AuthProvider> auth) {
    try {
        auto reported = reportClosedBeforeSignOut(container);
        co_await std::move(reported);
        co_await auth->signOut();
    } catch (...) {
        // The session ends all the same.
    }
}

} // namespace

BoundTask<void> SessionExpiryGuard::onTokenRejected(QString token) {
    if (m_handling)
        co_return;
    const AuthSessionPtr session = m_ref.read(authSessionProvider);
    // A rejection of an older or another token leaves the current session alone.
    if (!session || session->token() != token || !m_ref.read(authStateProvider))
        co_return;

    m_handling = true;
    const std::shared_ptr<AuthProvider> auth = m_ref.read(authProvider);
    auto signingOut = reportAndSignOut(m_ref.container(), auth);
    co_await std::move(signingOut);
    try {
        m_ref.read(sessionExpiredNoticeProvider.notifier())->setState(true);
        m_ref.read(authStateProvider.notifier())->setState(false);
        m_ref.read(authSessionProvider.notifier())->setState(nullptr);
        clearSessionScopedState(m_ref.container());
        m_ref.read(rbacProvider.notifier())->setState(defaultRbacContext());
    } catch (...) {
        m_handling = false;
        throw;
    }
    m_handling = false;
}

} // namespace vemlok
