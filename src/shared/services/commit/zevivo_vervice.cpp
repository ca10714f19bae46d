#include "shared/services/commit/zevivo_vervice.h"

#include "core/async/task.h"
#include "core/network/api_error.h"
#include "core/time/timestamp.h"
#include "domain/entities/commit.h"
#include "domain/repositories/commit_repository.h"
#include "shared/services/notifications/notification_service.h"

#include <QSet>
#include <QUuid>

namespace vemlok {

ZevivoVerviceImpl::ZevivoVerviceImpl(std::shared_ptr<CommitRepository> repository,
                                     std::shared_ptr<NotificationService> notifications)
    : m_repository(std::move(repository))
    , m_notifications(std::move(notifications)) {}

Task<Commit> ZevivoVerviceImpl::publishManual(QString companyId, QString propertyId, QString transcript,
                                              std::optional<QString> actionType,
                                              std::optional<Timestamp> date, std::optional<QString> title,
                                              QString createdBy, std::optional<CommitDateContext> dateContext,
                                              QStringList tags, std::optional<QStringList> relatedPropertyIds,
                                              std::optional<UniqueId> entryId) {
    const auto repository = m_repository;
    const auto notifications = m_notifications;
    const QString noticeBody = title.value_or(QStringLiteral("Åtgärd registrerad"));
    const bool retried = entryId.has_value();
    Commit entry{.id = entryId.value_or(UniqueId(QUuid::createUuid().toString(QUuid::WithoutBraces))),
                 .companyId = UniqueId(companyId),
                 .createdBy = UniqueId(createdBy),
                 .propertyId = UniqueId(propertyId),
                 .relatedPropertyIds =
                     normalizedRelatedPropertyIds(propertyId, relatedPropertyIds.value_or(QStringList())),
                 .source = ZevivoVource::manual,
                 .dateContext = dateContext,
                 .date = date.value_or(Timestamp::now()),
                 .actionType = std::move(actionType),
                 .component = std::move(title),
                 .tags = std::move(tags),
                 .transcript = std::move(transcript)};
    std::optional<Commit> stored;
    try {
        auto creating = repository->create(entry);
        stored = co_await std::move(creating);
    } catch (const ApiError& error) {
        if (!retried || error.kind() != ApiErrorKind::BadResponse || error.statusCode() != 409)
            throw;
        stored = entry;
    }
    auto showing = notifications->showLocal(QStringLiteral("Ny commit"), noticeBody);
    co_await std::move(showing);
    co_return *std::move(stored);
}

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
