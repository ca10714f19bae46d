#pragma once

#include <QString>

#include <span>
#include <string_view>

namespace vemlok {

enum class SqlType { Text, Integer, Real };

struct ColumnSchema {
    std::string_view name;
    SqlType type;
    bool nullable;
    // The SQL after DEFAULT, or empty.
    std::string_view defaultExpression = {};

    // "created_by TEXT NOT NULL DEFAULT 'legacy_admin'"
    QString definition() const;
    // NOT NULL without a default: every insert must give it.
    bool requiredOnInsert() const { return !nullable && defaultExpression.empty(); }
};

struct TableSchema {
    std::string_view name;
    std::span<const ColumnSchema> columns;
    std::string_view primaryKey;

    QString createStatement() const;
    const ColumnSchema* column(std::string_view columnName) const;
};

// The local database's layout at schema version 9.
namespace schema {

inline constexpr int version = 9;

// The ten ordinary tables in creation order.
std::span<const TableSchema> tables();
const TableSchema& table(std::string_view name);

// The full-text index tables, then the triggers that keep them in step, in creation order.
std::span<const std::string_view> indexStatements();
std::span<const std::string_view> triggerStatements();
// Fill the index tables from their base tables.
std::span<const std::string_view> indexFillStatements();
// Refills the index of entries from every row of its table, as the triggers' deletes rely on.
inline constexpr std::string_view entryIndexRebuild =
    "INSERT INTO commit_fts (commit_fts) VALUES ('rebuild');";

} // namespace schema

} // namespace vemlok
