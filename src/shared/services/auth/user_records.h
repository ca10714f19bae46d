#pragma once

#include "core/error.h"
#include "shared/rbac/rbac.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

namespace vemlok {

class ApiClient;
template <typename T>
class Task;

// A user account as the backend lists it. Compared by nothing: screens look accounts up by id.
class AuthUserRecord final {
public:
    // Keeps the e-mail trimmed and lower-cased, and each permitted id trimmed, dropping empty ones.
    AuthUserRecord(QString id, const QString& email, std::optional<QString> displayName, QString roleName,
                   QString companyId, const QStringList& permittedCompanyIds,
                   const QStringList& permittedPropertyIds);

    // Reads one object of the backend's answer, filling what is missing with the defaults the
    // backend implies. A value of the wrong type, and a missing "email", raise TypeError.
    static AuthUserRecord fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;

    const QString& id() const { return m_id; }
    const QString& email() const { return m_email; }
    const std::optional<QString>& displayName() const { return m_displayName; }
    const QString& roleName() const { return m_roleName; }
    const QString& companyId() const { return m_companyId; }
    const QStringList& permittedCompanyIds() const { return m_permittedCompanyIds; }
    // Empty means no limit.
    const QStringList& permittedPropertyIds() const { return m_permittedPropertyIds; }

private:
    QString m_id;
    QString m_email;
    std::optional<QString> m_displayName;
    QString m_roleName;
    QString m_companyId;
    QStringList m_permittedCompanyIds;
    QStringList m_permittedPropertyIds;
};

struct NewUser {
    QString companyId;
    std::optional<QString> displayName;
    QString email;
    QString password;
    QStringList permittedCompanyIds;
    QString roleName;
};

// A new user's role grants more than the one creating the user holds.
class RoleNotGrantable final : public Error {
public:
    RoleNotGrantable();
};

// The client of the backend's user accounts. Keeps no state besides its client.
class AuthUserStore final {
public:
    explicit AuthUserStore(std::shared_ptr<ApiClient> client);

    // The users of the company, or all the backend lists when the id is empty.
    Task<QList<AuthUserRecord>> loadUsers(QString companyId = QString());
    // Refuses, with RoleNotGrantable and without a request, a role that grants more than the
    // granter's own.
    Task<AuthUserRecord> createUser(NewUser user, Role granter);
    // Changes the password, the e-mail or both; with neither it fails with std::invalid_argument.
    Task<AuthUserRecord> updateUser(QString id, std::optional<QString> password,
                                    std::optional<QString> email = std::nullopt);
    Task<void> deleteUser(QString id);
    // Registers a private account at sign-up.
    Task<void> registerPrivate(QString email, QString password,
                               std::optional<QString> displayName = std::nullopt);

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace vemlok
