/*
 * Exercises the zevivov, documents and document_hashes tables through insertRows, updateRows and
 * the ranked searches, against the database the base fixture provides. A test builds companion
 * values, in which a column can be absent, null or set, writes them with insert() and then checks
 * the result either as typed rows or through raw SQL. Raw SQL is also used to put in values the
 * companions can't express, and to set columns to known numbers before a second write. Together
 * the tests fix which columns a write touches, how conflicts end and how stored text and seconds
 * turn back into values.
 */
#include "core/json/json_errors.h"
#include "data/datasources/local/invalid_data_error.h"
#include "data/datasources/local/sql.h"
#include "data/datasources/local/tables.h"
#include "database_fixture.h"

#include <QDateTime>

namespace vemlok {
namespace {

// The 789 milliseconds are there to be lost: a row written with this date is expected back as
// 12:34:56 exactly.
const Timestamp may17 = Timestamp::local(2024, 5, 17, 12, 34, 56, 789);

// Gives just the columns an insert can't do without (id, company, property, source and date). The
// others stay absent, so a test that needs one sets it on the returned value.
ZevivovCompanion entry(const char* id) {
    return ZevivovCompanion::insert(QString::fromUtf8(id), QStringLiteral("co1"), QStringLiteral("p1"),
                                    QStringLiteral("manual"), may17);
}

class TablesTest : public test::DatabaseTest {
protected:
    // Runs insertRows inside database().run and waits for the result, so an error from the write
    // is thrown here, in the test. The closure takes the rows over by move and so owns them for as
    // long as it exists. Under the default, OnConflict::Fail, a duplicate key is an error.
    template <typename Set>
    void insert(std::vector<Set> rows, OnConflict onConflict = OnConflict::Fail) {
        test::awaitResult(database().run([rows = std::move(rows), onConflict](SQLite::Database& db) {
            insertRows(db, std::span<const Set>(rows), onConflict);
        }));
    }

    // Empty arguments mean no company and no search text, so the rows come back unfiltered.
    QList<CommitRow> entries() { return test::awaitResult(database().searchZevivovRanked({}, {})); }
};

TEST_F(TablesTest, DefaultsFillWhatAnInsertLeavesOut) {
    // The creation time comes from the clock during the insert, so it is bracketed by two
    // readings. If these are 100 and 101, both 100 and 101 are accepted, which keeps the test
    // stable across a second boundary.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    insert(std::vector{entry("c1")});
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    EXPECT_EQ(texts("SELECT created_by FROM zevivov"), QStringList{"legacy_admin"});
    const qint64 createdAt = number("SELECT created_at FROM zevivov");
    EXPECT_GE(createdAt, before);
    EXPECT_LE(createdAt, after);
    EXPECT_EQ(number("SELECT count(*) FROM zevivov WHERE updated_at IS NULL AND deleted_at IS NULL"), 1);
    // The fraction of a second is dropped on write; the date reads back as local time.
    EXPECT_EQ(entries().value(0).date, Timestamp::local(2024, 5, 17, 12, 34, 56));
}

TEST_F(TablesTest, MissingRequiredColumnsAreRefusedBeforeAnyStatementRuns) {
    // Pointers to members let one loop blank a different required text column on each pass. The
    // name is also looked for in the error message, so it must match the spelling the check
    // reports.
    const struct {
        const char* field;
        Value<QString> ZevivovCompanion::*text;
    } cases[] = {
        {"id", &ZevivovCompanion::id},
        {"companyId", &ZevivovCompanion::companyId},
        {"propertyId", &ZevivovCompanion::propertyId},
        {"source", &ZevivovCompanion::source},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        ZevivovCompanion incomplete = entry("c2");
        // Empty braces make the column absent again, which differs from setting it to null.
        incomplete.*c.text = {};
        try {
            // The complete row c1 goes first on purpose. Were rows checked one at a time while
            // being written, c1 could already be in the table when c2 is refused; the count of 0
            // at the end rules that out.
            insert(std::vector{entry("c1"), incomplete});
            ADD_FAILURE() << "no error";
        } catch (const InvalidDataError& error) {
            EXPECT_TRUE(error.message().contains(QLatin1String(c.field))) << error.what();
        }
    }
    // The date isn't a text column, so it doesn't fit the member pointer type of the table above
    // and gets its own check.
    ZevivovCompanion undated = entry("c3");
    undated.date = {};
    EXPECT_THROW(insert(std::vector{undated}), InvalidDataError);
    EXPECT_EQ(number("SELECT count(*) FROM zevivov"), 0);
}

TEST_F(TablesTest, ADigestIsStoredOnce) {
    insert(std::vector{
        DocumentHashesCompanion{.hash = QStringLiteral("aa"), .documentId = QStringLiteral("d1")}});
    // The digest aa is already taken by d1. With Ignore the second row is dropped without an error
    // and d1 stays; the third insert below uses the default and throws instead.
    insert(std::vector{DocumentHashesCompanion{.hash = QStringLiteral("aa"),
                                               .documentId = QStringLiteral("d2")}},
           OnConflict::Ignore);
    EXPECT_EQ(texts("SELECT document_id FROM document_hashes"), QStringList{"d1"});
    EXPECT_THROW(insert(std::vector{DocumentHashesCompanion{.hash = QStringLiteral("aa"),
                                                            .documentId = QStringLiteral("d3")}}),
                 SQLite::Exception);
}

TEST_F(TablesTest, UpsertAndUpdateWriteOnlyThePresentColumns) {
    ZevivovCompanion first = entry("c1");
    first.transcript = QStringLiteral("Första");
    first.tags = QStringLiteral("a");
    insert(std::vector{first});
    // A recognisable value: if the upsert wrote the default creation time again, the 5 would be
    // replaced by the current time.
    exec("UPDATE zevivov SET created_at = 5");

    ZevivovCompanion again = entry("c1");
    again.transcript = QStringLiteral("Andra");
    // Here nullopt is a present column holding null, so the upsert writes it. Tags, never set on
    // this companion, is absent and must keep its old value.
    again.unitId = std::nullopt;
    insert(std::vector{again}, OnConflict::Update);
    // In SQL, joining text with NULL gives NULL, so unit_id is first turned into 0 or 1. The
    // expected Andra|a|5|1 reads: transcript overwritten, tags kept from the first insert,
    // creation time kept, unit null.
    EXPECT_EQ(
        texts(
            "SELECT transcript || '|' || tags || '|' || created_at || '|' || (unit_id IS NULL) FROM zevivov"),
        QStringList{"Andra|a|5|1"});

    // The where values are bound to the question marks in order, here c1 for the id. The companion
    // carries the component alone, so the transcript must survive, and the call returns the number
    // of rows changed.
    const int changed = test::awaitResult(database().run([](SQLite::Database& db) {
        const std::vector<SqlValue> where{std::string("c1")};
        return updateRows(db, ZevivovCompanion{.component = QStringLiteral("Tak")}, "id = ?", where);
    }));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(texts("SELECT component || '|' || transcript FROM zevivov"), QStringList{"Tak|Andra"});
}

TEST_F(TablesTest, StoredListsReadBackAsTheyWereJoined) {
    // The text is split at commas and empty pieces are dropped, so a,,b gives a and b. Spaces are
    // kept at this level: "p1, p2" gives p1 and " p2". An empty text gives an empty list, while
    // null stays null.
    const struct {
        const char* id;
        std::optional<QString> stored;
        std::optional<QStringList> read;
    } cases[] = {
        {"c1", QStringLiteral("a,,b"), QStringList{"a", "b"}},
        {"c2", QString(), QStringList()},
        {"c3", std::nullopt, std::nullopt},
        {"c4", QStringLiteral("p1, p2"), QStringList{"p1", " p2"}},
        {"c5", QStringLiteral(",Å,"), QStringList{"Å"}},
    };
    std::vector<ZevivovCompanion> rows;
    for (const auto& c : cases) {
        ZevivovCompanion row = entry(c.id);
        row.tags = c.stored;
        row.relatedPropertyIds = c.stored;
        rows.push_back(row);
    }
    insert(rows);
    QList<CommitRow> read = entries();
    // The search has its own order. Sorting by id lines the rows up with the cases c1 to c5, which
    // the loop below compares by index.
    std::ranges::sort(read, {}, &CommitRow::id);
    ASSERT_EQ(read.size(), qsizetype(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].id);
        EXPECT_EQ(read[i].tags, cases[i].read);
        EXPECT_EQ(read[i].relatedPropertyIds, cases[i].read);
    }
}

// U+FEFF at the start of a stored text is part of the text, not a mark of its encoding.
TEST_F(TablesTest, ATextReadsBackWithItsLeadingZeroWidthNoBreakSpace) {
    ZevivovCompanion row = entry("c1");
    row.component = QChar(0xfeff) + QStringLiteral("Tak");
    // A text made up of this character alone would read back empty if it were stripped.
    row.transcript = QString(QChar(0xfeff));
    insert(std::vector{row});
    const QList<CommitRow> read = entries();
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].component, row.component);
    EXPECT_EQ(read[0].transcript, row.transcript);
}

TEST_F(TablesTest, AValueOfAnotherKindFailsTheRead) {
    // Raw SQL is needed because the companion takes a Timestamp for the date. SQLite keeps a text
    // that isn't a number as text even in an integer column, so the mismatch first shows when the
    // row is read.
    exec("INSERT INTO zevivov (id, company_id, property_id, source, date) VALUES ('c1', 'co1', 'p1', "
         "'manual', 'soon')");
    try {
        entries();
        ADD_FAILURE() << "no error";
    } catch (const TypeError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("type error: column \"date\" expected integer, got text"));
    }
}

TEST_F(TablesTest, DocumentMetadataStaysText) {
    exec("INSERT INTO documents (id, company_id, type, file_path, metadata, created_at) VALUES "
         "('d1', 'co1', 'ovk', 'a.pdf', NULL, 2), ('d2', 'co1', 'hiss', 'b.pdf', '{not json', 1)");
    // A blank search text doesn't filter, so both documents come back.
    const QList<DocumentRow> documents =
        test::awaitResult(database().searchDocumentsRanked(QStringLiteral(" ")));
    ASSERT_EQ(documents.size(), 2);
    EXPECT_EQ(documents[0].id, QStringLiteral("d1"));
    EXPECT_EQ(documents[0].metadata, std::nullopt);
    // Metadata isn't parsed on the way out, so text that isn't valid JSON neither fails the read
    // nor changes.
    EXPECT_EQ(documents[1].metadata, QStringLiteral("{not json"));
    EXPECT_EQ(documents[1].createdAt, Timestamp::fromSecondsSinceEpoch(1, Timestamp::Kind::Local));
}

TEST_F(TablesTest, TextFormsListEveryColumn) {
    ZevivovCompanion set = entry("c1");
    // Makes the output show both states: unitId prints as null because it is present, the
    // untouched columns print as absent. The date keeps its milliseconds, since this value never
    // passed through the database.
    set.unitId = std::nullopt;
    EXPECT_EQ(set.toString(),
              QStringLiteral(
                  "ZevivovCompanion(id: c1, companyId: co1, createdBy: absent, propertyId: p1, "
                  "relatedPropertyIds: absent, unitId: null, source: manual, date: %1, actionType: absent, "
                  "component: absent, dateContext: absent, cost: absent, vendor: absent, warrantyUntil: "
                  "absent, tags: absent, transcript: absent, createdAt: absent, updatedAt: absent, "
                  "deletedAt: absent, rowid: absent)")
                  .arg(may17.toIso8601()));
    // A row read from a table has no absent state, so fields left out here print as null.
    const db::Document row{.id = QStringLiteral("d1"),
                           .companyId = QStringLiteral("co1"),
                           .type = QStringLiteral("ovk"),
                           .filePath = QStringLiteral("a.pdf"),
                           .createdAt = Timestamp::utc(2024, 1, 1)};
    EXPECT_EQ(row.toString(),
              QStringLiteral("Document(id: d1, companyId: co1, propertyId: null, unitId: null, type: "
                             "ovk, filePath: a.pdf, ocrText: null, metadata: null, createdAt: "
                             "2024-01-01T00:00:00.000Z, updatedAt: null, deletedAt: null)"));
}

} // namespace
} // namespace vemlok
