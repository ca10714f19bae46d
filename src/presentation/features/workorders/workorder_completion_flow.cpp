#include "presentation/features/workorders/workorder_completion_flow.h"

#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "domain/entities/commit.h"
#include "domain/entities/work_order.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/features/commit/latest_commits_provider.h"
#include "presentation/features/workorders/workorder_completion.h"
#include "presentation/features/workorders/workorder_completion_dialog.h"
#include "presentation/features/workorders/workorders_providers.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/zevivo_vervice_provider.h"
#include "presentation/services/camera_service.h"
#include "presentation/services/compliance_task_service.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/snack_bar.h"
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

std::optional<PropertyWebsiteRecord> recordOf(const PropertyIndex& properties, const QString& propertyId) {
    const auto found = properties.constFind(propertyId);
    return found == properties.constEnd() ? std::nullopt : std::optional(*found);
}

// Files picked on this computer go to the backend first; an attachment with an address is kept.
Task<QList<CompletionAttachment>> uploadLocalAttachments(ProviderContainer& container, QString companyId,
                                                         QList<CompletionAttachment> attachments) {
    const auto store = container.read(commitAttachmentStoreProvider);
    QList<CompletionAttachment> prepared;
    for (CompletionAttachment& attachment : attachments) {
        const QString path = attachment.path.value_or(QString()).trimmed();
        if (!attachment.url.value_or(QString()).trimmed().isEmpty() || path.isEmpty()) {
            prepared.append(std::move(attachment));
            continue;
        }
        auto uploading = store->uploadAttachment(companyId, path, attachment.name);
        const UploadedCommitAttachment uploaded = co_await std::move(uploading);
        prepared.append(
            {.name = uploaded.displayName, .url = uploaded.urlPath, .contentType = uploaded.contentType});
    }
    co_return prepared;
}

// Marks the order's compliance entries done with the completion entry. A failure is swallowed: the
// entry exists, and the entries keep what the status change wrote.
Task<void> syncCompletionToComplianceEntries(ProviderContainer& container, Commit commit, WorkOrder order,
                                             std::optional<QString> performer) {
    try {
        auto loading = container.read(propertyInventoryProvider.future());
        const QList<PropertyWebsiteRecord> records = co_await std::move(loading);
        const auto record = std::find_if(records.begin(), records.end(), [&](const PropertyWebsiteRecord& r) {
            return r.fingerprint == order.propertyId.value();
        });
        if (record == records.end() || record->fingerprint.isEmpty() || !record->rawPayload ||
            !record->rawPayload->is_object())
            co_return;
        const auto entries = record->rawPayload->find("complianceEntries");
        if (entries == record->rawPayload->end() || !entries->is_array())
            co_return;
        std::optional<nlohmann::ordered_json> updated =
            entriesWithCompletion(*entries, order, commit.date, commit.id.value(), performer);
        if (!updated)
            co_return;
        nlohmann::ordered_json payload = *record->rawPayload;
        payload["complianceEntries"] = std::move(*updated);
        const PropertyWebsiteRecord changed =
            record->copyWith({.rawPayload = makeRawPayload(std::move(payload))});
        auto saving = container.read(propertyInventoryStoreProvider)->saveRecord(changed.companyId, changed);
        co_await std::move(saving);
        container.invalidate(propertyInventoryProvider);
    } catch (const std::exception&) {
    }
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

Task<std::optional<WorkorderCompletionInput>>
confirmWorkorderCompletion(QWidget* context, ProviderContainer& container, WorkOrder order,
                           QString propertyLabel, std::optional<PropertyWebsiteRecord> record) {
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
                               : std::nullopt};
    return showAppDialog<WorkorderCompletionInput>(
        context, {.builder = [setup = std::move(setup), cameras = container.read(cameraServiceProvider)](
                                 const OverlayRoute<WorkorderCompletionInput>& route) {
            return new WorkorderCompletionDialog(setup, cameras, route);
        }});
}

Task<void> createCompletionCommit(QWidget* context, ProviderContainer& container,
                                  WorkorderCompletionInput input, WorkOrder order,
                                  CompletionPerformer performer, UserLookup users) {
    const QPointer<QWidget> shown(context);
    try {
        const QString creatorId = resolveCommitCreatorId(performer.userId, order);
        auto uploading = uploadLocalAttachments(container, order.companyId.value(), input.attachments);
        const QList<CompletionAttachment> attachments = co_await std::move(uploading);
        const std::optional<QString> performerLabel = resolvePerformedByLabel(performer, order, users);
        const std::optional<QString> attestedBy = input.attested ? performerLabel : std::nullopt;
        const QString transcript = workorderCompletionTranscript(
            order, attachments, attestedBy, input.instructionText, input.note, performerLabel);
        auto publishing = container.read(zevivoVerviceProvider)
                              ->publishManual(order.companyId.value(), order.propertyId.value(), transcript,
                                              QStringLiteral("arbetsuppgift"), input.performedAt, order.title,
                                              creatorId, CommitDateContext::completed,
                                              {QStringLiteral("arbetsorder"), QStringLiteral("auto")});
        const Commit stored = co_await std::move(publishing);
        auto syncing = syncCompletionToComplianceEntries(container, stored, order, performerLabel);
        co_await std::move(syncing);
        container.invalidate(latestZevivovProvider);
    } catch (const std::exception& error) {
        if (shown)
            showSnackBar(shown, QStringLiteral("Kunde inte skapa commit: ") + failureText(error));
    }
}

Task<bool> runWorkorderCompletionFlow(QWidget* context, WorkOrder order, ProviderContainer& container) {
    const QPointer<QWidget> shown(context);
    const CompletionPerformer performer = currentPerformer(container);
    const UserLookup users = currentUserLookup(container);
    const PropertyIndex properties = currentPropertyIndex(container);
    const std::optional<PropertyWebsiteRecord> record = recordOf(properties, order.propertyId.value());
    const QString propertyLabel = workorderPropertyLabel(order, properties);
    if (isCompletionStatus(order.status)) {
        auto viewing = showCompletedWorkorderDialog(context, container, order, propertyLabel);
        co_await std::move(viewing);
        co_return false;
    }
    auto confirming = confirmWorkorderCompletion(context, container, order, propertyLabel, record);
    const std::optional<WorkorderCompletionInput> input = co_await std::move(confirming);
    if (!input)
        co_return false;
    auto updating = container.read(complianceTaskServiceProvider)
                        ->updateStatus(order, QStringLiteral("done"), input->performedAt);
    co_await std::move(updating);
    container.invalidate(workordersProvider);
    container.invalidate(propertyInventoryProvider);
    if (shown) {
        auto committing = createCompletionCommit(shown, container, *input, order, performer, users);
        co_await std::move(committing);
    }
    co_return true;
}

} // namespace vemlok
