#include "../search/commit_search_fixture.h"
#include "core/json/json_reader.h"
#include "fake_backend/accounts_state.h"
#include "fake_backend/notifications_routes.h"
#include "fake_backend/properties_routes.h"
#include "presentation/features/compliance/compliance_cards.h"
#include "presentation/features/compliance/compliance_screen.h"
#include "presentation/features/compliance/lazy_card_column.h"
#include "presentation/providers/session_context.h"
#include "presentation/theming/branding_controller.h"
#include "screenshots.h"
#include "shared/services/property/property_inventory_store.h"
#include "stockholm_zone.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

// The compliance screen offscreen, on records served by the fake backend.
namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

Json propertyJson(const char* fingerprint, const char* name, const char* entries, bool companyWide = false) {
    PropertyWebsiteRecord r{.companyId = QStringLiteral("c1"),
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
    ComplianceScreenTest() {
        auto& properties = harness.backend.state<test::PropertiesState>();
        properties.put(
            propertyJson("__company_regelcenter__", "Gäller samtliga fastigheter",
                         R"([{"id":"cw","title":"Systematiskt brandskydd","nextDue":"2030-01-01"}])", true));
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
        harness.navigator->setPage(new QWidget);
        const auto received = [this](const char* method, const char* path) {
            for (const test::ReceivedRequest& request : harness.backend.requests())
                if (request.method == QLatin1String(method) && request.path == QLatin1String(path))
                    return true;
            return false;
        };
        // The task pass of the inventory makes an order for the overdue check and saves its record.
        QTest::qWaitFor(
            [&] { return !received("POST", "/api/workorders") || received("PUT", "/api/properties/alfa"); },
            10'000);
        QTest::qWait(500);
    }

    void open(Role role, QStringList permitted = {}) {
        // A save still queued when the test ends would otherwise free the store from inside its own
        // queue; the stores of these tests stay for the run.
        static auto* stores = new std::vector<std::shared_ptr<PropertyInventoryStore>>;
        stores->push_back(harness.container().read(propertyInventoryStoreProvider));
        harness.signIn(role, "c1", {"c1"}, permitted);
        screen = new ComplianceScreen(harness.container());
        harness.show(screen, {1280, 900});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return cards().size() >= 3 || harness.find("privateBody") || harness.find("privateMessage");
            },
            10'000));
    }
    QList<compliance::ComplianceCard*> cards() const {
        QList<compliance::ComplianceCard*> found;
        if (auto* column = harness.find<compliance::LazyCardColumn>("complianceCardColumn"))
            for (QWidget* card : column->cards())
                found.append(static_cast<compliance::ComplianceCard*>(card));
        return found;
    }
    compliance::ComplianceCard* card(const char* fingerprint) const {
        for (compliance::ComplianceCard* c : cards())
            if (c->property("fingerprint").toString() == QLatin1String(fingerprint))
                return c;
        return nullptr;
    }
    compliance::ComplianceEntryTile* tile(const char* fingerprint, const char* entryId) const {
        compliance::ComplianceCard* c = card(fingerprint);
        if (!c)
            return nullptr;
        for (QWidget* t : c->findChildren<QWidget*>(QStringLiteral("complianceEntryTile")))
            if (t->property("entryId").toString() == QLatin1String(entryId))
                return static_cast<compliance::ComplianceEntryTile*>(t);
        return nullptr;
    }
    template <typename T = QWidget>
    T* in(QWidget* parent, const char* name) const {
        return parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    QPushButton* button(const char* name) const {
        return harness.find<QPushButton>(QString::fromLatin1(name));
    }

    test::StockholmZone zone;
    test::CommitSearchHarness harness;
    ComplianceScreen* screen = nullptr;
};

TEST_F(ComplianceScreenTest, AManagerGetsEveryCardWithItsControls) {
    open(Role::forvaltare);
    ASSERT_NE(card("alfa"), nullptr);
    EXPECT_EQ(in<QLabel>(card("alfa"), "statusPill")->text(), "1 avvikelse(r)");
    EXPECT_EQ(in<QLabel>(card("beta"), "statusPill")->text(), "Saknar lagdata");
    EXPECT_EQ(in<QPushButton>(card("beta"), "addEntry")->text(), "Lägg till data");
    EXPECT_NE(in(tile("alfa", "a"), "tileMenu"), nullptr);
    EXPECT_NE(harness.find("miljobyggnadCard"), nullptr);
    EXPECT_NE(harness.find("greenLoanEligibleChip"), nullptr);
    EXPECT_TRUE(harness.find("greenLoanEligibleChip")->isVisibleTo(screen));
    EXPECT_EQ(button("deviationsChip")->text(), "Visa endast avvikelser");
    EXPECT_EQ(in<QPushButton>(card("alfa"), "exportMiljobyggnad")->text(), "Exportera underlag");
    if (test::Screenshots shots; shots.enabled()) {
        tile("alfa", "a")->toggleExpanded();
        QTest::qWait(400);
        shots.save(screen, QStringLiteral("compliance_manager"));
    }
}

TEST_F(ComplianceScreenTest, AnAuthorityUserOnlyLooksAndReadsTheAuthorityWording) {
    open(Role::myndighet);
    EXPECT_EQ(button("deviationsChip")->text(), "Visa tillsynsärenden");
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
    harness.container().read(sessionContextProvider.notifier())->setProperty(QStringLiteral("alfa"));
    open(Role::privatkund, {"alfa"});
    ASSERT_NE(harness.find("privateBody"), nullptr);
    EXPECT_EQ(harness.find("summaryRow"), nullptr);
    EXPECT_EQ(harness.find<QLabel>("privateEntryCount")->text(), "3 kontroller");
    EXPECT_EQ(harness.find("privateOverdue")->findChild<QLabel*>("statValue")->text(), "1");
    if (test::Screenshots shots; shots.enabled())
        shots.save(screen, QStringLiteral("compliance_privatkund"));
}

TEST_F(ComplianceScreenTest, AllPropertiesTurnsTheDeviationsChipOff) {
    open(Role::forvaltare);
    auto* dropdown = harness.find<QComboBox>("propertyDropdown");
    const int beta = dropdown->findData(QStringLiteral("beta"));
    dropdown->setCurrentIndex(beta);
    emit dropdown->activated(beta);
    button("deviationsChip")->click();
    QTest::qWait(20);
    // Beta has no deviation: only the empty card, with the tip.
    EXPECT_TRUE(cards().isEmpty());
    EXPECT_NE(harness.find("deviationTip"), nullptr);
    dropdown->setCurrentIndex(0);
    emit dropdown->activated(0);
    EXPECT_FALSE(button("deviationsChip")->isChecked());
    EXPECT_EQ(harness.find("deviationTip"), nullptr);
    // The cards below the view come in a turn of their own, after the ones in view.
    EXPECT_TRUE(QTest::qWaitFor([&] { return cards().size() == 3; }, 1'000));
}

TEST_F(ComplianceScreenTest, AnOpenTileStaysWithItsEntryWhenAReloadAddsOneBeforeIt) {
    open(Role::forvaltare);
    tile("alfa", "b")->toggleExpanded();
    harness.backend.state<test::PropertiesState>().put(propertyJson("alfa", "Alfa 1", R"([
        {"id":"new","title":"Radon","nextDue":"2030-01-01"},
        {"id":"a","title":"OVK","nextDue":"2020-01-01"},
        {"id":"b","title":"Hiss","nextDue":"2030-01-01"}])"));
    test::awaitResult(screen->handleRefresh());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile("alfa", "new") != nullptr; }, 10'000));
    EXPECT_TRUE(tile("alfa", "b")->isExpanded());
    EXPECT_FALSE(tile("alfa", "new")->isExpanded());
    EXPECT_FALSE(tile("alfa", "a")->isExpanded());
}

// Every worker of the screen has answered and its answer has been shown.
void settle() {
    for (int round = 0; round < 3; ++round) {
        QThreadPool::globalInstance()->waitForDone(10'000);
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
    EXPECT_NE(tile("alfa", "b"), nullptr);
    EXPECT_EQ(tile("alfa", "a"), nullptr);
    EXPECT_EQ(card("beta"), nullptr);

    field->clear();
    settle();
    EXPECT_NE(tile("alfa", "a"), nullptr);
    EXPECT_NE(card("beta"), nullptr);
}

TEST_F(ComplianceScreenTest, AReloadOfTheSameRecordsLeavesTheCardsAndTheSummaryAsTheyAre) {
    // A role that only looks: no background pass of the screen changes a record meanwhile.
    open(Role::fastighetsskotare);
    settle();
    QWidget* beta = card("beta");
    QWidget* summary = harness.find("summaryRow");
    ASSERT_NE(beta, nullptr);
    ASSERT_NE(summary, nullptr);
    test::awaitResult(screen->handleRefresh());
    settle();
    EXPECT_EQ(card("beta"), beta);
    EXPECT_EQ(harness.find("summaryRow"), summary);
    EXPECT_EQ(cards().size(), 3);
}

TEST_F(ComplianceScreenTest, ATilesDetailsFadeInAndOut) {
    open(Role::forvaltare);
    compliance::ComplianceEntryTile* hiss = tile("alfa", "b");
    QWidget* details = in(hiss, "tileDetails");
    ASSERT_NE(details, nullptr);
    const auto opacity = [&]() -> std::optional<qreal> {
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(details->graphicsEffect()))
            return effect->opacity();
        return std::nullopt;
    };
    EXPECT_FALSE(details->isVisible());

    in<QPushButton>(hiss, "tileMore")->click();
    EXPECT_TRUE(hiss->isExpanded());
    EXPECT_TRUE(details->isVisible());
    EXPECT_LT(opacity().value_or(1.0), 0.5) << "the details start faded out";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opacity(); }, 5000)) << "the fade ends fully shown";
    EXPECT_TRUE(details->isVisible());

    in<QPushButton>(hiss, "tileMore")->click();
    EXPECT_FALSE(hiss->isExpanded());
    EXPECT_TRUE(details->isVisible()) << "the details stay while they fade out";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !details->isVisible(); }, 5000));
    EXPECT_FALSE(opacity());

    // Turned back midway, the fade ends where it was asked to.
    in<QPushButton>(hiss, "tileMore")->click();
    in<QPushButton>(hiss, "tileMore")->click();
    in<QPushButton>(hiss, "tileMore")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opacity(); }, 5000));
    EXPECT_TRUE(details->isVisible());
    EXPECT_TRUE(hiss->isExpanded());
}

TEST_F(ComplianceScreenTest, SigningOutReportsWithTheSessionsTokenAndClearsTheSelectedProperty) {
    auto& accounts = harness.backend.state<test::AccountsState>();
    accounts.addCompany({.id = QStringLiteral("c1"), .name = QStringLiteral("Bolaget")});
    accounts.addAccount({.userId = QStringLiteral("u7"),
                         .email = QStringLiteral("f@example.se"),
                         .password = QStringLiteral("hemligt-1"),
                         .displayName = QStringLiteral("F"),
                         .roleName = QStringLiteral("forvaltare"),
                         .companyId = QStringLiteral("c1"),
                         .permittedCompanyIds = {QStringLiteral("c1")}});
    const AuthSessionPtr session = test::awaitResult(
        harness.container().read(authProvider)->signInEmailPassword("f@example.se", "hemligt-1"));
    ASSERT_TRUE(session);
    open(Role::forvaltare);
    harness.container().read(authSessionProvider.notifier())->setState(session);
    harness.container().read(sessionContextProvider.notifier())->setProperty(QStringLiteral("alfa"));

    button("logoutButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !harness.container().read(authSessionProvider); }, 10'000));
    EXPECT_FALSE(harness.container().read(sessionContextProvider).propertyId.has_value());
    EXPECT_TRUE(harness.container().read(brandingStateProvider).palette.isEmpty());
    QByteArray authorization;
    for (const test::ReceivedRequest& request : harness.backend.requests())
        if (request.path == QLatin1String("/api/notifications/me/devices/presence"))
            authorization = request.header("Authorization");
    EXPECT_EQ(authorization, "Bearer " + session->token().toUtf8());
    const QList<Json> reports = harness.backend.state<test::NotificationsState>().presenceReports("u7");
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last().value("appOpen", true), false);
}

} // namespace
} // namespace vemlok
