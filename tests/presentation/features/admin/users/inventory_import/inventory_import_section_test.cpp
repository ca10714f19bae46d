/*
 * Drives the inventory import section of the admin screen against a fake backend, from button
 * clicks to the requests sent and the words shown. There are two ways in: a web address, which is
 * configured, stored as a source and run, and an uploaded data file. Both end in a snack bar and a
 * summary, and below them the section previews the selected company's properties and units. Each
 * test gets its own backend and screen from SetUp(), which returns only after the preview has been
 * filled or the wait has run out. The work is asynchronous, so tests wait for a state or a message
 * before they read the widgets.
 */
#include "../../admin_console_test_support.h"
#include "fake_backend/ingestion_routes.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/request_parts.h"
#include "presentation/features/admin/action_row_list.h"
#include "presentation/features/admin/users/admin_console.h"
#include "presentation/features/admin/users/admin_users_screen.h"
#include "presentation/features/admin/users/inventory_import/inventory_import_section.h"
#include "presentation/features/admin/users/inventory_import/inventory_import_state.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/widgets/file_drop_zone.h"
#include "presentation/widgets/text_field.h"
#include "screenshots.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;
using inventory_import::IngestionInputMode;
using inventory_import::InventoryImportState;

// Number and company determine all values, so tests can predict the texts: number 1 of "acme" is
// "Hus 1" at "Storgatan 1".
Json property(const std::string& companyId, int number) {
    return {{"companyId", companyId},
            {"fingerprint", companyId + "-hus-" + std::to_string(number)},
            {"name", "Hus " + std::to_string(number)},
            {"sourceUrl", "https://example.se/hus/" + std::to_string(number)},
            {"address", {{"street", "Storgatan " + std::to_string(number)}, {"city", "Umeå"}}}};
}

// One entry of a page's preview: a property with a single unit, whose fingerprint is derived from
// the property's. The address is the same for all, so only names and units differ.
Json detected(const char* fingerprint, const char* name, const char* unit) {
    return {{"property",
             {{"fingerprint", fingerprint},
              {"name", name},
              {"address", {{"street", "Kortedala torg 4"}, {"postalCode", "415 05"}, {"city", "Göteborg"}}}}},
            {"unit", {{"fingerprint", std::string(fingerprint) + "-u"}, {"unitIdentifier", unit}}},
            {"raw", Json::object()}};
}

class InventoryImportSectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness.signInAdmin({QStringLiteral("acme"), QStringLiteral("beta"), QStringLiteral("gamma")});
        // Seven properties are more than the preview shows, which makes its limit of five visible.
        // "beta" gets one and "gamma" none, for the tests that switch company.
        for (int number = 1; number <= 7; ++number)
            properties().put(property("acme", number));
        properties().put(property("beta", 1));
        // The first unit has rent and source, the second has neither, so both the full and the
        // empty subtitle occur in the preview.
        harness.backend.state<test::UnitsState>().put(Json{{"fingerprint", "acme-1101"},
                                                           {"companyId", "acme"},
                                                           {"unitIdentifier", "1101"},
                                                           {"rentAmount", 12.5},
                                                           {"currency", "SEK"},
                                                           {"sourceUrl", "https://example.se/1101"}});
        harness.backend.state<test::UnitsState>().put(
            Json{{"fingerprint", "acme-1102"}, {"companyId", "acme"}, {"unitIdentifier", "1102"}});
        // The second property's name is a blank, which makes the preview fall back to its
        // fingerprint.
        test::IngestionState::Page page;
        page.preview = Json::array(
            {detected("fp-kortedala", "Kortedala 7:19", "1102"), detected("fp-utan-namn", " ", "Lokal A")});
        ingestion().scriptPage(QStringLiteral("/lediga-objekt"), std::move(page));

        screen = new AdminUsersScreen(harness.container());
        harness.show(screen, {1280, 2400});
        // The waits are expectations, not fatal assertions, so the section is still looked up
        // after a timeout and the members are set as far as possible.
        EXPECT_TRUE(QTest::qWaitFor([this] { return screen->hasStartedUp(); }, 10000));
        section =
            harness.find<inventory_import::InventoryImportSection>(QStringLiteral("inventoryImportSection"));
        // Five rows, not seven, mean that the inventory has arrived and been cut for the preview.
        EXPECT_TRUE(QTest::qWaitFor([this] { return list("invPropertyList")->rows().size() == 5; }, 10000));
    }

    // These helpers look the widget or state up anew at each call, so a test does not hold on to a
    // widget that has since been replaced.
    test::PropertiesState& properties() { return harness.backend.state<test::PropertiesState>(); }
    test::IngestionState& ingestion() { return harness.backend.state<test::IngestionState>(); }
    InventoryImportState& state() { return section->state(); }
    QString text(const char* name) { return harness.find<QLabel>(QString::fromLatin1(name))->text(); }
    bool shown(const char* name) { return harness.find(QString::fromLatin1(name))->isVisible(); }
    QPushButton* button(const char* name) { return harness.find<QPushButton>(QString::fromLatin1(name)); }
    ActionRowList* list(const char* name) { return harness.find<ActionRowList>(QString::fromLatin1(name)); }
    TextField* linkField() { return harness.find<TextField>(QStringLiteral("invLinkField")); }

    // Types the address in link mode, starts the import and waits until it ends.
    bool importLink(const QString& address) {
        // The mode comes first, because the link controls are hidden while the file mode is in
        // force.
        button("invModeLink")->click();
        linkField()->setText(address);
        button("invLinkImportButton")->click();
        // Only the busy flag is watched, so the click has to set it before it returns. The result
        // is false on a timeout and says nothing about success: a refused or failed import also
        // ends with true.
        return QTest::qWaitFor([this] { return !state().isLinkBusy(); }, 10000);
    }
    QList<test::ReceivedRequest> ingestionRequests() {
        QList<test::ReceivedRequest> found;
        // The prefix covers both sources and uploads and leaves out the console's other traffic,
        // so tests can compare exact request counts.
        for (const test::ReceivedRequest& request : harness.backend.requests()) {
            if (request.path.startsWith(QLatin1String("/api/ingestion")))
                found += request;
        }
        return found;
    }
    // The name and the interval of 90 minutes differ from what a new source is given, which shows
    // whether an update kept them.
    void storeSource(const char* id, const char* baseUrl) {
        ingestion().sources.put({{"id", id},
                                 {"companyId", "acme"},
                                 {"name", "Strandens objekt"},
                                 {"baseUrl", baseUrl},
                                 {"parserConfig", {{"mode", "html"}}},
                                 {"crawlIntervalMinutes", 90},
                                 {"enabled", true}});
    }

    test::SignedInHarness harness;
    AdminUsersScreen* screen = nullptr;
    inventory_import::InventoryImportSection* section = nullptr;
};

TEST_F(InventoryImportSectionTest, ALinkImportConfiguresCreatesAndRunsANewSourceInThatOrder) {
    // Drops the requests of the start-up, so that the indexes below count from the import's first.
    harness.backend.clearRequests();
    ASSERT_TRUE(importLink(QStringLiteral("  https://www.example.se/lediga-objekt  ")));
    EXPECT_TRUE(harness.waitForSnackBar(QStringLiteral("Importen från webben lyckades.")));

    const QList<test::ReceivedRequest> requests = ingestionRequests();
    // The order matters because each step needs the one before: the configuration gives the parser
    // settings, the list shows whether the page already has a source, and the run needs the id of
    // the stored source.
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests[0].method + ' ' + requests[0].path, "POST /api/ingestion-sources/auto-config");
    // The blanks around the typed address are gone from the request, while the field itself keeps
    // them, as checked at the end.
    EXPECT_EQ(requests[0].json(),
              (Json{{"companyId", "acme"}, {"url", "https://www.example.se/lediga-objekt"}, {"limit", 6}}));
    EXPECT_EQ(requests[1].method + ' ' + requests[1].path, "GET /api/ingestion-sources");
    EXPECT_EQ(requests[1].queryValue("companyId"), "acme");
    EXPECT_EQ(requests[2].method + ' ' + requests[2].path, "POST /api/ingestion-sources");
    const Json created = requests[2].json();
    EXPECT_EQ(created["companyId"], "acme");
    EXPECT_EQ(created["name"], "Webbimport example");
    EXPECT_EQ(created["baseUrl"], "https://www.example.se/lediga-objekt");
    EXPECT_EQ(created["crawlIntervalMinutes"], 1440);
    EXPECT_EQ(created["enabled"], true);
    EXPECT_EQ(created["parserConfig"]["listSelector"], ".property");
    // The key is left out altogether, not sent as null.
    EXPECT_FALSE(created.contains("authConfig"));
    EXPECT_EQ(requests[3].method + ' ' + requests[3].path, "POST /api/ingestion-sources/src-1/run");

    // What the configuration detected, with the run's report; the typed address stays.
    EXPECT_EQ(text("invLinkMessage"), "Import klar från www.example.se.");
    // The counts come from the run's report and the rows below from the configuration, so zero
    // properties beside two listed ones is no contradiction.
    EXPECT_EQ(text("invLinkCounts"), "0 fastigheter • 0 lägenheter");
    const QList<ActionRow> rows = list("invLinkPreviewList")->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].title, "Kortedala 7:19");
    // The first line is the address, the second names the unit found with the property.
    EXPECT_EQ(rows[0].subtitle, "Kortedala torg 4, 415 05 Göteborg\nLgh: 1102");
    EXPECT_EQ(rows[1].title, "fp-utan-namn");
    EXPECT_EQ(linkField()->text(), "  https://www.example.se/lediga-objekt  ");

    // Clearing empties the field, the summary and the state's preview together.
    button("invLinkClearButton")->click();
    EXPECT_EQ(linkField()->text(), "");
    EXPECT_FALSE(shown("invLinkSummary"));
    EXPECT_TRUE(state().linkPreview().isEmpty());
}

TEST_F(InventoryImportSectionTest, AStoredSourceOfTheSamePageIsUpdatedKeepingItsNameAndInterval) {
    // Each pair names one page in two ways: by the case of scheme and host, a closing slash, the
    // default port of https, or a query.
    const struct {
        const char* stored;
        const char* typed;
    } cases[] = {
        {"https://www.example.se/lediga-objekt", "HTTPS://WWW.EXAMPLE.SE/lediga-objekt"},
        {"https://www.example.se/lediga-objekt/", "https://www.example.se/lediga-objekt"},
        {"https://www.example.se:443/lediga-objekt", "https://www.example.se/lediga-objekt"},
        {"https://www.example.se/lediga-objekt?sida=1", "https://www.example.se/lediga-objekt"},
    };
    for (const auto& [stored, typed] : cases) {
        SCOPED_TRACE(stored);
        // The sources are set up anew for each pair, since the previous round has rewritten the
        // stored address. "src-other" has the same path on another host and is stored first, so
        // matching by path alone would update the wrong one.
        ingestion().sources.clear();
        storeSource("src-other", "https://annat.se/lediga-objekt");
        storeSource("src-stored", stored);
        harness.backend.clearRequests();
        ASSERT_TRUE(importLink(QString::fromLatin1(typed)));
        const QList<test::ReceivedRequest> requests = ingestionRequests();
        ASSERT_EQ(requests.size(), 4);
        // The third request is now a PUT to the stored source, where a new page would have had a
        // POST.
        EXPECT_EQ(requests[2].method + ' ' + requests[2].path, "PUT /api/ingestion-sources/src-stored");
        const Json updated = requests[2].json();
        EXPECT_EQ(updated["name"], "Strandens objekt");
        EXPECT_EQ(updated["crawlIntervalMinutes"], 90);
        // The address is stored exactly as typed, including capitals; the levelling serves the
        // comparison only.
        EXPECT_EQ(updated["baseUrl"], typed);
        // An update does not send the company, so it cannot move a source to another one.
        EXPECT_FALSE(updated.contains("companyId"));
        EXPECT_EQ(requests[3].path, "/api/ingestion-sources/src-stored/run");
        // Still two sources: no third was created beside them.
        EXPECT_EQ(ingestion().sources.all().size(), 2);
    }
}

TEST_F(InventoryImportSectionTest, ALinkImportTellsWhatWentWrong) {
    // A blank address sends nothing.
    harness.backend.clearRequests();
    // Nothing becomes busy for a blank address, so the helper's wait ends at once.
    ASSERT_TRUE(importLink(QStringLiteral("   ")));
    EXPECT_TRUE(harness.waitForSnackBar(QStringLiteral("Ange en länk först.")));
    EXPECT_TRUE(ingestionRequests().isEmpty());

    // The report's own message, and a count alone.
    ingestion().setRunReport({{"propertyCount", 3.7}, {"message", "Tre objekt hittades."}});
    ASSERT_TRUE(importLink(QStringLiteral("https://www.example.se/lediga-objekt?sida=2")));
    EXPECT_EQ(text("invLinkMessage"), "Tre objekt hittades.");
    // The count 3.7 is cut to 3, not rounded. The report has no unit count, so that half of the
    // line is left out instead of being shown as zero.
    EXPECT_EQ(text("invLinkCounts"), "3 fastigheter");

    // A failure in the server's words clears what the last import found.
    harness.backend.addFault("POST", "/api/ingestion-sources/auto-config",
                             test::Fault::withStatus(422, R"({"detail": " Sidan gick inte att tolka "})"));
    ASSERT_TRUE(importLink(QStringLiteral("https://www.example.se/lediga-objekt")));
    // The text comes from the answer's "detail", trimmed of its blanks and placed after the
    // section's own words.
    EXPECT_TRUE(harness.waitForSnackBar(
        QStringLiteral("Kunde inte importera från länken: Exception: Sidan gick inte att tolka")));
    EXPECT_TRUE(state().linkPreview().isEmpty());
    EXPECT_FALSE(shown("invLinkSummary"));
    // The button is enabled again after the failure, so the user can retry; the next import does
    // so and succeeds.
    EXPECT_TRUE(button("invLinkImportButton")->isEnabled());

    // Counts beyond the integer range are held at its ends.
    ingestion().setRunReport({{"propertyCount", 1e12}, {"unitCount", -1e300}});
    ASSERT_TRUE(importLink(QStringLiteral("https://www.example.se/lediga-objekt")));
    // In C++ converting a double that does not fit an int is undefined, so the limits have to be
    // applied before the conversion. Here 1e12 ends at the largest int and -1e300 at the smallest.
    EXPECT_EQ(text("invLinkCounts"), "2147483647 fastigheter • -2147483648 lägenheter");
}

TEST_F(InventoryImportSectionTest, AnUploadSendsTheFormatInLowerCaseAndSummarisesTheResult) {
    QTemporaryDir folder;
    // The name is in capitals to show that the format is lower-cased for the request while the
    // file name is sent unchanged.
    QFile file(folder.filePath(QStringLiteral("HUS.CSV")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 10 bytes for the heading and 19 for the row make the "29 B" expected below.
    file.write("namn;gata\nEken 4;Storgatan 1\n");
    file.close();
    ingestion().setUploadAnswer({{"records",
                                  {{{"companyId", "acme"},
                                    {"fingerprint", "eken-4"},
                                    {"name", "Eken 4"},
                                    {"sourceUrl", "upload://HUS.CSV"}}}},
                                 {"total", 52},
                                 {"propertyCount", 12},
                                 {"unitCount", 40}});

    // The reading is detached and runs on by itself, so the test has to wait for the file to
    // appear in the state.
    state().readDroppedFiles(DroppedFile::accepted({file.fileName()}, {"csv", "json"})).detach();
    ASSERT_TRUE(QTest::qWaitFor([this] { return state().dataFile().has_value(); }, 5000));
    EXPECT_EQ(text("invFileName"), "HUS.CSV");
    EXPECT_EQ(text("invFileSize"), "29 B");
    EXPECT_EQ(button("invPickButton")->text(), "Byt fil");
    harness.backend.clearRequests();
    button("invUploadButton")->click();
    // The numbers come from the answer's totals, not from its records: one record is listed, but
    // 52 rows are reported.
    const QString summary = QStringLiteral("Importerade 12 fastigheter och 40 lägenheter (totalt 52 rader).");
    ASSERT_TRUE(harness.waitForSnackBar(summary));

    const QList<test::ReceivedRequest> requests = ingestionRequests();
    ASSERT_EQ(requests.size(), 1);
    // Checked first because the next lines dereference the part.
    ASSERT_TRUE(test::partNamed(requests[0], "format"));
    EXPECT_EQ(test::partNamed(requests[0], "format")->content, "csv");
    EXPECT_EQ(test::partNamed(requests[0], "companyId")->content, "acme");
    EXPECT_EQ(test::partNamed(requests[0], "dataFile")->fileName, "HUS.CSV");
    // A successful upload lets go of the file. The buttons follow: the pick button offers a first
    // choice again, and there is nothing to upload.
    EXPECT_FALSE(state().dataFile());
    EXPECT_EQ(text("invUploadSummary"), QStringLiteral("Senaste importen: ") + summary);
    EXPECT_EQ(button("invPickButton")->text(), "Välj fil");
    EXPECT_FALSE(button("invUploadButton")->isEnabled());

    // An empty answer names the file and hides the banner.
    ingestion().setUploadAnswer(nullptr);
    state().setDataFile({.name = "tom.json", .path = {}, .size = 2, .bytes = "[]"});
    button("invUploadButton")->click();
    ASSERT_TRUE(harness.waitForSnackBar(QStringLiteral("Filen tom.json laddades upp.")));
    EXPECT_FALSE(shown("invUploadBanner"));
    const test::RequestPart* format = test::partNamed(ingestionRequests().last(), "format");
    ASSERT_TRUE(format);
    EXPECT_EQ(format->content, "json");
}

TEST_F(InventoryImportSectionTest, AFailedUploadKeepsTheFileAndTheLastResult) {
    ingestion().setUploadAnswer(
        {{"records", Json::array()}, {"total", 2}, {"propertyCount", 2}, {"unitCount", 0}});
    // This first upload succeeds and leaves a result, which the failed one after it must not
    // disturb.
    state().setDataFile({.name = "hus.json", .path = {}, .size = 2, .bytes = "[]"});
    button("invUploadButton")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return state().lastUpload().has_value() && !state().isUploadBusy(); }, 8000));

    // The file has to be set again, since the success above released it.
    state().setDataFile({.name = "hus.json", .path = {}, .size = 2, .bytes = "[]"});
    harness.backend.addFault("POST", "/api/ingestion-uploads",
                             test::Fault::withStatus(400, R"({"error": "Okänd kolumn: gata"})"));
    button("invUploadButton")->click();
    ASSERT_TRUE(
        harness.waitForSnackBar(QStringLiteral("Importen misslyckades: Exception: Okänd kolumn: gata")));
    // The file stays after a failure, so the user can try again without picking it anew, and the
    // banner still tells of the earlier upload.
    EXPECT_TRUE(state().dataFile());
    EXPECT_EQ(text("invUploadSummary"),
              "Senaste importen: Importerade 2 fastigheter och 0 lägenheter (totalt 2 rader).");

    // Another company's inventory takes its own file.
    screen->console().selectCompany(QStringLiteral("beta"));
    // Changing company drops the pending file, so it cannot be uploaded to a company it was not
    // chosen for.
    EXPECT_FALSE(state().dataFile());

    // A dropped file of another kind, and a picked file that cannot be uploaded, are refused in words.
    QTemporaryDir folder;
    QFile other(folder.filePath(QStringLiteral("hus.xlsx")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    // The list of accepted endings is empty here, so the refusal comes from the state's own check
    // of the format.
    state().readDroppedFiles(DroppedFile::accepted({other.fileName()}, {})).detach();
    EXPECT_TRUE(harness.waitForSnackBar(QStringLiteral("hus.xlsx har ett format som inte stöds.")));
    // A file without bytes is accepted as a choice and refused only at the upload.
    state().setDataFile({.name = "tom.csv", .path = {}, .size = 0, .bytes = {}});
    button("invUploadButton")->click();
    EXPECT_TRUE(harness.waitForSnackBar(QStringLiteral("Kunde inte läsa innehållet i tom.csv.")));
}

// A CSV saved as UTF-16 (as spreadsheets save "Unicode text"), with or without its byte order
// mark, reaches the backend as UTF-8; zero rows read from a file is said in words, not as a success.
TEST_F(InventoryImportSectionTest, AUtf16CsvIsSentAsUtf8AndZeroRowsIsNoSuccess) {
    const QString text = QStringLiteral("namn;gata\nÅsgården;Storgatan 1\n");
    // The return type is spelled out on purpose. encode() returns a helper object that refers to
    // the encoder, which is a temporary here; converting to QByteArray before the return does the
    // encoding while the encoder still exists.
    const auto utf16 = [&text](bool bigEndian) -> QByteArray {
        return QStringEncoder(bigEndian ? QStringEncoder::Utf16BE : QStringEncoder::Utf16LE).encode(text);
    };
    // The encoder writes no byte order mark by default, so the marks are put in front by hand.
    // Without one, the encoding has to be told from the bytes themselves. The UTF-8 row makes sure
    // that ordinary files pass unchanged.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"little-endian with its mark", QByteArray("\xFF\xFE", 2) + utf16(false)},
        {"big-endian with its mark", QByteArray("\xFE\xFF", 2) + utf16(true)},
        {"little-endian without a mark", utf16(false)},
        {"UTF-8 as it is", text.toUtf8()},
    };
    ingestion().setUploadAnswer(
        {{"records", Json::array()}, {"total", 1}, {"propertyCount", 1}, {"unitCount", 0}});
    for (const auto& c : cases) {
        harness.backend.clearRequests();
        state().setDataFile({.name = "hus.csv", .path = {}, .size = c.bytes.size(), .bytes = c.bytes});
        button("invUploadButton")->click();
        // The file is released only by a successful upload, so this condition also tells success
        // from failure.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !state().dataFile() && !state().isUploadBusy(); }, 8000))
            << c.what;
        const QList<test::ReceivedRequest> requests = ingestionRequests();
        ASSERT_EQ(requests.size(), 1) << c.what;
        // All rows expect the same bytes, so a mark left at the start would show as a difference.
        EXPECT_EQ(test::partNamed(requests[0], "dataFile")->content, text.toUtf8()) << c.what;
    }

    ingestion().setUploadAnswer({{"records", Json::array()}, {"total", 0}});
    state().setDataFile({.name = "hus.csv", .path = {}, .size = 4, .bytes = "a;b\n"});
    button("invUploadButton")->click();
    // The summaries of the uploads above are shown first, one after another.
    EXPECT_TRUE(harness.waitForSnackBar(QStringLiteral("Inga rader kunde läsas från hus.csv. Kontrollera att "
                                                       "filen är en CSV- eller JSON-fil med rubrikrad."),
                                        30000));
    // The banner of the earlier uploads is gone: a result without rows replaces the last success.
    EXPECT_FALSE(shown("invUploadBanner"));
    // The file is kept, as after a failure, so the user can see which one gave nothing.
    ASSERT_TRUE(state().dataFile());
    EXPECT_EQ(state().dataFile()->name, "hus.csv");
}

TEST_F(InventoryImportSectionTest, SwitchingModesKeepsTheChosenFileAndTheBanner) {
    ingestion().setUploadAnswer(
        {{"records", Json::array()}, {"total", 1}, {"propertyCount", 1}, {"unitCount", 0}});
    state().setDataFile({.name = "hus.csv", .path = {}, .size = 4, .bytes = "a;b\n"});
    button("invUploadButton")->click();
    // Waits for both the result and the end of the busy state, so the next file is not set while
    // the upload is still finishing.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return state().lastUpload().has_value() && !state().isUploadBusy(); }, 8000));
    // With a result and a new file at once, both the banner and the file box have something to
    // lose when the mode changes.
    state().setDataFile({.name = "nasta.csv", .path = {}, .size = 4, .bytes = "a;b\n"});

    button("invModeLink")->click();
    EXPECT_FALSE(shown("invUploadControls"));
    EXPECT_TRUE(shown("invLinkControls"));
    EXPECT_TRUE(button("invModeLink")->isChecked());
    // Choosing the chip in force again leaves it chosen.
    button("invModeLink")->click();
    // A checkable button normally turns off at a second click, which would leave no mode chosen.
    EXPECT_TRUE(button("invModeLink")->isChecked());
    EXPECT_FALSE(button("invModeFile")->isChecked());

    button("invModeFile")->click();
    EXPECT_TRUE(shown("invUploadBanner"));
    EXPECT_TRUE(shown("invFileBox"));
    EXPECT_EQ(text("invFileName"), "nasta.csv");
    EXPECT_EQ(state().mode(), IngestionInputMode::File);
}

TEST_F(InventoryImportSectionTest, ThePreviewShowsTheCompanysFirstPropertiesAndUnits) {
    EXPECT_EQ(text("invPropertiesTitle"), "Importerade fastigheter (acme)");
    const QList<ActionRow> propertyRows = list("invPropertyList")->rows();
    ASSERT_EQ(propertyRows.size(), 5);
    EXPECT_EQ(propertyRows[0].title, "Hus 1");
    // Street and city form the first line, the source the second; the missing postal code leaves
    // no gap.
    EXPECT_EQ(propertyRows[0].subtitle, "Storgatan 1, Umeå\nKälla: https://example.se/hus/1");
    EXPECT_TRUE(button("invManageButton")->isEnabled());

    ASSERT_TRUE(QTest::qWaitFor([this] { return list("invUnitList")->rows().size() == 2; }, 8000));
    const QList<ActionRow> unitRows = list("invUnitList")->rows();
    EXPECT_EQ(unitRows[0].title, "1101");
    // The rent of 12.5 is shown as a whole number, rounded up to 13.
    EXPECT_EQ(unitRows[0].subtitle, "Hyra: 13 SEK\nKälla: https://example.se/1101");
    // A unit with neither rent nor source gets an empty subtitle, not labels without values.
    EXPECT_EQ(unitRows[1].subtitle, "");

    // Chosen in the document import's selector, the company shows in this section's selector too.
    const QList<QComboBox*> selectors =
        screen->findChildren<QComboBox*>(QStringLiteral("companySelectorBox"));
    ASSERT_EQ(selectors.size(), 2);
    selectors.last()->setCurrentIndex(selectors.last()->findText(QStringLiteral("beta")));
    // Qt emits activated() only for a choice made by the user, not for setCurrentIndex(), so the
    // test emits it itself.
    emit selectors.last()->activated(selectors.last()->currentIndex());
    EXPECT_EQ(selectors.first()->currentText(), "beta");
    EXPECT_EQ(text("invPropertiesTitle"), "Importerade fastigheter (beta)");
    // The single property of "beta" replaces the five rows of "acme".
    EXPECT_EQ(list("invPropertyList")->rows().size(), 1);
    EXPECT_EQ(text("invUnitsTitle"), "Importerade lägenheter (beta)");
    EXPECT_TRUE(shown("invUnitsMessage"));
    EXPECT_EQ(text("invUnitsMessage"), "Inga lägenheter har importerats ännu.");

    // A company without properties says so; removing all stays possible.
    screen->console().selectCompany(QStringLiteral("gamma"));
    EXPECT_TRUE(shown("invPropertiesMessage"));
    EXPECT_FALSE(shown("invPropertyList"));
    EXPECT_EQ(text("invPropertiesMessage"), "Inga fastigheter har synkats ännu.");
    // There is nothing to manage in an empty inventory, so that button is disabled.
    EXPECT_FALSE(button("invManageButton")->isEnabled());
    EXPECT_TRUE(button("invClearAllButton")->isEnabled());
}

TEST_F(InventoryImportSectionTest, AReloadUpdatesTheSectionInPlace) {
    button("invModeLink")->click();
    linkField()->setText(QStringLiteral("https://www.example.se/lediga-objekt"));
    state().setDataFile({.name = "hus.csv", .path = {}, .size = 4, .bytes = "a;b\n"});
    // The window is made lower so that the console no longer fits and has something to scroll; the
    // events are processed to bring the scroll range up to date before it is read.
    harness.window()->resize(1280, 800);
    QCoreApplication::processEvents();
    auto* scroll = harness.find<QScrollArea>(QStringLiteral("adminConsoleScroll"));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
    const int scrolled = scroll->verticalScrollBar()->value();
    // At position zero the comparison at the end would prove nothing, as a rebuilt page also
    // starts there.
    ASSERT_GT(scrolled, 0);
    // Kept to compare the widget itself: the same pointer after the reload means that the list was
    // refilled and not built anew.
    ActionRowList* before = list("invPropertyList");

    properties().put(
        Json{{"companyId", "acme"}, {"fingerprint", "acme-0"}, {"name", "Först"}, {"sourceUrl", ""}});
    harness.container().invalidate(propertyInventoryProvider);
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            // The inventory covers all companies: seven of "acme", one of "beta" and the new one
            // make nine. The preview stays at five rows, so only the total shows that the reload
            // has arrived.
            return screen->console().inventory().size() == 9 && list("invPropertyList")->rows().size() == 5;
        },
        8000));
    EXPECT_EQ(list("invPropertyList"), before);
    EXPECT_EQ(linkField()->text(), "https://www.example.se/lediga-objekt");
    EXPECT_EQ(state().dataFile()->name, "hus.csv");
    // The typed address, the chosen file and the scroll position are all things a rebuilt section
    // would lose.
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
}

TEST_F(InventoryImportSectionTest, Screenshots) {
    test::Screenshots shots;
    // Without screenshots enabled, the test is reported as skipped with the reason, not as passed.
    if (!shots.enabled())
        GTEST_SKIP() << shots.skipReason();
    ingestion().setUploadAnswer(
        {{"records", Json::array()}, {"total", 52}, {"propertyCount", 12}, {"unitCount", 40}});
    state().setDataFile({.name = "fastigheter.csv", .path = {}, .size = 2048, .bytes = "a;b\n"});
    button("invUploadButton")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return state().lastUpload().has_value() && !state().isUploadBusy(); }, 8000));
    // A second file is chosen after the upload, so the picture shows the banner and the file box
    // together.
    state().setDataFile({.name = "fler-hus.json", .path = {}, .size = 1536, .bytes = "[]"});
    ASSERT_TRUE(QTest::qWaitFor([this] { return list("invUnitList")->rows().size() == 2; }, 8000));
    // A short pause lets the section settle before it is captured.
    QTest::qWait(300);
    shots.save(section, QStringLiteral("inventory_import_file_mode"));

    ASSERT_TRUE(importLink(QStringLiteral("https://www.example.se/lediga-objekt")));
    QTest::qWait(300);
    shots.save(section, QStringLiteral("inventory_import_link_mode"));
}

} // namespace
} // namespace vemlok
