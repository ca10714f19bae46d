#pragma once

#include "domain/repositories/commit_repository.h"
#include "shared/services/network/write_path.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>

namespace vemlok {

class ApiClient;
struct ApiRequest;

// The journal entries on the backend, under /api/zevivov. The backend's form of an entry names its
// author "createdById" and leaves absent values out. Its writes go through the write path.
class RemoteCommitRepository final : public CommitRepository {
public:
    explicit RemoteCommitRepository(std::shared_ptr<ApiClient> client);

    // A blank company id fails with std::invalid_argument before anything is sent.
    Task<QList<Commit>> searchFiltered(UniqueId companyId, QString query) override;
    Task<QList<Commit>> byProperty(UniqueId propertyId, UniqueId companyId) override;
    // The backend's version of the entry. The entry's id is its identity: another record that holds it
    // is never changed, the create is refused.
    Task<Commit> create(Commit entry) override;
    Task<Commit> update(Commit entry) override;
    Task<void> remove(UniqueId id) override;

    // The body sent for an entry: no key holds null.
    static nlohmann::ordered_json encodeCommit(const Commit& entry, bool includeId = true);
    // An entry of the backend; raises TypeError or FormatError for an object of the wrong shape.
    static Commit mapCommit(const nlohmann::ordered_json& object);

private:
    Task<QList<Commit>> fetch(ApiRequest request);
    Task<Commit> write(const WriteKind& kind, ApiRequest request);

    std::shared_ptr<ApiClient> m_client;
    WritePath m_writes;
};

} // namespace vemlok
