/*
 * Tests how reviewed import records become mapping rules, and how those rules and the document
 * analysis travel over HTTP to a fake backend. Records built by one helper go through
 * rulesFromImport, and the resulting rules are saved, listed, switched and deleted through the API
 * client. The tests then check both sides: what the client returned, and what the backend received
 * or holds. Client and backend live in a fixture that GoogleTest builds anew for each test, so
 * rules, faults and replaced routes do not leak from one test to the next.
 */
#include "await.h"
#include "backend_session.h"
#include "core/async/task.h"
#include "core/network/api_error.h"
#include "fake_backend/document_import_routes.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/request_parts.h"
#include "presentation/features/admin/users/document_import/document_import_api.h"
#include "presentation/features/admin/users/document_import/editable_preview_record.h"
#include "shared/services/auth/session_expiry.h"
#include "shared/services/ingestion/ingestion_models.h"

#include <QSignalSpy>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok::document_import {
namespace {

using test::awaitResult;
using Json = nlohmann::ordered_json;

EditablePreviewRecord paired(const char* name, const char* street, std::optional<QString> propertyId,
                             Teaches teaches = Teaches::NameAndStreet,
                             MatchConfidence confidence = MatchConfidence::Perfect) {
    EditablePreviewRecord record;
    record.name = name;
    record.street = street;
    record.propertyId = propertyId;
    // Without a property the confidence and teaches arguments are ignored and the record keeps its
    // own defaults. The "no property" case therefore does not carry the NameAndStreet default of
    // this helper.
    if (propertyId) {
        record.propertyName = "Namn på " + *propertyId;
        record.matchConfidence = confidence;
        record.teaches = teaches;
    }
    return record;
}

// A rule pairs every later row with its text for certain, so only the user's choice teaches a name,
// and only a street that pairs its property by itself teaches the street.
TEST(RulesFromImportTest, OnlyTheUsersChoiceOrAStreetOfItsOwnTeaches) {
    // Each expected rule is written as its pattern, a space and its type, so "Kvarngatan 12
    // address" is a street rule for Kvarngatan 12. The suggestion case shows that confidence
    // counts too: with a Partial match even Teaches::Street yields no rule.
    const struct {
        const char* what;
        EditablePreviewRecord record;
        QStringList rules;
    } cases[] = {
        {"chosen by the user",
         paired("Lgh 1401", "Kvarngatan 12", "kvarnen"),
         {"Lgh 1401 name", "Kvarngatan 12 address"}},
        {"a street of its own",
         paired("Kvarnen 2", "Kvarngatan 12", "kvarnen", Teaches::Street),
         {"Kvarngatan 12 address"}},
        {"a street of its own without a name",
         paired("", "Kvarngatan 12", "kvarnen", Teaches::Street),
         {"Kvarngatan 12 address"}},
        {"a flat by name and a street its building pairs",
         paired("Lgh 1102", "Kvarngatan 12", "kvarnen-1102", Teaches::Nothing),
         {}},
        {"a name alone", paired("Lgh 1401", "", "gottsunda-1401", Teaches::Nothing), {}},
        {"a suggestion", paired("Lönnen", "Gata 3", "p3", Teaches::Street, MatchConfidence::Partial), {}},
        {"no property", paired("Utan fastighet", "Gata 2", std::nullopt), {}},
    };
    for (const auto& c : cases) {
        QStringList rules;
        for (const ImportMappingRule& rule : rulesFromImport({c.record})) {
            EXPECT_EQ(rule.propertyId, c.record.propertyId) << c.what;
            rules += rule.sourcePattern + " " + rule.sourceType;
        }
        // The lists are compared in order, so a record that teaches both must give its name rule
        // before its address rule.
        EXPECT_EQ(rules, c.rules) << c.what;
    }
}

class DocumentImportApiTest : public ::testing::Test {
protected:
    // Reads the backend's own state instead of asking the API, so a test sees what is really
    // stored. The list spans the companies, in stored order.
    QStringList patternsOnBackend() {
        QStringList patterns;
        for (const Json& rule : m_backend.state<test::DocumentImportState>().rules.all())
            patterns += QString::fromStdString(rule["sourcePattern"].get<std::string>());
        return patterns;
    }

    // Must stay declared before the token and the client, since members are initialised in
    // declaration order and both initialisers use the backend.
    test::FakeBackend m_backend;
    // The user belongs to c1 but may also act for c2, which lets a test check that work on one
    // company leaves the other's rules alone.
    const QString m_token = test::issueBackendToken(
        m_backend,
        {.userId = "admin", .roleName = "admin", .companyId = "c1", .permittedCompanyIds = {"c1", "c2"}});
    DocumentImportApi m_api{m_backend.baseUrl()};
};

TEST_F(DocumentImportApiTest, RulesAreSavedListedSwitchedAndDeleted) {
    // Five records give two rules, both from the first one: its name and street are trimmed to
    // "Eken" and "Storgatan 1". Blank texts and a missing property give nothing, and "eken" counts
    // as the same pattern as "Eken" despite the case.
    const QList<EditablePreviewRecord> imported{
        paired(" Eken ", " Storgatan 1 ", "p1"), paired("", "", "p2"),
        paired("Utan fastighet", "Gata 2", std::nullopt),
        // The same pattern for the same property: known already.
        paired("eken", "", "p1"),
        // A pairing a saved rule made is known already.
        paired("Kvarnhuset", "Kvarngatan 12", "p4", Teaches::Nothing)};
    const auto rules = rulesFromImport(imported);
    awaitResult(m_api.saveRules(m_token, "c1", rules));
    const auto sent = m_backend.requests().last();
    EXPECT_EQ(sent.header("Authorization"), "Bearer " + m_token.toUtf8());
    // Comparing the dumped text fixes the order of the keys as well as their values, so reordering
    // fields in the request breaks this test.
    EXPECT_EQ(
        sent.json().dump(),
        R"({"companyId":"c1","rules":[)"
        R"({"sourcePattern":"Eken","sourceType":"name","propertyId":"p1","propertyName":"Namn på p1","autoImport":false},)"
        R"({"sourcePattern":"Storgatan 1","sourceType":"address","propertyId":"p1","propertyName":"Namn på p1","autoImport":false}]})");
    // Stores "Eken" for c2 as well, as a control that must survive the deletions made for c1.
    awaitResult(m_api.saveRules(m_token, "c2", {rules[0]}));

    auto loaded = awaitResult(m_api.loadRules(m_token, "c1"));
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_TRUE(loaded[1].isAddressRule());
    EXPECT_FALSE(loaded[1].autoImport);
    EXPECT_EQ(m_backend.requests().last().queryValue("companyId"), "c1");

    awaitResult(m_api.setRuleAutoImport(m_token, loaded[1].id, true));
    // Only the flag is sent, so switching a rule cannot overwrite its pattern or property.
    EXPECT_EQ(m_backend.requests().last().json().dump(), R"({"autoImport":true})");
    EXPECT_TRUE(awaitResult(m_api.loadRules(m_token, "c1"))[1].autoImport);

    awaitResult(m_api.deleteRule(m_token, loaded[0].id));
    // The "Eken" still listed is the one of c2; the one of c1 has just been deleted by its id.
    EXPECT_EQ(patternsOnBackend(), QStringList({"Storgatan 1", "Eken"}));
    awaitResult(m_api.deleteAllRules(m_token, "c1"));
    EXPECT_EQ(patternsOnBackend(), QStringList({"Eken"}));
    EXPECT_TRUE(awaitResult(m_api.loadRules(m_token, "c1")).isEmpty());
}

TEST_F(DocumentImportApiTest, RuleIdsStayOneSegmentAndRulesWithoutKeysTakeTheirDefaults) {
    // Put into the path unescaped, the question mark would end the path at "all" and turn the rest
    // into a query for c2. Escaped as %3F and %3D, the text stays a single id, and the call fails.
    EXPECT_THROW(awaitResult(m_api.deleteRule(m_token, "all?companyId=c2")), ApiError);
    EXPECT_EQ(m_backend.requests().last().rawPath, "/api/import-mapping-rules/all%3FcompanyId%3Dc2");

    // The nested braces build an array holding one object; with one level fewer, "rules" would be
    // an object instead. The rule leaves out its type and flag, to be filled in as "name" and
    // false.
    m_backend.route("GET", "/api/import-mapping-rules", [](const test::ReceivedRequest&) {
        return test::Reply::json({{"rules", {{{"id", "r1"}, {"sourcePattern", "Eken"}}}}});
    });
    const auto rules = awaitResult(m_api.loadRules(m_token, "c1"));
    ASSERT_EQ(rules.size(), 1);
    EXPECT_EQ(rules[0].sourceType, "name");
    EXPECT_FALSE(rules[0].autoImport);

    // A missing list and a null list both read as no rules, not as an error.
    for (const Json& answer : {Json::object(), Json{{"rules", nullptr}}}) {
        // The handler captures a copy of the answer because it stays registered on the backend
        // after this turn of the loop.
        m_backend.route("GET", "/api/import-mapping-rules",
                        [answer](const test::ReceivedRequest&) { return test::Reply::json(answer); });
        EXPECT_TRUE(awaitResult(m_api.loadRules(m_token, "c1")).isEmpty());
    }
    // A missing flag takes its default, but one of the wrong type, here a string, must fail the
    // whole load.
    m_backend.route("GET", "/api/import-mapping-rules", [](const test::ReceivedRequest&) {
        return test::Reply::json({{"rules", {{{"id", "r1"}, {"autoImport", "ja"}}}}});
    });
    EXPECT_ANY_THROW(awaitResult(m_api.loadRules(m_token, "c1")));
}

TEST_F(DocumentImportApiTest, CallsAreNotRetriedAndA401ReachesTheExpiryHub) {
    m_backend.addFault("GET", "/api/import-mapping-rules", test::Fault::withStatus(502));
    EXPECT_THROW(awaitResult(m_api.loadRules(m_token, "c1")), ApiError);
    // This is the first request of the test, so a count of one means the 502 was not followed by
    // another attempt.
    EXPECT_EQ(m_backend.requestCount(), 1);

    // The spy has to exist before the call, since it records only signals emitted after it is
    // attached.
    QSignalSpy rejected(&SessionExpiry::events(), &SessionExpiry::tokenRejected);
    m_backend.addFault("DELETE", "/api/import-mapping-rules/:id", test::Fault::withStatus(401));
    EXPECT_THROW(awaitResult(m_api.deleteRule("gammal", "r1")), ApiError);
    // The signal may already have arrived while the call was awaited. Waiting then would look for
    // a second one and use up the five seconds.
    if (rejected.isEmpty())
        rejected.wait(5000);
    ASSERT_EQ(rejected.size(), 1);
    // The signal carries the token the failed call used, not the fixture's valid one, so a
    // listener can tell which session was rejected.
    EXPECT_EQ(rejected.first().first().toString(), "gammal");
}

TEST_F(DocumentImportApiTest, TheAnalysisSendsTheDocumentAsAMultipartForm) {
    // The answer is registered under the file name that the upload below uses. The second preview
    // has no name and empty raw data, and must still be kept.
    m_backend.state<test::DocumentImportState>().answer(
        "ovk.pdf",
        {{"previews",
          {{{"property", {{"fingerprint", "f1"}, {"name", "Eken"}}}, {"raw", {{"documentType", "OVK"}}}},
           {{"property", {{"fingerprint", "f2"}}}, {"raw", Json::object()}}}}});
    const auto preview = awaitResult(m_api.analyze(m_token, "c1", "ovk.pdf", "%PDF-1.4"));
    ASSERT_TRUE(preview);
    ASSERT_EQ(preview->previews.size(), 2);
    // The document type "OVK" from the raw data ends up as the lower case category id "ovk".
    EXPECT_EQ(EditablePreviewRecord::fromPreview(preview->previews[0]).categoryId, "ovk");

    const auto request = m_backend.requests().last();
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("Authorization"), "Bearer " + m_token.toUtf8());
    ASSERT_EQ(request.parts.size(), 2);
    const test::RequestPart* company = test::partNamed(request, "companyId");
    const test::RequestPart* file = test::partNamed(request, "file");
    // Stops the test here if either part is missing, because both pointers are dereferenced below.
    ASSERT_TRUE(company && file);
    EXPECT_EQ(company->content, "c1");
    EXPECT_EQ(file->fileName, "ovk.pdf");
    EXPECT_EQ(file->content, "%PDF-1.4");
}

// Rules stored by the backend whose answer never arrives are found by their patterns and told saved; sent
// once, they are stored once. Refused, none are.
TEST_F(DocumentImportApiTest, RulesAreSavedOnceAndToldAsItEnded) {
    // An empty refusal means saveRules must return normally, even though its answer was lost. With
    // 403 it must throw and leave nothing stored.
    const struct {
        const char* name;
        test::Fault fault;
        QStringList stored;
        std::optional<int> refusal;
    } cases[] = {
        {"answer lost", test::Fault::answerLost(), {"Eken", "Storgatan 1"}, std::nullopt},
        {"refused", test::Fault::withStatus(403), {}, 403},
    };
    const auto rules = rulesFromImport({paired("Eken", "Storgatan 1", "p1")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one backend, so rules left from the first would make the refused case
        // look as if it had stored something.
        m_backend.state<test::DocumentImportState>().rules.clear();
        m_backend.addFault("POST", "/api/import-mapping-rules", c.fault);
        const qsizetype requestsBefore = m_backend.requestCount();
        try {
            awaitResult(m_api.saveRules(m_token, "c1", rules));
            // Reached only when saveRules did not throw, which is wrong for a case that expects a
            // refusal.
            EXPECT_FALSE(c.refusal) << "told saved";
        } catch (const ApiError& error) {
            EXPECT_EQ(error.statusCode(), c.refusal);
        }
        EXPECT_EQ(patternsOnBackend(), c.stored);
        // Skips the requests of earlier cases, so the count below covers this save alone.
        const auto sent = m_backend.requests().mid(requestsBefore);
        // Only POST requests are counted, so a read made during the same save does not upset the
        // check.
        EXPECT_EQ(std::ranges::count(sent, QStringLiteral("POST"), &test::ReceivedRequest::method), 1)
            << "never sent a second time";
    }
}

} // namespace
} // namespace vemlok::document_import
