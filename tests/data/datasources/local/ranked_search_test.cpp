/*
 * Checks which entries and documents a ranked search returns, and in what order. Tests store rows
 * through add() or plain SQL, so the triggers fill the full-text indexes, and then search by text
 * and company. A query passes through tiers: full-text matching comes first, and matching by part
 * of a word answers what that leaves empty. Queries are therefore chosen to reach a certain tier,
 * a whole word for the first and a fragment for the later ones.
 */
#include "data/datasources/local/ranked_search.h"
#include "data/datasources/local/sql.h"
#include "data/datasources/local/tables.h"
#include "database_fixture.h"
#include "test_clock.h"

namespace vemlok {
namespace {

using namespace std::chrono_literals;

const Timestamp now = Timestamp::utc(2024, 5, 17, 12);

// Tests name only the fields they care about. Designated initializers must follow the declaration
// order, so moving a field here breaks the calls. A text left at nullptr is stored as null.
struct Entry {
    const char* id;
    const char* transcript = nullptr;
    const char* tags = nullptr;
    const char* component = nullptr;
    const char* company = "co1";
    Timestamp date = now - 24h;
};

// Keeps a missing value apart from an empty one: nullptr becomes nullopt, while "" stays an empty
// string.
std::optional<QString> text(const char* value) {
    return value ? std::optional(QString::fromUtf8(value)) : std::nullopt;
}

class RankedSearchTest : public test::DatabaseTest {
protected:
    void add(std::vector<Entry> entries) {
        std::vector<ZevivovCompanion> rows;
        for (const Entry& entry : entries) {
            ZevivovCompanion row =
                ZevivovCompanion::insert(QString::fromUtf8(entry.id), QString::fromUtf8(entry.company),
                                         QStringLiteral("p1"), QStringLiteral("manual"), entry.date);
            row.transcript = text(entry.transcript);
            row.tags = text(entry.tags);
            row.component = text(entry.component);
            rows.push_back(row);
        }
        // All rows go in as one job, and waiting for it means a search that follows sees every one
        // of them.
        test::awaitResult(database().run(
            [rows](SQLite::Database& db) { insertRows(db, std::span<const ZevivovCompanion>(rows)); }));
    }

    // Keeps the order of the result, so comparing lists also checks the ranking. An empty company
    // searches all companies.
    QStringList search(const char* query, const char* company = "") {
        return ids(test::awaitResult(
            database().searchZevivovRanked(QString::fromUtf8(query), QString::fromUtf8(company))));
    }

    static QStringList ids(const QList<CommitRow>& rows) {
        QStringList ids;
        for (const CommitRow& row : rows)
            ids.append(row.id);
        return ids;
    }

    test::TestClock m_clock;
};

TEST_F(RankedSearchTest, EachTierAnswersItsKindOfQuery) {
    add({
        {.id = "tagged", .transcript = "Årlig kontroll", .tags = "radon,ovk"},
        {.id = "partial", .transcript = "Ventilationen rengjord"},
        {.id = "quoted", .transcript = "Dörren märkt \"brand"},
        {.id = "unquoted", .transcript = "brand i soprummet"},
        {.id = "case", .transcript = "Åtgärd KLAR i källaren"},
    });
    // Most of these queries are fragments, so they fall through to the substring tiers. That is
    // why case matters for å and ä here: käll is only part of källaren and matches no whole word
    // in the index.
    const struct {
        const char* query;
        QStringList found;
    } cases[] = {
        {"radon", {"tagged"}},     // tier 1: a token of the tags only
        {"ventil", {"partial"}},   // tier 3: part of a word
        {"\"brand", {"quoted"}},   // unbalanced quote: tier 1 and 2 fail, tier 3 keeps the quote
        {"vent%en", {"partial"}},  // % is a wildcard of the substring tiers
        {"v_ntil", {"partial"}},   // and so is _
        {"klar i käll", {"case"}}, // A to Z match in any case ...
        {"åtg", {}},               // ... other letters only in the same case
        {"Åtg", {"case"}},
        {"KÄLL", {}},
        {"  kontroll  ", {"tagged"}}, // the query is trimmed
        {"ingenting", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(search(c.query), c.found);
    }
}

TEST_F(RankedSearchTest, FullTextTiersKeepToTheDateBounds) {
    const Timestamp epoch = Timestamp::fromSecondsSinceEpoch(0, Timestamp::Kind::Utc);
    const Timestamp end = Timestamp::fromSecondsSinceEpoch(search::latestDate, Timestamp::Kind::Utc);
    // The four dates lie on each bound and one second outside it, which shows that both bounds are
    // inclusive.
    add({
        {.id = "before1970", .transcript = "hiss besiktad", .date = epoch - 1s},
        {.id = "at1970", .transcript = "hiss besiktad", .date = epoch},
        {.id = "at2100", .transcript = "hiss besiktad", .date = end},
        {.id = "after2100", .transcript = "hiss besiktad", .date = end + 1s},
    });
    EXPECT_EQ(search("hiss"), QStringList({"at2100", "at1970"}));
    // A fragment of besiktad is answered by a substring tier, which has no date bounds, so all
    // four entries return, newest first. The empty query below has no bounds either.
    EXPECT_EQ(search("besikt"), QStringList({"after2100", "at2100", "at1970", "before1970"}));
    EXPECT_EQ(search(""), QStringList({"after2100", "at2100", "at1970", "before1970"}));
}

TEST_F(RankedSearchTest, RankedTierPutsTheBestMatchFirst) {
    // The entry that repeats the word is 47 hours older than the one that has it once, so sorting
    // by date would give a different first result.
    add({
        {.id = "once", .transcript = "fläkt och mycket annat text här", .date = now - 1h},
        {.id = "often", .transcript = "fläkt fläkt fläkt", .date = now - 48h},
        {.id = "component", .transcript = "byte", .component = "fläkt", .date = now - 72h},
    });
    EXPECT_EQ(search("fläkt").first(), QStringLiteral("often"));
    EXPECT_EQ(search("fläkt").size(), 3);
}

TEST_F(RankedSearchTest, ScoredTierWeighsColumnsAndRecency) {
    m_clock.setNow(now.toTimePoint());
    add({
        // The component alone outweighs a fresh match in the text; its empty tags add nothing.
        {.id = "component", .transcript = "byte", .component = "Fläkt", .date = now - 200 * 24h},
        {.id = "tags", .transcript = "se taggar", .tags = "fläkt", .date = now - 6 * 24h - 23h},
        {.id = "day", .transcript = "fläkt bytt", .date = now - 24h},
        {.id = "week", .transcript = "fläkt", .date = now - 7 * 24h},
        {.id = "month", .transcript = "fläkt", .date = now - 60 * 24h},
        {.id = "old", .transcript = "fläkt", .date = now - 100 * 24h},
        {.id = "future", .transcript = "fläkt", .date = now + 24h},
    });
    // Calls the tier directly, because a search for the whole word would be answered by the
    // full-text tier before it. Passing the time as an argument keeps the ages fixed, whatever day
    // the test runs.
    const QList<CommitRow> rows = test::awaitResult(database().run([](SQLite::Database& db) {
        return search::zevivovTier(db, search::Tier::Scored, QStringLiteral("fläkt"), QString(),
                                   double(now.secondsSinceEpoch()));
    }));
    // The component match wins at 200 days old, and a match in the tags nearly a week old beats
    // fresh matches in the transcript. Those follow from newest to oldest, with the future date in
    // front.
    EXPECT_EQ(ids(rows), QStringList({"component", "tags", "future", "day", "week", "month", "old"}));
}

TEST_F(RankedSearchTest, DeletedEntriesAreNeverReturned) {
    add({{.id = "kept", .transcript = "taket lagat"}, {.id = "gone", .transcript = "taket lagat"}});
    exec("UPDATE zevivov SET deleted_at = 1 WHERE id = 'gone'");
    // The three queries take different paths, a whole word, a fragment and an empty text, and each
    // path has to leave out the deleted row by itself.
    EXPECT_EQ(search("taket"), QStringList{"kept"});
    EXPECT_EQ(search("lag"), QStringList{"kept"});
    EXPECT_EQ(search(""), QStringList{"kept"});
}

TEST_F(RankedSearchTest, CompanyFilterAndBlankCompany) {
    add({{.id = "mine", .transcript = "tvättstuga", .company = "co1", .date = now - 1h},
         {.id = "theirs", .transcript = "tvättstuga", .company = "co2", .date = now - 2h}});
    // The company is trimmed like the query, so " co1 " finds co1, and one made only of spaces
    // counts as no filter.
    EXPECT_EQ(search("tvättstuga", " co1 "), QStringList{"mine"});
    EXPECT_EQ(search("tvätt", "co2"), QStringList{"theirs"});
    EXPECT_EQ(search("", "co2"), QStringList{"theirs"});
    EXPECT_EQ(search("tvättstuga", "  "), QStringList({"mine", "theirs"}));
}

TEST_F(RankedSearchTest, CompanyIdsThatShareIndexTermsStayApart) {
    // Found by the tags alone, so only the full-text tier can answer.
    add({{.id = "dash", .transcript = "byte", .tags = "hiss", .company = "Co-1"},
         {.id = "space", .transcript = "byte", .tags = "hiss", .company = "co 1"},
         {.id = "quote", .transcript = "byte", .tags = "hiss", .company = "co\"1"},
         {.id = "symbols", .transcript = "byte", .tags = "hiss", .company = "--"}});
    for (const char* id : {"dash", "space", "quote", "symbols"}) {
        const QString company =
            texts("SELECT company_id FROM zevivov WHERE id = '" + std::string(id) + "'").value(0);
        SCOPED_TRACE(id);
        EXPECT_EQ(search("hiss", company.toUtf8().constData()), QStringList{id});
    }
}

TEST_F(RankedSearchTest, IndexFollowsUpdatesDeletesAndRebuilds) {
    add({{.id = "c1", .transcript = "gammal text"}, {.id = "c2", .transcript = "borttagen"}});
    // Changes rows with plain SQL, so only the triggers can bring the index up to date: the old
    // word must vanish along with the deleted row.
    exec("UPDATE zevivov SET transcript = 'ny lydelse' WHERE id = 'c1'; DELETE FROM zevivov WHERE id = 'c2'");
    EXPECT_EQ(search("gammal"), QStringList());
    EXPECT_EQ(search("lydelse"), QStringList{"c1"});
    EXPECT_EQ(number("SELECT count(*) FROM commit_fts"), 1);

    // The delete-all command empties the entry index but leaves zevivov alone, so a later match on
    // lydelse proves that the rebuild read the table again.
    exec("UPDATE zevivov SET deleted_at = 1 WHERE id = 'c1'; INSERT INTO commit_fts (commit_fts) VALUES "
         "('delete-all');"
         "INSERT INTO documents (id, company_id, type, file_path, ocr_text) VALUES ('d1', 'co1', 'ovk', 'a', "
         "'protokoll');");
    test::awaitResult(database().rebuildFts());
    // The index of entries holds every row of its table; the search leaves the deleted one out.
    EXPECT_EQ(texts("SELECT id FROM commit_fts WHERE commit_fts MATCH 'lydelse'"), QStringList{"c1"});
    EXPECT_EQ(search("lydelse"), QStringList());
    // The insert trigger had already indexed d1, so a rebuild that failed to clear the index first
    // would list it twice.
    EXPECT_EQ(texts("SELECT id FROM document_ocr_fts"), QStringList{"d1"});
    EXPECT_EQ(number("SELECT count(*) FROM draft_commit_fts"), 0);
}

TEST_F(RankedSearchTest, DocumentsAreSearchedTheSameWay) {
    exec("INSERT INTO documents (id, company_id, type, file_path, ocr_text, metadata, created_at) VALUES "
         "('d1', 'co1', 'ovk', 'a.pdf', 'OVK-protokoll godkänt', '{\"sha256\":\"aa\"}', 100),"
         "('d2', 'co2', 'hiss', 'b.pdf', 'Hissbesiktning', NULL, 200),"
         "('d3', 'co1', 'radon', 'c.pdf', 'radon mätning', NULL, 300);"
         "UPDATE documents SET deleted_at = 1 WHERE id = 'd3'");
    // Passes no company, so documents of co1 and co2 can both be found.
    const auto documents = [this](const char* query) {
        QStringList ids;
        for (const DocumentRow& row :
             test::awaitResult(database().searchDocumentsRanked(QString::fromUtf8(query))))
            ids.append(row.id);
        return ids;
    };
    EXPECT_EQ(documents(""), QStringList({"d2", "d1"}));
    EXPECT_EQ(documents("godkänt"), QStringList{"d1"});
    // The digest stands only in the metadata of d1, so that column is searched as well as the
    // text.
    EXPECT_EQ(documents("aa"), QStringList{"d1"});
    EXPECT_EQ(documents("besikt"), QStringList{"d2"});
    EXPECT_EQ(documents("radon"), QStringList());
    // The unbalanced quote is kept as part of the text to look for, and no document has a quote
    // right before OVK.
    EXPECT_EQ(documents("\"OVK"), QStringList());
}

} // namespace
} // namespace vemlok
