#pragma once

#include "domain/repositories/project_repository.h"

namespace vemlok {

class AppDatabase;

// Projects, kept only in the local database.
class LocalProjectRepository final : public ProjectRepository {
public:
    explicit LocalProjectRepository(AppDatabase& database);

    // A plain insert: an id that is already stored fails.
    Task<Project> create(Project project) override;
    // In the table's order, of every company.
    Task<QList<Project>> byProperty(UniqueId propertyId) override;

private:
    AppDatabase& m_database;
};

} // namespace vemlok
