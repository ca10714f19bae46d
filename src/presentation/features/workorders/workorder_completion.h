#pragma once

#include "core/providers/provider.h"
#include "domain/entities/commit.h"
#include "presentation/features/workorders/workorder_completion_rules.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <memory>

namespace vemlok {

class ProviderContainer;
template <typename T>
class Task;

// The pieces of the completion flow that the work order list calls on its own.

// Opens the completion dialog for the order, filled with what an unfinished attempt kept; what the
// user entered, or none when cancelled or when the context is gone first. While a completion of the
// order runs, says so over the context instead and gives none.
Task<std::optional<WorkorderCompletionInput>>
confirmWorkorderCompletion(QPointer<QWidget> context, ProviderContainer& container, WorkOrder order,
                           QString propertyLabel, std::optional<PropertyWebsiteRecord> record);

// Completes the order with what the user entered, step by step: uploads the local files, publishes
// the completion entry, stores the status "done" and writes the completion into the order's
// compliance entries. True when every step is stored. Before the first write the order is read
// again: one that someone else completed meanwhile is said so (by whom and when) and nothing is
// written. The entry's id is the same for everyone completing the order as it stands, so of two
// people completing it at once the backend keeps one entry, and the second is told whose it is and
// writes nothing more. The order is read again before its status is changed. After a failure the
// message names what is stored and what is not, and what the backend holds is kept in the local
// database under the user: the next attempt at this order does only the steps left, with the same
// entry. One completion of an order runs at a time in the run: a start while one runs writes nothing
// and says so. Once the user who started it signs out it stops before its next write. Needs nothing
// of the widget that started it; failures show over `host` while it exists. Never fails.
Task<bool> storeCompletion(QPointer<QWidget> host, ProviderContainer& container,
                           WorkorderCompletionInput input, WorkOrder order, CompletionPerformer performer,
                           UserLookup users);

// Whether an earlier completion of the order, in this run or before a restart, stored its entry but
// not every step after it.
Task<bool> hasUnfinishedCompletion(ProviderContainer& container, QString orderId);
// Does the steps that such a completion left, as the signed-in user.
Task<bool> finishCompletion(QPointer<QWidget> host, ProviderContainer& container, WorkOrder order);
// Whether a completion of the order runs in this process now.
bool isCompletionRunning(ProviderContainer& container, const QString& orderId);
// Does the steps left of every completion that the signed-in user started before (in an earlier run,
// or before a sign-out) whose entry is stored. Says over `host` when one is finished, and names the
// order of one that cannot be finished now; one whose entry is not stored waits for the user's next
// try of it. Never fails.
Task<void> resumePendingCompletions(QPointer<QWidget> host, ProviderContainer& container);

// The completion entry as the backend holds it: what the later steps need of it.
struct StoredCompletionEntry final {
    QString id;
    Timestamp date;

    bool operator==(const StoredCompletionEntry&) const = default;
};

// How far a completion of one order got. Kept in the local database, under the user who started it,
// from the first step until the last is stored, so that neither leaving the screen nor a restart nor
// a sign-out loses what was entered or makes a second entry.
struct CompletionProgress final {
    // What the user entered; files already uploaded carry their address.
    WorkorderCompletionInput input;
    // The order's title, to name it where the order cannot be read.
    QString orderTitle;
    // The completion entry's id, the same for every attempt and for everyone completing this round of the
    // order.
    QString entryId;
    // Once the backend holds the entry.
    std::optional<StoredCompletionEntry> entry;
    bool statusStored = false;

    nlohmann::ordered_json toJson() const;
    static CompletionProgress fromJson(const nlohmann::ordered_json& json);
    bool operator==(const CompletionProgress&) const = default;
};

// What is kept of the signed-in user's unfinished completion of the order; none when nothing is.
Task<std::optional<CompletionProgress>> keptCompletion(ProviderContainer& container, QString orderId);

// The order as the backend holds it now; the order as given when the list cannot be read or lacks it.
Task<WorkOrder> currentOrder(ProviderContainer& container, WorkOrder order);

// The signed-in user, as the completion names them.
CompletionPerformer currentPerformer(ProviderContainer& container);
// The assignable users by id; empty while they load or when they failed.
UserLookup currentUserLookup(ProviderContainer& container);
// The property records by fingerprint as last loaded; a later record wins.
PropertyIndex currentPropertyIndex(ProviderContainer& container);

// The dialog for an order that is already complete: shows it and lets its status, deadline and
// assignee be changed.
Task<void> showCompletedWorkorderDialog(QWidget* context, ProviderContainer& container, WorkOrder order,
                                        QString propertyLabel);

} // namespace vemlok
