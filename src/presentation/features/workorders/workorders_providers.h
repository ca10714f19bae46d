#pragma once

#include "core/providers/future_provider.h"
#include "core/providers/provider.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace vemlok {

class AuthUserRecord;
class AuthUserStore;
struct WorkOrder;

// The work orders the signed-in user may see.
extern const FutureProvider<QList<WorkOrder>> workordersProvider;

// The one user store of the run, on a client that gives up after 5 seconds.
extern const Provider<std::shared_ptr<AuthUserStore>> authUserStoreProvider;

// The users that work can be assigned to: none for a private customer, else the users of the
// active company (all users when there is none).
extern const FutureProvider<QList<AuthUserRecord>> assignableUsersProvider;

// The assignable users by id, for showing who did something.
extern const FutureProvider<QHash<QString, AuthUserRecord>> assignableUserLookupProvider;

} // namespace vemlok
