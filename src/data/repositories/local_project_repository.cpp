/*
 * Writes a project as one row through insertAndReturn and reads the projects of a property with a
 * single query. create returns the project it was given, while byProperty builds new ones from the
 * stored rows.
 */
#include "data/repositories/local_project_repository.h"

#include "data/datasources/local/register_tables.h"
#include "data/repositories/local_rows.h"
#include "domain/entities/project.h"

namespace vemlok {

LocalProjectRepository::LocalProjectRepository(std::shared_ptr<AppDatabase> database)
    : m_database(std::move(database)) {}

Task<Project> LocalProjectRepository::create(Project project) {
    auto set = ProjectsCompanion::insert(project.id.value(), project.companyId.value(),
                                         project.propertyId.value(), project.name);
    // Budget and dates are set apart from the four values insert takes, and must be copied before
    // project is moved below.
    set.budget = project.budget;
    set.startsAt = project.startsAt;
    set.endsAt = project.endsAt;
    return insertAndReturn(*m_database, std::move(set), std::move(project));
}

Task<QList<Project>> LocalProjectRepository::byProperty(UniqueId propertyId) {
    return m_database->run([propertyId = propertyId.value()](SQLite::Database& db) {
        SQLite::Statement statement(db, "SELECT * FROM projects WHERE property_id = ?");
        bindValue(statement, 1, toSqlValue(propertyId));
        // The rows are converted inside the job, while the statement is still alive; a property
        // without projects gives an empty list.
        return readRecords<db::Project>(statement, [](const db::Project& row) {
            return Project{.id = UniqueId(row.id),
                           .companyId = UniqueId(row.companyId),
                           .propertyId = UniqueId(row.propertyId),
                           .name = row.name,
                           .budget = row.budget,
                           .startsAt = row.startsAt,
                           .endsAt = row.endsAt};
        });
    });
}

} // namespace vemlok
