/*
 * Turns column-value sets into parameterised INSERT and UPDATE statements and runs them, and
 * supplies the naming, type-error and binding helpers that reading rows relies on. writeRows
 * checks the sets against the table schema, opens or joins a transaction, then builds, binds and
 * executes a statement for each row; writeColumns builds a single UPDATE and makes no schema
 * check. Building the SQL and binding the values both walk the entries in order and skip the
 * absent ones, and that shared order is what matches a value to its placeholder.
 */
#include "data/datasources/local/sql.h"

#include "core/json/json_errors.h"
#include "data/datasources/local/invalid_data_error.h"
#include "data/datasources/local/schema.h"


#include <map>
#include <memory>
#include <sqlite3.h>

namespace vemlok {

namespace {

// SQLITE_NULL falls to the default, as the four other storage classes have cases of their own.
const char* storedTypeName(int type) {
    switch (type) {
    case SQLITE_INTEGER:
        return "integer";
    case SQLITE_FLOAT:
        return "real";
    case SQLITE_TEXT:
        return "text";
    case SQLITE_BLOB:
        return "blob";
    default:
        return "null";
    }
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += separator;
        text += parts[i];
    }
    return text;
}

// A column fails when it has no entry or an entry without a value. An entry holding NULL counts as
// present and passes, which leaves it to the table's own constraints.
void checkRequired(std::string_view setName, const TableSchema& table, const ColumnEntries& entries) {
    for (const ColumnSchema& column : table.columns) {
        if (!column.requiredOnInsert())
            continue;
        const auto entry =
            std::ranges::find_if(entries, [&](const ColumnEntry& e) { return *e.column == column.name; });
        if (entry == entries.end() || !entry->value) {
            const QString field = entry == entries.end() ? latin1(column.name) : latin1(entry->field);
            throw InvalidDataError(QStringLiteral("%1 cannot be written to %2: %3 is required but absent")
                                       .arg(latin1(setName), latin1(table.name), field));
        }
    }
}

// For a table t with primary key id and the present columns id and source, Update gives "INSERT
// INTO t (id, source) VALUES (?, ?) ON CONFLICT (id) DO UPDATE SET source = excluded.source". Only
// a conflict on the primary key turns into an update; another uniqueness conflict still fails.
std::string insertStatement(const TableSchema& table, const ColumnEntries& entries, OnConflict onConflict) {
    std::vector<std::string> columns;
    std::vector<std::string> updates;
    for (const ColumnEntry& entry : entries) {
        if (!entry.value)
            continue;
        columns.push_back(*entry.column);
        // The key already matches the stored row and rowid is that row's identity, so neither is
        // overwritten on a conflict.
        if (*entry.column != table.primaryKey && *entry.column != "rowid")
            updates.push_back(*entry.column + " = excluded." + *entry.column);
    }
    std::string sql = onConflict == OnConflict::Ignore ? "INSERT OR IGNORE INTO " : "INSERT INTO ";
    sql += std::string(table.name) + " (" + joined(columns, ", ") + ") VALUES (" +
           joined(std::vector<std::string>(columns.size(), "?"), ", ") + ")";
    if (onConflict == OnConflict::Update) {
        sql += " ON CONFLICT (" + std::string(table.primaryKey) + ") DO ";
        // With nothing but the key present there is no column to set, and an empty SET list would
        // be a syntax error.
        sql += updates.empty() ? "NOTHING" : "UPDATE SET " + joined(updates, ", ");
    }
    return sql;
}

// Returns the next free position: two present values take 1 and 2, and 3 comes back for the
// parameters that follow.
int bindPresent(SQLite::Statement& statement, const ColumnEntries& entries) {
    int position = 1;
    for (const ColumnEntry& entry : entries)
        if (entry.value)
            bindValue(statement, position++, *entry.value);
    return position;
}

} // namespace

bool isInTransaction(SQLite::Database& db) {
    // SQLite leaves autocommit mode at BEGIN and returns to it at COMMIT or ROLLBACK, so 0 means a
    // transaction is open, whoever began it.
    return sqlite3_get_autocommit(db.getHandle()) == 0;
}

SqlValue toSqlValue(const QString& value) {
    return value.toStdString();
}

SqlValue toSqlValue(double value) {
    return value;
}

SqlValue toSqlValue(qint64 value) {
    return value;
}

SqlValue toSqlValue(const Timestamp& value) {
    return value.secondsSinceEpoch();
}

void bindValue(SQLite::Statement& statement, int position, const SqlValue& value) {
    std::visit(
        [&](const auto& v) {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::nullptr_t>)
                statement.bind(position);
            else
                statement.bind(position, v);
        },
        value);
}

void bindValues(SQLite::Statement& statement, std::span<const SqlValue> values, int firstPosition) {
    int position = firstPosition;
    for (const SqlValue& value : values)
        bindValue(statement, position++, value);
}

// Works letter by letter, so a leading capital gives a leading underscore and a run such as "URL"
// becomes _u_r_l.
std::string columnName(std::string_view fieldName) {
    std::string name;
    for (char c : fieldName) {
        if (c >= 'A' && c <= 'Z') {
            name += '_';
            name += char(c - 'A' + 'a');
        } else {
            name += c;
        }
    }
    return name;
}

void throwColumnTypeError(std::string_view column, const char* expected, int storedType) {
    throw TypeError(
        QStringLiteral("type error: column \"%1\" expected %2, got %3")
            .arg(latin1(column), QLatin1String(expected), QLatin1String(storedTypeName(storedType))));
}

// The match is exact, case included, and the first of several equal names wins; prefix "d" and
// column "unit_id" look for "d.unit_id".
int columnIndex(const SQLite::Statement& statement, std::string_view prefix, const std::string& column) {
    const std::string wanted = prefix.empty() ? column : std::string(prefix) + "." + column;
    for (int i = 0; i < statement.getColumnCount(); ++i)
        if (wanted == statement.getColumnName(i))
            return i;
    throw TypeError(QStringLiteral("type error: column \"%1\" is missing from the result")
                        .arg(QString::fromStdString(wanted)));
}

void writeRows(SQLite::Database& db, std::string_view setName, std::string_view tableName,
               std::span<const ColumnEntries> rows, OnConflict onConflict) {
    const TableSchema& table = schema::table(tableName);
    for (const ColumnEntries& row : rows)
        checkRequired(setName, table, row);
    // The statements belong to the lambda, so they are finalised before a transaction opened here
    // commits.
    inTransaction(db, [&] {
        std::map<std::string, std::unique_ptr<SQLite::Statement>> statements;
        for (const ColumnEntries& row : rows) {
            std::string sql = insertStatement(table, row, onConflict);
            // Equal SQL text means the same present columns, so after a reset bindPresent
            // overwrites each parameter and no value carries over from the previous row.
            auto& statement = statements[sql];
            if (!statement)
                statement = std::make_unique<SQLite::Statement>(db, sql);
            else
                statement->reset();
            bindPresent(*statement, row);
            statement->exec();
        }
    });
}

int writeColumns(SQLite::Database& db, std::string_view tableName, const ColumnEntries& values,
                 std::string_view where, std::span<const SqlValue> whereValues) {
    std::vector<std::string> assignments;
    for (const ColumnEntry& entry : values)
        if (entry.value)
            assignments.push_back(*entry.column + " = ?");
    // An UPDATE needs at least one assignment, so a set with nothing present changes no rows and
    // prepares no statement.
    if (assignments.empty())
        return 0;
    SQLite::Statement statement(db, "UPDATE " + std::string(tableName) + " SET " + joined(assignments, ", ") +
                                        " WHERE " + std::string(where));
    // The condition's placeholders come after those of SET: with two assignments its values are
    // bound from position 3.
    bindValues(statement, whereValues, bindPresent(statement, values));
    return statement.exec();
}

} // namespace vemlok
