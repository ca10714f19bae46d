#pragma once

#include "presentation/features/workorders/workorder_completion_rules.h"

class QWidget;

namespace vemlok {

class ProviderContainer;
template <typename T>
class Task;

// The pieces of the completion flow that the work order list calls on its own.

// Opens the completion dialog for the order; what the user entered, or none when cancelled.
Task<std::optional<WorkorderCompletionInput>>
confirmWorkorderCompletion(QWidget* context, ProviderContainer& container, WorkOrder order,
                           QString propertyLabel, std::optional<PropertyWebsiteRecord> record);

// Uploads the local files, publishes the completion entry and writes it into the order's compliance
// entries. Never fails: a failure shows "Kunde inte skapa commit: " and its text while the context is shown.
Task<void> createCompletionCommit(QWidget* context, ProviderContainer& container,
                                  WorkorderCompletionInput input, WorkOrder order,
                                  CompletionPerformer performer, UserLookup users);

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
