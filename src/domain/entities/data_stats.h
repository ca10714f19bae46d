#pragma once

#include <QtGlobal>

namespace vemlok {

// The number of stored records of each kind, for one company or for all.
struct DataStats final {
    qint64 zevivov = 0;
    qint64 documents = 0;
    qint64 workorders = 0;
    qint64 equipments = 0;
    qint64 projects = 0;
    qint64 energyReadings = 0;

    friend bool operator==(const DataStats&, const DataStats&) = default;
};

} // namespace vemlok
