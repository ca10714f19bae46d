/*
 * Drives propertyInventoryProvider through a real provider container and checks which company
 * lists it loads, which records it shows and when it starts the compliance pass. A test signs in
 * by assigning a context to rbacProvider, moves the test clock to run the work that is due, then
 * awaits the provider's future or waits for log lines. The first fixture has no API client and
 * lives on lists cached in the preference store, while the later ones talk to a fake backend over
 * HTTP. Log lines serve as evidence throughout, so the wording of those messages is part of what
 * the tests rely on.
 */
#include "await.h"
#include "backend_session.h"
#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/network/api_client.h"
#include "core/prefs/preference_store.h"
#include "core/providers/provider_container.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/properties_routes.h"
#include "log_capture.h"
#include "no_branding_store.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/services/compliance_task_service.h"
#include "presentation/theming/branding_controller.h"
#include "shared/services/branding/branding_config_store.h"
#include "shared/services/branding/branding_import_service.h"
#include "shared/services/branding/branding_source_config.h"
#include "shared/services/property/property_inventory_store.h"
#include "test_clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace vemlok {
namespace {

using test::awaitResult;
using Json = nlohmann::ordered_json;
using Records = QList<PropertyWebsiteRecord>;

// Keeps order and repeats, so a comparison also shows that companies come in scope order and that
// no record is listed twice.
QStringList names(const Records& records) {
    QStringList list;
    for (const PropertyWebsiteRecord& record : records)
        list.append(record.name);
    return list;
}

// Every company's branding is that of one company.
class FixedBrandingStore final : public BrandingConfigStore {
public:
    // The id asked for is ignored: a forvaltare signed in to A gets a branding that belongs to
    // "brand", which makes the scope A, brand.
    Task<std::optional<BrandingSourceConfig>> load(QString) override {
        return makeReadyTask(
            std::optional(BrandingSourceConfig{.companyId = "brand", .websiteUrl = "https://brand.se"}));
    }
    Task<QList<BrandingSourceConfig>> loadAll() override {
        return makeReadyTask(QList<BrandingSourceConfig>());
    }
    Task<void> upsert(BrandingSourceConfig) override { return makeReadyTask(); }
    Task<void> remove(QString) override { return makeReadyTask(); }
};

// Records the records of each pass; a pass may take time or fail.
class RecordingPass final : public ComplianceTaskService {
public:
    // The names are noted on entry, before the delay and the possible throw, so passes.size()
    // counts passes started, not passes completed. Tests can therefore see a pass that is still
    // running or one that fails.
    Task<bool> ensureUpcomingTasks(Records& records) override {
        passes.append(names(records));
        auto waited = delay(duration);
        co_await std::move(waited);
        if (failing)
            throw std::runtime_error("pass failed");
        co_return true;
    }

    QList<QStringList> passes;
    Clock::Duration duration{0};
    bool failing = false;
};

// One record in the JSON form the cache holds. The fingerprint identifies it within its company,
// which is why the tests vary it separately from the name.
Json wire(const char* companyId, const char* fingerprint, const char* name) {
    return Json{{"companyId", companyId}, {"fingerprint", fingerprint}, {"name", name}, {"sourceUrl", ""}};
}

class PropertyInventoryProviderTest : public ::testing::Test {
protected:
    // A's list has four entries but three distinct records, because "a1" occurs twice and the
    // later "A1 igen" must give way to the first. The fingerprint "x" occurs in both A and B, to
    // show that equal fingerprints of different companies remain two records.
    void SetUp() override {
        cache("A", {wire("A", "a1", "A1"), wire("A", "x", "A-x"), wire("A", "a1", "A1 igen"),
                    wire("A", "__company_regelcenter__", "Gäller samtliga fastigheter")});
        cache("B", {wire("B", "x", "B-x")});
        cache("brand", {wire("brand", "b1", "Brand 1")});
    }

    // Waits for the write to finish, so the list is stored before a provider looks for it. The
    // entries are JSON objects, so building a Json from the initializer list gives an array even
    // when there is just one.
    void cache(const QString& companyId, std::initializer_list<Json> records) {
        awaitResult(preferences->setString(PropertyInventoryCache::storageKey(companyId),
                                           QString::fromStdString(Json(records).dump())));
    }
    // Assigning the context is all that signing in means here. It may be called repeatedly in one
    // test, and the same container then recomputes for the new role.
    void signIn(Role role, const QString& companyId, QStringList companyIds = {},
                QStringList permitted = {}) {
        container.read(rbacProvider.notifier())
            ->setState(std::make_shared<const RbacContext>(
                RbacContext{.role = role,
                            .companyId = companyId,
                            .companyIds = std::move(companyIds),
                            .permittedPropertyIds = std::move(permitted)}));
        // Advancing by zero runs what the new context has made due without letting any of the
        // reload or pass intervals go by.
        clock.advance(0ms);
    }
    Records inventory() {
        clock.advance(0ms);
        return awaitResult(container.read(propertyInventoryProvider.future()));
    }
    // The callback does nothing; the subscription is what counts, as it keeps the provider watched
    // and so reloading. The caller must hold on to the result, since letting it go ends the
    // reloads.
    ProviderSubscription watch() {
        return container.listen(propertyInventoryProvider, [](const AsyncValue<Records>&) {});
    }
    // Cuts the id out of each matching line: what follows "companyId=" up to the next space.
    // Repeats and order are kept, so two reloads of A and brand read as A, brand, A, brand.
    QStringList loadedCompanies(const test::LogCapture& log) {
        QStringList companies;
        for (const QString& line : log.matching("store.load companyId="))
            companies.append(line.section("companyId=", 1).section(' ', 0, 0));
        return companies;
    }

    // Declaration order matters from here on: members are destroyed in reverse, so the container
    // goes first, while the clock, the preferences and the pass it uses still exist.
    test::TestClock clock;
    QTemporaryDir folder;
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    std::shared_ptr<RecordingPass> pass = std::make_shared<RecordingPass>();
    // The store is given a null API client, so the records can come from nowhere but the cached
    // lists written in SetUp.
    ProviderContainer container{
        {propertyInventoryStoreProvider.overrideWithValue(std::make_shared<PropertyInventoryStore>(
             preferences, nullptr, [] { return makeReadyTask(QStringList()); })),
         complianceTaskServiceProvider.overrideWithValue(pass),
         brandingConfigStoreProvider.overrideWithValue(std::make_shared<FixedBrandingStore>()),
         brandingImportServiceProvider.overrideWithValue(nullptr)}};
};

// Each role signs in with the same ids, A as the active company and B, an empty one and A again as
// permitted. The forvaltare gets A, B and the branding's company; the authority and the private
// customer get A alone.
TEST_F(PropertyInventoryProviderTest, LoadsTheCompaniesInScopeAndListsEachRecordOnce) {
    struct Case {
        Role role;
        QStringList companies;
        QStringList names;
    };
    const Case cases[] = {
        {Role::forvaltare,
         {"A", "B", "brand"},
         {"A1", "A-x", "Gäller samtliga fastigheter", "B-x", "Brand 1"}},
        {Role::myndighet, {"A"}, {"A1", "A-x", "Gäller samtliga fastigheter"}},
        {Role::privatkund, {"A"}, {"A1", "A-x", "Gäller samtliga fastigheter"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(roleName(c.role).toStdString());
        signIn(c.role, "A", {"B", "", "A"});
        // Capturing starts after the sign-in and before the inventory is read, and ends with the
        // loop body, so one role's loads are not counted for the next.
        test::LogCapture log;
        EXPECT_EQ(names(inventory()), c.names);
        // The cached lists show first; the loads follow at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return loadedCompanies(log).size() >= c.companies.size(); }));
        EXPECT_EQ(loadedCompanies(log), c.companies);
    }
}

TEST_F(PropertyInventoryProviderTest,
       PermittedPropertiesLimitEveryRoleButPrivateCustomersToThemAndTheCompanyWide) {
    // The company-wide checks apply to the permitted properties too.
    signIn(Role::forvaltare, "A", {"B"}, {" x ", ""});
    EXPECT_EQ(names(inventory()), QStringList({"A-x", "Gäller samtliga fastigheter", "B-x"}));
    // The pass still sees every record, the company-wide one included.
    clock.advance(0ms);
    // Five records reach the pass against three shown: A1, A-x and the company-wide one from A,
    // B-x from B and Brand 1. The limit applies to what the user sees, not to what the pass works
    // on.
    ASSERT_EQ(pass->passes.size(), 1);
    EXPECT_EQ(pass->passes[0].size(), 5);

    // For a private customer the permitted list has no effect: "x" is permitted, yet A1 is listed
    // as well.
    signIn(Role::privatkund, "A", {}, {"x"});
    EXPECT_EQ(names(inventory()), QStringList({"A1", "A-x", "Gäller samtliga fastigheter"}));
}

// The branding of the company in force comes in at start: for a company already among the user's it
// loads no list again, for another it adds that company's list; the placeholder company of the
// signed-out branding, still in force for a moment after sign-in, adds none, as its list would only
// be refused.
TEST_F(PropertyInventoryProviderTest, ABrandingForACompanyInScopeLoadsNoListAgain) {
    // A container of its own, because the fixture's branding store always answers with "brand",
    // which would put that company in the scope from the start. Here the scope begins as A, B.
    ProviderContainer unbranded{
        {propertyInventoryStoreProvider.overrideWithValue(std::make_shared<PropertyInventoryStore>(
             preferences, nullptr, [] { return makeReadyTask(QStringList()); })),
         complianceTaskServiceProvider.overrideWithValue(pass),
         brandingConfigStoreProvider.overrideWithValue(std::make_shared<test::NoBrandingStore>()),
         brandingImportServiceProvider.overrideWithValue(nullptr)}};
    unbranded.read(rbacProvider.notifier())
        ->setState(std::make_shared<const RbacContext>(
            RbacContext{.role = Role::forvaltare, .companyId = "A", .companyIds = {"B"}}));
    const auto subscription = unbranded.listen(propertyInventoryProvider, [](const AsyncValue<Records>&) {});
    clock.advance(0ms);
    awaitResult(unbranded.read(propertyInventoryProvider.future()));
    // Puts another company's branding in force and returns the loads this sets off. The capture is
    // local to the call, so each result holds just the loads of that one change.
    const auto brand = [&](const QString& companyId) {
        test::LogCapture log;
        awaitResult(unbranded.read(brandingStateProvider.notifier())->loadForCompany(companyId));
        clock.advance(0ms);
        awaitResult(unbranded.read(propertyInventoryProvider.future()));
        return loadedCompanies(log);
    };

    // B is already in the scope, so the list of ids stays A, B and nothing loads. "brand" makes it
    // A, B, brand and the new scope is loaded whole. The placeholder takes the scope back to A, B,
    // which is again a change, hence two loads and none for the placeholder itself.
    EXPECT_EQ(brand("B"), QStringList());
    EXPECT_EQ(brand("brand"), (QStringList{"A", "B", "brand"}));
    EXPECT_EQ(brand("company_stub"), (QStringList{"A", "B"}));
}

TEST_F(PropertyInventoryProviderTest, WithoutCompaniesNothingIsLoadedOrStarted) {
    // An authority's scope is its active company alone, so a blank one leaves it empty and the
    // permitted B does not step in. The result is an empty list rather than an error.
    signIn(Role::myndighet, "", {"B"});
    test::LogCapture log;
    EXPECT_TRUE(inventory().isEmpty());
    clock.advance(0ms);
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(pass->passes.isEmpty());
}

TEST_F(PropertyInventoryProviderTest, ReloadsEveryFiveSecondsWhileWatched) {
    signIn(Role::forvaltare, "A");
    auto subscription = watch();
    // Completes the first computation before the capture below starts, so the lines counted there
    // come from the reloads alone.
    inventory();
    {
        test::LogCapture log;
        clock.advance(5s);
        clock.advance(5s);
        EXPECT_EQ(loadedCompanies(log), QStringList({"A", "brand", "A", "brand"}));
    }
    // Assigning an empty subscription drops the old one. The zero advance then lets the provider
    // notice that nobody is watching, before the 20 s in which four more reloads would have been
    // due.
    subscription = ProviderSubscription();
    clock.advance(0ms);
    test::LogCapture log;
    clock.advance(20s);
    EXPECT_TRUE(loadedCompanies(log).isEmpty());
}

TEST_F(PropertyInventoryProviderTest, APassStartsOnly120SecondsAfterTheLastOneEnded) {
    // With a pass of 30 s the two ways of counting come apart: 120 s from its start would allow a
    // second pass at 120 s, 120 s from its end allows it at 150 s. The checks at 145 s and 150 s
    // tell them apart.
    pass->duration = 30s;
    signIn(Role::forvaltare, "A");
    auto subscription = watch();
    inventory();
    clock.advance(0ms);
    ASSERT_EQ(pass->passes.size(), 1);

    clock.advance(145s); // the pass ended at 30 s; evaluations every 5 s start none
    EXPECT_EQ(pass->passes.size(), 1);
    clock.advance(5s);
    EXPECT_EQ(pass->passes.size(), 2);
}

TEST_F(PropertyInventoryProviderTest, AFailedPassAlsoHoldsOffTheNextFor120Seconds) {
    // The pass has no duration here, so it fails at 0 s and the hold-off runs to 120 s: nothing
    // new at 115 s, a second pass at 120 s. Without the hold-off, a failing pass would start again
    // at each 5 s reload.
    pass->failing = true;
    signIn(Role::forvaltare, "A");
    auto subscription = watch();
    test::LogCapture log;
    // The failure stays within the pass: the reader still gets its records, three from A and one
    // from brand, and the error shows up only as a log line.
    EXPECT_EQ(inventory().size(), 4);
    clock.advance(0ms);
    ASSERT_EQ(pass->passes.size(), 1);
    EXPECT_EQ(log.matching("compliance ensureUpcomingTasks failed").size(), 1);

    clock.advance(115s);
    EXPECT_EQ(pass->passes.size(), 1);
    clock.advance(5s);
    EXPECT_EQ(pass->passes.size(), 2);
}

// An inventory on the backend that stays the same, then changes in one record, while a dependant
// watches it and the clock runs on.
class UnchangedInventoryTest : public ::testing::Test {
protected:
    // Record i has the fingerprint fp-i and stands at index i, which lets a test find a changed
    // record by position. The dates are constants, so two reloads bring the same content. The
    // branding adds "brand" to the scope, for which nothing is put on the backend.
    void SetUp() override {
        QList<Json> records;
        for (int i = 0; i < 2000; ++i)
            records.append(Json{{"companyId", "A"},
                                {"fingerprint", "fp-" + std::to_string(i)},
                                {"name", "Hus " + std::to_string(i)},
                                {"sourceUrl", ""},
                                {"discoveredAt", "2024-01-01T00:00:00.000Z"},
                                {"updatedAt", "2024-01-01T00:00:00.000Z"}});
        backend.state<test::PropertiesState>().replaceCompany("A", records);
        container.read(rbacProvider.notifier())
            ->setState(
                std::make_shared<const RbacContext>(RbacContext{.role = Role::forvaltare, .companyId = "A"}));
    }

    // Runs the event loop until `count` lines of the log hold `text`.
    void waitForLines(const QString& text, qsizetype count) {
        // The deadline is in real time, because the answers arrive over sockets. The test clock
        // stands still meanwhile, so no further reload falls due during the wait. The count has to
        // match exactly in the end: a line too many fails as well as one too few.
        const QDeadlineTimer deadline(std::chrono::seconds(30));
        while (log.matching(text).size() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        ASSERT_EQ(log.matching(text).size(), count) << text.toStdString();
    }
    // The inventory requests of company A the backend received.
    qsizetype inventoryRequests() const {
        return std::ranges::count_if(backend.requests(), [](const test::ReceivedRequest& request) {
            return request.method == "GET" && request.path == "/api/properties" &&
                   request.query.contains(std::pair<QString, QString>("companyId", "A"));
        });
    }
    // The file that holds the company's cache; a write replaces it by a new one.
    ino_t cacheFile() const {
        struct stat info {};
        const QByteArray path =
            QDir(folder.path()).filePath("preferences/vq_property_inventory_A.json").toLocal8Bit();
        return ::stat(path.constData(), &info) == 0 ? info.st_ino : 0;
    }

    test::TestClock clock;
    test::FakeBackend backend;
    QTemporaryDir folder;
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    std::shared_ptr<RecordingPass> pass = std::make_shared<RecordingPass>();
    ProviderContainer container{
        {propertyInventoryStoreProvider.overrideWithValue(std::make_shared<PropertyInventoryStore>(
             preferences,
             ApiClient::create({.baseUrl = backend.baseUrl(), .headers = test::bearerHeaders(backend)}),
             [] { return makeReadyTask(QStringList()); })),
         complianceTaskServiceProvider.overrideWithValue(pass),
         brandingConfigStoreProvider.overrideWithValue(std::make_shared<FixedBrandingStore>()),
         brandingImportServiceProvider.overrideWithValue(nullptr)}};
    // Starts capturing before SetUp and runs to the end of the test, so the counts given to
    // waitForLines are totals since the start: the second computation is awaited with 2, not with
    // 1.
    test::LogCapture log;
};

// What the backend refused under one access (a company's list at sign-out) is not told under the next.
TEST_F(UnchangedInventoryTest, AFailureOfAnotherAccessIsNotTold) {
    // The store is one object for the whole container and outlives the change of user, so a
    // failure it remembers would carry over unless the new access clears it.
    const auto store = container.read(propertyInventoryStoreProvider);
    backend.addFault("GET", "/api/properties", test::Fault::withStatus(500), 2);
    const auto subscription = container.listen(propertyInventoryProvider, [](const AsyncValue<Records>&) {});
    clock.advance(0ms);
    // The computation logs its end even when the backend refuses, and the failure is then read
    // from the store.
    waitForLines("propertyInventoryProvider done", 1);
    ASSERT_NE(store->loadFailure(), nullptr);

    backend.clearFaults();
    // B is given an empty list, so its load succeeds with no records, and a null failure
    // afterwards cannot be confused with a missing company.
    backend.state<test::PropertiesState>().replaceCompany("B", {});
    container.read(rbacProvider.notifier())
        ->setState(
            std::make_shared<const RbacContext>(RbacContext{.role = Role::forvaltare, .companyId = "B"}));
    clock.advance(0ms);
    waitForLines("propertyInventoryProvider done", 2);
    EXPECT_EQ(store->loadFailure(), nullptr);
}

TEST_F(UnchangedInventoryTest, AnUnchangedReloadWritesAndNotifiesNothingAndOneChangeDoesOnce) {
    QList<Records> heard;
    const auto subscription =
        container.listen(propertyInventoryProvider, [&](const AsyncValue<Records>& value) {
            // A loading state is skipped, so the list grows only when a computation has settled
            // and its size is the number of results a dependant got.
            if (!value.isLoading())
                heard.append(value.value());
        });
    // The value reaches its listeners a turn of the event loop after the computation logs its end.
    const auto waitUntilHeard = [&heard](qsizetype count) {
        return QTest::qWaitFor([&] { return heard.size() >= count; }, 30000);
    };
    clock.advance(0ms);
    waitForLines("propertyInventoryProvider done", 1);
    ASSERT_TRUE(waitUntilHeard(1));
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(heard.first().size(), 2000);
    const ino_t written = cacheFile();
    ASSERT_NE(written, ino_t(0));
    // The prefix matches each kind of remote load line, for both companies. The number reached by
    // the first load is the baseline; if it is still the same after the reloads, none of them
    // merged anything.
    const qsizetype merges = log.matching("Inventory load(remote").size();

    // Each reload loads the company the brand belongs to last.
    for (int reload = 1; reload <= 12; ++reload) {
        clock.advance(5s);
        // The start has already logged one such line, hence 1 + reload. Waiting here lets each
        // reload get to its last company before the clock moves on to the next one.
        waitForLines("store.load companyId=brand", 1 + reload);
    }
    EXPECT_EQ(heard.size(), 1) << "a dependant hears of no reload that changed nothing";
    EXPECT_EQ(log.matching("propertyInventoryProvider done").size(), 1);
    EXPECT_EQ(log.matching("Inventory load(unchanged) companyId=A").size(), 12);
    EXPECT_EQ(log.matching("Inventory load(remote").size(), merges) << "nothing merged";
    EXPECT_EQ(cacheFile(), written) << "the cache is not written again";
    EXPECT_EQ(inventoryRequests(), 13) << "one request at the start and one per reload";

    // The same fingerprint with a new name and a later updatedAt: an existing record changes, and
    // the number of records stays 2000.
    backend.state<test::PropertiesState>().put(Json{{"companyId", "A"},
                                                    {"fingerprint", "fp-7"},
                                                    {"name", "Hus 7 ombyggt"},
                                                    {"sourceUrl", ""},
                                                    {"discoveredAt", "2024-01-01T00:00:00.000Z"},
                                                    {"updatedAt", "2024-06-01T00:00:00.000Z"}});
    clock.advance(5s);
    waitForLines("propertyInventoryProvider done", 2);
    ASSERT_TRUE(waitUntilHeard(2));
    // The count covers the whole test, so it also shows that the first load, which found no cache,
    // was logged as something else.
    EXPECT_EQ(log.matching("Inventory load(remote+cache-merge) companyId=A").size(), 1);
    ASSERT_EQ(heard.size(), 2);
    // The changed record keeps its place: fp-7 is still at index 7 after the merge.
    EXPECT_EQ(heard.last()[7].name, QStringLiteral("Hus 7 ombyggt"));
    EXPECT_NE(cacheFile(), written);
    EXPECT_EQ(inventoryRequests(), 14)
        << "the recomputation takes the lists of the reload that saw the change";
}

// The lists cached by an earlier run show at once when every company has one; the backend's lists
// follow without waiting for the next reload, and only they go to the compliance pass.
class CachedFirstInventoryTest : public UnchangedInventoryTest {
protected:
    // The fingerprint "cached" is unknown to the backend, so the record stays recognisable by
    // count: a merge that keeps it makes the list one longer than the backend's.
    void cacheOf(const char* companyId, const char* name) {
        const Json list = Json::array(
            {Json{{"companyId", companyId}, {"fingerprint", "cached"}, {"name", name}, {"sourceUrl", ""}}});
        awaitResult(preferences->setString(PropertyInventoryCache::storageKey(companyId),
                                           QString::fromStdString(list.dump())));
    }
    // The sizes of the lists a dependant hears until it hears one of `settled` records.
    QList<qsizetype> heardUntil(qsizetype settled) {
        QList<qsizetype> heard;
        // Small caches are read at once: the first list may be there as the listening starts.
        const auto subscription = container.listen(
            propertyInventoryProvider,
            [&](const AsyncValue<Records>& value) {
                if (!value.isLoading())
                    heard.append(value.value().size());
            },
            ListenOptions{.fireImmediately = true});
        // The test clock's turns and the sockets' events, as the event loop takes them.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // Waiting runs Qt's events but not the test clock, so each check also gives the
                // clock a turn; without it, work queued there would never come up.
                clock.advance(0ms);
                return !heard.isEmpty() && heard.last() == settled;
            },
            30000));
        // One more turn after the settled list lets the compliance pass that follows it start, as
        // the callers count passes right afterwards.
        clock.advance(0ms);
        return heard;
    }
};

TEST_F(CachedFirstInventoryTest, TheCachedListsShowFirstWhenEveryCompanyHasOne) {
    cacheOf("A", "Från förra körningen");
    cacheOf("brand", "Märkets hus");
    // First the two cached records, one for each company. Then the backend's 2000 for A join A's
    // cached one, and brand keeps its own: 2000 + 1 + 1 = 2002.
    EXPECT_EQ(heardUntil(2002), (QList<qsizetype>{2, 2002}));
    ASSERT_EQ(pass->passes.size(), 1);
    // The only pass got the settled list; had the cached lists started one, its size would be 2
    // and the hold-off would have kept the full list waiting.
    EXPECT_EQ(pass->passes[0].size(), 2002);
    EXPECT_EQ(inventoryRequests(), 1);
}

TEST_F(CachedFirstInventoryTest, WithoutACacheForEveryCompanyTheFirstListIsTheBackends) {
    cacheOf("A", "Från förra körningen");
    // Brand has no cache, so A's single cached record is not shown on its own. The first value is
    // already the merged one, 2000 + 1 = 2001.
    EXPECT_EQ(heardUntil(2001), QList<qsizetype>{2001});
    ASSERT_EQ(pass->passes.size(), 1);
    EXPECT_EQ(inventoryRequests(), 1);
}

} // namespace
} // namespace vemlok
