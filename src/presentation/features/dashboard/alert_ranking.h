#pragma once

#include "presentation/features/dashboard/dashboard_rules.h"
#include "shared/services/property/property_models.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vemlok {
template <typename T>
class Task;
} // namespace vemlok

namespace vemlok::dashboard {

// The overview's alerts over the latest inventory. Ranking the checks of tens of thousands of records
// takes longer than a frame, so a large list is ranked on a worker while the alerts of the list before
// stand; `ranked` is called once its alerts are ready.
class AlertRanking final {
public:
    explicit AlertRanking(std::function<void()> ranked);
    ~AlertRanking();
    AlertRanking(const AlertRanking&) = delete;
    AlertRanking& operator=(const AlertRanking&) = delete;

    // The alerts of these records as far as they are ranked yet.
    QList<ComplianceAlert> alertsOf(const QList<PropertyWebsiteRecord>& records,
                                    const std::optional<QSet<QString>>& keys, Timestamp now);

private:
    struct State;
    static Task<void> rankOnWorker(std::weak_ptr<State> weakState, quint64 pass,
                                   QList<PropertyWebsiteRecord> records, std::optional<QSet<QString>> keys,
                                   Timestamp now);

    std::shared_ptr<State> m_state;
};

} // namespace vemlok::dashboard
