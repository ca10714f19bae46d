#pragma once

#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

namespace vemlok::test {

class FakeBackend;
struct ReceivedRequest;

// The bearer tokens the sign-in route issued, by account. Reached with
// FakeBackend::state<SessionTokens>(); routes of every family check requests with authenticate().
class SessionTokens final {
public:
    QString issue(const QString& userId);
    // Makes the backend reject the token from now on, as when a session expires.
    void revoke(const QString& token);
    // The account of the request's bearer token, or none when it carries no token issued here.
    std::optional<QString> authenticate(const ReceivedRequest& request) const;

private:
    mutable std::mutex m_mutex;
    QHash<QString, QString> m_userIdByToken;
};

// POST /api/auth/login and /api/auth/register; GET and POST /api/users, PATCH and DELETE
// /api/users/:id, for holders of an issued token. Accounts live in AccountsState.
void installAuthRoutes(FakeBackend& backend);

} // namespace vemlok::test
