#pragma once

#include "domain/repositories/project_repository.h"

#include <memory>

namespace vemlok {

class AppDatabase;

// Projects, kept only in the local database.
class LocalProjectRepository final : public ProjectRepository {
public:
    explicit LocalProjectRepository(std::shared_ptr<AppDatabase> database);

    // A plain insert: an id that is already stored fails.
    Task<Project> create(Project project) override;
    // In the table's order, of every company.
    Task<QList<Project>> byProperty(UniqueId propertyId) override;

private:
    std::shared_ptr<AppDatabase> m_database;
};

} // namespace vemlok
