/*
 * Turns the search query into the list of entries to show. The query, repository and user context
 * are watched, and all are read before the coroutine first suspends. The repository's matches are
 * then narrowed to the permitted properties, sorted and cut, in that order.
 */
#include "presentation/features/search/commit_results_provider.h"

#include "data/repositories/repository_providers.h"
#include "domain/entities/commit.h"
#include "domain/repositories/commit_repository.h"
#include "presentation/features/search/commit_text_rules.h"
#include "presentation/features/search/property_search.h"
#include "presentation/providers/rbac_provider.h"

#include <algorithm>

namespace vemlok {
namespace {

constexpr qsizetype resultLimit = 25;

QSet<QString> permittedProperties(const RbacContext& context) {
    QSet<QString> permitted;
    for (const QString& id : context.permittedPropertyIds)
        if (const QString trimmed = id.trimmed(); !trimmed.isEmpty())
            permitted.insert(trimmed);
    return permitted;
}

Task<QList<Commit>> searchCommits(Ref& ref) {
    const QString query = ref.watch(searchQueryProvider).trimmed();
    if (query.isEmpty())
        co_return QList<Commit>();
    const auto repository = ref.watch(commitRepositoryProvider);
    const RbacContextPtr context = ref.watch(rbacProvider);
    const QString companyId = context->companyId.trimmed();
    if (companyId.isEmpty())
        co_return QList<Commit>();
    const QSet<QString> permitted = permittedProperties(*context);

    auto search = repository->searchFiltered(UniqueId(companyId), query);
    QList<Commit> found = co_await std::move(search);
    // An empty set means no limit by property, so the filter is skipped; applying it would remove
    // every entry.
    if (!permitted.isEmpty())
        found.removeIf([&](const Commit& commit) { return !commitMatchesAnyProperty(commit, permitted); });
    // The stable sort leaves entries of equal date in the repository's order.
    std::ranges::stable_sort(found, std::ranges::greater(), &Commit::date);
    // Cutting last keeps the 25 newest permitted entries; an earlier cut could spend places on
    // entries that the filter removes.
    co_return found.mid(0, resultLimit);
}

} // namespace

const FutureProvider<QList<Commit>> commitResultsProvider =
    FutureProvider<QList<Commit>>(QStringLiteral("commitResultsProvider"), searchCommits).autoDispose();

} // namespace vemlok
