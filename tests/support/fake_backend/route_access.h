#pragma once

#include "fake_backend/fake_backend.h"
#include "shared/rbac/rbac.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

namespace vemlok::test {

class JsonCollection;
struct Account;

// What the account may do once signed in, read as a session of it reads it.
RbacContext accessOf(const Account& account);
// The account named by the setting of the master administrator: it administers every company.
bool isMasterAdministrator(const Account& account);
// Whether the account acts for the company: its active or a permitted one.
bool actsFor(const Account& account, const QString& companyId);

// The account of the request's bearer token; none when the request carries no token this backend issued.
std::optional<Account> callerAccount(FakeBackend& backend, const ReceivedRequest& request);
// What that account may do.
std::optional<RbacContext> callerAccess(FakeBackend& backend, const ReceivedRequest& request);

// The company and property a request concerns.
using TargetOf = std::function<AccessTarget(const ReceivedRequest&)>;
// Whether the caller may do what a route does to its target.
using Permission = std::function<bool(const RbacContext& caller, const AccessTarget& target)>;

// Reading: the company named is one the caller acts for.
Permission reading();
// Holding any of the actions of the permission table on the target.
Permission anyOf(QStringList actions);
// The permission, held by a caller whose work reaches every property of the company: what acts on a
// company as a whole.
Permission forEveryProperty(Permission permission);

// Targets read from the request, or from the object it addresses.
TargetOf noTarget();
TargetOf companyInQuery();
TargetOf companyInPath(const QString& parameter);
// The body's company, and its property when `propertyKey` is given.
TargetOf companyInBody(const char* propertyKey = nullptr);
TargetOf companyInPart();
// The company and property of the stored object named by the path's :id (none while it is unknown).
TargetOf storedObject(JsonCollection& collection);
// The same object as the body of a change would leave it.
TargetOf storedObjectAsChanged(JsonCollection& collection);
// Both: a change may neither reach an object outside the caller's reach nor move one out of it.
QList<TargetOf> storedAndChanged(JsonCollection& collection);

// The route's handler behind the checks a real server makes: 401 without a token this backend issued,
// 403 when the caller lacks the permission on the request's target. Whatever the permission table says,
// a write reaches only the caller's own companies; the master administrator's reach every company.
FakeBackend::Handler guarded(FakeBackend& backend, Permission permission, TargetOf target,
                             FakeBackend::Handler handler);
// The same, the permission holding on every one of the targets.
FakeBackend::Handler guarded(FakeBackend& backend, Permission permission, QList<TargetOf> targets,
                             FakeBackend::Handler handler);
// Only the master administrator may use the route.
FakeBackend::Handler masterOnly(FakeBackend& backend, FakeBackend::Handler handler);
// Any signed-in account may use the route.
FakeBackend::Handler signedIn(FakeBackend& backend, FakeBackend::Handler handler);

} // namespace vemlok::test
