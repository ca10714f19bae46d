#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

namespace vemlok {

class AppRouter;
class ProviderContainer;
class ScaffoldWithNav;

// Shows the page of the router's location. Pages of the shell route appear inside one navigation
// shell, which stays while the user moves between them.
class RouterView final : public QWidget {
    Q_OBJECT

public:
    RouterView(ProviderContainer& container, std::shared_ptr<AppRouter> router, QWidget* parent = nullptr);
    ~RouterView() override;

    AppRouter& router() const { return *m_router; }
    // The page on screen (inside the shell for shell routes).
    QWidget* page() const { return m_page; }
    ScaffoldWithNav* shell() const;

private:
    void showLocation();
    void setContent(QWidget* content);

    ProviderContainer& m_container;
    std::shared_ptr<AppRouter> m_router;
    QPointer<QWidget> m_content;
    QPointer<ScaffoldWithNav> m_shell;
    QPointer<QWidget> m_page;
};

} // namespace vemlok
