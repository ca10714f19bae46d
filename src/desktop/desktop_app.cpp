#include "desktop/desktop_app.h"

#include "core/providers/widget_ref.h"
#include "desktop/swedish_translations.h"
#include "presentation/features/workorders/pending_completions.h"
#include "presentation/routing/app_router.h"
#include "presentation/routing/router_view.h"
#include "presentation/theming/app_theme.h"
#include "presentation/theming/theme_style.h"
#include "presentation/widgets/navigator.h"
#include "presentation/widgets/offline_banner.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/update_gate.h"

#include <QApplication>
#include <QVBoxLayout>

namespace vemlok {

DesktopApp::DesktopApp(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_ref(std::make_unique<WidgetRef>(container, this))
    , m_rootNavigator(new Navigator(Navigator::Kind::root)) {
    setObjectName(QStringLiteral("desktopApp"));
    // Swedish is the only language: the controls of the toolkit speak it too.
    installSwedishTranslations(this);
    // The theme goes first: the widgets below take their fonts from it. The dark theme is never in
    // force; the application is light whatever the system prefers.
    m_ref->listen(appThemeProvider,
                  [](const AppThemeData& theme) {
                      if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
                          applyTheme(*app, theme.light);
                  },
                  {.fireImmediately = true});

    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(new OfflineBanner(container));
    columnLayout->addWidget(m_rootNavigator, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new UpdateGate(container, column));
    new SnackBarHost(this);
    // What a user's completions left unfinished is finished once that user is signed in.
    new PendingCompletions(container, this);

    m_ref->listen(appRouterProvider, [this](const auto&) { showRouter(); });
    showRouter();
}

DesktopApp::~DesktopApp() = default;

RouterView* DesktopApp::routerView() const {
    return qobject_cast<RouterView*>(m_rootNavigator->page());
}

void DesktopApp::showRouter() {
    const auto router = m_ref->read(appRouterProvider);
    if (RouterView* current = routerView(); current && &current->router() == router.get())
        return;
    // Built inside the navigator, so that the style sheet styles the routed tree once.
    m_rootNavigator->setPage(new RouterView(m_container, router, m_rootNavigator));
}

} // namespace vemlok
