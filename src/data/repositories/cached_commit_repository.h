#pragma once

#include "domain/repositories/commit_repository.h"

#include <memory>
#include <optional>

namespace vemlok {

class LocalCommitRepository;
class RemoteCommitRepository;

// The journal entries with the backend first and the local database second. Reads copy the
// backend's answer into the local store, which answers instead when the backend cannot; writes go
// to the backend and, once it has accepted them, into the local store.
class CachedCommitRepository final : public CommitRepository {
public:
    CachedCommitRepository(std::shared_ptr<RemoteCommitRepository> remote,
                           std::shared_ptr<LocalCommitRepository> local);

    // When the backend fails in any way, the local entries, or NetworkUnavailableException
    // "Anslut till internet för att hämta data." when there are none.
    Task<QList<Commit>> searchFiltered(UniqueId companyId, QString query) override;
    Task<QList<Commit>> byProperty(UniqueId propertyId, UniqueId companyId) override;
    // A failure of the backend reaches the caller and the local store is not touched.
    Task<Commit> create(Commit entry) override;
    Task<Commit> update(Commit entry) override;
    Task<void> remove(UniqueId id) override;

    // Local only: the backend is not asked.
    Task<void> reassignPropertyCompany(UniqueId propertyId, UniqueId newCompanyId);

private:
    // The backend's list, once copied into the local store; none when either failed.
    Task<std::optional<QList<Commit>>> copiedFromBackend(Task<QList<Commit>> remoteRead);
    Task<void> upsertAll(QList<Commit> entries);

    std::shared_ptr<RemoteCommitRepository> m_remote;
    std::shared_ptr<LocalCommitRepository> m_local;
};

} // namespace vemlok
