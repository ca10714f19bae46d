/*
 * Drives the property detail sheet in a real window against a fake backend. The fixture signs in,
 * stores history entries and shows an empty page; a test then opens a record, waits for the sheet
 * and its history to arrive, clicks or types, and reads widgets back by object name. Lookups go
 * through the window each time, so they follow a sheet that replaces another. The last test builds
 * its own harness for each moment under a fixed time zone, and checks that the sheet, the cards
 * and the filter name the same day.
 */
#include "backend_session.h"
#include "../../window_width_check.h"
#include "domain/entities/commit.h"
#include "domain/entities/work_order.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/zevivov_routes.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/features/dashboard/dashboard_rules.h"
#include "presentation/features/search/commit_summary_card.h"
#include "presentation/features/search/commit_text_rules.h"
#include "presentation/features/search/property_detail_rules.h"
#include "presentation/features/search/property_detail_sheet.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/utils/local_day.h"
#include "presentation/widgets/text_field.h"
#include "qt_printers.h"
#include "shared/rbac/rbac.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/property/property_models.h"
#include "shared/services/property/property_transfer_code.h"
#include "sheet_test_support.h"
#include "wait_until.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUuid>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ctime>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;
using test::waitUntil;

// Records share Storgatan 1 in Umeå unless told otherwise, which is what links them to each other.
// The update time is noon local time, so the day shown does not depend on the zone.
PropertyWebsiteRecord record(const QString& fingerprint, const QString& name,
                             const QString& street = "Storgatan 1") {
    return PropertyWebsiteRecord{.companyId = "c1",
                                 .fingerprint = fingerprint,
                                 .name = name,
                                 .sourceUrl = "https://x.se",
                                 .address = PropertyAddress{.street = street, .city = "Umeå"},
                                 .updatedAt = Timestamp::local(2024, 5, 17, 12)};
}

// Builds an entry as the backend sends it. The property is fixed to "house", so these entries
// belong to the history of that record.
Json wireEntry(const char* id, const char* component, const char* date, Json tags = Json::array()) {
    return Json{{"id", id},           {"companyId", "c1"}, {"propertyId", "house"},  {"createdById", "u1"},
                {"source", "manual"}, {"date", date},      {"component", component}, {"tags", tags}};
}

// Starts each test as an admin of c1 with three stored entries. Role and entries are in place
// before a sheet opens, since the sheet reads both.
class PropertyDetailSheetTest : public ::testing::Test {
protected:
    PropertyDetailSheetTest() {
        signInAs(Role::admin);
        auto& entries = harness.backend.state<test::ZevivovState>();
        entries.put(wireEntry("e1", "OVK", "2024-03-01T10:00:00Z"));
        entries.put(wireEntry("e2", "Hiss", "2024-04-01T10:00:00Z", {"ovk"}));
        entries.put(wireEntry("e3", "Tak", "2023-04-01T10:00:00Z"));
        screen = new QWidget;
        harness.show(screen);
    }

    // Signs in twice over: the stored token carries the role for requests, and the provider's
    // context carries it for the widgets. Both must name the same role and company, or the backend
    // and the sheet would disagree about the user. Call it before opening a sheet.
    void signInAs(Role role) {
        test::storeBackendToken(harness.backend, *harness.preferences,
                                {.userId = "u1", .roleName = roleName(role), .companyId = "c1"});
        harness.container()
            .read(rbacProvider.notifier())
            ->setState(std::make_shared<const RbacContext>(
                RbacContext{.role = role, .companyId = "c1", .companyIds = {"c1"}}));
    }

    // Returns null, with a recorded failure, if the sheet does not appear in time.
    QWidget* open(const PropertyWebsiteRecord& shown) {
        showPropertyDetails(screen, shown, records);
        EXPECT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
        return sheet();
    }
    // The history's request ends before the test does, so none of it outlives the fake backend.
    bool historyShown() {
        // A count, an empty state and an error each mean that the request has ended, so a test can
        // wait here without knowing which one it will get.
        return waitUntil(
            [&] { return inSheet("historyCount") || inSheet("historyEmpty") || inSheet("historyError"); });
    }
    // Searches anew on each call and keeps no pointer, because a sheet can be destroyed and
    // replaced during a test.
    QWidget* sheet() const { return harness.find("propertyDetailSheet"); }
    template <typename T = QWidget>
    T* inSheet(const QString& name) const {
        // Gives null both when no sheet is open and when it has no such child of type T, which
        // lets wait conditions poll it early.
        return sheet() ? sheet()->findChild<T*>(name) : nullptr;
    }
    // A missing label reads as an empty text, so this too can be polled before the label exists.
    QString text(const QString& name) const {
        auto* label = inSheet<QLabel>(name);
        return label ? label->text() : QString();
    }
    // Needs an open sheet. The text is read through the property system, so the chip's own class
    // need not be known here.
    QStringList chips() const {
        QStringList texts;
        for (QWidget* chip : sheet()->findChildren<QWidget*>("factChip"))
            texts.append(chip->property("text").toString());
        return texts;
    }
    qsizetype shownCards() const { return sheet()->findChildren<CommitSummaryCard*>().size(); }
    // Widgets handed to deleteLater stay children of the sheet until their deferred deletion runs.
    // Flushing those events keeps replaced cards out of the counts that follow.
    void typeFilter(const QString& filter) {
        inSheet<TextField>("historyFilter")->setText(filter);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    test::ScreenHarness harness;
    QWidget* screen = nullptr;
    // house and flat share an address and are linked; other lies elsewhere and must not turn up
    // among the links.
    QList<PropertyWebsiteRecord> records{record("house", "Storgatan 1"), record("flat", "Lgh 1101"),
                                         record("other", "Lillgatan 2", "Lillgatan 2")};
};

TEST_F(PropertyDetailSheetTest, ShowsTheRecordsFactsAndItsHistory) {
    open(records[0]);
    EXPECT_EQ(text("propertyDetailTitle"), "Storgatan 1");
    EXPECT_EQ(chips(),
              QStringList({"Storgatan 1", "house", "Kod: " + propertyTransferCode(QStringLiteral("house"))}));
    EXPECT_EQ(text("propertyDetailUpdated"), "Senast uppdaterad 2024-05-17");
    EXPECT_NE(inSheet("propertyDetailEdit"), nullptr);
    EXPECT_NE(inSheet("propertyDetailCreateEvent"), nullptr);

    // The history comes from the backend and arrives after the sheet, so it needs a wait that the
    // facts above do not.
    ASSERT_TRUE(waitUntil([&] { return inSheet("historyCount") != nullptr; }));
    EXPECT_EQ(text("historyCount"), "3 händelser registrerade");
    // The history starts collapsed: the count is there, but no cards are built yet.
    EXPECT_EQ(shownCards(), 0);
    test::saveScreenshot(harness, "property_detail_sheet");

    inSheet<QPushButton>("historyExpand")->click();
    EXPECT_EQ(shownCards(), 3);
    EXPECT_EQ(inSheet("historyShownCount"), nullptr);

    // e1 matches by its component and e2 by its tag, both in 2024. e3 has neither the word nor the
    // year, hence 2 of 3.
    typeFilter("ovk 2024");
    EXPECT_EQ(text("historyShownCount"), "2 av 3 visas");
    EXPECT_EQ(shownCards(), 2);
    typeFilter("ventilation");
    EXPECT_EQ(text("historyNoMatch"), "Inga commits matchar \"ventilation\".");
    // Spaces alone count as no filter, so the cards return and the "shown" count disappears.
    typeFilter("   ");
    EXPECT_EQ(shownCards(), 3);
    EXPECT_EQ(inSheet("historyShownCount"), nullptr);

    // Leaves a filter in place before collapsing, to show that expanding again starts with an
    // empty field and the full list.
    typeFilter("tak");
    inSheet<QPushButton>("historyCollapse")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    inSheet<QPushButton>("historyExpand")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(inSheet<TextField>("historyFilter")->text(), "");
    EXPECT_EQ(shownCards(), 3);
}

TEST_F(PropertyDetailSheetTest, ALongUnbrokenTitleKeepsTheSheetWithinANarrowWindow) {
    // The same unbroken word goes into an entry's component and tag and into the record's name and
    // street, so the title, the chips and the cards all face text that cannot wrap at a space.
    const std::string word = test::longUnbrokenWord().toStdString();
    harness.backend.state<test::ZevivovState>().put(
        wireEntry("e4", word.c_str(), "2024-05-01T10:00:00Z", {word}));
    harness.window()->resize(800, 700);
    // Changes the record inside the fixture's list, so the record shown and the list passed along
    // with it stay the same.
    records[0].name = test::longUnbrokenWord();
    records[0].address->street = test::longUnbrokenWord();
    open(records[0]);
    ASSERT_TRUE(historyShown());
    inSheet<QPushButton>("historyExpand")->click();
    ASSERT_TRUE(waitUntil([&] { return shownCards() > 0; }));
    // The cards are laid out in a later pass.
    EXPECT_TRUE(waitUntil([&] { return test::widgetsPastTheRightEdge(harness.window(), 800).isEmpty(); }));
    // Repeats the check as a comparison, so that a failure prints which widgets stick out instead
    // of just a timeout.
    EXPECT_EQ(test::widgetsPastTheRightEdge(harness.window(), 800), QStringList());
}

TEST_F(PropertyDetailSheetTest, AHistoryThatCannotBeReadShowsWhy) {
    harness.backend.addFault("GET", "/api/zevivov", test::Fault::withStatus(500), 10);
    // The local copy of the entries outlives a test: a property of its own has none there.
    open(record(QUuid::createUuid().toString(QUuid::WithoutBraces), "Storgatan 1"));
    ASSERT_TRUE(waitUntil([&] { return inSheet("historyError") != nullptr; }));
    // The server did answer, with status 500, yet the reader is told to connect to the internet:
    // with no local copy to fall back on, the failed read ends in this text.
    EXPECT_EQ(text("historyError"), "Kunde inte läsa commits: Anslut till internet för att hämta data.");
    // A failed history leaves the rest of the sheet in place.
    EXPECT_NE(inSheet("propertyDetailEdit"), nullptr);
}

TEST_F(PropertyDetailSheetTest, OnlyManagersOfTheRecordsCompanySeeTheEditButton) {
    struct Case {
        Role role;
        QString company;
        bool edits;
    };
    // The user is signed in to c1 in each row; the company here is the record's. The admin is
    // refused because the record belongs to c2.
    const Case cases[] = {
        {Role::forvaltare, "c1", true}, {Role::fastighetsskotare, "c1", false}, {Role::admin, "c2", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE((roleName(c.role) + " " + c.company).toStdString());
        // Works on a copy, so a changed company does not carry over to the next row.
        PropertyWebsiteRecord shown = records[0];
        shown.companyId = c.company;
        signInAs(c.role);
        QWidget* opened = open(shown);
        EXPECT_EQ(inSheet("propertyDetailEdit") != nullptr, c.edits);
        EXPECT_TRUE(historyShown());
        // Renames the old sheet before the page is replaced. Otherwise the next lookup by name
        // could find it while it is still being torn down, and the wait in open would end too
        // soon.
        opened->setObjectName("closedSheet");
        // The next row opens its sheet from the new page, so the member has to follow.
        harness.navigator->setPage(screen = new QWidget);
    }
}

TEST_F(PropertyDetailSheetTest, ALinkedRecordOpensInANewSheet) {
    open(records[0]);
    ASSERT_TRUE(historyShown());
    auto* apartments = inSheet("linkedApartments");
    ASSERT_NE(apartments, nullptr);
    // Only flat shares the address of house, so one tile is expected.
    const auto tiles = apartments->findChildren<QWidget*>("recordLinkTile");
    ASSERT_EQ(tiles.size(), 1);
    EXPECT_EQ(tiles[0]->property("fingerprint"), "flat");
    // Becomes null once the first sheet is destroyed, which a plain pointer could not tell.
    const QPointer<QWidget> first = sheet();

    QTest::mouseClick(tiles[0], Qt::LeftButton);
    // Waits for the old sheet to be gone before trusting a lookup by name, since both sheets carry
    // the same object name.
    ASSERT_TRUE(waitUntil([&] { return !first && sheet() && text("propertyDetailTitle") == "Lgh 1101"; }));
    EXPECT_EQ(harness.window()->findChildren<QWidget*>("propertyDetailSheet").size(), 1);
    ASSERT_NE(inSheet("linkedParents"), nullptr);
    EXPECT_EQ(inSheet("linkedParents")->findChild<QWidget*>("recordLinkTile")->property("fingerprint"),
              "house");
    // flat is the only apartment at the address, and it is not listed beside itself.
    EXPECT_EQ(inSheet("linkedOtherApartments"), nullptr);
    EXPECT_NE(inSheet("propertyDetailEdit"), nullptr);
    EXPECT_TRUE(historyShown());
    test::saveScreenshot(harness, "property_detail_sheet_apartment");
}

TEST_F(PropertyDetailSheetTest, AnEditedRecordIsShownFromThenOn) {
    open(records[0]);
    ASSERT_TRUE(historyShown());
    inSheet<QPushButton>("propertyDetailEdit")->click();
    ASSERT_TRUE(waitUntil([&] { return harness.find("editPropertySheet") != nullptr; }));
    harness.find<TextField>("editPropertyStreet")->setText("Nygatan 9");
    harness.find<QPushButton>("editPropertySave")->click();

    // The sheet underneath takes over the saved record without being reopened.
    ASSERT_TRUE(waitUntil([&] { return chips().contains("Nygatan 9"); }));
    EXPECT_EQ(harness.find("editPropertySheet"), nullptr);
    // The title is the record's name, so a new street does not change it.
    EXPECT_EQ(text("propertyDetailTitle"), "Storgatan 1");
    // The fixture stores entries but no properties, so the single property found here is the one
    // that was saved.
    const auto stored = harness.backend.state<test::PropertiesState>().ofCompany("c1");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first()["address"]["street"], "Nygatan 9");
    // Links stay as they were computed when the sheet opened.
    EXPECT_NE(inSheet("linkedApartments"), nullptr);
}

TEST_F(PropertyDetailSheetTest, ACreatedEventJoinsTheExpandedHistory) {
    // signInAs leaves the session provider alone, so this test fills it in as well. User and
    // company repeat those of the token.
    harness.container()
        .read(authSessionProvider.notifier())
        ->setState(std::make_shared<const AuthSession>("token", "u1", "karin@example.se", "Karin", "admin",
                                                       "c1", QStringList{"c1"}, QStringList{}));
    open(records[0]);
    ASSERT_TRUE(waitUntil([&] { return inSheet("historyCount") != nullptr; }));
    inSheet<QPushButton>("propertyDetailCreateEvent")->click();
    ASSERT_TRUE(waitUntil([&] { return harness.find("simpleEventSheet") != nullptr; }));
    harness.find<TextField>("simpleEventTitle")->setText("Bytt lampa");
    harness.find<QPushButton>("simpleEventSave")->click();

    // The three entries from the fixture plus the new one.
    ASSERT_TRUE(waitUntil([&] { return text("historyCount") == "4 händelser registrerade"; }));
    EXPECT_EQ(harness.snackBar(), "Händelsen är sparad.");
    // Nothing clicked the expand button in this test: creating the event is what opened the
    // history.
    EXPECT_EQ(shownCards(), 4);
    EXPECT_EQ(harness.find("simpleEventSheet"), nullptr);
}

// The system time zone for the life of the object.
class TimeZoneScope final {
public:
    // Saves the old value and whether there was one, before overwriting it. qgetenv returns an
    // empty array for an unset variable, so the value alone could not say which state to restore.
    explicit TimeZoneScope(const char* zone)
        : m_previous(qgetenv("TZ"))
        , m_had(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        // Makes the C library read TZ again; changing the variable alone need not affect a zone it
        // has already loaded.
        tzset();
    }
    // Unsets the variable if it was not there before, so later tests do not run with an empty TZ.
    ~TimeZoneScope() {
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_previous;
    bool m_had;
};

TEST(LocalDayNearMidnight, TheEntryCardTheSheetTheOverviewAndTheFilterAgreeOnTheLocalDay) {
    // Must be a named object: a temporary would restore the old zone at the end of this statement.
    const TimeZoneScope stockholm("Europe/Stockholm");
    struct Case {
        const char* moment; // as the backend sends it
        const char* localDay;
    };
    // Stockholm is one hour ahead of UTC in winter and two in summer. The last row brings its own
    // offset: 23:30+01:00 is 22:30 UTC and 23:30 in Stockholm, so the day stays the same.
    const Case cases[] = {
        {"2024-03-05T23:30:00Z", "2024-03-06"}, // winter time: 00:30 the next day
        {"2024-03-05T22:59:59Z", "2024-03-05"}, // 23:59:59 the same day
        {"2024-03-05T23:00:00Z", "2024-03-06"}, // midnight itself
        {"2024-06-30T22:30:00Z", "2024-07-01"}, // summer time: two hours ahead
        {"2024-06-30T21:59:00Z", "2024-06-30"},      {"2024-12-31T23:30:00Z", "2025-01-01"}, // a new year
        {"2024-03-05T23:30:00+01:00", "2024-03-05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        const Timestamp moment = Timestamp::parseOrThrow(QString::fromLatin1(c.moment));
        const QString day = QString::fromLatin1(c.localDay);
        EXPECT_EQ(localDayText(moment), day);

        // The entry card.
        const Commit entry{.id = UniqueId("e1"),
                           .companyId = UniqueId("c1"),
                           .createdBy = UniqueId("u1"),
                           .propertyId = UniqueId("house"),
                           .source = ZevivoVource::manual,
                           .date = moment,
                           .component = QStringLiteral("OVK")};
        EXPECT_EQ(commitDay(entry), day);
        // The overview's work order card.
        const WorkOrder order{.id = UniqueId("w1"),
                              .companyId = UniqueId("c1"),
                              .propertyId = UniqueId("house"),
                              .title = QStringLiteral("Byt filter"),
                              .status = QStringLiteral("open"),
                              .dueDate = moment};
        const QList<dashboard::HeroStatData> stats = dashboard::heroStatData({order}, {});
        // Stops here if there is no card, since the next line reads the first one.
        ASSERT_EQ(stats.size(), 1);
        EXPECT_TRUE(stats.first().detailLine.endsWith(QStringLiteral("Ska vara klar ") + day))
            << stats.first().detailLine.toStdString();

        // The detail sheet and its history filter, typed with the day the card shows.
        test::ScreenHarness harness;
        test::storeBackendToken(harness.backend, *harness.preferences,
                                {.userId = "u1", .roleName = "admin", .companyId = "c1"});
        harness.container()
            .read(rbacProvider.notifier())
            ->setState(std::make_shared<const RbacContext>(
                RbacContext{.role = Role::admin, .companyId = "c1", .companyIds = {"c1"}}));
        harness.backend.state<test::ZevivovState>().put(wireEntry("e1", "OVK", c.moment));
        auto* screen = new QWidget;
        harness.show(screen);
        PropertyWebsiteRecord shown = record("house", "Storgatan 1");
        shown.updatedAt = moment;
        showPropertyDetails(screen, shown, {shown});
        QWidget* sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (sheet = harness.find("propertyDetailSheet")) != nullptr; }));
        EXPECT_EQ(sheet->findChild<QLabel*>("propertyDetailUpdated")->text(), "Senast uppdaterad " + day);
        // The button appears once the history has been read, so waiting for it also waits for the
        // request.
        ASSERT_TRUE(waitUntil([&] { return sheet->findChild<QPushButton*>("historyExpand") != nullptr; }));
        sheet->findChild<QPushButton*>("historyExpand")->click();
        sheet->findChild<TextField*>("historyFilter")->setText(day);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // For the first row the filter is "2024-03-06" while the entry was sent as
        // 2024-03-05T23:30:00Z. Matching on the UTC day would leave no card.
        EXPECT_EQ(sheet->findChildren<CommitSummaryCard*>().size(), 1);
        EXPECT_EQ(filterZevivov({entry}, day).size(), 1);
        // The reverse check: the UTC day finds the entry only when it is also the local day.
        // 23:30Z on 5 March is 6 March locally, so "2024-03-05" finds nothing, while for 22:59:59Z
        // both days agree and it finds one.
        EXPECT_EQ(filterZevivov({entry}, moment.toUtc().toDateTime().date().toString(Qt::ISODate)).size(),
                  QString(c.moment).startsWith(c.localDay) ? 1 : 0);
    }
}

} // namespace
} // namespace vemlok
