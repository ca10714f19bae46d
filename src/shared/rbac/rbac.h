#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>

namespace vemlok {

class AuthSession;

// The order is fixed: it is the enumeration index and the order in which role names are matched.
enum class Role {
    admin,
    forvaltare,
    fastighetsskotare,
    fastighetsskotareSimpel,
    drifttekniker,
    projektledare,
    esg,
    ekonomi,
    kundservice,
    privatkund,
    entreprenor,
    revisor,
    myndighet,
    dsoIt,
};

inline constexpr std::array allRoles{
    Role::admin,
    Role::forvaltare,
    Role::fastighetsskotare,
    Role::fastighetsskotareSimpel,
    Role::drifttekniker,
    Role::projektledare,
    Role::esg,
    Role::ekonomi,
    Role::kundservice,
    Role::privatkund,
    Role::entreprenor,
    Role::revisor,
    Role::myndighet,
    Role::dsoIt,
};

// The role's identifier, such as "fastighetsskotareSimpel".
QString roleName(Role role);
// The text form for logs: "Role." followed by the name.
QString toString(Role role);

// The role for a name from the backend or a stored session; unknown and empty names give forvaltare.
Role resolveRole(const QString& roleName);

// Who the user is and for which companies and properties they act. Held by shared pointer and never
// changed in place: a new context is a new object, and two contexts are the same only when they are
// the same object.
struct RbacContext final {
    Role role;
    // The active company.
    QString companyId;
    // The companies the user may act for; the active company need not be among them.
    QStringList companyIds;
    // The properties the user is limited to; empty means no limit.
    QStringList permittedPropertyIds;
};

using RbacContextPtr = std::shared_ptr<const RbacContext>;

// The context of a signed-out user: one shared object for the run.
const RbacContextPtr& defaultRbacContext();

// The context of a signed-in session: its role, its company, its permitted companies (or its company
// alone when it has none) and its permitted properties.
RbacContextPtr rbacFromSession(const AuthSession& session);

// An absent company or property sets no condition on it.
struct AccessTarget final {
    std::optional<QString> companyId;
    std::optional<QString> propertyId;
};

// The one permission check.
bool can(const RbacContext& context, const QString& action, const AccessTarget& target = {});

// Whether what the user does reaches every property of their companies: an administrator, or a user
// without a property limit. Only such a user may act on a company as a whole.
bool actsForEveryProperty(const RbacContext& context);

} // namespace vemlok
