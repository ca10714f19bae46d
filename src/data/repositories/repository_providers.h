#pragma once

#include "core/providers/provider.h"

#include <memory>

namespace vemlok {

class CommitRepository;
class DocumentRepository;
class DraftCommitRepository;
class EnergyRepository;
class EquipmentRepository;
class ProjectRepository;
class WorkOrderRepository;

// The repositories of the run, each made on first read and kept. Entries and work orders go
// through the backend with the local database as their copy when a backend base URL is set, and
// through the local database alone otherwise; the rest are always local.
extern const Provider<std::shared_ptr<CommitRepository>> commitRepositoryProvider;
extern const Provider<std::shared_ptr<WorkOrderRepository>> workOrderRepositoryProvider;
extern const Provider<std::shared_ptr<DocumentRepository>> documentRepositoryProvider;
extern const Provider<std::shared_ptr<DraftCommitRepository>> draftCommitRepositoryProvider;
extern const Provider<std::shared_ptr<EnergyRepository>> energyRepositoryProvider;
extern const Provider<std::shared_ptr<EquipmentRepository>> equipmentRepositoryProvider;
extern const Provider<std::shared_ptr<ProjectRepository>> projectRepositoryProvider;

} // namespace vemlok
