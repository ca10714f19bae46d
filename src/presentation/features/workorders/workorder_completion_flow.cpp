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
                               : std::nullopt,
        .keptInput = container.read(keptCompletionInputsProvider)->find(order.id.value())};
    return showAppDialog<WorkorderCompletionInput>(
        context, {.builder = [setup = std::move(setup), cameras = container.read(cameraServiceProvider)](
                                 const OverlayRoute<WorkorderCompletionInput>& route) {
            return new WorkorderCompletionDialog(setup, cameras, route);
        }});
}

const Provider<std::shared_ptr<KeptCompletionInputs>>
    keptCompletionInputsProvider(QStringLiteral("keptCompletionInputsProvider"),
                                 [](Ref&) { return std::make_shared<KeptCompletionInputs>(); });

void KeptCompletionInputs::keep(const QString& orderId, WorkorderCompletionInput input) {
    m_inputs.insert(orderId, std::move(input));
}

std::optional<WorkorderCompletionInput> KeptCompletionInputs::find(const QString& orderId) const {
    const auto found = m_inputs.constFind(orderId);
    return found == m_inputs.constEnd() ? std::nullopt : std::optional(*found);
}

void KeptCompletionInputs::forget(const QString& orderId) {
    m_inputs.remove(orderId);
}

Task<bool> storeCompletion(QPointer<QWidget> host, ProviderContainer& container,
                           WorkorderCompletionInput input, WorkOrder order, CompletionPerformer performer,
                           UserLookup users) {
    if (!mayComplete(host, container, order))
        co_return false;
    const auto kept = container.read(keptCompletionInputsProvider);
    const std::optional<QString> performerLabel = resolvePerformedByLabel(performer, order, users);
    std::optional<Commit> stored;
    try {
        auto uploading = uploadLocalAttachments(container, order.companyId.value(), input.attachments);
        co_await std::move(uploading);
        const std::optional<QString> attestedBy = input.attested ? performerLabel : std::nullopt;
        const QString transcript = workorderCompletionTranscript(
            order, input.attachments, attestedBy, input.instructionText, input.note, performerLabel);
        auto publishing =
            container.read(zevivoVerviceProvider)
                ->publishManual(order.companyId.value(), order.propertyId.value(), transcript,
                                QStringLiteral("arbetsuppgift"), input.performedAt, order.title,
                                resolveCommitCreatorId(performer.userId, order), CommitDateContext::completed,
                                {QStringLiteral("arbetsorder"), QStringLiteral("auto")});
        stored = co_await std::move(publishing);
    } catch (const std::exception& error) {
        kept->keep(order.id.value(), input);
        if (host)
            showSnackBar(host, QStringLiteral("Kunde inte skapa commit: ") + failureText(error) +
                                   QStringLiteral(". Arbetsuppgiften är inte klarmarkerad; meddelandet och "
                                                  "bilagorna finns kvar till nästa försök."));
        co_return false;
    }
    kept->forget(order.id.value());
    container.invalidate(latestZevivovProvider);
    try {
        auto updating = container.read(complianceTaskServiceProvider)
                            ->updateStatus(order, QStringLiteral("done"), input.performedAt);
        co_await std::move(updating);
    } catch (const std::exception& error) {
        if (host)
            showSnackBar(host, QStringLiteral("Kunde inte spara ändringarna: ") + failureText(error));
        co_return false;
    }
    container.invalidate(workordersProvider);
    container.invalidate(propertyInventoryProvider);
    auto syncing = syncCompletionToComplianceEntries(container, *stored, order, performerLabel);
    co_await std::move(syncing);
    co_return true;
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
