#pragma once

#include "await.h"
#include "data/datasources/local/app_database.h"

#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vemlok::test {

// A test with a local database in a file of its own, removed afterwards, and plain SQL helpers
// that run on the database thread.
class TemporaryDatabaseTest : public ::testing::Test {
protected:
    AppDatabase& database() { return *m_database; }

    void exec(const std::string& sql) {
        awaitResult(database().run([sql](SQLite::Database& db) { db.exec(sql); }));
    }

    // The first column of every row, as text ("NULL" for NULL).
    QStringList column(const std::string& sql) {
        return awaitResult(database().run([sql](SQLite::Database& db) {
            QStringList values;
            SQLite::Statement query(db, sql);
            while (query.executeStep())
                values.append(query.getColumn(0).isNull()
                                  ? QStringLiteral("NULL")
                                  : QString::fromStdString(query.getColumn(0).getString()));
            return values;
        }));
    }

    qint64 number(const std::string& sql) {
        return awaitResult(
            database().run([sql](SQLite::Database& db) { return qint64(db.execAndGet(sql).getInt64()); }));
    }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<AppDatabase> m_database =
        std::make_unique<AppDatabase>(m_folder.filePath(QStringLiteral("vemlok.sqlite")));
};

} // namespace vemlok::test
