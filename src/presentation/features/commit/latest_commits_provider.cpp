#include "presentation/features/commit/latest_commits_provider.h"

#include "domain/entities/commit.h"

namespace vemlok {

// Stand-in until the search screen's work fills it in.
const FutureProvider<QList<Commit>> latestZevivovProvider =
    FutureProvider<QList<Commit>>(QStringLiteral("latestZevivovProvider"), [](Ref&) -> Task<QList<Commit>> {
        co_return {};
    }).autoDispose();

} // namespace vemlok
