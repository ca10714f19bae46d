#include "presentation/features/admin/users/property_manager/property_manager_actions.h"

#include "core/async/task.h"

namespace vemlok::property_manager {

// Placeholder until the manager lands: the actions do nothing yet.
void showManualPropertyDialog(AdminConsole&, QWidget*) {}

void openPropertyManager(AdminConsole&, QList<PropertyWebsiteRecord>, QWidget*) {}

Task<void> clearPropertyInventory(AdminConsole&, QWidget*) {
    co_return;
}

} // namespace vemlok::property_manager
