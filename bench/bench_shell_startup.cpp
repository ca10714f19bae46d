// From start to the first frame on screen: the navigation shell of a signed-in user against a bare
// QMainWindow of the same size, in the same run.

#include "core/prefs/preference_store.h"
#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "desktop/app_startup.h"
#include "failure_skipping.h"
#include "no_branding_store.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/widgets/navigation_bar.h"
#include "shared/config/server_config.h"
#include "shared/services/auth/auth_provider.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace vemlok;

// Notes the first paint of a widget.
class FirstPaint final : public QObject {
public:
    // Must be constructed before the widget is shown, or the first paint could pass unseen. Qt
    // drops the filter when this object is destroyed, so the probe may go before its widget.
    explicit FirstPaint(QWidget* widget) { widget->installEventFilter(this); }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            m_painted = true;
        // The base class returns false, so the paint event still reaches the widget.
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_painted = false;
};

// Each turn handles events for at most about 5 ms before the condition is asked again. There is no
// time limit, so the condition must be one that events bring about.
void waitUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Every iteration starts from the toolkit's own look, as a fresh start of the application does.
void forgetTheme() {
    // Style sheet and palette belong to the application, not to a window, so what one iteration
    // set would otherwise still hold in the next.
    qApp->setStyleSheet({});
    qApp->setPalette(QPalette());
}

void BM_FirstFrameBareMainWindow(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        forgetTheme();
        state.ResumeTiming();
        {
            QMainWindow window;
            window.resize(1280, 800);
            const FirstPaint probe(&window);
            window.show();
            waitUntil([&] { return probe.painted(); });
            // Paused inside the block, so that destroying the window at the closing brace is not
            // counted; timing resumes after it.
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
VEMLOK_BENCHMARK(BM_FirstFrameBareMainWindow)->Unit(benchmark::kMillisecond);

// The preferences and the session are made once and shared, while the container and the widgets
// are built anew within the timed part of every iteration.
void BM_FirstFrameShell(benchmark::State& state) {
    QTemporaryDir folder;
    const auto preferences = std::make_shared<PreferenceStore>(folder.path());
    const auto session = std::make_shared<const AuthSession>(
        QStringLiteral("token"), QStringLiteral("u1"), QStringLiteral("erik@example.se"),
        QStringLiteral("Erik"), QStringLiteral("forvaltare"), QStringLiteral("c1"),
        QStringList{QStringLiteral("c1")}, QStringList{});
    for (auto _ : state) {
        state.PauseTiming();
        forgetTheme();
        state.ResumeTiming();
        {
            // A start with a restored session: the state the session probe leaves behind.
            ProviderContainer container(
                {preferenceStoreProvider.overrideWithValue(preferences),
                 commitApiBaseUrlProvider.overrideWithValue(QString()),
                 brandingConfigStoreProvider.overrideWithValue(std::make_shared<test::NoBrandingStore>())});
            // Session, role and signed-in state are set before the widgets are made, so
            // makeRootWidgets already works on a signed-in user.
            container.read(authSessionProvider.notifier())->setState(session);
            container.read(rbacProvider.notifier())->setState(rbacFromSession(*session));
            container.read(authStateProvider.notifier())->setState(true);
            QWidget window;
            window.resize(1280, 800);
            makeRootWidgets(container, &window);
            auto* bar = window.findChild<NavigationBar*>();
            // Watches the navigation bar instead of the window, so the time ends when the shell's
            // own content is painted. The bar must exist when makeRootWidgets returns, as the
            // filter is installed on it at once.
            const FirstPaint probe(bar);
            window.show();
            waitUntil([&] { return probe.painted(); });
            // What follows untimed is the teardown: the probe, then the window, and last the
            // container its widgets were made with.
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
VEMLOK_BENCHMARK(BM_FirstFrameShell)->Unit(benchmark::kMillisecond);

} // namespace
