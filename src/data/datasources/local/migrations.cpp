/*
 * Brings a database file to the current schema, judged by the version number SQLite keeps in the
 * file. A file at 0 gets every table, index and trigger at once; an older one passes through the
 * upgrade steps its number calls for. All changes and the new number are committed in one
 * transaction, so a failure leaves the file as it was.
 */
#include "data/datasources/local/migrations.h"

#include "data/datasources/local/schema.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace vemlok::schema {

namespace {

// SQLite reports 0 for a file where the number was never set, which prepare() takes as new.
int userVersion(SQLite::Database& db) {
    return db.execAndGet("PRAGMA user_version;").getInt();
}

void exec(SQLite::Database& db, std::string_view sql) {
    db.exec(std::string(sql));
}

void createIndexes(SQLite::Database& db) {
    for (std::string_view statement : indexStatements())
        exec(db, statement);
    for (std::string_view statement : triggerStatements())
        exec(db, statement);
}

void createAll(SQLite::Database& db) {
    for (const TableSchema& table : tables())
        db.exec(table.createStatement().toStdString());
    createIndexes(db);
}

bool hasColumn(SQLite::Database& db, std::string_view table, std::string_view column) {
    SQLite::Statement query(db, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
    query.bind(1, std::string(table));
    query.bind(2, std::string(column));
    return query.executeStep();
}

// Added only when missing, so that a file left half-upgraded by an older build still opens.
void addColumn(SQLite::Database& db, std::string_view table, std::string_view column) {
    if (hasColumn(db, table, column))
        return;
    // The definition comes from the current schema, so the column must be listed there; the result
    // is used without a null check.
    const ColumnSchema* definition = schema::table(table).column(column);
    db.exec("ALTER TABLE " + std::string(table) + " ADD COLUMN " + definition->definition().toStdString());
}

// The digest of each document whose metadata carries a "sha256" text; the first document with a
// digest keeps it. Unreadable documents and metadata are skipped.
void fillDocumentHashes(SQLite::Database& db) {
    // Read completely before the first insert, so the query is finished by the time rows are
    // written.
    std::vector<std::pair<std::string, std::string>> documents;
    try {
        SQLite::Statement query(db, "SELECT id, metadata FROM documents");
        while (query.executeStep())
            documents.emplace_back(query.getColumn(0).getString(), query.getColumn(1).getString());
    } catch (const SQLite::Exception&) {
        // The upgrade goes on without digests when the documents cannot be read.
        return;
    }

    SQLite::Statement insert(db, "INSERT OR IGNORE INTO document_hashes (hash, document_id) VALUES (?, ?)");
    for (const auto& [id, metadata] : documents) {
        if (metadata.empty())
            continue;
        // With exceptions turned off, bad JSON gives a discarded value, which fails the
        // is_object() test below.
        const auto json = nlohmann::json::parse(metadata, nullptr, false);
        if (!json.is_object() || !json.contains("sha256") || !json["sha256"].is_string())
            continue;
        try {
            // A statement that has run must be reset before it takes new values.
            insert.reset();
            insert.bind(1, json["sha256"].get<std::string>());
            insert.bind(2, id);
            insert.exec();
        } catch (const SQLite::Exception&) {
        }
    }
}

// Before version 8 the index of entries kept its own copy of the text and was joined by the text id.
void replaceEntryIndex(SQLite::Database& db) {
    // The old triggers and table must go first, as their names would otherwise keep the old forms
    // in place.
    db.exec("DROP TRIGGER IF EXISTS zevivov_ai; DROP TRIGGER IF EXISTS zevivov_au;"
            "DROP TRIGGER IF EXISTS zevivov_ad; DROP TABLE IF EXISTS commit_fts;");
    createIndexes(db);
    // The new index starts without the existing entries, so it is filled from them here.
    exec(db, entryIndexRebuild);
}

// Each step tests the starting version by itself, and the steps are not in version order: the
// columns of versions 6 and 7 come first, so they exist when createIndexes() runs. From 3, for
// example, the file gets those two columns, the assignee columns, created_by, the new entry index
// and pending_writes, but skips the index fill and the digests.
void upgrade(SQLite::Database& db, int from) {
    if (from < 6)
        addColumn(db, "zevivov", "date_context");
    if (from < 7)
        addColumn(db, "zevivov", "related_property_ids");
    if (from < 2) {
        createIndexes(db);
        for (std::string_view statement : indexFillStatements())
            exec(db, statement);
    }
    if (from < 3) {
        db.exec(table("document_hashes").createStatement().toStdString());
        fillDocumentHashes(db);
    }
    if (from < 4) {
        addColumn(db, "work_orders", "assignee_id");
        addColumn(db, "work_orders", "assignee_name");
    }
    if (from < 5) {
        addColumn(db, "zevivov", "created_by");
        // COALESCE keeps an author already stored, which matters when the column was there before
        // this step.
        db.exec("UPDATE zevivov SET created_by = COALESCE(created_by, 'legacy_admin')");
    }
    // A file from version 1 already got the index in its current form above.
    if (from >= 2 && from < 8)
        replaceEntryIndex(db);
    if (from < 9)
        db.exec(table("pending_writes").createStatement().toStdString());
}

} // namespace

void prepare(SQLite::Database& db) {
    const int from = userVersion(db);
    if (from == version)
        return;
    // Rolls back when destroyed without a commit, so an exception in any step undoes them all.
    SQLite::Transaction transaction(db);
    if (from == 0)
        createAll(db);
    else if (from < version)
        upgrade(db, from);
    db.exec(QStringLiteral("PRAGMA user_version = %1;").arg(version).toStdString());
    transaction.commit();
}

} // namespace vemlok::schema
