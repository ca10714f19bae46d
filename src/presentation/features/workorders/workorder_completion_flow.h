#pragma once

class QWidget;

namespace vemlok {

class ProviderContainer;
struct WorkOrder;
template <typename T>
class Task;

// The one completion flow of a work order. An order that is already complete is only shown, and
// the flow completes with false; otherwise the user confirms the completion, its journal entry is
// written, the status becomes "done", the work orders and the inventory are refreshed and the flow
// completes with true. A cancelled confirmation changes nothing and completes with false. The context
// only names the window: the flow runs to its end, or says in it why not, whatever becomes of the
// context meanwhile.
Task<bool> runWorkorderCompletionFlow(QWidget* context, WorkOrder order, ProviderContainer& container);

} // namespace vemlok
