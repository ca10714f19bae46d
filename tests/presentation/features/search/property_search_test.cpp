/*
 * Checks property search at two levels. The ranking function is called directly with lists built
 * in memory, to fix its order, its limit and its matching. The providers then run in a container
 * whose inventory and repositories are replaced by in-memory ones: a test sets the query and the
 * filter, awaits the result and, for documents and entries, looks at what the repository was
 * asked.
 */
#include "await.h"
#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "data/repositories/repository_providers.h"
#include "domain/entities/commit.h"
#include "domain/entities/document.h"
#include "domain/repositories/commit_repository.h"
#include "domain/repositories/document_repository.h"
#include "presentation/features/search/property_search.h"
#include "presentation/providers/property_inventory_provider.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using test::awaitResult;
using Json = nlohmann::ordered_json;
using Records = QList<PropertyWebsiteRecord>;

// Only the name is required. The defaults let a case name just the fields in which a token should
// be found.
struct RecordSpec {
    QString name;
    QStringList aliases = {};
    std::optional<QString> street = {};
    std::optional<QString> city = {};
    std::optional<QString> postalCode = {};
};

// The fingerprint is derived from the name, so records in one list stay distinct as long as their
// names do.
PropertyWebsiteRecord record(const RecordSpec& spec) {
    return PropertyWebsiteRecord{
        .companyId = "c1",
        .fingerprint = "fp-" + spec.name,
        .name = spec.name,
        .aliases = spec.aliases,
        .sourceUrl = "",
        .address = PropertyAddress{.street = spec.street, .postalCode = spec.postalCode, .city = spec.city}};
}

QStringList names(const Records& records) {
    QStringList list;
    for (const PropertyWebsiteRecord& r : records)
        list.append(r.name);
    return list;
}

TEST(PropertyRankingTest, RanksByWhereEachTokenIsFound) {
    struct Case {
        const char* query;
        QList<RecordSpec> records;
        QStringList ranked;
    };
    // Each token is looked up on its own. For "storgatan 5" the record Storgatan wins with a hit
    // in the name and one in the postal code, over Hus A with both in the street. For "EK" the
    // name outranks alias, street and city, and hits in more fields lift a record: Ekeby comes
    // before Ekhagen. A token found nowhere drops the record, as "lund" does for Ekbacken. Ties
    // keep input order, so Hus 2 stays before Hus 1, and a blank query ranks nothing.
    const Case cases[] = {
        {"storgatan 5",
         {{.name = "Hus A", .street = "Storgatan 5"}, {.name = "Storgatan", .postalCode = "51234"}},
         {"Storgatan", "Hus A"}},
        {"  EK  ",
         {{.name = "Hus", .city = "Eksjö"},
          {.name = "Hus B", .aliases = {"Ek"}, .street = "Ekvägen"},
          {.name = "Ekgården", .street = "Eksjövägen"},
          {.name = "Ekhagen", .aliases = {"Ekbacken", "Ekudden"}},
          {.name = "Ekeby", .aliases = {"Ek"}, .street = "Ekvägen"},
          {.name = "Björk"}},
         {"Ekeby", "Ekhagen", "Ekgården", "Hus B", "Hus"}},
        {"ek lund",
         {{.name = "Ekhagen", .city = "Lund"}, {.name = "Ekbacken", .city = "Malmö"}},
         {"Ekhagen"}},
        {"hus",
         {{.name = "Hus 2"}, {.name = "Hus 1"}, {.name = "Gamla hus"}},
         {"Hus 2", "Hus 1", "Gamla hus"}},
        {"ÖSTRA",
         {{.name = "Västra"}, {.name = "Bo", .street = "östra vägen"}, {.name = "ÖSTRA TORGET"}},
         {"ÖSTRA TORGET", "Bo"}},
        {"   ", {{.name = "Hus"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        Records records;
        for (const RecordSpec& spec : c.records)
            records.append(record(spec));
        EXPECT_EQ(names(rankProperties(records, c.query)), c.ranked);
    }
}

TEST(PropertyRankingTest, KeepsTheFirst200) {
    Records records;
    for (int i = 0; i < 250; ++i)
        records.append(record({.name = QStringLiteral("Hus %1").arg(i)}));
    // The 250 records score alike and stay in input order, so the cut leaves Hus 0 to Hus 199.
    const Records ranked = rankProperties(records, "hus");
    ASSERT_EQ(ranked.size(), 200);
    EXPECT_EQ(ranked.last().name, "Hus 199");
}

// Over the limit, with scores mixed through the list: the better ones first, each score's records in
// input order, cut at 200.
TEST(PropertyRankingTest, MixedScoresOverTheLimitKeepInputOrderWithinAScore) {
    Records records;
    QStringList inName;
    QStringList inAlias;
    QStringList inStreet;
    for (int i = 0; i < 400; ++i) {
        const QString name = QStringLiteral("Objekt %1").arg(i);
        // Since 7 leaves 1 when divided by 3, this cycles through 0, 1, 2 as i grows: name, alias,
        // street. The word "Objekt" does not contain "hus", so each record matches in exactly one
        // field.
        switch ((i * 7) % 3) {
        case 0:
            records.append(record({.name = name + " hus"}));
            inName.append(name + " hus");
            break;
        case 1:
            records.append(record({.name = name, .aliases = {"Hus"}}));
            inAlias.append(name);
            break;
        default:
            records.append(record({.name = name, .street = "Husvägen"}));
            inStreet.append(name);
        }
    }
    // Of the 400 records 134 match by name and 133 by alias, so the 200 kept are the 134 names and
    // the first 66 aliases. No street match gets in.
    EXPECT_EQ(names(rankProperties(records, "hus")), (inName + inAlias + inStreet).mid(0, 200));
}

TEST(PropertyRankingTest, LongFieldsAndCharactersThatLowerIntoTwoStillMatch) {
    // The match in the first record starts at index 599, far into the name. Lower-casing İ gives
    // an i followed by a combining dot, so the lowered text is longer than the original and
    // positions in the two no longer line up.
    const Records records{record({.name = QString(600, 'x') + "HUS"}), record({.name = "İzmirvägen"})};
    EXPECT_EQ(rankProperties(records, "xhus").size(), 1);
    EXPECT_EQ(names(rankProperties(records, "İZMIR")), QStringList({"İzmirvägen"}));
}

TEST(PropertyRankingTest, RecognisesTheCompanyWideComplianceRecord) {
    // The name alone does not mark the record. Each marker below is cleared before the next is
    // tried, so each is shown to be enough by itself.
    PropertyWebsiteRecord regelcenter = record({.name = "Gäller samtliga fastigheter"});
    EXPECT_FALSE(isCompanyRegelcenterRecord(regelcenter));
    // The address is compared without regard to case or surrounding spaces.
    regelcenter.sourceUrl = " Company://RegelCenter ";
    EXPECT_TRUE(isCompanyRegelcenterRecord(regelcenter));
    regelcenter.sourceUrl = "";
    regelcenter.fingerprint = " __company_regelcenter__ ";
    EXPECT_TRUE(isCompanyRegelcenterRecord(regelcenter));
    regelcenter.fingerprint = "other";
    // The payload flag must be a JSON boolean; the string "true" does not count.
    regelcenter.rawPayload = makeRawPayload(Json{{"companyRegelcenter", "true"}});
    EXPECT_FALSE(isCompanyRegelcenterRecord(regelcenter));
    regelcenter.rawPayload = makeRawPayload(Json{{"companyRegelcenter", true}});
    EXPECT_TRUE(isCompanyRegelcenterRecord(regelcenter));
}

// Documents whose file names are their numbers; records the queries it was asked.
class NumberedDocuments final : public DocumentRepository {
public:
    // Gives 30 documents for any query, five more than the search returns, so the cut is visible.
    // The task is already finished when returned.
    Task<QList<Document>> searchFiltered(QString query) override {
        queries.append(query);
        QList<Document> documents;
        for (int i = 0; i < 30; ++i)
            documents.append(Document{.id = UniqueId(QString::number(i)),
                                      .companyId = UniqueId("c1"),
                                      .type = DocumentType::generic,
                                      .filePath = QString::number(i)});
        return makeReadyTask(documents);
    }
    QStringList queries;
};

// Entries only by property, which it records.
class PropertyEntries final : public CommitRepository {
public:
    // Stays empty, so an entry in a result can only have come through byProperty.
    Task<QList<Commit>> searchFiltered(UniqueId, QString) override { return makeReadyTask(QList<Commit>()); }
    Task<QList<Commit>> byProperty(UniqueId propertyId, UniqueId companyId) override {
        // Joins the ids in a fixed order, so swapped arguments would show up in the comparison.
        asked.append(propertyId.value() + "@" + companyId.value());
        return makeReadyTask(QList<Commit>{Commit{.id = UniqueId("e1"),
                                                  .companyId = companyId,
                                                  .createdBy = UniqueId("u1"),
                                                  .propertyId = propertyId,
                                                  .source = ZevivoVource::manual}});
    }
    Task<Commit> create(Commit entry) override { return makeReadyTask(entry); }
    Task<Commit> update(Commit entry) override { return makeReadyTask(entry); }
    Task<void> remove(UniqueId) override { return makeReadyTask(); }
    QStringList asked;
};

// Wires the providers to data held by the fixture, so a test can change the inventory or read the
// recorded calls.
class PropertySearchProvidersTest : public ::testing::Test {
protected:
    PropertySearchProvidersTest() {
        // Upper case, lower case and Swedish letters are mixed and unsorted, so that inventory
        // order, name order and code unit order each give a different list.
        for (const char* name : {"ärlan", "Östra", "Zeta", "alfa", "Kaptensgatan 3", "Lgh 1101", "Beta"})
            inventory.append(record({.name = name}));
        // The company-wide record is in the inventory but should not appear in any search below.
        inventory.append(PropertyWebsiteRecord{.companyId = "c1",
                                               .fingerprint = "__company_regelcenter__",
                                               .name = "Alla",
                                               .sourceUrl = "company://regelcenter"});
    }

    // Query and filter are both set before the result is read, so the awaited search sees the new
    // pair.
    Records search(const QString& query, SearchFilter filter) {
        container.read(searchQueryProvider.notifier())->setState(query);
        container.read(searchFilterProvider.notifier())->setState(filter);
        return awaitResult(container.read(propertySearchProvider.future()));
    }

    Records inventory;
    std::shared_ptr<NumberedDocuments> documents = std::make_shared<NumberedDocuments>();
    std::shared_ptr<PropertyEntries> entries = std::make_shared<PropertyEntries>();
    // Declared after the data its overrides use, because members are initialised in order. The
    // inventory override reads the member when it runs, so later changes to the list need an
    // invalidate to be seen.
    ProviderContainer container{{
        propertyInventoryProvider.overrideWith([this](Ref&) { return makeReadyTask(inventory); }),
        documentRepositoryProvider.overrideWithValue(documents),
        commitRepositoryProvider.overrideWithValue(entries),
    }};
    // Keeps the auto-disposing query and filter while the test sets them.
    ProviderSubscription query = container.listen(searchQueryProvider, [](const QString&) {});
    // Declared after the container, so both subscriptions end before it is destroyed.
    ProviderSubscription filter = container.listen(searchFilterProvider, [](const SearchFilter&) {});
};

TEST_F(PropertySearchProvidersTest, WithoutAQueryListsByNameInCodeUnitOrder) {
    // Code units put upper case before lower case and both before Ö and ä: B is 0x42, Z 0x5A, a
    // 0x61, Ö 0xD6 and ä 0xE4. A Swedish collation would order these names differently.
    EXPECT_EQ(names(search("  ", SearchFilter::property)),
              QStringList({"Beta", "Zeta", "alfa", "Östra", "ärlan"}));
    EXPECT_EQ(names(search("", SearchFilter::apartment)), QStringList({"Kaptensgatan 3", "Lgh 1101"}));
    // This filter does not separate properties from apartments: five and two make seven, without
    // the company-wide record.
    EXPECT_EQ(search("", SearchFilter::commit).size(), 7);

    // Two digits with a leading zero make text order equal to number order.
    for (int i = 0; i < 30; ++i)
        inventory.append(record({.name = QStringLiteral("Hus %1").arg(i, 2, 10, QLatin1Char('0'))}));
    // Without this the provider could go on serving the inventory it has already loaded.
    container.invalidate(propertyInventoryProvider);
    const Records first = search("", SearchFilter::property);
    // The list without a query stops at 24: Beta and then Hus 00 to Hus 22, which is 1 + 23.
    EXPECT_EQ(first.size(), 24);
    EXPECT_EQ(first.first().name, "Beta");
    EXPECT_EQ(first.last().name, "Hus 22");
}

TEST_F(PropertySearchProvidersTest, AQueryRanksWithinTheFilter) {
    // Equal scores keep the inventory's order.
    EXPECT_EQ(names(search(" a ", SearchFilter::property)),
              QStringList({"ärlan", "Östra", "Zeta", "alfa", "Beta"}));
    // A match inside a word counts: "gatan" ends "Kaptensgatan".
    EXPECT_EQ(names(search("gatan", SearchFilter::apartment)), QStringList({"Kaptensgatan 3"}));
    // "alla" is the name of the company-wide record, and even a direct hit does not bring it out.
    EXPECT_TRUE(search("alla", SearchFilter::commit).isEmpty());
}

TEST_F(PropertySearchProvidersTest, DocumentsNeedAQueryAndStopAt25) {
    // A blank query is answered without calling the repository, as the empty list of recorded
    // queries shows.
    container.read(searchQueryProvider.notifier())->setState("  ");
    EXPECT_TRUE(awaitResult(container.read(documentSearchProvider.future())).isEmpty());
    EXPECT_TRUE(documents->queries.isEmpty());

    container.read(searchQueryProvider.notifier())->setState(" ovk ");
    // The repository offers 30 documents and 25 are kept. It receives the query already trimmed.
    EXPECT_EQ(awaitResult(container.read(documentSearchProvider.future())).size(), 25);
    EXPECT_EQ(documents->queries, QStringList({"ovk"}));
}

TEST_F(PropertySearchProvidersTest, EntriesOfAPropertyComeFromTheRepository) {
    // The provider is keyed by company and property together, and the repository must receive
    // both.
    const QList<Commit> found = awaitResult(
        container.read(propertyZevivovProvider({.companyId = "c1", .propertyId = "p1"}).future()));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(entries->asked, QStringList({"p1@c1"}));
}

TEST(SearchFilterTest, LabelsInMenuOrder) {
    EXPECT_EQ(searchFilterLabel(SearchFilter::property), "Fastigheter");
    EXPECT_EQ(searchFilterLabel(SearchFilter::apartment), "Lägenheter");
    EXPECT_EQ(searchFilterLabel(SearchFilter::commit), "Zevivov");
}

} // namespace
} // namespace vemlok
