/*
 * Answers reads from the backend and keeps a local copy of what it returns, falling back to that
 * copy when the backend read fails. Writes go to the backend first and reach the local store only
 * after it has succeeded. Both reads share the same two steps, copiedFromBackend and then
 * fallbackOrThrow.
 */
#include "data/repositories/cached_commit_repository.h"

#include "core/async/task.h"
#include "data/repositories/local_commit_repository.h"
#include "data/repositories/remote_commit_repository.h"
#include "domain/entities/commit.h"
#include "shared/services/network/network_exceptions.h"

namespace vemlok {

namespace {

// The local read, which must find something to stand in for the backend.
Task<QList<Commit>> fallbackOrThrow(Task<QList<Commit>> localRead) {
    QList<Commit> entries = co_await std::move(localRead);
    // An empty local result cannot be told from data that was never copied, so it is reported as a
    // missing connection instead of as no entries.
    if (entries.isEmpty())
        throw NetworkUnavailableException(QStringLiteral("Anslut till internet för att hämta data."));
    co_return entries;
}

} // namespace

CachedCommitRepository::CachedCommitRepository(std::shared_ptr<RemoteCommitRepository> remote,
                                               std::shared_ptr<LocalCommitRepository> local)
    : m_remote(std::move(remote))
    , m_local(std::move(local)) {}

Task<QList<Commit>> CachedCommitRepository::searchFiltered(UniqueId companyId, QString query) {
    auto copied = copiedFromBackend(m_remote->searchFiltered(companyId, query));
    // An empty list from the backend is still an answer and is returned; only nullopt leads to the
    // local read.
    if (std::optional<QList<Commit>> entries = co_await std::move(copied))
        co_return *std::move(entries);
    auto local = fallbackOrThrow(m_local->searchFiltered(companyId, query));
    co_return co_await std::move(local);
}

Task<QList<Commit>> CachedCommitRepository::byProperty(UniqueId propertyId, UniqueId companyId) {
    auto copied = copiedFromBackend(m_remote->byProperty(propertyId, companyId));
    if (std::optional<QList<Commit>> entries = co_await std::move(copied))
        co_return *std::move(entries);
    auto local = fallbackOrThrow(m_local->byProperty(propertyId, companyId));
    co_return co_await std::move(local);
}

Task<Commit> CachedCommitRepository::create(Commit entry) {
    auto created = m_remote->create(std::move(entry));
    // The backend's version of the entry is what gets copied and returned, not the one passed in.
    // Unlike in the reads, an error from either step reaches the caller.
    const Commit stored = co_await std::move(created);
    auto copied = upsertAll({stored});
    co_await std::move(copied);
    co_return stored;
}

Task<Commit> CachedCommitRepository::update(Commit entry) {
    auto updated = m_remote->update(std::move(entry));
    const Commit stored = co_await std::move(updated);
    auto copied = upsertAll({stored});
    co_await std::move(copied);
    co_return stored;
}

Task<void> CachedCommitRepository::remove(UniqueId id) {
    auto removed = m_remote->remove(id);
    // If the backend refuses, the exception leaves here and the local row stays.
    co_await std::move(removed);
    auto removedLocally = m_local->remove(id);
    co_await std::move(removedLocally);
}

// Changes the local copy only; the backend is not called.
Task<void> CachedCommitRepository::reassignPropertyCompany(UniqueId propertyId, UniqueId newCompanyId) {
    return m_local->reassignPropertyCompany(std::move(propertyId), std::move(newCompanyId));
}

Task<std::optional<QList<Commit>>> CachedCommitRepository::copiedFromBackend(Task<QList<Commit>> remoteRead) {
    // A failed local write also ends in nullopt, as the copy is made inside the try. Failure is
    // passed on as a value because co_await is not allowed in a catch handler, so the caller
    // awaits the fallback itself.
    try {
        QList<Commit> entries = co_await std::move(remoteRead);
        auto copied = upsertAll(entries);
        co_await std::move(copied);
        co_return entries;
    } catch (...) {
        // The backend's error is dropped: the local copy answers instead.
        co_return std::nullopt;
    }
}

Task<void> CachedCommitRepository::upsertAll(QList<Commit> entries) {
    // Nothing to store, so the local repository is not called and a finished task is returned.
    if (entries.isEmpty())
        return makeReadyTask();
    return m_local->upsertAll(std::move(entries));
}

} // namespace vemlok
