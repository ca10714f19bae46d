/*
 * Listens to the auth session, beginning with the one present at construction, and starts a
 * detached resume of unfinished completions whenever a different user id appears.
 */
#include "presentation/features/workorders/pending_completions.h"

#include "core/async/task.h"
#include "core/providers/widget_ref.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/features/workorders/workorder_completion.h"

namespace vemlok {

PendingCompletions::PendingCompletions(ProviderContainer& container, QWidget* window)
    : QObject(window)
    , m_container(container)
    , m_ref(std::make_unique<WidgetRef>(container, this))
    , m_window(window) {
    m_ref->listen(authSessionProvider, [this](const AuthSessionPtr& session) { signedIn(session); },
                  {.fireImmediately = true});
}

PendingCompletions::~PendingCompletions() = default;

void PendingCompletions::signedIn(const AuthSessionPtr& session) {
    // No session gives the empty id, which is also the first value of m_resumedFor, so starting
    // signed out does nothing.
    const QString user = session ? session->userId() : QString();
    if (user == m_resumedFor)
        return;
    m_resumedFor = user;
    if (!user.isEmpty())
        resumePendingCompletions(m_window, m_container).detach();
}

} // namespace vemlok
