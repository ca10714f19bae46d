#pragma once

class QWidget;

namespace vemlok {

class ProviderContainer;
struct WorkOrder;
template <typename T>
class Task;

// The one completion flow of a work order. An order that is already complete is only shown, and
// the flow completes with false; otherwise the user confirms the completion, the status becomes
// "done", the work orders and the inventory are refreshed and the flow completes with true. A
// cancelled confirmation changes nothing and completes with false.
Task<bool> runWorkorderCompletionFlow(QWidget* context, WorkOrder order, ProviderContainer& container);

} // namespace vemlok
