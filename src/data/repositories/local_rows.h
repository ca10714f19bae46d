#pragma once

// What the local repositories share. Included only by their source files.

#include "core/async/task.h"
#include "data/datasources/local/app_database.h"
#include "data/datasources/local/sql.h"
#include "data/repositories/id_text.h"

namespace vemlok {

// Inserts one row and gives back the entity it was made from.
template <typename Entity, FieldRecord Set>
Task<Entity> insertAndReturn(AppDatabase& database, Set set, Entity entity) {
    auto inserted = database.run([set = std::move(set)](SQLite::Database& db) { insertRow(db, set); });
    co_await std::move(inserted);
    co_return entity;
}

} // namespace vemlok
