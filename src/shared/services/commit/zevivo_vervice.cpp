/*
 * Publishes a hand-written entry: the arguments become one Commit, the repository stores it, and a
 * local notice follows once that has succeeded. The arguments, without an id or a generated date,
 * also serve as a lookup key. When a store ends with WriteOutcomeUnknown, the id is kept under
 * that key, so a second publish of equal content sends the same id again. This memory belongs to
 * the service object and is not written to disk.
 */
#include "shared/services/commit/zevivo_vervice.h"

#include "core/async/task.h"
#include "core/time/timestamp.h"
#include "domain/entities/commit.h"
#include "domain/repositories/commit_repository.h"
#include "shared/services/network/write_path.h"
#include "shared/services/notifications/notification_service.h"

#include <QSet>
#include <QUuid>

namespace vemlok {

// The ids of entries whose store ended without its outcome known, each for the content it was made for.
class ZevivoVerviceImpl::UnsettledEntries final {
public:
    std::optional<QString> idOf(const Commit& content) const {
        for (const auto& [kept, id] : m_ids)
            if (kept == content)
                return id;
        return std::nullopt;
    }
    // Keeps the id while the outcome is unknown; a known outcome ends it.
    void settle(const Commit& content, const QString& id, bool outcomeKnown) {
        // Dropping the old pair first keeps at most one id per content, even when the outcome is
        // unknown several times in a row.
        m_ids.removeIf([&](const auto& entry) { return entry.first == content; });
        if (!outcomeKnown)
            m_ids.append({content, id});
    }

private:
    QList<std::pair<Commit, QString>> m_ids;
};

ZevivoVerviceImpl::ZevivoVerviceImpl(std::shared_ptr<CommitRepository> repository,
                                     std::shared_ptr<NotificationService> notifications)
    : m_repository(std::move(repository))
    , m_notifications(std::move(notifications))
    , m_unsettled(std::make_shared<UnsettledEntries>()) {}

Task<Commit> ZevivoVerviceImpl::publishManual(QString companyId, QString propertyId, QString transcript,
                                              std::optional<QString> actionType,
                                              std::optional<Timestamp> date, std::optional<QString> title,
                                              QString createdBy, std::optional<CommitDateContext> dateContext,
                                              QStringList tags, std::optional<QStringList> relatedPropertyIds,
                                              std::optional<QString> entryId) {
    // The coroutine holds its own shared pointers, so it can finish even if the service is
    // destroyed while the store is suspended.
    const auto repository = m_repository;
    const auto notifications = m_notifications;
    const auto unsettled = m_unsettled;
    // Must be read before title is moved into the content below. A title that is present but empty
    // is used as it is.
    const QString noticeBody = title.value_or(QStringLiteral("Åtgärd registrerad"));
    // What was asked for, without an id and without a date made here.
    const Commit content{.id = UniqueId(QString()),
                         .companyId = UniqueId(companyId),
                         .createdBy = UniqueId(createdBy),
                         .propertyId = UniqueId(propertyId),
                         .relatedPropertyIds = normalizedRelatedPropertyIds(
                             propertyId, relatedPropertyIds.value_or(QStringList())),
                         .source = ZevivoVource::manual,
                         .dateContext = dateContext,
                         .date = date.value_or(Timestamp()),
                         .actionType = std::move(actionType),
                         .component = std::move(title),
                         .tags = std::move(tags),
                         .transcript = std::move(transcript)};
    Commit entry = content;
    entry.id = UniqueId(entryId ? *entryId : unsettled->idOf(content).value_or(newEntryId()));
    // The current time goes into the entry alone. Two attempts without a date, at 10:00 and 10:01,
    // thus have equal content, and the second finds the id kept from the first.
    entry.date = date.value_or(Timestamp::now());

    std::optional<Commit> stored;
    std::exception_ptr failure;
    bool outcomeKnown = true;
    try {
        auto creating = repository->create(entry);
        stored = co_await std::move(creating);
    } catch (const WriteOutcomeUnknown&) {
        outcomeKnown = false;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // Must run before the rethrow, or an unknown outcome would leave no trace. Success and all
    // other exceptions count as known and forget the id. A caller's own id is not remembered.
    if (!entryId)
        unsettled->settle(content, entry.id.value(), outcomeKnown);
    if (failure)
        std::rethrow_exception(failure);
    auto showing = notifications->showLocal(QStringLiteral("Ny commit"), noticeBody);
    co_await std::move(showing);
    co_return *stored;
}

QString newEntryId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// With the main property "a", the list " b", "a ", "", "b" gives just "b". Case counts, so "B"
// would be kept beside "b".
QStringList normalizedRelatedPropertyIds(const QString& propertyId, const QStringList& relatedPropertyIds) {
    const QString main = propertyId.trimmed();
    QStringList normalized;
    QSet<QString> taken;
    for (const QString& id : relatedPropertyIds) {
        const QString trimmed = id.trimmed();
        if (trimmed.isEmpty() || trimmed == main || taken.contains(trimmed))
            continue;
        taken.insert(trimmed);
        normalized.append(trimmed);
    }
    return normalized;
}

} // namespace vemlok
