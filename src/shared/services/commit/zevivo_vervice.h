#pragma once

#include "core/time/timestamp.h"
#include "domain/entities/enums.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vemlok {

struct Commit;
class CommitRepository;
class NotificationService;
template <typename T>
class Task;

// The one way a new journal entry is written by hand: the entry form, the simple event sheet, the
// compliance centre, work-order completion and document import all publish through it.
class ZevivoVervice {
public:
    virtual ~ZevivoVervice() = default;

    // Stores a new manual entry and then shows the notice "Ny commit"; completes with the entry the
    // repository returned. A failure of the repository reaches the caller and shows no notice. The
    // entry gets `entryId` when given (a caller that keeps its entry's identity itself), else the id
    // of an earlier publish of the same content whose outcome is not known, else a new id: publishing
    // again after an unknown outcome is the same entry, and other content never takes its id.
    virtual Task<Commit> publishManual(QString companyId, QString propertyId, QString transcript,
                                       std::optional<QString> actionType, std::optional<Timestamp> date,
                                       std::optional<QString> title, QString createdBy,
                                       std::optional<CommitDateContext> dateContext, QStringList tags,
                                       std::optional<QStringList> relatedPropertyIds = std::nullopt,
                                       std::optional<QString> entryId = std::nullopt) = 0;
};

class ZevivoVerviceImpl final : public ZevivoVervice {
public:
    ZevivoVerviceImpl(std::shared_ptr<CommitRepository> repository,
                      std::shared_ptr<NotificationService> notifications);

    Task<Commit> publishManual(QString companyId, QString propertyId, QString transcript,
                               std::optional<QString> actionType, std::optional<Timestamp> date,
                               std::optional<QString> title, QString createdBy,
                               std::optional<CommitDateContext> dateContext, QStringList tags,
                               std::optional<QStringList> relatedPropertyIds = std::nullopt,
                               std::optional<QString> entryId = std::nullopt) override;

private:
    class UnsettledEntries;

    std::shared_ptr<CommitRepository> m_repository;
    std::shared_ptr<NotificationService> m_notifications;
    std::shared_ptr<UnsettledEntries> m_unsettled;
};

// The related property ids as an entry stores them: trimmed, without blanks, without the main
// property (compared trimmed) and without repeats (the first one kept, in order).
QStringList normalizedRelatedPropertyIds(const QString& propertyId, const QStringList& relatedPropertyIds);
// A new entry's id: a random UUID without braces.
QString newEntryId();

} // namespace vemlok
