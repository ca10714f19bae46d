/*
 * Carries out what the user does to a row of the work order list. The two entry functions turn a
 * tick or a menu choice into a status and a flag for whether completion details are needed, or
 * into a deletion. applyStatus() finishes a half-stored completion first; otherwise it runs the
 * completion flow, or checks the backend for a conflicting status and then writes. Messages after
 * a wait go through a guarded pointer to the window, because the list may be gone by then. A
 * successful write here makes the work orders and the property inventory load again.
 */
#include "presentation/features/workorders/workorder_actions.h"

#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "presentation/features/admin/admin_dialogs.h"
#include "presentation/features/workorders/workorder_completion.h"
#include "presentation/features/workorders/workorder_vocabulary.h"
#include "presentation/features/workorders/workorders_providers.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/services/compliance_task_service.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/dialog_frame.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/snack_bar.h"
#include "shared/services/auth/user_records.h"
#include "shared/services/network/write_path.h"
#include "shared/services/property/property_models.h"

#include <QPointer>
#include <QPushButton>

namespace vemlok {
namespace {

// Answers through its route: true to delete, false to keep. The buttons capture the route by
// value, since the constructor's parameter is gone when they are clicked.
class DeleteWorkorderConfirmation final : public DialogFrame {
public:
    DeleteWorkorderConfirmation(const QString& title, OverlayRoute<bool> route)
        : DialogFrame(QStringLiteral("Ta bort uppgift")) {
        setObjectName(QStringLiteral("workorderDeleteDialog"));
        addMessage(QStringLiteral("Vill du ta bort \"") + title + QStringLiteral("\"?"));
        QPushButton* cancel = addAction(QStringLiteral("Avbryt"));
        cancel->setObjectName(QStringLiteral("workorderDeleteCancel"));
        connect(cancel, &QPushButton::clicked, this, [route] { route.pop(false); });
        QPushButton* confirm = addAction(QStringLiteral("Ta bort"), ButtonKind::filled);
        confirm->setObjectName(QStringLiteral("workorderDeleteConfirm"));
        connect(confirm, &QPushButton::clicked, this, [route] { route.pop(true); });
    }
};

void refreshAfterChange(ProviderContainer& container) {
    container.invalidate(workordersProvider);
    container.invalidate(propertyInventoryProvider);
}

// Told by the window: the list may have been left while the change was on its way. A change that may
// have been stored is not told as failed; the list is read again to show what the backend holds.
void reportSaveFailure(const QPointer<QWidget>& window, ProviderContainer& container,
                       const std::exception& error) {
    // The pointer form of dynamic_cast gives null for other errors instead of throwing, so this
    // only tells the two cases apart.
    const bool unknown = dynamic_cast<const WriteOutcomeUnknown*>(&error) != nullptr;
    if (unknown)
        refreshAfterChange(container);
    // Only the message depends on the window; the reload above happens even when nobody is left to
    // read it.
    if (window)
        showSnackBar(window, (unknown ? QStringLiteral("Ändringen skickades, men ")
                                      : QStringLiteral("Kunde inte spara ändringarna: ")) +
                                 failureText(error));
}

// Whether the status may be stored over the order as the backend holds it: when someone else
// changed its status since the list showed it, the user is asked, and "Avbryt" shows theirs.
Task<bool> statusStillAsShown(QPointer<QWidget> window, ProviderContainer& container, WorkOrder shown,
                              QString status) {
    auto reading = currentOrder(container, shown);
    const WorkOrder latest = co_await std::move(reading);
    // Both sides are normalised before they are compared, so two spellings of one status are not
    // taken for a conflict. When the order cannot be read, currentOrder() gives back the shown
    // one, and the change goes ahead without a question.
    const QString theirs = normalizeWorkorderStatus(latest.status.value_or(QString()));
    // The second test covers someone else having made the same change. With "done" shown and
    // "open" wanted, a backend that holds "open" raises no question, while one that holds a third
    // status does.
    if (theirs == normalizeWorkorderStatus(shown.status.value_or(QString())) ||
        theirs == normalizeWorkorderStatus(status))
        co_return true;
    // Nobody can be asked any more, so the other person's status is left alone.
    if (!window)
        co_return false;
    // A copy that serves only to get the label of the wanted status for the question; it is never
    // stored.
    WorkOrder wanted = shown;
    wanted.status = status;
    auto asking =
        confirm(window, sameFieldsQuestion(QStringLiteral("workorderStatusConflictDialog"),
                                           QStringLiteral("Ändra status"),
                                           conflictLine(QStringLiteral("Status"), swedishStatusLabel(latest),
                                                        swedishStatusLabel(wanted))));
    const bool replace = co_await std::move(asking);
    if (!replace)
        container.invalidate(workordersProvider);
    co_return replace;
}

// Stores the status; a completion asks for its details first and is stored with its journal entry.
Task<void> applyStatus(QWidget* context, ProviderContainer& container, WorkorderRow row, QString status,
                       bool needsCompletion) {
    // The list may be left while the change is on its way; what follows goes through the window.
    const QPointer<QWidget> window(context->window());
    // A completion whose entry is stored is finished first, whatever the row shows now.
    if (co_await hasUnfinishedCompletion(container, row.order.id.value())) {
        auto finishing = finishCompletion(window, container, row.order);
        co_await std::move(finishing);
        // Ends here whatever was asked for: the requested status is not applied on top of the
        // finished completion.
        co_return;
    }
    if (needsCompletion) {
        // Must stay alive while found is used, which points into it; the record is copied out, and
        // a property that is not in the index gives none.
        const PropertyIndex properties = currentPropertyIndex(container);
        const auto found = properties.constFind(row.order.propertyId.value());
        const std::optional<PropertyWebsiteRecord> record =
            found == properties.constEnd() ? std::nullopt : std::optional(*found);
        // Taken before the dialog is awaited, so the completion names the user who began it even
        // if the session changes while the dialog is open.
        const CompletionPerformer performer = currentPerformer(container);
        const UserLookup users = currentUserLookup(container);
        auto confirming = confirmWorkorderCompletion(window, container, row.order, row.propertyLabel, record);
        const std::optional<WorkorderCompletionInput> input = co_await std::move(confirming);
        if (!input)
            co_return;
        // Needs no try block or reload here: storeCompletion() tells its failures itself and never
        // throws, and its result is not needed.
        auto storing = storeCompletion(window, container, *input, row.order, performer, users);
        co_await std::move(storing);
        co_return;
    }
    if (!co_await statusStillAsShown(window, container, row.order, status))
        co_return;
    try {
        auto updating = container.read(complianceTaskServiceProvider)->updateStatus(row.order, status);
        co_await std::move(updating);
    } catch (const std::exception& error) {
        reportSaveFailure(window, container, error);
        co_return;
    }
    refreshAfterChange(container);
}

Task<void> deleteAfterConfirmation(QWidget* context, ProviderContainer& container, WorkOrder order) {
    const QPointer<QWidget> window(context->window());
    auto asking =
        showAppDialog<bool>(context, {.builder = [title = order.title](const OverlayRoute<bool>& route) {
                                return new DeleteWorkorderConfirmation(title, route);
                            }});
    // A dialog closed without an answer gives no value, which counts as no.
    if (!(co_await std::move(asking)).value_or(false))
        co_return;
    try {
        auto deleting = container.read(complianceTaskServiceProvider)->deleteWorkOrder(order);
        co_await std::move(deleting);
    } catch (const std::exception& error) {
        reportSaveFailure(window, container, error);
        co_return;
    }
    refreshAfterChange(container);
}

} // namespace

Task<void> toggleWorkorder(QWidget* context, ProviderContainer& container, WorkorderRow row, bool checked) {
    // Ticking a row that is already done asks for no details and takes the plain status path.
    // Worked out before the row is moved away below.
    const bool needsCompletion = checked && !row.isDone;
    const QString status = checked ? QStringLiteral("done") : QStringLiteral("open");
    return applyStatus(context, container, std::move(row), status, needsCompletion);
}

Task<void> chooseWorkorderMenuValue(QWidget* context, ProviderContainer& container, WorkorderRow row,
                                    QString value) {
    // Taken out first because it is an action and not a status, and must not reach the
    // normalisation.
    if (value == u"delete")
        return deleteAfterConfirmation(context, container, row.order);
    const QString status = normalizeWorkorderStatus(value);
    // Details are asked for only on the step into completion: "done" chosen for an open order
    // needs them, "done" for one already complete does not.
    const bool needsCompletion = isCompletionStatus(status) && !isCompletionStatus(row.order.status);
    return applyStatus(context, container, std::move(row), status, needsCompletion);
}

} // namespace vemlok
