#pragma once

#include "await.h"
#include "core/async/task.h"
#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "data/datasources/local/app_database.h"
#include "data/datasources/local/app_database_provider.h"
#include "desktop/app_startup.h"
#include "fake_backend/fake_backend.h"
#include "presentation/providers/provider_scope.h"
#include "presentation/widgets/navigator.h"
#include "presentation/widgets/snack_bar.h"
#include "shared/config/server_config.h"
#include "user_data_sandbox.h"
#include "wait_until.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>

#include <memory>
#include <vector>

namespace vemlok::test {

// A window as the application builds it: a bare top-level window, the provider scope inside it, a
// root navigator holding the page and a snack bar host, on a container of its own whose backend is
// the fake one and whose preferences and local database live in a fresh folder (a test's own
// overrides win).
class ScreenHarness {
public:
    explicit ScreenHarness(std::vector<ProviderOverride> overrides = {})
        : m_overrides(std::move(overrides)) {
        start();
    }
    ~ScreenHarness() { stop(); }

    // The application closed and started again: a new window and container over the same local
    // database, preferences and backend; nothing held in memory survives, and no one is signed in.
    void restart() {
        stop();
        start();
    }

    ProviderContainer& container() { return *m_container; }
    QWidget* window() const { return m_window.get(); }

    // Shows the page in a window of the size given and gives the window the focus.
    void show(QWidget* page, QSize size = {1280, 800}) {
        navigator->setPage(page);
        m_window->resize(size);
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    QString snackBar() const { return snackBars->currentMessage(); }
    // Closes what is open above the page as a user does, with Escape on whatever has the focus; false
    // when something stays open.
    bool closeOverlaysWithEscape() {
        for (int presses = 0; presses < 8 && overlayOpen(); ++presses) {
            QWidget* focused = QApplication::focusWidget();
            const int before = openOverlays();
            QTest::keyClick(focused ? focused : m_window.get(), Qt::Key_Escape);
            waitUntil([&] { return openOverlays() < before; }, std::chrono::seconds(2));
        }
        return !overlayOpen();
    }
    // An overlay of the navigator or a toolkit dialog of the window is open.
    bool overlayOpen() const { return openOverlays() > 0; }
    int openOverlays() const {
        int open = navigator->overlayCount();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->parentWidget() && top->parentWidget()->window() == m_window.get())
                ++open;
        return open;
    }
    template <typename T = QWidget>
    T* find(const QString& name) const {
        return m_window->findChild<T*>(name);
    }

    UserDataSandbox sandbox;
    QTemporaryDir folder;
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(folder.path());
    std::shared_ptr<AppDatabase> database = std::make_shared<AppDatabase>(folder.filePath("vemlok.sqlite"));
    FakeBackend backend;
    Navigator* navigator = nullptr;
    SnackBarHost* snackBars = nullptr;

private:
    void start() {
        m_container = std::make_unique<ProviderContainer>(withBackend(m_overrides));
        m_window = std::make_unique<QWidget>();
        ProviderScope* scope = makeProviderScope(*m_container, m_window.get());
        navigator = new Navigator(Navigator::Kind::root);
        scope->setChild(navigator);
        snackBars = new SnackBarHost(scope);
    }
    void stop() {
        m_window.reset();
        // Work that the closing of overlays set off, and work that outlives its screen (a save that
        // its page left behind) and waits on the workers, ends while the container still stands.
        QCoreApplication::sendPostedEvents();
        do {
            QThreadPool::globalInstance()->waitForDone();
            vemlok::detail::runPendingResumes();
        } while (QThreadPool::globalInstance()->activeThreadCount() > 0);
        m_container.reset();
    }

    std::vector<ProviderOverride> withBackend(std::vector<ProviderOverride> overrides) {
        // The first override of a provider is replaced by a later one: the test's own come last.
        overrides.insert(overrides.begin(), {appDatabaseProvider.overrideWithValue(database),
                                             preferenceStoreProvider.overrideWithValue(preferences),
                                             commitApiBaseUrlProvider.overrideWithValue(backend.baseUrl())});
        return overrides;
    }

    std::vector<ProviderOverride> m_overrides;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QWidget> m_window;
};

} // namespace vemlok::test
