#pragma once

#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

namespace vemlok {

class ClockTimer;
class ProviderContainer;
struct AppUpdateStatus;
template <typename T>
class BoundTask;
template <typename T>
class Task;

// Wraps all routed content once; it asks for a newer version of the application after the first
// frame and whenever the application is resumed 6 hours or more after the last check began, and
// tells the user about one. An optional update the user put off is not offered again in the run;
// a required one keeps its dialog open for good.
class UpdateGate final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::hours recheckAfter{6};

    UpdateGate(ProviderContainer& container, QWidget* child, QWidget* parent = nullptr);
    ~UpdateGate() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applicationStateChanged(Qt::ApplicationState state);
    BoundTask<void> check();
    BoundTask<void> showDialog(AppUpdateStatus status);

    ProviderContainer& m_container;
    std::unique_ptr<ClockTimer> m_firstCheck;
    std::optional<std::chrono::steady_clock::time_point> m_lastCheckStarted;
    std::optional<QString> m_dismissedVersion;
    bool m_dialogOpen = false;
};

} // namespace vemlok
