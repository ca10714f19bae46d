#pragma once

#include "presentation/features/workorders/workorder_rows.h"

class QWidget;

namespace vemlok {

class ProviderContainer;
template <typename T>
class Task;

// What the list's rows do. Every status change and deletion goes through the compliance task
// service; a failure shows "Kunde inte spara ändringarna: " and its text while the context is shown.

// The row's box ticked (done, after the completion dialog unless it was done) or unticked (open).
Task<void> toggleWorkorder(QWidget* context, ProviderContainer& container, WorkorderRow row, bool checked);

// A choice of the row's menu: "open", "in_progress", "done" or "delete" (after a confirmation).
Task<void> chooseWorkorderMenuValue(QWidget* context, ProviderContainer& container, WorkorderRow row,
                                    QString value);

} // namespace vemlok
