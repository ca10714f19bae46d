#include "data/datasources/local/app_database_provider.h"

#include "data/datasources/local/app_database.h"

namespace vemlok {

const Provider<std::shared_ptr<AppDatabase>>
    appDatabaseProvider(QStringLiteral("appDatabaseProvider"), [](Ref&) {
        // The process-wide instance is never destroyed, so the pointer does not own it.
        return std::shared_ptr<AppDatabase>(&AppDatabase::instance(), [](AppDatabase*) {});
    });

} // namespace vemlok
