/*
 * Keeps resumable writes as rows of pending_writes, with the state serialised as JSON text. Each
 * method hands a lambda to the database's run and returns the resulting task, so the SQL and the
 * values it binds live inside that lambda. keep and forget change rows, while find and all read
 * them back through one shared row reader. That reader takes columns by position, so both SELECT
 * lists must keep the order kind, owner_id, record_key, state.
 */
#include "data/services/pending_write_store.h"

#include "core/async/task.h"
#include "core/log/log.h"
#include "data/datasources/local/app_database.h"
#include "data/datasources/local/app_database_provider.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace vemlok {

namespace {

std::string utf8(const QString& text) {
    return text.toStdString();
}

// A state that no longer reads is dropped with a log line: what it held cannot be resumed.
std::optional<PendingWrite> readRow(SQLite::Statement& query) {
    PendingWrite write{.kind = QString::fromStdString(query.getColumn(0).getString()),
                       .ownerId = QString::fromStdString(query.getColumn(1).getString()),
                       .key = QString::fromStdString(query.getColumn(2).getString())};
    // With exceptions switched off, malformed text comes back as a discarded value, so one bad row
    // does not throw out of find or all.
    write.state = nlohmann::ordered_json::parse(query.getColumn(3).getString(), nullptr, false);
    if (write.state.is_discarded()) {
        logNamed(QStringLiteral("PendingWriteStore"),
                 QStringLiteral("event=unreadable_state kind=%1").arg(write.kind));
        return std::nullopt;
    }
    return write;
}

} // namespace

PendingWriteStore::PendingWriteStore(std::shared_ptr<AppDatabase> database)
    : m_database(std::move(database)) {}

Task<void> PendingWriteStore::keep(PendingWrite write) {
    return m_database->run([write = std::move(write)](SQLite::Database& db) {
        // REPLACE acts where a uniqueness constraint of the table is hit: SQLite deletes the old
        // row and inserts a new one. created_at is not listed here, so it takes the table's
        // default rather than the old row's value.
        SQLite::Statement insert(db,
                                 "INSERT OR REPLACE INTO pending_writes (kind, owner_id, record_key, state) "
                                 "VALUES (?, ?, ?, ?)");
        insert.bind(1, utf8(write.kind));
        insert.bind(2, utf8(write.ownerId));
        insert.bind(3, utf8(write.key));
        // dump throws when a string in the state is not valid UTF-8; that happens before exec, so
        // the stored row is left as it was.
        insert.bind(4, write.state.dump());
        insert.exec();
    });
}

// Forgetting a write that is not stored succeeds too, as the DELETE then matches no row.
Task<void> PendingWriteStore::forget(QString kind, QString ownerId, QString key) {
    return m_database->run(
        [kind = utf8(kind), ownerId = utf8(ownerId), key = utf8(key)](SQLite::Database& db) {
            SQLite::Statement remove(
                db, "DELETE FROM pending_writes WHERE kind = ? AND owner_id = ? AND record_key = ?");
            remove.bind(1, kind);
            remove.bind(2, ownerId);
            remove.bind(3, key);
            remove.exec();
        });
}

Task<std::optional<PendingWrite>> PendingWriteStore::find(QString kind, QString ownerId, QString key) {
    return m_database->run(
        [kind = utf8(kind), ownerId = utf8(ownerId), key = utf8(key)](SQLite::Database& db) {
            SQLite::Statement query(db, "SELECT kind, owner_id, record_key, state FROM pending_writes "
                                        "WHERE kind = ? AND owner_id = ? AND record_key = ?");
            query.bind(1, kind);
            query.bind(2, ownerId);
            query.bind(3, key);
            // A missing row and an unreadable one both give nullopt; the unreadable one is not
            // deleted here.
            return query.executeStep() ? readRow(query) : std::nullopt;
        });
}

Task<QList<PendingWrite>> PendingWriteStore::all(QString kind, QString ownerId) {
    return m_database->run([kind = utf8(kind), ownerId = utf8(ownerId)](SQLite::Database& db) {
        // rowid settles the order of rows with an equal created_at.
        SQLite::Statement query(db, "SELECT kind, owner_id, record_key, state FROM pending_writes "
                                    "WHERE kind = ? AND owner_id = ? ORDER BY created_at, rowid");
        query.bind(1, kind);
        query.bind(2, ownerId);
        QList<PendingWrite> writes;
        // An unreadable row is skipped without ending the loop: of three rows with a malformed
        // second, the list holds the first and the third.
        while (query.executeStep())
            if (std::optional<PendingWrite> write = readRow(query))
                writes.append(std::move(*write));
        return writes;
    });
}

const Provider<std::shared_ptr<PendingWriteStore>>
    pendingWriteStoreProvider(QStringLiteral("pendingWriteStoreProvider"), [](Ref& ref) {
        return std::make_shared<PendingWriteStore>(ref.read(appDatabaseProvider));
    });

} // namespace vemlok
