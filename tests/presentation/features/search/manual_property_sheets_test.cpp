/*
 * Drives the sheets for creating a property, creating an apartment and editing a property, from
 * opening to the stored record. The start functions return tasks, which the tests detach; after
 * that they wait for the sheet, fill its fields by object name and press save. Results are read
 * from three places: error texts in the fields, the snack bar, and the records held by the fake
 * backend. The fixture sets up access and a screen first, because the sheets take their company
 * from the access rights.
 */
#include "backend_session.h"
#include "fake_backend/properties_routes.h"
#include "presentation/features/search/manual_property_sheets.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/widgets/text_field.h"
#include "qt_printers.h"
#include "shared/rbac/rbac.h"
#include "shared/services/property/property_inventory_store.h"
#include "shared/services/property/property_models.h"
#include "sheet_test_support.h"
#include "wait_until.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;
using test::waitUntil;

// The name doubles as the street, which is why addresses such as "Björken 3, Umeå" appear further
// down.
PropertyWebsiteRecord property(const QString& fingerprint, const QString& name, const QString& city) {
    return PropertyWebsiteRecord{.companyId = "acme",
                                 .fingerprint = fingerprint,
                                 .name = name,
                                 .sourceUrl = "https://x.se",
                                 .address = PropertyAddress{.street = name, .city = city}};
}

class ManualPropertySheetsTest : public ::testing::Test {
protected:
    ManualPropertySheetsTest() {
        // Access is set before the screen is shown, and each test can replace it later with
        // another call.
        setAccess("acme", {});
        screen = new QWidget;
        harness.show(screen);
    }

    // Sets both sides of the session: the token the backend knows and the rights the app reads.
    // The rights are put into the provider directly, so the permitted list may hold anything,
    // blank ids included.
    void setAccess(const QString& active, const QStringList& permitted) {
        test::storeBackendToken(harness.backend, *harness.preferences,
                                {.userId = "u1", .roleName = "admin", .companyId = active});
        harness.container()
            .read(rbacProvider.notifier())
            ->setState(std::make_shared<const RbacContext>(
                RbacContext{.role = Role::admin, .companyId = active, .companyIds = permitted}));
    }
    // Yields null when there is no such widget, which the tests use to check that a sheet is
    // closed. The helpers below dereference the result, so they need an open sheet.
    template <typename T = QWidget>
    T* find(const QString& name) const {
        return harness.find<T>(name);
    }
    void type(const QString& field, const QString& text) { find<TextField>(field)->setText(text); }
    void press(const QString& button) { find<QPushButton>(button)->click(); }
    QString errorOf(const QString& field) const { return find<TextField>(field)->errorText(); }
    // Saving ends some turns of the event loop after the click, so the message has to be waited
    // for.
    bool waitForSnackBar(const QString& text) {
        return waitUntil([&] { return harness.snackBar() == text; });
    }
    // Asks the backend state anew on each call, so a list fetched before a save is not reused
    // after it.
    QList<Json> stored() { return harness.backend.state<test::PropertiesState>().ofCompany("acme"); }

    test::ScreenHarness harness;
    QWidget* screen = nullptr;
};

TEST_F(ManualPropertySheetsTest, APropertyNeedsANameAndIsSavedInTheActiveCompany) {
    // Detached because the task ends only with the sheet; the test has to go on and operate the
    // sheet meanwhile.
    startManualPropertyCreation(screen).detach();
    ASSERT_TRUE(waitUntil([&] { return find("manualPropertySheet") != nullptr; }));
    EXPECT_EQ(find<QLabel>("manualPropertyCompany")->text(), "acme");
    test::saveScreenshot(harness, "manual_property_sheet");

    // A name of blanks is refused like an empty one, and nothing may reach the backend.
    type("manualPropertyName", "   ");
    press("manualPropertySave");
    EXPECT_EQ(errorOf("manualPropertyName"), "Ange ett namn");
    EXPECT_TRUE(stored().isEmpty());

    type("manualPropertyName", "Ekhagen");
    type("manualPropertyCity", "Umeå");
    press("manualPropertySave");
    ASSERT_TRUE(waitForSnackBar("Fastighet skapad."));
    EXPECT_EQ(find("manualPropertySheet"), nullptr);
    ASSERT_EQ(stored().size(), 1);
    const Json saved = stored().first();
    EXPECT_EQ(saved["name"], "Ekhagen");
    // Only the start is compared, since the rest of a generated id depends on the time of the
    // save.
    EXPECT_TRUE(QString::fromStdString(saved["fingerprint"].get<std::string>()).startsWith("manual_acme_"));
    EXPECT_EQ(saved["sourceUrl"], "manual://acme/" + saved["fingerprint"].get<std::string>());
    // Only the filled field is stored; the blank address fields leave no keys behind.
    EXPECT_EQ(saved["address"], Json({{"city", "Umeå"}}));
}

TEST_F(ManualPropertySheetsTest, TheFirstErrorIsScrolledIntoViewAndGoesWhenTheFieldChanges) {
    // The window is made small so that the column does not fit and has to scroll.
    harness.window()->resize(800, 600);
    startManualPropertyCreation(screen).detach();
    ASSERT_TRUE(waitUntil([&] { return find("manualPropertySheet") != nullptr; }));
    auto* sheet = find("manualPropertySheet");
    auto* scroll = sheet->findChild<QScrollArea*>();
    auto* name = find<TextField>("manualPropertyName");
    // The save button is at the foot of the column: pressing it scrolls the name out of view.
    scroll->ensureWidgetVisible(find("manualPropertySave"));
    QCoreApplication::processEvents();
    // Without a scrolled column the checks below would pass without testing anything, so the test
    // stops here if the sheet fits.
    ASSERT_GT(scroll->verticalScrollBar()->value(), 0) << "the sheet must be too low for its column";
    // The position is translated into the coordinates of the viewport, and the whole field must
    // lie inside; one that is partly cut off does not count as visible.
    const auto inView = [&](QWidget* widget) {
        const QRect shown(widget->mapTo(scroll->viewport(), QPoint()), widget->size());
        return scroll->viewport()->rect().contains(shown);
    };
    ASSERT_FALSE(inView(name));

    press("manualPropertySave");
    EXPECT_EQ(errorOf("manualPropertyName"), "Ange ett namn");
    // The scrolling may take effect only after further events, hence the wait instead of a single
    // check.
    EXPECT_TRUE(waitUntil([&] { return inView(name); }));
    EXPECT_TRUE(name->lineEdit()->hasFocus());

    // A real key press is sent, so the error has to go through the same signals as when a user
    // types.
    QTest::keyClick(name->lineEdit(), Qt::Key_E);
    EXPECT_EQ(errorOf("manualPropertyName"), "");
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(ManualPropertySheetsTest, AHandTypedIdThatIsTakenIsRefused) {
    // Put straight into the backend, so the sheet can learn of the clash only when it saves.
    harness.backend.state<test::PropertiesState>().put(Json{
        {"companyId", "acme"}, {"fingerprint", "ek-1"}, {"name", "Ekhagen"}, {"sourceUrl", "https://x.se"}});
    startManualPropertyCreation(screen).detach();
    ASSERT_TRUE(waitUntil([&] { return find("manualPropertySheet") != nullptr; }));
    type("manualPropertyName", "Björken");
    // The blanks around the id must not hide the clash: it is compared as "ek-1".
    type("manualPropertyId", " ek-1 ");
    press("manualPropertySave");

    ASSERT_TRUE(waitUntil([&] { return !errorOf("manualPropertyId").isEmpty(); }));
    EXPECT_EQ(errorOf("manualPropertyId"), "Det finns redan en fastighet med detta ID.");
    // After a refusal the sheet stays open and the button works again, so another id can be tried
    // without typing the name anew. The record already stored keeps its name.
    EXPECT_TRUE(find<QPushButton>("manualPropertySave")->isEnabled());
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored().first()["name"], "Ekhagen");

    type("manualPropertyId", "bj-1");
    press("manualPropertySave");
    ASSERT_TRUE(waitForSnackBar("Fastighet skapad."));
    EXPECT_EQ(stored().size(), 2);
}

TEST_F(ManualPropertySheetsTest, ASaveTheServerDidNotTakeIsReportedAsLocalOnly) {
    // Every save gets a 503 answer here. For a new property this is no failure of the whole
    // action: the sheet reports that the record is kept on this computer only.
    harness.backend.addFault("PUT", "/api/properties/:fingerprint", test::Fault::withStatus(503), 10);
    startManualPropertyCreation(screen).detach();
    ASSERT_TRUE(waitUntil([&] { return find("manualPropertySheet") != nullptr; }));
    type("manualPropertyName", "Ekhagen");
    press("manualPropertySave");
    ASSERT_TRUE(waitForSnackBar("Fastigheten sparades bara på den här datorn – servern kunde inte nås."));
    // The backend refused the record, so finding it through the inventory store shows that the
    // local copy was written.
    const auto cached =
        test::awaitResult(harness.container().read(propertyInventoryStoreProvider)->load("acme"));
    ASSERT_EQ(cached.size(), 1);
    EXPECT_EQ(cached.first().name, "Ekhagen");
}

TEST_F(ManualPropertySheetsTest, WithoutACompanyNoSheetOpens) {
    // Two blank ids in the permitted list amount to no company at all.
    setAccess("", {"", ""});
    startManualPropertyCreation(screen).detach();
    // Checked directly after the call, without waiting: the refusal comes before any sheet is
    // opened.
    EXPECT_EQ(harness.snackBar(), "Ingen organisation är vald.");
    EXPECT_EQ(find("manualPropertySheet"), nullptr);

    // With no active company the first permitted id in sorted order is used, hence "alpha" and not
    // "beta".
    setAccess("", {"beta", "alpha"});
    startManualPropertyCreation(screen).detach();
    ASSERT_TRUE(waitUntil([&] { return find("manualPropertySheet") != nullptr; }));
    EXPECT_EQ(find<QLabel>("manualPropertyCompany")->text(), "alpha");
}

TEST_F(ManualPropertySheetsTest, WithoutAPropertyNoApartmentSheetOpens) {
    // The only record is an apartment by its name and so cannot be a parent, which leaves the same
    // result as an empty list.
    startManualApartmentCreation(screen, {property("lgh", "Lgh 9", "Umeå")}).detach();
    EXPECT_EQ(harness.snackBar(), "Lägg till eller importera en fastighet innan du skapar lägenheter.");
    EXPECT_EQ(find("manualApartmentSheet"), nullptr);
}

TEST_F(ManualPropertySheetsTest, AnApartmentWithoutAParentIsRefused) {
    // Even a single possible parent is not chosen on its own; the user has to pick it.
    startManualApartmentCreation(screen, {property("bj3", "Björken 3", "Umeå")}).detach();
    ASSERT_TRUE(waitUntil([&] { return find("manualApartmentSheet") != nullptr; }));
    type("manualApartmentUnit", "12");
    // The unit number is filled in, so the missing parent is the one thing that can stop this
    // save. It is reported in the snack bar, as it belongs to no text field.
    press("manualApartmentSave");
    EXPECT_EQ(harness.snackBar(), "Välj en fastighet först.");
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(ManualPropertySheetsTest, AnApartmentNeedsAUnitNumberUnderTheChosenParent) {
    // Follows the whole path of an apartment: pick the parent in a second sheet, return to the
    // first, correct the missing unit number and save.
    startManualApartmentCreation(screen,
                                 {property("bj3", "Björken 3", "Umeå"),
                                  property("oh", "Östra Hamnen", "Malmö"), property("lgh", "Lgh 9", "Umeå")})
        .detach();
    ASSERT_TRUE(waitUntil([&] { return find("manualApartmentSheet") != nullptr; }));
    EXPECT_EQ(find<QPushButton>("manualApartmentPick")->text(), "Välj fastighet");

    press("manualApartmentPick");
    ASSERT_TRUE(waitUntil([&] { return find("propertyPickerSheet") != nullptr; }));
    auto* list = find<QListWidget>("propertyPickerList");
    // Three records were passed in, but "Lgh 9" is an apartment and is not offered.
    EXPECT_EQ(list->count(), 2);
    // 90 % of the sheet area, with cards as wide as the list and no sideways scrolling.
    ModalBarrier* barrier = nullptr;
    // Climbs from the sheet through its parents to the barrier that holds it, because the height
    // is defined by the barrier and not by the window.
    for (QWidget* up = find("propertyPickerSheet"); up && !barrier; up = up->parentWidget())
        barrier = qobject_cast<ModalBarrier*>(up);
    ASSERT_TRUE(barrier);
    EXPECT_EQ(barrier->content()->height(), qRound(barrier->height() * 0.9));
    EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_LE(list->visualRect(list->model()->index(0, 0)).width(), list->viewport()->width());
    test::saveScreenshot(harness, "property_picker_sheet");
    // The search works in any case and ignores outer blanks, so only "Östra Hamnen" remains.
    type("propertyPickerSearch", " ÖSTRA ");
    ASSERT_EQ(list->count(), 1);
    type("propertyPickerSearch", "göteborg");
    // Visibility is asked relative to the sheet, so the answer does not depend on whether the
    // window itself is showing.
    EXPECT_TRUE(find("propertyPickerEmpty")->isVisibleTo(find("propertyPickerSheet")));
    type("propertyPickerSearch", "");
    // The list comes back into the layout on the next pass.
    ASSERT_TRUE(
        waitUntil([&] { return list->isVisible() && !list->visualItemRect(list->item(0)).isEmpty(); }));
    // The row is measured only after the wait above. An empty rectangle would send the click to a
    // place where no row lies.
    const QRect first = list->visualItemRect(list->item(0));
    // Item views receive the mouse on their viewport, and visualItemRect() uses its coordinates,
    // so the click goes there and not to the list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
    // The rows are sorted by name, which makes "Björken 3" the first one. Its name appears in the
    // sheet below once the picker has handed back the choice.
    ASSERT_TRUE(waitUntil([&] { return find<QLabel>("manualApartmentParentName")->text() == "Björken 3"; }));
    EXPECT_EQ(find("propertyPickerSheet"), nullptr);
    EXPECT_EQ(find<QLabel>("manualApartmentParentAddress")->text(), "Björken 3, Umeå");
    // The caption changes from choosing to changing as soon as there is a parent.
    EXPECT_EQ(find<QPushButton>("manualApartmentPick")->text(), "Byt");
    EXPECT_EQ(find<TextField>("manualApartmentCurrency")->text(), "SEK");

    press("manualApartmentSave");
    // Now that a parent is set, the missing unit number is reported at its own field.
    EXPECT_EQ(errorOf("manualApartmentUnit"), "Ange lägenhetsnummer");
    type("manualApartmentUnit", "12");
    type("manualApartmentRent", "950,50");
    test::saveScreenshot(harness, "manual_apartment_sheet");
    press("manualApartmentSave");
    ASSERT_TRUE(waitForSnackBar("Lägenhet skapad."));
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored().first()["name"], "Björken 3 – Lgh 12");
    // The comma of the input is gone: the amount is stored as the number 950.5, not as text.
    EXPECT_EQ(stored().first()["rawPayload"]["rentAmount"], 950.5);
}

// First lets a save fail, then repeats it with the same input, and checks that the task returns
// the edited record only after the save that worked.
TEST_F(ManualPropertySheetsTest, TheEditSheetSavesAddressAndPicture) {
    PropertyWebsiteRecord record = property("bj3", "Björken 3", "Umeå");
    record.imageUrl = "https://x.se/bild.jpg";
    std::optional<PropertyWebsiteRecord> result;
    bool finished = false;
    // A coroutine that awaits the edit and stores its outcome. It takes everything as parameters,
    // since these are copied into its frame, whereas captures would vanish with the temporary
    // lambda at the first suspension. The two pointers lead to locals of the test, which must stay
    // alive until it has finished.
    [](QWidget* screen, PropertyWebsiteRecord record, std::optional<PropertyWebsiteRecord>* result,
       bool* finished) -> Task<void> {
        auto editing = startPropertyEdit(screen, record);
        *result = co_await std::move(editing);
        *finished = true;
    }(screen, record, &result, &finished)
                              .detach();
    ASSERT_TRUE(waitUntil([&] { return find("editPropertySheet") != nullptr; }));
    EXPECT_EQ(find<TextField>("editPropertyCity")->text(), "Umeå");
    EXPECT_EQ(find<TextField>("editPropertyImage")->text(), "https://x.se/bild.jpg");
    test::saveScreenshot(harness, "edit_property_sheet");

    // The three inputs cover a changed text with outer blanks, a cleared field and a field of
    // blanks alone.
    type("editPropertyStreet", " Björkvägen 3 ");
    type("editPropertyCity", "");
    type("editPropertyImage", "  ");
    // A save the backend does not take is not kept on this computer: the sheet stays with the input.
    harness.backend.addFault("PUT", "/api/properties/:fingerprint", test::Fault::dropConnection(), 10);
    press("editPropertySave");
    ASSERT_TRUE(waitForSnackBar("Kunde inte spara ändringar: servern tog inte emot ändringarna."));
    // The task must not end with the failure, or the caller would take the edit for done.
    EXPECT_FALSE(finished);
    // The text is still there exactly as typed, blanks included: trimming belongs to the record
    // and not to the field.
    EXPECT_EQ(find<TextField>("editPropertyStreet")->text(), " Björkvägen 3 ");
    EXPECT_TRUE(stored().isEmpty());
    const auto cached =
        test::awaitResult(harness.container().read(propertyInventoryStoreProvider)->cachedRecords("acme"));
    // Both no cache and an empty one are accepted; what matters is that the refused edit was not
    // written there, unlike a newly created property.
    EXPECT_TRUE(!cached || cached->isEmpty());

    harness.backend.clearFaults();
    // Nothing is typed again, so this save uses the input kept from the failed one.
    press("editPropertySave");
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    // Ends the test if no record came back, since the lines below dereference the result.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->address->street, "Björkvägen 3");
    // The cleared city and the blank picture address arrive as missing values, not as empty texts.
    EXPECT_FALSE(result->address->city);
    EXPECT_FALSE(result->imageUrl);
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored().first()["address"]["street"], "Björkvägen 3");
}

} // namespace
} // namespace vemlok
