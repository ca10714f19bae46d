/*
 * Opens the overlays that add, list and clear a company's property records, and reports how they
 * end. The two functions that open an overlay read what they need from the console at once, start
 * a coroutine and return without waiting for it, while the clearing is a task its caller awaits.
 * Widgets are held in QPointer across the waits, so that a console closed meanwhile is noticed
 * before a message is shown. After a clearing the inventory provider is invalidated, so that its
 * readers fetch the records anew.
 */
#include "presentation/features/admin/users/property_manager/property_manager_actions.h"

#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "presentation/features/admin/admin_dialogs.h"
#include "presentation/features/admin/users/admin_console.h"
#include "presentation/features/admin/users/inventory_import/inventory_rights.h"
#include "presentation/features/admin/users/property_manager/manual_property_dialog.h"
#include "presentation/features/admin/users/property_manager/property_manager_rules.h"
#include "presentation/features/admin/users/property_manager/property_manager_sheet.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/snack_bar.h"
#include "shared/services/property/property_inventory_store.h"

#include <QPointer>

namespace vemlok::property_manager {
namespace {

// The id and the widget are taken by value because the coroutine goes on after its caller has
// returned; the container is only referenced and has to outlive the dialog.
Task<void> runManualPropertyDialog(ProviderContainer& container, QString companyId,
                                   QPointer<QWidget> console) {
    auto asking = showAppDialog<bool>(
        console, {.builder =
                      [&container, companyId, console](const OverlayRoute<bool>& route) {
                          return new ManualPropertyDialog(container, companyId, console, route);
                      },
                  .barrierDismissible = false});
    // A dialog closed without a result gives an empty optional, which counts as not saved. The
    // console is tested again here, since it may have been destroyed while the dialog was open.
    const std::optional<bool> saved = co_await std::move(asking);
    if (saved.value_or(false) && console)
        showSnackBar(console, QStringLiteral("Fastighet sparad."));
}

Task<void> runPropertyManager(ProviderContainer& container, QList<PropertyWebsiteRecord> records,
                              QPointer<QWidget> console) {
    const auto store = container.read(propertyInventoryStoreProvider);
    const RbacContext user = *container.read(rbacProvider);
    // Captures the container alone and not the sheet, so the sheet can hand it to work that ends
    // after it has closed.
    const std::function<void()> changed = [&container] { container.invalidate(propertyInventoryProvider); };
    auto showing = showAppModalBottomSheet<void>(
        console, {.builder =
                      [sorted = sortedByName(std::move(records)), user, store, changed,
                       console](const OverlayRoute<void>&) {
                          return new PropertyManagerSheet(sorted, user, store, changed, console);
                      },
                  .isScrollControlled = true,
                  .heightFraction = 0.85});
    co_await std::move(showing);
}

} // namespace

void showManualPropertyDialog(AdminConsole& console, QWidget* context) {
    runManualPropertyDialog(console.container(), console.selectedCompanyId(), context).detach();
}

void openPropertyManager(AdminConsole& console, QList<PropertyWebsiteRecord> records, QWidget* context) {
    runPropertyManager(console.container(), std::move(records), context).detach();
}

Task<void> clearPropertyInventory(AdminConsole& console, QWidget* context) {
    const QPointer<QWidget> shown(context);
    ProviderContainer& container = console.container();
    // Read before the question is asked: the company named in the message is the one cleared, even
    // if another is selected while the dialog is open.
    const QString companyId = console.selectedCompanyId();
    // Every property of the company goes, also those a user limited to some of them may not reach, and
    // the company's checks and rules with them.
    if (!inventory_import::mayClearInventory(console.granter(), companyId, console.inventory())) {
        showSnackBar(context, QStringLiteral("Behörighet saknas för att ta bort alla fastigheter."));
        co_return;
    }
    auto asking = confirm(context, {.objectName = QStringLiteral("clearInventoryDialog"),
                                    .title = QStringLiteral("Ta bort alla fastigheter?"),
                                    .message = QStringLiteral("Alla importerade fastigheter för ") +
                                               companyId + QStringLiteral(" tas bort permanent."),
                                    .confirmText = QStringLiteral("Ta bort"),
                                    .destructive = true});
    const bool confirmed = co_await std::move(asking);
    // A console that went away during the question counts as a no, and nothing is removed.
    if (!confirmed || !shown)
        co_return;
    try {
        auto clearing = container.read(propertyInventoryStoreProvider)->clear(companyId);
        co_await std::move(clearing);
        // Only the properties go: the unit inventory stays as it is.
        container.invalidate(propertyInventoryProvider);
        // The provider was invalidated above whether or not the console still exists; only the
        // message depends on it.
        if (shown)
            showSnackBar(shown,
                         QStringLiteral("Alla fastigheter för ") + companyId + QStringLiteral(" togs bort."));
    } catch (const std::exception& error) {
        if (shown)
            showSnackBar(shown, QStringLiteral("Kunde inte ta bort inventeringen: ") + failureText(error));
    }
}

} // namespace vemlok::property_manager
