/*
 * Fills a row from a piece of equipment, inserts it and returns the entity that was passed in,
 * without reading the row back.
 */
#include "data/repositories/local_equipment_repository.h"

#include "data/datasources/local/register_tables.h"
#include "data/repositories/local_rows.h"
#include "domain/entities/equipment.h"

namespace vemlok {

LocalEquipmentRepository::LocalEquipmentRepository(std::shared_ptr<AppDatabase> database)
    : m_database(std::move(database)) {}

Task<Equipment> LocalEquipmentRepository::save(Equipment item) {
    auto set = EquipmentsCompanion::insert(item.id.value(), item.companyId.value(), item.propertyId.value(),
                                           item.label);
    // The fields that insert does not take are copied here, before item is moved into
    // insertAndReturn.
    set.unitId = idText(item.unitId);
    set.category = item.category;
    set.serialNumber = item.serialNumber;
    set.installedAt = item.installedAt;
    return insertAndReturn(*m_database, std::move(set), std::move(item));
}

} // namespace vemlok
