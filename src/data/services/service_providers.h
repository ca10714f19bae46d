#pragma once

#include "core/providers/provider.h"

#include <memory>

namespace vemlok {

class DataStatsService;
class ReindexService;

// The statistics of the run: always the backend's, with the local counts as the fall-back,
// whatever the backend base URL holds.
extern const Provider<std::shared_ptr<DataStatsService>> dataStatsServiceProvider;
// The local reindex with the run's text recognition.
extern const Provider<std::shared_ptr<ReindexService>> reindexServiceProvider;

} // namespace vemlok
