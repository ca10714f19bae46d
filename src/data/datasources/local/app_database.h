#pragma once

#include "core/async/task.h"
#include "data/datasources/local/database.h"

#include <QList>
#include <QString>

#include <functional>

namespace vemlok {

struct CommitRow;
struct DocumentRow;

// The local SQLite database: entries, documents, drafts, work orders and the registers, with
// their full-text indexes, at schema version 7. Nothing is opened until the first statement; the
// opening creates a new file's schema or upgrades an older one. Every statement runs through
// run() on the database's own thread, in submission order.
class AppDatabase final {
public:
    static constexpr int schemaVersion = 7;

    // The one database of the process: "vemlok.sqlite" in the user's documents folder. The first
    // call creates it (without touching the file); every call returns the same object.
    static AppDatabase& instance();

    // A database in the given file.
    explicit AppDatabase(const QString& filePath);

    // Runs fn(SQLite::Database&) on the database thread; see Database::run().
    template <typename Fn>
    auto run(Fn fn) {
        return m_database.run(std::move(fn));
    }

    // Empties and refills the three full-text indexes, as one transaction.
    Task<void> rebuildFts();
    // Entries of the company (all companies when blank) matching the query, best first; an empty
    // query lists them newest first. Entries marked deleted are never returned.
    Task<QList<CommitRow>> searchZevivovRanked(const QString& query, const QString& companyId);
    // Documents matching the query, best first; an empty query lists them newest first.
    Task<QList<DocumentRow>> searchDocumentsRanked(const QString& query);

private:
    explicit AppDatabase(std::function<QString()> locateFile);

    Database m_database;
};

} // namespace vemlok
