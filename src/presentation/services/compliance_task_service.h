#pragma once

#include "core/providers/provider.h"

#include <QList>

#include <memory>

namespace vemlok {

struct PropertyWebsiteRecord;
template <typename T>
class Task;

// Keeps work orders in step with the compliance entries of the property records. This stand-in
// makes no work orders yet: its pass changes nothing and answers false. Virtual so that tests can
// stand in for a pass.
class ComplianceTaskService {
public:
    virtual ~ComplianceTaskService();

    // True when the pass made a work order or changed a record; a changed record replaces its
    // original in `records`, which must outlive the pass.
    virtual Task<bool> ensureUpcomingTasks(QList<PropertyWebsiteRecord>& records);
};

// The one service of the run.
extern const Provider<std::shared_ptr<ComplianceTaskService>> complianceTaskServiceProvider;

} // namespace vemlok
