/*
 * Drives the whole search screen in a harness window and reads the result back from widgets found
 * by object name. The property inventory and the document repository are replaced by values held
 * in memory, while commits still come from the fake backend. A test usually fills the inventory,
 * signs in and opens the screen; opening, typing and choosing a filter each end in settle(), which
 * waits for the loading circles to go. A test that changes the inventory under an open screen
 * invalidates its provider to have the list read again.
 */
#include "../../window_width_check.h"
#include "commit_search_fixture.h"
#include "data/repositories/repository_providers.h"
#include "domain/entities/document.h"
#include "domain/repositories/document_repository.h"
#include "presentation/features/commit/latest_commits_provider.h"
#include "presentation/features/search/pending_search_property.h"
#include "presentation/features/search/property_card.h"
#include "presentation/features/search/property_grid.h"
#include "presentation/features/search/property_search.h"
#include "presentation/features/search/search_screen.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/session_context.h"
#include "screenshots.h"
#include "wait_until.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

using namespace std::chrono_literals;
using Records = QList<PropertyWebsiteRecord>;
using search::PropertyCard;

// The company is the one that the tests sign in to.
PropertyWebsiteRecord property(const QString& fingerprint, const QString& name) {
    return PropertyWebsiteRecord{
        .companyId = "c1", .fingerprint = fingerprint, .name = name, .sourceUrl = ""};
}

// One document for every query.
class OneDocument final : public DocumentRepository {
public:
    // The query is not looked at and the task is already finished, so the document section has an
    // entry for whatever a test types, without a request. The document carries no text, so its
    // subtitle ends with the property.
    Task<QList<Document>> searchFiltered(QString) override {
        return makeReadyTask(QList<Document>{Document{.id = UniqueId("d1"),
                                                      .companyId = UniqueId("c1"),
                                                      .propertyId = UniqueId("P1"),
                                                      .type = DocumentType::ovk,
                                                      .filePath = "C:\\docs\\ovk.pdf"}});
    }
};

class SearchScreenTest : public ::testing::Test {
protected:
    // Keeps the pointer so that a test can hide and show the screen later. The tests sign in
    // first, so the screen is built for the right role from the start.
    void open(QSize size = {1280, 800}) {
        screen = new SearchScreen(harness.container());
        harness.show(screen, size);
        settle();
    }
    // Lets the screen take in what changed, in a few turns of the event loop, and the requests it
    // started answer: until no section is loading any more.
    void settle() {
        // These turns come before the wait because a reload that has not begun shows no circle
        // yet, and the wait would then end at once.
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        EXPECT_TRUE(test::waitUntil([&] {
            const auto circles = harness.window()->findChildren<QWidget*>("sectionLoading");
            // A window without circles passes too, and hidden ones are ignored, so sections that
            // the filter has put away do not hold up the test.
            return std::none_of(circles.begin(), circles.end(), [](QWidget* c) { return c->isVisible(); });
        }));
    }
    // Replaces the whole text in one go, so the screen sees one change and not one for each
    // letter.
    void type(const QString& text) {
        harness.find<QLineEdit>("searchField")->setText(text);
        settle();
    }
    // Sets the provider directly instead of using the filter button, so it does not depend on the
    // button being visible.
    void chooseFilter(SearchFilter filter) {
        harness.container().read(searchFilterProvider.notifier())->setState(filter);
        settle();
    }
    // False both for a widget that does not exist and for one that is hidden, itself or through a
    // parent. Tests that expect false accept either.
    bool shown(const char* name) const {
        QWidget* widget = harness.find(name);
        return widget && widget->isVisible();
    }
    QString titleOf(const char* section) const {
        return harness.find(section)->findChild<QLabel*>("sectionTitle")->text();
    }
    // An empty result means that no empty-state text is visible, whether the label is missing or
    // only hidden.
    QString emptyTextOf(const char* section) const {
        auto* label = harness.find(section)->findChild<QLabel*>("emptyState");
        return label && label->isVisible() ? label->text() : QString();
    }
    // These are the card widgets that exist right now, which in a long list are far fewer than the
    // records. The grid must exist.
    QList<PropertyCard*> cards() const { return harness.find<search::PropertyGrid>("propertyGrid")->cards(); }

    // Read by the override below each time the provider is built, so a test can fill it after the
    // fixture is constructed. It is declared before the harness and so outlives it.
    Records inventory;
    test::CommitSearchHarness harness{
        {propertyInventoryProvider.overrideWith([this](Ref&) { return makeReadyTask(inventory); }),
         documentRepositoryProvider.overrideWithValue(std::make_shared<OneDocument>())}};
    // Null until open() has run.
    SearchScreen* screen = nullptr;
};

TEST_F(SearchScreenTest, SectionsFollowTheFilterAndTheQuery) {
    inventory = {property("p1", "Hus A")};
    harness.signIn(Role::admin, "c1");
    open();
    // The commit title is compared only where the commit section is expected, so it is left empty
    // in the other rows.
    struct Case {
        SearchFilter filter;
        const char* query;
        bool properties;
        bool commits;
        bool documents;
        const char* commitTitle;
    };
    // Under the property and apartment filters commits need a query, while the commit filter also
    // lists the latest ones without it. Documents appear only with a query. Three blanks count as
    // no query here.
    const Case cases[] = {
        {SearchFilter::property, "", true, false, false, ""},
        {SearchFilter::property, "   ", true, false, false, ""},
        {SearchFilter::property, "hus", true, true, true, "Relaterade commits"},
        {SearchFilter::apartment, "hus", true, true, true, "Relaterade commits"},
        {SearchFilter::commit, "", false, true, false, "Senaste commits"},
        {SearchFilter::commit, "hus", false, true, true, "Relaterade commits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 '%2'").arg(searchFilterLabel(c.filter), c.query).toStdString());
        chooseFilter(c.filter);
        type(c.query);
        EXPECT_EQ(shown("propertySection"), c.properties);
        EXPECT_EQ(shown("commitSection"), c.commits);
        EXPECT_EQ(shown("documentSection"), c.documents);
        if (c.commits) {
            EXPECT_EQ(titleOf("commitSection"), c.commitTitle);
        }
        // The hint stands only below the properties listed without a query; blanks keep the clear button.
        EXPECT_EQ(shown("searchHint"), c.properties && QString(c.query).trimmed().isEmpty());
        EXPECT_EQ(shown("clearSearch"), !QString(c.query).isEmpty());
    }
}

TEST_F(SearchScreenTest, HeadingsAndEmptyTextsOfThePropertySection) {
    inventory = {property("p1", "Hus A")};
    harness.signIn(Role::forvaltare, "c1");
    open();
    EXPECT_EQ(titleOf("propertySection"), "Ditt bestånd");
    EXPECT_EQ(cards().size(), 1);

    // The one record in the inventory is a property and not an apartment, so this filter leaves
    // the section empty although the inventory is not.
    chooseFilter(SearchFilter::apartment);
    EXPECT_EQ(titleOf("propertySection"), "Dina lägenheter");
    EXPECT_EQ(emptyTextOf("propertySection"), "Inga lägenheter att visa just nu.");

    // The backend was given no commits, so the commit section has to show its own empty text while
    // the document still appears.
    type("hus");
    EXPECT_EQ(titleOf("propertySection"), "Matchande lägenheter");
    EXPECT_EQ(emptyTextOf("commitSection"), "Inga commits matchade din sökning.");
    auto* document = harness.find("documentSection")->findChild<QLabel*>("documentSubtitle");
    ASSERT_TRUE(document);
    EXPECT_EQ(document->text(), "ovk.pdf - Fastighet: P1");

    // The button must clear both the shared query and the text in the field. If only one were
    // cleared, the field and the results would disagree.
    harness.find<QToolButton>("clearSearch")->click();
    settle();
    EXPECT_EQ(harness.container().read(searchQueryProvider), "");
    EXPECT_TRUE(harness.find<QLineEdit>("searchField")->text().isEmpty());
}

TEST_F(SearchScreenTest, EntriesOfTheQueryReplaceTheNewestOnes) {
    // Listed oldest first, so the expected order of "new" before "old" has to come from sorting by
    // day.
    harness.onBackend({{.id = "old", .day = 1, .component = "Filterbyte"},
                       {.id = "new", .day = 2, .component = "Takbyte"}});
    harness.signIn(Role::admin, "c1");
    open();
    chooseFilter(SearchFilter::commit);
    // Keeps the order in which the tiles are found, so comparing the list checks the order as well
    // as the entries.
    auto tiles = [&] {
        QStringList ids;
        for (QWidget* tile : harness.find("commitSection")->findChildren<QWidget*>("commitTile"))
            ids.append(tile->property("commitId").toString());
        return ids;
    };
    // Polls instead of comparing once, because the entries come from the backend.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tiles() == QStringList({"new", "old"}); }));
    // Found in "Takbyte" but not in "Filterbyte", so one of the two entries has to go.
    type("tak");
    EXPECT_TRUE(QTest::qWaitFor([&] { return tiles() == QStringList{"new"}; }));
}

TEST_F(SearchScreenTest, ASectionKeepsItsEntriesWhileReloadingAndShowsAFailureAlone) {
    harness.onBackend({{.id = "e1"}});
    harness.signIn(Role::admin, "c1");
    inventory = {property("p1", "Hus A")};
    open();
    chooseFilter(SearchFilter::commit);
    const auto tileCount = [&] {
        return harness.find("commitSection")->findChildren<QWidget*>("commitTile").size();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return tileCount() == 1; }));

    // Added after the first entries are in, so only the reload is held up and there is something
    // to keep on the screen meanwhile.
    harness.backend.addFault("GET", "/api/zevivov", test::Fault::delayed(1500ms));
    // Counts just the reads of commits, so requests for other data cannot be taken for the reload.
    const auto reads = [&] {
        return std::ranges::count_if(harness.backend.requests(), [](const test::ReceivedRequest& request) {
            return request.method == u"GET" && request.path == u"/api/zevivov";
        });
    };
    const auto readsBefore = reads();
    harness.container().invalidate(latestZevivovProvider);
    // The reload is under way at the backend before the search below is typed.
    ASSERT_TRUE(test::waitUntil([&] { return reads() > readsBefore; }));
    settle();
    // Makes sure that the reload is still pending. Had it finished already, the two checks below
    // would say nothing about reloading.
    ASSERT_TRUE(harness.container().read(latestZevivovProvider).isLoading());
    EXPECT_FALSE(shown("sectionLoading"));
    EXPECT_EQ(tileCount(), 1);

    // The slow reload has already reached the backend, so this failure is met by the requests that
    // follow, the search among them.
    harness.backend.addFault("GET", "/api/zevivov", test::Fault::withStatus(500), 10);
    type("filter");
    // Set inside the polling condition and used after it, so the checks below look at the very
    // label that ended the wait.
    QLabel* error = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        return (error = harness.find("commitSection")->findChild<QLabel*>("errorState")) != nullptr;
    }));
    // Only the fixed beginning is compared; the cause comes after it.
    EXPECT_TRUE(error->text().startsWith("Kunde inte läsa resultat: "));
    // The documents are still listed: a failure in one section leaves the others alone.
    EXPECT_TRUE(shown("documentTile"));
}

TEST_F(SearchScreenTest, APrivateAccountIsLockedToOneActivePropertyAndPushesItOnce) {
    // Deliberately not in alphabetical order. The account must end up on "b", the first in the
    // list, and not on "a", the first by name.
    inventory = {property("b", "Björkvägen 2"), property("a", "Aspvägen 1"), property("c", "Cedervägen 3")};
    int pushes = 0;
    const auto session =
        harness.container().listen(sessionContextProvider, [&](const SessionContextState&) { ++pushes; });
    harness.container().read(sessionContextProvider.notifier())->setProperty("gone");
    // Setting "gone" above was itself a change of the session, so the count starts again from zero
    // before the screen has anything to correct.
    pushes = 0;
    harness.signIn(Role::privatkund, "c1");
    open();
    // All three names contain this, so the list keeps its cards while the screen works through two
    // more changes. Neither may push the property again.
    type("vägen");
    type("");

    EXPECT_EQ(harness.container().read(sessionContextProvider).propertyId, "b");
    EXPECT_EQ(pushes, 1);
    int active = 0;
    for (PropertyCard* card : cards()) {
        SCOPED_TRACE(card->fingerprint().toStdString());
        EXPECT_EQ(card->isSelected(), card->fingerprint() == "b");
        EXPECT_EQ(card->isLocked(), card->fingerprint() != "b");
        // Counts the badges over all cards, so that a second active card would be caught as well
        // as a missing one.
        active += card->findChild<QLabel*>("activeBadge") ? 1 : 0;
        if (card->isLocked()) {
            EXPECT_EQ(card->lockText(), "Lås upp genom att överföra bort din nuvarande fastighet.");
        }
    }
    EXPECT_EQ(cards().size(), 3);
    EXPECT_EQ(active, 1);
    EXPECT_EQ(titleOf("propertySection"), "Dina fastigheter");
    EXPECT_FALSE(shown("searchFilterButton"));
    EXPECT_FALSE(shown("quickActions"));
    EXPECT_TRUE(shown("privateTransferCard"));
    // Adding a property is offered only to an account that has none, as the next test shows.
    EXPECT_FALSE(shown("privateAddProperty"));
}

TEST_F(SearchScreenTest, APrivateAccountWithoutPropertiesIsOfferedToAddOne) {
    // The inventory stays empty, which is what brings up the offer to add a property.
    harness.signIn(Role::privatkund, "c1");
    open();
    EXPECT_TRUE(shown("privateAddProperty"));
    EXPECT_TRUE(shown("privateTransferCard"));
    EXPECT_TRUE(harness.find<QLabel>("privateTransferText")->text().startsWith("Har du fått en kod"));
}

TEST_F(SearchScreenTest, QuickActionsStandInARowOnWideWindowsAndOnlyForRolesThatCreate) {
    harness.signIn(Role::forvaltare, "c1");
    open({1000, 700});
    // The buttons stand side by side when they have the same y; once stacked, their y values
    // differ.
    const auto row = [&] {
        return harness.find("quickAddProperty")->y() == harness.find("quickNewCommit")->y();
    };
    EXPECT_TRUE(shown("quickActions"));
    EXPECT_TRUE(row());
    harness.window()->resize(700, 700);
    settle();
    EXPECT_FALSE(row());

    // Signs in with another role while the screen is open, so the actions must go without the
    // screen being built again.
    harness.signIn(Role::fastighetsskotare, "c1");
    settle();
    EXPECT_FALSE(shown("quickActions"));
}

TEST_F(SearchScreenTest, TheGridHasColumnsByWindowSizeAndCardsOnlyForRowsInView) {
    // The numbers are padded to four digits, as in "Hus 0007", so sorting by name gives the same
    // order as counting.
    for (int i = 0; i < 5000; ++i)
        inventory.append(
            property(QStringLiteral("f%1").arg(i), QStringLiteral("Hus %1").arg(i, 4, 10, QChar('0'))));
    harness.signIn(Role::admin, "c1");
    struct Case {
        QSize window;
        int columns;
    };
    const Case cases[] = {{{1000, 700}, 3}, {{800, 700}, 2}, {{800, 500}, 1}};
    open(cases[0].window);
    // Every name contains this, so the list stays at 5000 records while it is being searched.
    type("hus");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        // Resizes the same screen rather than opening a new one, so the grid has to change its
        // columns and cards in place.
        harness.window()->resize(c.window);
        settle();
        EXPECT_EQ(harness.find<search::PropertyGrid>("propertyGrid")->columns(), c.columns);
        EXPECT_GT(cards().size(), 0);
        // Three rows of cards are the most that may exist, for example nine in three columns, out
        // of 5000 records.
        EXPECT_LE(cards().size(), 3 * c.columns);
    }
    auto* page = harness.find<QScrollArea>("searchPage");
    // Taken at the top of the page. Half-way down, another card must come first; otherwise the
    // rows that scrolled out of view were kept.
    const QString firstInView = cards().first()->fingerprint();
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum() / 2);
    settle();
    EXPECT_NE(cards().first()->fingerprint(), firstInView);
    // The last case left the grid with one column, so three rows are three cards.
    EXPECT_LE(cards().size(), 3);
}

TEST_F(SearchScreenTest, CardsListedWhileThePageWasHiddenAppearWhenItIsShownAgain) {
    inventory = {property("p1", "Hus A"), property("p2", "Hus B")};
    harness.signIn(Role::admin, "c1");
    open();
    // Another tab covers the page while its list changes; coming back must not show an empty grid.
    screen->hide();
    // Only "Hus B" matches, so the list shrinks from two cards to one while the screen is hidden
    // and cannot lay them out in view.
    type("hus b");
    screen->show();
    settle();
    ASSERT_EQ(cards().size(), 1);
    EXPECT_EQ(cards().first()->fingerprint(), "p2");
}

TEST_F(SearchScreenTest, APendingPropertyOpensItsDetailsOnceWhenItIsInTheInventory) {
    inventory = {property("p1", "Hus A")};
    harness.signIn(Role::admin, "c1");
    // Set before the screen opens, so the screen has to pick up a value that was already waiting
    // and not only a later change.
    harness.container().read(pendingSearchPropertyProvider.notifier())->setState(QStringLiteral("p2"));
    const auto sheets = [&] {
        return harness.window()->findChildren<QWidget*>("propertyDetailSheet").size();
    };
    open();
    // Not in the inventory yet: it stays pending.
    EXPECT_EQ(sheets(), 0);
    EXPECT_EQ(harness.container().read(pendingSearchPropertyProvider), QStringLiteral("p2"));

    // Invalidating the provider makes it read the longer list, and the waiting property can then
    // be found.
    inventory.append(property("p2", "Hus B"));
    harness.container().invalidate(propertyInventoryProvider);
    settle();
    EXPECT_EQ(sheets(), 1);
    // Opening the sheet clears the pending id. That is why the second reload below finds nothing
    // to open and the count stays at one.
    EXPECT_EQ(harness.container().read(pendingSearchPropertyProvider), std::nullopt);
    harness.container().invalidate(propertyInventoryProvider);
    settle();
    EXPECT_EQ(sheets(), 1);
}

// Pictures of the screen for a look by eye; written only when VEMLOK_SCREENSHOT_DIR names a folder.
TEST_F(SearchScreenTest, Screenshots) {
    const test::Screenshots shots;
    if (!shots.enabled())
        GTEST_SKIP() << test::Screenshots::skipReason();
    // Settles first, so that no picture is taken while a section is still loading.
    const auto save = [&](const char* name) {
        settle();
        shots.save(harness.window(), QString::fromLatin1(name));
    };
    harness.signIn(Role::forvaltare, "c1");
    open();
    save("search_empty");

    // The fingerprint is the name in small letters without blanks: "Storgatan 5" becomes
    // "storgatan5".
    for (const char* name : {"Storgatan 5", "Kaptensgatan 3", "Ekhagen", "Björkvägen 2", "Villa Solbacken"})
        inventory.append(property(QString::fromUtf8(name).toLower().remove(' '), QString::fromUtf8(name)));
    harness.onBackend({{.id = "e1", .day = 3, .component = "Filterbyte i fläktrum"},
                       {.id = "e2", .day = 2, .component = "OVK-besiktning"}});
    // The screen is already open with empty lists, so both providers must be read again before the
    // new data can show.
    harness.container().invalidate(propertyInventoryProvider);
    harness.container().invalidate(latestZevivovProvider);
    harness.window()->resize(1280, 1500);
    // Matches a commit but none of the property names, while "gatan" below matches two of the
    // properties.
    type("byte");
    save("search_results");
    type("gatan");
    save("search_properties");
    harness.window()->resize(1280, 800);
    type("");
    chooseFilter(SearchFilter::commit);
    save("search_latest_commits");

    // Goes back to the property filter before the change of account, since a private account has
    // no filter button and would otherwise be pictured with the commit list.
    chooseFilter(SearchFilter::property);
    harness.signIn(Role::privatkund, "c1");
    save("search_private");
    harness.window()->resize(800, 500);
    save("search_private_narrow");
}

TEST_F(SearchScreenTest, ALongUnbrokenTitleKeepsThePageWithinANarrowWindow) {
    // The entry below takes a plain character pointer, so the string is held in a variable that
    // keeps its characters alive.
    const std::string title = test::longUnbrokenWord().toStdString();
    inventory = {property("p1", test::longUnbrokenWord()), property("p2", "Hus B")};
    harness.onBackend({{.id = "e1", .component = title.c_str()}});
    harness.signIn(Role::admin, "c1");
    open({800, 700});
    // The first two pairs show one list each. The third has a query, which puts commits and
    // documents below the properties, so all three sections are measured together.
    for (const auto& [filter, query] :
         {std::pair{SearchFilter::property, ""}, std::pair{SearchFilter::commit, ""},
          std::pair{SearchFilter::property, "W"}}) {
        chooseFilter(filter);
        type(query);
        if (filter == SearchFilter::commit) {
            // Waits for the tile with the long title. A section still empty would fit in the
            // window and pass without testing anything.
            ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("commitTile") != nullptr; }));
        }
        // The limit is the width the window was opened with. An empty list means that no widget
        // reaches past it, and a failure names those that do.
        EXPECT_EQ(test::widgetsPastTheRightEdge(harness.window(), 800), QStringList())
            << searchFilterLabel(filter).toStdString() << " '" << query << "'";
    }
}

} // namespace
} // namespace vemlok
