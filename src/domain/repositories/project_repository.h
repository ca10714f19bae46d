#pragma once

#include <QList>

namespace vemlok {

struct Project;
class UniqueId;
template <typename T>
class Task;

// The projects on properties.
class ProjectRepository {
public:
    virtual ~ProjectRepository() = default;

    virtual Task<Project> create(Project project) = 0;
    // The property's projects, of every company.
    virtual Task<QList<Project>> byProperty(UniqueId propertyId) = 0;
};

} // namespace vemlok
