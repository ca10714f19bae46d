#include "presentation/features/workorders/workorder_completion_flow.h"

#include "core/async/task.h"
#include "core/json/json_reader.h"
#include "core/log/log.h"
#include "core/providers/provider_container.h"
#include "data/repositories/repository_providers.h"
#include "data/services/pending_write_store.h"
#include "data/services/running_writes.h"
#include "domain/entities/commit.h"
#include "domain/entities/work_order.h"
#include "domain/repositories/commit_repository.h"
#include "domain/repositories/work_order_repository.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/features/commit/latest_commits_provider.h"
#include "presentation/features/workorders/workorder_completion.h"
#include "presentation/features/workorders/workorder_completion_dialog.h"
#include "presentation/features/workorders/workorders_providers.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/providers/zevivo_vervice_provider.h"
#include "presentation/services/camera_service.h"
#include "presentation/services/compliance_task_service.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/snack_bar.h"
#include "shared/rbac/workorder_rights.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/auth/user_records.h"
#include "shared/services/commit/commit_attachment_store.h"
#include "shared/services/commit/zevivo_vervice.h"
#include "shared/services/network/write_path.h"
#include "shared/services/property/property_inventory_store.h"
#include "shared/services/property/property_models.h"

#include <QPointer>
#include <QUuid>

#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

std::optional<PropertyWebsiteRecord> recordOf(const PropertyIndex& properties, const QString& propertyId) {
    const auto found = properties.constFind(propertyId);
    return found == properties.constEnd() ? std::nullopt : std::optional(*found);
}

// The user who started a completion signed out before its next write.
class OwnerSignedOut final : public std::exception {};

// Each write of a completion goes out only while the user who started it is signed in: after a
// sign-out the rest waits, kept under that user, for their next sign-in, and never runs for another.
void requireOwner(ProviderContainer& container, const QString& owner) {
    const AuthSessionPtr session = container.read(authSessionProvider);
    if (owner.isEmpty() || !session || session->userId() != owner)
        throw OwnerSignedOut();
}

// Files picked on this computer go to the backend first; an attachment with an address is kept. Each
// upload replaces its attachment at once, so that a retry after a failure does not send it again.
Task<void> uploadLocalAttachments(ProviderContainer& container, QString owner, QString companyId,
                                  QList<CompletionAttachment>& attachments) {
    const auto store = container.read(commitAttachmentStoreProvider);
    for (CompletionAttachment& attachment : attachments) {
        const QString path = attachment.path.value_or(QString()).trimmed();
        if (!attachment.url.value_or(QString()).trimmed().isEmpty() || path.isEmpty())
            continue;
        requireOwner(container, owner);
        auto uploading = store->uploadAttachment(companyId, path, attachment.name);
        const UploadedCommitAttachment uploaded = co_await std::move(uploading);
        attachment = {
            .name = uploaded.displayName, .url = uploaded.urlPath, .contentType = uploaded.contentType};
    }
}

// Marks the order's compliance entries done with the completion entry, on the record as the store
// holds it at the save. False when the backend did not take it.
Task<bool> writeCompletionIntoEntries(ProviderContainer& container, StoredCompletionEntry entry,
                                      WorkOrder order, std::optional<QString> performer) {
    auto saving =
        container.read(propertyInventoryStoreProvider)
            ->updateRecord(order.companyId.value(), order.propertyId.value(),
                           [&](const std::optional<PropertyWebsiteRecord>& latest)
                               -> std::optional<PropertyWebsiteRecord> {
                               if (!latest || !latest->rawPayload || !latest->rawPayload->is_object())
                                   return std::nullopt;
                               const auto entries = latest->rawPayload->find("complianceEntries");
                               if (entries == latest->rawPayload->end() || !entries->is_array())
                                   return std::nullopt;
                               std::optional<nlohmann::ordered_json> updated =
                                   entriesWithCompletion(*entries, order, entry.date, entry.id, performer);
                               if (!updated)
                                   return std::nullopt;
                               nlohmann::ordered_json payload = *latest->rawPayload;
                               payload["complianceEntries"] = std::move(*updated);
                               return latest->copyWith({.rawPayload = makeRawPayload(std::move(payload))});
                           });
    const std::optional<SavedPropertyRecord> saved = co_await std::move(saving);
    co_return !saved || !saved->backendFailed;
}

// The completion entry of the order on the backend: the one holding `entryId`, else the latest that
// closed an order of its title (written by someone whose completion had another id); none when none is
// found or the entries cannot be read.
Task<std::optional<Commit>> findCompletionEntry(ProviderContainer& container, WorkOrder order,
                                                QString entryId) {
    const QString closing = QStringLiteral("Arbetsuppgift \"") + stripComplianceTags(order.title) +
                            QStringLiteral("\" avslutades.");
    std::optional<Commit> latest;
    try {
        auto reading =
            container.read(commitRepositoryProvider)->byProperty(order.propertyId, order.companyId);
        for (const Commit& entry : co_await std::move(reading)) {
            if (entry.id.value() == entryId)
                co_return entry;
            if (entry.tags.value_or(QStringList()).contains(QStringLiteral("arbetsorder")) &&
                entry.transcript.value_or(QString()).contains(closing) &&
                (!latest || entry.date > latest->date))
                latest = entry;
        }
    } catch (const std::exception&) {
        // Who did it is then not told.
    }
    co_return latest;
}

// " av <namn> den <datum>": who wrote the completion entry and when, as far as it tells.
QString completedBy(const std::optional<Commit>& entry, const UserLookup& users) {
    QString who;
    QString when;
    if (entry) {
        static const QString performedBy = QStringLiteral("Utförd av: ");
        for (const QString& line : entry->transcript.value_or(QString()).split(u'\n'))
            if (line.startsWith(performedBy)) {
                who = line.mid(performedBy.size()).trimmed();
                break;
            }
        if (who.isEmpty())
            if (const auto user = users.constFind(entry->createdBy.value()); user != users.constEnd())
                who = user->displayName().value_or(QString());
        when = fmtDate(entry->date);
    }
    QString text = who.isEmpty() ? QStringLiteral(" av en annan användare") : QStringLiteral(" av ") + who;
    if (!when.isEmpty())
        text += QStringLiteral(" den ") + when;
    return text;
}

// "Arbetsuppgiften är redan klarmarkerad av <namn> den <datum>. Ingenting sparades."
QString alreadyCompletedText(const std::optional<Commit>& entry, const UserLookup& users) {
    return QStringLiteral("Arbetsuppgiften är redan klarmarkerad") + completedBy(entry, users) +
           QStringLiteral(". Ingenting sparades.");
}

// Another person's completion has its entry stored, its status not yet.
QString alreadyUnderWayText(const std::optional<Commit>& entry, const UserLookup& users) {
    return QStringLiteral("Arbetsuppgiften har redan slutförts") + completedBy(entry, users) +
           QStringLiteral(" men är inte klarmarkerad än. Ingenting sparades.");
}

} // namespace

Task<WorkOrder> currentOrder(ProviderContainer& container, WorkOrder order) {
    try {
        auto listing = container.read(workOrderRepositoryProvider)->listAll();
        for (const WorkOrder& listed : co_await std::move(listing))
            if (listed.id == order.id)
                co_return listed;
    } catch (const std::exception&) {
        // The order as shown is all there is to go by.
    }
    co_return order;
}

namespace {

// Whether the permission table lets the user complete the order; says so over the host when not.
bool mayComplete(const QPointer<QWidget>& host, ProviderContainer& container, const WorkOrder& order) {
    const RbacContextPtr access = container.read(rbacProvider);
    if (access && workorderRights(*access, order).mayChange)
        return true;
    if (host)
        showSnackBar(host, refusedWorkorderChangeText());
    return false;
}

} // namespace

CompletionPerformer currentPerformer(ProviderContainer& container) {
    const AuthSessionPtr session = container.read(authSessionProvider);
    if (!session)
        return {};
    return {.displayName = session->displayName(), .email = session->email(), .userId = session->userId()};
}

UserLookup currentUserLookup(ProviderContainer& container) {
    const AsyncValue<UserLookup> users = container.read(assignableUserLookupProvider);
    return users.hasValue() && !users.hasError() ? users.value() : UserLookup();
}

PropertyIndex currentPropertyIndex(ProviderContainer& container) {
    const AsyncValue<QList<PropertyWebsiteRecord>> records = container.read(propertyInventoryProvider);
    PropertyIndex index;
    if (records.hasValue())
        for (const PropertyWebsiteRecord& record : records.value())
            index.insert(record.fingerprint, record);
    return index;
}

namespace {

const QString completionKind = QStringLiteral("workorder.completion");

const QString completionRunningText = QStringLiteral("Arbetsuppgiften slutförs redan.");

// The namespace of the completion entries' name-based ids.
const QUuid completionEntrySpace = QUuid::fromString(QStringLiteral("5f1c9e2a-7d43-4b8e-a6f0-3c2d18e97b54"));

QString ownerOf(ProviderContainer& container) {
    return currentPerformer(container).userId.value_or(QString());
}

// The id of the order's completion entry: made of the order's id and the fields that make this round
// of it, so that everyone completing the order as it stands sends the one id, and the backend keeps
// one entry and refuses the others.
QString completionEntryId(const WorkOrder& order) {
    const auto text = [](const std::optional<Timestamp>& time) {
        return time ? time->toIso8601() : QString();
    };
    const QString name = order.id.value() + u'\n' + text(order.createdAt) + u'\n' + text(order.dueDate);
    return QUuid::createUuidV5(completionEntrySpace, name).toString(QUuid::WithoutBraces);
}

Json attachmentJson(const CompletionAttachment& attachment) {
    return Json{
        {"name", attachment.name.toStdString()},
        {"path", attachment.path ? Json(attachment.path->toStdString()) : Json()},
        {"url", attachment.url ? Json(attachment.url->toStdString()) : Json()},
        {"contentType", attachment.contentType ? Json(attachment.contentType->toStdString()) : Json()}};
}

Timestamp requireTimestamp(const Json& object, std::string_view key) {
    return Timestamp::parseOrThrow(requireString(object, key));
}

// A local database that cannot be written leaves the completion kept for this step only; the
// backend's own state still rules out a second entry.
Task<void> keepProgress(ProviderContainer& container, QString owner, QString orderId,
                        CompletionProgress progress) {
    PendingWrite write{.kind = completionKind,
                       .ownerId = std::move(owner),
                       .key = std::move(orderId),
                       .state = progress.toJson()};
    try {
        auto keeping = container.read(pendingWriteStoreProvider)->keep(std::move(write));
        co_await std::move(keeping);
    } catch (const std::exception& error) {
        logNamed(QStringLiteral("WorkorderCompletion"),
                 QStringLiteral("event=progress_not_kept error=") + QString::fromUtf8(error.what()));
    }
}

Task<void> forgetProgress(ProviderContainer& container, QString owner, QString orderId) {
    try {
        auto forgetting = container.read(pendingWriteStoreProvider)->forget(completionKind, owner, orderId);
        co_await std::move(forgetting);
    } catch (const std::exception& error) {
        logNamed(QStringLiteral("WorkorderCompletion"),
                 QStringLiteral("event=progress_not_forgotten error=") + QString::fromUtf8(error.what()));
    }
}

// How far the kept completion got; none, logged, when it cannot be read back: it then starts afresh.
std::optional<CompletionProgress> progressIn(const PendingWrite& kept) {
    try {
        return CompletionProgress::fromJson(kept.state);
    } catch (const std::exception& error) {
        logNamed(QStringLiteral("WorkorderCompletion"),
                 QStringLiteral("event=unreadable_progress error=") + QString::fromUtf8(error.what()));
    }
    return std::nullopt;
}

Task<std::optional<CompletionProgress>> readProgress(ProviderContainer& container, QString owner,
                                                     QString orderId) {
    auto finding = container.read(pendingWriteStoreProvider)->find(completionKind, owner, orderId);
    const std::optional<PendingWrite> kept = co_await std::move(finding);
    co_return kept ? progressIn(*kept) : std::nullopt;
}

} // namespace

Task<std::optional<WorkorderCompletionInput>>
confirmWorkorderCompletion(QPointer<QWidget> context, ProviderContainer& container, WorkOrder order,
                           QString propertyLabel, std::optional<PropertyWebsiteRecord> record) {
    // Nothing entered now could be stored while the order's completion runs.
    if (isCompletionRunning(container, order.id.value())) {
        if (context)
            showSnackBar(context, completionRunningText);
        co_return std::nullopt;
    }
    auto finding = keptCompletion(container, order.id.value());
    const std::optional<CompletionProgress> kept = co_await std::move(finding);
    if (!context)
        co_return std::nullopt;
    const bool isComplianceOrder = extractComplianceEntryId(order.description).has_value();
    const QString description = order.description.value_or(QString()).trimmed();
    WorkorderCompletionDialog::Setup setup{
        .order = order,
        .propertyLabel = propertyLabel,
        .deadlineText = order.dueDate ? fmtDate(*order.dueDate) : QStringLiteral("Ingen deadline angiven"),
        .initialNote = isComplianceOrder
                           ? QString()
                           : stripComplianceTags(description.isEmpty()
                                                     ? QStringLiteral("Åtgärden har markerats som klar.")
                                                     : description),
        .isComplianceOrder = isComplianceOrder,
        .instructionText = isComplianceOrder
                               ? resolveComplianceInstructionText(order, record ? &*record : nullptr)
                               : std::nullopt,
        .keptInput = kept ? std::optional(kept->input) : std::nullopt};
    auto asking = showAppDialog<WorkorderCompletionInput>(
        context, {.builder = [setup = std::move(setup), cameras = container.read(cameraServiceProvider)](
                                 const OverlayRoute<WorkorderCompletionInput>& route) {
            return new WorkorderCompletionDialog(setup, cameras, route);
        }});
    co_return co_await std::move(asking);
}

Json CompletionProgress::toJson() const {
    Json attachments = Json::array();
    for (const CompletionAttachment& attachment : input.attachments)
        attachments.push_back(attachmentJson(attachment));
    return Json{
        {"input",
         {{"note", input.note.toStdString()},
          {"attachments", std::move(attachments)},
          {"attested", input.attested},
          {"performedAt", input.performedAt.toIso8601().toStdString()},
          {"instructionText", input.instructionText ? Json(input.instructionText->toStdString()) : Json()}}},
        {"orderTitle", orderTitle.toStdString()},
        {"entryId", entryId.toStdString()},
        {"entry", entry
                      ? Json{{"id", entry->id.toStdString()}, {"date", entry->date.toIso8601().toStdString()}}
                      : Json()},
        {"statusStored", statusStored}};
}

CompletionProgress CompletionProgress::fromJson(const Json& json) {
    CompletionProgress progress;
    const Json& input = requireObject(json, "input");
    progress.input.note = requireString(input, "note");
    for (const Json& attachment : requireArray(input, "attachments"))
        progress.input.attachments.append({.name = requireString(attachment, "name"),
                                           .path = optionalString(attachment, "path"),
                                           .url = optionalString(attachment, "url"),
                                           .contentType = optionalString(attachment, "contentType")});
    progress.input.attested = requireBool(input, "attested");
    progress.input.performedAt = requireTimestamp(input, "performedAt");
    progress.input.instructionText = optionalString(input, "instructionText");
    progress.orderTitle = optionalString(json, "orderTitle").value_or(QString());
    progress.entryId = requireString(json, "entryId");
    if (const Json* entry = optionalObject(json, "entry"))
        progress.entry = StoredCompletionEntry{.id = requireString(*entry, "id"),
                                               .date = requireTimestamp(*entry, "date")};
    progress.statusStored = requireBool(json, "statusStored");
    return progress;
}

Task<std::optional<CompletionProgress>> keptCompletion(ProviderContainer& container, QString orderId) {
    return readProgress(container, ownerOf(container), std::move(orderId));
}

bool isCompletionRunning(ProviderContainer& container, const QString& orderId) {
    return container.read(runningWritesProvider)->isRunning(completionKind, orderId);
}

Task<bool> hasUnfinishedCompletion(ProviderContainer& container, QString orderId) {
    auto finding = keptCompletion(container, std::move(orderId));
    const std::optional<CompletionProgress> progress = co_await std::move(finding);
    co_return progress && progress->entry;
}

namespace {

// One run of a completion: the user who started it, the window it tells in, and the order.
struct CompletionRun {
    QPointer<QWidget> host;
    ProviderContainer* container;
    QString owner;
    WorkOrder order;
    // Put before all that is told where the user did not just start the completion: names the order.
    QString lead;

    void tell(const QString& text) const {
        if (host)
            showSnackBar(host, lead + text);
    }
    Task<void> keep(const CompletionProgress& progress) const {
        return keepProgress(*container, owner, order.id.value(), progress);
    }
    Task<void> forget() const { return forgetProgress(*container, owner, order.id.value()); }
};

const QString entryKeptText = QStringLiteral(
    " Arbetsuppgiften är inte klarmarkerad; meddelandet och bilagorna finns kvar till nästa försök.");

// The completion's entry id is held on the backend already. Held by an entry this user wrote (an
// earlier attempt whose answer was lost, from this computer or another), it is this completion's
// entry. Held by someone else's, theirs is the completion of the order: that is told, and nothing more
// is written. True when the completion goes on with the entry found.
Task<bool> takeHeldEntry(CompletionRun run, CompletionProgress& progress, QString creatorId,
                         UserLookup users) {
    auto finding = findCompletionEntry(*run.container, run.order, progress.entryId);
    const std::optional<Commit> found = co_await std::move(finding);
    const std::optional<Commit> holder =
        found && found->id.value() == progress.entryId ? found : std::optional<Commit>();
    if (holder && holder->createdBy.value() == creatorId) {
        progress.entry = StoredCompletionEntry{.id = holder->id.value(), .date = holder->date};
        co_return true;
    }
    // Whose it is cannot be read now: what was entered stays for the next attempt.
    if (!holder) {
        run.tell(QStringLiteral("Kunde inte skapa commit: det gick inte att läsa den commit som redan finns "
                                "för arbetsuppgiften.") +
                 entryKeptText);
        co_return false;
    }
    auto reading = currentOrder(*run.container, run.order);
    const WorkOrder current = co_await std::move(reading);
    co_await run.forget();
    run.container->invalidate(workordersProvider);
    run.tell(isCompletionStatus(current.status) ? alreadyCompletedText(holder, users)
                                                : alreadyUnderWayText(holder, users));
    co_return false;
}

// Whether the order is complete on the backend now; false when it cannot be read.
Task<bool> completeOnBackend(CompletionRun run) {
    auto reading = currentOrder(*run.container, run.order);
    const WorkOrder current = co_await std::move(reading);
    co_return isCompletionStatus(current.status);
}

// The steps of a completion that the backend does not hold yet, in order: the files, the entry, the
// status and the write-back into the compliance entries. What each step stored is kept at once, so
// that after a failure the next attempt starts at the step that failed; the message names what is
// stored and what is not. Once its user signs out, it stops before its next write.
Task<bool> storeRemainingSteps(CompletionRun run, CompletionProgress progress,
                               std::optional<QString> performerLabel, QString creatorId, UserLookup users) {
    ProviderContainer& container = *run.container;
    const WorkOrder& order = run.order;
    try {
        if (!progress.entry) {
            std::optional<QString> failure;
            bool idHeld = false;
            try {
                auto uploading = uploadLocalAttachments(container, run.owner, order.companyId.value(),
                                                        progress.input.attachments);
                co_await std::move(uploading);
                co_await run.keep(progress);
                requireOwner(container, run.owner);
                const WorkorderCompletionInput& input = progress.input;
                const std::optional<QString> attestedBy = input.attested ? performerLabel : std::nullopt;
                const QString transcript = workorderCompletionTranscript(
                    order, input.attachments, attestedBy, input.instructionText, input.note, performerLabel);
                auto publishing =
                    container.read(zevivoVerviceProvider)
                        ->publishManual(order.companyId.value(), order.propertyId.value(), transcript,
                                        QStringLiteral("arbetsuppgift"), input.performedAt, order.title,
                                        creatorId, CommitDateContext::completed,
                                        {QStringLiteral("arbetsorder"), QStringLiteral("auto")}, std::nullopt,
                                        progress.entryId);
                const Commit stored = co_await std::move(publishing);
                progress.entry = StoredCompletionEntry{.id = stored.id.value(), .date = stored.date};
            } catch (const OwnerSignedOut&) {
                throw;
            } catch (const WriteConflict&) {
                idHeld = true;
            } catch (const ApiError& error) {
                // The backend holds an entry with this completion's id, and it is not the one sent.
                idHeld = error.statusCode() == 409;
                if (!idHeld)
                    failure = failureText(error);
            } catch (const std::exception& error) {
                failure = failureText(error);
            }
            if (idHeld) {
                auto taking = takeHeldEntry(run, progress, creatorId, users);
                if (!co_await std::move(taking))
                    co_return false;
            }
            // What was uploaded so far is kept for the next attempt, also after a failure.
            co_await run.keep(progress);
            if (failure) {
                run.tell(QStringLiteral("Kunde inte skapa commit: ") + *failure + u'.' + entryKeptText);
                co_return false;
            }
            container.invalidate(latestZevivovProvider);
        }
        const auto service = container.read(complianceTaskServiceProvider);
        bool statusInEntries = false;
        if (!progress.statusStored) {
            // Read again before it is changed: a status someone stored meanwhile is not stored over.
            auto checking = completeOnBackend(run);
            const bool doneAlready = co_await std::move(checking);
            try {
                if (!doneAlready) {
                    requireOwner(container, run.owner);
                    auto updating =
                        service->updateStatus(order, QStringLiteral("done"), progress.input.performedAt);
                    co_await std::move(updating);
                    statusInEntries = true;
                }
            } catch (const OwnerSignedOut&) {
                throw;
            } catch (const LinkedEntriesNotSaved&) {
                // The status is stored; the write-back below tries the entries again.
            } catch (const std::exception& error) {
                const bool mayBeStored = dynamic_cast<const WriteOutcomeUnknown*>(&error) != nullptr;
                run.tell(QStringLiteral("Kunde inte klarmarkera arbetsuppgiften: ") + failureText(error) +
                         (mayBeStored
                              ? QStringLiteral(". Commiten är sparad; nästa försök slutför arbetsuppgiften "
                                               "utan en ny commit.")
                              : QStringLiteral(". Commiten är sparad, men arbetsuppgiften är inte "
                                               "klarmarkerad; nästa försök slutför den utan en ny commit.")));
                co_return false;
            }
            progress.statusStored = true;
            co_await run.keep(progress);
            container.invalidate(workordersProvider);
        }
        bool written = false;
        try {
            requireOwner(container, run.owner);
            if (!statusInEntries) {
                auto writing = service->writeStatusIntoEntries(order, QStringLiteral("done"),
                                                               progress.input.performedAt);
                co_await std::move(writing);
            }
            auto completing = writeCompletionIntoEntries(container, *progress.entry, order, performerLabel);
            written = co_await std::move(completing);
        } catch (const OwnerSignedOut&) {
            throw;
        } catch (const std::exception&) {
        }
        container.invalidate(propertyInventoryProvider);
        if (!written) {
            run.tell(
                QStringLiteral("Commiten är sparad och arbetsuppgiften klarmarkerad, men complianceposten "
                               "kunde inte sparas på servern. Nästa försök slutför den utan en ny commit."));
            co_return false;
        }
    } catch (const OwnerSignedOut&) {
        logNamed(QStringLiteral("WorkorderCompletion"),
                 QStringLiteral("event=stopped_at_sign_out order=") + order.id.value());
        co_return false;
    }
    co_await run.forget();
    co_return true;
}

// The completion as the run's user: with what was entered, or with what an earlier attempt kept.
Task<bool> complete(CompletionRun run, WorkorderCompletionInput input, CompletionPerformer performer,
                    UserLookup users) {
    if (!mayComplete(run.host, *run.container, run.order))
        co_return false;
    // Started again while it runs, from another window or from the dialog opened anew, a completion
    // would only find its own entry: the first goes on alone.
    const std::optional<RunningWrites::Claim> turn =
        run.container->read(runningWritesProvider)->claim(completionKind, run.order.id.value());
    if (!turn) {
        run.tell(completionRunningText);
        co_return false;
    }
    auto finding = readProgress(*run.container, run.owner, run.order.id.value());
    std::optional<CompletionProgress> progress = co_await std::move(finding);
    if (!progress || !progress->entry) {
        // Someone else may have completed the order since it was shown.
        auto reading = currentOrder(*run.container, run.order);
        const WorkOrder current = co_await std::move(reading);
        if (isCompletionStatus(current.status)) {
            auto searching = findCompletionEntry(*run.container, run.order, completionEntryId(current));
            const std::optional<Commit> entry = co_await std::move(searching);
            co_await run.forget();
            run.container->invalidate(workordersProvider);
            run.tell(alreadyCompletedText(entry, users));
            co_return false;
        }
        // The id an earlier attempt sent stays this completion's until its outcome is known.
        if (!progress)
            progress = CompletionProgress{.entryId = completionEntryId(current)};
        progress->input = std::move(input);
        progress->orderTitle = stripComplianceTags(run.order.title);
        // From here on a restart finds what was entered and the entry's id.
        co_await run.keep(*progress);
    }
    auto storing =
        storeRemainingSteps(run, *std::move(progress), resolvePerformedByLabel(performer, run.order, users),
                            resolveCommitCreatorId(performer.userId, run.order), users);
    co_return co_await std::move(storing);
}

} // namespace

Task<bool> storeCompletion(QPointer<QWidget> host, ProviderContainer& container,
                           WorkorderCompletionInput input, WorkOrder order, CompletionPerformer performer,
                           UserLookup users) {
    CompletionRun run{.host = std::move(host),
                      .container = &container,
                      .owner = performer.userId.value_or(QString()),
                      .order = std::move(order)};
    auto storing = complete(std::move(run), std::move(input), std::move(performer), std::move(users));
    co_return co_await std::move(storing);
}

Task<bool> finishCompletion(QPointer<QWidget> host, ProviderContainer& container, WorkOrder order) {
    auto storing = storeCompletion(std::move(host), container, {}, std::move(order),
                                   currentPerformer(container), currentUserLookup(container));
    co_return co_await std::move(storing);
}

Task<void> resumePendingCompletions(QPointer<QWidget> host, ProviderContainer& container) {
    const QString owner = ownerOf(container);
    if (owner.isEmpty())
        co_return;
    QList<PendingWrite> kept;
    try {
        auto listing = container.read(pendingWriteStoreProvider)->all(completionKind, owner);
        kept = co_await std::move(listing);
    } catch (const std::exception& error) {
        logNamed(QStringLiteral("WorkorderCompletion"),
                 QStringLiteral("event=pending_not_read error=") + QString::fromUtf8(error.what()));
        co_return;
    }
    std::optional<QList<WorkOrder>> orders;
    for (const PendingWrite& write : kept) {
        const std::optional<CompletionProgress> progress = progressIn(write);
        // A completion whose entry is not stored waits, with what was entered, for the user's next try.
        if (!progress || !progress->entry || isCompletionRunning(container, write.key))
            continue;
        if (ownerOf(container) != owner)
            co_return;
        const QString title = progress->orderTitle.isEmpty() ? write.key : progress->orderTitle;
        const QString lead = QStringLiteral("Arbetsuppgiften \"") + title + QStringLiteral("\": ");
        std::optional<WorkOrder> order;
        QString unread;
        try {
            if (!orders) {
                auto listing = container.read(workOrderRepositoryProvider)->listAll();
                orders = co_await std::move(listing);
            }
            for (const WorkOrder& listed : *orders)
                if (listed.id.value() == write.key)
                    order = listed;
        } catch (const std::exception& error) {
            unread = failureText(error);
        }
        if (!order) {
            if (host)
                showSnackBar(host,
                             lead + QStringLiteral("slutförandet är inte klart och kunde inte göras nu") +
                                 (unread.isEmpty() ? QString() : QStringLiteral(" (") + unread + u')') +
                                 QStringLiteral(
                                     ". Det görs när du öppnar arbetsuppgiften eller loggar in nästa gång."));
            continue;
        }
        CompletionRun run{
            .host = host, .container = &container, .owner = owner, .order = *order, .lead = lead};
        auto finishing =
            complete(std::move(run), {}, currentPerformer(container), currentUserLookup(container));
        if (co_await std::move(finishing) && host)
            showSnackBar(host, lead + QStringLiteral("slutförandet som inte blev klart är nu klart."));
    }
}

Task<bool> runWorkorderCompletionFlow(QWidget* context, WorkOrder order, ProviderContainer& container) {
    // The widget that starts a completion may be rebuilt while the dialog is open: everything after
    // this line goes through its window.
    const QPointer<QWidget> window(context->window());
    const CompletionPerformer performer = currentPerformer(container);
    const UserLookup users = currentUserLookup(container);
    const PropertyIndex properties = currentPropertyIndex(container);
    const std::optional<PropertyWebsiteRecord> record = recordOf(properties, order.propertyId.value());
    const QString propertyLabel = workorderPropertyLabel(order, properties);
    // An earlier attempt stored its entry: what was entered is in it, and the rest follows unasked.
    if (co_await hasUnfinishedCompletion(container, order.id.value())) {
        auto finishing = storeCompletion(window, container, {}, order, performer, users);
        co_return co_await std::move(finishing);
    }
    if (isCompletionStatus(order.status)) {
        auto viewing = showCompletedWorkorderDialog(window, container, order, propertyLabel);
        co_await std::move(viewing);
        co_return false;
    }
    if (!mayComplete(window, container, order))
        co_return false;
    auto confirming = confirmWorkorderCompletion(window, container, order, propertyLabel, record);
    const std::optional<WorkorderCompletionInput> input = co_await std::move(confirming);
    if (!input)
        co_return false;
    auto storing = storeCompletion(window, container, *input, order, performer, users);
    co_return co_await std::move(storing);
}

} // namespace vemlok
