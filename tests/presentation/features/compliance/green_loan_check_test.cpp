/*
 * Covers how a green loan indication is worked out and how missing inputs are fetched. The plain
 * tests read energy data from an entry's notes or stored greenLoan object, judge it and pick the
 * best result of several entries. The warm-up tests run a longer path: seeded records, PDF
 * addresses sent to a fake backend for analysis, and verdicts written back into the stored record.
 * The last test opens the widget that shows a verdict and changes its values while it is open.
 */
#include "backend_session.h"
#include "await.h"
#include "core/async/task.h"
#include "core/json/json_reader.h"
#include "core/network/api_client.h"
#include "core/prefs/preference_store.h"
#include "fake_backend/document_analysis_routes.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/fault.h"
#include "presentation/features/compliance/green_loan_check.h"
#include "shared/services/property/property_inventory_store.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using test::awaitResult;

ComplianceEntry read(const char* raw) {
    return ComplianceEntry::fromRaw(parseJson(QString::fromUtf8(raw)), QStringLiteral("fp1"));
}

TEST(GreenLoanCheckTest, IndicationsFromNotesAndStoredObjects) {
    const auto fromNotes = resolveGreenLoanForEntry(
        read(R"~({"title":"Energideklaration 2019","notes":"Energiklass: B\nNybyggnadsår: 1998"})~"));
    ASSERT_TRUE(fromNotes);
    EXPECT_EQ(fromNotes->status, GreenLoanStatus::eligible);
    // The letter after "Resultat" serves as energy class just like the one after "Energiklass".
    EXPECT_EQ(resolveGreenLoanForEntry(
                  read(R"~({"title":"Energideklaration","notes":"Resultat: B\nNybyggnadsår: 1998"})~"))
                  ->status,
              GreenLoanStatus::eligible);
    // A construction year alone gives an empty result, which is not the same as an indication with
    // status unknown.
    EXPECT_FALSE(
        resolveGreenLoanForEntry(read(R"~({"title":"Energideklaration","notes":"Nybyggnadsår: 1998"})~")));

    // The explanation in parentheses is cut from the category, and the decimal comma is read as a
    // point: 92,5 becomes 92.5.
    const GreenLoanInputs notes = greenLoanInputsFromNotes(
        QStringLiteral("Byggnadskategori: Kontor (Kontor och förvaltning)\nPrimärenergital: 92,5 "
                       "kWh/m²·år\nAtemp: 1 200 m²"));
    EXPECT_EQ(notes.buildingCategory, "Kontor");
    EXPECT_EQ(notes.primaryEnergy, 92.5);
    EXPECT_EQ(notes.atemp, 1.0);

    // A stored verdict whose inputs changed is judged again; one without a signature is kept.
    const auto changed = resolveGreenLoanForEntry(read(R"~({"title":"Energideklaration","greenLoan":
        {"status":"notEligible","inputsSignature":"old","inputs":{"energyClass":"A"}}})~"));
    // The signature "old" does not match the inputs, so class A is judged afresh and replaces the
    // stored notEligible.
    EXPECT_EQ(changed->status, GreenLoanStatus::eligible);
    // The same inputs without a signature: nothing shows that they changed, so the stored verdict
    // stands even against class A.
    const auto kept = resolveGreenLoanForEntry(read(
        R"~({"title":"Energideklaration","greenLoan":{"status":"notEligible","inputs":{"energyClass":"A"}}})~"));
    EXPECT_EQ(kept->status, GreenLoanStatus::notEligible);
}

TEST(GreenLoanCheckTest, TheBestIndicationOfAProperty) {
    const ComplianceEntry nearlyA = read(
        R"~({"id":"n1","categoryId":"energi","notes":"Byggnadskategori: Kontor\nNybyggnadsår: 2000\nPrimärenergital: 90"})~");
    const ComplianceEntry nearlyB = read(
        R"~({"id":"n2","categoryId":"energi","notes":"Byggnadskategori: Kontor\nNybyggnadsår: 2000\nPrimärenergital: 95"})~");
    const ComplianceEntry eligible = read(R"~({"id":"e","title":"Energiklass","notes":"Energiklass: A"})~");
    const ComplianceEntry other = read(R"~({"id":"o","title":"OVK","notes":"Energiklass: A"})~");
    // Both orders are tried, so an eligible entry has to win by its status and not by its place in
    // the list.
    EXPECT_EQ(greenLoanForEntries({nearlyA, eligible})->status, GreenLoanStatus::eligible);
    EXPECT_EQ(greenLoanForEntries({eligible, nearlyA})->status, GreenLoanStatus::eligible);
    // The two entries have the same category and year and differ in primary energy, 90 against 95,
    // so the gap tells which one was picked.
    EXPECT_EQ(greenLoanForEntries({nearlyA, nearlyB})->gapKwh, 10.0);
    // Class A in the notes is not enough: neither the title OVK nor a category marks this entry as
    // an energy one.
    EXPECT_EQ(greenLoanBucketOf({other}), GreenLoanFilterBucket::none);
    EXPECT_EQ(greenLoanBucketOf({nearlyB}), GreenLoanFilterBucket::nearly);

    // The url key is matched without regard to case, and a value ends before the next bar, so
    // x.png comes out without it.
    EXPECT_EQ(attachmentUrlsFromNotes(
                  QStringLiteral("Bilagor:\n- a.pdf | url=/api/attachments/c7/a.pdf\n- b | URL=x.png |")),
              QStringList({"/api/attachments/c7/a.pdf", "x.png"}));
    // The company is the path part after /api/attachments/, again ignoring case; an address of
    // another form falls back to the given company.
    EXPECT_EQ(companyIdFromAttachmentUrl("/api/Attachments/c7/a.pdf", "c1"), "c7");
    EXPECT_EQ(companyIdFromAttachmentUrl("https://x.se/a.pdf", "c1"), "c1");
}

// Each test gets a new fixture object with its own backend and temporary folder, so saved records
// and logged requests do not carry over.
class GreenLoanWarmUpTest : public ::testing::Test {
protected:
    // Saving again under the same company and fingerprint replaces the earlier payload, which lets
    // a test play a change made by someone else. The returned record can serve as the copy a
    // screen holds.
    PropertyWebsiteRecord seed(const char* payload) {
        PropertyWebsiteRecord record;
        record.companyId = QStringLiteral("c1");
        record.fingerprint = QStringLiteral("fp1");
        record.name = QStringLiteral("Hus");
        record.rawPayload = makeRawPayload(parseJson(QString::fromUtf8(payload)));
        return awaitResult(store->saveRecord("c1", record));
    }
    // Needs a seeded record: with an empty store value(0) gives a default record, and its
    // rawPayload is dereferenced here.
    Json storedEntries() {
        return awaitResult(store->load("c1")).value(0).rawPayload->value("complianceEntries", Json::array());
    }
    // The result tells whether something was stored: the tests pair true with new greenLoan
    // objects and false with none added.
    bool warm(const PropertyWebsiteRecord& record) {
        return awaitResult(warmGreenLoanAssessments({{record, extractComplianceEntries(record)}},
                                                    {.analyzer = analyzer, .store = store}));
    }
    // The company id is joined to each address, so a test also sees under which company the file
    // was requested.
    QStringList analysedUrls() {
        QStringList urls;
        for (const auto& request : backend.requests())
            if (request.path == "/api/documents/analyze-attachment")
                urls.append(QString::fromStdString(request.json().value("url", "")) + "@" +
                            QString::fromStdString(request.json().value("companyId", "")));
        return urls;
    }

    // Declaration order matters from here on: the store needs the folder's path and the analyzer
    // the backend's address, and members are initialised in the order they are declared.
    test::FakeBackend backend;
    QTemporaryDir folder;
    std::shared_ptr<PropertyInventoryStore> store =
        std::make_shared<PropertyInventoryStore>(std::make_shared<PreferenceStore>(folder.path()), nullptr,
                                                 [] { return makeReadyTask(QStringList()); });
    std::shared_ptr<GreenLoanAttachmentAnalyzer> analyzer =
        std::make_shared<GreenLoanAttachmentAnalyzer>(ApiClient::create({.baseUrl = backend.baseUrl(), .headers = test::bearerHeaders(backend)}));
};

TEST_F(GreenLoanWarmUpTest, ReadsEachPdfOnceAndKeepsChangesSavedMeanwhile) {
    // The record's own "klass C" must win over the A in extraFields, while the year, found there
    // alone, is still used. The string after the record is not an object and must be passed over.
    backend.state<test::DocumentAnalysisState>().answer(
        "/api/attachments/c7/b.pdf",
        Json{{"records",
              {{{"energyClass", "klass C"},
                {"extraFields", {{"energyClass", "A"}, {"constructionYear", 1990}}}},
               "junk"}}});
    // Two of these addresses are to be sent: x.png is no PDF, and c.pdf belongs to an OVK entry.
    const PropertyWebsiteRecord screenCopy = seed(R"~({"complianceEntries":[
        {"id":"d1","title":"Energideklaration","notes":"- a.pdf | url=/api/attachments/c7/a.pdf\n- b.pdf | url=/api/attachments/c7/b.pdf"},
        {"id":"d2","categoryId":"energideklaration","notes":"- bild | url=/files/x.png"},
        {"id":"o1","title":"OVK","notes":"url=/c.pdf"}]})~");
    // Saved by someone else after the screen read its copy.
    seed(R"~({"complianceEntries":[
        {"id":"d1","title":"Energideklaration","notes":"- a.pdf | url=/api/attachments/c7/a.pdf\n- b.pdf | url=/api/attachments/c7/b.pdf"},
        {"id":"d2","categoryId":"energideklaration","notes":"- bild | url=/files/x.png"},
        {"id":"o1","title":"OVK","notes":"ändrad"}]})~");

    // The older copy is passed in, yet the verdicts must go into the record as stored now; writing
    // the copy back would undo the note "ändrad" checked below.
    EXPECT_TRUE(warm(screenCopy));

    // c7 comes from the addresses, although the record itself belongs to c1.
    EXPECT_EQ(analysedUrls(), QStringList({"/api/attachments/c7/a.pdf@c7", "/api/attachments/c7/b.pdf@c7"}));
    const Json entries = storedEntries();
    EXPECT_EQ(entries[0]["greenLoan"]["status"], "notEligible"); // class C, from the record's own key
    EXPECT_EQ(entries[0]["greenLoan"]["inputs"]["constructionYear"], 1990);
    EXPECT_EQ(entries[0]["greenLoan"]["pdfRead"], true);
    EXPECT_EQ(entries[0]["greenLoan"]["pdfReadVersion"], 2);
    EXPECT_EQ(entries[1]["greenLoan"]["status"], "unknown"); // images only: read, nothing found
    EXPECT_EQ(entries[2]["notes"], "ändrad");
    EXPECT_FALSE(entries[2].contains("greenLoan"));

    // Read entries are not sent again.
    const PropertyWebsiteRecord after = awaitResult(store->load("c1")).value(0);
    // The reloaded record carries the pdfRead marks, so nothing is sent or stored this time.
    EXPECT_FALSE(warm(after));
    EXPECT_EQ(analysedUrls().size(), 2);
}

TEST_F(GreenLoanWarmUpTest, AnUnreachedAnalysisLeavesNoMarkAnErrorAnswerDoes) {
    const char* payload =
        R"~({"complianceEntries":[{"id":"d1","title":"Energideklaration","notes":"url=/a.pdf"}]})~";
    // After these three answers the entry must stay unmarked, so that a later warm-up still finds
    // it unread.
    for (int status : {503, 401, 429}) {
        SCOPED_TRACE(status);
        backend.addFault("POST", "/api/documents/analyze-attachment", test::Fault::withStatus(status));
        EXPECT_FALSE(warm(seed(payload)));
        EXPECT_FALSE(storedEntries()[0].contains("greenLoan"));
    }
    // A 404 counts as an answer about the file: the entry is marked as read with status unknown.
    backend.addFault("POST", "/api/documents/analyze-attachment", test::Fault::withStatus(404));
    EXPECT_TRUE(warm(seed(payload)));
    EXPECT_EQ(storedEntries()[0]["greenLoan"]["status"], "unknown");
    EXPECT_EQ(storedEntries()[0]["greenLoan"]["pdfRead"], true);
}

TEST_F(GreenLoanWarmUpTest, WithoutABackendNothingIsSent) {
    // warm() uses the member as it is when called, so replacing it here is enough. With no client
    // and a blank second argument the analyzer sends nothing, and warm() reports no change.
    analyzer =
        std::make_shared<GreenLoanAttachmentAnalyzer>(GreenLoanAttachmentAnalyzer::create(nullptr, " "));
    EXPECT_FALSE(warm(
        seed(R"~({"complianceEntries":[{"id":"d1","title":"Energideklaration","notes":"url=/a.pdf"}]})~")));
    EXPECT_EQ(backend.requestCount(), 0);
}

TEST(GreenLoanTipTest, OpensToShowTheVerdictAndTheValuesAsPlainText) {
    GreenLoanTip tip(
        assessGreenLoan({.buildingCategory = "<b>Kontor</b>", .constructionYear = 2020, .energyClass = "A"}));
    const auto header = tip.findChild<QToolButton*>("greenLoanTipHeader");
    EXPECT_EQ(header->text(), "Grönt lån: kandidat");
    // The details are created by the click; until then the child does not exist, rather than being
    // hidden.
    EXPECT_FALSE(tip.findChild<QWidget*>("greenLoanTipDetails"));
    header->click();
    ASSERT_TRUE(tip.findChild<QWidget*>("greenLoanTipDetails"));
    QStringList texts;
    for (const QLabel* label : tip.findChildren<QLabel*>()) {
        // By default a QLabel detects the format itself and could take the tags as markup. Values
        // must appear letter by letter, tags included.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        texts.append(label->text());
    }
    EXPECT_TRUE(texts.contains("Inlästa värden"));
    EXPECT_TRUE(texts.contains("• Byggnadskategori: <b>Kontor</b> (Kontor och förvaltning)"));
    // New values must leave an open tip open. The header pointer found earlier is used again
    // below, so setAssessment has to update that button and not replace it.
    tip.setAssessment(
        assessGreenLoan({.buildingCategory = "Kontor", .constructionYear = 2020, .primaryEnergy = 90}));
    EXPECT_TRUE(tip.isExpanded());
    EXPECT_EQ(header->text(), "Grönt lån: nära");
}

} // namespace
} // namespace vemlok
