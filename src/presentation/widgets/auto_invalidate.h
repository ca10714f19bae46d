#pragma once

#include "core/providers/provider_base.h"
#include "core/providers/provider_family.h"

#include <QWidget>

#include <chrono>
#include <memory>
#include <variant>
#include <vector>

namespace vemlok {

class ClockTimer;
class ProviderContainer;

// A provider, or a whole family, to refresh.
using RefreshTarget = std::variant<ProviderBase, ProviderFamilyBase>;

// Shows its child unchanged and invalidates the given providers, in order, every interval while
// the application is in the foreground. Returning to the foreground starts the interval anew, so
// the first refresh comes one interval later, not at once.
class AutoInvalidate final : public QWidget {
    Q_OBJECT

public:
    AutoInvalidate(ProviderContainer& container, std::chrono::milliseconds interval,
                   std::vector<RefreshTarget> providers, QWidget* child, QWidget* parent = nullptr);
    ~AutoInvalidate() override;

    // A new list (each call counts as one) starts the interval anew.
    void setProviders(std::vector<RefreshTarget> providers);
    bool isRunning() const { return m_timer != nullptr; }

private:
    void start();
    void refresh();
    void applicationStateChanged(Qt::ApplicationState state);

    ProviderContainer& m_container;
    std::chrono::milliseconds m_interval;
    std::vector<RefreshTarget> m_providers;
    std::unique_ptr<ClockTimer> m_timer;
};

} // namespace vemlok
