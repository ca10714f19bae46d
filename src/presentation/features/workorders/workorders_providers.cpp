#include "presentation/features/workorders/workorders_providers.h"

#include "domain/entities/work_order.h"
#include "shared/services/auth/user_records.h"

namespace vemlok {

// Stand-ins until the work-order screens fill these in.
const FutureProvider<QList<WorkOrder>> workordersProvider = FutureProvider<QList<WorkOrder>>(
    QStringLiteral("workordersProvider"), [](Ref&) -> Task<QList<WorkOrder>> { co_return {}; });

const FutureProvider<QList<AuthUserRecord>> assignableUsersProvider =
    FutureProvider<QList<AuthUserRecord>>(QStringLiteral("assignableUsersProvider"),
                                          [](Ref&) -> Task<QList<AuthUserRecord>> { co_return {}; })
        .autoDispose();

const FutureProvider<QHash<QString, AuthUserRecord>> assignableUserLookupProvider =
    FutureProvider<QHash<QString, AuthUserRecord>>(
        QStringLiteral("assignableUserLookupProvider"),
        [](Ref&) -> Task<QHash<QString, AuthUserRecord>> { co_return {}; })
        .autoDispose();

} // namespace vemlok
