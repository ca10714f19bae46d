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
#include "shared/services/property/property_inventory_store.h"
#include "shared/services/property/property_models.h"

#include <QPointer>

#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

std::optional<PropertyWebsiteRecord> recordOf(const PropertyIndex& properties, const QString& propertyId) {
    const auto found = properties.constFind(propertyId);
    return found == properties.constEnd() ? std::nullopt : std::optional(*found);
}

// Files picked on this computer go to the backend first; an attachment with an address is kept. Each
// upload replaces its attachment at once, so that a retry after a failure does not send it again.
Task<void> uploadLocalAttachments(ProviderContainer& container, QString companyId,
                                  QList<CompletionAttachment>& attachments) {
    const auto store = container.read(commitAttachmentStoreProvider);
    for (CompletionAttachment& attachment : attachments) {
        const QString path = attachment.path.value_or(QString()).trimmed();
        if (!attachment.url.value_or(QString()).trimmed().isEmpty() || path.isEmpty())
            continue;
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

// The completion entry of the order that someone wrote on the backend, the latest one; none when
// it cannot be found.
Task<std::optional<Commit>> findCompletionEntry(ProviderContainer& container, WorkOrder order) {
    const QString closing = QStringLiteral("Arbetsuppgift \"") + stripComplianceTags(order.title) +
                            QStringLiteral("\" avslutades.");
    std::optional<Commit> latest;
    try {
        auto reading =
            container.read(commitRepositoryProvider)->byProperty(order.propertyId, order.companyId);
        for (const Commit& entry : co_await std::move(reading))
            if (entry.tags.value_or(QStringList()).contains(QStringLiteral("arbetsorder")) &&
                entry.transcript.value_or(QString()).contains(closing) &&
                (!latest || entry.date > latest->date))
                latest = entry;
    } catch (const std::exception&) {
        // Who did it is then not told.
    }
    co_return latest;
}

// "Arbetsuppgiften är redan klarmarkerad av <namn> <datum>. Ingenting sparades."
QString alreadyCompletedText(const std::optional<Commit>& entry, const UserLookup& users) {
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
    QString text = QStringLiteral("Arbetsuppgiften är redan klarmarkerad");
    text += who.isEmpty() ? QStringLiteral(" av en annan användare") : QStringLiteral(" av ") + who;
    if (!when.isEmpty())
        text += QStringLiteral(" den ") + when;
    return text + QStringLiteral(". Ingenting sparades.");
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

QString ownerOf(ProviderContainer& container) {
    return currentPerformer(container).userId.value_or(QString());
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
// backend's own state still rules out a second entry within the run.
Task<void> keepProgress(ProviderContainer& container, QString orderId, CompletionProgress progress) {
    PendingWrite write{.kind = completionKind,
                       .ownerId = ownerOf(container),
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

Task<void> forgetProgress(ProviderContainer& container, QString orderId) {
    try {
        auto forgetting =
            container.read(pendingWriteStoreProvider)->forget(completionKind, ownerOf(container), orderId);
        co_await std::move(forgetting);
    } catch (const std::exception& error) {
        logNamed(QStringLiteral("WorkorderCompletion"),
                 QStringLiteral("event=progress_not_forgotten error=") + QString::fromUtf8(error.what()));
    }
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
    progress.entryId = requireString(json, "entryId");
    if (const Json* entry = optionalObject(json, "entry"))
        progress.entry = StoredCompletionEntry{.id = requireString(*entry, "id"),
                                               .date = requireTimestamp(*entry, "date")};
    progress.statusStored = requireBool(json, "statusStored");
    return progress;
}

Task<std::optional<CompletionProgress>> keptCompletion(ProviderContainer& container, QString orderId) {
    auto finding =
        container.read(pendingWriteStoreProvider)->find(completionKind, ownerOf(container), orderId);
    const std::optional<PendingWrite> kept = co_await std::move(finding);
    if (!kept)
        co_return std::nullopt;
    try {
        co_return CompletionProgress::fromJson(kept->state);
    } catch (const std::exception& error) {
        // What was kept cannot be read back: the completion starts afresh.
        logNamed(QStringLiteral("WorkorderCompletion"),
                 QStringLiteral("event=unreadable_progress error=") + QString::fromUtf8(error.what()));
    }
    co_return std::nullopt;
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

// The steps of a completion that the backend does not hold yet, in order: the files, the entry, the
// status and the write-back into the compliance entries. What each step stored is kept at once, so
// that after a failure the next attempt starts at the step that failed; the message names what is
// stored and what is not.
Task<bool> storeRemainingSteps(QPointer<QWidget> host, ProviderContainer& container,
                               CompletionProgress progress, WorkOrder order,
                               std::optional<QString> performerLabel, QString creatorId) {
    const QString orderId = order.id.value();
    const auto tell = [&](const QString& text) {
        if (host)
            showSnackBar(host, text);
    };
    if (!progress.entry) {
        std::optional<QString> failure;
        try {
            auto uploading =
                uploadLocalAttachments(container, order.companyId.value(), progress.input.attachments);
            co_await std::move(uploading);
            co_await keepProgress(container, orderId, progress);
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
        } catch (const std::exception& error) {
            failure = failureText(error);
        }
        // What was uploaded so far is kept for the next attempt, also after a failure.
        co_await keepProgress(container, orderId, progress);
        if (failure) {
            tell(
                QStringLiteral("Kunde inte skapa commit: ") + *failure +
                QStringLiteral(". Arbetsuppgiften är inte klarmarkerad; meddelandet och bilagorna finns kvar "
                               "till nästa försök."));
            co_return false;
        }
        container.invalidate(latestZevivovProvider);
    }
    const auto service = container.read(complianceTaskServiceProvider);
    bool statusInEntries = false;
    if (!progress.statusStored) {
        try {
            auto updating = service->updateStatus(order, QStringLiteral("done"), progress.input.performedAt);
            co_await std::move(updating);
            statusInEntries = true;
        } catch (const LinkedEntriesNotSaved&) {
            // The status is stored; the write-back below tries the entries again.
        } catch (const std::exception& error) {
            tell(
                QStringLiteral("Kunde inte klarmarkera arbetsuppgiften: ") + failureText(error) +
                QStringLiteral(". Commiten är sparad, men arbetsuppgiften är inte klarmarkerad; nästa försök "
                               "slutför den utan en ny commit."));
            co_return false;
        }
        progress.statusStored = true;
        co_await keepProgress(container, orderId, progress);
        container.invalidate(workordersProvider);
    }
    bool written = false;
    try {
        if (!statusInEntries) {
            auto writing =
                service->writeStatusIntoEntries(order, QStringLiteral("done"), progress.input.performedAt);
            co_await std::move(writing);
        }
        auto completing = writeCompletionIntoEntries(container, *progress.entry, order, performerLabel);
        written = co_await std::move(completing);
    } catch (const std::exception&) {
    }
    container.invalidate(propertyInventoryProvider);
    if (!written) {
        tell(QStringLiteral("Commiten är sparad och arbetsuppgiften klarmarkerad, men complianceposten kunde "
                            "inte sparas på servern. Nästa försök slutför den utan en ny commit."));
        co_return false;
    }
    co_await forgetProgress(container, orderId);
    co_return true;
}

} // namespace

Task<bool> storeCompletion(QPointer<QWidget> host, ProviderContainer& container,
                           WorkorderCompletionInput input, WorkOrder order, CompletionPerformer performer,
                           UserLookup users) {
    if (!mayComplete(host, container, order))
        co_return false;
    // Started again while it runs, from another window or from the dialog opened anew, a completion
    // would write a second entry: the first goes on alone.
    const std::optional<RunningWrites::Claim> turn =
        container.read(runningWritesProvider)->claim(completionKind, order.id.value());
    if (!turn) {
        if (host)
            showSnackBar(host, completionRunningText);
        co_return false;
    }
    auto finding = keptCompletion(container, order.id.value());
    std::optional<CompletionProgress> progress = co_await std::move(finding);
    if (!progress)
        progress = CompletionProgress{.entryId = newEntryId()};
    if (!progress->entry) {
        progress->input = std::move(input);
        // From here on a restart finds what was entered and the entry's id, and so does another
        // process of this user's that completes the order meanwhile: both send the one entry.
        co_await keepProgress(container, order.id.value(), *progress);
        // Someone else may have completed the order since it was shown.
        auto reading = currentOrder(container, order);
        if (const WorkOrder current = co_await std::move(reading); isCompletionStatus(current.status)) {
            auto searching = findCompletionEntry(container, order);
            const std::optional<Commit> entry = co_await std::move(searching);
            co_await forgetProgress(container, order.id.value());
            container.invalidate(workordersProvider);
            if (host)
                showSnackBar(host, alreadyCompletedText(entry, users));
            co_return false;
        }
    }
    auto storing = storeRemainingSteps(host, container, *std::move(progress), order,
                                       resolvePerformedByLabel(performer, order, users),
                                       resolveCommitCreatorId(performer.userId, order));
    co_return co_await std::move(storing);
}

Task<bool> finishCompletion(QPointer<QWidget> host, ProviderContainer& container, WorkOrder order) {
    auto storing = storeCompletion(host, container, {}, std::move(order), currentPerformer(container),
                                   currentUserLookup(container));
    co_return co_await std::move(storing);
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
