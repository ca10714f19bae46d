/*
 * Tests the property picker from its pure functions up to the full dialog flow. The first tests
 * sort, filter and search plain records without a widget. The fixture tests then drive the list
 * widget with clicks and keys, and read the outcome from its model or from the callback it was
 * built with. The last two run the pickers as coroutines over a page with a fake backend: with a
 * user signed in and the backend filled, the cached property list is invalidated, the picker is
 * started, and its task is awaited after the overlay or the page has gone.
 */
#include "../search/commit_search_fixture.h"
#include "fake_backend/companies_routes.h"
#include "fake_backend/properties_routes.h"
#include "presentation/features/commit_voice/property_pickers.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/theming/app_theme.h"
#include "presentation/theming/branding_state.h"
#include "presentation/theming/theme_style.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using Records = QList<PropertyWebsiteRecord>;
using Json = nlohmann::ordered_json;

// A record starts in company c1 with an empty source URL; tests that need another company, an
// address or a link set it on the result. The payload is where the object id comes from, under
// marketObjectId or marketObjectNumber in these tests.
PropertyWebsiteRecord record(const QString& fingerprint, const QString& name, Json payload = Json::object(),
                             QStringList aliases = {}) {
    PropertyWebsiteRecord result{
        .companyId = "c1", .fingerprint = fingerprint, .name = name, .sourceUrl = ""};
    result.aliases = std::move(aliases);
    result.rawPayload = makeRawPayload(std::move(payload));
    return result;
}

// The rows that come back from the filter are positions in the sorted list, not in the records
// passed in, so names must be looked up in sorted.
QStringList shownNames(const Records& records, const PropertyPickerFilter& filter) {
    const QList<PropertyPickerEntry> sorted = sortedPropertyPickerEntries(records);
    QStringList names;
    for (int row : propertyPickerRows(sorted, filter))
        names.append(sorted.at(row).record.name);
    return names;
}

TEST(PropertyPickers, NamesSortByCodeUnitsNotSwedishCollation) {
    const Records records{record("1", "Öby"), record("2", "Åby"), record("3", "zeta"), record("4", "Ängby")};
    // By code unit z is U+007A, Ä U+00C4, Å U+00C5 and Ö U+00D6, which gives this order. Swedish
    // collation would put Åby before Ängby.
    EXPECT_EQ(shownNames(records, {}), QStringList({"zeta", "Ängby", "Åby", "Öby"}));
}

TEST(PropertyPickers, AtMostHundredRowsAndANarrowerSearchBringsLaterOnes) {
    Records records;
    // Padding to three digits makes name order equal number order; without it "Hus 10" would sort
    // before "Hus 2".
    for (int i = 0; i < 150; ++i)
        records.append(record(QString::number(i), QStringLiteral("Hus %1").arg(i, 3, 10, QLatin1Char('0'))));
    const QStringList all = shownNames(records, {.search = "hus"});
    ASSERT_EQ(all.size(), 100);
    EXPECT_EQ(all.first(), "Hus 000");
    EXPECT_EQ(all.last(), "Hus 099");
    // "hus 14" is found in 140 to 149 but not in "Hus 014", where a zero stands between. Those ten
    // lie past the first hundred, so the filter has to run over the full list before the cap is
    // applied.
    EXPECT_EQ(shownNames(records, {.search = "hus 14"}),
              QStringList({"Hus 140", "Hus 141", "Hus 142", "Hus 143", "Hus 144", "Hus 145", "Hus 146",
                           "Hus 147", "Hus 148", "Hus 149"}));
}

TEST(PropertyPickers, WhatASearchFindsAndWhichKindsShow) {
    // The blanks around 7788 are there on purpose: the search text expected below holds the id
    // trimmed. No kind is set on either record, yet "Lgh 1102" counts as an apartment and
    // "Storgatan 1" as a property.
    PropertyWebsiteRecord street =
        record("s1", "Storgatan 1", {{"marketObjectId", " 7788 "}}, {"Gamla huset"});
    street.address = PropertyAddress{.street = "Storgatan 1", .postalCode = "111 22", .city = "Uppsala"};
    street.sourceUrl = "https://example.se/obj/5";
    const Records records{street, record("a1", "Lgh 1102")};
    // A filter field left out keeps its default, and both kinds show by default, so
    // {.showApartments = false} leaves just the properties.
    const struct {
        const char* name;
        PropertyPickerFilter filter;
        QStringList shown;
    } cases[] = {
        {"both kinds, no search", {}, {"Lgh 1102", "Storgatan 1"}},
        {"properties only", {.showApartments = false}, {"Storgatan 1"}},
        {"apartments only", {.showProperties = false}, {"Lgh 1102"}},
        {"postal code", {.search = "111 22"}, {"Storgatan 1"}},
        {"city", {.search = "uppsala"}, {"Storgatan 1"}},
        {"object id", {.search = "7788"}, {"Storgatan 1"}},
        {"alias", {.search = "gamla"}, {"Storgatan 1"}},
        {"source url", {.search = "obj/5"}, {"Storgatan 1"}},
        {"upper case", {.search = "STORGATAN"}, {"Storgatan 1"}},
        {"no match", {.search = "malmö"}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shownNames(records, c.filter), c.shown) << c.name;
    // Pins the order and form of the text that is searched: name, source URL, address, aliases,
    // object id, lower-cased and joined by blanks. "storgatan 1" occurs twice because the name and
    // the street are the same here.
    EXPECT_EQ(propertyPickerSearchText(street),
              "storgatan 1 https://example.se/obj/5 storgatan 1, 111 22 uppsala gamla huset 7788");
}

TEST(PropertyPickers, TurningBothKindsOffIsImpossibleInEitherOrder) {
    bool properties = true;
    bool apartments = false;
    // The kind being switched comes first, the other second, and both may change. Here the one
    // kind still on is switched off, so the other is switched on in its place.
    togglePropertyPickerKind(properties, apartments, false);
    EXPECT_FALSE(properties);
    EXPECT_TRUE(apartments);

    properties = true;
    apartments = true;
    // From both on, the first call leaves apartments alone. The second then switches off the last
    // kind, which brings properties back.
    togglePropertyPickerKind(properties, apartments, false);
    togglePropertyPickerKind(apartments, properties, false);
    EXPECT_TRUE(properties);
    EXPECT_FALSE(apartments);
}

class PropertyPickerListTest : public ::testing::Test {
protected:
    // Reads the display text through the model, so rows scrolled out of view count too. One row is
    // one string with line breaks between name, object id, kind and company.
    static QStringList rows(const PropertyPickerList& list) {
        QStringList texts;
        const PropertyPickerModel* model = list.model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts.append(model->data(model->index(row), Qt::DisplayRole).toString());
        return texts;
    }
    static void click(PropertyPickerList& list, const char* name) {
        list.findChild<QPushButton*>(name)->click();
    }
    // The list must have been sized and shown first, because the row's rectangle comes from the
    // view's layout. The click goes to the viewport, since visualRect is in its coordinates and
    // item views take their mouse events there.
    static void clickRow(PropertyPickerList& list, int row) {
        auto* view = list.findChild<QListView*>("pickerList");
        const QRect rect = view->visualRect(list.model()->index(row));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Deliberately not in name order: the list shows Annex, Ekgatan 2, Lgh 1102, so row numbers in
    // the tests refer to that order. The object number is a JSON number, not a string, and still
    // has to show as "Objekt-ID: 12".
    Records records{record("p1", "Ekgatan 2", {{"marketObjectNumber", 12}}), record("a1", "Lgh 1102"),
                    record("p2", "Annex")};
};

TEST_F(PropertyPickerListTest, TheSinglePickerListsApartmentsAtOnceAndHandsBackTheTappedRecord) {
    std::optional<PropertyWebsiteRecord> chosen;
    PropertyPickerList list(records, [&](const PropertyWebsiteRecord& picked) { chosen = picked; });
    list.resize(400, 600);
    list.show();
    EXPECT_EQ(rows(list), QStringList({"Annex\nTyp: Fastighet", "Ekgatan 2\nObjekt-ID: 12\nTyp: Fastighet",
                                       "Lgh 1102\nTyp: Lägenhet"}));
    // Properties off leaves the apartment; apartments off would then leave nothing, so properties
    // return. The two rows are now Annex and Ekgatan 2, which makes row 1 the record p1.
    click(list, "pickerPropertiesChip");
    click(list, "pickerApartmentsChip");
    EXPECT_TRUE(list.findChild<QPushButton*>("pickerPropertiesChip")->isChecked());
    EXPECT_FALSE(list.findChild<QPushButton*>("pickerApartmentsChip")->isChecked());
    ASSERT_EQ(list.model()->rowCount(), 2);
    clickRow(list, 1);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->fingerprint, "p1");
}

TEST_F(PropertyPickerListTest, TheMultiplePickerTicksByFingerprintAndCountsOnlyKnownOnes) {
    std::optional<Records> done;
    // "gone" matches no record, so of the two ids ticked beforehand just p2 is counted and the
    // button starts at 1.
    PropertyPickerList list(records, {"gone", "p2"}, [&](const Records& chosen) { done = chosen; });
    list.resize(400, 600);
    list.show();
    auto* klar = list.findChild<QPushButton*>("pickerDone");
    EXPECT_EQ(klar->text(), "Klar (1)");
    EXPECT_EQ(rows(list).size(), 2) << "apartments are off at first";
    EXPECT_FALSE(list.findChild<QPushButton*>("pickerApartmentsChip")->isChecked());

    // Properties are the one kind on at this point, so switching them off turns apartments on.
    // Annex, ticked as p2, leaves the view but keeps its tick, which is why ticking Lgh 1102 makes
    // the count 2.
    click(list, "pickerPropertiesChip");
    EXPECT_TRUE(list.findChild<QPushButton*>("pickerApartmentsChip")->isChecked());
    ASSERT_EQ(rows(list), QStringList({"Lgh 1102\nTyp: Lägenhet"}));
    clickRow(list, 0);
    EXPECT_EQ(list.model()->data(list.model()->index(0), Qt::CheckStateRole), Qt::Checked);
    EXPECT_EQ(klar->text(), "Klar (2)");
    klar->click();
    ASSERT_TRUE(done);
    QStringList ids;
    for (const PropertyWebsiteRecord& chosen : *done)
        ids.append(chosen.fingerprint);
    // The unknown id is not handed back, and the order is not that of the records passed in, where
    // a1 stands before p2.
    EXPECT_EQ(ids, QStringList({"p2", "a1"}));
}

// The application's theme, for as long as it lives.
struct ThemeInForce {
    // Style sheet and palette belong to the whole application, so the destructor has to clear both
    // or later tests in the same process would run themed.
    ThemeInForce() { applyTheme(*qApp, appThemeFor(BrandingState{}).light); }
    ~ThemeInForce() {
        qApp->setStyleSheet({});
        qApp->setPalette(QPalette());
    }
};

// Whether the row shows its text: some of its pixels stand far apart in lightness from its background.
bool showsText(const QListView& view, const QModelIndex& index) {
    const QImage row = view.viewport()->grab(view.visualRect(index)).toImage();
    // The background is sampled four pixels from the right edge at half height, which assumes that
    // the text does not reach that far.
    const int background = row.pixelColor(row.width() - 4, row.height() / 2).lightness();
    // Lightness runs from 0 to 255. Text at 30 on a background of 240 differs by 210 and counts as
    // readable; text at 90 on 60 differs by 30 and does not.
    for (int y = 0; y < row.height(); ++y)
        for (int x = 0; x < row.width(); ++x)
            if (std::abs(row.pixelColor(x, y).lightness() - background) > 100)
                return true;
    return false;
}

TEST_F(PropertyPickerListTest, FromTheKeyboardTheHighlightedRowStaysReadableAndReturnTakesIt) {
    // Declared before the lists so that it is destroyed after them and they never lose the theme
    // while alive.
    const ThemeInForce theme;
    std::optional<PropertyWebsiteRecord> chosen;
    PropertyPickerList single(records, [&](const PropertyWebsiteRecord& picked) { chosen = picked; });
    PropertyPickerList multiple(records, {}, [](const Records&) {});
    for (PropertyPickerList* list : {&single, &multiple}) {
        SCOPED_TRACE(list->objectName().toStdString());
        list->resize(400, 600);
        list->show();
        // Key presses need a focused view and the pixel check needs a painted one, so the window
        // has to be on screen before either.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
        auto* view = list->findChild<QListView*>("pickerList");
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Space);
        const QModelIndex highlighted = view->currentIndex();
        ASSERT_TRUE(highlighted.isValid());
        EXPECT_TRUE(showsText(*view, highlighted));
        QTest::keyClick(view, Qt::Key_Return);
    }
    ASSERT_TRUE(chosen);
    // Compared with the row the view has as current, not with a fixed fingerprint, so the test
    // does not depend on which row the Down key reaches.
    EXPECT_EQ(chosen->fingerprint,
              single.model()
                  ->entryAt(single.findChild<QListView*>("pickerList")->currentIndex().row())
                  .record.fingerprint);
    EXPECT_EQ(multiple.model()->selectedIds().size(), 1) << "Return ticks the highlighted row";
}

TEST_F(PropertyPickerListTest, NoMatchesShowsInaTraffar) {
    PropertyPickerList list(records, [](const PropertyWebsiteRecord&) {});
    list.resize(400, 600);
    list.show();
    auto* search = list.findChild<QLineEdit*>();
    search->setText("  zzz ");
    // A child is visible only while its window is shown, hence the show() above. The label and the
    // list swap places: one is visible when the other is not.
    EXPECT_TRUE(list.findChild<QLabel*>("pickerEmpty")->isVisible());
    EXPECT_EQ(list.findChild<QLabel*>("pickerEmpty")->text(), "Inga träffar");
    EXPECT_FALSE(list.findChild<QListView*>("pickerList")->isVisible());
}

TEST_F(PropertyPickerListTest, RowsNameTheirCompanyOnlyWhenTheListSpansCompanies) {
    Records mixed{record("p1", "Ekgatan 2"), record("f1", "Fålhagen 3:7")};
    mixed[1].companyId = "c2";
    // Without a name map no row gets a company line. With one, a company missing from it falls
    // back to its id, as c1 does here.
    const struct {
        const char* name;
        PickerCompanyNames names;
        QStringList rows;
    } cases[] = {
        {"one company", std::nullopt, {"Ekgatan 2\nTyp: Fastighet", "Fålhagen 3:7\nTyp: Fastighet"}},
        {"two companies, one unnamed",
         QHash<QString, QString>{{"c2", "Björkhaga"}},
         {"Ekgatan 2\nTyp: Fastighet\nFöretag: c1", "Fålhagen 3:7\nTyp: Fastighet\nFöretag: Björkhaga"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PropertyPickerList single(
            mixed, [](const PropertyWebsiteRecord&) {}, c.names);
        PropertyPickerList multiple(
            mixed, {}, [](const Records&) {}, c.names);
        EXPECT_EQ(rows(single), c.rows);
        EXPECT_EQ(rows(multiple), c.rows);
    }
}

// The further-properties picker over the visible list: with properties of two companies in view each
// row names its company, also when the main property's company is the only other one; with one
// company it names none.
TEST(PropertyPickerOverTheVisibleList, NamesTheCompaniesOfAMixedList) {
    test::CommitSearchHarness harness;
    harness.backend.state<test::CompaniesState>().put({{"id", "c1"}, {"name", "Strandvik"}});
    harness.backend.state<test::CompaniesState>().put({{"id", "c2"}, {"name", "Björkhaga"}});
    PropertyWebsiteRecord other = record("f1", "Fålhagen 3:7");
    other.companyId = "c2";
    // m1 is stored like the others but passed to the picker as an id to leave out, so "Majorna
    // 214:7" appears in no expected row.
    for (const PropertyWebsiteRecord& held :
         {record("m1", "Majorna 214:7"), record("p2", "Ekgatan 2"), other})
        harness.backend.state<test::PropertiesState>().put(held.toJson());
    const struct {
        const char* name;
        QStringList companies;
        QStringList rows;
    } cases[] = {
        {"two companies in scope",
         {"c1", "c2"},
         {"Ekgatan 2\nTyp: Fastighet\nFöretag: Strandvik",
          "Fålhagen 3:7\nTyp: Fastighet\nFöretag: Björkhaga"}},
        {"one company in scope", {"c1"}, {"Ekgatan 2\nTyp: Fastighet"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        harness.signIn(Role::admin, "c1", c.companies);
        // The scope has just changed with the sign-in; without this the list loaded for the
        // previous case could be served again.
        harness.container().invalidate(propertyInventoryProvider);
        auto* page = new QWidget;
        harness.show(page);
        Task<std::optional<Records>> picking =
            pickAdditionalPropertyRecords(page, harness.container(), {"m1"}, {});
        ASSERT_TRUE(test::waitUntil(
            [&] { return harness.find<PropertyPickerList>("multiPropertyPicker") != nullptr; }));
        const PropertyPickerModel* model = harness.find<PropertyPickerList>("multiPropertyPicker")->model();
        QStringList shown;
        for (int row = 0; row < model->rowCount(); ++row)
            shown.append(model->data(model->index(row), Qt::DisplayRole).toString());
        EXPECT_EQ(shown, c.rows);
        ASSERT_TRUE(harness.closeOverlaysWithEscape());
        // Escape must give no value at all, which differs from a list with nothing ticked.
        EXPECT_FALSE(test::awaitResult(std::move(picking)).has_value());
    }
}

// A picker asked for while the list is still on its way, and the page left before it arrives: when
// the list comes, nothing is shown over the page that is gone and the picker ends without a choice.
TEST(PropertyPickerWithoutItsPage, EndsWithoutAChoiceWhenThePageGoesBeforeTheList) {
    test::CommitSearchHarness harness;
    harness.signIn(Role::admin, "c1", {"c1"});
    harness.backend.state<test::PropertiesState>().put(record("p1", "Ekgatan 2").toJson());
    // Both requests are held back for 800 ms, which leaves time to replace the page before the
    // list can arrive.
    harness.backend.addFault("GET", "/api/properties", test::Fault::delayed(std::chrono::milliseconds(800)),
                             10);
    harness.backend.addFault("PUT", "/api/properties/sync",
                             test::Fault::delayed(std::chrono::milliseconds(800)), 10);
    // The two pickers return different types, so each is wrapped to answer just whether there was
    // a choice. The wrappers capture nothing, so the coroutine depends on its arguments alone.
    const struct {
        const char* name;
        std::function<Task<bool>(const QWidget*, ProviderContainer&)> pick;
    } pickers[] = {
        {"one record",
         [](const QWidget* page, ProviderContainer& container) -> Task<bool> {
             co_return (co_await pickPropertyRecord(page, container)).has_value();
         }},
        {"further records",
         [](const QWidget* page, ProviderContainer& container) -> Task<bool> {
             co_return (co_await pickAdditionalPropertyRecords(page, container, {}, {})).has_value();
         }},
    };
    for (const auto& picker : pickers) {
        SCOPED_TRACE(picker.name);
        // Forces the second picker to wait for a fresh list too, instead of getting the one loaded
        // during the first round.
        harness.container().invalidate(propertyInventoryProvider);
        auto* page = new QWidget;
        harness.show(page);
        const qsizetype asked = harness.backend.requestCount();
        Task<bool> picking = picker.pick(page, harness.container());
        // A new request shows that the picker is waiting for the backend, so the page disappears
        // in the middle of the wait and not before it began.
        ASSERT_TRUE(harness.backend.waitForRequests(asked + 1));
        // The user goes elsewhere: the navigator replaces the page, which is deleted.
        harness.show(new QWidget);
        EXPECT_FALSE(test::awaitResult(std::move(picking), std::chrono::seconds(10)));
        EXPECT_FALSE(harness.overlayOpen());
    }
}

} // namespace
} // namespace vemlok
