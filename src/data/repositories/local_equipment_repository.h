#pragma once

#include "domain/repositories/equipment_repository.h"

#include <memory>

namespace vemlok {

class AppDatabase;

// Equipment, kept only in the local database.
class LocalEquipmentRepository final : public EquipmentRepository {
public:
    explicit LocalEquipmentRepository(std::shared_ptr<AppDatabase> database);

    // A plain insert: an id that is already stored fails.
    Task<Equipment> save(Equipment item) override;

private:
    std::shared_ptr<AppDatabase> m_database;
};

} // namespace vemlok
