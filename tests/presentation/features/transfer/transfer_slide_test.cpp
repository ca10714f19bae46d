/*
 * Exercises the transfer slide from both sides: asking for another company's property by code, and
 * answering requests for one's own. The fixture opens the slide on a bare page with a fake
 * backend, a stepped clock and an inventory that counts its loads; one derived fixture swaps the
 * transfer service for an in-memory one, another adds local data to hand over. Tests act through
 * the widgets, move the clock by five seconds to trigger a poll, and then wait for the texts or
 * the recorded requests. The token, access context and backend records have to be in place before
 * the slide opens.
 */
#include "../../screen_harness.h"
#include "backend_session.h"
#include "core/async/task.h"
#include "data/datasources/local/app_database_provider.h"
#include "data/repositories/local_commit_repository.h"
#include "domain/entities/commit.h"
#include "fake_backend/fault.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/transfers_routes.h"
#include "presentation/features/transfer/transfer_slide.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/widgets/text_field.h"
#include "screenshots.h"
#include "shared/services/property/property_inventory_store.h"
#include "shared/services/property/property_transfer_code.h"
#include "shared/services/transfer/in_memory_transfer_service.h"
#include "test_clock.h"
#include "wait_until.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// The user belongs to that one company only. An empty id gives a user without a company, which one
// of the tests below uses.
RbacContextPtr userOf(const QString& companyId, Role role = Role::forvaltare) {
    return std::make_shared<const RbacContext>(
        RbacContext{.role = role, .companyId = companyId, .companyIds = {companyId}});
}

PropertyWebsiteRecord property(const QString& companyId, const QString& fingerprint, const QString& name) {
    return PropertyWebsiteRecord{
        .companyId = companyId, .fingerprint = fingerprint, .name = name, .sourceUrl = ""};
}

// The slide in a window of the user of company "c1", on the fake backend, with a fixed inventory
// whose loads it counts.
class TransferSlideTest : public ::testing::Test {
protected:
    explicit TransferSlideTest(std::vector<ProviderOverride> overrides = {})
        : harness(withInventory(std::move(overrides))) {
        // Stored before a test opens the slide, so that its first listing already finds a session
        // for company c1.
        test::storeBackendToken(harness.backend, *harness.preferences,
                                {.userId = "u1", .roleName = "forvaltare", .companyId = "c1"});
        harness.container().read(rbacProvider.notifier())->setState(userOf("c1"));
    }

    // The ASSERT leaves only this function, not the calling test. After it succeeds, slide() is
    // not null and the helpers that go through it may be used; "opened" becomes ready when the
    // slide closes.
    void open() {
        page = new QWidget;
        harness.show(page);
        opened = showTransferSlide(page);
        ASSERT_TRUE(test::waitUntil([&] { return slide() != nullptr; }));
    }

    TransferSlide* slide() const { return harness.find<TransferSlide>("transferSlide"); }
    QString codeError() const { return harness.find<TextField>("transferCodeField")->errorText(); }
    // Gives an empty string for a label that is missing, hidden or blank, so a test for an empty
    // text covers all three.
    QString text(const char* name) const {
        const auto* label = harness.find<QLabel>(QString::fromLatin1(name));
        return label && label->isVisibleTo(slide()) ? label->text() : QString();
    }
    // Looks the tiles up anew on each call, because a listing can replace them.
    QList<QWidget*> tiles() const { return slide()->findChildren<QWidget*>("incomingTransfer"); }
    bool showsTiles(qsizetype count) const {
        return test::waitUntil([&] { return tiles().size() == count; });
    }
    // Matches part of a line: the method keeps the POST requests out, and lookups have another
    // path.
    qsizetype listings() const { return requestLines().filter("GET /api/transfers").size(); }
    void request(const QString& code) {
        harness.find<QLineEdit>("transferCode")->setText(code);
        auto* button = harness.find<QPushButton>("transferRequestButton");
        button->click();
        // A request under way holds its button until its answers are shown.
        EXPECT_TRUE(test::waitUntil([button] { return button->isEnabled(); }));
    }
    // Waits for a tile first, as the listing arrives after the slide is open. The second wait ends
    // on any snack bar or error, so no earlier one may still be showing when this is called.
    void answerFirst(bool accept) {
        ASSERT_TRUE(test::waitUntil([&] { return !tiles().isEmpty(); }));
        tiles().first()->findChild<QPushButton*>(accept ? "approveTransfer" : "refuseTransfer")->click();
        // An answer ends in a snack bar or in an error under the list.
        ASSERT_TRUE(test::waitUntil(
            [&] { return !harness.snackBar().isEmpty() || !text("transferApproveError").isEmpty(); }));
    }
    // Keeps only the transfer and lookup requests, so that other traffic from the container does
    // not disturb the exact lists the tests compare.
    QStringList requestLines() const {
        QStringList lines;
        for (const test::ReceivedRequest& r : harness.backend.requests())
            if (r.path.startsWith("/api/transfers") || r.path.startsWith("/api/properties/lookup"))
                lines.append(r.method + " " + r.path);
        return lines;
    }
    // The path must match in full, so "/api/transfers" leaves out the "/respond" calls. Callers
    // that take first() need at least one match.
    QList<test::ReceivedRequest> sent(const QString& method, const QString& path) const {
        QList<test::ReceivedRequest> matching;
        for (const test::ReceivedRequest& r : harness.backend.requests())
            if (r.method == method && r.path == path)
                matching.append(r);
        return matching;
    }
    void putOnBackend(const PropertyWebsiteRecord& record) {
        harness.backend.state<test::PropertiesState>().put(record.toJson());
    }

    // The clock, the inventory and the counter are declared before the harness because building
    // the harness calls withInventory, whose override uses the last two. Declared later, they
    // would be read before they were initialised.
    test::TestClock clock;
    QList<PropertyWebsiteRecord> inventory{property("c1", "own-1", "Eget hus")};
    int inventoryLoads = 0;
    test::ScreenHarness harness;
    QWidget* page = nullptr;
    // Starts as a finished task so that it holds a valid value until open() replaces it.
    Task<void> opened = makeReadyTask();

private:
    std::vector<ProviderOverride> withInventory(std::vector<ProviderOverride> overrides) {
        // Runs again each time the provider is reloaded, so the counter tells whether the slide
        // asked for a fresh inventory. The list returned stays the same unless a test changes it.
        overrides.push_back(propertyInventoryProvider.overrideWith([this](Ref&) {
            ++inventoryLoads;
            return makeReadyTask(inventory);
        }));
        return overrides;
    }
};

// Made before the slide's fixture, which hands it to the container.
struct InMemoryService {
    std::shared_ptr<InMemoryTransferService> service = std::make_shared<InMemoryTransferService>();
};

// Bases are built in the order listed, so the service exists when it is passed to
// TransferSlideTest. With the two bases swapped, an uninitialised pointer would be handed over.
class InMemoryTransferSlideTest : protected InMemoryService, public TransferSlideTest {
protected:
    InMemoryTransferSlideTest()
        : TransferSlideTest({transferServiceProvider.overrideWithValue(service)}) {}

    // The order is property, giving company, receiving company. The new request is pending until
    // respond is called.
    TransferRequest create(const char* property, const char* from, const char* to) {
        return test::awaitResult(service->createTransfer(UniqueId(property), UniqueId(from), UniqueId(to)));
    }
};

TEST_F(InMemoryTransferSlideTest, RefusesCodesThatNameNoOtherCompanysProperty) {
    putOnBackend(property("c1", "own-1", "Eget hus"));
    open();
    const QString ownCode = propertyTransferCode(QStringView(u"own-1"));
    struct Case {
        QString typed;
        QString error;
    };
    // " ab1 " has three characters once trimmed and is refused without a request. The other two
    // are looked up, which accounts for exactly two lookups below.
    const Case cases[] = {
        {" ab1 ", "Ange minst fyra tecken."},
        {"  " + ownCode.toLower() + " ", "Du äger redan denna fastighet."},
        {"ZZZZ", "Ingen fastighet hittades med den koden."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        request(c.typed);
        EXPECT_EQ(codeError(), c.error);
    }
    EXPECT_EQ(requestLines(), QStringList({"GET /api/properties/lookup/transfer-code",
                                           "GET /api/properties/lookup/transfer-code"}));
    // The code was typed in lower case with spaces around it; the query carries it trimmed and in
    // its original case.
    EXPECT_EQ(sent("GET", "/api/properties/lookup/transfer-code").first().queryValue("code"), ownCode);
    // Lookups go to the fake backend but requests go to the in-memory service, so that is where a
    // wrongly created one would show.
    EXPECT_TRUE(test::awaitResult(service->listForCompany(UniqueId("c1"))).isEmpty());
    EXPECT_FALSE(text("transferRequestHint").isEmpty());
}

TEST_F(InMemoryTransferSlideTest, ListsOnlyPendingRequestsToGiveAwayTheCompanysProperties) {
    // Three requests of which one qualifies: here c1 is the receiver and not the owner, and the
    // next one has already been refused.
    create("own-1", "c1", "c2");
    create("other", "c2", "c1");
    test::awaitResult(service->respond(create("own-2", "c1", "c3"), false));
    open();
    ASSERT_TRUE(showsTiles(1));
    const QStringList texts = [&] {
        QStringList list;
        for (const QLabel* label : tiles().first()->findChildren<QLabel*>())
            list.append(label->text());
        return list;
    }();
    EXPECT_TRUE(texts.contains("Eget hus"));
    EXPECT_TRUE(texts.contains("Begärd av: c2"));
}

TEST_F(InMemoryTransferSlideTest, AnApprovalThatIsNotDeliveredNamesTheStatusAndHandsNothingOver) {
    create("own-1", "c1", "c2");
    open();
    // Taken after opening, so that only loads caused by the answer are compared.
    const int loadsBefore = inventoryLoads;
    // The in-memory service answers an approval with the status verified. The slide counts only a
    // delivered transfer as done, so it reports an error and does not reload the inventory.
    answerFirst(true);
    EXPECT_EQ(text("transferApproveError"),
              "Kunde inte svara på begäran: Servern kunde inte slutföra överföringen (status: verified).");
    EXPECT_EQ(inventoryLoads, loadsBefore);
    // The answered request is no longer pending: the next listing drops it and clears the error.
    clock.advance(5s);
    EXPECT_TRUE(test::waitUntil([&] { return tiles().isEmpty() && text("transferApproveError").isEmpty(); }));
    EXPECT_EQ(text("transferApproveError"), QString());
    EXPECT_FALSE(text("transferNoIncoming").isEmpty());
}

TEST_F(InMemoryTransferSlideTest, ARefusalIsReported) {
    create("own-1", "c1", "c2");
    open();
    answerFirst(false);
    EXPECT_EQ(harness.snackBar(), "Begäran nekad.");
    // Checked without moving the clock: the refused request leaves the list with the answer itself
    // and not at the next poll.
    EXPECT_TRUE(tiles().isEmpty());
}

TEST_F(TransferSlideTest, ARequestWaitsUntilThePropertyHasArrived) {
    putOnBackend(property("c2", "their-1", "Deras hus"));
    open();
    const QString code = propertyTransferCode(QStringView(u"their-1"));
    // Sent in lower case to show that the code's case does not matter here either.
    request(code.toLower());
    EXPECT_EQ(harness.snackBar(), "Begäran skickad till ägaren. Väntar på godkännande.");
    EXPECT_EQ(text("transferRecordTitle"), "Deras hus");
    EXPECT_EQ(text("transferRecordOwner"), "Ägare: c2");
    EXPECT_EQ(text("transferWaitingLine"),
              "Begäran skickad. Väntar på ägarens godkännande… (uppdateras automatiskt)");
    EXPECT_EQ(sent("POST", "/api/transfers").first().json(),
              (Json{{"propertyId", "their-1"}, {"fromCompanyId", "c2"}, {"toCompanyId", "c1"}}));

    // Not there yet: the inventory reloads and the owner is asked again.
    const int loadsBefore = inventoryLoads;
    // One poll later the backend still names c2 as the owner, so the second lookup must leave the
    // slide waiting.
    clock.advance(5s);
    EXPECT_TRUE(test::waitUntil([&] { return requestLines().filter("lookup").size() == 2; }));
    EXPECT_GT(inventoryLoads, loadsBefore);
    EXPECT_FALSE(text("transferWaitingLine").startsWith("Klar"));

    // The old owner's record is removed first, so that the code leads to c1's record alone. The
    // fixture's inventory never gains "their-1", so "Klar." has to come from the owner found by
    // the lookup.
    harness.backend.state<test::PropertiesState>().removeFingerprint("their-1");
    putOnBackend(property("c1", "their-1", "Deras hus"));
    clock.advance(5s);
    EXPECT_TRUE(test::waitUntil([&] { return text("transferWaitingLine") == "Klar."; }));
    EXPECT_EQ(text("transferWaitingLine"), "Klar.");
    EXPECT_EQ(text("transferRecordOwner"), "Ägare: c1");
    EXPECT_EQ(harness.snackBar(), "Överföringen är klar – fastigheten finns nu i ditt konto.");

    const qsizetype listed = sent("GET", "/api/transfers").size();
    const int loadsAfter = inventoryLoads;
    clock.advance(5s);
    // The list goes on being polled; the property is not looked up again.
    EXPECT_TRUE(test::waitUntil([&] { return sent("GET", "/api/transfers").size() == listed + 1; }));
    EXPECT_EQ(inventoryLoads, loadsAfter);
    // One lookup for the request and one for each of the two polls before completion; the last
    // poll adds none.
    EXPECT_EQ(requestLines().filter("lookup").size(), 3);
}

TEST_F(TransferSlideTest, ANewCodeAfterARequestAsksForTheNewProperty) {
    putOnBackend(property("c2", "their-1", "Deras hus"));
    putOnBackend(property("c3", "their-2", "Annat hus"));
    open();
    request(propertyTransferCode(QStringView(u"their-1")));
    request(propertyTransferCode(QStringView(u"their-1")));
    request(propertyTransferCode(QStringView(u"their-2")));
    QStringList asked;
    for (const test::ReceivedRequest& r : sent("POST", "/api/transfers"))
        asked.append(QString::fromStdString(r.json()["propertyId"].get<std::string>()));
    // Pressing twice with the same code sends two requests, while only the change to "their-2"
    // needs a new lookup. The clock stands still, so no poll adds to the count.
    EXPECT_EQ(asked, QStringList({"their-1", "their-1", "their-2"}));
    // The held record answers its own code without a lookup.
    EXPECT_EQ(requestLines().filter("lookup").size(), 2);
    EXPECT_EQ(text("transferRecordTitle"), "Annat hus");
}

// Company c2 asks for "own-1", of which this computer keeps an entry and, in c1's cache, the record
// beside another one.
class HandOverTest : public TransferSlideTest {
protected:
    HandOverTest() {
        harness.backend.state<test::TransfersState>().put(Json{{"id", "t1"},
                                                               {"propertyId", "own-1"},
                                                               {"fromCompanyId", "c1"},
                                                               {"toCompanyId", "c2"},
                                                               {"status", "pendingSign"}});
        const Commit entry{.id = UniqueId("e1"),
                           .companyId = UniqueId("c1"),
                           .createdBy = UniqueId("u1"),
                           .propertyId = UniqueId("own-1"),
                           .source = ZevivoVource::manual};
        // The entry is stored under c1, so finding it under c2 later can only mean that the
        // approval moved it.
        test::awaitResult(entries.upsertAll({entry}));
        test::awaitResult(
            harness.container()
                .read(propertyInventoryStoreProvider)
                ->mergeLocally("c1", {property("c1", "own-1", "Eget hus"), property("c1", "own-2", "Kvar")}));
    }

    bool entryWentToTheReceiver() {
        return test::awaitResult(entries.byProperty(UniqueId("own-1"), UniqueId("c2"))).size() == 1;
    }
    // Searches the stored text for the fingerprints. That own-2 is still there shows that one
    // record was taken out and the cache was not simply cleared.
    void expectCacheKeepsOnlyTheOtherProperty() {
        const std::optional<QString> cached =
            test::awaitResult(harness.preferences->getString("vq_property_inventory_c1"));
        ASSERT_TRUE(cached);
        EXPECT_FALSE(cached->contains("own-1"));
        EXPECT_TRUE(cached->contains("own-2"));
    }

    // Built from the base fixture's harness, which is complete by then, and ready before the
    // constructor's body uses it. It works on the same database as the slide.
    LocalCommitRepository entries{harness.container().read(appDatabaseProvider)};
};

TEST_F(HandOverTest, AnApprovalHandsThePropertysLocalDataToTheReceiver) {
    open();
    ASSERT_TRUE(showsTiles(1));
    const int loadsBefore = inventoryLoads;

    answerFirst(true);
    EXPECT_EQ(harness.snackBar(), "Överföringen är genomförd.");
    EXPECT_EQ(requestLines(),
              QStringList({"GET /api/transfers", "POST /api/transfers/t1/respond", "GET /api/transfers"}));
    EXPECT_EQ(sent("POST", "/api/transfers/t1/respond").first().json(), (Json{{"accept", true}}));
    // Checked straight after the snack bar, so the local data must have moved before success is
    // announced.
    EXPECT_TRUE(entryWentToTheReceiver());
    expectCacheKeepsOnlyTheOtherProperty();
    EXPECT_GT(inventoryLoads, loadsBefore);
    EXPECT_TRUE(tiles().isEmpty());
}

// The backend's answer comes after the slide has closed: the property has gone all the same, and so
// does what this computer keeps of it.
TEST_F(HandOverTest, AnApprovalAnsweredAfterTheSlideClosedStillHandsOver) {
    harness.backend.addFault("POST", "/api/transfers/t1/respond", test::Fault::delayed(500ms));
    open();
    ASSERT_TRUE(showsTiles(1));
    // Clicked directly because answerFirst would wait for an outcome on the slide, and here the
    // slide closes before there is one.
    tiles().first()->findChild<QPushButton*>("approveTransfer")->click();
    // The request must have reached the backend before the slide closes; its answer is held back
    // for 500 ms.
    ASSERT_TRUE(test::waitUntil([&] { return !sent("POST", "/api/transfers/t1/respond").isEmpty(); }));
    harness.window()->findChild<ModalBarrier*>()->close();
    ASSERT_TRUE(test::waitUntil([&] { return opened.isReady(); }));

    EXPECT_TRUE(test::waitUntil([&] { return entryWentToTheReceiver(); }));
    expectCacheKeepsOnlyTheOtherProperty();
    // The hand-over has happened, but with the slide gone it is not announced.
    EXPECT_EQ(harness.snackBar(), QString());
}

TEST_F(TransferSlideTest, ListingFailuresShowAloneAndTheNextListingClearsThem) {
    // 503 is retried three times (300, 600 and 1200 ms) before the failure stands.
    harness.backend.addFault("GET", "/api/transfers", test::Fault::withStatus(503), 4);
    open();
    const QString failure = "Kunde inte hämta begäranden: servern svarade med ett fel (status 503)";
    for (qsizetype tries = 1; tries <= 3; ++tries) {
        // The retry's pause starts once the failed answer is back; it is the only timer this short.
        ASSERT_TRUE(test::waitUntil([&] {
            // Waiting for the attempt's number and a short timer keeps the clock from moving
            // before the pause has begun. The five-second poll is over the limit and does not
            // count. Advancing by 1200 ms ends a pause of 300, 600 or 1200 alike.
            const auto next = clock.nextTimerIn();
            return listings() == tries && next && *next <= 1200ms;
        }));
        clock.advance(1200ms);
    }
    EXPECT_TRUE(test::waitUntil([&] { return text("transferApproveError") == failure; }));
    EXPECT_EQ(text("transferApproveError"), failure);
    // An empty list is not claimed while the listing has failed; the text returns once the next
    // listing succeeds.
    EXPECT_EQ(text("transferNoIncoming"), QString());

    clock.advance(5s);
    EXPECT_TRUE(test::waitUntil([&] { return text("transferApproveError").isEmpty(); }));
    EXPECT_EQ(text("transferNoIncoming"), "Inga begäranden just nu. Listan uppdateras automatiskt.");
}

TEST_F(TransferSlideTest, PollingStopsWhenTheSlideCloses) {
    open();
    EXPECT_TRUE(test::waitUntil([&] { return listings() == 1; }));
    clock.advance(5s);
    EXPECT_TRUE(test::waitUntil([&] { return listings() == 2; }));

    harness.window()->findChild<ModalBarrier*>()->close();
    EXPECT_TRUE(test::waitUntil([&] { return opened.isReady(); }));
    // Long enough for four more polls, so a timer left running would raise the count above two.
    clock.advance(20s);
    test::giveTimeToAppear(); // nothing marks a listing that is never sent
    EXPECT_EQ(listings(), 2);
}

TEST_F(TransferSlideTest, WithoutACompanyNothingIsListed) {
    // Replaces the fixture's c1 context before opening. An empty company id must lead to no
    // request at all and also to no error.
    harness.container().read(rbacProvider.notifier())->setState(userOf(""));
    open();
    clock.advance(5s);
    test::giveTimeToAppear(); // nothing marks a listing that is never sent
    EXPECT_TRUE(requestLines().isEmpty());
    EXPECT_EQ(text("transferApproveError"), QString());
}

TEST_F(TransferSlideTest, UsersWithoutEveryTransferRightAreTurnedAway) {
    harness.container().read(rbacProvider.notifier())->setState(userOf("c1", Role::kundservice));
    // Repeats the steps of open() by hand, because open() asserts that the slide appears and here
    // the refusal takes its place.
    page = new QWidget;
    harness.show(page);
    opened = showTransferSlide(page);
    ASSERT_TRUE(test::waitUntil([&] { return harness.find("transferRefusal") != nullptr; }));
    EXPECT_EQ(slide(), nullptr);

    // The sheet follows the access context while it is open.
    harness.container().read(rbacProvider.notifier())->setState(userOf("c1"));
    ASSERT_TRUE(test::waitUntil([&] { return slide() != nullptr; }));
    harness.container().read(rbacProvider.notifier())->setState(userOf("c1", Role::kundservice));
    ASSERT_TRUE(test::waitUntil([&] { return harness.find("transferRefusal") != nullptr; }));

    // Closing from the refusal must finish the same task as closing the slide, or whoever awaits
    // it would never go on.
    harness.find<QPushButton>("transferRefusalClose")->click();
    EXPECT_TRUE(test::waitUntil([&] { return opened.isReady(); }));
}

} // namespace
} // namespace vemlok

namespace vemlok {
namespace {

// Writes pictures of the slide's states into VEMLOK_SCREENSHOT_DIR, when it is set.
TEST_F(InMemoryTransferSlideTest, Screenshots) {
    const test::Screenshots shots;
    if (!shots.enabled())
        GTEST_SKIP() << test::Screenshots::skipReason();
    const auto save = [&](const char* name) { shots.save(harness.window(), QString::fromLatin1(name)); };
    // The requests are kept in memory, but the lookup of a code still goes to the backend, so the
    // wanted property has to be there.
    putOnBackend(property("c2", "their-1", "Deras hus"));
    open();
    save("transfer_slide_empty");
    // Created after the first picture, so that the empty list is caught first; the five-second
    // step then lets a poll find the request.
    create("own-1", "c1", "c2");
    clock.advance(5s);
    ASSERT_TRUE(showsTiles(1));
    save("transfer_slide_incoming");
    request(propertyTransferCode(QStringView(u"their-1")));
    save("transfer_slide_requested");
    harness.container().read(rbacProvider.notifier())->setState(userOf("c1", Role::kundservice));
    ASSERT_TRUE(test::waitUntil([&] { return harness.find("transferRefusal") != nullptr; }));
    save("transfer_slide_refused");
}

} // namespace
} // namespace vemlok
