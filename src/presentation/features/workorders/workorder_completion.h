#pragma once

#include "core/providers/provider.h"
#include "domain/entities/commit.h"
#include "presentation/features/workorders/workorder_completion_rules.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace vemlok {

class ProviderContainer;
template <typename T>
class Task;

// The pieces of the completion flow that the work order list calls on its own.

// Opens the completion dialog for the order; what the user entered, or none when cancelled.
Task<std::optional<WorkorderCompletionInput>>
confirmWorkorderCompletion(QWidget* context, ProviderContainer& container, WorkOrder order,
                           QString propertyLabel, std::optional<PropertyWebsiteRecord> record);

// Completes the order with what the user entered, step by step: uploads the local files, publishes
// the completion entry, stores the status "done" and writes the completion into the order's
// compliance entries. True when every step is stored. Before the first write the order is read
// again: one that someone else completed meanwhile is said so (by whom and when) and nothing is
// written. After a failure the message names what is stored and what is not, and what the backend
// holds is kept for the run: the next attempt at this order does only the steps left, with the same
// entry. Needs nothing of the widget that started it; failures show over `host` while it exists.
// Never fails.
Task<bool> storeCompletion(QPointer<QWidget> host, ProviderContainer& container,
                           WorkorderCompletionInput input, WorkOrder order, CompletionPerformer performer,
                           UserLookup users);

// Whether an earlier completion of the order stored its entry but not every step after it.
bool hasUnfinishedCompletion(ProviderContainer& container, const QString& orderId);
// Does the steps that such a completion left, as the signed-in user.
Task<bool> finishCompletion(QPointer<QWidget> host, ProviderContainer& container, WorkOrder order);

// How far a completion of one order got.
struct CompletionProgress final {
    // What the user entered; files already uploaded carry their address.
    WorkorderCompletionInput input;
    // The completion entry's id, the same for every attempt.
    QString entryId;
    // Once the backend holds the entry.
    std::optional<Commit> entry;
    bool statusStored = false;
};

// The completions that could not be stored whole, by work order id, for the run.
class KeptCompletionInputs final {
public:
    void keep(const QString& orderId, CompletionProgress progress);
    std::optional<CompletionProgress> find(const QString& orderId) const;
    void forget(const QString& orderId);

private:
    QHash<QString, CompletionProgress> m_progress;
};

extern const Provider<std::shared_ptr<KeptCompletionInputs>> keptCompletionInputsProvider;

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
