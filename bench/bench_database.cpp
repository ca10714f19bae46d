/*
 * Measures the app's SQLite layer against direct sqlite3 calls, for ranked full-text search and
 * for bulk inserts. The search benchmark fills one database of 100,000 entries on first use, draws
 * 50 queries from its rows, and runs each query through AppDatabase and through a prepared
 * statement on a second connection to the same file. The insert benchmarks write 10,000 rows into
 * a fresh file per iteration, with setup and closing of the database kept off the clock. Calls
 * into AppDatabase are asynchronous and are awaited, so the waiting counts as part of their time.
 */
#include "await.h"
#include "data/datasources/local/app_database.h"
#include "data/datasources/local/sql.h"
#include "data/datasources/local/tables.h"
#include "failure_skipping.h"
#include "swedish_entries.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <sqlite3.h>

namespace vemlok::bench {
namespace {

// A fixed moment instead of the current time, so the generated entries do not depend on the day of
// the run.
const Timestamp newest = Timestamp::utc(2024, 5, 17, 12);
// The same id is written out inside rankedSql; the two must stay equal, or the bare statement
// searches another company than the product does.
const QString company = QStringLiteral("co1");

// The entry search's statement of the ranked full-text tier when a company is given, written
// bare: the company's terms matched inside the index, joined by rowid.
constexpr const char* rankedSql =
    "SELECT zevivov.* FROM commit_fts JOIN zevivov ON zevivov.rowid = commit_fts.rowid WHERE commit_fts "
    "MATCH "
    ":query AND commit_fts MATCH 'company_id : \"co1\"' AND zevivov.company_id = 'co1' AND "
    "zevivov.deleted_at IS NULL AND zevivov.date BETWEEN 0 AND 4102444800 ORDER BY "
    "bm25(commit_fts, 1.0, 1.2, 1.0, 0.8, 1.0, 0.0) ASC, zevivov.date DESC";

// The ten placeholders are bound by position in insertThroughBareSqlite, so the column order here
// and the numbers there have to change together.
constexpr const char* insertSql = "INSERT INTO zevivov (id, company_id, created_by, property_id, source, "
                                  "date, action_type, component, tags, "
                                  "transcript) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// 100,000 entries, written once per run.
class SearchedDatabase final {
public:
    // The function static is built on the first call. The benchmark calls this before its loop,
    // which keeps the filling out of the timings.
    static SearchedDatabase& get() {
        static SearchedDatabase instance;
        return instance;
    }

    AppDatabase& database() { return m_database; }
    const QStringList& queries() const { return m_queries; }
    QString filePath() const { return m_folder.filePath(QStringLiteral("vemlok.sqlite")); }

private:
    SearchedDatabase()
        : m_database(filePath()) {
        const std::vector<ZevivovCompanion> rows = swedishEntries(100'000, 1, newest);
        m_queries = queriesOfCompany(rows);
        // The job refers to the local rows, which is sound because the constructor blocks here
        // until the insert is done.
        test::awaitResult(m_database.run([&rows](SQLite::Database& db) {
            insertRows(db, std::span<const ZevivovCompanion>(rows));
        }),
                          std::chrono::minutes(5));
    }

    // 50 queries of 1 to 3 words, each taken from one entry of the company, so that each finds at
    // least that entry: the words of the texts common to most entries as well as rare ones.
    static QStringList queriesOfCompany(const std::vector<ZevivovCompanion>& rows) {
        static const QRegularExpression nonLetters(QStringLiteral("[^\\p{L}]+"));
        // A constant seed, so that repeated runs pick the same queries.
        std::mt19937 random(7);
        QStringList queries;
        // Counts accepted queries, not attempts, so the rows must include at least one of the
        // company or the loop would not end.
        while (queries.size() < 50) {
            const ZevivovCompanion& row =
                rows[std::uniform_int_distribution<std::size_t>(0, rows.size() - 1)(random)];
            if (row.companyId.get() != company)
                continue;
            // Missing fields become empty strings, and the spaces keep the last word of one field
            // from merging with the first of the next.
            const QString text = row.transcript.get().value_or(QString()) + QLatin1Char(' ') +
                                 row.component.get().value_or(QString()) + QLatin1Char(' ') +
                                 row.tags.get().value_or(QString());
            // Splits at anything that is not a letter, so digits and punctuation vanish:
            // "OVK-besiktning 2024" gives "ovk" and "besiktning".
            QStringList words = text.toLower().split(nonLetters, Qt::SkipEmptyParts);
            words.removeIf([](const QString& word) { return word.size() < 3; });
            // Shuffled while repeats are still in the list, so a word used often in the entry is
            // likelier to come early; removing duplicates then keeps its first place.
            std::shuffle(words.begin(), words.end(), random);
            words.removeDuplicates();
            // mid takes fewer words when the entry has fewer than the number drawn.
            queries.append(words.mid(0, std::uniform_int_distribution<qsizetype>(1, 3)(random)).join(u' '));
        }
        return queries;
    }

    // Declared before the database because filePath() reads it during construction; in the reverse
    // order of destruction, the database is also closed before its folder is deleted.
    QTemporaryDir m_folder;
    AppDatabase m_database;
    QStringList m_queries;
};

// The time of each query over all iterations, in milliseconds.
class QueryTimes final {
public:
    template <typename Run>
    void measure(Run run) {
        const auto start = std::chrono::steady_clock::now();
        run();
        m_times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }

    void report(benchmark::State& state, const std::string& prefix) {
        // percentile indexes into m_times by rank, so the sort has to come first.
        std::ranges::sort(m_times);
        state.counters[prefix + "p50_ms"] = percentile(50);
        state.counters[prefix + "p95_ms"] = percentile(95);
    }

private:
    double percentile(int percent) const {
        // Takes the element at the rank rounded down, without interpolating. For 50 times, p50 is
        // index 49 * 50 / 100 = 24 and p95 is index 46. With no times at all the result is 0.
        return m_times.empty() ? 0 : m_times[(m_times.size() - 1) * std::size_t(percent) / 100];
    }

    std::vector<double> m_times;
};

// The rows of a result read the plainest way: in one step, each column straight into the Qt value
// of its type, appended to one list per type.
struct PlainResult {
    std::vector<QString> texts;
    std::vector<qint64> integers;
    std::vector<double> reals;
    std::size_t rows = 0;
};

void readPlainRow(sqlite3_stmt* statement, int columns, PlainResult& result) {
    for (int i = 0; i < columns; ++i) {
        switch (sqlite3_column_type(statement, i)) {
        case SQLITE_TEXT:
            // SQLite's pointer is valid only until the statement moves on, so the text is
            // converted into a QString of its own here.
            result.texts.push_back(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)),
                                  sqlite3_column_bytes(statement, i)));
            break;
        case SQLITE_INTEGER:
            result.integers.push_back(sqlite3_column_int64(statement, i));
            break;
        case SQLITE_FLOAT:
            result.reals.push_back(sqlite3_column_double(statement, i));
            break;
        // NULL and blob columns add nothing to the lists, though the row is still counted.
        default:
            break;
        }
    }
    ++result.rows;
}

void bindText(sqlite3_stmt* statement, int position, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, needed because utf8 is destroyed on return.
    sqlite3_bind_text(statement, position, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void bindText(sqlite3_stmt* statement, int position, const Value<std::optional<QString>>& text) {
    // An absent value and a present but empty one both bind NULL. The explicit NULL matters:
    // sqlite3_reset keeps old bindings, so skipping it would insert the previous row's text.
    if (text.isPresent() && text.get())
        bindText(statement, position, *text.get());
    else
        sqlite3_bind_null(statement, position);
}

// The statement prepared once on a read-only connection of its own, a plain sqlite3 reader of its rows.
class BareRankedSearch final {
public:
    // The file and its tables must exist by now, since a read-only connection creates nothing and
    // the statement is compiled against the schema. Preparing here keeps that cost out of the
    // query times.
    explicit BareRankedSearch(const QString& filePath) {
        sqlite3_open_v2(filePath.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v2(m_db, rankedSql, -1, &m_statement, nullptr);
    }
    ~BareRankedSearch() {
        // The statement goes first, because sqlite3_close refuses to close a connection that still
        // has one.
        sqlite3_finalize(m_statement);
        sqlite3_close(m_db);
    }
    // A copy would finalize and close the same handles a second time.
    BareRankedSearch(const BareRankedSearch&) = delete;
    BareRankedSearch& operator=(const BareRankedSearch&) = delete;

    std::size_t run(const QString& query) {
        bindText(m_statement, 1, query);
        const int columns = sqlite3_column_count(m_statement);
        PlainResult result;
        while (sqlite3_step(m_statement) == SQLITE_ROW)
            readPlainRow(m_statement, columns, result);
        // Without the reset, binding the next query would be refused; it also ends the read that
        // the statement holds open.
        sqlite3_reset(m_statement);
        // Keeps the compiler from dropping the reading of columns whose values are not used
        // otherwise.
        benchmark::DoNotOptimize(result);
        return result.rows;
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
};

// The product's search and the bare statement take turns on each query, the first of the two
// alternating, so that both meet the same state of the machine and of the file's pages.
void rankedSearchQueries(benchmark::State& state) {
    SearchedDatabase& searched = SearchedDatabase::get();
    BareRankedSearch bare(searched.filePath());
    QueryTimes productTimes;
    QueryTimes bareTimes;
    qsizetype productRows = 0;
    std::size_t bareRows = 0;
    // Kept outside both loops and flipped after each query. In a pass of 50 queries, each side
    // goes first 25 times.
    bool productFirst = true;
    for (auto _ : state)
        for (const QString& query : searched.queries()) {
            const auto runProduct = [&] {
                productTimes.measure([&] {
                    productRows +=
                        test::awaitResult(searched.database().searchZevivovRanked(query, company)).size();
                });
            };
            const auto runBare = [&] { bareTimes.measure([&] { bareRows += bare.run(query); }); };
            if (productFirst) {
                runProduct();
                runBare();
            } else {
                runBare();
                runProduct();
            }
            productFirst = !productFirst;
        }
    productTimes.report(state, "");
    bareTimes.report(state, "bare_");
    // Needs the counters that both report calls have just set. A ratio above 1 means the product's
    // search took longer than the bare statement.
    for (const std::string percentile : {"p50", "p95"})
        state.counters[percentile + "_ratio"] =
            state.counters[percentile + "_ms"] / state.counters["bare_" + percentile + "_ms"];
    // Every iteration runs the whole query list, so the row totals are divided by iterations times
    // queries. The two rowsPerQuery figures show whether both sides returned equally many rows.
    const double queries = double(state.iterations() * searched.queries().size());
    state.counters["rowsPerQuery"] = double(productRows) / queries;
    state.counters["bare_rowsPerQuery"] = double(bareRows) / queries;
}

// A new file with the whole schema, so that only the inserts are measured.
std::unique_ptr<AppDatabase> emptyDatabase(const QTemporaryDir& folder) {
    auto database = std::make_unique<AppDatabase>(folder.filePath(QStringLiteral("vemlok.sqlite")));
    // Waiting for a job that does nothing makes sure the database has already served a call before
    // any timing starts.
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
        // Closed while the clock is stopped, so only the insert itself is measured.
        database.reset();
        state.ResumeTiming();
    }
}

void insertThroughBareSqlite(benchmark::State& state) {
    const std::vector<ZevivovCompanion> rows = swedishEntries(10'000, 2, newest);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        // The returned pointer is not kept, so the app's database is closed again at the end of
        // this statement, leaving a file with the schema for the bare connection.
        emptyDatabase(folder);
        sqlite3* db = nullptr;
        sqlite3_open_v2(folder.filePath(QStringLiteral("vemlok.sqlite")).toUtf8().constData(), &db,
                        SQLITE_OPEN_READWRITE, nullptr);
        state.ResumeTiming();

        // One transaction around all rows; without it SQLite would commit after every insert, and
        // that cost would swamp the rest.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, insertSql, -1, &statement, nullptr);
        for (const ZevivovCompanion& row : rows) {
            bindText(statement, 1, row.id.get());
            bindText(statement, 2, row.companyId.get());
            bindText(statement, 3, row.createdBy.get());
            bindText(statement, 4, row.propertyId.get());
            bindText(statement, 5, row.source.get());
            // The date is the only integer among the ten values, stored as seconds since the
            // epoch; the others are text or NULL.
            sqlite3_bind_int64(statement, 6, row.date.get().secondsSinceEpoch());
            bindText(statement, 7, row.actionType);
            bindText(statement, 8, row.component);
            bindText(statement, 9, row.tags);
            bindText(statement, 10, row.transcript);
            sqlite3_step(statement);
            // Makes the statement ready for the next row, whose ten binds replace every old value.
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
        // Committing is inside the timed part, since that is when the rows are made permanent.
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

// Wall time is used for the three benchmarks, because the CPU time of this thread would leave out
// the time it spends waiting for a result.
VEMLOK_BENCHMARK(rankedSearchQueries)->Unit(benchmark::kMillisecond)->UseRealTime();
VEMLOK_BENCHMARK(insertThroughAppDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();
VEMLOK_BENCHMARK(insertThroughBareSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace vemlok::bench
