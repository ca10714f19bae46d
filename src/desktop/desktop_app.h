#pragma once

#include <QWidget>

#include <memory>

namespace vemlok {

class Navigator;
class ProviderContainer;
class RouterView;
class WidgetRef;

// The routed application: Swedish, in the light theme of the branding in force, with the offline
// banner above the routed content and one update gate around both. It follows the router and the
// theme as their providers replace them.
class DesktopApp final : public QWidget {
    Q_OBJECT

public:
    explicit DesktopApp(ProviderContainer& container, QWidget* parent = nullptr);
    ~DesktopApp() override;

    RouterView* routerView() const;

private:
    void showRouter();

    ProviderContainer& m_container;
    std::unique_ptr<WidgetRef> m_ref;
    Navigator* m_rootNavigator;
};

} // namespace vemlok
