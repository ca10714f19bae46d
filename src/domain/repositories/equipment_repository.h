#pragma once

namespace vemlok {

struct Equipment;
template <typename T>
class Task;

// The equipment installed in properties.
class EquipmentRepository {
public:
    virtual ~EquipmentRepository() = default;

    virtual Task<Equipment> save(Equipment item) = 0;
};

} // namespace vemlok
