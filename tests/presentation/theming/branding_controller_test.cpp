/*
 * Checks how the branding controller loads, refreshes, imports, saves, reorders and deletes a
 * company's colours and logo. Signing in through the role provider makes the controller load that
 * company's record from an in-memory store, and the outcome is read back through the state
 * provider and, in some tests, the theme. The store can fail, refuse writes or hold a load open,
 * and the importer returns a preset result. Time is driven by the test clock, so the periodic
 * reload and waiting continuations run when a test advances it.
 */
#include "await.h"
#include "core/async/task.h"
#include "core/json/json_errors.h"
#include "core/providers/provider_container.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/theming/app_theme.h"
#include "presentation/theming/branding_controller.h"
#include "qt_printers.h"
#include "shared/services/branding/branding_config_store.h"
#include "shared/services/branding/branding_import_service.h"
#include "shared/services/branding/branding_source_config.h"
#include "test_clock.h"

#include <gtest/gtest.h>

#include <map>

using namespace std::chrono_literals;

namespace vemlok {
namespace {

using test::awaitResult;

BrandingSourceConfig record(const QString& companyId, QStringList palette,
                            std::optional<QString> logoUrl = std::nullopt) {
    return BrandingSourceConfig{.companyId = companyId,
                                .companyName = companyId,
                                .websiteUrl = "https://" + companyId + ".example",
                                .paletteHex = std::move(palette),
                                .logoUrl = std::move(logoUrl),
                                .lastFetched = std::nullopt};
}

// Records in memory; a company's loads can be held until the test releases them.
class MemoryBrandingStore final : public BrandingConfigStore {
public:
    // The call is logged before it can fail, so failed loads count in loads too. A gate is taken
    // out of the map before the wait, which makes it hold one load and let later ones through. The
    // record is looked up after the gate opens, so the caller gets what is stored at release time,
    // not at call time.
    Task<std::optional<BrandingSourceConfig>> load(QString companyId) override {
        loads += companyId;
        if (failing)
            throw std::runtime_error("store unavailable");
        if (const auto held = m_held.find(companyId); held != m_held.end()) {
            const TaskSource<void> gate = held->second;
            m_held.erase(held);
            co_await gate.task();
        }
        co_return find(companyId);
    }
    Task<QList<BrandingSourceConfig>> loadAll() override { return makeReadyTask(records); }
    // Not a coroutine, so a refusal is thrown by the call itself and not carried by the returned
    // task. Removing before appending keeps one record per company and moves an updated one to the
    // end of the list.
    Task<void> upsert(BrandingSourceConfig config) override {
        if (refusing)
            throw std::runtime_error("refused");
        records.removeIf([&config](const auto& stored) { return stored.companyId == config.companyId; });
        records += config;
        return makeReadyTask();
    }
    Task<void> remove(QString companyId) override {
        records.removeIf([&companyId](const auto& stored) { return stored.companyId == companyId; });
        return makeReadyTask();
    }

    // The next load of the company waits for the returned gate.
    TaskSource<void> hold(const QString& companyId) { return m_held[companyId] = TaskSource<void>(); }

    std::optional<BrandingSourceConfig> find(const QString& companyId) const {
        for (const auto& stored : records) {
            if (stored.companyId == companyId)
                return stored;
        }
        return std::nullopt;
    }

    QList<BrandingSourceConfig> records;
    QStringList loads;
    bool failing = false;
    bool refusing = false;

private:
    // Gates by company id. Copies of a TaskSource share their state, so setting the value on the
    // copy a test got from hold resumes the load that waits on this one.
    std::map<QString, TaskSource<void>> m_held;
};

class FixedImportService final : public BrandingImportService {
public:
    Task<BrandingImportResult> fromWebsite(QString websiteUrl, std::stop_token) override {
        requested += websiteUrl;
        return makeReadyTask(result);
    }
    // Until a test fills it in, the result has no colours, which fetchSource answers with
    // NoBrandingColors.
    BrandingImportResult result;
    QStringList requested;
};

RbacContextPtr contextOf(Role role, const QString& companyId) {
    return std::make_shared<const RbacContext>(RbacContext{
        .role = role, .companyId = companyId, .companyIds = {companyId}, .permittedPropertyIds = {}});
}

class BrandingControllerTest : public ::testing::Test {
protected:
    BrandingState state() { return m_container.read(brandingStateProvider); }
    std::shared_ptr<BrandingController> controller() {
        return m_container.read(brandingStateProvider.notifier());
    }
    // The role change starts the load; settle then lets it finish. Advancing by 0 ms runs what is
    // due without bringing the minute timer any closer to its next tick.
    void signIn(Role role, const QString& companyId) {
        m_container.read(rbacProvider.notifier())->setState(contextOf(role, companyId));
        settle();
    }
    // Runs the continuations of loads whose record has arrived.
    void settle() { m_clock.advance(0ms); }

    // The order of these members matters: the container's overrides use the store and importer, so
    // both must be built first, and the container is destroyed before the clock that its timer
    // runs on.
    test::TestClock m_clock;
    std::shared_ptr<MemoryBrandingStore> m_store = std::make_shared<MemoryBrandingStore>();
    std::shared_ptr<FixedImportService> m_importer = std::make_shared<FixedImportService>();
    ProviderContainer m_container{{brandingConfigStoreProvider.overrideWithValue(m_store),
                                   brandingImportServiceProvider.overrideWithValue(m_importer)}};
};

TEST_F(BrandingControllerTest, SignedOutLoadsTheDefaultCompanyAndWithoutARecordGetsAnEmptyPalette) {
    const BrandingState branding = state();
    EXPECT_EQ(m_store->loads, QStringList({"company_stub"}));
    // A company without a record still becomes the shown company, with an empty palette, so the
    // theme below uses its fallback colours.
    EXPECT_EQ(branding, (BrandingState{.palette = {}, .logoUrl = {}, .companyId = "company_stub"}));

    const AppThemeData theme = m_container.read(appThemeProvider);
    EXPECT_EQ(theme.light.scheme.primary.rgba(), 0xFFFF5722u);
    EXPECT_EQ(theme.light.scheme.onPrimary.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(theme.dark.scheme.primary.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(theme.dark.scheme.onPrimary.rgba(), 0xFF000000u);
}

TEST_F(BrandingControllerTest, PaletteTextsAreReadAsColours) {
    // Of these texts, those with # and six digits become opaque. The others are read as a plain
    // ARGB number: #80FF0000 brings its own alpha, 00ff00 without the # ends up with alpha 0, and
    // #fff is 0x00000FFF, not white.
    m_store->records = {
        record("A", {"#80FF0000", "#ff0000", "00ff00", "#0000ff", "#fff"}, "https://a.example/logo.png")};
    signIn(Role::forvaltare, "A");

    const BrandingState branding = state();
    QList<QRgb> colours;
    for (const QColor& colour : branding.palette)
        colours += colour.rgba();
    EXPECT_EQ(colours, QList<QRgb>({0x80FF0000, 0xFFFF0000, 0x0000FF00, 0xFF0000FF, 0x00000FFF}));
    EXPECT_EQ(branding.logoUrl, "https://a.example/logo.png");
    EXPECT_EQ(branding.companyId, "A");
    EXPECT_EQ(m_container.read(appThemeProvider).light.scheme.primary.rgba(), 0x80FF0000u);
}

TEST_F(BrandingControllerTest, UnreadablePaletteFailsTheLoadAndKeepsTheState) {
    const BrandingState before = state();
    for (const QString& unreadable : {QString("#12345z"), QString("#"), QString("#ff 000")}) {
        m_store->records = {record("B", {"#00ff00", unreadable})};
        // One bad text fails the whole load even though #00ff00 before it is readable. The current
        // company has moved to B by then while the state has not, so from the second round on B is
        // already current and the load has to be forced to run again.
        auto load = controller()->loadForCompany("B", {.force = true});
        EXPECT_THROW(awaitResult(std::move(load)), FormatError) << qPrintable(unreadable);
        EXPECT_EQ(state(), before);
        EXPECT_EQ(controller()->currentCompanyId(), "B");
    }
}

TEST_F(BrandingControllerTest, AFailedLoadIsOnlyRetriedWhenForced) {
    // Reading the state first makes sure the controller exists and has shown the default company,
    // so the sign-in below reaches it as a change.
    state();
    m_store->failing = true;
    signIn(Role::forvaltare, "A");
    m_store->failing = false;
    m_store->records = {record("A", {"#123456"})};

    // The failed load has already made A the current company, so an unforced call for A does
    // nothing even though the store works again and has a record.
    awaitResult(controller()->loadForCompany("A"));
    EXPECT_EQ(state().companyId, "company_stub");
    awaitResult(controller()->loadForCompany("A", {.force = true}));
    EXPECT_EQ(state().companyId, "A");
}

TEST_F(BrandingControllerTest, ASlowLoadOfAnEarlierCompanyDoesNotOverrideTheLaterOne) {
    m_store->records = {record("A", {"#aa0000"}), record("B", {"#0000bb"})};
    state();
    // The gates must be in place before the sign-ins, or both loads would finish at once and in
    // order.
    TaskSource<void> slowA = m_store->hold("A");
    TaskSource<void> slowB = m_store->hold("B");
    signIn(Role::forvaltare, "A");
    signIn(Role::forvaltare, "B");

    slowB.setValue();
    settle();
    EXPECT_EQ(state().companyId, "B");
    // A's record arrives last, when B is current, so its result has to be dropped instead of
    // replacing B's palette.
    slowA.setValue();
    settle();
    EXPECT_EQ(state().companyId, "B");
    EXPECT_EQ(state().palette, QList<QColor>({QColor(0x00, 0x00, 0xbb)}));
}

TEST_F(BrandingControllerTest, TimerReloadsEveryMinuteExceptForPrivateCustomers) {
    state();
    signIn(Role::forvaltare, "A");
    m_store->loads.clear();
    // Each tick loads A again although A is already the current company, so the timer is not
    // stopped by the check that skips unforced repeats.
    m_clock.advance(60s);
    m_clock.advance(60s);
    EXPECT_EQ(m_store->loads, QStringList({"A", "A"}));

    signIn(Role::privatkund, "P");
    // A new context object with the same role and company starts no second load. The single P in
    // the list comes from the first of these sign-ins, and the three minutes after it add nothing.
    signIn(Role::privatkund, "P");
    m_clock.advance(180s);
    EXPECT_EQ(m_store->loads, QStringList({"A", "A", "P"}));
}

TEST_F(BrandingControllerTest, TimerStopsWithTheContainer) {
    state();
    {
        // Both containers log into the same store. A timer that outlived the inner one would add
        // its own two loads in the 120 seconds, making four entries instead of two.
        ProviderContainer container{{brandingConfigStoreProvider.overrideWithValue(m_store),
                                     brandingImportServiceProvider.overrideWithValue(m_importer)}};
        container.read(brandingStateProvider);
    }
    m_store->loads.clear();
    m_clock.advance(120s);
    EXPECT_EQ(m_store->loads, QStringList({"company_stub", "company_stub"})); // the fixture's container only
}

// What a page gives is only looked at until it is saved: nothing is stored or shown before, a page
// without colours gives nothing to save, and the company keeps the name it has.
TEST_F(BrandingControllerTest, FetchedBrandingIsStoredAndShownOnlyWhenSaved) {
    signIn(Role::forvaltare, "A");
    EXPECT_THROW(awaitResult(controller()->fetchSource("X", "", "https://x.example")), NoBrandingColors);
    EXPECT_EQ(m_importer->requested, QStringList({"https://x.example"}));

    m_importer->result = {.colors = {"#e30613", "#ffffff"}, .logoUrl = "https://x.example/logo.svg"};
    const BrandingSourceConfig found = awaitResult(controller()->fetchSource("X", "", "https://x.example"));
    // With no name given and no record stored, the company id serves as the name.
    EXPECT_EQ(found.companyName, "X");
    EXPECT_EQ(found.paletteHex, QStringList({"#e30613", "#ffffff"}));
    EXPECT_TRUE(found.lastFetched.has_value());
    EXPECT_FALSE(m_store->find("X"));
    EXPECT_EQ(state().companyId, "A");

    awaitResult(controller()->saveSource(found));
    ASSERT_TRUE(m_store->find("X"));
    EXPECT_EQ(m_store->find("X")->paletteHex, QStringList({"#e30613", "#ffffff"}));
    // Saving also makes the saved company the shown one, even though the user is signed in for A.
    EXPECT_EQ(state().companyId, "X");
    EXPECT_EQ(state().logoUrl, "https://x.example/logo.svg");
    EXPECT_EQ(m_container.read(appThemeProvider).light.scheme.primary.rgba(), 0xFFE30613u);

    BrandingSourceConfig named = record("Y", {"#000000"});
    named.companyName = "Ystad AB";
    m_store->records += named;
    // An empty name argument keeps the name in the stored record, and a name that is given wins
    // over it.
    EXPECT_EQ(awaitResult(controller()->fetchSource("Y", "", "https://y.example")).companyName, "Ystad AB");
    EXPECT_EQ(awaitResult(controller()->fetchSource("Y", "Ystad Nya AB", "https://y.example")).companyName,
              "Ystad Nya AB");
}

TEST_F(BrandingControllerTest, ASaveTheStoreRefusesChangesNothing) {
    signIn(Role::forvaltare, "A");
    m_store->refusing = true;
    EXPECT_ANY_THROW(awaitResult(controller()->saveSource(record("A", {"#e30613"}))));
    EXPECT_ANY_THROW(awaitResult(controller()->saveSource(record("A", {}))));
    EXPECT_EQ(state(), (BrandingState{.palette = {}, .logoUrl = {}, .companyId = "A"}));

    m_store->refusing = false;
    m_store->records += record("A", {"#00ff00"});
    m_store->refusing = true;
    // The stored palette must stay as it was: red may not be left at the front when the write
    // fails.
    EXPECT_ANY_THROW(awaitResult(controller()->prioritizeColor(QColor(255, 0, 0), "A")));
    EXPECT_EQ(m_store->find("A")->paletteHex, QStringList({"#00ff00"}));
    // The store still refuses here, yet the error is NoBrandingColors, so an empty palette is
    // turned down before any write is tried.
    EXPECT_THROW(awaitResult(controller()->saveSource(record("A", {}))), NoBrandingColors);
}

TEST_F(BrandingControllerTest, PrioritizedColourGoesFirstAndIsShownForTheCurrentCompany) {
    m_store->records = {record("A", {"#00ff00", "#ff0000", "#FF0000"}), record("B", {"#0000ff", "#00ff00"})};
    signIn(Role::forvaltare, "A");

    awaitResult(controller()->prioritizeColor(QColor(255, 0, 0), "A"));
    // The upper-case copy is the same colour: it goes too.
    EXPECT_EQ(m_store->find("A")->paletteHex, QStringList({"#ff0000", "#00ff00"}));
    EXPECT_EQ(state().palette.first(), QColor(255, 0, 0));

    // Alpha is ignored: half-transparent green matches the stored #00ff00 and is written back
    // without its alpha. B is not the current company, so only its record changes and A stays on
    // screen.
    awaitResult(controller()->prioritizeColor(QColor::fromRgba(0x8000ff00), "B"));
    EXPECT_EQ(m_store->find("B")->paletteHex, QStringList({"#00ff00", "#0000ff"}));
    EXPECT_EQ(state().companyId, "A");

    // A company without a record is left alone; no record is created just to hold the colour.
    awaitResult(controller()->prioritizeColor(QColor(1, 2, 3), "none"));
    EXPECT_FALSE(m_store->find("none"));
}

TEST_F(BrandingControllerTest, DeletingClearsTheStateOnlyForTheCurrentCompany) {
    m_store->records = {record("A", {"#00ff00"}), record("B", {"#0000ff"})};
    signIn(Role::forvaltare, "A");

    awaitResult(controller()->deleteSource("B"));
    EXPECT_FALSE(m_store->find("B"));
    EXPECT_EQ(state().companyId, "A");

    awaitResult(controller()->deleteSource("A"));
    // Deleting the current company leaves no company at all, unlike a company that merely lacks a
    // record, which keeps its id in the state.
    EXPECT_EQ(state(), BrandingState{});
    EXPECT_EQ(controller()->currentCompanyId(), std::nullopt);
}

} // namespace
} // namespace vemlok
