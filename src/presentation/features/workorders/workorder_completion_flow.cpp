#include "presentation/features/workorders/workorder_completion_flow.h"

#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "domain/entities/work_order.h"
#include "presentation/features/workorders/workorders_providers.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/services/compliance_task_service.h"
#include "presentation/widgets/snack_bar.h"

#include <QMessageBox>
#include <QPointer>

namespace vemlok {

// Until the completion dialog exists: a plain confirmation stands in for it.
Task<bool> runWorkorderCompletionFlow(QWidget* context, WorkOrder order, ProviderContainer& container) {
    const QPointer<QWidget> shown(context);
    if (isCompletedTaskStatus(order.status)) {
        showSnackBar(context, QStringLiteral("Arbetsuppgiften är redan klar."));
        co_return false;
    }
    if (QMessageBox::question(context, QStringLiteral("Markera klar"),
                              QStringLiteral("Markera arbetsuppgiften som klar?")) != QMessageBox::Yes)
        co_return false;
    Task<void> updated =
        container.read(complianceTaskServiceProvider)->updateStatus(order, QStringLiteral("done"));
    co_await std::move(updated);
    container.invalidate(workordersProvider);
    container.invalidate(propertyInventoryProvider);
    co_return true;
}

} // namespace vemlok
