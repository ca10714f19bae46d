#include "../search/commit_search_fixture.h"
#include "core/prefs/preference_store.h"
#include "fake_backend/properties_routes.h"
#include "presentation/features/commit/commit_ownership.h"
#include "presentation/features/commit/commit_voice_view_model.h"
#include "presentation/features/commit_voice/commit_voice_screen.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/session_context.h"
#include "presentation/widgets/toggle_switch.h"
#include "screenshots.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using Records = QList<PropertyWebsiteRecord>;
using Json = nlohmann::ordered_json;

PropertyWebsiteRecord property(const QString& fingerprint, const QString& name,
                               Json payload = Json::object()) {
    PropertyWebsiteRecord record{
        .companyId = "c1", .fingerprint = fingerprint, .name = name, .sourceUrl = ""};
    record.rawPayload = makeRawPayload(std::move(payload));
    return record;
}

class CommitVoiceScreenTest : public ::testing::Test {
protected:
    void open() {
        screen = new CommitVoiceScreen(harness.container());
        harness.show(screen);
        settle();
    }
    void settle() { QTest::qWait(60); }
    template <typename T = QWidget>
    T* find(const QString& name) const {
        return harness.find<T>(name);
    }
    bool visible(const QString& name) const {
        QWidget* widget = harness.find(name);
        return widget && widget->isVisible();
    }
    QStringList visibleChipIds() const {
        QStringList ids;
        for (QPushButton* chip : screen->findChildren<QPushButton*>())
            if (chip->objectName().startsWith("categoryChip_") && chip->isVisible()) {
                const QString id = chip->objectName().mid(13);
                if (!ids.contains(id))
                    ids.append(id);
            }
        return ids;
    }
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
    QStringList propertyPuts() const {
        QStringList paths;
        for (const test::ReceivedRequest& request : harness.backend.requests())
            if (request.method == "PUT" && request.path.startsWith("/api/properties/"))
                paths.append(request.path.mid(16));
        return paths;
    }

    Records inventory;
    test::CommitSearchHarness harness{
        {propertyInventoryProvider.overrideWith([this](Ref&) { return makeReadyTask(inventory); })}};
    CommitVoiceScreen* screen = nullptr;
};

TEST_F(CommitVoiceScreenTest, APrivateCustomerIsLockedOnceOverManyRebuilds) {
    inventory = {property("P1", "Villa Ek", {{"marketObjectId", "1101"}})};
    harness.signIn(Role::privatkund, "c1", {}, {" ", "P1"});
    int sessionChanges = 0;
    auto counting = harness.container().listen(sessionContextProvider,
                                               [&](const SessionContextState&) { ++sessionChanges; });
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sessionChanges == 2; }));
    for (const char* text : {"a", "ab", "abc"}) {
        harness.container().read(commitVoiceViewModelProvider.notifier())->setTranscript(text);
        harness.container().read(rbacProvider.notifier())->setState(harness.container().read(rbacProvider));
        settle();
    }
    EXPECT_EQ(sessionChanges, 2);
    const SessionContextState session = harness.container().read(sessionContextProvider);
    EXPECT_EQ(session.propertyId, "P1");
    EXPECT_EQ(session.unitId, "1101");
    EXPECT_EQ(test::awaitResult(harness.preferences->getString("search_property_id")), "P1");
    EXPECT_EQ(find<QLabel>("propertyTileTitle")->text(), "Villa Ek");
    EXPECT_EQ(find<QLabel>("propertyTileIcon")->property("iconName"), "lock");
    EXPECT_TRUE(visible("lockNote"));
    EXPECT_FALSE(visible("extraPropertiesButton"));

    shoot("entry_locked");
}

TEST_F(CommitVoiceScreenTest, OtherRolesAreNeverLocked) {
    harness.signIn(Role::forvaltare, "c1", {}, {"P1"});
    open();
    EXPECT_FALSE(visible("lockNote"));
    EXPECT_EQ(find<QLabel>("propertyTileIcon")->property("iconName"), "search");
    EXPECT_EQ(harness.container().read(sessionContextProvider).propertyId, std::nullopt);
    EXPECT_EQ(find<QLabel>("propertyTileSubtitle")->text(), "Inga importerade objekt att välja");
}

TEST_F(CommitVoiceScreenTest, ATypedNoteComesBackAfterLeaving) {
    harness.signIn(Role::admin, "c1");
    open();
    find<QPlainTextEdit>("noteField")->setPlainText("  Bytte filter  ");
    delete screen;
    open();
    EXPECT_EQ(find<QPlainTextEdit>("noteField")->toPlainText(), "Bytte filter");
}

TEST_F(CommitVoiceScreenTest, SearchingTheCategories) {
    harness.signIn(Role::admin, "c1");
    open();
    find<QLineEdit>("categorySearchField")->setText(" klagomal ");
    settle();
    EXPECT_EQ(visibleChipIds().size(), 8);
    EXPECT_TRUE(visibleChipIds().contains("buller"));
    find<QLineEdit>("categorySearchField")->setText("noise");
    settle();
    EXPECT_EQ(visibleChipIds(), QStringList{"buller"});
    // "&" in a title is shown, not taken as a shortcut mark.
    EXPECT_TRUE(find<QPushButton>("categoryChip_fukt_mikro")->text().startsWith("Fukt && mikro"));

    find<QLineEdit>("categorySearchField")->clear();
    chooseChip("buller");
    EXPECT_EQ(find<QLabel>("regelcenterSwitchTitle")->text(), "Zezavovazar (krävs för klagomål)");
    EXPECT_TRUE(find<ToggleSwitch>("regelcenterSwitch")->isChecked());
    EXPECT_FALSE(find<ToggleSwitch>("regelcenterSwitch")->isEnabled());
    EXPECT_TRUE(visible("updateExistingBox"));
    EXPECT_TRUE(visible("assigneeBox"));
    EXPECT_TRUE(find<QPlainTextEdit>("noteField")->toPlainText().startsWith("Klagomål på buller"));
    shoot("entry_complaint");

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

    harness.signIn(Role::admin, "c1");
    settle();
    EXPECT_TRUE(visible("newQuickCommandButton"));
    // The company has no quick commands: nothing to manage.
    EXPECT_FALSE(visible("manageQuickCommandsButton"));
}

TEST_F(CommitVoiceScreenTest, PickingADateTurnsTheSwitchOnAndClearingLeavesIt) {
    harness.signIn(Role::admin, "c1");
    open();
    auto* toggle = find<ToggleSwitch>("regelcenterSwitch");
    EXPECT_FALSE(toggle->isChecked());

    QTest::mouseClick(find("nextDueTile"), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QCalendarWidget>("datePickerCalendar") != nullptr; }));
    EXPECT_EQ(find<QCalendarWidget>("datePickerCalendar")->selectedDate(), QDate::currentDate().addDays(7));
    find<QPushButton>("datePickerConfirm")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return toggle->isChecked(); }));
    EXPECT_EQ(find("nextDueTile")->findChild<QLabel*>("dateTileSubtitle")->text(),
              "Valt datum: " + QDate::currentDate().addDays(7).toString("yyyy-MM-dd"));

    toggle->click();
    settle();
    EXPECT_FALSE(toggle->isChecked());
    find("nextDueTile")->findChild<QToolButton*>("clearDateButton")->click();
    settle();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(find("nextDueTile")->findChild<QLabel*>("dateTileSubtitle")->text(),
              "Välj sista datum för att göra klart");
}

TEST_F(CommitVoiceScreenTest, ACompanyWideCategoryMakesItsRecordOnce) {
    harness.signIn(Role::admin, "c1");
    open();
    chooseChip("MBiD:2.0:10:O:2");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return find<QLabel>("propertyTileTitle")->text() == "Företagsövergripande kontroller";
    }));
    chooseChip("MBiD:2.0:10:O:2"); // tapped again: cleared
    chooseChip("MBiD:2.0:10:O:2");
    settle();
    EXPECT_EQ(propertyPuts(), QStringList{"__company_regelcenter__"});
    EXPECT_EQ(find<QLabel>("propertyTileTitle")->text(), "Företagsövergripande kontroller");
    EXPECT_EQ(harness.container().read(sessionContextProvider).propertyId, "__company_regelcenter__");
}

TEST_F(CommitVoiceScreenTest, AFilteredAwayCompanyRecordIsUsedAsItIs) {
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
    EXPECT_TRUE(propertyPuts().isEmpty());
}

} // namespace
} // namespace vemlok

namespace vemlok {
namespace {

TEST_F(CommitVoiceScreenTest, PublishingFromTheFormClearsTheNoteAndIgnoresASecondPress) {
    inventory = {property("P1", "Villa Ek")};
    harness.signIn(Role::admin, "c1");
    harness.container().read(sessionContextProvider.notifier())->setProperty(QStringLiteral("P1"));
    open();
    find<QPlainTextEdit>("noteField")->setPlainText("Bytte filter.");
    auto* publish = find<QPushButton>("publishButton");
    publish->click();
    EXPECT_FALSE(publish->isEnabled());
    publish->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.snackBar().startsWith("Publicerat: "); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return publish->isEnabled(); }));
    int posts = 0;
    for (const test::ReceivedRequest& request : harness.backend.requests())
        posts += request.method == "POST" && request.path == "/api/zevivov";
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(find<QPlainTextEdit>("noteField")->toPlainText(), "");
    EXPECT_TRUE(harness.container().read(commitVoiceViewModelProvider).transcriptParts.isEmpty());
    EXPECT_EQ(harness.container().read(commitOwnershipProvider).size(), 1);
}

} // namespace
} // namespace vemlok
