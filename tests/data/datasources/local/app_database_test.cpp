/*
 * Checks how AppDatabase creates and upgrades its SQLite file and runs jobs on it. The upgrade
 * tests first write a file at some schema version with raw SQL, then call the fixture's helpers;
 * the first such call opens the file through AppDatabase and brings it to version 9. The checks
 * then read back tables, columns, full-text indexes, digests and the version stamp. The later
 * tests turn to failed openings, the order of jobs and waiting without blocking the event loop. A
 * raw file has to be written before the fixture's first query, since that query creates whatever
 * is absent.
 */
#include "data/datasources/local/schema.h"
#include "data/datasources/local/tables.h"
#include "database_fixture.h"

#include <QDir>
#include <QRegularExpression>
#include <QTimer>

#include <future>

namespace vemlok {
namespace {

using namespace std::chrono_literals;

// Both lists are compared with names read by ORDER BY name, so they must stay in byte order. There
// '_' sorts before 's', which puts document_ocr_fts ahead of documents.
const QStringList allTables{"commit_fts",       "document_hashes", "document_ocr_fts", "documents",
                            "draft_commit_fts", "draft_zevivov",   "energy_meters",    "energy_readings",
                            "equipments",       "pending_writes",  "projects",         "work_orders",
                            "zevivov"};
const QStringList allTriggers{"documents_ad",     "documents_ai",     "documents_au",
                              "draft_zevivov_ad", "draft_zevivov_ai", "draft_zevivov_au",
                              "zevivov_ad",       "zevivov_ai",       "zevivov_au"};

// The index of entries as versions 2 to 7 made it: a copy of the text, joined by the text id.
constexpr const char* copiedEntryIndex = R"(
    CREATE VIRTUAL TABLE commit_fts USING fts5(id UNINDEXED, transcript, component, actionType, tags);
    CREATE TRIGGER zevivov_ai AFTER INSERT ON zevivov BEGIN INSERT INTO commit_fts (id, transcript, component,
        actionType, tags) VALUES (new.id, new.transcript, new.component, new.action_type, new.tags); END;
    CREATE TRIGGER zevivov_au AFTER UPDATE ON zevivov BEGIN UPDATE commit_fts SET transcript = new.transcript,
        component = new.component, actionType = new.action_type, tags = new.tags WHERE id = new.id; END;
    CREATE TRIGGER zevivov_ad AFTER DELETE ON zevivov BEGIN DELETE FROM commit_fts WHERE id = old.id; END;
)";

// The leading space matters: draft_commit_fts also contains commit_fts, but after an underscore,
// so statements for the draft index do not match.
bool indexesEntries(std::string_view statement) {
    return statement.find(" commit_fts") != std::string_view::npos;
}

// The layout of each older schema version, step by step.
std::string schemaAtVersion(int version) {
    // Version 1 has 16 columns in zevivov and no index, trigger or digest table. The blocks below
    // add up: version 5 runs those for 2, 3, 4 and 5 and skips those for 6 and 7.
    std::string sql = R"(
        CREATE TABLE zevivov (id TEXT NOT NULL, company_id TEXT NOT NULL, property_id TEXT NOT NULL,
            unit_id TEXT NULL, source TEXT NOT NULL, date INTEGER NOT NULL, action_type TEXT NULL,
            component TEXT NULL, cost REAL NULL, vendor TEXT NULL, warranty_until INTEGER NULL, tags TEXT NULL,
            transcript TEXT NULL, created_at INTEGER NOT NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)),
            updated_at INTEGER NULL, deleted_at INTEGER NULL, PRIMARY KEY (id));
        CREATE TABLE documents (id TEXT NOT NULL, company_id TEXT NOT NULL, property_id TEXT NULL, unit_id TEXT NULL,
            type TEXT NOT NULL, file_path TEXT NOT NULL, ocr_text TEXT NULL, metadata TEXT NULL,
            created_at INTEGER NOT NULL DEFAULT 0, updated_at INTEGER NULL, deleted_at INTEGER NULL, PRIMARY KEY (id));
        CREATE TABLE draft_zevivov (id TEXT NOT NULL, company_id TEXT NOT NULL, property_id TEXT NULL,
            unit_id TEXT NULL, source TEXT NOT NULL, created_at INTEGER NOT NULL DEFAULT 0, transcript TEXT NULL,
            extracted_component TEXT NULL, extracted_action TEXT NULL, tags TEXT NULL, PRIMARY KEY (id));
        CREATE TABLE work_orders (id TEXT NOT NULL, company_id TEXT NOT NULL, property_id TEXT NOT NULL,
            unit_id TEXT NULL, title TEXT NOT NULL, description TEXT NULL, status TEXT NOT NULL DEFAULT 'open',
            due_date INTEGER NULL, created_at INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (id));
        CREATE TABLE equipments (id TEXT NOT NULL, company_id TEXT NOT NULL, property_id TEXT NOT NULL,
            unit_id TEXT NULL, label TEXT NOT NULL, category TEXT NULL, serial_number TEXT NULL,
            installed_at INTEGER NULL, PRIMARY KEY (id));
        CREATE TABLE energy_meters (id TEXT NOT NULL, company_id TEXT NOT NULL, property_id TEXT NOT NULL,
            label TEXT NULL, type TEXT NULL, PRIMARY KEY (id));
        CREATE TABLE energy_readings (id TEXT NOT NULL, meter_id TEXT NOT NULL, timestamp INTEGER NOT NULL,
            value REAL NOT NULL, unit TEXT NULL, PRIMARY KEY (id));
        CREATE TABLE projects (id TEXT NOT NULL, company_id TEXT NOT NULL, property_id TEXT NOT NULL,
            name TEXT NOT NULL, budget REAL NULL, starts_at INTEGER NULL, ends_at INTEGER NULL, PRIMARY KEY (id));
    )";
    // The index over zevivov comes from the copied text, because the current schema builds it
    // differently. The document and draft indexes are taken from the current schema, so editing
    // those statements also changes the old files built here.
    if (version >= 2) {
        sql += copiedEntryIndex;
        // Without the filter, the current commit_fts would be created a second time under the name
        // the copied text has just used, and the SQL would fail. The trigger loop below filters
        // for the same reason.
        for (std::string_view statement : schema::indexStatements())
            if (!indexesEntries(statement))
                sql += std::string(statement);
        for (std::string_view statement : schema::triggerStatements())
            if (!indexesEntries(statement))
                sql += std::string(statement);
    }
    if (version >= 3)
        sql += "CREATE TABLE document_hashes (hash TEXT NOT NULL, document_id TEXT NOT NULL, "
               "created_at INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (hash));";
    // ALTER TABLE puts an added column last, so the assignee columns follow created_at here, while
    // a new file has them before due_date.
    if (version >= 4)
        sql += "ALTER TABLE work_orders ADD COLUMN assignee_id TEXT NULL;"
               "ALTER TABLE work_orders ADD COLUMN assignee_name TEXT NULL;";
    // SQLite accepts an added NOT NULL column only with a non-null default; rows already stored
    // then read as legacy_admin.
    if (version >= 5)
        sql += "ALTER TABLE zevivov ADD COLUMN created_by TEXT NOT NULL DEFAULT 'legacy_admin';";
    if (version >= 6)
        sql += "ALTER TABLE zevivov ADD COLUMN date_context TEXT NULL;";
    if (version >= 7)
        sql += "ALTER TABLE zevivov ADD COLUMN related_property_ids TEXT NULL;";
    return sql + "PRAGMA user_version = " + std::to_string(version) + ";";
}

class AppDatabaseTest : public test::DatabaseTest {
protected:
    // Writes a file as an older (or newer) build left it, before the database opens it.
    void writeFile(const std::string& sql) {
        // Both flags are needed, as SQLiteCpp opens read-only by default and would not create the
        // file. The connection closes when the function returns, before AppDatabase opens the same
        // path.
        SQLite::Database file(filePath().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        file.exec(sql);
    }

    QStringList tablesAndIndexes() {
        // FTS5 keeps its data in shadow tables that sqlite_master lists as ordinary tables. The
        // pattern drops names such as commit_fts_data but keeps commit_fts itself, which has
        // nothing after _fts.
        static const QRegularExpression shadow(QStringLiteral("_fts_(data|idx|content|docsize|config)$"));
        QStringList names = texts("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        names.removeIf([](const QString& name) { return shadow.match(name).hasMatch(); });
        return names;
    }

    // Names come in the order the table holds them, so a test can tell a column created with the
    // table from one added by an upgrade.
    QStringList columns(const std::string& table) {
        return texts("SELECT name FROM pragma_table_info('" + table + "')");
    }

    // Builds one line per column, so that id reads "id TEXT NOT NULL KEY". The coalesce is needed
    // because joining a null default would turn the whole line into null, and notnull is quoted
    // because it is also an SQL keyword.
    QStringList columnDefinitions(const std::string& table) {
        return texts(
            "SELECT name || ' ' || type || (CASE WHEN \"notnull\" THEN ' NOT NULL' ELSE ' NULL' END) || "
            "coalesce(' DEFAULT ' || dflt_value, '') || (CASE WHEN pk THEN ' KEY' ELSE '' END) "
            "FROM pragma_table_info('" +
            table + "')");
    }

    // The first use opens the file, so this gives the version after the upgrade: a file written at
    // version 1 reads 9.
    qint64 userVersion() { return number("PRAGMA user_version"); }
};

TEST_F(AppDatabaseTest, NewFileGetsTheWholeSchemaAndNoRows) {
    // The fixture creates its database on first use, so there is no file until the query on the
    // next line runs.
    EXPECT_FALSE(QFile::exists(filePath()));
    EXPECT_EQ(tablesAndIndexes(), allTables);
    EXPECT_TRUE(QFile::exists(filePath()));
    EXPECT_EQ(texts("SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name"), allTriggers);
    EXPECT_EQ(userVersion(), 9);
    for (const QString& table : allTables)
        EXPECT_EQ(number("SELECT count(*) FROM " + table.toStdString()), 0) << table.toStdString();

    // The column order is part of the check. A new file has created_by in third place, while an
    // upgraded one has it after the 16 original columns. SQLite reports an expression default
    // without its outer parentheses.
    EXPECT_EQ(
        columnDefinitions("zevivov"),
        QStringList({"id TEXT NOT NULL KEY", "company_id TEXT NOT NULL",
                     "created_by TEXT NOT NULL DEFAULT 'legacy_admin'", "property_id TEXT NOT NULL",
                     "related_property_ids TEXT NULL", "unit_id TEXT NULL", "source TEXT NOT NULL",
                     "date INTEGER NOT NULL", "action_type TEXT NULL", "component TEXT NULL",
                     "date_context TEXT NULL", "cost REAL NULL", "vendor TEXT NULL",
                     "warranty_until INTEGER NULL", "tags TEXT NULL", "transcript TEXT NULL",
                     "created_at INTEGER NOT NULL DEFAULT CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)",
                     "updated_at INTEGER NULL", "deleted_at INTEGER NULL"}));
    EXPECT_EQ(
        columnDefinitions("work_orders"),
        QStringList(
            {"id TEXT NOT NULL KEY", "company_id TEXT NOT NULL", "property_id TEXT NOT NULL",
             "unit_id TEXT NULL", "title TEXT NOT NULL", "description TEXT NULL",
             "status TEXT NOT NULL DEFAULT 'open'", "assignee_id TEXT NULL", "assignee_name TEXT NULL",
             "due_date INTEGER NULL",
             "created_at INTEGER NOT NULL DEFAULT CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)"}));
}

// Each case gives the end of the column list after the upgrade, which shows what the upgrade added
// and in which order. Versions 5 and 6 already hold created_by, so it comes first; for versions 1
// to 4 the upgrade adds it after date_context and related_property_ids.
TEST_F(AppDatabaseTest, OlderFilesGainWhatTheirVersionLacks) {
    const struct {
        int version;
        const char* zevivovTail;
    } cases[] = {
        {6, "created_by,date_context,related_property_ids"},
        {5, "created_by,date_context,related_property_ids"},
        {4, "transcript,created_at,updated_at,deleted_at,date_context,related_property_ids,created_by"},
        {2, "transcript,created_at,updated_at,deleted_at,date_context,related_property_ids,created_by"},
        {1, "transcript,created_at,updated_at,deleted_at,date_context,related_property_ids,created_by"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // The cases share one path, so the previous file must go first; otherwise the CREATE TABLE
        // statements would fail on tables that already exist.
        QFile::remove(filePath());
        writeFile(schemaAtVersion(c.version));
        // A local database per case is needed because the fixture keeps a single one for the whole
        // test. It is destroyed at the end of the iteration, before the next case removes the
        // file.
        AppDatabase database(filePath());
        const auto names = test::awaitResult(database.run([](SQLite::Database& db) {
            QStringList zevivov;
            SQLite::Statement query(db, "SELECT name FROM pragma_table_info('zevivov')");
            while (query.executeStep())
                zevivov.append(QString::fromStdString(query.getColumn(0).getString()));
            return std::pair(zevivov.join(u','), db.execAndGet("PRAGMA user_version").getInt());
        }));
        EXPECT_TRUE(names.first.endsWith(QLatin1String(c.zevivovTail))) << names.first.toStdString();
        // The 16 columns of version 1 plus created_by, date_context and related_property_ids make
        // 19, so a column added twice or left out shows up here.
        EXPECT_EQ(names.first.split(u',').size(), 19);
        EXPECT_EQ(names.second, 9);
    }
    // The fixture's own database opens only now, on the file the last case left, which began at
    // version 1. These checks therefore cover the longest upgrade path.
    EXPECT_EQ(tablesAndIndexes(), allTables);
    EXPECT_EQ(texts("SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name"), allTriggers);
    // Version 1 has seven columns before due_date, so positions 7 and 8 are unchanged and the
    // added assignee columns start at position 9.
    EXPECT_EQ(columns("work_orders").mid(7, 2), QStringList({"due_date", "created_at"}));
    EXPECT_EQ(columns("work_orders").mid(9), QStringList({"assignee_id", "assignee_name"}));
}

// The rows are stored while the file has no index, trigger or digest table, so whatever the
// searches find was filled in by the upgrade and not by a trigger.
TEST_F(AppDatabaseTest, VersionOneUpgradeFillsIndexesAndDigestsFromStoredRows) {
    writeFile(schemaAtVersion(1) + R"(
        INSERT INTO zevivov (id, company_id, property_id, source, date, transcript, tags)
            VALUES ('c1', 'co1', 'p1', 'manual', 100, 'Bytte ventil', 'vvs');
        INSERT INTO zevivov (id, company_id, property_id, source, date, transcript, deleted_at)
            VALUES ('c2', 'co1', 'p1', 'manual', 100, 'Raderad', 5);
        INSERT INTO documents (id, company_id, type, file_path, ocr_text, metadata)
            VALUES ('d1', 'co1', 'ovk', 'a.pdf', 'Protokoll', '{"sha256":"aa"}');
        INSERT INTO draft_zevivov (id, company_id, source, transcript) VALUES ('dr1', 'co1', 'voice', 'Utkast');
    )");
    EXPECT_EQ(texts("SELECT id FROM commit_fts WHERE commit_fts MATCH 'ventil'"), QStringList{"c1"});
    // With rank 1 the FTS5 integrity check also compares the index with the table it draws its
    // content from, and fails with an error if they differ. A row left out of the index would be
    // caught here, even the deleted c2.
    EXPECT_NO_THROW(exec("INSERT INTO commit_fts (commit_fts, rank) VALUES ('integrity-check', 1)"));
    EXPECT_EQ(texts("SELECT id FROM document_ocr_fts WHERE document_ocr_fts MATCH 'protokoll'"),
              QStringList{"d1"});
    EXPECT_EQ(texts("SELECT id FROM draft_commit_fts WHERE draft_commit_fts MATCH 'utkast'"),
              QStringList{"dr1"});
    EXPECT_EQ(texts("SELECT hash || '=' || document_id FROM document_hashes"), QStringList{"aa=d1"});
    EXPECT_EQ(texts("SELECT created_by FROM zevivov ORDER BY id"),
              QStringList({"legacy_admin", "legacy_admin"}));
}

// Starts from the index that stores its own copy of the text and checks that old rows are still
// found after the upgrade, then that later writes reach the new index.
TEST_F(AppDatabaseTest, VersionSevenFileIsSearchedAndKeptInStepThroughTheNewEntryIndex) {
    writeFile(schemaAtVersion(7) + R"(
        INSERT INTO zevivov (id, company_id, property_id, source, date, transcript, tags) VALUES
            ('c1', 'co1', 'p1', 'manual', 100, 'Bytte ventil', 'vvs'),
            ('c2', 'co2', 'p1', 'manual', 200, 'Ventil lagad', NULL),
            ('c3', 'co1', 'p1', 'manual', 300, 'Ventil raderad', NULL);
        UPDATE zevivov SET deleted_at = 5 WHERE id = 'c3';
    )");
    const auto search = [this](const char* query, const char* company) {
        QStringList ids;
        for (const CommitRow& row : test::awaitResult(
                 database().searchZevivovRanked(QString::fromUtf8(query), QString::fromUtf8(company))))
            ids.append(row.id);
        // Sorting takes the ranking out of the comparison, since this test is about which rows are
        // found and not their order.
        ids.sort();
        return ids;
    };
    // c3 contains the word but has deleted_at set, and c2 belongs to co2, so co1 sees c1 alone. An
    // empty company lifts the filter and brings c2 back.
    EXPECT_EQ(search("ventil", "co1"), QStringList{"c1"});
    EXPECT_EQ(search("ventil", ""), QStringList({"c1", "c2"}));
    EXPECT_EQ(search("vvs", "co1"), QStringList{"c1"});
    EXPECT_EQ(userVersion(), 9);
    // FTS5 creates a _content shadow table when it stores the text itself. Its absence shows that
    // the index with the copied text has been replaced.
    EXPECT_EQ(number("SELECT count(*) FROM sqlite_master WHERE name = 'commit_fts_content'"), 0);

    // One insert, one update and one delete exercise the three triggers on zevivov. Afterwards
    // ventil remains only in c4 among the live rows, as c1 now says pump and c2 is gone.
    exec(
        "INSERT INTO zevivov (id, company_id, property_id, source, date, transcript) VALUES "
        "('c4', 'co1', 'p1', 'manual', 400, 'Ny ventil');"
        "UPDATE zevivov SET transcript = 'Bytte pump' WHERE id = 'c1'; DELETE FROM zevivov WHERE id = 'c2';");
    EXPECT_EQ(search("ventil", ""), QStringList{"c4"});
    EXPECT_EQ(search("pump", "co1"), QStringList{"c1"});
    EXPECT_NO_THROW(exec("INSERT INTO commit_fts (commit_fts, rank) VALUES ('integrity-check', 1)"));
}

// Version 2 has no digest table, so the upgrade fills it from the metadata column. Broken JSON, a
// number, an array, an empty string and a null must each be passed over without stopping the
// upgrade.
TEST_F(AppDatabaseTest, DigestsKeepTheFirstDocumentAndSkipUnreadableMetadata) {
    writeFile(schemaAtVersion(2) + R"(
        INSERT INTO documents (id, company_id, type, file_path, metadata) VALUES
            ('d1', 'co1', 'ovk', 'a.pdf', '{"sha256":"same","pages":2}'),
            ('d2', 'co1', 'ovk', 'b.pdf', '{"sha256":"same"}'),
            ('d3', 'co1', 'ovk', 'c.pdf', '{not json'),
            ('d4', 'co1', 'ovk', 'd.pdf', '{"sha256":7}'),
            ('d5', 'co1', 'ovk', 'e.pdf', '["sha256"]'),
            ('d6', 'co1', 'ovk', 'f.pdf', ''),
            ('d7', 'co1', 'ovk', 'g.pdf', NULL),
            ('d8', 'co1', 'ovk', 'h.pdf', '{"sha256":"other"}');
    )");
    // d1 and d2 carry the same digest, and the hash is the primary key, so one row can remain; the
    // first document keeps it. Only d8 adds another row.
    EXPECT_EQ(texts("SELECT hash || '=' || document_id FROM document_hashes ORDER BY hash"),
              QStringList({"other=d8", "same=d1"}));
}

// The file is stamped 4 but already has created_by. Adding the column again would be an SQL error,
// so the upgrade has to look at the table itself and not just at the stamp.
TEST_F(AppDatabaseTest, ExistingCreatedByColumnIsKept) {
    writeFile(schemaAtVersion(4) + R"(
        ALTER TABLE zevivov ADD COLUMN created_by TEXT NOT NULL DEFAULT 'legacy_admin';
        INSERT INTO zevivov (id, company_id, created_by, property_id, source, date) VALUES ('c1', 'co1', 'u7', 'p1', 'manual', 1);
    )");
    EXPECT_EQ(texts("SELECT created_by FROM zevivov"), QStringList{"u7"});
    EXPECT_EQ(columns("zevivov").count(QStringLiteral("created_by")), 1);
    EXPECT_EQ(userVersion(), 9);
}

TEST_F(AppDatabaseTest, NewerFileIsOnlyStamped) {
    writeFile(schemaAtVersion(7) + "CREATE TABLE later_feature (x TEXT); PRAGMA user_version = 10;");
    SQLite::Database before(filePath().toStdString());
    // Joins the SQL of every table, index and trigger in name order into one string, so a single
    // comparison shows any change to the schema.
    const std::string schemaBefore =
        before.execAndGet("SELECT group_concat(sql, ';') FROM (SELECT sql FROM sqlite_master ORDER BY name)")
            .getString();
    EXPECT_EQ(userVersion(), 9);
    EXPECT_EQ(texts("SELECT group_concat(sql, ';') FROM (SELECT sql FROM sqlite_master ORDER BY name)")
                  .value(0)
                  .toStdString(),
              schemaBefore);
}

TEST_F(AppDatabaseTest, FailedUpgradeLeavesTheFileAsItWasAndALaterStartSucceeds) {
    // Without work_orders the upgrade fails at its fifth step, after the earlier steps changed the file.
    writeFile(schemaAtVersion(1) + "DROP TABLE work_orders;");
    // The upgrade runs when the file is first used, so even this harmless query reports its
    // failure.
    EXPECT_THROW(exec("SELECT 1"), SQLite::Exception);
    {
        // Reads the file through a separate connection, because the fixture's database has already
        // failed. The version, the absent tables and the original 16 columns together show that
        // the earlier steps were rolled back as a whole.
        SQLite::Database file(filePath().toStdString(), SQLite::OPEN_READWRITE);
        EXPECT_EQ(file.execAndGet("PRAGMA user_version").getInt(), 1);
        EXPECT_FALSE(file.tableExists("commit_fts"));
        EXPECT_FALSE(file.tableExists("document_hashes"));
        EXPECT_EQ(file.execAndGet("SELECT count(*) FROM pragma_table_info('zevivov')").getInt(), 16);
        file.exec("CREATE TABLE work_orders (id TEXT NOT NULL, company_id TEXT NOT NULL, property_id TEXT "
                  "NOT NULL, "
                  "unit_id TEXT NULL, title TEXT NOT NULL, description TEXT NULL, status TEXT NOT NULL "
                  "DEFAULT 'open', "
                  "due_date INTEGER NULL, created_at INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (id));");
    }
    // A second object stands for a new start of the program, since a failed opening sticks to the
    // object that met it. With work_orders restored, the same file now upgrades from version 1 to
    // 9.
    AppDatabase nextStart(filePath());
    EXPECT_EQ(test::awaitResult(nextStart.run(
                  [](SQLite::Database& db) { return db.execAndGet("PRAGMA user_version").getInt(); })),
              9);
}

TEST_F(AppDatabaseTest, FailedOpeningIsRememberedForTheRun) {
    QTemporaryDir parent;
    const QString folder = parent.filePath(QStringLiteral("missing"));
    // SQLite creates a missing file but not a missing folder, so opening fails. The constructor is
    // outside the try block, which means the error has to arrive through the awaited task.
    AppDatabase database(folder + QStringLiteral("/vemlok.sqlite"));
    const auto failure = [&database] {
        try {
            test::awaitResult(database.run([](SQLite::Database&) {}));
        } catch (const SQLite::Exception& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    const std::string first = failure();
    EXPECT_NE(first, "no error");
    // Creating the folder removes the cause, yet the same object must repeat its first error and
    // not try again. Only the new object below gets to open the file.
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(failure(), first);

    AppDatabase nextStart(folder + QStringLiteral("/vemlok.sqlite"));
    EXPECT_NO_THROW(test::awaitResult(nextStart.run([](SQLite::Database&) {})));
}

TEST_F(AppDatabaseTest, StatementsRunInSubmissionOrder) {
    // The jobs append to this vector on the database thread. It is read only after every task has
    // been awaited, so no lock is needed, and it must outlive all the jobs that refer to it.
    std::vector<int> order;
    std::vector<Task<void>> tasks;
    for (int i = 0; i < 1000; ++i)
        tasks.push_back(database().run([i, &order](SQLite::Database& db) {
            order.push_back(db.execAndGet("SELECT " + std::to_string(i)).getInt());
        }));
    for (Task<void>& task : tasks)
        test::awaitResult(std::move(task));
    ASSERT_EQ(order.size(), 1000u);
    // Each job adds its own number once, so 1000 sorted values can only be 0 to 999 in the order
    // they were submitted.
    EXPECT_TRUE(std::ranges::is_sorted(order));
}

TEST_F(AppDatabaseTest, TheUiThreadNeverWaitsForTheDatabase) {
    // Sharing the future keeps the lambda that captures it copyable. The ten-second limit ends the
    // test with a failure instead of a hang if the release does not come.
    std::promise<void> release;
    // The first job holds the database thread until the UI thread's event loop releases it.
    auto blocked = database().run([gate = release.get_future().share()](SQLite::Database&) {
        return gate.wait_for(10s) == std::future_status::ready;
    });
    auto queued = database().run([](SQLite::Database& db) { return db.execAndGet("SELECT 2").getInt(); });
    // The job in front is still waiting for the gate, so this one cannot have run yet.
    EXPECT_FALSE(queued.isReady());
    // The timer fires only when the event loop runs, which happens inside the wait below. A wait
    // that blocked the thread would keep the gate shut until the first job timed out and returned
    // false.
    QTimer::singleShot(0, [&release] { release.set_value(); });
    EXPECT_EQ(test::awaitResult(std::move(queued)), 2);
    EXPECT_TRUE(test::awaitResult(std::move(blocked)));
}

// Compares addresses only and submits no job, so it needs neither the fixture nor a file.
TEST(AppDatabaseInstance, IsOneObjectForTheProcess) {
    EXPECT_EQ(&AppDatabase::instance(), &AppDatabase::instance());
}

} // namespace
} // namespace vemlok
