#pragma once

#include "core/providers/provider.h"

#include <memory>

namespace vemlok {

class AppDatabase;

// The one local database of the process; tests override it with a database in a temporary file.
extern const Provider<std::shared_ptr<AppDatabase>> appDatabaseProvider;

} // namespace vemlok
