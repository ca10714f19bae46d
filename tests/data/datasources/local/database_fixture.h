/*
 * Gives each test an AppDatabase on a file in its own temporary folder, with helpers that submit
 * SQL as a job and wait for the result. The object is created on first use, so a test can put a
 * file at the path beforehand.
 */
#pragma once

#include "await.h"
#include "data/datasources/local/app_database.h"

#include <QStringList>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vemlok::test {

// A database in a file of its own, removed after the test.
class DatabaseTest : public ::testing::Test {
protected:
    QString filePath() const { return m_folder.filePath(QStringLiteral("vemlok.sqlite")); }

    AppDatabase& database() {
        if (!m_database)
            m_database = std::make_unique<AppDatabase>(filePath());
        return *m_database;
    }

    // Runs statements on the database thread and waits for them.
    void exec(const std::string& sql) {
        awaitResult(database().run([sql](SQLite::Database& db) { db.exec(sql); }));
    }

    // Returns the first column of each row, in query order.
    QStringList texts(const std::string& sql) {
        return awaitResult(database().run([sql](SQLite::Database& db) {
            QStringList values;
            SQLite::Statement query(db, sql);
            while (query.executeStep())
                values.append(QString::fromStdString(query.getColumn(0).getString()));
            return values;
        }));
    }

    qint64 number(const std::string& sql) {
        return awaitResult(
            database().run([sql](SQLite::Database& db) { return qint64(db.execAndGet(sql).getInt64()); }));
    }

private:
    // Members are destroyed in reverse order, so the database goes before the folder that holds
    // its file. Swapping these two would remove the folder while the database still exists.
    QTemporaryDir m_folder;
    std::unique_ptr<AppDatabase> m_database;
};

} // namespace vemlok::test
