#pragma once

#include "domain/repositories/equipment_repository.h"

namespace vemlok {

class AppDatabase;

// Equipment, kept only in the local database.
class LocalEquipmentRepository final : public EquipmentRepository {
public:
    explicit LocalEquipmentRepository(AppDatabase& database);

    // A plain insert: an id that is already stored fails.
    Task<Equipment> save(Equipment item) override;

private:
    AppDatabase& m_database;
};

} // namespace vemlok
