#pragma once

#include <QString>

#include <optional>

namespace vemlok {

struct DataStats;
template <typename T>
class Task;

// How many records of each kind are stored.
class DataStatsService {
public:
    virtual ~DataStatsService() = default;

    // The counts of one company, or of all companies when the id is none or blank.
    virtual Task<DataStats> getStats(std::optional<QString> companyId) = 0;
};

} // namespace vemlok
