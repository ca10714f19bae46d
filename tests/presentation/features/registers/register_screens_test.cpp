#include "../../screen_harness.h"
#include "data/datasources/local/app_database.h"
#include "data/datasources/local/app_database_provider.h"
#include "data/repositories/local_energy_repository.h"
#include "data/repositories/local_project_repository.h"
#include "data/repositories/repository_providers.h"
#include "domain/entities/energy_reading.h"
#include "domain/entities/project.h"
#include "domain/repositories/project_repository.h"
#include "presentation/features/registers/energy_screen.h"
#include "presentation/features/registers/equipment_screen.h"
#include "presentation/features/registers/projects_screen.h"
#include "presentation/features/registers/reading_bars.h"
#include "presentation/providers/rbac_provider.h"
#include "qt_printers.h"
#include "screenshots.h"
#include "test_clock.h"
#include "wait_until.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

namespace vemlok {
namespace {

using namespace std::chrono_literals;
using test::awaitResult;

// One run of the application: its own container and database object on the shared file.
class AppRun final {
public:
    explicit AppRun(const QString& databaseFile)
        : database(std::make_shared<AppDatabase>(databaseFile))
        , harness({appDatabaseProvider.overrideWithValue(database)}) {}

    template <typename Screen>
    void open() {
        harness.show(new Screen(harness.container()));
    }
    void setAccess(RbacContext context) {
        harness.container()
            .read(rbacProvider.notifier())
            ->setState(std::make_shared<const RbacContext>(context));
    }
    // The widget once the page shows it, or null after a while.
    template <typename T>
    T* waitFor(const char* name) {
        T* found = nullptr;
        return QTest::qWaitFor([&] { return (found = harness.find<T>(name)) != nullptr; }) ? found : nullptr;
    }
    // The centred text of the page.
    QString message() {
        const QLabel* label = waitFor<QLabel>("registerMessage");
        return label ? label->text() : QString();
    }
    // To a tenth of a pixel.
    QList<qreal> barHeights() {
        QList<qreal> heights;
        if (const ReadingBars* bars = waitFor<ReadingBars>("readingBars"))
            for (const QRectF& bar : bars->barRects())
                heights.append(qRound(bar.height() * 10) / 10.0);
        return heights;
    }
    qint64 count(const char* table) {
        return awaitResult(
            database->run([sql = std::string("SELECT COUNT(*) FROM ") + table](SQLite::Database& db) {
                return qint64(db.execAndGet(sql).getInt64());
            }));
    }
    QStringList rows(int role) {
        QStringList texts;
        if (const QListView* list = waitFor<QListView>("projectList"))
            for (int row = 0; row < list->model()->rowCount(); ++row)
                texts.append(list->model()->index(row, 0).data(role).toString());
        return texts;
    }
    void click(const char* button) { QTest::mouseClick(harness.find<QPushButton>(button), Qt::LeftButton); }

    std::shared_ptr<AppDatabase> database;
    test::ScreenHarness harness;
};

class RegisterScreensTest : public ::testing::Test {
protected:
    QString databaseFile() const { return folder.filePath(QStringLiteral("vemlok.sqlite")); }

    QTemporaryDir folder;
    test::TestClock clock;
};

TEST_F(RegisterScreensTest, EnergyScreenShowsItsReadingsOnEveryRunOfOneDatabase) {
    {
        AppRun first(databaseFile());
        first.open<EnergyScreen>();
        EXPECT_EQ(first.barHeights(), QList<qreal>({126.9}));
        EXPECT_EQ(first.harness.find<QLabel>("registerTitle")->text(), "Energi & Media");
    }
    clock.advance(1s);
    AppRun second(databaseFile());
    second.open<EnergyScreen>();
    EXPECT_EQ(second.barHeights(), QList<qreal>({126.9, 126.9}));
    EXPECT_EQ(second.count("energy_meters"), 1);
}

TEST_F(RegisterScreensTest, EnergyScreenStoresOnlyOnItsFirstOpeningInARun) {
    AppRun run(databaseFile());
    // Readings that another screen stored for the meter are drawn too, in the stored order.
    LocalEnergyRepository energy(run.database);
    for (const auto& [id, value] : {std::pair{"low", 2.0}, std::pair{"high", 60.0}})
        awaitResult(energy.saveReading(EnergyReading{.id = UniqueId(QString::fromLatin1(id)),
                                                     .meterId = UniqueId(QStringLiteral("meter_stub")),
                                                     .timestamp = Timestamp::now(),
                                                     .value = value}));
    run.open<EnergyScreen>();
    EXPECT_EQ(run.barHeights(), QList<qreal>({10, 140, 126.9}));

    clock.advance(1s);
    run.open<EnergyScreen>();
    EXPECT_EQ(run.barHeights(), QList<qreal>({10, 140, 126.9}));
    EXPECT_EQ(run.count("energy_readings"), 3);
}

TEST_F(RegisterScreensTest, EnergyScreenRefusesUsersWithoutEnergyRightsForTheProperty) {
    const struct {
        const char* name;
        RbacContext context;
    } cases[] = {
        {"no read rights", {.role = Role::dsoIt, .companyId = "company_stub"}},
        {"other properties",
         {.role = Role::forvaltare, .companyId = "c1", .permittedPropertyIds = {"p1", "p2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppRun run(databaseFile());
        run.setAccess(c.context);
        run.open<EnergyScreen>();
        EXPECT_EQ(run.harness.find<QLabel>("energyAccessRefused")->text(), "Behörighet saknas för energi");
        EXPECT_EQ(run.harness.find("registerTitle"), nullptr);
        EXPECT_EQ(run.count("energy_meters"), 0);
    }
}

TEST_F(RegisterScreensTest, ProjectListShowsBudgetsAndReloadsAfterTheAddButton) {
    AppRun run(databaseFile());
    run.open<ProjectsScreen>();
    EXPECT_EQ(run.message(), "Inga projekt");

    LocalProjectRepository projects(run.database);
    awaitResult(projects.create(Project{.id = UniqueId(QStringLiteral("old")),
                                        .companyId = UniqueId(QStringLiteral("another company")),
                                        .propertyId = UniqueId(QStringLiteral("property_stub")),
                                        .name = QStringLiteral("Stambyte")}));
    clock.setNow(std::chrono::system_clock::time_point(1'700'000'045'000ms));
    run.click("addProject");
    const QString expectedName =
        QStringLiteral("Projekt ") +
        QString::number(QDateTime::fromMSecsSinceEpoch(1'700'000'045'000).time().second());
    EXPECT_EQ(run.rows(Qt::DisplayRole), QStringList({"Stambyte", expectedName}));
    EXPECT_EQ(run.rows(ProjectsScreen::budgetRole), QStringList({"Budget: -", "Budget: 100000"}));
}

// Holds every created project until the test lets the save finish.
class HeldProjectRepository final : public ProjectRepository {
public:
    explicit HeldProjectRepository(std::shared_ptr<AppDatabase> database)
        : m_stored(std::move(database)) {}

    Task<Project> create(Project project) override {
        auto held = m_release.task();
        co_await std::move(held);
        auto stored = m_stored.create(std::move(project));
        Project created = co_await std::move(stored);
        ++m_created;
        co_return created;
    }
    Task<QList<Project>> byProperty(UniqueId propertyId) override { return m_stored.byProperty(propertyId); }
    void release() { m_release.setValue(); }
    int createdCount() const { return m_created; }

private:
    LocalProjectRepository m_stored;
    TaskSource<void> m_release;
    int m_created = 0;
};

TEST_F(RegisterScreensTest, AProjectSavedAfterTheScreenWasLeftIsListedOnTheNextVisit) {
    const auto database = std::make_shared<AppDatabase>(databaseFile());
    const auto projects = std::make_shared<HeldProjectRepository>(database);
    test::ScreenHarness harness(
        {appDatabaseProvider.overrideWithValue(database),
         projectRepositoryProvider.overrideWithValue(std::shared_ptr<ProjectRepository>(projects))});
    const auto listedNames = [&] {
        QStringList names;
        if (const auto* list = harness.find<QListView>("projectList"))
            for (int row = 0; row < list->model()->rowCount(); ++row)
                names.append(list->model()->index(row, 0).data().toString());
        return names;
    };
    harness.show(new ProjectsScreen(harness.container()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find<QLabel>("registerMessage") != nullptr; }));

    QTest::mouseClick(harness.find<QPushButton>("addProject"), Qt::LeftButton);
    harness.navigator->setPage(new QWidget);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(harness.find("projectsScreen"));
    projects->release();
    ASSERT_TRUE(test::waitUntil([&] { return projects->createdCount() == 1; }));

    harness.navigator->setPage(new ProjectsScreen(harness.container()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return listedNames().size() == 1; }))
        << listedNames().join(", ").toStdString();
    EXPECT_TRUE(listedNames().value(0).startsWith("Projekt "));
}

TEST_F(RegisterScreensTest, EquipmentButtonStoresOneItemPerMillisecond) {
    AppRun run(databaseFile());
    run.open<EquipmentScreen>();
    EXPECT_EQ(run.message(), "QR/NFC scanning placeholder");

    // Within one millisecond the second item has the first one's id and is not stored.
    run.click("addEquipment");
    run.click("addEquipment");
    EXPECT_TRUE(QTest::qWaitFor([&] { return run.harness.snackBar() == "Utrustning sparad"; }));
    test::giveTimeToAppear(); // nothing marks a second item that is never stored
    EXPECT_EQ(run.count("equipments"), 1);
    clock.advance(4s);
    EXPECT_EQ(run.harness.snackBar(), "");
}

TEST_F(RegisterScreensTest, AFailingDatabaseShowsTheErrorAndNoConfirmation) {
    // A file where the database's folder should be: nothing can be opened.
    QFile blocker(folder.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString unusable = folder.filePath(QStringLiteral("blocked/vemlok.sqlite"));
    {
        AppRun run(unusable);
        run.open<ProjectsScreen>();
        EXPECT_TRUE(run.message().startsWith("Fel: ")) << run.message().toStdString();
    }
    AppRun run(unusable);
    run.open<EquipmentScreen>();
    run.click("addEquipment");
    test::giveTimeToAppear(); // nothing marks a message that is never shown
    EXPECT_EQ(run.harness.snackBar(), "");
}

// Saves the three screens as PNG files into VEMLOK_SCREENSHOT_DIR when it is set, for a look by eye.
TEST_F(RegisterScreensTest, Screenshots) {
    const test::Screenshots shots;
    if (!shots.enabled())
        GTEST_SKIP() << test::Screenshots::skipReason();
    AppRun run(databaseFile());
    LocalEnergyRepository energy(run.database);
    for (int day = 0; day < 12; ++day)
        awaitResult(energy.saveReading(EnergyReading{.id = UniqueId(QString::number(day)),
                                                     .meterId = UniqueId(QStringLiteral("meter_stub")),
                                                     .timestamp = Timestamp::now(),
                                                     .value = 20 + 2.5 * day}));
    const auto save = [&](const char* name) {
        QTest::qWait(200);
        shots.save(run.harness.window(), QString::fromLatin1(name));
    };
    run.open<EnergyScreen>();
    run.barHeights();
    save("energy");
    run.open<ProjectsScreen>();
    run.click("addProject");
    clock.advance(1s);
    run.click("addProject");
    run.rows(Qt::DisplayRole);
    save("projects");
    run.open<EquipmentScreen>();
    run.click("addEquipment");
    save("equipment");
}

} // namespace
} // namespace vemlok
