#pragma once

#include "presentation/widgets/scaffold_with_nav_rules.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QMenu;
class QPushButton;
class QToolButton;

namespace vemlok {

class AppRouter;
class NavigationBar;
class Navigator;
class ProviderContainer;
class WidgetRef;
template <typename T>
class BoundTask;
template <typename T>
class Task;

// The frame around every page of a signed-in user except the master administration screen: the
// page, the navigation bar with the items of the user's experience, the account button with its
// menu in the top-right corner, and on "/dashboard" and "/search" the quick-action button.
class ScaffoldWithNav final : public QWidget {
    Q_OBJECT

public:
    ScaffoldWithNav(ProviderContainer& container, AppRouter& router, const QString& location, QWidget* child,
                    QWidget* parent = nullptr);
    ~ScaffoldWithNav() override;

    QString location() const { return m_location; }
    QWidget* child() const;
    // The router's next page inside the shell.
    void setPage(const QString& location, QWidget* child);

    // The button's mode, or none while it is hidden.
    std::optional<QuickActionMode> quickActionMode() const { return m_quickAction; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Inputs;

    Inputs currentInputs() const;
    void rebuild();
    void placeFloatingButtons();
    // A sheet open over the page dims the navigation bar too and keeps it from being used.
    void coverBarWhileSheetOpen();
    void navigateTo(int index);
    void toggleAccountMenu();
    void fillAccountMenu();
    void runQuickAction();
    BoundTask<void> handleQuickAction(QuickActionMode mode);

    ProviderContainer& m_container;
    AppRouter& m_router;
    std::unique_ptr<WidgetRef> m_ref;
    QString m_location;
    QList<NavItemConfig> m_items;
    std::optional<QuickActionMode> m_quickAction;
    Navigator* m_navigator;
    NavigationBar* m_bar;
    QToolButton* m_accountButton;
    QMenu* m_accountMenu;
    QPushButton* m_quickActionButton;
    QWidget* m_barScrim;
};

} // namespace vemlok
