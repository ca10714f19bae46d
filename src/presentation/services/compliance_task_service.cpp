#include "presentation/services/compliance_task_service.h"

#include "core/async/task.h"

namespace vemlok {

ComplianceTaskService::~ComplianceTaskService() = default;

Task<bool> ComplianceTaskService::ensureUpcomingTasks(QList<PropertyWebsiteRecord>&) {
    return makeReadyTask(false);
}

const Provider<std::shared_ptr<ComplianceTaskService>>
    complianceTaskServiceProvider(QStringLiteral("complianceTaskServiceProvider"),
                                  [](Ref&) { return std::make_shared<ComplianceTaskService>(); });

} // namespace vemlok
