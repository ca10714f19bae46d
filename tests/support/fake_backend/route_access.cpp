/*
 * Wraps route handlers in access checks, so that a handler runs only for a caller who may reach
 * what the request names. A TargetOf reads the company and property from the request or from a
 * stored object, a Permission judges the caller against that target, and guarded joins the two
 * around the handler. The caller is looked up from the session on each request; without one the
 * answer is 401, and a failed check gives 403. Writes must also stay within the account's own
 * companies, unless the master administrator makes them.
 */
#include "fake_backend/route_access.h"

#include "fake_backend/accounts_state.h"
#include "fake_backend/auth_routes.h"
#include "fake_backend/json_collection.h"
#include "fake_backend/request_parts.h"
#include "fake_backend/route_replies.h"
#include "shared/config/master_admin_email.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vemlok::test {
namespace {

std::optional<QString> named(const QString& id) {
    // An empty id means that none was named. The difference matters, as a target without a company
    // passes reading and writesWithin, while one with an empty company would be compared and
    // refused to most callers.
    return id.isEmpty() ? std::nullopt : std::optional(id);
}

std::optional<QString> companyOfBody(const ReceivedRequest& request) {
    return named(textOf(bodyObject(request), "companyId"));
}

bool isWrite(const ReceivedRequest& request) {
    return request.method != QLatin1String("GET") && request.method != QLatin1String("HEAD");
}

// Needed beside the permission because reading lets the admin role into every company; for a write
// the account must act for the company itself.
bool writesWithin(const Account& account, const AccessTarget& target) {
    return isMasterAdministrator(account) || !target.companyId || actsFor(account, *target.companyId);
}

} // namespace

// An account without listed companies gets its own as the only one: companyId "c1" and an empty
// list give [c1]. When companies are listed they are taken as they are, even if the own company is
// not among them.
RbacContext accessOf(const Account& account) {
    return {.role = resolveRole(account.roleName),
            .companyId = account.companyId,
            .companyIds = account.permittedCompanyIds.isEmpty() ? QStringList{account.companyId}
                                                                : account.permittedCompanyIds,
            .permittedPropertyIds = account.permittedPropertyIds};
}

bool isMasterAdministrator(const Account& account) {
    return account.email.compare(masterAdminEmail(), Qt::CaseInsensitive) == 0;
}

bool actsFor(const Account& account, const QString& companyId) {
    return account.companyId == companyId || account.permittedCompanyIds.contains(companyId);
}

// nullopt stands both for a request without a valid session and for a session whose account is not
// held.
std::optional<Account> callerAccount(FakeBackend& backend, const ReceivedRequest& request) {
    const std::optional<QString> caller = backend.state<SessionTokens>().authenticate(request);
    return caller ? backend.state<AccountsState>().account(*caller) : std::nullopt;
}

std::optional<RbacContext> callerAccess(FakeBackend& backend, const ReceivedRequest& request) {
    const std::optional<Account> account = callerAccount(backend, request);
    return account ? std::optional(accessOf(*account)) : std::nullopt;
}

// Looks at the company alone; a property in the target is not considered.
Permission reading() {
    return [](const RbacContext& caller, const AccessTarget& target) {
        return caller.role == Role::admin || !target.companyId || *target.companyId == caller.companyId ||
               caller.companyIds.contains(*target.companyId);
    };
}

// An empty list of actions refuses everyone.
Permission anyOf(QStringList actions) {
    return [actions = std::move(actions)](const RbacContext& caller, const AccessTarget& target) {
        return std::ranges::any_of(actions,
                                   [&](const QString& action) { return can(caller, action, target); });
    };
}

Permission forEveryProperty(Permission permission) {
    return [permission = std::move(permission)](const RbacContext& caller, const AccessTarget& target) {
        return actsForEveryProperty(caller) && permission(caller, target);
    };
}

TargetOf noTarget() {
    return [](const ReceivedRequest&) { return AccessTarget{}; };
}

TargetOf companyInQuery() {
    return [](const ReceivedRequest& request) {
        return AccessTarget{.companyId =
                                named(request.queryValue(QStringLiteral("companyId")).value_or(QString()))};
    };
}

TargetOf companyInPath(const QString& parameter) {
    return [parameter](const ReceivedRequest& request) {
        return AccessTarget{.companyId = named(request.pathParams.value(parameter))};
    };
}

// The lambda keeps the pointer and not a copy of the text, so propertyKey must outlive the route,
// as a string literal does; null leaves the property out of the target.
TargetOf companyInBody(const char* propertyKey) {
    return [propertyKey](const ReceivedRequest& request) {
        const nlohmann::ordered_json body = bodyObject(request);
        return AccessTarget{.companyId = named(textOf(body, "companyId")),
                            .propertyId = propertyKey ? named(textOf(body, propertyKey)) : std::nullopt};
    };
}

TargetOf companyInPart() {
    return [](const ReceivedRequest& request) {
        // A multipart request has an empty body, so the company has to come from its part.
        const RequestPart* company = partNamed(request, QStringLiteral("companyId"));
        return AccessTarget{.companyId = company ? named(QString::fromUtf8(company->content)) : std::nullopt};
    };
}

// Keeps a reference to the collection, which must outlive the route. An unknown id gives an empty
// target, leaving the answer about the missing object to the handler.
TargetOf storedObject(JsonCollection& collection) {
    return [&collection](const ReceivedRequest& request) {
        const auto object = collection.find(request.pathParams.value(QStringLiteral("id")));
        if (!object)
            return AccessTarget{};
        return AccessTarget{.companyId = named(textOf(*object, "companyId")),
                            .propertyId = named(textOf(*object, "propertyId"))};
    };
}

TargetOf storedObjectAsChanged(JsonCollection& collection) {
    return [stored = storedObject(collection)](const ReceivedRequest& request) {
        AccessTarget target = stored(request);
        const nlohmann::ordered_json body = bodyObject(request);
        // Tests for the key and not for a value, so an empty text clears what was stored. For an
        // object in c1 with property p1, {"companyId": "c2"} gives c2 and p1, and {"propertyId":
        // ""} gives c1 and no property.
        if (body.contains("companyId"))
            target.companyId = companyOfBody(request);
        if (body.contains("propertyId"))
            target.propertyId = named(textOf(body, "propertyId"));
        return target;
    };
}

// The stored target alone would let a caller move an object into a company he has no right in; the
// changed one alone would let him take it out of one.
QList<TargetOf> storedAndChanged(JsonCollection& collection) {
    return {storedObject(collection), storedObjectAsChanged(collection)};
}

FakeBackend::Handler guarded(FakeBackend& backend, Permission permission, QList<TargetOf> targets,
                             FakeBackend::Handler handler) {
    return [&backend, permission = std::move(permission), targets = std::move(targets),
            handler = std::move(handler)](const ReceivedRequest& request) {
        const std::optional<Account> caller = callerAccount(backend, request);
        if (!caller)
            return failure(401, "Unauthorized");
        const RbacContext access = accessOf(*caller);
        // Every target has to pass before the handler runs. With an empty list the loop checks
        // nothing and being signed in is enough.
        for (const TargetOf& target : targets) {
            const AccessTarget reached = target(request);
            if ((isWrite(request) && !writesWithin(*caller, reached)) || !permission(access, reached))
                return failure(403, "Forbidden");
        }
        return handler(request);
    };
}

FakeBackend::Handler guarded(FakeBackend& backend, Permission permission, TargetOf target,
                             FakeBackend::Handler handler) {
    return guarded(backend, std::move(permission), QList<TargetOf>{std::move(target)}, std::move(handler));
}

// Needs no target, because the master administrator is not bound to a company.
FakeBackend::Handler masterOnly(FakeBackend& backend, FakeBackend::Handler handler) {
    return [&backend, handler = std::move(handler)](const ReceivedRequest& request) {
        const std::optional<Account> caller = callerAccount(backend, request);
        if (!caller)
            return failure(401, "Unauthorized");
        if (!isMasterAdministrator(*caller))
            return failure(403, "Forbidden");
        return handler(request);
    };
}

// The empty target names no company, so writesWithin passes for writes too and only the sign-in
// check remains.
FakeBackend::Handler signedIn(FakeBackend& backend, FakeBackend::Handler handler) {
    return guarded(
        backend, [](const RbacContext&, const AccessTarget&) { return true; }, noTarget(),
        std::move(handler));
}

} // namespace vemlok::test
