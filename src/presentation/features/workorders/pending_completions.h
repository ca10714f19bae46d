#pragma once

#include "shared/services/auth/auth_provider.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

namespace vemlok {

class ProviderContainer;
class WidgetRef;

// Each time a user is signed in (by signing in, or by a stored session restored at start), finishes
// the completions that this user left half-done in an earlier run or before a sign-out, telling in the
// window. Another user's are never run.
class PendingCompletions final : public QObject {
    Q_OBJECT

public:
    PendingCompletions(ProviderContainer& container, QWidget* window);
    ~PendingCompletions() override;

private:
    void signedIn(const AuthSessionPtr& session);

    ProviderContainer& m_container;
    std::unique_ptr<WidgetRef> m_ref;
    QPointer<QWidget> m_window;
    // The user whose completions this session resumed; a sign-out clears it, so that the next sign-in
    // resumes again, and a session renewed for the same user does not.
    QString m_resumedFor;
};

} // namespace vemlok
