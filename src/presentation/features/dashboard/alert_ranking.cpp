#include "presentation/features/dashboard/alert_ranking.h"

#include "core/async/background.h"
#include "core/async/next_turn.h"
#include "core/async/task.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/utils/local_day.h"

#include <QDate>

#include <utility>

namespace vemlok::dashboard {

struct AlertRanking::State final {
    std::function<void()> ranked;
    // What was asked for last. The list is held, so that a new one is never taken for it.
    QList<PropertyWebsiteRecord> records;
    std::optional<QSet<QString>> keys;
    std::optional<QDate> day;
    quint64 pass = 0;
    // Of the latest list ranked.
    QList<ComplianceAlert> alerts;
};

AlertRanking::AlertRanking(std::function<void()> ranked)
    : m_state(std::make_shared<State>(State{.ranked = std::move(ranked)})) {}

AlertRanking::~AlertRanking() {
    // The screen may hold the last copy of a list of thousands: a worker frees it.
    releaseInBackground(std::move(m_state->records));
}

QList<ComplianceAlert> AlertRanking::alertsOf(const QList<PropertyWebsiteRecord>& records,
                                              const std::optional<QSet<QString>>& keys, Timestamp now) {
    State& state = *m_state;
    // A new day may move a check from due soon to overdue.
    const QDate day = localDay(now);
    if (state.day == day && state.records.isSharedWith(records) && state.keys == keys)
        return state.alerts;
    releaseInBackground(std::exchange(state.records, records));
    state.keys = keys;
    state.day = day;
    const quint64 pass = ++state.pass;
    if (records.size() > largeInventory)
        rankOnWorker(m_state, pass, records, keys, now).detach();
    else
        state.alerts = buildComplianceAlerts(records, keys, now);
    return state.alerts;
}

Task<void> AlertRanking::rankOnWorker(std::weak_ptr<State> weakState, quint64 pass,
                                      QList<PropertyWebsiteRecord> records, std::optional<QSet<QString>> keys,
                                      Timestamp now) {
    // The worker holds the only copy this flow keeps, and lets go of it there.
    auto ranking = runInBackground([records = std::move(records), keys = std::move(keys), now] {
        return buildComplianceAlerts(records, keys, now);
    });
    QList<ComplianceAlert> alerts = co_await std::move(ranking);
    // A worker that finished before the wait began would otherwise hand its alerts over within the
    // very call that asked for them; they always come on a later turn instead.
    co_await NextTurn();
    const auto state = weakState.lock();
    // A later list was asked for meanwhile: its own ranking decides.
    if (!state || state->pass != pass)
        co_return;
    state->alerts = std::move(alerts);
    state->ranked();
}

} // namespace vemlok::dashboard
