/*
 * Runs the dashboard screen on an inventory and work orders that the test hands out, and checks
 * what is shown and where a press leads. The fixture puts a shared Feeds object behind the
 * providers, signs in an admin and shows the screen in a harness. A test sets its work orders
 * before show(), then gives the inventory a value or an error and calls settle(), as results reach
 * the screen through the event loop. The slider is also tested by itself, and the last test saves
 * pictures when asked to.
 */
#include "../../screen_harness.h"
#include "await.h"
#include "domain/entities/work_order.h"
#include "no_branding_store.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/features/dashboard/dashboard_screen.h"
#include "presentation/features/dashboard/overview_hero.h"
#include "presentation/features/search/pending_search_property.h"
#include "presentation/features/workorders/workorders_providers.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/routing/app_router.h"
#include "screenshots.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/branding/branding_config_store.h"
#include "shared/services/property/property_models.h"

#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

using namespace std::chrono_literals;

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;
using Records = QList<PropertyWebsiteRecord>;
using Orders = QList<WorkOrder>;

// The age sets updatedAt, which orders the property cards: a record of 1 day stands before one of
// 2 days.
PropertyWebsiteRecord property(const QString& fingerprint, const QString& name, const QString& street,
                               int daysAgo, Json payload = Json::object()) {
    PropertyWebsiteRecord record{.companyId = QStringLiteral("c1"),
                                 .fingerprint = fingerprint,
                                 .name = name,
                                 .sourceUrl = QStringLiteral("https://example.se/") + fingerprint};
    record.address = PropertyAddress{.street = street, .city = QStringLiteral("Umeå")};
    record.rawPayload = makeRawPayload(std::move(payload));
    record.updatedAt = Timestamp::now() - daysAgo * 24h;
    return record;
}

// Days count from the moment of the call. A negative number gives a date that has passed, and no
// value gives an order without a deadline.
WorkOrder workOrder(const QString& id, const QString& title, const QString& status,
                    std::optional<int> dueInDays, const QString& propertyId = QStringLiteral("p1")) {
    return WorkOrder{.id = UniqueId(id),
                     .companyId = UniqueId(QStringLiteral("c1")),
                     .propertyId = UniqueId(propertyId),
                     .title = title,
                     .status = status,
                     .dueDate =
                         dueInDays ? std::optional(Timestamp::now() + *dueInDays * 24h) : std::nullopt};
}

Json dueIn(const char* title, const char* category, std::optional<int> days) {
    // Pairs that begin with a text make this a JSON object and not an array of arrays.
    Json entry{{"title", title}, {"categoryId", category}};
    if (days)
        entry["nextDue"] = (Timestamp::now() + *days * 24h).toIso8601().toStdString();
    return entry;
}

// The inventory and the work orders as the test hands them out.
struct Feeds {
    // Stays pending until a test sets a value or an error, which keeps the screen in its loading
    // state.
    TaskSource<Records> inventory;
    // If set, the work orders come from this source and can be held back; otherwise the list below
    // is handed out as a finished task.
    std::optional<TaskSource<Orders>> pendingOrders;
    Orders orders;
};

class DashboardScreenTest : public ::testing::Test {
protected:
    DashboardScreenTest()
        : harness({brandingConfigStoreProvider.overrideWithValue(std::make_shared<test::NoBrandingStore>()),
                   propertyInventoryProvider.overrideWith(
                       [feeds = feeds](Ref&) { return feeds->inventory.task(); }),
                   workordersProvider.overrideWith([feeds = feeds](Ref&) {
                       // Evaluated when the provider runs and not when the fixture is built, so a
                       // test can still choose its work orders before show().
                       return feeds->pendingOrders ? feeds->pendingOrders->task()
                                                   : makeReadyTask(feeds->orders);
                   })}) {
        // The session is for company c1, the same as in the sample records and work orders. The
        // rights are derived from this session, so the two agree.
        const auto session = std::make_shared<const AuthSession>(
            QStringLiteral("token"), QStringLiteral("u1"), QStringLiteral("anna@example.se"),
            QStringLiteral("Anna"), QStringLiteral("admin"), QStringLiteral("c1"),
            QStringList{QStringLiteral("c1")}, QStringList());
        container().read(authSessionProvider.notifier())->setState(session);
        container().read(rbacProvider.notifier())->setState(rbacFromSession(*session));
        container().read(authStateProvider.notifier())->setState(true);
    }

    ProviderContainer& container() { return harness.container(); }
    void show(QSize size = {1280, 800}) {
        harness.show(new DashboardScreen(container()), size);
        settle();
    }
    void settle() {
        // Handling one event can post others, such as an update after a task has finished, so a
        // single round might stop halfway.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    QString location() { return container().read(appRouterProvider)->location(); }
    QString text(const char* name) {
        auto* label = harness.find<QLabel>(QString::fromUtf8(name));
        // A missing label gives a text that no test expects, so the comparison fails with a
        // readable message instead of a null pointer being followed.
        return label ? label->text() : QStringLiteral("<missing>");
    }
    QList<QWidget*> all(const char* name) {
        return harness.window()->findChildren<QWidget*>(QString::fromUtf8(name));
    }

    // Must stay above harness, whose overrides copy this pointer while the fixture is constructed.
    // The copies keep the object alive for as long as a provider may use it.
    std::shared_ptr<Feeds> feeds = std::make_shared<Feeds>();
    test::ScreenHarness harness;
};

TEST_F(DashboardScreenTest, TheSkeletonGivesWayToTheHighlights) {
    show();
    // The inventory has no value yet, so the placeholder stands where the highlights will be.
    EXPECT_TRUE(harness.find("sectionSkeleton"));
    EXPECT_EQ(harness.find("sectionSkeleton")->height(), 220);
    EXPECT_FALSE(harness.find("propertyHighlights"));

    feeds->inventory.setValue(
        Records{property("p1", "Storgatan 1", "Storgatan 1", 2), property("p2", "Lillgatan 2", "", 1)});
    settle();
    EXPECT_FALSE(harness.find("sectionSkeleton"));
    ASSERT_TRUE(harness.find("propertyHighlights"));
    const QList<QWidget*> cards = all("propertyCard");
    ASSERT_EQ(cards.size(), 2);
    // p2 was updated 1 day ago and p1 2 days ago, so p2 comes first although it is second in the
    // list.
    EXPECT_EQ(cards[0]->property("fingerprint").toString(), "p2");
}

TEST_F(DashboardScreenTest, TextFromDataShowsAsItIs) {
    // A QLabel left at its automatic format would take names like these for rich text: the tags
    // would vanish, an image could be loaded from a file and a huge font could stretch the card.
    const char* names[] = {"<b>x</b>", "<img src=\"file:///etc/passwd\">", "a < b och c > d",
                           "<span style=\"font-size:400pt\">Jätte</span>"};
    Records records;
    int n = 0;
    for (const char* name : names) {
        ++n;
        records.append(
            property(QStringLiteral("p%1").arg(n), QString::fromUtf8(name), QString::fromUtf8(name), n));
    }
    feeds->orders = {workOrder("w1", "<i>Byt</i> filter", "open", 3)};
    show();
    feeds->inventory.setValue(records);
    settle();
    ASSERT_EQ(all("propertyCard").size(), 4);
    // Goes through the labels of the whole window, so a new label for such data is covered too.
    // The height limit would catch the 400pt text if it were rendered as markup.
    for (QLabel* label : harness.window()->findChildren<QLabel*>()) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_LT(label->sizeHint().height(), 200);
    }
}

TEST_F(DashboardScreenTest, AFailingInventoryShowsItsErrorAndTheWorkOrdersStay) {
    // One order, so that the hero area has a card that can be seen to survive the failing
    // inventory.
    feeds->orders = {workOrder("w1", "Byt filter", "open", 3)};
    show();
    // The text of the exception is what the screen shows as the message under its own title.
    feeds->inventory.setError(std::runtime_error("Servern svarar inte"));
    settle();
    EXPECT_EQ(text("sectionErrorTitle"), "Kunde inte läsa fastigheter");
    EXPECT_EQ(text("sectionErrorMessage"), "Servern svarar inte");
    EXPECT_EQ(all("heroStatCard").size(), 1);
    EXPECT_FALSE(harness.find("regelcenterPanel"));
}

TEST_F(DashboardScreenTest, APressedPropertyOpensItInTheSearch) {
    show();
    feeds->inventory.setValue(Records{property("p1", "Storgatan 1", "Storgatan 1", 2)});
    settle();
    ASSERT_EQ(all("propertyCard").size(), 1);
    QTest::mouseClick(all("propertyCard").first(), Qt::LeftButton);
    // The fingerprint travels in a provider; the path itself is just /search.
    EXPECT_EQ(container().read(pendingSearchPropertyProvider), std::optional<QString>("p1"));
    EXPECT_EQ(location(), "/search");
}

TEST_F(DashboardScreenTest, TheInfoCardStandsInForMissingWorkOrders) {
    // Set before show(), so that the screen meets work orders that are still on their way.
    feeds->pendingOrders.emplace();
    show();
    EXPECT_EQ(text("heroInfoTitle"), "Laddar arbetsuppgifter");
    EXPECT_EQ(text("heroInfoMessage"), "Hämtar sparade och nya arbetsorder.");

    // An empty list is a finished answer, so the card changes from loading to saying that there
    // are none.
    feeds->pendingOrders->setValue(Orders());
    settle();
    EXPECT_EQ(text("heroInfoTitle"), "Inga arbetsuppgifter registrerade");
    EXPECT_EQ(text("heroInfoMessage"), "Skapa en arbetsorder för att se den här.");
    EXPECT_EQ(text("heroInfoBody"),
              "Det ser lugnt ut just nu. När du lägger till arbetsuppgifter visas de här i sliden.");
    EXPECT_FALSE(harness.find<QToolButton>("heroPreviousButton")->isEnabled());
    EXPECT_FALSE(harness.find<QToolButton>("heroNextButton")->isEnabled());
}

TEST_F(DashboardScreenTest, CardsAndThePanelLeadOn) {
    for (int i = 1; i <= 5; ++i)
        feeds->orders.append(
            workOrder(QStringLiteral("w%1").arg(i), QStringLiteral("Uppgift %1").arg(i), "open", i));
    show();
    // Four checks, one of them without a date. The panel takes the three dated ones, so three
    // tiles are expected below.
    feeds->inventory.setValue(Records{property(
        "p1", "Storgatan 1", "Storgatan 1", 2,
        Json{{"complianceEntries",
              Json::array({dueIn("OVK", "ovk", -3), dueIn("Brandlarm", "", 10),
                           dueIn("Hiss", "hiss_ovrigt", 200), dueIn("Radon", "radon", std::nullopt)})}})});
    settle();

    EXPECT_EQ(all("complianceTile").size(), 3);
    auto* previous = harness.find<QToolButton>("heroPreviousButton");
    auto* next = harness.find<QToolButton>("heroNextButton");
    EXPECT_FALSE(previous->isEnabled());
    // Five cards take four steps. Each press needs an enabled button first, and after the fourth
    // the last card is reached and the button is disabled.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(next->isEnabled());
        QTest::mouseClick(next, Qt::LeftButton);
    }
    EXPECT_TRUE(previous->isEnabled());
    EXPECT_FALSE(next->isEnabled());

    QTest::mouseClick(harness.find("regelcenterOpenButton"), Qt::LeftButton);
    EXPECT_EQ(location(), "/compliance");
    // The harness still shows the dashboard after the location has changed, so the same screen can
    // be pressed again.
    QTest::mouseClick(all("heroStatCard").first(), Qt::LeftButton);
    EXPECT_EQ(location(), "/workorders");
}

// New widgets at each call, so setPages() gets different pages even when their number is the same.
QList<QWidget*> pages(int count) {
    QList<QWidget*> list;
    for (int i = 0; i < count; ++i)
        list.append(new QWidget);
    return list;
}

TEST(DashboardHeroSlider, TheFractionFollowsTheWidthAndANewPageCountStartsOver) {
    dashboard::HeroSlider slider;
    slider.resize(1000, 260);
    slider.setPages(pages(2));
    slider.show();
    // The slider starts at 0.5 and takes the fraction for its width, 0.35 at 1000, only once
    // events are processed.
    EXPECT_DOUBLE_EQ(slider.viewportFraction(), 0.5);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(slider.viewportFraction(), 0.35);

    slider.goToPage(1);
    QCoreApplication::processEvents();
    slider.setPages(pages(2));
    QCoreApplication::processEvents();
    // Two pages were replaced by two others, so the place is kept.
    EXPECT_EQ(slider.currentIndex(), 1);

    slider.setPages(pages(3));
    // With another number of pages the return to the first one is also deferred: the old index
    // stands until the event loop has run.
    EXPECT_EQ(slider.currentIndex(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(slider.currentIndex(), 0);

    // A change below 0.01 keeps the slider as it is.
    slider.resize(532, 260);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(slider.viewportFraction(), 0.5);
    // At 535 the fraction would be about 0.497, less than 0.01 from 0.5, so the old value must
    // stay.
    slider.resize(535, 260);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(slider.viewportFraction(), 0.5);
}

// Writes pictures of the overview with sample data when VEMLOK_SCREENSHOT_DIR names a folder.
TEST_F(DashboardScreenTest, Screenshots) {
    const test::Screenshots shots;
    if (!shots.enabled())
        GTEST_SKIP() << test::Screenshots::skipReason();
    // A mix of states: open, in progress, without a deadline, and done with a date that has
    // passed.
    feeds->orders = {workOrder("w1", "Byt filter i fläktrum", "open", 4),
                     workOrder("w2", "Kontroll: OVK", "in_progress", 12, "p2"),
                     workOrder("w3", "Åtgärda läckage i tvättstugan", "open", std::nullopt, "p3"),
                     workOrder("w4", "Brandlarm provat", "done", -2)};
    Records records{
        property(
            "p1", "Storgatan 1", "Storgatan 1", 1,
            Json{{"complianceEntries", Json::array({dueIn("OVK-besiktning", "ovk", -3),
                                                    dueIn("Energideklaration", "energideklaration", 20)})}}),
        property("p2", "Brf Lärkan", "Lärkvägen 4", 3,
                 Json{{"complianceEntries", Json::array({dueIn("Hissbesiktning", "", 140),
                                                         dueIn("Radonmätning", "radon", std::nullopt)})}}),
        property("p3", "Lägenhet 1102", "Strandvägen 12", 5),
        property("p4", "Kvarteret Eken", "Ekgatan 9", 8), property("p5", "Sjöbo Gård", "", 13)};
    show();
    feeds->inventory.setValue(records);
    settle();
    for (const QSize size : {QSize(1280, 800), QSize(560, 900)}) {
        harness.window()->resize(size);
        settle();
        // Keeps the event loop running for 50 ms, so short timers started by the resize can fire
        // before the picture is taken.
        QTest::qWait(50);
        settle();
        // Gives names like dashboard_1280x800; the picture of the whole column gets _full at the
        // end, so neither overwrites the other.
        const QString name = QStringLiteral("dashboard_%1x%2").arg(size.width()).arg(size.height());
        shots.save(harness.window(), name);
        // The whole column, also what lies below the fold.
        shots.save(harness.find("dashboardContent"), name + QLatin1String("_full"));
    }
}

} // namespace
} // namespace vemlok
