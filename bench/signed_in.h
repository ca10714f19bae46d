/*
 * Answers the sign-in interface for benchmarks from one session built at construction. Its calls
 * return tasks that are already complete, so awaiting them adds no network or storage time to a
 * measurement.
 */
#pragma once

#include "core/async/task.h"
#include "shared/services/auth/auth_provider.h"

#include <QStringList>

#include <memory>

namespace vemlok::bench {

// A user signed in to the companies (the first is the session's own), without a preference store.
class SignedIn final : public AuthProvider {
public:
    // An empty list still builds a session, with an empty company and no others, since value(0)
    // and mid(1) accept it.
    explicit SignedIn(const QStringList& companies)
        : m_session(std::make_shared<AuthSession>(QStringLiteral("token"), QStringLiteral("u1"),
                                                  QStringLiteral("karin@example.se"), QStringLiteral("Karin"),
                                                  QStringLiteral("admin"), companies.value(0),
                                                  companies.mid(1), QStringList())) {}

    Task<AuthSessionPtr> signInEmailPassword(QString, QString) override { return currentSession(); }
    // The session stays in place: currentSession() and isSignedIn() answer as before.
    Task<void> signOut() override { return makeReadyTask(); }
    Task<AuthSessionPtr> currentSession() override { return makeReadyTask(m_session); }
    Task<bool> isSignedIn() override { return makeReadyTask(true); }

private:
    AuthSessionPtr m_session;
};

} // namespace vemlok::bench
