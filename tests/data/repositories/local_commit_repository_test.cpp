/*
 * Tests LocalCommitRepository directly on a local database, with no backend involved. Entries are
 * written through the repository and read back by property or by search, while raw SQL sets and
 * inspects columns that Commit doesn't carry, such as the creation time and the deletion mark. The
 * tests settle which rows a read may return, what a round trip changes in lists and dates, and how
 * create, upsert, update, remove and reassign differ in the columns and rows they touch.
 */
#include "await.h"
#include "data/repositories/local_commit_repository.h"
#include "domain/entities/commit.h"
#include "local_database_test.h"
#include "value_printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vemlok {
namespace {

using test::awaitResult;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

QStringList strings(std::initializer_list<const char*> items) {
    QStringList list;
    for (const char* item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

// The date has no seconds or fraction, so an entry built here compares equal after a round trip.
// The optional fields stay unset, and tests add them with copyWith.
Commit entry(const char* id, const char* propertyId, const char* companyId = "c1") {
    return Commit{.id = UniqueId(QString::fromUtf8(id)),
                  .companyId = UniqueId(QString::fromUtf8(companyId)),
                  .createdBy = UniqueId(QStringLiteral("u1")),
                  .propertyId = UniqueId(QString::fromUtf8(propertyId)),
                  .source = ZevivoVource::manual,
                  .date = Timestamp::local(2024, 5, 17, 13, 45)};
}

QStringList ids(const QList<Commit>& entries) {
    QStringList list;
    for (const Commit& commit : entries)
        list.append(commit.id.value());
    return list;
}

class LocalCommitRepositoryTest : public test::LocalDatabaseTest {
protected:
    void store(const QList<Commit>& entries) { awaitResult(repository.upsertAll(entries)); }
    QList<Commit> byProperty(const char* propertyId, const char* companyId = "c1") {
        return awaitResult(repository.byProperty(UniqueId(QString::fromUtf8(propertyId)),
                                                 UniqueId(QString::fromUtf8(companyId))));
    }
    // For tests that expect a single match. EXPECT_EQ records a failure but doesn't stop the
    // function, so value() supplies a placeholder entry rather than reading past the end of an
    // empty list.
    Commit only(const char* propertyId) {
        const QList<Commit> found = byProperty(propertyId);
        EXPECT_EQ(found.size(), 1);
        return found.value(0, entry("none", "none"));
    }

    LocalCommitRepository repository{sharedDatabase()};
};

TEST_F(LocalCommitRepositoryTest, ByPropertyMatchesTheMainPropertyOrAWholeRelatedItemOfTheCompany) {
    // Related properties are stored as one text, which makes partial matches the danger: p1 is
    // contained in p10. The entry related to p10 must therefore not appear in a search for p1.
    store({
        entry("main", "p1").copyWith(with(&Commit::relatedPropertyIds, std::optional(strings({"p2", "p3"})))),
        entry("related p10", "p9")
            .copyWith(with(&Commit::relatedPropertyIds, std::optional(strings({"p10"})))),
        entry("related p1", "p9")
            .copyWith(with(&Commit::relatedPropertyIds, std::optional(strings({"p5", "p1"})))),
        entry("other company", "p1", "c2"),
        entry("deleted", "p1"),
    });
    // Sets the mark through SQL because the repository's own remove() deletes the row outright.
    exec("UPDATE zevivov SET deleted_at = 1 WHERE id = 'deleted'");

    // p2 and p3 are the first and last items of a list, so both edges of the stored text are
    // covered. The last two cases must find nothing: "p" is only part of an id, and "%" would
    // match everything if it reached a LIKE pattern as a wildcard.
    const struct {
        const char* propertyId;
        QStringList expected;
    } cases[] = {
        {"p1", strings({"main", "related p1"})},
        {"p2", strings({"main"})},
        {"p3", strings({"main"})},
        {"p10", strings({"related p10"})},
        {"p", {}},
        {"%", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.propertyId);
        QStringList found = ids(byProperty(c.propertyId));
        // The order of the matches isn't part of this test, so it is sorted away.
        found.sort();
        EXPECT_EQ(found, c.expected);
    }
    // A match on one related item still returns the entry with its complete list.
    EXPECT_EQ(only("p2").relatedPropertyIds, std::optional(strings({"p2", "p3"})));
    // Spaces around the company id are ignored, so " c2 " finds the entries of c2.
    EXPECT_EQ(ids(byProperty("p1", " c2 ")), strings({"other company"}));
}

TEST_F(LocalCommitRepositoryTest, ListsReadBackAsStoredAbsentEmptyOrTrimmed) {
    // Each case uses its name as both entry id and property id, so only() finds exactly that row.
    // Items share one text separated by commas with no escaping: the single item "a,b" comes back
    // as two, and " a ", an empty item and "b" come back as a and b. Absent and empty lists stay
    // distinct.
    const struct {
        const char* propertyId;
        std::optional<QStringList> stored;
        std::optional<QStringList> readBack;
    } cases[] = {
        {"absent", std::nullopt, std::nullopt},
        {"empty", QStringList(), QStringList()},
        {"padded", strings({" a ", "", "b"}), strings({"a", "b"})},
        {"with a comma", strings({"a,b"}), strings({"a", "b"})},
    };
    for (const auto& c : cases)
        awaitResult(
            repository.create(entry(c.propertyId, c.propertyId).copyWith(with(&Commit::tags, c.stored))));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.propertyId);
        EXPECT_EQ(only(c.propertyId).tags, c.readBack);
    }
}

TEST_F(LocalCommitRepositoryTest, EveryFieldRoundTripsWithDatesInWholeSeconds) {
    // Sets every field, so a column left out of the write or the read shows up as a difference.
    // Both dates carry a fraction of a second, and one is in UTC.
    const Commit full{.id = UniqueId(QStringLiteral("e1")),
                      .companyId = UniqueId(QStringLiteral("c1")),
                      .createdBy = UniqueId(QStringLiteral("u7")),
                      .propertyId = UniqueId(QStringLiteral("p1")),
                      .relatedPropertyIds = strings({"p2"}),
                      .unitId = UniqueId(QStringLiteral("lgh 1101")),
                      .source = ZevivoVource::voice,
                      .dateContext = CommitDateContext::due,
                      .date = Timestamp::utc(2024, 5, 17, 12, 34, 56, 789),
                      .actionType = QStringLiteral("besiktning"),
                      .component = QStringLiteral("Ventilation"),
                      .cost = 1250.5,
                      .vendor = QStringLiteral("Kyl & Vent AB"),
                      .warrantyUntil = Timestamp::local(2026, 1, 1, 0, 0, 0, 500),
                      .tags = strings({"ovk"}),
                      .transcript = QStringLiteral("Bytte filter.")};
    awaitResult(repository.create(full));

    // Fractions are cut off, not rounded: 56.789 seconds becomes 56. The kind changes as well, so
    // the UTC date is expected as the same moment in local time.
    const Commit expected =
        full.copyWith(with(&Commit::date, Timestamp::utc(2024, 5, 17, 12, 34, 56).toLocal()),
                      with(&Commit::warrantyUntil, std::optional(Timestamp::local(2026, 1, 1))));
    EXPECT_EQ(only("p1"), expected);
    // Search has to rebuild the entry just as the read by property does. The word "filter" occurs
    // in the transcript.
    EXPECT_THAT(
        awaitResult(repository.searchFiltered(UniqueId(QStringLiteral("c1")), QStringLiteral("filter"))),
        ElementsAre(expected));
}

TEST_F(LocalCommitRepositoryTest, CreateOfAStoredIdFailsWhereUpsertReplaces) {
    awaitResult(repository.create(
        entry("e1", "p1")
            .copyWith(with(&Commit::component, std::optional<QString>(QStringLiteral("first"))))));
    const Commit second =
        entry("e1", "p1")
            .copyWith(with(&Commit::component, std::optional<QString>(QStringLiteral("second"))));

    // The second create must fail without side effects, so the component is still "first"
    // afterwards. Upsert accepts the same entry and overwrites it.
    EXPECT_ANY_THROW(awaitResult(repository.create(second)));
    EXPECT_EQ(only("p1").component, QStringLiteral("first"));

    store({second});
    EXPECT_EQ(only("p1").component, QStringLiteral("second"));
}

TEST_F(LocalCommitRepositoryTest, UpsertKeepsTheCreationTimeAndTheDeletionMark) {
    store({entry("kept", "p1"), entry("hidden", "p1")});
    // Fixed numbers make a rewrite visible: an upsert that set the creation time anew would
    // replace the 1000.
    exec("UPDATE zevivov SET created_at = 1000");
    exec("UPDATE zevivov SET deleted_at = 2000 WHERE id = 'hidden'");

    store(
        {entry("kept", "p1").copyWith(with(&Commit::component, std::optional<QString>(QStringLiteral("ny")))),
         entry("hidden", "p1")});

    // Sorted by id, "hidden" comes before "kept". That is why the deletion marks below are
    // expected as 2000 and then NULL, the latter spelled out by COALESCE so that it can be
    // compared as text.
    EXPECT_EQ(texts("SELECT created_at FROM zevivov ORDER BY id"), strings({"1000", "1000"}));
    EXPECT_EQ(texts("SELECT COALESCE(deleted_at, 'NULL') FROM zevivov ORDER BY id"),
              strings({"2000", "NULL"}));
    // Storing a deleted entry again doesn't bring it back. Both the read by property and the
    // search must go on leaving it out.
    EXPECT_EQ(ids(byProperty("p1")), strings({"kept"}));
    EXPECT_EQ(only("p1").component, QStringLiteral("ny"));
    EXPECT_EQ(ids(awaitResult(repository.searchFiltered(UniqueId(QStringLiteral("c1")), QString()))),
              strings({"kept"}));
}

TEST_F(LocalCommitRepositoryTest, UpdateWritesTheEditableFieldsOnly) {
    awaitResult(repository.create(
        entry("e1", "p1")
            .copyWith(with(&Commit::vendor, std::optional<QString>(QStringLiteral("Firma AB"))),
                      with(&Commit::dateContext, std::optional(CommitDateContext::due)))));
    // Differs from the stored entry in two ways that must not be saved: it has no vendor, and its
    // company is another one. The remaining changes are to editable fields.
    const Commit edited =
        entry("e1", "p1")
            .copyWith(with(&Commit::date, Timestamp::local(2024, 6, 1, 8, 0)),
                      with(&Commit::dateContext, std::optional(CommitDateContext::performed)),
                      with(&Commit::component, std::optional<QString>(QStringLiteral("Hiss"))),
                      with(&Commit::actionType, std::optional<QString>(QStringLiteral("handelse"))),
                      with(&Commit::tags, std::optional(strings({"a", "b"}))),
                      with(&Commit::transcript, std::optional<QString>(QStringLiteral("Ny text"))),
                      with(&Commit::companyId, UniqueId(QStringLiteral("not written"))));

    // Update returns the entry it was given, not the row as stored, so the company "not written"
    // is still in the result.
    EXPECT_EQ(awaitResult(repository.update(edited)), edited);

    const Commit stored = only("p1");
    // The expected row takes the edited fields but keeps company c1 and the vendor "Firma AB" from
    // the create.
    EXPECT_EQ(stored,
              edited.copyWith(with(&Commit::companyId, UniqueId(QStringLiteral("c1"))),
                              with(&Commit::vendor, std::optional<QString>(QStringLiteral("Firma AB")))));
    EXPECT_EQ(texts("SELECT updated_at IS NOT NULL FROM zevivov"), strings({"1"}));

    // Updating an unknown id is no error and adds no row; the entry is simply handed back.
    const Commit unknown = entry("missing", "p1");
    EXPECT_EQ(awaitResult(repository.update(unknown)), unknown);
    EXPECT_EQ(number("SELECT COUNT(*) FROM zevivov"), 1);
}

TEST_F(LocalCommitRepositoryTest, RemoveDeletesTheRowForGood) {
    store({entry("e1", "p1")});
    awaitResult(repository.remove(UniqueId(QStringLiteral("e1"))));
    // Removing an id that isn't stored must pass without an exception.
    awaitResult(repository.remove(UniqueId(QStringLiteral("never stored"))));
    EXPECT_THAT(byProperty("p1"), IsEmpty());

    // Shows that the row was really deleted. Had remove() only marked it, the upsert would have
    // kept the mark and e1 would stay hidden.
    store({entry("e1", "p1")});
    EXPECT_EQ(ids(byProperty("p1")), strings({"e1"}));
}

TEST_F(LocalCommitRepositoryTest, ReassignMovesTheRowsOfTheMainPropertyOnly) {
    store(
        {entry("main", "p1"), entry("deleted", "p1"),
         entry("related", "p9").copyWith(with(&Commit::relatedPropertyIds, std::optional(strings({"p1"}))))});
    exec("UPDATE zevivov SET deleted_at = 1 WHERE id = 'deleted'");

    awaitResult(
        repository.reassignPropertyCompany(UniqueId(QStringLiteral("p1")), UniqueId(QStringLiteral("c2"))));

    // In id order the rows are deleted, main and related. The row marked as deleted moves to c2
    // along with the main one, while the entry that merely lists p1 as related stays in c1.
    EXPECT_EQ(texts("SELECT company_id FROM zevivov ORDER BY id"), strings({"c2", "c2", "c1"}));
    // After the move, company c1 still finds p1 through the related entry, and c2 finds its main
    // entry but not the deleted one.
    EXPECT_EQ(ids(byProperty("p1")), strings({"related"}));
    EXPECT_EQ(ids(byProperty("p1", "c2")), strings({"main"}));
}

TEST_F(LocalCommitRepositoryTest, SearchWithABlankCompanySearchesEveryCompany) {
    store({entry("a", "p1", "c1"), entry("b", "p1", "c2")});
    // A company id of spaces only lifts the company filter, so callers must not take it to mean
    // "no company". The result is sorted because both entries have the same date.
    QStringList found =
        ids(awaitResult(repository.searchFiltered(UniqueId(QStringLiteral("  ")), QString())));
    found.sort();
    EXPECT_EQ(found, strings({"a", "b"}));
    EXPECT_EQ(ids(awaitResult(repository.searchFiltered(UniqueId(QStringLiteral("c2")), QString()))),
              strings({"b"}));
}

} // namespace
} // namespace vemlok
