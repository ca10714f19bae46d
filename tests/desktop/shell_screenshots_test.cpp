/*
 * Takes a tour of the application once per window size and stores a picture at each stop. Nothing
 * compares the pictures; the assertions only make sure that the page or sheet needed next is
 * there. The fake backend is filled once before the tour, and each size gets a new container and
 * window on top of the same backend and folder. The steps build on each other: a dialog or sheet
 * is closed again before the tour goes on with the page below.
 */
#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "core/time/timestamp.h"
#include "data/datasources/local/app_database.h"
#include "data/datasources/local/app_database_provider.h"
#include "desktop/app_startup.h"
#include "desktop/desktop_app.h"
#include "fake_backend/accounts_state.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/properties_routes.h"
#include "fake_backend/workorders_routes.h"
#include "no_branding_store.h"
#include "presentation/routing/app_router.h"
#include "presentation/routing/router_view.h"
#include "presentation/widgets/password_form_field.h"
#include "presentation/widgets/scaffold_with_nav.h"
#include "presentation/widgets/text_field.h"
#include "screenshots.h"
#include "shared/config/server_config.h"
#include "shared/services/property/property_models.h"
#include "user_data_sandbox.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// Pictures of the whole window at three sizes for a look by eye: the overview, the search with
// results, a bottom sheet and the sign-up dialog with every error. Saved into VEMLOK_SCREENSHOT_DIR.
namespace vemlok {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// Builds a record for the fake backend, with the update time counted back from now, so that 2
// gives 48 hours ago. The fingerprint is also what the work orders below use as propertyId.
PropertyWebsiteRecord property(const char* fingerprint, const char* name, const char* street, int daysAgo) {
    PropertyWebsiteRecord record{.companyId = QStringLiteral("c1"),
                                 .fingerprint = QString::fromUtf8(fingerprint),
                                 .name = QString::fromUtf8(name),
                                 .sourceUrl = QStringLiteral("https://example.se/") + fingerprint};
    record.address = PropertyAddress{.street = QString::fromUtf8(street), .city = QStringLiteral("Umeå")};
    record.updatedAt = Timestamp::now() - daysAgo * 24h;
    return record;
}

class ShellScreenshots : public ::testing::Test {
protected:
    // GTEST_SKIP in SetUp leaves this function and also keeps the test body from running, so with
    // pictures switched off nothing is seeded and no window opens.
    void SetUp() override {
        if (!shots.enabled())
            GTEST_SKIP() << test::Screenshots::skipReason();
        backend.state<test::AccountsState>().addAccount({.email = QStringLiteral("erik@example.se"),
                                                         .password = QStringLiteral("hemligt"),
                                                         .displayName = QStringLiteral("Erik"),
                                                         .roleName = QStringLiteral("admin"),
                                                         .companyId = QStringLiteral("c1"),
                                                         .permittedCompanyIds = {QStringLiteral("c1")}});
        // The ages run from 2 to 561 days. The first and the last record both have "Tallen" in the
        // name and share a street, so the search for "tall" has more than one record to find.
        for (const PropertyWebsiteRecord& record :
             {property("tallen", "Tallen 3", "Tallvägen 3", 2),
              property("aspen", "Aspen 1", "Aspvägen 1", 10),
              property("granen", "Granen 4", "Granvägen 4", 40), property("eken", "Eken 5", "Ekvägen 5", 561),
              property("lgh", "Lgh 1101 Tallen", "Tallvägen 3", 5)})
            backend.state<test::PropertiesState>().put(record.toJson());
        // Odd numbers belong to tallen and even ones to aspen. The due dates are i * 3 - 4 days
        // from now, which is -4, -1, 2, 5, 8 and 11: two in the past and four to come, the last of
        // them with the status "klar".
        for (int i = 0; i < 6; ++i)
            backend.state<test::WorkOrdersState>().put(
                Json{{"id", "w" + std::to_string(i)},
                     {"companyId", "c1"},
                     {"propertyId", i % 2 ? "tallen" : "aspen"},
                     {"title", "Byt filter i aggregat " + std::to_string(i + 1)},
                     {"status", i == 5 ? "klar" : "open"},
                     {"dueDate", (Timestamp::now() + (i * 3 - 4) * 24h).toUtc().toIso8601().toStdString()},
                     {"createdAt", Timestamp::now().toUtc().toIso8601().toStdString()}});
    }

    // The preference store and the database open in the same folder for every size, so what one
    // round saved there is present in the next, while the providers and widgets are new.
    void openWindow(QSize size) {
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            preferenceStoreProvider.overrideWithValue(std::make_shared<PreferenceStore>(folder.path())),
            appDatabaseProvider.overrideWithValue(
                std::make_shared<AppDatabase>(folder.filePath(QStringLiteral("vemlok.sqlite")))),
            commitApiBaseUrlProvider.overrideWithValue(backend.baseUrl()),
            brandingConfigStoreProvider.overrideWithValue(std::make_shared<test::NoBrandingStore>())});
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(makeRootWidgets(*container));
        window->resize(size);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void closeWindow() {
        // The widgets use the providers, so the window goes first and the container last. Events
        // still posted are handled in between, while the providers exist.
        window.reset();
        QCoreApplication::sendPostedEvents();
        container.reset();
    }
    RouterView* routerView() const { return window->findChild<DesktopApp*>()->routerView(); }
    // Looks below the window by object name and type and gives null if there is no match. The tour
    // relies on that null to see whether a sheet has opened or gone; the default QWidget serves
    // where the type does not matter.
    template <typename T = QWidget>
    T* find(const char* name) const {
        return window->findChild<T*>(QString::fromUtf8(name));
    }
    void save(const QString& name) {
        // A fixed pause lets animations and late painting finish before the window is captured.
        QTest::qWait(400);
        shots.save(window.get(), name);
    }
    void signIn() {
        find<TextField>("loginEmail")->setText(QStringLiteral("erik@example.se"));
        find<TextField>("loginPassword")->setText(QStringLiteral("hemligt"));
        QTest::mouseClick(find<QPushButton>("loginSubmit"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return routerView()->shell() != nullptr; }, 5000));
    }

    test::Screenshots shots;
    test::UserDataSandbox sandbox;
    test::FakeBackend backend;
    QTemporaryDir folder;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> window;
};

TEST_F(ShellScreenshots, AtThreeSizes) {
    for (const QSize size : {QSize(800, 600), QSize(1280, 800), QSize(1600, 1000)}) {
        const QString suffix = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
        openWindow(size);

        QTest::mouseClick(find<QPushButton>("openSignup"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return find("signupPrivate") != nullptr; }));
        QTest::mouseClick(find<QPushButton>("signupPrivate"), Qt::LeftButton);
        // The entries are wrong on purpose: "eva" is no e-mail address, and the confirmation
        // differs from the password of seven characters.
        find<TextField>("signupEmail")->setText(QStringLiteral("eva"));
        find<PasswordFormField>("signupPassword")->setText(QStringLiteral("1234567"));
        find<PasswordFormField>("signupConfirmation")->setText(QStringLiteral("x"));
        QTest::mouseClick(find<QPushButton>("signupSubmit"), Qt::LeftButton);
        save(QStringLiteral("signup_errors") + suffix);
        // signIn() works on the login page below this dialog, so the dialog has to go first.
        QTest::mouseClick(find<QPushButton>("signupClose"), Qt::LeftButton);
        QTest::qWait(100);

        signIn();
        QTest::qWait(1500);
        save(QStringLiteral("dashboard") + suffix);
        if (auto* scroll = find<QScrollArea>("dashboardScroll")) {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            save(QStringLiteral("dashboard_end") + suffix);
        }

        routerView()->router().go(QStringLiteral("/search"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return find<QLineEdit>("searchField") != nullptr; }));
        find<QLineEdit>("searchField")->setText(QStringLiteral("tall"));
        QTest::qWait(800);
        save(QStringLiteral("search_results") + suffix);
        if (auto* scroll = find<QScrollArea>("searchPage")) {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            save(QStringLiteral("search_end") + suffix);
        }

        if (auto* card = find("propertyCard")) {
            QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 20));
            ASSERT_TRUE(QTest::qWaitFor([&] { return find("propertyDetailSheet") != nullptr; }));
            save(QStringLiteral("bottom_sheet") + suffix);
            // The open sheet holds the keyboard focus, so the key goes to the focused widget and
            // not to the window. The wait then makes sure the sheet is gone before the page below
            // is used.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            ASSERT_TRUE(QTest::qWaitFor([&] { return find("propertyDetailSheet") == nullptr; }));
        }
        find<QPushButton>("quickAddApartment")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return find("manualApartmentPick") != nullptr; }));
        find<QPushButton>("manualApartmentPick")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return find("propertyPickerSheet") != nullptr; }));
        save(QStringLiteral("property_picker") + suffix);
        // Two sheets lie on top of each other: the first Escape closes the picker and the second
        // the sheet under it. The pause lets the focus return, and focusWidget() is asked again
        // because the earlier widget may be gone.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::qWait(100);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return find("manualApartmentSheet") == nullptr; }));
        auto* quickAction = find<QPushButton>("quickActionButton");
        ASSERT_TRUE(QTest::qWaitFor([&] { return quickAction->isVisible(); }));
        quickAction->click();
        // Only an expectation, so the remaining pictures are still taken if the slide does not
        // appear.
        EXPECT_TRUE(QTest::qWaitFor([&] { return find("transferSlide") != nullptr; }));
        save(QStringLiteral("quick_action_sheet") + suffix);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::qWait(200);
        for (const char* route : {"/workorders", "/commit", "/compliance"}) {
            routerView()->router().go(QString::fromLatin1(route));
            QTest::qWait(600);
            // route + 1 skips the slash: "/workorders" at 800 x 600 is saved as
            // workorders_800x600.
            save(QString::fromLatin1(route + 1) + suffix);
        }
        // openWindow() replaces the container before the window, so without this call the old
        // widgets would outlive the providers they use.
        closeWindow();
    }
}

} // namespace
} // namespace vemlok
