/*
 * Puts the search screen in front of a fake backend whose property route can be slow, failing or
 * unreachable, and checks which cards, loading circle and texts are visible. A test seeds the
 * records and faults first, opens the screen, then moves a test clock in small steps while it
 * polls the widgets. Two tests share the harness of the fixture; the last one builds a new harness
 * for each case and takes only the clock from the fixture.
 */
#include "commit_search_fixture.h"
#include "fake_backend/fault.h"
#include "fake_backend/properties_routes.h"
#include "presentation/features/search/property_card.h"
#include "presentation/features/search/property_grid.h"
#include "presentation/features/search/search_screen.h"
#include "qt_printers.h"
#include "shared/services/property/property_inventory_store.h"
#include "test_clock.h"
#include "wait_until.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

// The search screen on the real inventory, against a backend that answers slowly, with errors or not
// at all.
namespace vemlok {
namespace {

using namespace std::chrono_literals;
using test::Fault;

// The fingerprint also ends the source address, so records with different fingerprints differ in
// both. The tests compare cards by fingerprint, not by name.
PropertyWebsiteRecord property(const QString& fingerprint, const QString& name) {
    return PropertyWebsiteRecord{.companyId = QStringLiteral("c1"),
                                 .fingerprint = fingerprint,
                                 .name = name,
                                 .sourceUrl = QStringLiteral("https://example.se/") + fingerprint};
}

// Only one of the five has "tallen" in its name or fingerprint, so typing that word must narrow
// five cards to one.
const QList<PropertyWebsiteRecord> fiveProperties{
    property("aspen", "Aspen 1"), property("bjorken", "Björken 2"), property("tallen", "Tallen 3"),
    property("granen", "Granen 4"), property("eken", "Eken 5")};

class SearchScreenBackendTest : public ::testing::Test {
protected:
    // The constructor body runs after the members below are built, so the harness is ready, and
    // every test starts signed in.
    SearchScreenBackendTest() { harness.signIn(Role::admin, "c1", {"c1"}); }

    // Fills only the backend's own state, so the screen sees these records no sooner than a
    // request for them is answered.
    void putOnBackend(const QList<PropertyWebsiteRecord>& records) {
        for (const PropertyWebsiteRecord& record : records)
            harness.backend.state<test::PropertiesState>().put(record.toJson());
    }
    void keepLocally(const QList<PropertyWebsiteRecord>& records) {
        test::awaitResult(
            harness.container().read(propertyInventoryStoreProvider)->mergeLocally("c1", records));
    }
    void open() { harness.show(new SearchScreen(harness.container())); }
    void type(const QString& text) { harness.find<QLineEdit>("searchField")->setText(text); }
    bool advanceUntil(const std::function<bool()>& condition) { return test::advanceUntil(clock, condition); }

    // Gives the fingerprints of the grid's items. An empty list can mean no grid, a hidden grid or
    // a grid without items, so a test that must tell pending from empty also asks loading().
    QStringList cardNames() const {
        QStringList names;
        auto* grid = harness.find<search::PropertyGrid>("propertyGrid");
        if (!grid || !grid->isVisible())
            return names;
        for (const search::PropertyGrid::Item& item : grid->items())
            names.append(item.record.fingerprint);
        return names;
    }
    // A circle that does not exist counts as not loading, but the section itself must exist, since
    // the result of find() is used unchecked.
    bool loading() const {
        QWidget* circle = harness.find("propertySection")->findChild<QWidget*>("sectionLoading");
        return circle && circle->isVisible();
    }
    QString sectionText(const char* name) const {
        auto* label = harness.find("propertySection")->findChild<QLabel*>(name);
        return label && label->isVisible() ? label->text() : QString();
    }

    // Declared before the harness, so it is built first and outlives whatever the harness holds.
    test::TestClock clock;
    test::CommitSearchHarness harness;
};

TEST_F(SearchScreenBackendTest, ResultsAlwaysMatchTheTypedQueryWhileTheBackendIsSlow) {
    putOnBackend(fiveProperties);
    open();
    ASSERT_TRUE(advanceUntil([&] { return cardNames().size() == 5; }))
        << cardNames().join(", ").toStdString();

    // Every reload from now on takes 20 s; the inventory refreshes every 5 s.
    harness.backend.addFault("GET", "/api/properties", Fault::delayed(20s), 100);
    // Counting from here and waiting for one more request proves that a slow reload is on its way
    // before the query is typed. Without that wait the query could meet an idle inventory and the
    // test would show nothing.
    const qsizetype requestsBefore = harness.backend.requestCount();
    clock.advance(5s);
    ASSERT_TRUE(test::waitUntil([&] { return harness.backend.requestCount() > requestsBefore; }));
    type("tallen");
    // The screen draws once per turn of the event loop; from the first turn on, never the five
    // properties under the new query: loading, or the one that matches.
    QCoreApplication::processEvents();
    // Thirty steps of 200 ms move the clock by 6 s, enough to pass another 5 s refresh while the
    // new query stands.
    for (int step = 0; step < 30; ++step) {
        const QStringList shown = cardNames();
        ASSERT_TRUE(shown.isEmpty() || shown == QStringList{"tallen"}) << shown.join(", ").toStdString();
        // No cards are acceptable only together with the loading circle; a blank section would
        // look like a search without matches.
        ASSERT_TRUE(!shown.isEmpty() || loading());
        clock.advance(200ms);
        // Runs the event loop for some real milliseconds, so that answers and redraws can come in
        // between two steps.
        QTest::qWait(10);
    }
    // The loop also accepts loading from start to end, so this makes sure that the match does
    // appear.
    EXPECT_TRUE(test::waitUntil([&] { return cardNames() == QStringList{"tallen"}; }));
}

TEST_F(SearchScreenBackendTest, AFirstLoadThatIsPendingShowsLoadingForEveryQuery) {
    putOnBackend(fiveProperties);
    // Added before the screen opens, so the very first load is held up and there are no earlier
    // records to fall back on.
    harness.backend.addFault("GET", "/api/properties", Fault::delayed(20s), 100);
    open();
    EXPECT_TRUE(test::waitUntil([&] { return loading(); }));
    EXPECT_TRUE(cardNames().isEmpty());
    type("tallen");
    test::giveTimeToAppear(); // nothing marks a query that wrongly ends the loading
    EXPECT_TRUE(loading());
    EXPECT_TRUE(cardNames().isEmpty());
}

TEST_F(SearchScreenBackendTest, AFailedBackendShowsTheLocalCopyOrTheFailureInSwedishNeverAnEndlessSpinner) {
    // In each case below either the notice or the error is filled, never both: the notice goes
    // with cards from the local copy, the error with an empty section.
    struct Case {
        const char* name;
        Fault fault;
        bool localCopy;
        QStringList cards;
        QString notice;
        QString error;
    };
    const Case cases[] = {
        {"503 without a copy",
         Fault::withStatus(503),
         false,
         {},
         {},
         "Kunde inte läsa resultat: servern svarade med ett fel (status 503)"},
        {"503 with a copy",
         Fault::withStatus(503),
         true,
         {"eken", "tallen"},
         "Kunde inte hämta fastigheterna från servern: servern svarade med ett fel (status 503). "
         "Visar den sparade kopian.",
         {}},
        {"404 with a copy",
         Fault::withStatus(404),
         true,
         {"eken", "tallen"},
         "Kunde inte hämta fastigheterna från servern: servern svarade med ett fel (status 404). "
         "Visar den sparade kopian.",
         {}},
        {"dropped connections without a copy",
         Fault::dropConnection(),
         false,
         {},
         {},
         "Kunde inte läsa resultat: ingen anslutning till servern"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case keeps the faults and the local copy of one case out of the
        // next.
        test::CommitSearchHarness run;
        run.signIn(Role::admin, "c1", {"c1"});
        if (c.localCopy)
            test::awaitResult(
                run.container()
                    .read(propertyInventoryStoreProvider)
                    ->mergeLocally("c1", {property("eken", "Eken 5"), property("tallen", "Tallen 3")}));
        run.backend.addFault("GET", "/api/properties", c.fault, 1000);
        run.show(new SearchScreen(run.container()));
        // Gathers everything the user sees into one tuple: cards, notice, error. A missing or
        // hidden label counts as an empty text, so a text left standing beside the right cards
        // still fails the comparison.
        const auto state = [&] {
            auto* section = run.find("propertySection");
            const auto* error = section->findChild<QLabel*>("errorState");
            const auto* notice = section->findChild<QLabel*>("propertyNotice");
            QStringList names;
            if (auto* grid = run.find<search::PropertyGrid>("propertyGrid"); grid && grid->isVisible())
                for (const search::PropertyGrid::Item& item : grid->items())
                    names.append(item.record.fingerprint);
            return std::tuple(names, notice && notice->isVisible() ? notice->text() : QString(),
                              error && error->isVisible() ? error->text() : QString());
        };
        const auto expected = std::tuple(c.cards, c.notice, c.error);
        // Through the three retries (300, 600 and 1200 ms) and a few refreshes after them.
        test::advanceUntil(clock, [&] { return state() == expected; });
        // The wait above may run out without a match. Comparing the three parts one by one then
        // tells which of them is wrong.
        EXPECT_EQ(std::get<0>(state()), c.cards);
        EXPECT_EQ(std::get<1>(state()), c.notice);
        EXPECT_EQ(std::get<2>(state()), c.error);
        // And it stays so across the next refreshes and their retries.
        for (int step = 0; step < 60; ++step) {
            // Sixty steps of 200 ms make 12 s, room for two refreshes at 5 s intervals and the 2.1
            // s of retries (300 + 600 + 1200 ms) that follow a failure.
            clock.advance(200ms);
            QTest::qWait(5);
            ASSERT_EQ(state(), expected) << "at step " << step;
        }
    }
}

} // namespace
} // namespace vemlok
