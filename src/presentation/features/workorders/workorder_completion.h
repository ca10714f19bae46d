#pragma once

#include "core/providers/provider.h"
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

// Completes the order with what the user entered: uploads the local files and publishes the
// completion entry, and only then stores the status "done" and links the entry from the order's
// compliance entries. True when the order was completed. When the entry cannot be written the order
// is left as it was and the input is kept for the next attempt at this order. Needs nothing of the
// widget that started it; failures show over `host` while it exists. Never fails.
Task<bool> storeCompletion(QPointer<QWidget> host, ProviderContainer& container,
                           WorkorderCompletionInput input, WorkOrder order, CompletionPerformer performer,
                           UserLookup users);

// What the user entered for completions that could not be stored, by work order id, for the run.
class KeptCompletionInputs final {
public:
    void keep(const QString& orderId, WorkorderCompletionInput input);
    std::optional<WorkorderCompletionInput> find(const QString& orderId) const;
    void forget(const QString& orderId);

private:
    QHash<QString, WorkorderCompletionInput> m_inputs;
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
