/*
 * Turns the router's location into widgets. Each locationChanged builds a new page, which either
 * becomes the whole content or is handed to the navigation shell already standing. The view shares
 * ownership of the router, and the constructor shows the first location itself because the router
 * has emitted nothing to it yet.
 */
#include "presentation/routing/router_view.h"

#include "presentation/routing/app_router.h"
#include "presentation/routing/route_table.h"
#include "presentation/widgets/placeholder_page.h"
#include "presentation/widgets/scaffold_with_nav.h"

#include <QVBoxLayout>

namespace vemlok {

RouterView::RouterView(ProviderContainer& container, std::shared_ptr<AppRouter> router, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(std::move(router)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(m_router.get(), &AppRouter::locationChanged, this, &RouterView::showLocation);
    showLocation();
}

RouterView::~RouterView() {
    // The pages, also those waiting for deletion, go before the router they refer to.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

ScaffoldWithNav* RouterView::shell() const {
    return m_shell;
}

void RouterView::showLocation() {
    const QString location = m_router->location();
    const AppRoute* route = findRoute(location);
    // An unknown path, or the empty one after a routing error, gets a page saying so and is shown
    // outside the shell.
    QWidget* page = route ? route->build(m_container, m_router->extra())
                          : new PlaceholderPage(QStringLiteral("Sidan hittades inte"));
    m_page = page;
    if (!route || !route->inShell) {
        setContent(page);
        return;
    }
    if (m_shell) {
        m_shell->setPage(location, page);
        return;
    }
    auto* shell = new ScaffoldWithNav(m_container, *m_router, location, page, this);
    setContent(shell);
    m_shell = shell;
}

void RouterView::setContent(QWidget* content) {
    if (m_content) {
        // The old content may hold the button whose press led here.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    layout()->addWidget(content);
}

} // namespace vemlok
