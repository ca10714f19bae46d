#pragma once

#include "core/error.h"
#include "shared/rbac/rbac.h"
#include "shared/services/network/write_path.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

namespace vemlok {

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
    // What the account may do once signed in: its role as a session reads it, its companies and
    // its properties.
    RbacContext access() const;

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
    // Empty means no limit.
    QStringList permittedPropertyIds;

    RbacContext access() const;
};

// A new user's role, companies or properties grant more than the one creating the user holds.
class RoleNotGrantable final : public Error {
public:
    RoleNotGrantable();
};

// The user to change or delete holds more than the one asking.
class UserNotManageable final : public Error {
public:
    UserNotManageable();
};

// The client of the backend's user accounts. Keeps no state besides its client.
class AuthUserStore final {
public:
    explicit AuthUserStore(std::shared_ptr<ApiClient> client);

    // The users of the company, or all the backend lists when the id is empty.
    Task<QList<AuthUserRecord>> loadUsers(QString companyId = QString());
    // Refuses, with RoleNotGrantable and without a request, an account that grants more than the
    // granter holds. The e-mail goes trimmed and lower-cased, as the backend keeps it. When the answer
    // is lost or late, the account listed with that e-mail among the company's users is the answer.
    Task<AuthUserRecord> createUser(NewUser user, RbacContext granter);
    // Changes the password, the e-mail or both; with neither it fails with std::invalid_argument.
    // Refuses, with UserNotManageable and without a request, a user beyond the granter's ceiling.
    Task<AuthUserRecord> updateUser(AuthUserRecord user, RbacContext granter, std::optional<QString> password,
                                    std::optional<QString> email = std::nullopt);
    // Refuses as updateUser does. When the answer is lost or late the removal is sent again: an
    // account gone by then is done.
    Task<void> deleteUser(AuthUserRecord user, RbacContext granter);
    // Registers a private account at sign-up.
    Task<void> registerPrivate(QString email, QString password,
                               std::optional<QString> displayName = std::nullopt);

private:
    WritePath m_writes;
};

} // namespace vemlok
