#pragma once

#include <QWidget>

#include <memory>
#include <optional>

namespace vemlok {

class ProviderContainer;
class RegisterPage;
class WidgetRef;

// "/energy": the demonstration meter's readings as bars, for users who may read energy data of the
// demonstration property.
class EnergyScreen final : public QWidget {
    Q_OBJECT

public:
    explicit EnergyScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~EnergyScreen() override;

private:
    void showAccess(bool granted);
    void showReadings();

    ProviderContainer& m_container;
    std::unique_ptr<WidgetRef> m_ref;
    // Watches the readings while they are shown; gone while access is refused.
    std::unique_ptr<WidgetRef> m_readingsRef;
    QWidget* m_content = nullptr;
    RegisterPage* m_page = nullptr;
    std::optional<bool> m_granted;
};

} // namespace vemlok
