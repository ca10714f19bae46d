#pragma once

// The typed layer over SQLiteCpp that the database sources share: transactions, bound values,
// records read from result rows by column name, and column-value sets written as rows. Include it
// only in source files.

#include "core/text/utf8_text.h"
#include "core/values/field_list.h"
#include "data/datasources/local/column_value.h"

#include <QList>

#include <SQLiteCpp/SQLiteCpp.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vemlok {

bool isInTransaction(SQLite::Database& db);

// Runs fn in a transaction of its own, or inside the one already open on the connection; a
// failure rolls the own transaction back.
template <typename Fn>
auto inTransaction(SQLite::Database& db, Fn&& fn) -> std::invoke_result_t<Fn&> {
    if (isInTransaction(db))
        return fn();
    SQLite::Transaction transaction(db);
    if constexpr (std::is_void_v<std::invoke_result_t<Fn&>>) {
        fn();
        transaction.commit();
    } else {
        auto result = fn();
        transaction.commit();
        return result;
    }
}

// A statement parameter. Texts travel as UTF-8; a date is bound in its stored form, whole
// seconds since 1970 (the fraction dropped).
using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

SqlValue toSqlValue(const QString& value);
SqlValue toSqlValue(double value);
SqlValue toSqlValue(qint64 value);
SqlValue toSqlValue(const Timestamp& value);
template <typename T>
SqlValue toSqlValue(const std::optional<T>& value) {
    return value ? toSqlValue(*value) : SqlValue(nullptr);
}

void bindValue(SQLite::Statement& statement, int position, const SqlValue& value);
// Binds the values to the positional parameters from `firstPosition` on.
void bindValues(SQLite::Statement& statement, std::span<const SqlValue> values, int firstPosition = 1);

// The column of a field: its name in snake case ("companyId" is company_id).
std::string columnName(std::string_view fieldName);

template <typename F>
struct FieldType;
template <typename Owner, typename T>
struct FieldType<Field<Owner, T>> {
    using type = T;
};

template <FieldRecord Record>
using FieldTuple = decltype(Record::fields());

template <FieldRecord Record, std::size_t I>
using FieldTypeAt = typename FieldType<std::tuple_element_t<I, FieldTuple<Record>>>::type;

template <FieldRecord Record>
inline constexpr std::size_t fieldCount = std::tuple_size_v<FieldTuple<Record>>;

template <FieldRecord Record>
const std::array<std::string, fieldCount<Record>>& columnNames() {
    static const auto names = std::apply(
        [](const auto&... fields) {
            return std::array<std::string, fieldCount<Record>>{columnName(fields.name)...};
        },
        Record::fields());
    return names;
}

[[noreturn]] void throwColumnTypeError(std::string_view column, const char* expected, int storedType);

// The value of one column of the current row, whose stored type is `type`. A NULL or a value of
// another kind in a column that must hold one raises TypeError. Dates read back as local time.
template <typename T>
T readColumn(const SQLite::Column& value, int type, std::string_view column) {
    if constexpr (isOptional<T>) {
        if (type == SQLite::Null)
            return std::nullopt;
        return readColumn<typename T::value_type>(value, type, column);
    } else if constexpr (std::is_same_v<T, QString>) {
        if (type == SQLite::TEXT)
            return textFromUtf8(std::string_view(value.getText(), std::size_t(value.getBytes())));
        throwColumnTypeError(column, "text", type);
    } else if constexpr (std::is_same_v<T, Timestamp>) {
        if (type == SQLite::INTEGER)
            return Timestamp::fromSecondsSinceEpoch(value.getInt64(), Timestamp::Kind::Local);
        throwColumnTypeError(column, "integer", type);
    } else if constexpr (std::is_same_v<T, double>) {
        if (type == SQLite::FLOAT || type == SQLite::INTEGER)
            return value.getDouble();
        throwColumnTypeError(column, "real", type);
    } else {
        static_assert(std::is_same_v<T, qint64>, "no reader for this column type");
        if (type == SQLite::INTEGER)
            return value.getInt64();
        throwColumnTypeError(column, "integer", type);
    }
}

// The index of the column named prefix.column (or column without a prefix) in a result.
int columnIndex(const SQLite::Statement& statement, std::string_view prefix, const std::string& column);

// Reads records from the rows of one statement. Columns are found by name once, when the
// reader is made; with a prefix each is looked up as the prefix, a full stop and its name. The
// column handles are taken at the first row and read whichever row is current after it, so that no
// row pays for making them again.
template <FieldRecord Record>
class RecordReader final {
public:
    explicit RecordReader(const SQLite::Statement& statement, std::string_view prefix = {})
        : m_statement(statement) {
        const auto& names = columnNames<Record>();
        for (std::size_t i = 0; i < names.size(); ++i)
            m_indices[i] = columnIndex(statement, prefix, names[i]);
    }

    Record read() { return readAt(std::make_index_sequence<fieldCount<Record>>{}); }

private:
    using Columns = std::array<SQLite::Column, fieldCount<Record>>;

    template <std::size_t... I>
    Record readAt(std::index_sequence<I...>) {
        if (!m_columns)
            m_columns.emplace(Columns{m_statement.getColumn(m_indices[I])...});
        const auto& names = columnNames<Record>();
        const Columns& columns = *m_columns;
        return Record{{}, readColumn<FieldTypeAt<Record, I>>(columns[I], columns[I].getType(), names[I])...};
    }

    const SQLite::Statement& m_statement;
    std::array<int, fieldCount<Record>> m_indices{};
    std::optional<Columns> m_columns;
};

// Every row of the statement as a record, mapped by fn, which may take the record over.
template <FieldRecord Record, typename Fn>
auto readRecords(SQLite::Statement& statement, Fn fn) {
    QList<std::invoke_result_t<Fn&, Record>> results;
    RecordReader<Record> reader(statement);
    while (statement.executeStep())
        results.append(fn(reader.read()));
    return results;
}

enum class OnConflict { Fail, Ignore, Update };

// A column of a column-value set with its value, or none when absent.
struct ColumnEntry {
    std::string_view field;
    const std::string* column;
    std::optional<SqlValue> value;
};
using ColumnEntries = std::vector<ColumnEntry>;

template <FieldRecord Set>
ColumnEntries columnEntries(const Set& set) {
    ColumnEntries entries;
    entries.reserve(fieldCount<Set>);
    const auto& names = columnNames<Set>();
    std::size_t i = 0;
    forEachField(set, [&](std::string_view field, const auto& value) {
        entries.push_back(
            {field, &names[i++], value.isPresent() ? std::optional(toSqlValue(value.get())) : std::nullopt});
    });
    return entries;
}

// Writes rows into a table; all of them are checked first, so a set that lacks a required column
// fails before any statement runs. Several rows go in one transaction (or the caller's), with one
// prepared statement per column layout.
void writeRows(SQLite::Database& db, std::string_view setName, std::string_view table,
               std::span<const ColumnEntries> rows, OnConflict onConflict);
// Writes the present columns into the rows matching the condition; returns how many changed.
int writeColumns(SQLite::Database& db, std::string_view table, const ColumnEntries& values,
                 std::string_view where, std::span<const SqlValue> whereValues);

// Column-value sets name their table in a static `tableName`.
template <FieldRecord Set>
void insertRow(SQLite::Database& db, const Set& set, OnConflict onConflict = OnConflict::Fail) {
    const ColumnEntries entries = columnEntries(set);
    writeRows(db, Set::typeName, Set::tableName, std::span(&entries, 1), onConflict);
}

template <FieldRecord Set>
void insertRows(SQLite::Database& db, std::span<const Set> sets, OnConflict onConflict = OnConflict::Fail) {
    std::vector<ColumnEntries> rows;
    rows.reserve(sets.size());
    for (const Set& set : sets)
        rows.push_back(columnEntries(set));
    writeRows(db, Set::typeName, Set::tableName, rows, onConflict);
}

template <FieldRecord Set>
int updateRows(SQLite::Database& db, const Set& values, std::string_view where,
               std::span<const SqlValue> whereValues) {
    return writeColumns(db, Set::tableName, columnEntries(values), where, whereValues);
}

} // namespace vemlok
