/*
 * Drives the whole entry form as a user would, through clicks, typed text, dialogs and drops,
 * against a fake backend. Each test fills the inventory and signs in, then opens the screen and
 * reads the outcome from the widgets, from the providers in the harness container and from the
 * requests the backend received. Providers and backend outlive a single screen, which lets tests
 * delete a form and open another to see what is kept. Two derived fixtures open the form ready for
 * picking properties and for attaching files.
 */
#include "../search/commit_search_fixture.h"
#include "core/prefs/preference_store.h"
#include "fake_backend/accounts_state.h"
#include "fake_backend/fault.h"
#include "fake_backend/properties_routes.h"
#include "presentation/features/commit/commit_ownership.h"
#include "presentation/features/commit/commit_voice_view_model.h"
#include "presentation/features/commit_voice/commit_voice_screen.h"
#include "presentation/features/commit_voice/entry_form_parts.h"
#include "presentation/features/commit_voice/property_pickers.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/session_context.h"
#include "presentation/widgets/navigator.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/toggle_switch.h"
#include "presentation/widgets/wrap_row.h"
#include "screenshots.h"
#include "shared/services/commit/commit_categories.h"
#include "wait_until.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using Records = QList<PropertyWebsiteRecord>;
using Json = nlohmann::ordered_json;

// Makes a record for company "c1". The payload carries whatever else a test needs, such as the
// marketObjectId that the form turns into the session's unitId.
PropertyWebsiteRecord property(const QString& fingerprint, const QString& name,
                               Json payload = Json::object()) {
    PropertyWebsiteRecord record{
        .companyId = "c1", .fingerprint = fingerprint, .name = name, .sourceUrl = ""};
    record.rawPayload = makeRawPayload(std::move(payload));
    return record;
}

// Shared by every form test here. Inventory, faults and backend records should be in place before
// open(), since the form starts reading when it is built and shown.
class CommitVoiceScreenTest : public ::testing::Test {
protected:
    void open() {
        screen = new CommitVoiceScreen(harness.container());
        harness.show(screen);
        settle();
    }
    // Lets the event loop run for a fixed 60 ms. It promises nothing about work that takes longer,
    // so results that depend on the backend are waited for by condition instead.
    void settle() { QTest::qWait(60); }
    template <typename T = QWidget>
    T* find(const QString& name) const {
        return harness.find<T>(name);
    }
    // A widget that does not exist counts as not visible, so a false answer covers both a hidden
    // part and one that was never built.
    bool visible(const QString& name) const {
        QWidget* widget = harness.find(name);
        return widget && widget->isVisible();
    }
    QStringList visibleChipIds() const {
        QStringList ids;
        for (QPushButton* chip : screen->findChildren<QPushButton*>())
            if (chip->objectName().startsWith("categoryChip_") && chip->isVisible()) {
                // Drops the 13 characters of "categoryChip_" and leaves the category id.
                const QString id = chip->objectName().mid(13);
                // More than one chip may carry the same id. It is listed once, at the place where
                // it was first found, so that sizes count categories and not chips.
                if (!ids.contains(id))
                    ids.append(id);
            }
        return ids;
    }
    // Clicks like a user, so choosing the category that is already chosen clears it. A missing
    // chip is recorded as a failure but ends only this helper, and the test goes on.
    void chooseChip(const QString& id) {
        auto* chip = find<QPushButton>("categoryChip_" + id);
        ASSERT_NE(chip, nullptr) << id.toStdString();
        chip->click();
        settle();
    }
    // The whole form in one picture, when pictures are asked for.
    void shoot(const QString& name) {
        test::Screenshots shots;
        if (!shots.enabled())
            return;
        const QSize size = harness.window()->size();
        // Made tall enough to hold the whole form without scrolling. The old size is put back at
        // the end, so the steps that follow do not depend on whether pictures are taken.
        harness.window()->resize(1280, 2900);
        settle();
        shots.save(harness.window(), name);
        // The lower half again at full size, to read the dates, the switch and the assignee.
        EXPECT_TRUE(harness.window()
                        ->grab(QRect(0, 1450, 1280, 1450))
                        .save(qEnvironmentVariable("VEMLOK_SCREENSHOT_DIR") + "/" + name + "_lower.png"));
        harness.window()->resize(size);
        settle();
    }
    // The fingerprints of the property records the form has written, in request order and with
    // repeats kept, so that a record made twice shows up. The 16 characters cut away are
    // "/api/properties/".
    QStringList propertyPuts() const {
        QStringList paths;
        for (const test::ReceivedRequest& request : harness.backend.requests())
            if (request.method == "PUT" && request.path.startsWith("/api/properties/"))
                paths.append(request.path.mid(16));
        return paths;
    }

    // Read by the provider override below each time that provider is built, which is why a test
    // can assign it after the fixture has been constructed.
    Records inventory;
    test::CommitSearchHarness harness{
        {propertyInventoryProvider.overrideWith([this](Ref&) { return makeReadyTask(inventory); })}};
    // The form shown now. Tests that leave the form delete it themselves and open or assign
    // another.
    CommitVoiceScreen* screen = nullptr;
};

TEST_F(CommitVoiceScreenTest, APrivateCustomerIsLockedOnceOverManyRebuilds) {
    inventory = {property("P1", "Villa Ek", {{"marketObjectId", "1101"}})};
    // The list of permitted properties starts with a blank id. It must be passed over, and "P1"
    // taken as the property to lock to.
    harness.signIn(Role::privatkund, "c1", {}, {" ", "P1"});
    int sessionChanges = 0;
    // Listening starts after sign-in and before the form opens, so the changes from signing in are
    // not counted, only those that come with opening the form.
    auto counting = harness.container().listen(sessionContextProvider,
                                               [&](const SessionContextState&) { ++sessionChanges; });
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sessionChanges == 2; }));
    for (const char* text : {"a", "ab", "abc"}) {
        // Each round changes the note and writes the role state back as it was. Neither may make
        // the form lock the property again, so the count has to stay at two.
        harness.container().read(commitVoiceViewModelProvider.notifier())->setTranscript(text);
        harness.container().read(rbacProvider.notifier())->setState(harness.container().read(rbacProvider));
        settle();
    }
    EXPECT_EQ(sessionChanges, 2);
    const SessionContextState session = harness.container().read(sessionContextProvider);
    EXPECT_EQ(session.propertyId, "P1");
    EXPECT_EQ(session.unitId, "1101");
    // The lock goes further than the session: the property is also stored as the preference
    // "search_property_id".
    EXPECT_EQ(test::awaitResult(harness.preferences->getString("search_property_id")), "P1");
    EXPECT_EQ(find<QLabel>("propertyTileTitle")->text(), "Villa Ek");
    EXPECT_EQ(find<QLabel>("propertyTileIcon")->property("iconName"), "lock");
    EXPECT_TRUE(visible("lockNote"));
    // A customer bound to one property gets no way to add others.
    EXPECT_FALSE(visible("extraPropertiesButton"));

    shoot("entry_locked");
}

TEST_F(CommitVoiceScreenTest, OtherRolesAreNeverLocked) {
    // The same permitted property as for the private customer, but another role: the list alone
    // must not lock the form or set a session property.
    harness.signIn(Role::forvaltare, "c1", {}, {"P1"});
    open();
    EXPECT_FALSE(visible("lockNote"));
    EXPECT_EQ(find<QLabel>("propertyTileIcon")->property("iconName"), "search");
    EXPECT_EQ(harness.container().read(sessionContextProvider).propertyId, std::nullopt);
    // No inventory was filled in, so the tile tells that there is nothing to choose.
    EXPECT_EQ(find<QLabel>("propertyTileSubtitle")->text(), "Inga importerade objekt att välja");
}

TEST_F(CommitVoiceScreenTest, ATypedNoteComesBackAfterLeaving) {
    harness.signIn(Role::admin, "c1");
    open();
    find<QPlainTextEdit>("noteField")->setPlainText("  Bytte filter  ");
    // The first form is gone completely, so the note can only come back through state kept outside
    // the widgets. It returns without the blanks around it.
    delete screen;
    open();
    EXPECT_EQ(find<QPlainTextEdit>("noteField")->toPlainText(), "Bytte filter");
}

TEST_F(CommitVoiceScreenTest, SearchingTheCategories) {
    harness.signIn(Role::admin, "c1");
    open();
    // Blanks around the term are ignored and "a" finds "å", so " klagomal " matches the complaint
    // categories, eight in all.
    find<QLineEdit>("categorySearchField")->setText(" klagomal ");
    EXPECT_TRUE(test::waitUntil([&] { return visibleChipIds().size() == 8; }));
    EXPECT_TRUE(visibleChipIds().contains("buller"));
    // An English word finds the Swedish category, so the search covers more than the id and the
    // title.
    find<QLineEdit>("categorySearchField")->setText("noise");
    EXPECT_TRUE(test::waitUntil([&] { return visibleChipIds() == QStringList{"buller"}; }));
    // "&" in a title is shown, not taken as a shortcut mark.
    EXPECT_TRUE(find<QPushButton>("categoryChip_fukt_mikro")->text().startsWith("Fukt && mikro"));

    // The full list is brought back before a chip is chosen, as a user could not press one that
    // the search has hidden.
    find<QLineEdit>("categorySearchField")->clear();
    chooseChip("buller");
    EXPECT_EQ(find<QLabel>("regelcenterSwitchTitle")->text(), "Zezavovazar (krävs för klagomål)");
    // For a complaint the switch is not a choice: it is on and cannot be turned off, and its title
    // gives the reason.
    EXPECT_TRUE(find<ToggleSwitch>("regelcenterSwitch")->isChecked());
    EXPECT_FALSE(find<ToggleSwitch>("regelcenterSwitch")->isEnabled());
    EXPECT_TRUE(visible("updateExistingBox"));
    EXPECT_TRUE(visible("assigneeBox"));
    // Choosing the category puts a text into the note that was empty until now.
    EXPECT_TRUE(find<QPlainTextEdit>("noteField")->toPlainText().startsWith("Klagomål på buller"));
    shoot("entry_complaint");

    // Moves straight from a complaint to a scored criterion. The switch title must now give points
    // as the reason, and the assignee box of the complaint must be gone.
    chooseChip("MBiD:2.0:11:V:2e");
    ASSERT_NE(find<QComboBox>("pointsField"), nullptr);
    EXPECT_EQ(find<QComboBox>("pointsField")->currentText(), "1 poäng");
    EXPECT_EQ(find<QLabel>("regelcenterSwitchTitle")->text(), "Zezavovazar (krävs för poäng)");
    EXPECT_FALSE(visible("assigneeBox"));
    shoot("entry_scored_criterion");
}

TEST_F(CommitVoiceScreenTest, OnlyAnAdministratorSeesTheQuickCommandButtons) {
    harness.signIn(Role::forvaltare, "c1");
    open();
    EXPECT_FALSE(visible("newQuickCommandButton"));
    EXPECT_FALSE(visible("manageQuickCommandsButton"));

    shoot("entry_empty");

    // Signs in as another role while the form stays open. The button has to appear without the
    // form being opened again.
    harness.signIn(Role::admin, "c1");
    // Shown once the company's quick commands are read.
    EXPECT_TRUE(test::waitUntil(
        [&] { return visible("newQuickCommandButton") && !visible("quickCommandsSpinner"); }));
    // The company has no quick commands: nothing to manage.
    EXPECT_FALSE(visible("manageQuickCommandsButton"));
}

TEST_F(CommitVoiceScreenTest, PickingADateTurnsTheSwitchOnAndClearingLeavesIt) {
    harness.signIn(Role::admin, "c1");
    open();
    // Fetched once and used to the end, so the test relies on the form updating this same switch
    // rather than replacing it when it redraws.
    auto* toggle = find<ToggleSwitch>("regelcenterSwitch");
    EXPECT_FALSE(toggle->isChecked());

    QTest::mouseClick(find("nextDueTile"), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QCalendarWidget>("datePickerCalendar") != nullptr; }));
    // With no date set the calendar proposes a week from today: opened on 1 March it stands on 8
    // March.
    EXPECT_EQ(find<QCalendarWidget>("datePickerCalendar")->selectedDate(), QDate::currentDate().addDays(7));
    find<QPushButton>("datePickerConfirm")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return toggle->isChecked(); }));
    EXPECT_EQ(find("nextDueTile")->findChild<QLabel*>("dateTileSubtitle")->text(),
              "Valt datum: " + QDate::currentDate().addDays(7).toString("yyyy-MM-dd"));

    // A date turns the switch on but does not hold it there. It is turned off by hand here so that
    // the next step can show whether clearing the date moves it.
    toggle->click();
    EXPECT_TRUE(test::waitUntil([&] { return !toggle->isChecked(); }));
    find("nextDueTile")->findChild<QToolButton*>("clearDateButton")->click();
    EXPECT_TRUE(test::waitUntil([&] {
        return find("nextDueTile")->findChild<QLabel*>("dateTileSubtitle")->text() ==
               "Välj sista datum för att göra klart";
    }));
    // Checked after the subtitle has changed, when the clearing has gone through, so a switch that
    // came on again with it would be seen.
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(find("nextDueTile")->findChild<QLabel*>("dateTileSubtitle")->text(),
              "Välj sista datum för att göra klart");
}

TEST_F(CommitVoiceScreenTest, ACompanyWideCategoryMakesItsRecordOnce) {
    harness.signIn(Role::admin, "c1");
    open();
    chooseChip("MBiD:2.0:10:O:2");
    // The record does not exist yet and is made in the backend, so the title comes only after a
    // request and needs a condition to wait for.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return find<QLabel>("propertyTileTitle")->text() == "Företagsövergripande kontroller";
    }));
    // Clearing and choosing again asks for the same company record a second time. It must be found
    // again, not written again.
    chooseChip("MBiD:2.0:10:O:2"); // tapped again: cleared
    chooseChip("MBiD:2.0:10:O:2");
    EXPECT_TRUE(test::waitUntil([&] {
        return find<QLabel>("propertyTileTitle")->text() == "Företagsövergripande kontroller";
    }));
    test::giveTimeToAppear(); // nothing marks a second record that is never made
    // The whole list is compared, so both a second write and a write for some other property would
    // fail.
    EXPECT_EQ(propertyPuts(), QStringList{"__company_regelcenter__"});
    EXPECT_EQ(find<QLabel>("propertyTileTitle")->text(), "Företagsövergripande kontroller");
    EXPECT_EQ(harness.container().read(sessionContextProvider).propertyId, "__company_regelcenter__");
}

TEST_F(CommitVoiceScreenTest, AFilteredAwayCompanyRecordIsUsedAsItIs) {
    // The record is placed in the backend but not in the inventory, which stays empty. The form
    // therefore cannot conclude from the inventory that the record is missing; it has to find this
    // one and leave its name alone.
    harness.backend.state<test::PropertiesState>().put(Json{{"companyId", "c1"},
                                                            {"fingerprint", "__company_regelcenter__"},
                                                            {"name", "Våra kontroller"},
                                                            {"sourceUrl", "company://regelcenter"},
                                                            {"aliases", Json::array()}});
    harness.signIn(Role::admin, "c1");
    open();
    chooseChip("MBiD:2.0:10:O:2");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return find<QLabel>("propertyTileTitle")->text() == "Våra kontroller"; }));
    // Writing the record anyway would put the standard name in place of "Våra kontroller".
    EXPECT_TRUE(propertyPuts().isEmpty());
}

} // namespace
} // namespace vemlok

namespace vemlok {
namespace {

TEST_F(CommitVoiceScreenTest, PublishingFromTheFormClearsTheNoteAndIgnoresASecondPress) {
    inventory = {property("P1", "Villa Ek")};
    harness.signIn(Role::admin, "c1");
    // Publishing needs a property. It is set in the session before the form opens, which spares
    // the test a trip through the picker.
    harness.container().read(sessionContextProvider.notifier())->setProperty(QStringLiteral("P1"));
    open();
    find<QPlainTextEdit>("noteField")->setPlainText("Bytte filter.");
    auto* publish = find<QPushButton>("publishButton");
    publish->click();
    // No events are processed between the click and this line, so the button must be disabled
    // within the click itself. A later moment would leave a gap for a second press.
    EXPECT_FALSE(publish->isEnabled());
    // Qt ignores click() on a disabled button, so this press must not lead to another request.
    publish->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.snackBar().startsWith("Publicerat: "); }));
    // The button comes back when the publish is over. Waiting for it keeps the count below from
    // being taken too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return publish->isEnabled(); }));
    int posts = 0;
    // Each comparison adds 1 when true and 0 when false, so the sum is the number of entries sent.
    for (const test::ReceivedRequest& request : harness.backend.requests())
        posts += request.method == "POST" && request.path == "/api/zevivov";
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(find<QPlainTextEdit>("noteField")->toPlainText(), "");
    EXPECT_TRUE(harness.container().read(commitVoiceViewModelProvider).transcriptParts.isEmpty());
    // The new entry is also recorded as the user's own, exactly once.
    EXPECT_EQ(harness.container().read(commitOwnershipProvider).size(), 1);
}

TEST_F(CommitVoiceScreenTest, LeavingWhilePublishingTellsTheOutcomeAndKeepsNoNoteToPublishAgain) {
    inventory = {property("P1", "Villa Ek")};
    harness.signIn(Role::admin, "c1");
    harness.container().read(sessionContextProvider.notifier())->setProperty(QStringLiteral("P1"));
    // Holding the answer back for 800 ms gives the test time to see the progress text and to swap
    // the forms while the publish is still running.
    harness.backend.addFault("POST", "/api/zevivov", test::Fault::delayed(std::chrono::milliseconds(800)));
    open();
    find<QPlainTextEdit>("noteField")->setPlainText("Bytte filter.");
    find<QPushButton>("publishButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("publishProgress"); }));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return find<QLabel>("publishProgressText")->text() == "Sparar åtgärden…"; }));

    // A second form opened while the first publish runs shows the note, until that publish is done.
    auto* second = new CommitVoiceScreen(harness.container());
    // Deletes the form that began the publish while its request is under way. The outcome must
    // still be told and the note still cleared, so neither may depend on that form being alive.
    delete screen;
    screen = second;
    harness.show(screen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.snackBar().startsWith("Publicerat: "); }));
    EXPECT_TRUE(harness.container().read(commitVoiceViewModelProvider).transcriptParts.isEmpty());
    // The new form has to follow the cleared note on its own; otherwise the user could publish the
    // same text twice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QPlainTextEdit>("noteField")->toPlainText().isEmpty(); }));
    EXPECT_FALSE(visible("publishProgress"));
    int posts = 0;
    for (const test::ReceivedRequest& request : harness.backend.requests())
        posts += request.method == "POST" && request.path == "/api/zevivov";
    EXPECT_EQ(posts, 1);
}

TEST_F(CommitVoiceScreenTest, AssigneesThatCannotBeReadAreToldInSwedish) {
    // Added before sign-in, so that even the earliest read of the users meets the error.
    harness.backend.addFault("GET", "/api/users", test::Fault::withStatus(503), 10);
    harness.signIn(Role::admin, "c1");
    open();
    // A category that takes an assignee is needed, as the error is shown in that part of the form.
    chooseChip("ovk");
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("assigneeError"); }));
    EXPECT_EQ(find<QLabel>("assigneeError")->text(),
              "Kunde inte läsa personer att tilldela: servern svarade med ett fel (status 503)");
}

// Björkhaga is active and the entry is on one of Strandvik's properties: the entry, and the people
// its work may go to, are Strandvik's.
TEST_F(CommitVoiceScreenTest, AnEntryOnAnotherCompanysPropertyGoesUnderThatCompany) {
    // The helper puts records under "c1", so the owning company is changed by hand. The entry's
    // company is later expected to be this one and not the signed-in one.
    PropertyWebsiteRecord majorna = property("majorna", "Majorna 214:7");
    majorna.companyId = "strandvik";
    inventory = {property("kvarnen", "Kvarnen 2"), majorna};
    // One caretaker in each company, alike in everything but the company, so only that can decide
    // who is offered.
    for (const auto& [id, company] : {std::pair("karin", "bjorkhaga"), std::pair("mikael", "strandvik")})
        harness.backend.state<test::AccountsState>().addAccount({.userId = id,
                                                                 .email = QString(id) + "@example.se",
                                                                 .displayName = id,
                                                                 .roleName = "fastighetsskotare",
                                                                 .companyId = company,
                                                                 .permittedCompanyIds = {company}});
    // The administrator may act for both companies, and "bjorkhaga" is the active one.
    harness.signIn(Role::admin, "bjorkhaga", {"bjorkhaga", "strandvik"}, {}, "astrid");
    harness.container().read(sessionContextProvider.notifier())->setProperty(QStringLiteral("majorna"));
    open();
    chooseChip("ovk");
    auto* assignee = find<QComboBox>("assigneeField");
    // findData gives -1 when nothing matches, so the wait ends only when "mikael" has been read
    // from the backend and stands after the first choice in the box.
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("assigneeField") && assignee->findData("mikael") > 0; }));
    EXPECT_EQ(assignee->findData("karin"), -1) << "Björkhaga's caretaker never sees Strandvik's orders";
    assignee->setCurrentIndex(assignee->findData("mikael"));
    // In Qt, setCurrentIndex does not emit activated, which is kept for choices made by the user.
    // It is sent by hand so that the form takes note of the pick.
    emit assignee->activated(assignee->currentIndex());

    find<QPlainTextEdit>("noteField")->setPlainText("OVK utförd.");
    find<QPushButton>("publishButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.snackBar() == "Commit + Zezavovazar uppdaterade"; }))
        << harness.snackBar().toStdString();
    const QList<Json> entries = harness.backend.state<test::ZevivovState>().all();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0]["companyId"], "strandvik");
    EXPECT_EQ(entries[0]["propertyId"], "majorna");
}

TEST_F(CommitVoiceScreenTest, TheCustomTitleIsEmptiedAfterPublishing) {
    inventory = {property("P1", "Villa Ek")};
    harness.signIn(Role::admin, "c1");
    harness.container().read(sessionContextProvider.notifier())->setProperty(QStringLiteral("P1"));
    open();
    // The category that opens a field for a title of one's own.
    chooseChip("ovrigt");
    auto* title = find<TextField>("customTitleField");
    title->setText("Takinspektion");
    find<QPlainTextEdit>("noteField")->setPlainText("Taket inspekterat.");
    find<QPushButton>("publishButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.snackBar() == "Commit + Zezavovazar uppdaterade"; }))
        << harness.snackBar().toStdString();
    // The title is read only once the button is back, after the form has finished with the
    // publish.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QPushButton>("publishButton")->isEnabled(); }));
    EXPECT_EQ(title->text(), "");
    EXPECT_TRUE(visible("customTitleBox")) << "the category stays";
}

TEST_F(CommitVoiceScreenTest, EveryBuiltInCategoryShowsAnIconOnItsChipAndCard) {
    harness.signIn(Role::admin, "c1");
    open();
    std::optional<QString> outlined;
    // Goes through the whole catalogue, so a category added with an icon name that gives no
    // picture fails here and is named in the message.
    for (const CommitCategory& category : commitCategoryCatalogue()) {
        auto* chip = find<QPushButton>("categoryChip_" + category.id);
        ASSERT_NE(chip, nullptr) << category.id.toStdString();
        EXPECT_FALSE(chip->icon().isNull())
            << category.id.toStdString() << " " << category.icon.toStdString();
        // Remembers the first category whose icon name ends in "_outlined", to try that kind of
        // name on the details card as well.
        if (!outlined && category.icon.endsWith("_outlined"))
            outlined = category.id;
    }
    // If the catalogue had no such name the card would go unchecked, so that counts as a failure.
    ASSERT_TRUE(outlined);
    chooseChip(*outlined);
    auto* icon = find<QLabel>("categoryDetailsIcon");
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull());
}

} // namespace
} // namespace vemlok

namespace vemlok {
namespace {

// Starts each test with three properties and the form already open. Only "P1" carries an object
// number, and the role is one that is not locked to a property.
class EntryPropertyPickersTest : public CommitVoiceScreenTest {
protected:
    void SetUp() override {
        inventory = {property("P1", "Villa Ek", {{"marketObjectId", "1101"}}), property("P2", "Annex"),
                     property("P3", "Boden")};
        harness.signIn(Role::forvaltare, "c1");
        open();
    }
    // The picker once its list is on screen: rows are clicked where they are shown.
    PropertyPickerList* waitForPicker(const QString& name) {
        // On a timeout the failure is recorded and the pointer returned as it stands, null if no
        // picker was made, so callers check it before they use it.
        PropertyPickerList* picker = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            picker = find<PropertyPickerList>(name);
            return picker && picker->findChild<QListView*>("pickerList")->isVisible();
        }));
        return picker;
    }
    void clickRow(PropertyPickerList* picker, const QString& name) {
        // Rows of a list view are painted, not widgets of their own. The row is looked up in the
        // model and the click sent to the viewport at the rectangle where the view shows that row.
        auto* view = picker->findChild<QListView*>("pickerList");
        for (int row = 0; row < picker->model()->rowCount(); ++row)
            if (picker->model()->entryAt(row).record.name == name) {
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                                  view->visualRect(picker->model()->index(row)).center());
                return;
            }
        ADD_FAILURE() << "no row " << name.toStdString();
    }
    void dismiss(QWidget* content) {
        ModalBarrier* barrier = nullptr;
        // Climbs from the content to the nearest ModalBarrier around it, then presses Escape
        // there, which closes the picker without confirming.
        for (QWidget* up = content; up && !barrier; up = up->parentWidget())
            barrier = qobject_cast<ModalBarrier*>(up);
        ASSERT_TRUE(barrier);
        QTest::keyClick(barrier->content(), Qt::Key_Escape);
    }
    bool closed(const QString& name) {
        return QTest::qWaitFor([&] { return find(name) == nullptr; });
    }
    // The fingerprints of the extra properties, in the order their chips are shown. The 18
    // characters cut away are the fixed beginning of the object name.
    QStringList extraChips() const {
        QStringList ids;
        for (QWidget* chip : find<WrapRow>("extraPropertyChips")->children())
            ids.append(chip->objectName().mid(18));
        return ids;
    }
    // Fingerprints of the rows in model order, so a test can see both what is offered and what is
    // left out.
    QStringList offered(PropertyPickerList* picker) const {
        QStringList ids;
        for (int row = 0; row < picker->model()->rowCount(); ++row)
            ids.append(picker->model()->entryAt(row).record.fingerprint);
        return ids;
    }
};

TEST_F(EntryPropertyPickersTest, TheTileChoosesTheMainPropertyWithItsObjectNumber) {
    auto* extra = find<QPushButton>("extraPropertiesButton");
    EXPECT_TRUE(extra->isVisible());
    EXPECT_EQ(extra->text(), "Lägg till fler fastigheter");
    QTest::mouseClick(screen->findChild<PropertySelectionTile*>(), Qt::LeftButton, {}, QPoint(20, 20));
    PropertyPickerList* picker = waitForPicker("propertyPicker");
    ASSERT_TRUE(picker);
    clickRow(picker, "Villa Ek");
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QLabel>("propertyTileTitle")->text() == "Villa Ek"; }));
    EXPECT_TRUE(closed("propertyPicker"));
    // One pick must reach three places: the tile, the session with the object number from the
    // payload, and the view model that the publish works from.
    const SessionContextState session = harness.container().read(sessionContextProvider);
    EXPECT_EQ(session.propertyId, "P1");
    EXPECT_EQ(session.unitId, "1101");
    EXPECT_EQ(harness.container().read(commitVoiceViewModelProvider).propertyId, "P1");
}

TEST_F(EntryPropertyPickersTest, ExtraPropertiesAreChosenClearedByAnEmptyKlarAndKeptOnDismiss) {
    QTest::mouseClick(screen->findChild<PropertySelectionTile*>(), Qt::LeftButton, {}, QPoint(20, 20));
    clickRow(waitForPicker("propertyPicker"), "Villa Ek");
    ASSERT_TRUE(closed("propertyPicker"));
    // The pick is taken once the session has recorded it, which takes its own time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QLabel>("propertyTileTitle")->text() == "Villa Ek"; }));

    auto* extra = find<QPushButton>("extraPropertiesButton");
    extra->click();
    PropertyPickerList* picker = waitForPicker("multiPropertyPicker");
    ASSERT_TRUE(picker);
    EXPECT_EQ(offered(picker), QStringList({"P2", "P3"})) << "the main property is not offered";
    // Picked in the opposite order to the list. The chips are expected as "P3", "P2", so the order
    // of picking is what counts.
    clickRow(picker, "Boden");
    clickRow(picker, "Annex");
    picker->findChild<QPushButton*>("pickerDone")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return extraChips() == QStringList({"P3", "P2"}); }));
    EXPECT_EQ(extra->text(), "Ändra extra fastigheter");

    extra->click();
    picker = waitForPicker("multiPropertyPicker");
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->findChild<QPushButton*>("pickerDone")->text(), "Klar (2)");
    // Nothing is changed before Escape. The two properties chosen earlier must survive, as leaving
    // the picker is not the same as confirming an empty choice.
    dismiss(picker);
    ASSERT_TRUE(closed("multiPropertyPicker"));
    EXPECT_TRUE(test::waitUntil([&] { return extraChips() == QStringList({"P3", "P2"}); }));

    // Removes "P3" through the button on its own chip, without the picker.
    find<WrapRow>("extraPropertyChips")->children().first()->findChild<QToolButton*>()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return extraChips() == QStringList({"P2"}); }));

    extra->click();
    picker = waitForPicker("multiPropertyPicker");
    ASSERT_TRUE(picker);
    // "Annex" is already marked when the picker opens, so this click unmarks it. Confirming with
    // nothing marked must then empty the list.
    clickRow(picker, "Annex");
    picker->findChild<QPushButton*>("pickerDone")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return extraChips().isEmpty(); }));
    EXPECT_EQ(extra->text(), "Lägg till fler fastigheter");
}

TEST_F(CommitVoiceScreenTest, AnEmptyInventoryOpensNoPicker) {
    harness.signIn(Role::forvaltare, "c1");
    open();
    // With nothing to choose from the button is disabled, while the tile still takes a click and
    // answers with a message.
    EXPECT_FALSE(find<QPushButton>("extraPropertiesButton")->isEnabled());
    QTest::mouseClick(screen->findChild<PropertySelectionTile*>(), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.snackBar() == "Inga importerade objekt att välja."; }));
    test::giveTimeToAppear(); // nothing marks a picker that never opens
    EXPECT_EQ(find("propertyPicker"), nullptr);
}

} // namespace
} // namespace vemlok

namespace vemlok {
namespace {

// Gives each test real files in a temporary folder, removed with the fixture, and the form opened
// with nothing attached.
class EntryAttachmentsTest : public CommitVoiceScreenTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        for (const char* name : {"a.pdf", "b.png", "c.txt"}) {
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        harness.signIn(Role::forvaltare, "c1");
        open();
    }
    QFileDialog* waitForDialog() {
        QFileDialog* dialog = nullptr;
        // The dialog is found as a child widget of the window, so the test needs one drawn by Qt;
        // a native system dialog would not be found this way.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return (dialog = harness.window()->findChild<QFileDialog*>("attachmentOpenDialog")) != nullptr;
        }));
        return dialog;
    }
    void choose(QFileDialog* dialog, const QStringList& names) {
        // The folder is set first, because the names are given without a path and belong to it.
        dialog->setDirectory(folder.path());
        // Several names are given the way the dialog's own name field takes them, each in quotes:
        // "c.txt" "a.pdf". A single name goes in bare.
        dialog->selectFile(names.size() == 1 ? names.first() : "\"" + names.join("\" \"") + "\"");
        // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the call
        // through the base class still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
    }
    void dropFiles(const QStringList& paths) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        mime.setUrls(urls);
        QWidget* zone = find("attachmentDropZone");
        // A drop is preceded by a drag entering the widget, so both events are sent. They are
        // handled before sendEvent returns, which lets the mime data live on the stack.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &drop);
    }
    // The names on the attachment rows, in order.
    QStringList rows() const {
        QStringList names;
        // Counts up from 0 until a number has no tile. Tiles must therefore be numbered without
        // gaps: if removing one left a hole, the rows after it would be missing from the result.
        for (int i = 0;; ++i) {
            QWidget* tile = find(QStringLiteral("attachmentTile_%1").arg(i));
            if (!tile)
                return names;
            QStringList texts;
            // Joins all the labels of a tile, so tests look for the file name within the row and
            // do not depend on what else it shows.
            for (QLabel* label : tile->findChildren<QLabel*>())
                texts.append(label->text());
            names.append(texts.join("|"));
        }
    }
    bool rowsAre(int count) const {
        return QTest::qWaitFor([&] { return rows().size() == count; });
    }

    QTemporaryDir folder;
};

TEST_F(EntryAttachmentsTest, PickedFilesJoinInDialogOrderAndTheSameFileTwiceGivesTwoRows) {
    EXPECT_FALSE(visible("attachmentsBox"));
    find<QPushButton>("attachFilesButton")->click();
    QFileDialog* dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    // Neither alphabetical nor the order in which the files were made, so the rows can only match
    // if the order given to the dialog is kept.
    choose(dialog, {"c.txt", "a.pdf", "b.png"});
    ASSERT_TRUE(rowsAre(3));
    EXPECT_TRUE(rows().at(0).contains("c.txt"));
    EXPECT_TRUE(rows().at(1).contains("a.pdf"));
    EXPECT_TRUE(rows().at(2).contains("b.png"));

    // The same file again, in a second round. It must come last as a row of its own, not be merged
    // with the first.
    find<QPushButton>("attachFilesButton")->click();
    choose(waitForDialog(), {"a.pdf"});
    ASSERT_TRUE(rowsAre(4));
    EXPECT_TRUE(rows().at(3).contains("a.pdf"));
    EXPECT_EQ(find<QLabel>("attachmentsTitle")->text(), "Bilagor (4)");

    find<QPushButton>("attachImageButton")->click();
    dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->nameFilters().join(";"), "(*.jpg *.jpeg *.png *.heic *.webp)");
    // Cancelling must leave the four rows as they were.
    dialog->reject();
    test::giveTimeToAppear(); // nothing marks a file that is never added
    EXPECT_EQ(rows().size(), 4);
}

TEST_F(EntryAttachmentsTest, DroppedFilesOfAnyTypeJoinAndRemovingTheSecondKeepsTheOthers) {
    // The image filter and the dialog have no say over a drop, so a spreadsheet joins too. The
    // fixture does not create that file; a path is enough for its row.
    dropFiles({folder.filePath("a.pdf"), "/tmp/budget.xlsx", folder.filePath("b.png")});
    ASSERT_TRUE(rowsAre(3));
    EXPECT_TRUE(rows().at(1).contains("budget.xlsx"));
    // Takes away the middle one of three. "b.png" has to move from number 2 to number 1, or the
    // rows would be read as one instead of two.
    find("attachmentTile_1")->findChild<QToolButton*>()->click();
    ASSERT_TRUE(rowsAre(2));
    EXPECT_TRUE(rows().at(0).contains("a.pdf"));
    EXPECT_TRUE(rows().at(1).contains("b.png"));
    EXPECT_EQ(find<QLabel>("attachmentsTitle")->text(), "Bilagor (2)");
}

} // namespace
} // namespace vemlok
