/*
 * Collects the newest entries across the companies in scope and asks for itself to be run again at
 * a fixed interval. A run queries the companies together, filters the answers by property and
 * role, sorts them by date and cuts the list. The result is stored in a function-local static map,
 * from which a later run with the same key answers if a query fails.
 */
#include "presentation/features/commit/latest_commits_provider.h"

#include "core/async/clock.h"
#include "core/async/when_all.h"
#include "data/repositories/repository_providers.h"
#include "domain/entities/commit.h"
#include "domain/repositories/commit_repository.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/features/search/commit_text_rules.h"
#include "presentation/providers/company_scope_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "shared/services/auth/auth_provider.h"

#include <QHash>

#include <algorithm>

using namespace std::chrono_literals;

namespace vemlok {
namespace {

constexpr qsizetype latestLimit = 6;
constexpr Clock::Duration refreshInterval = 5s;

// The last list shown for a user, role and set of companies: a failing refresh shows it again.
QHash<QString, QList<Commit>>& lastGoodByScope() {
    static QHash<QString, QList<Commit>> lists;
    return lists;
}

// The list is taken by value so that it can be sorted: companies c2,c1 and c1,c2 both end in
// "c1,c2" and share one stored list.
QString scopeKey(const AuthSession* session, Role role, QStringList companyIds) {
    std::ranges::sort(companyIds);
    return (session ? session->userId() : QString()) + u'|' + roleName(role) + u'|' + companyIds.join(u',');
}

QSet<QString> permittedProperties(const RbacContext& context) {
    return QSet<QString>(context.permittedPropertyIds.begin(), context.permittedPropertyIds.end());
}

// An empty permitted set means no limit by property. After that test two roles see what is left;
// others see their own entries, and without a session none.
bool visibleTo(const Commit& commit, const RbacContext& context, const QSet<QString>& permitted,
               const AuthSession* session) {
    if (!permitted.isEmpty() && !commitMatchesAnyProperty(commit, permitted))
        return false;
    if (context.role == Role::admin || context.role == Role::privatkund)
        return true;
    return session && commit.createdBy.value() == session->userId();
}

void refreshWhileWatched(Ref& ref) {
    std::shared_ptr<ClockTimer> timer =
        Clock::current().periodic(refreshInterval, [&ref] { ref.invalidateSelf(); });
    // The dispose callback owns the timer and releases it. The timer's callback refers to ref, so
    // it must not outlive it.
    ref.onDispose([timer]() mutable { timer.reset(); });
}

Task<QList<Commit>> latestCommits(Ref& ref) {
    // Started before anything can return or fail, so that an empty scope or a failed query is
    // tried again too.
    refreshWhileWatched(ref);
    const auto repository = ref.watch(commitRepositoryProvider);
    const RbacContextPtr context = ref.watch(rbacProvider);
    const AuthSessionPtr session = ref.watch(authSessionProvider);
    const CompanyScope companies = ref.watch(companyScopeProvider);
    if (companies->isEmpty())
        co_return QList<Commit>();

    const QSet<QString> permitted = permittedProperties(*context);
    const QString key = scopeKey(session.get(), context->role, *companies);
    std::vector<Task<QList<Commit>>> requests;
    for (const QString& companyId : *companies)
        requests.push_back(repository->searchFiltered(UniqueId(companyId), QString()));

    std::vector<QList<Commit>> answers;
    try {
        auto all = whenAll(std::move(requests));
        answers = co_await std::move(all);
    } catch (...) {
        const auto lastGood = lastGoodByScope().constFind(key);
        // Compared with the end, not tested for emptiness: a stored empty list is a good earlier
        // answer. With nothing stored, the failure goes on to the watcher.
        if (lastGood == lastGoodByScope().constEnd())
            throw;
        co_return *lastGood;
    }

    QList<Commit> visible;
    for (const QList<Commit>& answer : answers)
        for (const Commit& commit : answer)
            if (visibleTo(commit, *context, permitted, session.get()))
                visible.append(commit);
    // Filtering comes before the cut, so hidden entries take no places: of nine visible entries
    // the six newest stay, of four all. Equal dates keep the order of the answers.
    std::ranges::stable_sort(visible, std::ranges::greater(), &Commit::date);
    visible = visible.mid(0, latestLimit);
    lastGoodByScope().insert(key, visible);
    co_return visible;
}

} // namespace

const FutureProvider<QList<Commit>> latestZevivovProvider =
    FutureProvider<QList<Commit>>(QStringLiteral("latestZevivovProvider"), latestCommits).autoDispose();

} // namespace vemlok
