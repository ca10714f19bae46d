/*
 * Decides what a user may do from a fixed table of actions per role, narrowed by the user's
 * companies and properties. resolveRole turns a name into a role, rbacFromSession builds the
 * context from a session, and can judges an action against that context. roleCovers compares two
 * roles by asking whether one holds each action of the other, going through workorderRights where
 * the table alone says too little. The tables are indexed by the enumeration value, so the
 * enumeration, allRoles and roleNames must keep the same order.
 */
#include "shared/rbac/rbac.h"

#include "core/log/log.h"
#include "shared/rbac/role_ceiling.h"
#include "shared/rbac/workorder_rights.h"
#include "shared/services/auth/auth_provider.h"

#include <QMutex>
#include <QSet>

#include <algorithm>

namespace vemlok {
namespace {

// Indexed by the role's value, with allRoles setting the size. A new role needs its name at the
// same position, since resolveRole matches against these.
constexpr std::array<const char*, allRoles.size()> roleNames{
    "admin",
    "forvaltare",
    "fastighetsskotare",
    "fastighetsskotareSimpel",
    "drifttekniker",
    "projektledare",
    "esg",
    "ekonomi",
    "kundservice",
    "privatkund",
    "entreprenor",
    "revisor",
    "myndighet",
    "dsoIt",
};

using ActionSet = QSet<QString>;

// Built once, on the first call, and shared from then on. Each role's set stands at its
// enumeration value; a new role without a row here would get an empty set, and can would refuse it
// everything.
const ActionSet& roleActions(Role role) {
    static const std::array<ActionSet, allRoles.size()> table = [] {
        std::array<ActionSet, allRoles.size()> actions;
        const auto set = [&actions](Role role, ActionSet granted) {
            actions[static_cast<std::size_t>(role)] = std::move(granted);
        };
        set(Role::admin, {"*"});
        set(Role::forvaltare,
            {"commit.create", "commit.read", "document.upload", "document.read", "workorder.create",
             "workorder.read", "transfer.create", "transfer.sign", "transfer.deliver", "search.execute",
             "onboarding.run", "branding.import", "exports.authority", "sustainability.read", "energy.read",
             "data.export", "data.import", "integration.manage"});
        set(Role::fastighetsskotare, {"commit.create", "commit.read", "workorder.read", "workorder.update",
                                      "search.execute", "document.read"});
        set(Role::fastighetsskotareSimpel, {"commit.create", "commit.read", "workorder.read",
                                            "workorder.update", "search.execute", "document.read"});
        set(Role::drifttekniker, {"commit.create", "commit.read", "inspection.read", "inspection.update",
                                  "search.execute", "energy.read"});
        set(Role::projektledare, {"project.create", "project.read", "commit.read", "search.execute"});
        set(Role::esg,
            {"sustainability.read", "energy.read", "commit.read", "search.execute", "exports.authority"});
        set(Role::ekonomi, {"commit.read", "project.read", "search.execute"});
        set(Role::kundservice, {"commit.read", "workorder.read", "search.execute"});
        set(Role::privatkund, {"search.execute", "commit.read", "document.read", "compliance.read",
                               "transfer.create", "transfer.sign", "transfer.deliver"});
        set(Role::entreprenor, {"workorder.read", "workorder.update"});
        set(Role::revisor, {"commit.read", "document.read", "search.execute", "audit.read"});
        set(Role::myndighet, {"exports.authority", "commit.read", "document.read", "search.execute"});
        set(Role::dsoIt, {"onboarding.run", "branding.import", "integration.manage"});
        return actions;
    }();
    return table[static_cast<std::size_t>(role)];
}

bool isReadAction(const QString& action) {
    return action.endsWith(QLatin1String(".read"));
}

// A name the backend sends that matches no role would otherwise silently become forvaltare on every
// read; one line per distinct name is enough to notice it.
void logUnknownRoleOnce(const QString& name) {
    static QMutex mutex;
    static QSet<QString> reported;
    {
        // Lookup and insertion share one lock, so two threads cannot both report a name; it is
        // released before logging.
        QMutexLocker lock(&mutex);
        if (reported.contains(name))
            return;
        reported.insert(name);
    }
    logNamed(QStringLiteral("Rbac"), QStringLiteral("Unknown role name=\"%1\", using forvaltare").arg(name));
}

} // namespace

QString roleName(Role role) {
    return QString::fromLatin1(roleNames[static_cast<std::size_t>(role)]);
}

QString toString(Role role) {
    return QStringLiteral("Role.") + roleName(role);
}

// Ignores case, so "DSOIT" gives dsoIt. An empty name takes the fallback without a log line.
Role resolveRole(const QString& name) {
    if (name.isEmpty())
        return Role::forvaltare;
    const QString wanted = name.toLower();
    for (const Role role : allRoles) {
        if (roleName(role).toLower() == wanted)
            return role;
    }
    logUnknownRoleOnce(name);
    return Role::forvaltare;
}

const RbacContextPtr& defaultRbacContext() {
    static const RbacContextPtr context = std::make_shared<const RbacContext>(RbacContext{
        .role = Role::forvaltare,
        .companyId = QStringLiteral("company_stub"),
        .companyIds = {QStringLiteral("company_stub"), QStringLiteral("company_old"),
                       QStringLiteral("company_new")},
        .permittedPropertyIds = {},
    });
    return context;
}

RbacContextPtr rbacFromSession(const AuthSession& session) {
    const QStringList permitted = session.permittedCompanyIds();
    return std::make_shared<const RbacContext>(RbacContext{
        .role = resolveRole(session.roleName()),
        .companyId = session.companyId(),
        .companyIds = permitted.isEmpty() ? QStringList{session.companyId()} : permitted,
        .permittedPropertyIds = session.permittedPropertyIds(),
    });
}

// The order matters: admin passes before the company and property limits, which then hold for the
// other roles whatever the action. With active company A and companyIds {B}, targets in A and B
// pass the company check and one in C is refused.
bool can(const RbacContext& context, const QString& action, const AccessTarget& target) {
    if (context.role == Role::admin)
        return true;
    if (target.companyId && *target.companyId != context.companyId &&
        !context.companyIds.contains(*target.companyId))
        return false;
    if (target.propertyId && !context.permittedPropertyIds.isEmpty() &&
        !context.permittedPropertyIds.contains(*target.propertyId))
        return false;
    const ActionSet& actions = roleActions(context.role);
    if (actions.contains(QStringLiteral("*")) || actions.contains(action))
        return true;
    // Holding one read action opens the others too: entreprenor passes for "commit.read" through
    // its "workorder.read", while dsoIt, which holds none, is refused it.
    return isReadAction(action) && std::any_of(actions.begin(), actions.end(), isReadAction);
}

bool actsForEveryProperty(const RbacContext& context) {
    return context.role == Role::admin || context.permittedPropertyIds.isEmpty();
}

bool roleCovers(Role holder, Role other) {
    // The context carries no companies or properties, and the checks below name no target, so the
    // role alone decides.
    const RbacContext context{.role = holder};
    // Whoever may create work orders may also change them, though the table does not say so.
    const auto holds = [&context](const QString& action) {
        return action == QLatin1String("workorder.update") ? workorderRights(context).mayChange
                                                           : can(context, action);
    };
    // For example, forvaltare covers fastighetsskotare: it lacks "workorder.update" but has
    // "workorder.create", which workorderRights counts as the right to change. Only admin covers
    // admin, whose "*" is looked up here like an action.
    const ActionSet& actions = roleActions(other);
    return std::all_of(actions.begin(), actions.end(), holds);
}

} // namespace vemlok
