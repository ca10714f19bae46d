/*
 * Checks how properties are picked for Miljöbyggnad and how missing obligatory checks are added to
 * stored records. The first tests call plain functions on models built in memory: search,
 * selection, the status line and the list of obligatory rows. The fixture then runs the whole add
 * action against a fake backend: a record is put into the backend's state, the action saves
 * through the app's store, and the entries are read back from that same state. The store and the
 * sign-in must be in place before the page is shown and the action runs.
 */
#include "../search/commit_search_fixture.h"
#include "core/json/json_reader.h"
#include "fake_backend/properties_routes.h"
#include "presentation/features/compliance/compliance_entry_actions.h"
#include "presentation/features/compliance/compliance_sections.h"
#include "presentation/features/compliance/miljobyggnad_dialogs.h"
#include "presentation/features/compliance/miljobyggnad_rules.h"
#include "shared/services/property/property_inventory_store.h"
#include "stockholm_zone.h"

#include <gtest/gtest.h>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

// The search test relies on the street, and the selection and status line tests on the
// fingerprint, so those two must differ where a test tells properties apart.
PropertyComplianceModel property(const char* fingerprint, const char* name, const char* street) {
    PropertyComplianceModel m;
    m.record.companyId = QStringLiteral("c1");
    m.record.fingerprint = QString::fromUtf8(fingerprint);
    m.record.name = QString::fromUtf8(name);
    m.record.address = PropertyAddress{.street = QString::fromUtf8(street)};
    return m;
}

TEST(MiljobyggnadPickerRules, SelectAllInASearchChangesOnlyTheVisibleRows) {
    const QList<PropertyComplianceModel> properties = {property("a", "Alfa", "Storgatan 1"),
                                                       property("b", "Beta", "Lillgatan 2"),
                                                       property("c", "Gamma", "Storgatan 9")};
    // The search text is trimmed and compared without regard to case, and it matches the street: "
    // STOR " finds Storgatan 1 and 9 but not Lillgatan 2. The order of the input is kept.
    QStringList visible;
    for (const auto& m : visibleMiljobyggnadProperties(properties, QStringLiteral(" STOR ")))
        visible.append(m.record.fingerprint);
    EXPECT_EQ(visible, QStringList({"a", "c"}));
    // Selecting appends the visible rows after what was chosen before, and "gone", which is no
    // longer a listed property, stays in the selection. Clearing takes away just the visible a and
    // c, so the hidden b survives.
    EXPECT_EQ(toggleVisibleSelection({"b", "gone"}, visible, true), QStringList({"b", "gone", "a", "c"}));
    EXPECT_EQ(toggleVisibleSelection({"a", "b", "c"}, visible, false), QStringList{"b"});
}

TEST(MiljobyggnadCardLine, CountsOnlyListedFollowedProperties) {
    const QList<PropertyComplianceModel> models = {property("a", "Alfa", ""), property("b", "Beta", "")};
    // No set at all means that every property follows the programme, while an empty set means that
    // none does; the two must not be merged. A followed fingerprint outside the list is not
    // counted, so {a, gone} gives 1 of 2.
    EXPECT_EQ(compliance::miljobyggnadStatusLine(models, std::nullopt),
              "Alla fastigheter visar Miljöbyggnad-poäng.");
    EXPECT_EQ(compliance::miljobyggnadStatusLine(models, QSet<QString>()),
              "0 av 2 fastigheter går mot Miljöbyggnad.");
    EXPECT_EQ(compliance::miljobyggnadStatusLine(models, QSet<QString>{"a", "gone"}),
              "1 av 2 fastigheter går mot Miljöbyggnad.");
}

TEST(ObligatoryMbidRows, CompanyWideOnlyListsCompanyScopeAndCountsCompanyEntriesAsPresent) {
    test::StockholmZone zone;
    const auto criteria = MbidCriteriaIndex::current();
    const QList<ObligatoryMbidRow> all = obligatoryMbidRows({}, false, {}, Timestamp::now(), *criteria);
    const QList<ObligatoryMbidRow> company = obligatoryMbidRows({}, true, {}, Timestamp::now(), *criteria);
    EXPECT_EQ(all.size(), 15);
    ASSERT_FALSE(company.isEmpty());
    EXPECT_LT(company.size(), all.size());
    for (const ObligatoryMbidRow& row : company)
        EXPECT_TRUE(row.companyWide);

    // An entry that has just been added has not been performed, so its row becomes present without
    // being done. Reading rows[0] relies on both calls listing the criteria in the same order.
    ComplianceEntry present = missingObligatoryEntry(company[0].criterion, 1, 0);
    const auto rows = obligatoryMbidRows({present}, true, {}, Timestamp::now(), *criteria);
    EXPECT_TRUE(rows[0].present);
    EXPECT_FALSE(rows[0].done);
}

class MiljobyggnadAddTest : public ::testing::Test {
protected:
    MiljobyggnadAddTest() {
        // A save still queued when the test ends would otherwise free the store from inside its own
        // queue; the stores of these tests stay for the run.
        static auto* stores = new std::vector<std::shared_ptr<PropertyInventoryStore>>;
        // The vector holds a shared pointer to each store and is itself not deleted, so a store
        // outlives the harness whose container made it.
        stores->push_back(harness.container().read(propertyInventoryStoreProvider));
        harness.signIn(Role::admin, "c1", {"c1"});
        page = new QWidget;
        harness.show(page, {800, 600});
    }
    // Reads from the backend's state rather than from the store, so the tests see what was really
    // saved. A fingerprint without a record gives an empty list.
    QList<ComplianceEntry> stored(const char* fingerprint) {
        for (const Json& json : harness.backend.state<test::PropertiesState>().ofCompany("c1"))
            if (json.value("fingerprint", std::string()) == fingerprint)
                return extractComplianceEntries(PropertyWebsiteRecord::fromJson(json));
        return {};
    }
    test::StockholmZone zone;
    test::CommitSearchHarness harness;
    QWidget* page;
};

TEST_F(MiljobyggnadAddTest, TwoCriteriaGetOneTimeAndTheirPositionsAndGoWhereTheirScopeSays) {
    const auto criteria = MbidCriteriaIndex::current();
    QList<MbidCriterionFacts> chosen;
    const MbidCriterionFacts* companyScope = nullptr;
    // Takes the first two obligatory criteria tied to a property and the first with company scope,
    // whatever the table holds, so the test does not depend on particular ids.
    for (const MbidCriterionFacts& c : criteria->criteria()) {
        const bool company = c.interval && c.interval->companyScope;
        if (!company && c.level == QLatin1String("Obligatorisk") && chosen.size() < 2)
            chosen.append(c);
        if (company && !companyScope)
            companyScope = &c;
    }
    ASSERT_EQ(chosen.size(), 2);
    ASSERT_NE(companyScope, nullptr);
    chosen.append(*companyScope);
    PropertyWebsiteRecord r{.companyId = QStringLiteral("c1"),
                            .fingerprint = QStringLiteral("eken"),
                            .name = QStringLiteral("Eken"),
                            .sourceUrl = QStringLiteral("https://example.se")};
    // The record starts with one entry of its own. Finding three afterwards shows that adding
    // appends to the list and does not replace it.
    r.rawPayload =
        makeRawPayload(parseJson(QStringLiteral(R"({"complianceEntries":[{"id":"x","title":"OVK"}]})")));
    harness.backend.state<test::PropertiesState>().put(r.toJson());

    test::awaitResult(
        addMissingObligatoryEntries(ComplianceActionEnv::forScreen(harness.container(), page), r, chosen));

    const QList<ComplianceEntry> own = stored("eken");
    ASSERT_EQ(own.size(), 3);
    EXPECT_TRUE(own[1].id.startsWith(QStringLiteral("entry_")) && own[1].id.endsWith(QStringLiteral("_0")));
    // Both ids share everything but the last digit: the time is taken once for the whole batch,
    // and the position tells the entries apart.
    EXPECT_EQ(own[2].id.chopped(1), own[1].id.chopped(1));
    EXPECT_TRUE(own[2].id.endsWith(QStringLiteral("_1")));
    EXPECT_EQ(own[1].uniqueKey, QStringLiteral("miljobyggnad:") + chosen[0].id);
    // Obligatory criteria are worth no points, and the key says so.
    EXPECT_EQ(missingObligatoryEntry(chosen[0], 5, 0).toRaw()["points"], 0);
    const QList<ComplianceEntry> company = stored("__company_regelcenter__");
    ASSERT_EQ(company.size(), 1);
    // The position counts through the whole batch and does not start again for each record, so the
    // third criterion gets _2 although it is the first entry here.
    EXPECT_TRUE(company[0].id.endsWith(QStringLiteral("_2")));
    EXPECT_EQ(harness.snackBar(), "3 kontroller tillagda i Zezavovazar");
}

} // namespace
} // namespace vemlok
