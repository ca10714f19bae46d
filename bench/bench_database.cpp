#include "await.h"
#include "data/datasources/local/app_database.h"
#include "data/datasources/local/sql.h"
#include "data/datasources/local/tables.h"
#include "swedish_entries.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <sqlite3.h>

namespace vemlok::bench {
namespace {

const Timestamp newest = Timestamp::utc(2024, 5, 17, 12);
const QString query = QStringLiteral("värmepump");
const QString company = QStringLiteral("co1");

// The statement of the ranked full-text tier when a company is given.
constexpr const char* rankedSql = "SELECT zevivov.* FROM zevivov JOIN commit_fts ON commit_fts.id = "
                                  "zevivov.id WHERE commit_fts MATCH :query AND "
                                  "zevivov.deleted_at IS NULL AND zevivov.company_id = :company AND "
                                  "zevivov.date BETWEEN 0 AND 4102444800 ORDER BY "
                                  "bm25(commit_fts, 1.0, 1.2, 1.0, 0.8) ASC, zevivov.date DESC";

constexpr const char* insertSql = "INSERT INTO zevivov (id, company_id, created_by, property_id, source, "
                                  "date, action_type, component, tags, "
                                  "transcript) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// 100,000 entries, written once per run.
class SearchedDatabase final {
public:
    static SearchedDatabase& get() {
        static SearchedDatabase instance;
        return instance;
    }

    AppDatabase& database() { return m_database; }
    QString filePath() const { return m_folder.filePath(QStringLiteral("vemlok.sqlite")); }

private:
    SearchedDatabase()
        : m_database(filePath()) {
        test::awaitResult(m_database.run([rows = swedishEntries(100'000, 1, newest)](SQLite::Database& db) {
            insertRows(db, std::span<const ZevivovCompanion>(rows));
        }),
                          std::chrono::minutes(5));
    }

    QTemporaryDir m_folder;
    AppDatabase m_database;
};

// What a reader of the bare result needs at least: every column as a Qt value.
struct BareRow {
    std::array<QString, 19> texts;
    std::array<qint64, 19> integers{};
    std::array<double, 19> reals{};
};

BareRow readBareRow(sqlite3_stmt* statement) {
    BareRow row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        switch (sqlite3_column_type(statement, i)) {
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            row.texts[std::size_t(i)] = QString::fromUtf8(text, sqlite3_column_bytes(statement, i));
            break;
        }
        case SQLITE_INTEGER:
            row.integers[std::size_t(i)] = sqlite3_column_int64(statement, i);
            break;
        case SQLITE_FLOAT:
            row.reals[std::size_t(i)] = sqlite3_column_double(statement, i);
            break;
        default:
            break;
        }
    }
    return row;
}

void bindText(sqlite3_stmt* statement, int position, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(statement, position, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void bindText(sqlite3_stmt* statement, int position, const Value<std::optional<QString>>& text) {
    if (text.isPresent() && text.get())
        bindText(statement, position, *text.get());
    else
        sqlite3_bind_null(statement, position);
}

void rankedSearchThroughAppDatabase(benchmark::State& state) {
    AppDatabase& database = SearchedDatabase::get().database();
    qsizetype rows = 0;
    for (auto _ : state)
        rows = test::awaitResult(database.searchZevivovRanked(query, company)).size();
    state.counters["rows"] = double(rows);
}

void rankedSearchThroughBareSqlite(benchmark::State& state) {
    const QByteArray path = SearchedDatabase::get().filePath().toUtf8();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::size_t rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, rankedSql, -1, &statement, nullptr);
        bindText(statement, sqlite3_bind_parameter_index(statement, ":query"), query);
        bindText(statement, sqlite3_bind_parameter_index(statement, ":company"), company);
        std::vector<BareRow> result;
        while (sqlite3_step(statement) == SQLITE_ROW)
            result.push_back(readBareRow(statement));
        sqlite3_finalize(statement);
        rows = result.size();
        benchmark::DoNotOptimize(result);
    }
    sqlite3_close(db);
    state.counters["rows"] = double(rows);
}

// A new file with the whole schema, so that only the inserts are measured.
std::unique_ptr<AppDatabase> emptyDatabase(const QTemporaryDir& folder) {
    auto database = std::make_unique<AppDatabase>(folder.filePath(QStringLiteral("vemlok.sqlite")));
    test::awaitResult(database->run([](SQLite::Database&) {}));
    return database;
}

void insertThroughAppDatabase(benchmark::State& state) {
    const std::vector<ZevivovCompanion> rows = swedishEntries(10'000, 2, newest);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        auto database = emptyDatabase(folder);
        state.ResumeTiming();
        test::awaitResult(database->run(
            [&rows](SQLite::Database& db) { insertRows(db, std::span<const ZevivovCompanion>(rows)); }));
        state.PauseTiming();
        database.reset();
        state.ResumeTiming();
    }
}

void insertThroughBareSqlite(benchmark::State& state) {
    const std::vector<ZevivovCompanion> rows = swedishEntries(10'000, 2, newest);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        emptyDatabase(folder);
        sqlite3* db = nullptr;
        sqlite3_open_v2(folder.filePath(QStringLiteral("vemlok.sqlite")).toUtf8().constData(), &db,
                        SQLITE_OPEN_READWRITE, nullptr);
        state.ResumeTiming();

        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, insertSql, -1, &statement, nullptr);
        for (const ZevivovCompanion& row : rows) {
            bindText(statement, 1, row.id.get());
            bindText(statement, 2, row.companyId.get());
            bindText(statement, 3, row.createdBy.get());
            bindText(statement, 4, row.propertyId.get());
            bindText(statement, 5, row.source.get());
            sqlite3_bind_int64(statement, 6, row.date.get().secondsSinceEpoch());
            bindText(statement, 7, row.actionType);
            bindText(statement, 8, row.component);
            bindText(statement, 9, row.tags);
            bindText(statement, 10, row.transcript);
            sqlite3_step(statement);
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

BENCHMARK(rankedSearchThroughAppDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(rankedSearchThroughBareSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(insertThroughAppDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(insertThroughBareSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace vemlok::bench
