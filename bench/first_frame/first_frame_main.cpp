// Start to first frame as a whole process, for timing from outside (`time`, hyperfine, ...):
//   vemlok_first_frame shell   the application's own start-up of a signed-in user against the fake
//                              backend (served by this process), up to the first frame of the shell
//   vemlok_first_frame bare    an empty 1280 × 800 QMainWindow, up to its first frame
//   vemlok_first_frame shell N the same as shell with the inventory caches of 5 companies × N records
//                              stored beside the session; prints the time from the start of the
//                              application to the first frame, with and without them alike
// Either exits 0 once that frame is painted; both work under QT_QPA_PLATFORM=offscreen.

#include "await.h"
#include "core/async/task.h"
#include "core/prefs/preference_store.h"
#include "core/providers/provider_container.h"
#include "desktop/app_startup.h"
#include "desktop/desktop_notification_service.h"
#include "desktop/window_placement.h"
#include "fake_backend/fake_backend.h"
#include "presentation/widgets/navigation_bar.h"
#include "shared/config/server_config.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/auth/windows_dpapi.h"
#include "shared/services/property/property_inventory_cache.h"
#include "user_data_sandbox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

using namespace vemlok;

// Quits the application once a widget accepted by `isProbe` has been painted.
class FirstFrame final : public QObject {
public:
    explicit FirstFrame(std::function<bool(QObject*)> isProbe)
        : m_isProbe(std::move(isProbe)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen && m_isProbe(watched)) {
            m_seen = true;
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(QObject*)> m_isProbe;
    bool m_seen = false;
};

// A session of an earlier run in the user's preferences, as a sign-in leaves it.
void storeSignedInSession() {
    const AuthSession session(QStringLiteral("token"), QStringLiteral("u1"),
                              QStringLiteral("erik@example.se"), QStringLiteral("Erik"),
                              QStringLiteral("forvaltare"), QStringLiteral("c1"),
                              QStringList{QStringLiteral("c1")}, QStringList{});
    PreferenceStore preferences;
    test::awaitResult(preferences.setString(authTokenPreferenceKey, dpapiProtect(session.token())));
    test::awaitResult(preferences.setString(authSessionPreferenceKey,
                                            dpapiProtect(QString::fromStdString(session.toJson().dump()))));
}

// The inventory caches of earlier runs: 5 companies of `perCompany` records each.
void storeInventories(int perCompany) {
    PreferenceStore preferences;
    for (int company = 1; company <= 5; ++company) {
        nlohmann::ordered_json records = nlohmann::ordered_json::array();
        for (int i = 0; i < perCompany; ++i)
            records.push_back({{"companyId", "c" + std::to_string(company)},
                               {"fingerprint", "fp-" + std::to_string(i)},
                               {"name", "Brf Ekbacken " + std::to_string(i)},
                               {"aliases", {"Ekbacken " + std::to_string(i)}},
                               {"sourceUrl", "https://fastigheter.example.se/objekt/" + std::to_string(i)},
                               {"address", {{"street", "Storgatan 1"}, {"city", "Stockholm"}}},
                               {"rawPayload", {{"complianceEntries", {{{"id", "ovk"}, {"title", "OVK"}}}}}},
                               {"discoveredAt", "2024-01-01T00:00:00.000Z"},
                               {"updatedAt", "2024-05-01T00:00:00.000Z"}});
        test::awaitResult(
            preferences.setString(PropertyInventoryCache::storageKey(QStringLiteral("c%1").arg(company)),
                                  QString::fromStdString(records.dump())),
            std::chrono::minutes(5));
    }
}

int runShell(std::optional<int> storedPerCompany) {
    // The user's data (key file, preferences, database) in a folder of this run alone.
    const test::UserDataSandbox sandbox;
    const test::FakeBackend backend;
    storeSignedInSession();
    if (storedPerCompany)
        storeInventories(*storedPerCompany);
    QElapsedTimer sinceStart;
    sinceStart.start();

    // What main() does, with the backend of this process.
    auto window = std::make_unique<QWidget>();
    prepareMainWindow(*window);
    const FirstFrame probe([](QObject* widget) { return qobject_cast<NavigationBar*>(widget) != nullptr; });
    int status = 0;
    {
        ProviderContainer container(
            {notificationServiceProvider.overrideWith([](Ref& ref) -> std::shared_ptr<NotificationService> {
                 return ref.watch(desktopNotificationServiceProvider);
             }),
             commitApiBaseUrlProvider.overrideWithValue(backend.baseUrl())});
        startApplication(container, *window).detach();
        status = QApplication::exec();
        if (storedPerCompany)
            std::printf("first frame after %lld ms\n", sinceStart.elapsed());
        window.reset();
    }
    return status;
}

int runBare() {
    QMainWindow window;
    window.resize(1280, 800);
    const FirstFrame probe([&window](QObject* widget) { return widget == &window; });
    window.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vemlok Desktop"));
    const QString mode = argc == 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("shell"))
        return runShell(std::nullopt);
    if (argc == 3 && QString::fromLocal8Bit(argv[1]) == QLatin1String("shell"))
        return runShell(QString::fromLocal8Bit(argv[2]).toInt());
    if (mode == QLatin1String("bare"))
        return runBare();
    std::fprintf(stderr, "usage: vemlok_first_frame shell|bare\n");
    return 2;
}
