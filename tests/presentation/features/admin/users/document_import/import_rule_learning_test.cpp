/*
 * Follows one ambiguous document record from analysis to confirmed import and looks at which
 * mapping rules the backend holds afterwards. The set-up stores two buildings, scripts the answer
 * for one document, waits for the console and analyses the document, so each test starts with a
 * single record under review. One test confirms the suggested pairing as it is, the other chooses
 * the property first. The difference between them is the rule kept here: a pairing is learnt when
 * the user chose it, not when it was merely suggested.
 */
#include "../../admin_console_test_support.h"
#include "fake_backend/document_import_routes.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/zevivov_routes.h"
#include "presentation/features/admin/users/admin_console.h"
#include "presentation/features/admin/users/admin_users_screen.h"
#include "presentation/features/admin/users/document_import/document_import_section.h"
#include "presentation/features/admin/users/document_import/document_import_state.h"
#include "presentation/features/admin/users/document_import/editable_preview_record.h"
#include "wait_until.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;
using document_import::DocumentImportState;
using document_import::MatchConfidence;

// A flat's designation on the street of another building: the row Kvarnen 2's caretaker writes about
// a flat of Kvarnen 2, in a company where another building has a flat of the same number.
class ImportRuleLearningTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness.signInAdmin();
        // The two buildings pull the record apart: its street is that of "kvarnen", while its
        // name, "Lgh 1401", is an alias of "gottsunda-1401".
        for (const auto& [fingerprint, name, street, alias] :
             {std::tuple{"kvarnen", "Kvarnen 2", "Kvarngatan 12", "Kvarnhuset"},
              std::tuple{"gottsunda-1401", "Gottsunda 6:12 – lägenhet 1401", "Valthornsvägen 5", "Lgh 1401"}})
            harness.backend.state<test::PropertiesState>().put(Json{{"companyId", "acme"},
                                                                    {"fingerprint", fingerprint},
                                                                    {"name", name},
                                                                    {"aliases", {alias}},
                                                                    {"address", {{"street", street}}},
                                                                    {"sourceUrl", "https://example.se"}});
        harness.backend.state<test::DocumentImportState>().answer(
            "ovk.pdf",
            {{"previews",
              {{{"property",
                 {{"fingerprint", "d1"}, {"name", "Lgh 1401"}, {"address", {{"street", "Kvarngatan 12"}}}}},
                {"raw", {{"documentType", "OVK"}, {"inspectionDate", "2024-09-12"}}}}}}});
        screen = new AdminUsersScreen(harness.container());
        harness.show(screen, {1280, 2400});
        ASSERT_TRUE(test::waitUntil([this] { return screen->hasStartedUp(); }));
        // Both buildings have to be in the inventory before the analysis, so that the pairing has
        // both to choose between; property() reads the same list.
        ASSERT_TRUE(test::waitUntil([this] { return screen->console().inventory().size() == 2; }));
        state =
            &harness.find<document_import::DocumentImportSection>(QStringLiteral("documentImportSection"))
                 ->state();
        // The file name selects the answer scripted above, so the two have to stay equal.
        state->setPendingDocument({.name = "ovk.pdf", .path = {}, .size = 8, .bytes = "%PDF-1.4"});
        test::awaitResult(state->analyzeDocFile(), std::chrono::seconds(10));
        // The tests index records()[0] without a check of their own and rely on this one.
        ASSERT_EQ(state->records().size(), 1);
    }

    PropertyWebsiteRecord property(const char* fingerprint) {
        for (const PropertyWebsiteRecord& property : screen->console().inventory())
            if (property.fingerprint == QLatin1String(fingerprint))
                return property;
        // An unknown fingerprint gives an empty record, not a failure at this point.
        return {};
    }

    // Pattern, type and property of each rule the backend holds, in order.
    QStringList rulesOnBackend() {
        QStringList rules;
        // A rule reads like "Lgh 1401 (name) → kvarnen", so one list comparison covers pattern,
        // type, target and order.
        for (const Json& rule : harness.backend.state<test::DocumentImportState>().rules.all())
            rules += QString::fromStdString(rule["sourcePattern"].get<std::string>() + " (" +
                                            rule["sourceType"].get<std::string>() + ") → " +
                                            rule["propertyId"].get<std::string>());
        return rules;
    }

    test::SignedInHarness harness;
    AdminUsersScreen* screen = nullptr;
    DocumentImportState* state = nullptr;
};

TEST_F(ImportRuleLearningTest, APairingByANameOnAnotherBuildingsStreetIsImportedUncertainAndTeachesNothing) {
    // The street decides the property, and the name that belongs to the other building lowers the
    // confidence to Partial. This is read before the confirmation, which takes the record out of
    // the list.
    const auto& record = state->records()[0];
    EXPECT_EQ(record.propertyId, "kvarnen");
    EXPECT_EQ(record.matchConfidence, MatchConfidence::Partial);

    // Partial matches are left out of an import by default; without this the record would stay
    // under review and the test would show nothing about rules.
    state->setSelection({.includePartialMatches = true});
    test::awaitResult(state->confirmDocImport(), std::chrono::seconds(10));
    ASSERT_TRUE(state->records().isEmpty()) << "the suggestion was imported";
    ASSERT_EQ(harness.backend.state<test::ZevivovState>().all().size(), 1);
    // Checked on both sides: no rule was sent, and none is stored.
    EXPECT_TRUE(harness.requestsTo("POST", "/api/import-mapping-rules").isEmpty());
    EXPECT_TRUE(rulesOnBackend().isEmpty());
}

TEST_F(ImportRuleLearningTest, APairingTheUserConfirmedTeachesItsNameAndStreet) {
    // Choosing the property settles the pairing, so the record is imported without
    // includePartialMatches, although the property is the one already suggested.
    state->chooseProperty(state->records()[0].reviewId, property("kvarnen"));
    test::awaitResult(state->confirmDocImport(), std::chrono::seconds(10));
    ASSERT_TRUE(state->records().isEmpty());
    // One pairing gives two rules, one for the name and one for the street, in that order.
    EXPECT_EQ(rulesOnBackend(),
              QStringList({"Lgh 1401 (name) → kvarnen", "Kvarngatan 12 (address) → kvarnen"}));
}

} // namespace
} // namespace vemlok
