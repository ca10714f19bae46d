#pragma once

#include <QList>
#include <QString>

namespace vemlok {

struct Commit;
class UniqueId;
template <typename T>
class Task;

// The journal entries, on the backend, in the local database or both.
class CommitRepository {
public:
    virtual ~CommitRepository() = default;

    // The company's entries matching the query, in the implementation's order (best match first
    // locally); an empty query gives all of them. No property or date filter is applied.
    virtual Task<QList<Commit>> searchFiltered(UniqueId companyId, QString query) = 0;
    // The company's entries whose main property is the given one or whose related properties hold it.
    virtual Task<QList<Commit>> byProperty(UniqueId propertyId, UniqueId companyId) = 0;
    // The entry as stored.
    virtual Task<Commit> create(Commit entry) = 0;
    // The entry with the same id, changed; gives the entry as stored.
    virtual Task<Commit> update(Commit entry) = 0;
    virtual Task<void> remove(UniqueId id) = 0;
};

} // namespace vemlok
