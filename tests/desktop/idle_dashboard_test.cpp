#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "data/datasources/local/app_database.h"
#include "data/datasources/local/app_database_provider.h"
#include "desktop/app_startup.h"
#include "desktop/desktop_app.h"
#include "fake_backend/accounts_state.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/reply.h"
#include "fake_backend/workorders_routes.h"
#include "no_branding_store.h"
#include "presentation/features/auth/login_screen.h"
#include "presentation/routing/app_router.h"
#include "presentation/routing/router_view.h"
#include "presentation/widgets/text_field.h"
#include "shared/config/server_config.h"
#include "test_clock.h"
#include "user_data_sandbox.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace std::chrono_literals;

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

const QStringList companies{QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")};

// The application's window against the fake backend, on the test clock, for an administrator whose
// scope holds three companies, each with properties and work orders due at times with milliseconds.
struct IdleDashboardTest : ::testing::Test {
    test::TestClock clock;
    test::UserDataSandbox sandbox;
    test::FakeBackend backend;
    QTemporaryDir folder;
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    std::shared_ptr<AppDatabase> database = std::make_shared<AppDatabase>(folder.filePath("vemlok.sqlite"));
    ProviderContainer container{
        {appDatabaseProvider.overrideWithValue(database),
         preferenceStoreProvider.overrideWithValue(preferences),
         commitApiBaseUrlProvider.overrideWithValue(backend.baseUrl()),
         brandingConfigStoreProvider.overrideWithValue(std::make_shared<test::NoBrandingStore>())}};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();

    IdleDashboardTest() {
        backend.state<test::AccountsState>().addAccount({.email = QStringLiteral("admin@example.se"),
                                                         .password = QStringLiteral("hemligt"),
                                                         .displayName = QStringLiteral("Ada"),
                                                         .roleName = QStringLiteral("admin"),
                                                         .companyId = companies.first(),
                                                         .permittedCompanyIds = companies});
        int n = 0;
        for (const QString& company : companies) {
            const std::string id = company.toStdString();
            for (int i = 0; i < 3; ++i, ++n) {
                const std::string fingerprint = id + "-p" + std::to_string(i);
                backend.state<test::PropertiesState>().put(Json{{"companyId", id},
                                                                {"fingerprint", fingerprint},
                                                                {"name", "Hus " + fingerprint},
                                                                {"sourceUrl", ""}});
                backend.state<test::WorkOrdersState>().put(
                    Json{{"id", id + "-w" + std::to_string(i)},
                         {"companyId", id},
                         {"propertyId", fingerprint},
                         {"title", "Byt filter"},
                         {"status", "open"},
                         {"dueDate", "2030-05-0" + std::to_string(1 + i) + "T10:15:30.250Z"}});
            }
        }
        // Records of hostile payloads sit among the others and must not keep a core busy. The deep
        // one goes out as raw text: the fake backend's own JSON handling would not survive it.
        backend.state<test::PropertiesState>().put(Json::parse(
            R"({"companyId":"c2","fingerprint":"nested","name":"n","sourceUrl":"","rawPayload":)" +
            QByteArray(R"({"sizes":{"full":)").repeated(30).toStdString() + "1" +
            QByteArray("}}").repeated(30).toStdString() + "}"));
        const QByteArray deep =
            R"({"companyId":"c3","fingerprint":"deep","name":"n","sourceUrl":"","rawPayload":{"image":)" +
            QByteArray("[").repeated(100'000) + QByteArray("]").repeated(100'000) + "}}";
        backend.route("GET", "/api/properties", [this, deep](const test::ReceivedRequest& request) {
            const QString company = request.queryValue(QStringLiteral("companyId")).value_or(QString());
            QByteArray list = backend.state<test::PropertiesState>().ofCompanyText(company);
            if (company == QLatin1String("c3"))
                list = list.chopped(1) + ',' + deep + ']';
            return test::Reply::raw(list, "application/json");
        });

        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(makeRootWidgets(container));
        window->resize(1280, 800);
        window->show();
    }
    ~IdleDashboardTest() override {
        window.reset();
        qApp->setStyleSheet({});
        qApp->setPalette(QPalette());
    }

    RouterView* routerView() const { return window->findChild<DesktopApp*>()->routerView(); }

    void signIn() {
        auto* login = routerView()->page();
        login->findChild<TextField*>("loginEmail")->setText(QStringLiteral("admin@example.se"));
        login->findChild<TextField*>("loginPassword")->setText(QStringLiteral("hemligt"));
        QTest::mouseClick(login->findChild<QPushButton*>("loginSubmit"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return routerView()->shell() != nullptr; }, 20'000));
        ASSERT_EQ(routerView()->router().location(), "/dashboard");
    }

    // Lets the work that the last step set off run to its end: the request log stops growing for
    // a while of real time (or a few seconds pass, when it never does).
    void settle() {
        const QDeadlineTimer limit(3s);
        qsizetype seen = -1;
        while (!limit.hasExpired()) {
            const qsizetype now = backend.requestCount();
            if (now == seen)
                return;
            seen = now;
            QTest::qWait(150);
        }
    }

    qsizetype count(const QString& path) const {
        qsizetype n = 0;
        for (const auto& request : backend.requests())
            n += request.method == QLatin1String("GET") && request.path == path;
        return n;
    }
};

TEST_F(IdleDashboardTest, AnIdleDashboardMakesOnlyItsPolling) {
    signIn();
    // Sign-in and the first loads, the first background refresh of the work orders included.
    for (int i = 0; i < 4; ++i) {
        clock.advance(1s);
        settle();
    }
    backend.clearRequests();

    for (int second = 0; second < 60; ++second) {
        clock.advance(1s);
        if (second % 5 == 4)
            settle();
        else
            QCoreApplication::processEvents();
    }
    settle();

    // The inventory reloads every 5 seconds, one load per company; at most one background refresh
    // of the work orders runs, when the branding reload renews the company scope after 60 seconds
    // (its compliance warm-up loads the properties and lists the work orders once more).
    const qsizetype ticks = 60 / 5;
    EXPECT_LE(count(QStringLiteral("/api/properties")), companies.size() * (ticks + 1) + companies.size());
    EXPECT_LE(count(QStringLiteral("/api/workorders")), 2 * companies.size());
}

} // namespace
} // namespace vemlok
