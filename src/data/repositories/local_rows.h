#pragma once

// What the local repositories share. Included only by their source files.

#include "core/async/task.h"
#include "data/datasources/local/app_database.h"
#include "data/datasources/local/sql.h"
#include "data/repositories/id_text.h"

#include <QList>

namespace vemlok {

// Every row of the statement as a record, mapped by fn.
template <FieldRecord Record, typename Fn>
auto readRecords(SQLite::Statement& statement, Fn fn) {
    QList<std::invoke_result_t<Fn&, const Record&>> results;
    const RecordReader<Record> reader(statement);
    while (statement.executeStep())
        results.append(fn(reader.read()));
    return results;
}

// Inserts one row and gives back the entity it was made from.
template <typename Entity, FieldRecord Set>
Task<Entity> insertAndReturn(AppDatabase& database, Set set, Entity entity) {
    auto inserted = database.run([set = std::move(set)](SQLite::Database& db) { insertRow(db, set); });
    co_await std::move(inserted);
    co_return entity;
}

} // namespace vemlok
