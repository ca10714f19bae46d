#pragma once

#include "shared/rbac/rbac.h"
#include "shared/services/property/property_models.h"

#include <QList>
#include <QString>

namespace vemlok::inventory_import {

// Whether the user may fill the company's inventory from a file or a web page. What an import adds
// lies outside any property limit, so a user limited to some properties may not.
bool mayImportInventory(const RbacContext& context, const QString& companyId);

// What is said in place of the import controls to a user who may not import.
QString refusedInventoryImportText();

// Whether the user may remove every property of the company ("Ta bort alla"). The removal takes the
// company-wide record along, and with it the company's checks and default assignee rules: a user who
// may not change those may not remove it while it holds them. `inventory` is the inventory as last
// loaded; the company-wide record is looked up in it.
bool mayClearInventory(const RbacContext& context, const QString& companyId,
                       const QList<PropertyWebsiteRecord>& inventory);

// Whether the user may remove this one record ("Hantera lista"): a property the user keeps the
// inventory of; the company-wide record, with its checks and rules, as for "Ta bort alla".
bool mayRemoveRecord(const RbacContext& context, const PropertyWebsiteRecord& record);

} // namespace vemlok::inventory_import
