/*
 * Exercises the import of a document into property records, from the analysis to the stored
 * entries, in the admin users screen against a fake backend. The fixture arranges three properties
 * and an analysis answer with one certain, one uncertain and one unmatched record. Tests analyse
 * that document first, then pair, edit or confirm through the section's widgets or its state
 * object, which both act on the same records. A confirmation removes what it imported and leaves
 * the rest, so positions shift while each record's reviewId stays. Most effects arrive through the
 * event loop and are waited for before they are checked.
 */
#include "admin_console_test_support.h"
#include "fake_backend/document_import_routes.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/zevivov_routes.h"
#include "presentation/features/admin/action_row_list.h"
#include "presentation/features/admin/users/admin_console.h"
#include "presentation/features/admin/users/admin_users_screen.h"
#include "presentation/features/admin/users/document_import/document_import_section.h"
#include "presentation/features/admin/users/document_import/document_import_state.h"
#include "presentation/features/admin/users/document_import/editable_preview_record.h"
#include "presentation/features/admin/users/document_import/mapping_rules_table.h"
#include "presentation/features/admin/users/document_import/review_overview_table.h"
#include "screenshots.h"

#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;
using document_import::DocumentImportState;

// Builds one record of the analysis answer. Document type and system are the same for all, so
// records differ in name, street and date. An empty date makes a record count as undated.
Json preview(const char* fingerprint, const char* name, const char* street, const char* date) {
    Json property{{"fingerprint", fingerprint}, {"name", name}};
    // A null street leaves the address out altogether, instead of sending an empty one.
    if (street)
        property["address"] = {{"street", street}};
    return {{"property", property},
            {"raw", {{"documentType", "OVK"}, {"inspectionDate", date}, {"systemtyp", "FTX"}}}};
}

// The screen is built in SetUp, so what a test puts into the backend afterwards is not part of the
// first load and has to be loaded explicitly.
class DocumentImportSectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness.signInAdmin({QStringLiteral("acme"), QStringLiteral("beta")});
        // Beta's property has the same name and street as the first one of acme. Only the
        // fingerprint tells them apart, which is how a test sees which company a record was paired
        // against.
        for (const auto& [company, fingerprint, name, street] :
             {std::tuple{"acme", "p-kvarnen", "Kvarnen 2", "Kvarngatan 12"},
              std::tuple{"acme", "p-svart", "Svartbäcken 8:3", "Salagatan 18"},
              std::tuple{"beta", "b-kvarnen", "Kvarnen 2", "Kvarngatan 12"}})
            harness.backend.state<test::PropertiesState>().put(Json{{"companyId", company},
                                                                    {"fingerprint", fingerprint},
                                                                    {"name", name},
                                                                    {"address", {{"street", street}}},
                                                                    {"sourceUrl", "https://example.se"}});
        // Filed under the file name that analysed() gives its document. d1 has the street of
        // Kvarnen 2 and becomes certain. d2 has no street, and its name is just part of
        // "Svartbäcken 8:3", so it is uncertain. d3 resembles no property and has no date either.
        harness.backend.state<test::DocumentImportState>().answer(
            "ovk.pdf", {{"previews",
                         {preview("d1", "Kvarnen", "Kvarngatan 12", "2024-09-12"),
                          preview("d2", "Svartbäcken", nullptr, "2024-09-12"),
                          preview("d3", "Okänd fastighet", "Industrivägen 99", "")}}});
        screen = new AdminUsersScreen(harness.container());
        harness.show(screen, {1280, 2400});
        EXPECT_TRUE(QTest::qWaitFor([this] { return screen->hasStartedUp(); }, 10000));
        // Records are paired against this inventory, so an analysis started before all three
        // properties had arrived could leave them unmatched. The count spans both companies.
        EXPECT_TRUE(QTest::qWaitFor([this] { return screen->console().inventory().size() == 3; }, 10000));
        section =
            harness.find<document_import::DocumentImportSection>(QStringLiteral("documentImportSection"));
    }
    DocumentImportState& state() { return section->state(); }
    QString text(const char* name) { return harness.find<QLabel>(QString::fromLatin1(name))->text(); }
    // Runs the analysis and reports whether it gave the three records. Both conditions are needed:
    // records may be there while the section still is busy, and a busy section refuses edits. Call
    // it inside ASSERT_TRUE, since tests index the records right after.
    bool analysed() {
        state().setPendingDocument({.name = "ovk.pdf", .path = {}, .size = 1536, .bytes = "%PDF-1.4"});
        harness.find<QPushButton>(QStringLiteral("docAnalyzeButton"))->click();
        return QTest::qWaitFor([this] { return state().records().size() == 3 && !state().isBusy(); }, 10000);
    }

    QAbstractItemModel* overview() {
        return harness.find<document_import::ReviewOverviewTable>(QStringLiteral("docOverviewTable"))
            ->model();
    }
    // Finds a property by fingerprint across both companies. An unknown one gives an empty record,
    // so a mistyped fingerprint shows up as a failed comparison later on.
    PropertyWebsiteRecord property(const char* fingerprint) {
        for (const PropertyWebsiteRecord& property : screen->console().inventory())
            if (property.fingerprint == QLatin1String(fingerprint))
                return property;
        return {};
    }
    // The property of each entry stored in the backend, in stored order and with repeats kept, so
    // an entry filed twice or on the wrong property is noticed.
    QStringList journaledProperties() {
        QStringList properties;
        for (const Json& entry : harness.backend.state<test::ZevivovState>().all())
            properties += QString::fromStdString(entry["propertyId"].get<std::string>());
        return properties;
    }

    test::SignedInHarness harness;
    // Both pointers are set in SetUp, and the fixture does not delete what they point to.
    AdminUsersScreen* screen = nullptr;
    document_import::DocumentImportSection* section = nullptr;
};

TEST_F(DocumentImportSectionTest, AnAnalysedDocumentIsReviewedWithEachRecordsStatus) {
    state().setPendingDocument({.name = "ovk.pdf", .path = {}, .size = 1536, .bytes = "%PDF-1.4"});
    // The size comes from the given number and not from the eight bytes of content: 1536 / 1024 =
    // 1.5.
    EXPECT_EQ(text("docFileSize"), "1.5 kB");
    ASSERT_TRUE(analysed());
    EXPECT_EQ(text("docBannerTitle"), "Granska data innan import (3 poster)");
    EXPECT_EQ(text("docCountMatched"), "✓ 1 matchade");
    EXPECT_EQ(text("docCountUncertain"), "? 1 osäkra");
    EXPECT_EQ(text("docCountUnmatched"), "✗ 1 utan match");
    // The undated record is the unmatched one counted just above, so the four counts add up to
    // more than the three records.
    EXPECT_EQ(text("docCountUndated"), "🗓 1 utan datum");
    EXPECT_EQ(text("docBannerHint"),
              "Poster utan match (röda) måste kopplas till en fastighet innan import.");
    // The uncertain (yellow) record waits until the user includes it.
    EXPECT_EQ(text("docSummaryLine"),
              "1 poster importeras, 1 med Zezavovazar-kategori, 2 hoppas över (röda ligger kvar)");
    EXPECT_TRUE(harness.find<QPushButton>(QStringLiteral("docOnlyGreen"))->isChecked());
    // The optional is checked before it is read; it must suggest the command that fits the
    // document type the records share.
    ASSERT_TRUE(state().quickCommand());
    EXPECT_EQ(state().quickCommand()->id, "ovk");

    test::Screenshots shots;
    if (shots.enabled()) {
        // The details are opened for the picture alone, and the events are processed so that they
        // are laid out before it is taken.
        harness.find<QPushButton>(QStringLiteral("docDetailsToggle"))->click();
        QCoreApplication::processEvents();
        shots.save(section, QStringLiteral("document_import_review"));
    }
}

TEST_F(DocumentImportSectionTest, ConfirmingImportsThePairedRecordsAndKeepsTheRedOne) {
    ASSERT_TRUE(analysed());
    // Widens the choice from certain records to uncertain ones as well, which makes two of three
    // importable.
    harness.find<QPushButton>(QStringLiteral("docGreenAndAmber"))->click();
    // A drop while the import runs must not replace the records under it.
    harness.find<QPushButton>(QStringLiteral("docConfirmButton"))->click();
    // Runs before the event loop is entered again, so the import cannot have finished yet. The new
    // document must be ignored, which the name checked below confirms.
    state().setPendingDocument({.name = "annan.pdf", .path = {}, .size = 1, .bytes = "x"});
    ASSERT_TRUE(harness.waitForSnackBar(
        "2 zevivov skapade, 2 regelcenter-poster skapade från dokumentet. 1 post kvar (kräver fastighet)."));
    ASSERT_EQ(state().records().size(), 1);
    EXPECT_EQ(state().records()[0].name, "Okänd fastighet");
    EXPECT_EQ(state().pendingDocument()->name, "ovk.pdf");
    EXPECT_EQ(harness.backend.state<test::ZevivovState>().all().size(), 2);
    // Only the certain pairing is saved as rules of the company; the uncertain one teaches nothing.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !state().rules().isEmpty(); }, 8000));
    // A wait that is meant to run out: it gives a surplus rule half a second to turn up. Two rules
    // are the most that the one certain record may leave behind.
    EXPECT_FALSE(QTest::qWaitFor([this] { return state().rules().size() > 2; }, 500));
    for (const auto& rule : state().rules())
        EXPECT_EQ(rule.propertyId, "p-kvarnen") << rule.sourcePattern.toStdString();
}

// A switch of company pairs the records against the new company's properties, and the
// confirmation files nothing on the first company's properties.
TEST_F(DocumentImportSectionTest, ASwitchOfCompanyPairsTheRecordsAgainstTheNewCompany) {
    ASSERT_TRUE(analysed());
    // Establishes the starting point; without it the wait below could not show that the pairing
    // changed.
    ASSERT_EQ(state().records()[0].propertyId, "p-kvarnen");
    screen->console().selectCompany(QStringLiteral("beta"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return state().records()[0].propertyId == "b-kvarnen"; }, 8000));
    // Beta has no property like Svartbäcken, so the record loses the uncertain match it had in
    // acme.
    EXPECT_EQ(state().records()[1].propertyId, std::nullopt);
    harness.find<QPushButton>(QStringLiteral("docConfirmButton"))->click();
    // The message is not the point here, so any text will do, together with the end of the busy
    // state.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !harness.snackBar().isEmpty() && !state().isBusy(); }, 8000));
    // The default choice takes certain records only, so a single entry is expected, and it must
    // carry beta's fingerprint and not p-kvarnen.
    EXPECT_EQ(journaledProperties(), QStringList{"b-kvarnen"});
    EXPECT_EQ(harness.backend.state<test::ZevivovState>().all()[0]["companyId"], "beta");
}

// While the import runs the review cannot change: a property chosen then is refused with a word,
// not taken and lost when the import puts back what it left.
TEST_F(DocumentImportSectionTest, TheReviewIsReadOnlyWhileTheImportRuns) {
    ASSERT_TRUE(analysed());
    harness.find<QPushButton>(QStringLiteral("docGreenAndAmber"))->click();
    // Slows the storing of entries so that the import is surely still running when the property is
    // chosen below.
    harness.backend.addFault("POST", "/api/zevivov", test::Fault::delayed(std::chrono::milliseconds(600)));
    harness.find<QPushButton>(QStringLiteral("docConfirmButton"))->click();
    ASSERT_TRUE(state().isBusy());
    EXPECT_FALSE(harness.find<QWidget>(QStringLiteral("docOverviewTable"))->isEnabled());
    // The id is kept instead of the position: the unmatched record moves from index 2 to index 0
    // once the two others are imported.
    const quint64 unmatched = state().records()[2].reviewId;
    // Goes past the disabled table straight to the state, which must refuse on its own. The
    // message and the unchanged record are checked without a wait, so the refusal happens within
    // the call.
    state().chooseProperty(unmatched, property("p-svart"));
    EXPECT_EQ(harness.snackBar(), "Importen pågår – vänta tills den är klar innan du ändrar posterna.");
    EXPECT_EQ(state().record(unmatched)->propertyId, std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !state().isBusy(); }, 8000));
    ASSERT_EQ(state().records().size(), 1);
    // The same call with the same id succeeds once the import is over, so the refusal depended on
    // the busy state and not on the record.
    state().chooseProperty(unmatched, property("p-svart"));
    EXPECT_EQ(state().records()[0].propertyId, "p-svart");
}

// A picker opened for a record applies its choice to that record, also when the list has shrunk
// under it.
TEST_F(DocumentImportSectionTest, APickLandsOnItsRecordAfterTheListShrank) {
    ASSERT_TRUE(analysed());
    auto* table = harness.find<document_import::ReviewOverviewTable>(QStringLiteral("docOverviewTable"));
    // Opens the picker on the third row, the unmatched record.
    QTest::mouseClick(
        table->viewport(), Qt::LeftButton, {},
        table->visualRect(table->model()->index(2, document_import::ReviewOverviewTable::Record)).center());
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return harness.find<QListView>(QStringLiteral("propertyPickerList")); }, 8000));
    // Confirms through the state while the picker stays open. With partial matches included, two
    // records leave, so a picker that remembered row 2 would now point past the end of a list of
    // one.
    state().setSelection({.includePartialMatches = true});
    test::awaitResult(state().confirmDocImport(), std::chrono::seconds(10));
    ASSERT_EQ(state().records().size(), 1);
    auto* list = harness.find<QListView>(QStringLiteral("propertyPickerList"));
    const QModelIndex svart = list->model()->index(1, 0);
    // Makes sure the second entry is the wanted property before clicking it, as the click goes by
    // position.
    ASSERT_TRUE(svart.data().toString().startsWith("Svartbäcken 8:3"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(svart).center());
    ASSERT_TRUE(QTest::qWaitFor([this] { return state().records()[0].propertyId == "p-svart"; }, 8000));
    EXPECT_EQ(state().records()[0].name, "Okänd fastighet");
    // A property picked by hand counts as a full match, whatever the analysis thought of the
    // record.
    EXPECT_EQ(state().records()[0].matchConfidence, document_import::MatchConfidence::Perfect);
}

// The overview is a table with the record's position, status, name and street, property and date;
// uncertain and unmatched rows keep tints of their own colours.
TEST_F(DocumentImportSectionTest, TheOverviewTableShowsEachRecordsStatusInItsOwnColour) {
    ASSERT_TRUE(analysed());
    QAbstractItemModel* model = overview();
    QStringList heads;
    for (int column = 0; column < model->columnCount(); ++column)
        heads += model->headerData(column, Qt::Horizontal).toString();
    // Two heads are empty on purpose: the status column and the last column carry no title.
    EXPECT_EQ(heads, QStringList({"#", "", "Post (från PDF)", "Typ", "Matchad fastighet", "Datum", ""}));
    using Table = document_import::ReviewOverviewTable;
    const auto cell = [model](int row, int column, int role = Qt::DisplayRole) {
        return model->index(row, column).data(role);
    };
    // Positions count from one, so row 2 shows 3.
    EXPECT_EQ(cell(2, Table::Position).toInt(), 3);
    EXPECT_EQ(cell(0, Table::Record).toString(), "Kvarnen");
    // The street shares the cell with the name and is kept under its own role.
    EXPECT_EQ(cell(0, Table::Record, Qt::UserRole).toString(), "Kvarngatan 12");
    EXPECT_EQ(cell(0, Table::Type).toString(), "OVK (Ventilation)");
    EXPECT_EQ(cell(0, Table::Property).toString(), "Kvarnen 2");
    // A dash stands in for what is missing, here both the property and the date of the unmatched
    // record.
    EXPECT_EQ(cell(2, Table::Property).toString(), "—");
    EXPECT_EQ(cell(2, Table::Date).toString(), "—");
    // Italics mark the property as a suggestion that is still uncertain.
    EXPECT_TRUE(cell(1, Table::Property, Qt::FontRole).value<QFont>().italic());
    EXPECT_EQ(cell(2, Table::Property, Qt::ForegroundRole).value<QColor>(), QColor(0xc6, 0x28, 0x28));
    // An invalid value means that the model sets no background at all for a certain record, so the
    // row keeps the table's own.
    EXPECT_FALSE(cell(0, Table::Date, Qt::BackgroundRole).isValid());
    const QColor uncertain = cell(1, Table::Date, Qt::BackgroundRole).value<QColor>();
    const QColor unmatched = cell(2, Table::Date, Qt::BackgroundRole).value<QColor>();
    // rgb() leaves the transparency out, so these checks fix the base colour and let the tint be
    // as faint as the table makes it.
    EXPECT_EQ(uncertain.rgb(), QColor(0xf9, 0xa8, 0x25).rgb());
    EXPECT_EQ(unmatched.rgb(), QColor(0xc6, 0x28, 0x28).rgb());
}

// The saved rules are a table under its column heads: pattern, type, property, the auto-import switch
// and a delete button; the switch and the button act on their own rule.
TEST_F(DocumentImportSectionTest, TheSavedRulesAreATableWhoseSwitchAndButtonActOnTheirRule) {
    // A reference to the backend's own collection, kept so that the end of the test can see what
    // the clicks did there.
    auto& rules = harness.backend.state<test::DocumentImportState>().rules;
    rules.put(Json{{"id", "r1"},
                   {"companyId", "acme"},
                   {"sourcePattern", "Kvarngatan 12"},
                   {"sourceType", "address"},
                   {"propertyId", "p-kvarnen"},
                   {"propertyName", "Kvarnen 2"},
                   {"autoImport", false}});
    // This rule has no sourceType and is expected to read "Namn" in the type column, so a missing
    // type falls back to the name.
    rules.put(Json{{"id", "r2"},
                   {"companyId", "acme"},
                   {"sourcePattern", "Svartbäcken"},
                   {"propertyId", "p-svart"},
                   {"propertyName", "Svartbäcken 8:3"},
                   {"autoImport", true}});
    // The rules were stored after the screen was built, so they are loaded again and awaited
    // before the box is opened.
    test::awaitResult(state().loadMappingRules(), std::chrono::seconds(10));
    harness.find<QPushButton>(QStringLiteral("docRulesToggle"))->click();
    auto* table = harness.find<document_import::MappingRulesTable>(QStringLiteral("docRulesTable"));
    ASSERT_TRUE(table && table->isVisible());
    const QAbstractItemModel* model = table->model();
    QStringList heads;
    for (int column = 0; column < model->columnCount(); ++column)
        heads += model->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(heads, QStringList({"Mönster (från PDF)", "Typ", "Mappad till fastighet", "Auto-import", ""}));
    // Turns each row into five strings. The first three cells have text; the switch is read from
    // its check state as "på" or "av", and the delete button, which has no text to compare, from
    // its tooltip.
    QList<QStringList> shown;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < 3; ++column)
            cells += model->index(row, column).data().toString();
        cells += model->index(row, 3).data(Qt::CheckStateRole).toInt() == Qt::Checked ? "på" : "av";
        cells += model->index(row, 4).data(Qt::ToolTipRole).toString();
        shown += cells;
    }
    EXPECT_EQ(shown, (QList<QStringList>{{"Kvarngatan 12", "Adress", "Kvarnen 2", "av", "Ta bort regel"},
                                         {"Svartbäcken", "Namn", "Svartbäcken 8:3", "på", "Ta bort regel"}}));
    QStringList texts;
    // Hidden labels are found too, so they are filtered out: the explanation has to be visible,
    // not merely exist.
    for (const QLabel* label : harness.find<QWidget>(QStringLiteral("docRulesBox"))->findChildren<QLabel*>())
        if (label->isVisible())
            texts += label->text();
    EXPECT_TRUE(texts.contains("Regler med auto-import aktiverat importeras automatiskt utan granskning."));
    // Taken before the clicks below change the rules, so the picture shows both of them.
    if (test::Screenshots shots; shots.enabled()) {
        QCoreApplication::processEvents();
        shots.save(harness.find<QWidget>(QStringLiteral("docRulesBox")),
                   QStringLiteral("document_import_rules"));
    }
    using Table = document_import::MappingRulesTable;
    const auto click = [table](int row, int column) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(row, column)).center());
    };
    click(0, Table::AutoImport);
    // The list is checked for content before its first rule is read, because it may be empty for a
    // moment while it changes.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !state().rules().isEmpty() && state().rules()[0].autoImport; }, 8000));
    // Deletes the second rule, so a button acting on the wrong row would leave r2 behind instead
    // of r1.
    click(1, Table::Delete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().rules().size() == 1; }, 8000));
    EXPECT_EQ(state().rules()[0].id, "r1");
    // The rule must be gone from the backend as well and not just from the section.
    EXPECT_EQ(rules.all().size(), 1);
}

// An edit changes the edited record's row and card and the counts; the other cards stay as built.
TEST_F(DocumentImportSectionTest, AnEditRebuildsOnlyTheEditedRecordsCard) {
    ASSERT_TRUE(analysed());
    harness.find<QPushButton>(QStringLiteral("docDetailsToggle"))->click();
    // A QPointer turns null when its widget is destroyed, which is how the test tells a rebuilt
    // card from a kept one.
    const QPointer<QWidget> untouched = harness.find<QWidget>(QStringLiteral("docRecordCard0"));
    const QPointer<QWidget> edited = harness.find<QWidget>(QStringLiteral("docRecordCard2"));
    ASSERT_TRUE(untouched && edited);
    state().chooseProperty(state().records()[2].reviewId, property("p-svart"));
    // The old card may outlive the call and go later in the event loop, so its end is waited for.
    // After that, the first card must still be the very same widget.
    ASSERT_TRUE(QTest::qWaitFor([&] { return edited.isNull(); }, 2000));
    EXPECT_FALSE(untouched.isNull());
    EXPECT_EQ(harness.find<QWidget>(QStringLiteral("docRecordCard0")), untouched.data());
    EXPECT_EQ(overview()->index(2, document_import::ReviewOverviewTable::Property).data().toString(),
              "Svartbäcken 8:3");
    // The chosen property turns the unmatched record into a certain one: matched goes from 1 to 2,
    // imported from 1 to 2 and skipped from 2 to 1.
    EXPECT_EQ(text("docCountMatched"), "✓ 2 matchade");
    EXPECT_EQ(text("docSummaryLine"),
              "2 poster importeras, 2 med Zezavovazar-kategori, 1 hoppas över (röda ligger kvar)");
}

// A text edit keeps the card and changes its lines: a changed text shows, a text filled for the
// first time gets its line in the card's order, and an emptied one loses its line or, where the
// line always shows, invites the user to fill it in.
TEST_F(DocumentImportSectionTest, ATextEditChangesTheCardsLinesInPlace) {
    using document_import::RecordField;
    ASSERT_TRUE(analysed());
    harness.find<QPushButton>(QStringLiteral("docDetailsToggle"))->click();
    const QPointer<QWidget> card = harness.find<QWidget>(QStringLiteral("docRecordCard1"));
    ASSERT_TRUE(card);
    const quint64 id = state().records()[1].reviewId;
    // Changes one text through the state, addressed by id, and then processes events so that the
    // card has taken up the change before it is inspected.
    const auto edit = [&](RecordField field, const QString& text) {
        state().editRecord(
            id, [&](document_import::EditablePreviewRecord& record) { record.text(field) = text; });
        QCoreApplication::processEvents();
    };
    // Lines are found by name: the card's position, then the number of the field. The result is
    // null while a field has no line, so value() may be used just for lines that exist.
    const auto line = [&](RecordField field) {
        return card->findChild<QPushButton*>(QStringLiteral("docRecordField1_%1").arg(int(field)));
    };
    // A line holds more than one label, and the second shows the value.
    const auto value = [&](RecordField field) { return line(field)->findChildren<QLabel*>().at(1)->text(); };
    // The place of the line in the card's layout, or -1 if it has none. That is why the lines are
    // asserted to exist before their places are compared.
    const auto position = [&](RecordField field) { return card->layout()->indexOf(line(field)); };

    edit(RecordField::Name, QStringLiteral("Svartbäcken hus B"));
    edit(RecordField::Inspector, QStringLiteral("Eva Ek"));
    // Filled after the inspector but expected above it, so a new line is inserted at its place in
    // the card and not appended.
    edit(RecordField::Interval, QStringLiteral("3 år"));
    ASSERT_TRUE(line(RecordField::Inspector) && line(RecordField::Interval));
    EXPECT_EQ(value(RecordField::Name), "Svartbäcken hus B");
    EXPECT_EQ(value(RecordField::Inspector), "Eva Ek");
    EXPECT_LT(position(RecordField::InspectionDate), position(RecordField::Interval));
    EXPECT_LT(position(RecordField::Interval), position(RecordField::Inspector));

    edit(RecordField::Inspector, QString());
    // This record came without a street, and its line is there all the same with an invitation to
    // fill it in. The inspector's line, by contrast, goes away with its text.
    edit(RecordField::Street, QString());
    // The line may be removed later in the event loop, so its absence is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !line(RecordField::Inspector); }, 2000));
    EXPECT_EQ(value(RecordField::Street), "(tomt – klicka för att ange)");
    EXPECT_FALSE(card.isNull()) << "the card is kept";
}

} // namespace
} // namespace vemlok
