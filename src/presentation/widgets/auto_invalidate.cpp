/*
 * Wraps a child widget and invalidates a list of providers on a repeating timer while the
 * application is in use. The timer's existence is the running state: start() creates it and
 * dropping it stops the refreshes, driven by the application's state changes.
 */
#include "presentation/widgets/auto_invalidate.h"

#include "core/async/clock.h"
#include "core/providers/provider_container.h"

#include <QGuiApplication>
#include <QVBoxLayout>

namespace vemlok {

AutoInvalidate::AutoInvalidate(ProviderContainer& container, std::chrono::milliseconds interval,
                               std::vector<RefreshTarget> providers, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_interval(interval)
    , m_providers(std::move(providers)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &AutoInvalidate::applicationStateChanged);
    start();
}

AutoInvalidate::~AutoInvalidate() = default;

void AutoInvalidate::setProviders(std::vector<RefreshTarget> providers) {
    m_providers = std::move(providers);
    start();
}

void AutoInvalidate::start() {
    // Replacing the held timer ends the previous one, so repeated starts never leave two running;
    // each start counts a full interval from now.
    m_timer = Clock::current().periodic(m_interval, [this] { refresh(); });
}

void AutoInvalidate::refresh() {
    for (const RefreshTarget& target : m_providers)
        std::visit([this](const auto& provider) { m_container.invalidate(provider); }, target);
}

void AutoInvalidate::applicationStateChanged(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive:
        start();
        break;
    case Qt::ApplicationInactive:
    case Qt::ApplicationSuspended:
        m_timer.reset();
        break;
    // Hidden neither starts nor stops anything: a running timer goes on, and a stopped one stays
    // stopped.
    case Qt::ApplicationHidden:
        break;
    }
}

} // namespace vemlok
