#pragma once

#include "core/error.h"
#include "core/providers/provider.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <memory>

namespace vemlok {

class ApiClient;
class PreferenceStore;
template <typename T>
class Task;

// The signed-in session. Compared by identity: two sessions are the same only when they are the
// same object, so it is shared as std::shared_ptr<const AuthSession> and never copied.
class AuthSession final {
public:
    AuthSession(QString token, QString userId, QString email, QString displayName, QString roleName,
                QString companyId, QStringList permittedCompanyIds, QStringList permittedPropertyIds);
    AuthSession(const AuthSession&) = delete;
    AuthSession& operator=(const AuthSession&) = delete;

    // Reads the sign-in answer or the stored session. A missing text raises FormatError
    // "Invalid auth session payload", a value of another type TypeError.
    static std::shared_ptr<const AuthSession> fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;

    const QString& token() const { return m_token; }
    const QString& userId() const { return m_userId; }
    const QString& email() const { return m_email; }
    const QString& displayName() const { return m_displayName; }
    const QString& roleName() const { return m_roleName; }
    const QString& companyId() const { return m_companyId; }
    const QStringList& permittedCompanyIds() const { return m_permittedCompanyIds; }
    // Empty means no limit.
    const QStringList& permittedPropertyIds() const { return m_permittedPropertyIds; }

private:
    const QString m_token;
    const QString m_userId;
    const QString m_email;
    const QString m_displayName;
    const QString m_roleName;
    const QString m_companyId;
    const QStringList m_permittedCompanyIds;
    const QStringList m_permittedPropertyIds;
};

using AuthSessionPtr = std::shared_ptr<const AuthSession>;

// The preference keys of the stored session; both values are protected with dpapiProtect.
inline constexpr QLatin1String authTokenPreferenceKey("vq_auth_token");
inline constexpr QLatin1String authSessionPreferenceKey("vq_auth_session");

// A sign-in failed; the message is Swedish and shown to the user as it is.
class AuthFailure final : public Error {
public:
    using Error::Error;
};

// Signs users in and keeps the session for the next start. Writes no provider: callers publish.
class AuthProvider {
public:
    virtual ~AuthProvider() = default;

    // The new session, already stored. Fails with AuthFailure, or with the reading errors of
    // AuthSession::fromJson.
    virtual Task<AuthSessionPtr> signInEmailPassword(QString email, QString password) = 0;
    // Removes the stored token and session; sends nothing to the backend.
    virtual Task<void> signOut() = 0;
    // The stored session, or null. Never fails.
    virtual Task<AuthSessionPtr> currentSession() = 0;
    virtual Task<bool> isSignedIn() = 0;
};

// Signs in with e-mail and password against "/api/auth/login" through a client of its own: no
// bearer token, no retries, no session-expiry reports. The stored token and session are protected
// with dpapiProtect.
class EmailPasswordAuthProvider final : public AuthProvider {
public:
    EmailPasswordAuthProvider(std::shared_ptr<PreferenceStore> preferences, const QString& baseUrl);

    Task<AuthSessionPtr> signInEmailPassword(QString email, QString password) override;
    Task<void> signOut() override;
    Task<AuthSessionPtr> currentSession() override;
    Task<bool> isSignedIn() override;

private:
    std::shared_ptr<PreferenceStore> m_preferences;
    std::shared_ptr<ApiClient> m_client;
};

// The sign-in service of the run, on the run's preference store and backend.
extern const Provider<std::shared_ptr<AuthProvider>> authProvider;

} // namespace vemlok
