/*
 * Builds the column sets for new register rows. Each insert form moves its arguments into the
 * required columns and leaves the rest, rowid included, absent for the caller to set.
 */
#include "data/datasources/local/register_tables.h"

namespace vemlok {

EnergyMetersCompanion EnergyMetersCompanion::insert(QString id, QString companyId, QString propertyId) {
    EnergyMetersCompanion set;
    set.id = std::move(id);
    set.companyId = std::move(companyId);
    set.propertyId = std::move(propertyId);
    return set;
}

EnergyReadingsCompanion EnergyReadingsCompanion::insert(QString id, QString meterId, Timestamp timestamp,
                                                        double value) {
    EnergyReadingsCompanion set;
    set.id = std::move(id);
    set.meterId = std::move(meterId);
    set.timestamp = timestamp;
    set.value = value;
    return set;
}

// The label is required here but not for a meter, because equipments declares that column NOT NULL
// while energy_meters allows NULL.
EquipmentsCompanion EquipmentsCompanion::insert(QString id, QString companyId, QString propertyId,
                                                QString label) {
    EquipmentsCompanion set;
    set.id = std::move(id);
    set.companyId = std::move(companyId);
    set.propertyId = std::move(propertyId);
    set.label = std::move(label);
    return set;
}

// Budget and both dates may stay absent, as their columns accept NULL.
ProjectsCompanion ProjectsCompanion::insert(QString id, QString companyId, QString propertyId, QString name) {
    ProjectsCompanion set;
    set.id = std::move(id);
    set.companyId = std::move(companyId);
    set.propertyId = std::move(propertyId);
    set.name = std::move(name);
    return set;
}

} // namespace vemlok
