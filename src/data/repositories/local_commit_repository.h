#pragma once

#include "domain/repositories/commit_repository.h"

#include <memory>

namespace vemlok {

class AppDatabase;

// The journal entries in the local table zevivov: the whole store when there is no backend, and
// the copy behind CachedCommitRepository otherwise.
class LocalCommitRepository final : public CommitRepository {
public:
    explicit LocalCommitRepository(std::shared_ptr<AppDatabase> database);

    // The ranked local search; a blank company id searches every company.
    Task<QList<Commit>> searchFiltered(UniqueId companyId, QString query) override;
    // In the table's order. A related property matches only as a whole item of the stored list.
    Task<QList<Commit>> byProperty(UniqueId propertyId, UniqueId companyId) override;
    // A plain insert: an id that is already stored fails. Gives the entry as it was given.
    Task<Commit> create(Commit entry) override;
    // Writes the texts, tags, date and date context of the row with the entry's id; gives the entry
    // as it was given, also when no row has that id.
    Task<Commit> update(Commit entry) override;
    // Removes the row for good.
    Task<void> remove(UniqueId id) override;

    // Stores every entry in one transaction, overwriting rows with the same id; a row keeps its
    // creation time and its deletion mark.
    Task<void> upsertAll(QList<Commit> entries);
    // Moves the rows whose main property is the given one to another company.
    Task<void> reassignPropertyCompany(UniqueId propertyId, UniqueId newCompanyId);

private:
    std::shared_ptr<AppDatabase> m_database;
};

} // namespace vemlok
