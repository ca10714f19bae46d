#pragma once

#include "core/providers/state_provider.h"
#include "presentation/features/workorders/workorder_list_rules.h"

namespace vemlok {

// The filter and sort choices of the work order list, kept for the run.
extern const StateProvider<QString> workorderQueryProvider;
extern const StateProvider<QString> workorderPropertyQueryProvider;
extern const StateProvider<WorkorderSort> workorderSortProvider;
extern const StateProvider<bool> workorderShowCompletedProvider;
extern const StateProvider<std::optional<QString>> workorderAssigneeFilterProvider;
// Whether the administrator's user filter was preset to themselves in this run.
extern const StateProvider<bool> workorderFilterInitializedProvider;

} // namespace vemlok
