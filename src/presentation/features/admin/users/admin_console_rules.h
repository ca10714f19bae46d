#pragma once

#include "core/error.h"
#include "shared/rbac/rbac.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>

namespace vemlok {

class AuthUserRecord;

// The companies the console may act for: the active one, then the listed ones, trimmed, without
// blanks or repeats; "company_stub" alone when there are none.
QStringList allowedCompanyIds(const RbacContext& context);
// The company new users and rules belong to: the active one, else the first allowed one.
QString targetCompanyId(const RbacContext& context);
// The choices of the company selector: the allowed ids in ascending order.
QStringList companySelectorOptions(const QStringList& allowed);

QString roleDescription(Role role);
// The roles offered for new users that grant nothing beyond the granter's own role, followed by the
// chosen one when it is not among them and the granter may hand it out. Never empty for a granter
// that chooses its own role.
QList<Role> roleDropdownOptions(Role chosen, Role granter);
// The role a new user gets unless another is chosen: the first the granter may hand out.
Role defaultNewUserRole(Role granter);

// The users the console lists and offers: of an allowed company and not the master administrator,
// in the backend's order.
QList<AuthUserRecord> consoleUsers(const QList<AuthUserRecord>& users, const QStringList& allowed,
                                   const QString& masterAddress);
// The display name trimmed, else the e-mail.
QString userLabel(const AuthUserRecord& user);

// Checks of the user forms (the e-mail is checked as at sign-in): the message under the field, or
// an empty text when it passes. At least 4 characters after trimming.
QString newPasswordError(const QString& password);
// Empty (after trimming) or a new password.
QString optionalPasswordError(const QString& password);

// A create of a user went unanswered and the user has not shown up in the list since.
class UserCreationUnconfirmed final : public Error {
public:
    UserCreationUnconfirmed();
};

// The notices of a failed create or update of a user.
QString friendlyCreateUserError(const std::exception_ptr& failure);
QString friendlyUpdateUserError(const std::exception_ptr& failure);

} // namespace vemlok
