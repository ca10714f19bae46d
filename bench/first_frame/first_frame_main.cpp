// Start to first frame as a whole process, for timing from outside (`time`, hyperfine, ...):
//   vemlok_first_frame shell   the application's own start-up of a signed-in user against the fake
//                              backend (served by this process), up to the first frame of the shell
//   vemlok_first_frame bare    an empty 1280 × 800 QMainWindow, up to its first frame
//   vemlok_first_frame shell N the same as shell with the inventory caches of 5 companies × N records
//                              stored beside the session; prints the time from the start of the
//                              application to the first frame, with and without them alike
//   vemlok_first_frame shell N L  the same with the backend answering the start-up probe L ms late
//   vemlok_first_frame highlights N  a user of all 5 companies, up to the first frame with the
//                              dashboard's property highlights; prints the time from the start
//   vemlok_first_frame bare-list N   the same caches read and parsed bare, in parallel, and their
//                              names shown in a list; prints the time from the start to its first frame
// Each exits 0 once that frame is painted; all work under QT_QPA_PLATFORM=offscreen. When the caller
// puts the time it started the process in VEMLOK_STARTED_NS (nanoseconds of the system clock, as
// `date +%s%N` gives them), shell and bare print the time from then to the first frame, less the
// benchmark's own setup (the user's data folder, the fake backend, the stored session and caches).
// The time of a whole process measured from outside would count those and the teardown after the
// frame as the product's start.

#include "await.h"
#include "core/async/task.h"
#include "core/prefs/preference_store.h"
#include "core/providers/provider_container.h"
#include "desktop/app_startup.h"
#include "desktop/desktop_notification_service.h"
#include "desktop/window_placement.h"
#include "fake_backend/accounts_state.h"
#include "fake_backend/auth_routes.h"
#include "fake_backend/fake_backend.h"
#include "presentation/widgets/navigation_bar.h"
#include "shared/config/server_config.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/auth/windows_dpapi.h"
#include "shared/services/property/property_inventory_cache.h"
#include "user_data_sandbox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QListView>
#include <QMainWindow>
#include <QStringListModel>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace vemlok;

// Quits the application once a widget accepted by `isProbe` has been painted.
class FirstFrame final : public QObject {
public:
    explicit FirstFrame(std::function<bool(QObject*)> isProbe)
        : m_isProbe(std::move(isProbe)) {
        qApp->installEventFilter(this);
    }

    std::chrono::system_clock::time_point paintedAt() const { return m_paintedAt; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen && m_isProbe(watched)) {
            m_seen = true;
            m_paintedAt = std::chrono::system_clock::now();
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(QObject*)> m_isProbe;
    bool m_seen = false;
    std::chrono::system_clock::time_point m_paintedAt;
};

// Prints the time from the start of the process, as its caller gave it, to the first frame, less the
// benchmark's own setup; prints nothing when no start was given.
void printProcessFirstFrame(const FirstFrame& frame, std::chrono::steady_clock::duration setup) {
    bool given = false;
    const qint64 startedNs = qgetenv("VEMLOK_STARTED_NS").toLongLong(&given);
    if (!given)
        return;
    const auto started = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(startedNs)));
    const auto productTime = frame.paintedAt() - started - setup;
    std::printf(
        "process first frame after %lld us\n",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(productTime).count()));
}

constexpr int companyCount = 5;

QString companyId(int company) {
    return QStringLiteral("c%1").arg(company);
}

// A session of an earlier run in the user's preferences, as a sign-in leaves it, of an account the
// backend knows: the application checks the session with it at start.
void storeSignedInSession(test::FakeBackend& backend, const QStringList& companies) {
    const test::Account account =
        backend.state<test::AccountsState>().addAccount({.userId = QStringLiteral("u1"),
                                                         .email = QStringLiteral("erik@example.se"),
                                                         .password = QStringLiteral("hemligt"),
                                                         .displayName = QStringLiteral("Erik"),
                                                         .roleName = QStringLiteral("forvaltare"),
                                                         .companyId = companies.first(),
                                                         .permittedCompanyIds = companies});
    const AuthSession session(backend.state<test::SessionTokens>().issue(account.userId), account.userId,
                              account.email, account.displayName, account.roleName, account.companyId,
                              companies, QStringList{});
    PreferenceStore preferences;
    test::awaitResult(preferences.setString(authTokenPreferenceKey, dpapiProtect(session.token())));
    test::awaitResult(preferences.setString(authSessionPreferenceKey,
                                            dpapiProtect(QString::fromStdString(session.toJson().dump()))));
}

// The inventory caches of earlier runs: 5 companies of `perCompany` records each.
void storeInventories(int perCompany) {
    PreferenceStore preferences;
    for (int company = 1; company <= companyCount; ++company) {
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
        test::awaitResult(preferences.setString(PropertyInventoryCache::storageKey(companyId(company)),
                                                QString::fromStdString(records.dump())),
                          std::chrono::minutes(5));
    }
}

// A frame of the window with the dashboard's property highlights laid out in it. They stand below the
// fold of the window, so the frame counts, not a paint of the row itself.
bool showsPropertyHighlights(QObject* object) {
    const auto* widget = qobject_cast<QWidget*>(object);
    const auto* row =
        widget ? widget->window()->findChild<QWidget*>(QStringLiteral("highlightsRow")) : nullptr;
    return row && row->isVisible();
}

struct ShellRun {
    QStringList companies{companyId(1)};
    std::optional<int> storedPerCompany;
    std::chrono::milliseconds probeLatency{0};
    // Paints up to the dashboard's property highlights rather than the navigation bar.
    bool untilHighlights = false;
};

int runShell(const ShellRun& run) {
    const auto setupStart = std::chrono::steady_clock::now();
    // The user's data (key file, preferences, database) in a folder of this run alone.
    const test::UserDataSandbox sandbox;
    test::FakeBackend backend;
    if (run.probeLatency.count() > 0)
        backend.addFault(QStringLiteral("GET"), QStringLiteral("/api/zevivov"),
                         test::Fault::delayed(run.probeLatency), 1000);
    storeSignedInSession(backend, run.companies);
    if (run.storedPerCompany)
        storeInventories(*run.storedPerCompany);
    const auto setup = std::chrono::steady_clock::now() - setupStart;
    QElapsedTimer sinceStart;
    sinceStart.start();

    // What main() does, with the backend of this process.
    auto window = std::make_unique<QWidget>();
    prepareMainWindow(*window);
    const FirstFrame probe(run.untilHighlights ? std::function<bool(QObject*)>(showsPropertyHighlights)
                                               : [](QObject* widget) {
                                                     return qobject_cast<NavigationBar*>(widget) != nullptr;
                                                 });
    int status = 0;
    {
        ProviderContainer container(
            {notificationServiceProvider.overrideWith([](Ref& ref) -> std::shared_ptr<NotificationService> {
                 return ref.watch(desktopNotificationServiceProvider);
             }),
             commitApiBaseUrlProvider.overrideWithValue(backend.baseUrl())});
        startApplication(container, *window).detach();
        status = QApplication::exec();
        if (run.untilHighlights)
            std::printf("highlights after %lld ms\n", sinceStart.elapsed());
        else if (run.storedPerCompany)
            std::printf("first frame after %lld ms\n", sinceStart.elapsed());
        else
            printProcessFirstFrame(probe, setup);
        window.reset();
    }
    return status;
}

// The names of one company's stored records: its cache file read and both JSON layers parsed.
QStringList storedNames(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto stored = nlohmann::json::parse(file.readAll().toStdString());
    const auto records = nlohmann::json::parse(stored.begin()->get<std::string>());
    QStringList names;
    names.reserve(qsizetype(records.size()));
    for (const auto& record : records)
        names.append(QString::fromStdString(record.at("name").get<std::string>()));
    return names;
}

int runBareList(int perCompany) {
    const test::UserDataSandbox sandbox;
    storeInventories(perCompany);
    // Each large preference lives in a file of its own beside the preference file.
    const QDir largeFolder(PreferenceStore().filePath().chopped(5));
    QElapsedTimer sinceStart;
    sinceStart.start();

    std::vector<std::future<QStringList>> reads;
    for (int company = 1; company <= companyCount; ++company)
        reads.push_back(
            std::async(std::launch::async, storedNames,
                       largeFolder.filePath(PropertyInventoryCache::storageKey(companyId(company)) +
                                            QStringLiteral(".json"))));
    QStringList names;
    for (auto& read : reads)
        names += read.get();
    QStringListModel model(names);
    QListView list;
    list.setUniformItemSizes(true);
    list.setModel(&model);
    list.resize(1280, 800);
    const FirstFrame probe([&list](QObject* widget) { return widget == list.viewport(); });
    list.show();
    const int status = QApplication::exec();
    std::printf("list after %lld ms\n", sinceStart.elapsed());
    return status;
}

int runBare() {
    QMainWindow window;
    window.resize(1280, 800);
    const FirstFrame probe([&window](QObject* widget) { return widget == &window; });
    window.show();
    const int status = QApplication::exec();
    printProcessFirstFrame(probe, {});
    return status;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vemlok Desktop"));
    const QStringList arguments = QApplication::arguments().mid(1);
    const QString mode = arguments.value(0);
    const std::optional<int> records =
        arguments.size() > 1 ? std::optional(arguments.at(1).toInt()) : std::nullopt;
    if (mode == QLatin1String("shell"))
        return runShell({.storedPerCompany = records,
                         .probeLatency = std::chrono::milliseconds(arguments.value(2).toInt())});
    if (mode == QLatin1String("highlights") && records) {
        QStringList companies;
        for (int company = 1; company <= companyCount; ++company)
            companies.append(companyId(company));
        return runShell({.companies = companies, .storedPerCompany = records, .untilHighlights = true});
    }
    if (mode == QLatin1String("bare-list") && records)
        return runBareList(*records);
    if (mode == QLatin1String("bare"))
        return runBare();
    std::fprintf(stderr, "usage: vemlok_first_frame shell [N [L]] | highlights N | bare-list N | bare\n");
    return 2;
}
