/*
 * Locates, opens and searches the application's SQLite file. The constructors only store how to
 * find the file; the first job on the database thread resolves the path, opens the connection and
 * prepares the schema. The query methods wrap the search functions in jobs and hand back tasks.
 */
#include "data/datasources/local/app_database.h"

#include "core/error.h"
#include "core/time/timestamp.h"
#include "data/datasources/local/migrations.h"
#include "data/datasources/local/ranked_search.h"
#include "data/datasources/local/tables.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <SQLiteCpp/Database.h>

namespace vemlok {

namespace {

// Creates the folder when it is missing. It runs inside the opener, so its error reaches callers
// through their tasks.
QString defaultFile() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Linux desktops may lack the folder that Windows always has.
    if (documents.isEmpty() || !QDir().mkpath(documents))
        throw Error(QStringLiteral("The documents folder could not be found"));
    return QDir(documents).filePath(QStringLiteral("vemlok.sqlite"));
}

std::unique_ptr<SQLite::Database> openFile(const QString& filePath) {
    auto db = std::make_unique<SQLite::Database>(QFileInfo(filePath).absoluteFilePath().toStdString(),
                                                 SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // Runs before the connection is handed out, so no job sees an old schema; if it throws, the
    // connection is closed.
    schema::prepare(*db);
    return db;
}

double nowInSeconds() {
    return double(Timestamp::now().microsecondsSinceEpoch()) / 1e6;
}

} // namespace

AppDatabase& AppDatabase::instance() {
    // Never destroyed: the connection lives until the process ends.
    static AppDatabase* const database = new AppDatabase(&defaultFile);
    return *database;
}

AppDatabase::AppDatabase(const QString& filePath)
    : AppDatabase([filePath] { return filePath; }) {}

AppDatabase::AppDatabase(std::function<QString()> locateFile)
    : m_database([locateFile = std::move(locateFile)] { return openFile(locateFile()); }) {}

Task<void> AppDatabase::rebuildFts() {
    return run([](SQLite::Database& db) { search::rebuildIndexes(db); });
}

Task<QList<CommitRow>> AppDatabase::searchZevivovRanked(const QString& query, const QString& companyId) {
    // The job runs later on another thread, so it holds copies of the arguments; the time is taken
    // here, when the search is requested.
    return run([query, companyId, now = nowInSeconds()](SQLite::Database& db) {
        return search::searchZevivov(db, query, companyId, now);
    });
}

Task<QList<DocumentRow>> AppDatabase::searchDocumentsRanked(const QString& query) {
    return run([query](SQLite::Database& db) { return search::searchDocuments(db, query); });
}

} // namespace vemlok
