#pragma once

#include "shared/services/property/property_models.h"

#include <QList>

class QWidget;

namespace vemlok {
class AdminConsole;
template <typename T>
class Task;
} // namespace vemlok

namespace vemlok::property_manager {

// The three actions of the inventory section that act directly on the selected company's property
// records. `context` is the console widget the dialogs and messages belong to; work that completes
// after it is gone changes nothing and shows nothing.

// "Lägg till fastighet": the manual property dialog for the console's selected company.
void showManualPropertyDialog(AdminConsole& console, QWidget* context);

// "Hantera lista": the property manager sheet over a copy of these records.
void openPropertyManager(AdminConsole& console, QList<PropertyWebsiteRecord> records, QWidget* context);

// "Ta bort alla": asks, then removes every property of the selected company. Ends once that is done,
// failed or declined; the caller shows its progress meanwhile.
Task<void> clearPropertyInventory(AdminConsole& console, QWidget* context);

} // namespace vemlok::property_manager
