/*
 * Drives the compliance screen offscreen against a fake backend and checks what each role sees and
 * may do. The fixture puts three property records in the backend, signs a user in, shows the
 * screen and waits for its cards; the tests then find widgets by object name, click them and
 * compare the screen with the records the backend holds. Loading, filtering and saving finish
 * later on the event loop or on workers, so most results are waited for instead of read at once.
 * Backend records must be in place before the screen opens or is refreshed, and the fixture lets
 * background work end before the backend goes away.
 */
#include "../search/commit_search_fixture.h"
#include "core/async/background.h"
#include "core/async/bound_task.h"
#include "core/json/json_reader.h"
#include "fake_backend/accounts_state.h"
#include "fake_backend/companies_routes.h"
#include "fake_backend/fault.h"
#include "fake_backend/notifications_routes.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/workorders_routes.h"
#include "presentation/features/compliance/compliance_cards.h"
#include "presentation/features/compliance/compliance_screen.h"
#include "presentation/features/compliance/lazy_card_column.h"
#include "presentation/providers/session_context.h"
#include "presentation/theming/branding_controller.h"
#include "presentation/widgets/navigator.h"
#include "screenshots.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/auth/windows_dpapi.h"
#include "shared/services/property/property_inventory_store.h"
#include "stockholm_zone.h"
#include "wait_until.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

// The compliance screen offscreen, on records served by the fake backend.
namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// The entries are given as the text of a JSON array and spliced into the payload. The company-wide
// flag is a payload key, so it goes in by a different prefix.
Json propertyJson(const char* fingerprint, const char* name, const char* entries, bool companyWide = false,
                  const char* companyId = "c1") {
    PropertyWebsiteRecord r{.companyId = QString::fromUtf8(companyId),
                            .fingerprint = QString::fromUtf8(fingerprint),
                            .name = QString::fromUtf8(name),
                            .sourceUrl = QStringLiteral("https://example.se")};
    r.address = PropertyAddress{.street = QStringLiteral("Storgatan 1"), .city = QStringLiteral("Uppsala")};
    r.rawPayload = makeRawPayload(
        parseJson(QString::fromUtf8(companyWide ? R"({"companyRegelcenter":true,"complianceEntries":)"
                                                : R"({"complianceEntries":)") +
                  QString::fromUtf8(entries) + QLatin1Char('}')));
    return r.toJson();
}

class ComplianceScreenTest : public ::testing::Test {
protected:
    // The backend is filled before any sign-in, so the first load already finds one company-wide
    // record, one property with checks and one without.
    ComplianceScreenTest() {
        auto& properties = harness.backend.state<test::PropertiesState>();
        properties.put(
            propertyJson("__company_regelcenter__", "Gäller samtliga fastigheter",
                         R"([{"id":"cw","title":"Systematiskt brandskydd","nextDue":"2030-01-01"}])", true));
        // The first check is overdue and linked to a journal entry, the second lies ahead, and the
        // third has no date but brings in the export for its category. Asserts on "1 avvikelse(r)"
        // and "3 kontroller" count these.
        properties.put(propertyJson("alfa", "Alfa 1", R"([
            {"id":"a","title":"OVK","nextDue":"2020-01-01","linkedCommitId":"k1","lastPerformed":"2019-01-01"},
            {"id":"b","title":"Hiss","nextDue":"2030-01-01","lastPerformed":"2024-01-01"},
            {"id":"mb","title":"Rutin","categoryId":"miljobyggnad","programId":"miljobyggnad",
             "criterionId":"MBiD:2.0:04:O:1"}])"));
        properties.put(propertyJson("beta", "Beta 2", "[]"));
    }

    // The screen's background work (and the inventory's) ends while the backend and the container
    // still stand.
    ~ComplianceScreenTest() override {
        // An empty page takes the screen's place first, so that the waiting below happens with the
        // screen no longer shown.
        harness.navigator->setPage(new QWidget);
        // Looks for an exact method and path among the requests received so far. The wait below
        // ends at once if no order was posted; otherwise it goes on until the record of alfa has
        // been saved.
        const auto received = [this](const char* method, const char* path) {
            for (const test::ReceivedRequest& request : harness.backend.requests())
                if (request.method == QLatin1String(method) && request.path == QLatin1String(path))
                    return true;
            return false;
        };
        // The task pass of the inventory makes an order for the overdue check and saves its record.
        // Waiting is best effort: the fixture ends all the same when the time is up.
        (void)QTest::qWaitFor(
            [&] { return !received("POST", "/api/workorders") || received("PUT", "/api/properties/alfa"); },
            10'000);
        // Gives events and answers still on their way a last chance to be handled before the
        // members are destroyed.
        QTest::qWait(500);
    }

    // The card count is the number of cards to wait for, company-wide ones included, and must
    // match what the role can see. A private customer gets no cards, so the private view or its
    // message ends the wait too. A failed wait returns from this function but does not stop the
    // calling test.
    void open(Role role, QStringList permitted = {}, QStringList companies = {"c1"}, int cardCount = 3) {
        // A save still queued when the test ends would otherwise free the store from inside its own
        // queue; the stores of these tests stay for the run.
        static auto* stores = new std::vector<std::shared_ptr<PropertyInventoryStore>>;
        stores->push_back(harness.container().read(propertyInventoryStoreProvider));
        // The user is signed in before the screen is made, so the screen starts with the role and
        // companies of the test.
        harness.signIn(role, "c1", companies, permitted);
        screen = new ComplianceScreen(harness.container());
        harness.show(screen, {1280, 900});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return cards().size() >= cardCount || harness.find("privateBody") ||
                       harness.find("privateMessage");
            },
            10'000));
    }
    // Returns the cards the column has built at the moment, which may be fewer than the
    // properties, since cards out of view are made later. Before the screen or its column exists
    // the list is empty.
    QList<compliance::ComplianceCard*> cards() const {
        QList<compliance::ComplianceCard*> found;
        auto* column =
            screen ? screen->findChild<compliance::LazyCardColumn*>(QStringLiteral("complianceCardColumn"))
                   : nullptr;
        if (column)
            for (QWidget* card : column->cards())
                found.append(static_cast<compliance::ComplianceCard*>(card));
        return found;
    }
    // Company-wide cards of different companies share one fingerprint, and then the first one is
    // returned.
    compliance::ComplianceCard* card(const char* fingerprint) const {
        for (compliance::ComplianceCard* c : cards())
            if (c->property("fingerprint").toString() == QLatin1String(fingerprint))
                return c;
        return nullptr;
    }
    // Goes through all cards with the fingerprint and doesn't stop at the first, so a check on the
    // second company's company-wide card is found as well. The entry ids must differ for that.
    compliance::ComplianceEntryTile* tile(const char* fingerprint, const char* entryId) const {
        for (compliance::ComplianceCard* c : cards())
            if (c->property("fingerprint").toString() == QLatin1String(fingerprint))
                for (QWidget* t : c->findChildren<QWidget*>(QStringLiteral("complianceEntryTile")))
                    if (t->property("entryId").toString() == QLatin1String(entryId))
                        return static_cast<compliance::ComplianceEntryTile*>(t);
        return nullptr;
    }
    // Reads what the backend holds, whatever the screen shows. A missing record and a record
    // without checks both give an empty list.
    QStringList storedIds(const char* companyId, const char* fingerprint) {
        QStringList ids;
        for (const Json& json : harness.backend.state<test::PropertiesState>().ofCompany(companyId))
            if (json.value("fingerprint", std::string()) == fingerprint)
                for (const Json& entry : json["rawPayload"].value("complianceEntries", Json::array()))
                    ids.append(QString::fromStdString(entry.value("id", std::string())));
        return ids;
    }
    // A null parent gives null, so lookups can be nested without a check between them.
    template <typename T = QWidget>
    T* in(QWidget* parent, const char* name) const {
        return parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    QPushButton* button(const char* name) const {
        return harness.find<QPushButton>(QString::fromLatin1(name));
    }

    // Declared first, so the zone is set before the harness is built and stays until it is gone.
    test::StockholmZone zone;
    test::CommitSearchHarness harness;
    // Null until a test opens the screen, which the card lookup allows for.
    ComplianceScreen* screen = nullptr;
};

TEST_F(ComplianceScreenTest, AManagerGetsEveryCardWithItsControls) {
    open(Role::forvaltare);
    ASSERT_NE(card("alfa"), nullptr);
    // The overdue OVK is the one deviation; the check from 2030 and the undated one add nothing.
    // Beta has no checks at all, which gives both its pill and its button another text.
    EXPECT_EQ(in<QLabel>(card("alfa"), "statusPill")->text(), "1 avvikelse(r)");
    EXPECT_EQ(in<QLabel>(card("beta"), "statusPill")->text(), "Saknar lagdata");
    EXPECT_EQ(in<QPushButton>(card("beta"), "addEntry")->text(), "Lägg till data");
    EXPECT_NE(in(tile("alfa", "a"), "tileMenu"), nullptr);
    EXPECT_NE(harness.find("miljobyggnadCard"), nullptr);
    EXPECT_NE(harness.find("greenLoanEligibleChip"), nullptr);
    EXPECT_TRUE(harness.find("greenLoanEligibleChip")->isVisibleTo(screen));
    EXPECT_EQ(button("deviationsChip")->text(), "Visa endast avvikelser");
    // The export is offered on alfa because of its miljobyggnad check.
    EXPECT_EQ(in<QPushButton>(card("alfa"), "exportMiljobyggnad")->text(), "Exportera underlag");
    if (test::Screenshots shots; shots.enabled()) {
        // Opened for the picture alone; the pause lets the details finish fading in.
        tile("alfa", "a")->toggleExpanded();
        QTest::qWait(400);
        shots.save(screen, QStringLiteral("compliance_manager"));
    }
}

TEST_F(ComplianceScreenTest, AnAuthorityUserOnlyLooksAndReadsTheAuthorityWording) {
    open(Role::myndighet);
    EXPECT_EQ(button("deviationsChip")->text(), "Visa tillsynsärenden");
    auto* label = harness.find<QLabel>("propertyDropdownLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisibleTo(screen));
    EXPECT_EQ(label->text(), "Välj fastighet");
    // The label belongs to the drop-down itself, so a screen reader announces the two together.
    EXPECT_EQ(label->buddy(), harness.find("propertyDropdown"));
    // The chip is built for this role too and then hidden, while the card checked next is not
    // built at all. That is why one is tested by visibility and the other by null.
    EXPECT_FALSE(harness.find("greenLoanEligibleChip")->isVisibleTo(screen));
    EXPECT_EQ(harness.find("miljobyggnadCard"), nullptr);
    EXPECT_EQ(in(tile("alfa", "a"), "tileMenu"), nullptr);
    EXPECT_EQ(in(card("beta"), "addEntry"), nullptr);
    EXPECT_EQ(in(card("alfa"), "addEntry"), nullptr);
    // Looking at the journal entry and exporting stay.
    tile("alfa", "a")->toggleExpanded();
    EXPECT_NE(in(tile("alfa", "a"), "showCommit"), nullptr);
    EXPECT_NE(in(card("alfa"), "exportMiljobyggnad"), nullptr);
    if (test::Screenshots shots; shots.enabled()) {
        QTest::qWait(400);
        shots.save(screen, QStringLiteral("compliance_myndighet"));
    }
}

TEST_F(ComplianceScreenTest, APrivateCustomerSeesOnlyTheirProperty) {
    // The session has to name the property before the screen opens, because the private view shows
    // that one property.
    harness.container().read(sessionContextProvider.notifier())->setProperty(QStringLiteral("alfa"));
    open(Role::privatkund, {"alfa"});
    ASSERT_NE(harness.find("privateBody"), nullptr);
    EXPECT_EQ(harness.find("summaryRow"), nullptr);
    // All three checks of alfa are counted, also the undated one, and the OVK from 2020 is the
    // overdue one.
    EXPECT_EQ(harness.find<QLabel>("privateEntryCount")->text(), "3 kontroller");
    EXPECT_EQ(harness.find("privateOverdue")->findChild<QLabel*>("statValue")->text(), "1");
    if (test::Screenshots shots; shots.enabled())
        shots.save(screen, QStringLiteral("compliance_privatkund"));
}

TEST_F(ComplianceScreenTest, AllPropertiesTurnsTheDeviationsChipOff) {
    open(Role::forvaltare);
    auto* dropdown = harness.find<QComboBox>("propertyDropdown");
    // The position is looked up by fingerprint, so the test does not depend on how the list is
    // sorted.
    const int beta = dropdown->findData(QStringLiteral("beta"));
    dropdown->setCurrentIndex(beta);
    // Setting the index from code does not send this signal; Qt keeps it for choices made by the
    // user. It is sent by hand to act as one.
    emit dropdown->activated(beta);
    button("deviationsChip")->click();
    EXPECT_TRUE(test::waitUntil([&] { return harness.find("deviationTip") != nullptr; }));
    // Beta has no deviation: only the empty card, with the tip.
    EXPECT_TRUE(cards().isEmpty());
    EXPECT_NE(harness.find("deviationTip"), nullptr);
    // Index 0 is the choice of all properties.
    dropdown->setCurrentIndex(0);
    emit dropdown->activated(0);
    // The chip is off and the tip gone right after the choice, without waiting. If the chip stayed
    // on, beta would remain filtered away.
    EXPECT_FALSE(button("deviationsChip")->isChecked());
    EXPECT_EQ(harness.find("deviationTip"), nullptr);
    // The cards below the view come in a turn of their own, after the ones in view.
    EXPECT_TRUE(QTest::qWaitFor([&] { return cards().size() == 3; }, 1'000));
}

TEST_F(ComplianceScreenTest, AnOpenTileStaysWithItsEntryWhenAReloadAddsOneBeforeIt) {
    open(Role::forvaltare);
    // This check is the second of its property; after the reload it is the third, and the OVK has
    // moved to second place.
    tile("alfa", "b")->toggleExpanded();
    harness.backend.state<test::PropertiesState>().put(propertyJson("alfa", "Alfa 1", R"([
        {"id":"new","title":"Radon","nextDue":"2030-01-01"},
        {"id":"a","title":"OVK","nextDue":"2020-01-01"},
        {"id":"b","title":"Hiss","nextDue":"2030-01-01"}])"));
    // The refresh is awaited for the reload, but the rebuilt tiles come later, so the new one is
    // waited for on its own.
    test::awaitResult(Task<void>(screen->handleRefresh()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile("alfa", "new") != nullptr; }, 10'000));
    // If the open state were kept by position, the OVK, now where the open tile used to be, would
    // have opened instead.
    EXPECT_TRUE(tile("alfa", "b")->isExpanded());
    EXPECT_FALSE(tile("alfa", "new")->isExpanded());
    EXPECT_FALSE(tile("alfa", "a")->isExpanded());
}

// Every worker of the screen has answered and its answer has been shown.
void settle() {
    // Waiting for a pool blocks this thread, and an answer is handled just when the event loop
    // runs, which may start another worker. Hence both steps are repeated, so a chain of up to
    // three such turns can finish.
    for (int round = 0; round < 3; ++round) {
        QThreadPool::globalInstance()->waitForDone(10'000);
        recurringPassPool().waitForDone(10'000);
        QTest::qWait(50);
    }
}

TEST_F(ComplianceScreenTest, OnlyTheLatestTypedControlQueryIsShown) {
    open(Role::forvaltare);
    auto* field = harness.find<QLineEdit>("controlQueryField");
    ASSERT_NE(field, nullptr);
    // Typed faster than the list is filtered: the earlier queries' lists never come after the last.
    for (const char* text : {"o", "ov", "ovk", "h", "hi", "hiss"})
        field->setText(QString::fromLatin1(text));
    settle();
    // "hiss" matches one check of alfa. A late list for "ovk" would show the other tile, and one
    // for "o" could bring back both.
    EXPECT_NE(tile("alfa", "b"), nullptr);
    EXPECT_EQ(tile("alfa", "a"), nullptr);
    // A property without checks cannot match a query, so its card goes.
    EXPECT_EQ(card("beta"), nullptr);

    field->clear();
    // An empty query brings back both the hidden check and the property without checks.
    settle();
    EXPECT_NE(tile("alfa", "a"), nullptr);
    EXPECT_NE(card("beta"), nullptr);
}

TEST_F(ComplianceScreenTest, AReloadOfTheSameRecordsLeavesTheCardsAndTheSummaryAsTheyAre) {
    // A role that only looks: no background pass of the screen changes a record meanwhile.
    open(Role::fastighetsskotare);
    // The first load must be over before the pointers are taken, or a late rebuild would look like
    // one caused by the refresh.
    settle();
    QWidget* beta = card("beta");
    QWidget* summary = harness.find("summaryRow");
    ASSERT_NE(beta, nullptr);
    ASSERT_NE(summary, nullptr);
    test::awaitResult(Task<void>(screen->handleRefresh()));
    settle();
    // The comparison is by pointer: a card rebuilt with the same content would fail it, because it
    // is the widget itself that has to stay.
    EXPECT_EQ(card("beta"), beta);
    EXPECT_EQ(harness.find("summaryRow"), summary);
    EXPECT_EQ(cards().size(), 3);
}

TEST_F(ComplianceScreenTest, ATilesDetailsFadeInAndOut) {
    open(Role::forvaltare);
    compliance::ComplianceEntryTile* hiss = tile("alfa", "b");
    QWidget* details = in(hiss, "tileDetails");
    ASSERT_NE(details, nullptr);
    // The effect exists just during a fade, so no value means that the details are at rest, either
    // fully shown or hidden.
    const auto opacity = [&]() -> std::optional<qreal> {
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(details->graphicsEffect()))
            return effect->opacity();
        return std::nullopt;
    };
    EXPECT_FALSE(details->isVisible());

    in<QPushButton>(hiss, "tileMore")->click();
    EXPECT_TRUE(hiss->isExpanded());
    EXPECT_TRUE(details->isVisible());
    // A missing effect counts as fully opaque and fails here, so the details must start with an
    // effect on them and nearly transparent.
    EXPECT_LT(opacity().value_or(1.0), 0.5) << "the details start faded out";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opacity(); }, 5000)) << "the fade ends fully shown";
    EXPECT_TRUE(details->isVisible());

    in<QPushButton>(hiss, "tileMore")->click();
    // The tile reports itself closed from the click on, ahead of the fade, so its state and the
    // visibility of its details differ for a while.
    EXPECT_FALSE(hiss->isExpanded());
    EXPECT_TRUE(details->isVisible()) << "the details stay while they fade out";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !details->isVisible(); }, 5000));
    // The effect is taken off after fading out as well, not just after fading in.
    EXPECT_FALSE(opacity());

    // Turned back midway, the fade ends where it was asked to.
    in<QPushButton>(hiss, "tileMore")->click();
    // Three clicks in a row, with no events handled between them, ask for open, closed and open
    // again. The last one decides, so the details must end visible.
    in<QPushButton>(hiss, "tileMore")->click();
    in<QPushButton>(hiss, "tileMore")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opacity(); }, 5000));
    EXPECT_TRUE(details->isVisible());
    EXPECT_TRUE(hiss->isExpanded());
}

TEST_F(ComplianceScreenTest, SigningOutReportsWithTheSessionsTokenAndClearsTheSelectedProperty) {
    // The harness signs in without the backend's accounts. This test needs a real token, so an
    // account with a matching company has to exist first.
    auto& accounts = harness.backend.state<test::AccountsState>();
    accounts.addCompany({.id = QStringLiteral("c1"), .name = QStringLiteral("Bolaget")});
    accounts.addAccount({.userId = QStringLiteral("u7"),
                         .email = QStringLiteral("f@example.se"),
                         .password = QStringLiteral("hemligt-1"),
                         .displayName = QStringLiteral("F"),
                         .roleName = QStringLiteral("forvaltare"),
                         .companyId = QStringLiteral("c1"),
                         .permittedCompanyIds = {QStringLiteral("c1")}});
    open(Role::forvaltare);
    // Kept in the test, because the token is compared after the sign-out has cleared the session
    // from the container.
    const AuthSessionPtr session = test::awaitResult(
        harness.container().read(authProvider)->signInEmailPassword("f@example.se", "hemligt-1"));
    ASSERT_TRUE(session);
    // Replaces the session made by the harness, so the sign-out below works with the token the
    // backend handed out.
    harness.container().read(authSessionProvider.notifier())->setState(session);
    // Set so that its absence after the sign-out means something.
    harness.container().read(sessionContextProvider.notifier())->setProperty(QStringLiteral("alfa"));

    button("logoutButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !harness.container().read(authSessionProvider); }, 10'000));
    EXPECT_FALSE(harness.container().read(sessionContextProvider).propertyId.has_value());
    EXPECT_TRUE(harness.container().read(brandingStateProvider).palette.isEmpty());
    QByteArray authorization;
    // Goes through all requests, so the header of the last presence report is the one kept.
    for (const test::ReceivedRequest& request : harness.backend.requests())
        if (request.path == QLatin1String("/api/notifications/me/devices/presence"))
            authorization = request.header("Authorization");
    // The report needs the token of the session that is ending. Had the session been cleared
    // before the report was sent, this header would be missing or different.
    EXPECT_EQ(authorization, "Bearer " + session->token().toUtf8());
    const QList<Json> reports = harness.backend.state<test::NotificationsState>().presenceReports("u7");
    ASSERT_FALSE(reports.isEmpty());
    // The default is true, so a report without the field fails instead of passing for a closed
    // app.
    EXPECT_EQ(reports.last().value("appOpen", true), false);
}

TEST_F(ComplianceScreenTest, TheFirstLoadShowsABusyBarAndTheDropDownItsLabel) {
    // The backend holds its answer: the screen stays on its first load meanwhile.
    harness.backend.addFault("GET", "/api/properties", test::Fault::delayed(1500ms), 5);
    // The usual opening helper waits for the cards and would miss the loading state, so its steps
    // are written out here.
    harness.signIn(Role::forvaltare, "c1", {"c1"});
    screen = new ComplianceScreen(harness.container());
    harness.show(screen, {1280, 900});
    auto* busy = harness.find<QProgressBar>("complianceLoading");
    ASSERT_NE(busy, nullptr);
    EXPECT_TRUE(busy->isVisible());
    // A progress bar whose minimum and maximum are both zero shows a moving busy indicator and no
    // percentage.
    EXPECT_EQ(busy->maximum(), 0) << "a bar without an end";
    // The bar replaces a loading text, so no visible label may begin with one. Hidden labels are
    // allowed.
    for (const QLabel* label : screen->findChildren<QLabel*>())
        EXPECT_FALSE(label->isVisible() && label->text().startsWith(QStringLiteral("Laddar")));

    ASSERT_TRUE(QTest::qWaitFor([&] { return cards().size() >= 3; }, 10'000));
    // The same bar is hidden and not deleted, so the pointer from before the load can still be
    // used.
    EXPECT_FALSE(busy->isVisible());
    auto* label = harness.find<QLabel>("propertyDropdownLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), "Fastighet");
}

TEST_F(ComplianceScreenTest, AManagersMovedMiljobyggnadCheckStaysMovedWhileThePassLinksItsOrder) {
    // A company-wide criterion on a property, and the overdue OVK whose order the inventory's pass
    // makes and links while the screen moves the criterion.
    harness.backend.state<test::PropertiesState>().put(propertyJson("alfa", "Alfa 1", R"([
        {"id":"a","title":"OVK","nextDue":"2020-01-01","lastPerformed":"2019-01-01"},
        {"id":"felanmalan","title":"Digital felanmälan","categoryId":"miljobyggnad","programId":"miljobyggnad",
         "criterionId":"MBiD:2.0:01:O:1","lastPerformed":"2024-01-01","nextDue":"9999-12-31T00:00:00.000Z",
         "repeatable":false}])"));
    harness.backend.addFault("POST", "/api/workorders", test::Fault::delayed(300ms));
    // The delayed order answer lets the move and the pass overlap: both have to save alfa, one to
    // drop the moved check and the other to add the order's id.
    open(Role::forvaltare);

    // The message shows that the screen has moved the check. The text is compared whole, quotation
    // marks included.
    const QString moved = QStringLiteral(
        "Flyttade företagsövergripande Miljöbyggnad-kontroller till “Gäller samtliga fastigheter”.");
    EXPECT_TRUE(QTest::qWaitFor([&] { return harness.snackBar() == moved; }, 10'000))
        << harness.snackBar().toStdString();
    // The OVK is first in the record both before and after the move, so its index is fixed.
    const auto linked = [&] {
        for (const Json& json : harness.backend.state<test::PropertiesState>().ofCompany("c1"))
            if (json.value("fingerprint", std::string()) == "alfa")
                return json["rawPayload"]["complianceEntries"][0].contains("taskWorkOrderId");
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(linked, 10'000));
    // Later reloads and saves leave it where it went.
    test::giveTimeToAppear(1500ms); // nothing marks the moment a wrong save would have landed
    // The order's id is on the OVK by now, and the moved check is still gone. Together they show
    // that neither save wrote back an old copy of the record.
    EXPECT_EQ(storedIds("c1", "alfa"), QStringList({"a"}));
    // The moved check is added after the one already there.
    EXPECT_EQ(storedIds("c1", "__company_regelcenter__"), QStringList({"cw", "felanmalan"}));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return tile("__company_regelcenter__", "felanmalan") != nullptr; }, 10'000));
    EXPECT_EQ(tile("alfa", "felanmalan"), nullptr);
}

TEST_F(ComplianceScreenTest, EachCompanyInViewHasItsOwnCompanyWideCardAndItsActionsWorkOnIt) {
    // The same fingerprint in another company is a record of its own; the company id keeps the two
    // apart in the backend and on the screen.
    harness.backend.state<test::PropertiesState>().put(
        propertyJson("__company_regelcenter__", "Gäller samtliga fastigheter",
                     R"([{"id":"cw2","title":"Riskinventering","nextDue":"2030-01-01"}])", true, "c2"));
    harness.backend.state<test::PropertiesState>().put(propertyJson("gamma", "Gamma 3", "[]", false, "c2"));
    // Five cards: two company-wide ones, alfa and beta of the first company, and gamma of the
    // second.
    open(Role::admin, {}, {"c1", "c2"}, 5);
    ASSERT_NE(tile("__company_regelcenter__", "cw"), nullptr);
    compliance::ComplianceEntryTile* other = tile("__company_regelcenter__", "cw2");
    ASSERT_NE(other, nullptr);

    // The action is triggered directly, so the menu need not be opened, which would start an event
    // loop of its own.
    in<QToolButton>(other, "tileMenu")->menu()->findChild<QAction*>("delete")->trigger();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return storedIds("c2", "__company_regelcenter__").isEmpty(); }, 10'000));
    // The first company's record has the same fingerprint, so a delete that went by the
    // fingerprint alone would show up here.
    EXPECT_EQ(storedIds("c1", "__company_regelcenter__"), QStringList({"cw"}));
    // The tile goes after the save has been shown, which can be later than the backend's change.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tile("__company_regelcenter__", "cw2") == nullptr; }, 10'000));
}

TEST_F(ComplianceScreenTest, RolesWithoutEntryWritesGetNoWriteControls) {
    // All roles run within one test on the same records, and each turn opens a new screen with its
    // own sign-in.
    for (const Role role : {Role::revisor, Role::ekonomi, Role::kundservice, Role::entreprenor, Role::esg,
                            Role::projektledare, Role::dsoIt}) {
        SCOPED_TRACE(roleName(role).toStdString());
        open(role);
        EXPECT_EQ(in(tile("alfa", "a"), "tileMenu"), nullptr);
        EXPECT_EQ(in(card("alfa"), "addEntry"), nullptr);
        EXPECT_EQ(in(card("beta"), "addEntry"), nullptr);
        // Searched for below the current screen, so the screens of earlier roles play no part.
        EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("miljobyggnadCard")), nullptr);
    }
}

TEST_F(ComplianceScreenTest, ACaretakerLimitedToSomePropertiesReadsTheCompanyWideChecks) {
    // Two cards are expected: the permitted property and the company-wide one, which shows
    // although it is not on the list of permitted properties.
    open(Role::fastighetsskotare, {"alfa"}, {"c1"}, 2);
    ASSERT_NE(tile("__company_regelcenter__", "cw"), nullptr);
    EXPECT_EQ(in(tile("__company_regelcenter__", "cw"), "tileMenu"), nullptr);
    // The checks are on screen, so a text saying that the company has shared nothing would
    // contradict them.
    for (const QLabel* label : screen->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().startsWith(QStringLiteral("Företaget har inte delat")));
}

TEST_F(ComplianceScreenTest, AnOpenComplaintStatesItsDeadline) {
    harness.backend.state<test::PropertiesState>().put(propertyJson("alfa", "Alfa 1", R"~([
        {"id":"open","title":"Fukt i källare (klagomål)","categoryId":"fukt_mikro","repeatable":false,
         "nextDue":"2030-01-09","warningDays":4,"taskWorkOrderId":"wo","taskWorkOrderStatus":"open"},
        {"id":"done","title":"Buller (klagomål)","categoryId":"buller","repeatable":false,
         "lastPerformed":"2024-01-01"}])~"));
    open(Role::fastighetsskotare);
    // The open complaint has a due date and an open order, so its line gives the deadline. The
    // other has been dealt with and has no date, so its line says that it is being watched.
    const struct {
        const char* entryId;
        const char* line;
    } cases[] = {{"open", "Åtgärd krävs senast: 2030-01-09"},
                 {"done", "Status: Bevakas – inga aktiva klagomål"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entryId);
        compliance::ComplianceEntryTile* complaint = tile("alfa", c.entryId);
        ASSERT_NE(complaint, nullptr);
        // The line belongs to the details, so the tile is opened before its text is read.
        complaint->toggleExpanded();
        EXPECT_EQ(in<QLabel>(complaint, "tileNextLine")->text(), QString::fromUtf8(c.line));
    }
}

// The controls of the checks follow the permission table, and what is offered the backend takes. The
// controls of a check's open order follow it as on the work-order screen: a role that may write
// checks but not change orders is offered neither a new date (which moves the order) nor the
// order's removal. A user limited to some properties only looks at the company-wide checks.
TEST_F(ComplianceScreenTest, TheControlsOfACheckWithAnOpenOrderFollowThePermissionTable) {
    // The three flags are kept apart because they differ between rows: the technician may change
    // checks but not orders, and a manager limited to delta may change both there but not the
    // company-wide checks.
    const struct {
        Role role;
        QStringList permitted;
        bool changesChecks;
        bool changesOrder;
        bool changesCompanyWide;
    } cases[] = {{Role::admin, {}, true, true, true},
                 {Role::forvaltare, {}, true, true, true},
                 {Role::forvaltare, {"delta"}, true, true, false},
                 {Role::drifttekniker, {}, true, false, true},
                 {Role::dsoIt, {}, false, false, false},
                 {Role::fastighetsskotare, {}, false, false, false}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(roleName(c.role).toStdString() + " " + c.permitted.join(u',').toStdString());
        // A check of its own each round: a removed one stays removed on this computer.
        const std::string checkId = "cw" + std::to_string(++round);
        auto& properties = harness.backend.state<test::PropertiesState>();
        // Two checks alike but for the order: "d" has an open one and "e" has none. The difference
        // between their menus is therefore due to the order.
        properties.put(propertyJson("delta", "Delta 4", R"([
            {"id":"d","title":"Radonmätning","nextDue":"2031-06-01","lastPerformed":"2024-06-01",
             "taskWorkOrderId":"wo-d","taskWorkOrderStatus":"open"},
            {"id":"e","title":"Energideklaration","nextDue":"2031-06-01"}])"));
        // Holds a single check, so deleting it must leave the stored list empty, which is what the
        // end of the round waits for.
        const std::string companyChecks =
            R"([{"id":")" + checkId + R"(","title":"Systematiskt brandskydd","nextDue":"2030-01-01"}])";
        properties.put(propertyJson("__company_regelcenter__", "Gäller samtliga fastigheter",
                                    companyChecks.c_str(), true));
        // An unlimited user sees the company-wide card with alfa, beta and delta. With a list of
        // permitted properties just delta and the company-wide card remain.
        open(c.role, c.permitted, {"c1"}, c.permitted.isEmpty() ? 4 : 2);
        // The round's company-wide check shows once the screen has read the records again.
        compliance::ComplianceEntryTile* companyWide = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (companyWide = tile("__company_regelcenter__", checkId.c_str())) != nullptr; },
            5'000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return tile("delta", "d") != nullptr; }, 5'000));
        compliance::ComplianceEntryTile* linked = tile("delta", "d");
        auto* tileMenu = in<QToolButton>(linked, "tileMenu");
        // Presence has to equal the flag, so the assert fails both for a missing menu and for one
        // too many. Roles without write access skip the menu checks.
        ASSERT_EQ(tileMenu != nullptr, c.changesChecks);
        if (tileMenu) {
            // A new date would move the order as well, so for this check the action depends on the
            // right to change orders. Editing stays, whatever that right is.
            EXPECT_EQ(tileMenu->menu()->findChild<QAction*>("schedule") != nullptr, c.changesOrder);
            EXPECT_NE(tileMenu->menu()->findChild<QAction*>("edit"), nullptr);
            // A check without an open order keeps its date control.
            EXPECT_NE(
                in<QToolButton>(tile("delta", "e"), "tileMenu")->menu()->findChild<QAction*>("schedule"),
                nullptr);
        }
        linked->toggleExpanded();
        // Opening the order goes with the right to change checks, and removing it with the right
        // to change orders. The technician therefore gets the first button without the second.
        EXPECT_EQ(in(linked, "openWorkOrder") != nullptr, c.changesChecks);
        EXPECT_EQ(in(linked, "deleteWorkOrder") != nullptr, c.changesOrder);

        auto* companyMenu = in<QToolButton>(companyWide, "tileMenu");
        EXPECT_EQ(companyMenu != nullptr, c.changesCompanyWide);
        EXPECT_EQ(in(card("__company_regelcenter__"), "addEntry") != nullptr, c.changesCompanyWide);
        // A role without the menu has nothing more to try, and its round ends here.
        if (!companyMenu)
            continue;
        companyMenu->menu()->findChild<QAction*>("delete")->trigger();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return storedIds("c1", "__company_regelcenter__").isEmpty(); }, 10'000))
            << "the backend takes what was offered";
    }
}

TEST_F(ComplianceScreenTest, WithTwoCompaniesInViewEachCompanyWideCardNamesItsCompany) {
    harness.backend.state<test::PropertiesState>().put(
        propertyJson("__company_regelcenter__", "Gäller samtliga fastigheter",
                     R"([{"id":"cw2","title":"Riskinventering","nextDue":"2030-01-01"}])", true, "c2"));
    // The titles take the company names from these records, which the default backend state of the
    // other tests does not set up.
    harness.backend.state<test::CompaniesState>().put(
        Json{{"id", "c1"}, {"name", "Björkhaga Fastigheter AB"}});
    harness.backend.state<test::CompaniesState>().put(Json{{"id", "c2"}, {"name", "Strandviks Bostäder AB"}});
    // The four are the two company-wide cards with alfa and beta; the second company has no
    // property here.
    open(Role::admin, {}, {"c1", "c2"}, 4);
    QStringList titles;
    // Starts from an empty list on each poll, since cards may be rebuilt and titles change once
    // the company names have been loaded. The last reading stays in the list for the failure
    // message.
    const auto readTitles = [&] {
        titles.clear();
        for (compliance::ComplianceCard* c : cards())
            if (c->objectName() == u"companyWideCard")
                titles.append(in<QLabel>(c, "cardTitle")->text());
        return titles;
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return readTitles() == QStringList{"Gäller samtliga fastigheter – Björkhaga Fastigheter AB",
                                               "Gäller samtliga fastigheter – Strandviks Bostäder AB"};
        },
        5'000))
        << titles.join(u'|').toStdString();
}

TEST_F(ComplianceScreenTest, OneCompanyInViewKeepsThePlainCompanyWideTitle) {
    open(Role::forvaltare);
    ASSERT_NE(card("__company_regelcenter__"), nullptr);
    // The company name is added to tell several cards apart, so with one company it is left out.
    EXPECT_EQ(in<QLabel>(card("__company_regelcenter__"), "cardTitle")->text(),
              "Gäller samtliga fastigheter");
}

TEST_F(ComplianceScreenTest, RecordsFromTheSavedCopySayThatTheServerDidNotAnswer) {
    open(Role::forvaltare);
    auto* notice = harness.find<QLabel>("savedCopyNotice");
    ASSERT_NE(notice, nullptr);
    // The notice is part of the screen from the start and is shown or hidden, which makes the
    // pointer usable for the whole test.
    EXPECT_FALSE(notice->isVisible());

    harness.backend.addFault("GET", "/api/properties", test::Fault::withStatus(503), 1000);
    harness.find<QToolButton>("refreshButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice->isVisible(); }, 15'000));
    // The reason in the middle of the text is left open; the start and the end are what the user
    // must be told.
    EXPECT_TRUE(notice->text().startsWith(QStringLiteral("Kunde inte hämta fastigheterna från servern: ")))
        << notice->text().toStdString();
    EXPECT_TRUE(notice->text().endsWith(QStringLiteral("Visar den sparade kopian.")))
        << notice->text().toStdString();
    EXPECT_NE(card("alfa"), nullptr) << "the saved records stay shown";
}

// Every dialog the cards open, at the application's size and at 800 × 600, for a look by eye; each
// closes again with Escape.
TEST_F(ComplianceScreenTest, DialogScreenshots) {
    // Without a place for pictures there is nothing to check, so the test is skipped before
    // anything is set up.
    test::Screenshots shots;
    if (!shots.enabled())
        GTEST_SKIP() << shots.skipReason();
    harness.backend.state<test::PropertiesState>().put(propertyJson("delta", "Delta 4", R"([
        {"id":"d","title":"Radonmätning","nextDue":"2031-06-01","lastPerformed":"2024-06-01",
         "taskWorkOrderId":"wo-d","taskWorkOrderStatus":"open"}])"));
    // The linked order exists, so the screen's pass leaves the check and its tile as they are.
    harness.backend.state<test::WorkOrdersState>().put(Json{{"id", "wo-d"},
                                                            {"companyId", "c1"},
                                                            {"propertyId", "delta"},
                                                            {"title", "Radonmätning"},
                                                            {"description", "[_compliance:d]"},
                                                            {"status", "open"}});
    // Kept as a sign-in keeps it: the work order list reads the session from there.
    harness.signIn(Role::forvaltare, "c1", {"c1"});
    // The stored value is the session as JSON, protected with the Windows data protection
    // functions. Writing it in another form would leave the work order list without a session it
    // can read.
    test::awaitResult(
        harness.preferences->setString(QString(authSessionPreferenceKey),
                                       dpapiProtect(QString::fromStdString(
                                           harness.container().read(authSessionProvider)->toJson().dump()))));
    open(Role::forvaltare, {}, {"c1"}, 4);
    // Looks the tile up at each call, because an earlier one may have been rebuilt meanwhile. The
    // tile and its menu must exist.
    const auto menuAction = [&](const char* fingerprint, const char* entry, const char* action) {
        in<QToolButton>(tile(fingerprint, entry), "tileMenu")->menu()->findChild<QAction*>(action)->trigger();
    };
    // Reports a timeout as false and leaves it to the caller whether the test stops or goes on to
    // the next dialog.
    const auto shown = [&](const char* name) {
        return QTest::qWaitFor([&] { return harness.find(QString::fromUtf8(name)) != nullptr; }, 5'000);
    };
    // The column drops the cards out of view while a picture is taken at the smaller size; the check's
    // tile is made again once the window is back at its size.
    const auto delta = [&] {
        (void)QTest::qWaitFor([&] { return tile("delta", "d") != nullptr; }, 5'000);
        return tile("delta", "d");
    };
    // One row per picture: the file name, the object name of the widget that proves the dialog is
    // open, and the steps that open it. Two rows end at the same date picker by different ways.
    const struct {
        const char* name;
        const char* shown;
        std::function<void()> open;
        // The button that closes a dialog that Escape does not (one that would lose what was typed).
        const char* cancel = nullptr;
    } dialogs[] = {
        {"compliance_new_entry", "complianceEntryEditor",
         [&] { in<QPushButton>(card("beta"), "addEntry")->click(); }},
        {"compliance_entry_editor", "complianceEntryEditor", [&] { menuAction("alfa", "b", "edit"); }},
        {"compliance_editor_date", "datePicker",
         [&] {
             menuAction("alfa", "b", "edit");
             // The picker is opened from inside the editor, so the editor has to be there first. A
             // failure leaves this lambda, and the loop then reports that the picker was not
             // shown.
             ASSERT_TRUE(shown("complianceEntryEditor"));
             // The calendar button is the last action of the line edit.
             harness.find<QLineEdit>("editorNext")->actions().last()->trigger();
         }},
        {"compliance_next_date", "datePicker", [&] { menuAction("alfa", "b", "schedule"); }},
        {"compliance_miljobyggnad_picker", "miljobyggnadPicker",
         [&] { button("pickMiljobyggnad")->click(); }},
        {"compliance_obligatory", "obligatoryDialog",
         [&] { in<QPushButton>(card("alfa"), "obligatoryPill")->click(); }},
        {"compliance_delete_work_order", "deleteWorkOrderDialog",
         [&] {
             compliance::ComplianceEntryTile* linked = delta();
             ASSERT_NE(linked, nullptr);
             // The button for removing the order is among the tile's details, which have to be
             // opened first.
             linked->toggleExpanded();
             in<QPushButton>(linked, "deleteWorkOrder")->click();
         }},
        {"compliance_linked_work_order", "workorderCompletionDialog",
         [&] {
             compliance::ComplianceEntryTile* linked = delta();
             ASSERT_NE(linked, nullptr);
             // The tile may still be open from the row before or have been rebuilt closed.
             // Toggling it without looking could close it and take the button away.
             if (!in(linked, "openWorkOrder"))
                 linked->toggleExpanded();
             in<QPushButton>(linked, "openWorkOrder")->click();
         },
         "completionCancel"},
    };
    for (const auto& dialog : dialogs) {
        SCOPED_TRACE(dialog.name);
        // Taking a picture leaves the window at another size, and the cards and buttons needed to
        // open the next dialog are found at this one.
        harness.window()->resize(1280, 900);
        dialog.open();
        // A dialog that does not show is recorded as a failure, with the snack bar text as a hint,
        // and the remaining dialogs still get their pictures.
        if (!shown(dialog.shown)) {
            ADD_FAILURE() << "not shown; snack bar: " << harness.snackBar().toStdString();
        } else {
            shots.saveAtWindowSizes(harness.window(), QString::fromUtf8(dialog.name));
        }
        // Done before Escape, for the dialog that would otherwise stay open. If the button is not
        // found, the Escape check below reports the dialog.
        if (dialog.cancel)
            if (auto* cancel = harness.find<QPushButton>(QString::fromUtf8(dialog.cancel)))
                cancel->click();
        // Also clears stacked dialogs, such as the date picker above the editor, so that the next
        // row starts from the bare screen. If one stays, the later rows could not be relied on,
        // and the test stops.
        ASSERT_TRUE(harness.closeOverlaysWithEscape()) << "Escape leaves it open";
    }
}

} // namespace
} // namespace vemlok
