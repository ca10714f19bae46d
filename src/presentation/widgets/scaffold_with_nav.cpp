/*
 * Frames a page with a navigation bar, an account button and a quick-action button, and derives
 * what they show from the page's location and the current values of the watched providers.
 * Provider changes and setPage both end in rebuild, which works everything out again and then
 * places the floating buttons. Taps run the other way: they ask the router for a path and leave
 * m_location alone until setPage brings the new one. Sheets on the nested navigator are followed
 * separately, through an event filter, to cover and disable the bar.
 */
#include "presentation/widgets/scaffold_with_nav.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/providers/widget_ref.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/features/notifications/notification_settings_dialog.h"
#include "presentation/features/transfer/transfer_slide.h"
#include "presentation/providers/overlay_state_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/routing/app_router.h"
#include "presentation/theming/material_icons.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/navigation_bar.h"
#include "presentation/widgets/navigator.h"
#include "presentation/widgets/sign_out.h"
#include "shared/rbac/rbac.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace vemlok {
namespace {

constexpr int edgeGap = 8;
constexpr int fabGap = 16;

// The scrim of an open sheet, carried on over the navigation bar: it swallows clicks.
class BarScrim final : public QWidget {
public:
    explicit BarScrim(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("navigationBarScrim"));
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 138)); }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

} // namespace

// One reading of the watched providers. The context is dereferenced without a test by rebuild and
// fillAccountMenu, so rbacProvider must give a non-null one.
struct ScaffoldWithNav::Inputs {
    bool signedIn;
    RbacContextPtr context;
    ExperienceFlags experience;
    bool overlayActive;
};

// Only the navigator and the bar go into the layout; the two buttons and the scrim float above
// them and are placed by hand. The page and the location must be set before the closing rebuild,
// which fills the bar and the buttons for the first time.
ScaffoldWithNav::ScaffoldWithNav(ProviderContainer& container, AppRouter& router, const QString& location,
                                 QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_ref(std::make_unique<WidgetRef>(container, this))
    , m_location(location)
    , m_navigator(new Navigator(Navigator::Kind::nested, this))
    , m_bar(new NavigationBar(this))
    , m_accountButton(makeIconButton(QString(), this))
    , m_accountMenu(new QMenu(this))
    , m_quickActionButton(makeButton(ButtonKind::fab, QString(), this))
    , m_barScrim(new BarScrim(this)) {
    setObjectName(QStringLiteral("scaffoldWithNav"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch of 1 gives the page all the height that the bar does not need.
    layout->addWidget(m_navigator, 1);
    layout->addWidget(m_bar);
    m_navigator->setPage(child);

    m_accountButton->setObjectName(QStringLiteral("accountButton"));
    m_accountButton->setIconSize(QSize(28, 28));
    m_accountMenu->setObjectName(QStringLiteral("accountMenu"));
    m_quickActionButton->setObjectName(QStringLiteral("quickActionButton"));
    m_quickActionButton->setIconSize(QSize(24, 24));

    connect(m_bar, &NavigationBar::itemTapped, this, &ScaffoldWithNav::navigateTo);
    m_navigator->installEventFilter(this);
    connect(m_accountButton, &QToolButton::clicked, this, &ScaffoldWithNav::toggleAccountMenu);
    connect(m_quickActionButton, &QPushButton::clicked, this, &ScaffoldWithNav::runQuickAction);
    const QKeySequence shortcuts[] = {
        QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)),
        QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Equal)),
        // What the "=" key with Shift reports on layouts where it types "+".
        QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Plus)),
    };
    // The shortcuts stay enabled even while the button is hidden; runQuickAction does nothing when
    // there is no mode. Their context limits them to times when the focus is on this widget or one
    // of its children.
    for (const QKeySequence& keys : shortcuts) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &ScaffoldWithNav::runQuickAction);
    }

    // The lambda takes a value of whatever type the provider has and drops it, since rebuild reads
    // all the providers again.
    const auto rebuildOnChange = [this](const auto&) { rebuild(); };
    m_ref->listen(authStateProvider, rebuildOnChange);
    m_ref->listen(rbacProvider, rebuildOnChange);
    m_ref->listen(privateExperienceProvider, rebuildOnChange);
    m_ref->listen(authorityExperienceProvider, rebuildOnChange);
    m_ref->listen(caretakerExperienceProvider, rebuildOnChange);
    m_ref->listen(simpleCaretakerExperienceProvider, rebuildOnChange);
    m_ref->listen(globalOverlayActiveProvider, rebuildOnChange);
    rebuild();
}

// Defined here, where WidgetRef is a complete type, as the unique_ptr needs to destroy it; the
// header only declares that class.
ScaffoldWithNav::~ScaffoldWithNav() = default;

QWidget* ScaffoldWithNav::child() const {
    return m_navigator->page();
}

// The location has to change before rebuild, which picks the selected item and the quick action
// from it.
void ScaffoldWithNav::setPage(const QString& location, QWidget* child) {
    m_location = location;
    m_navigator->setPage(child);
    rebuild();
}

void ScaffoldWithNav::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeFloatingButtons();
    coverBarWhileSheetOpen();
}

// Watches the navigator for new barriers. ChildPolished is used because a child may not be fully
// constructed at ChildAdded, when the cast to ModalBarrier could fail. The unique connection
// prevents a second one if the same barrier is polished again, and the event itself still goes on
// to the navigator.
bool ScaffoldWithNav::eventFilter(QObject* watched, QEvent* event) {
    // A sheet's barrier is polished when it shows, once it stands on the navigator's stack.
    if (watched == m_navigator && event->type() == QEvent::ChildPolished)
        if (auto* barrier = qobject_cast<ModalBarrier*>(static_cast<QChildEvent*>(event)->child())) {
            connect(barrier, &ModalBarrier::finished, this, &ScaffoldWithNav::coverBarWhileSheetOpen,
                    Qt::UniqueConnection);
            coverBarWhileSheetOpen();
        }
    return QWidget::eventFilter(watched, event);
}

// Runs when a sheet opens, when one finishes and on resize. The count is read afresh each time, so
// the bar stays covered while another sheet is still open. Disabling the bar stops the keyboard as
// well, which the scrim, taking only mouse presses, would let through. The scrim is outside the
// layout, so it must copy the bar's geometry.
void ScaffoldWithNav::coverBarWhileSheetOpen() {
    const bool sheetOpen = m_navigator->overlayCount() > 0;
    m_bar->setEnabled(!sheetOpen);
    m_barScrim->setGeometry(m_bar->geometry());
    m_barScrim->setVisible(sheetOpen);
    m_barScrim->raise();
}

ScaffoldWithNav::Inputs ScaffoldWithNav::currentInputs() const {
    return {
        .signedIn = m_ref->read(authStateProvider),
        .context = m_ref->read(rbacProvider),
        .experience = {.privateUser = m_ref->read(privateExperienceProvider),
                       .authority = m_ref->read(authorityExperienceProvider),
                       .caretaker = m_ref->read(caretakerExperienceProvider),
                       .simpleCaretaker = m_ref->read(simpleCaretakerExperienceProvider)},
        .overlayActive = m_ref->read(globalOverlayActiveProvider),
    };
}

// Brings the bar and both buttons in line with the location and the providers. It can run at any
// time after construction, because it reads all its inputs itself instead of relying on what
// changed.
void ScaffoldWithNav::rebuild() {
    const Inputs inputs = currentInputs();
    const QList<NavItemConfig>& items = navItemsFor(inputs.experience);
    const int selected = indexForLocation(items, m_location);
    // The bar is filled again only when its items or the selection differ, so that a change that
    // concerns just the buttons, such as an overlay opening, leaves it alone.
    if (items != m_items || selected != m_bar->selectedIndex()) {
        m_items = items;
        m_bar->setItems(items, selected);
    }

    m_accountButton->setToolTip(inputs.signedIn ? QStringLiteral("Konto") : QStringLiteral("Logga in"));
    // An open sheet lies above the page, and so above the button that floats over the page.
    m_accountButton->setVisible(!inputs.overlayActive);
    m_accountButton->setIcon(
        materialIcon(QStringLiteral("account_circle"), palette().color(QPalette::Highlight)));

    m_quickAction = quickActionModeFor(m_location, inputs.experience, inputs.overlayActive,
                                       hasFullTransferRights(*inputs.context));
    // Without a mode the old text and icon may stay, as the button is hidden below.
    if (m_quickAction) {
        const bool transfer = *m_quickAction == QuickActionMode::transfer;
        m_quickActionButton->setText(transfer ? QStringLiteral("Överföra fastighet")
                                              : QStringLiteral("Ny commit"));
        m_quickActionButton->setIcon(
            materialIcon(transfer ? QStringLiteral("swap_horiz") : QStringLiteral("add"),
                         palette().color(QPalette::HighlightedText)));
    }
    m_quickActionButton->setVisible(m_quickAction.has_value());
    // A new label can change the button's width, and its position is reckoned from its right edge,
    // so the placing comes last.
    placeFloatingButtons();
}

// Sizes come before positions, since both buttons are set against the right edge. The account
// button keeps to this widget's corner, the quick-action button to the navigator's, which puts it
// above the bar.
void ScaffoldWithNav::placeFloatingButtons() {
    m_accountButton->adjustSize();
    m_accountButton->move(width() - m_accountButton->width() - edgeGap, edgeGap);
    m_accountButton->raise();
    m_quickActionButton->adjustSize();
    const QRect page = m_navigator->geometry();
    // QRect::right() and bottom() name the last pixel inside, hence the 1 added. With a page 800
    // wide at x 0 and a button 150 wide, x is 799 - 150 - 16 + 1 = 634, and the button ends 16
    // pixels short of the edge.
    m_quickActionButton->move(page.right() - m_quickActionButton->width() - fabGap + 1,
                              page.bottom() - m_quickActionButton->height() - fabGap + 1);
    m_quickActionButton->raise();
}

void ScaffoldWithNav::navigateTo(int index) {
    if (index < 0 || index >= m_items.size())
        return;
    // A copy, so that it stays valid if the router calls setPage and rebuild replaces m_items.
    // Comparing paths makes a tap on the item of the current page do nothing, while from
    // "/documents" the item that covers it still leads to "/commit".
    const QString path = m_items[index].path;
    if (path != m_location)
        m_router.go(path);
}

void ScaffoldWithNav::toggleAccountMenu() {
    if (m_accountMenu->isVisible()) {
        m_accountMenu->close();
        return;
    }
    // Filled anew at each opening, so the entries follow the present sign-in state and rights. It
    // must come before popup, because the menu's width depends on its entries.
    fillAccountMenu();
    // Lines up the menu's right edge with the button's: for a button ending at x 1000 and a menu
    // 200 wide, the menu starts at 800.
    m_accountMenu->popup(
        m_accountButton->mapToGlobal(QPoint(m_accountButton->width(), m_accountButton->height())) -
        QPoint(m_accountMenu->sizeHint().width(), 0));
}

void ScaffoldWithNav::fillAccountMenu() {
    m_accountMenu->clear();
    const Inputs inputs = currentInputs();
    const bool canManage = can(*inputs.context, QStringLiteral("integration.manage"));
    const QColor iconColor = palette().color(QPalette::Text);
    // The order of accountMenuEntries is the order in the menu. Each action gets its own object
    // name, by which it can be found whatever its text.
    for (const AccountMenuEntry entry : accountMenuEntries(inputs.signedIn, canManage)) {
        QAction* action = nullptr;
        switch (entry) {
        case AccountMenuEntry::adminUsers:
            action = m_accountMenu->addAction(materialIcon(QStringLiteral("person_add"), iconColor),
                                              QStringLiteral("Användare (Admin)"),
                                              [this] { m_router.go(QStringLiteral("/admin/users")); });
            action->setObjectName(QStringLiteral("accountMenuAdminUsers"));
            break;
        case AccountMenuEntry::notifications:
            action = m_accountMenu->addAction(materialIcon(QStringLiteral("notifications_active"), iconColor),
                                              QStringLiteral("Notiser"),
                                              [this] { showNotificationSettingsDialog(this).detach(); });
            action->setObjectName(QStringLiteral("accountMenuNotifications"));
            break;
        case AccountMenuEntry::signOut:
            action = m_accountMenu->addAction(materialIcon(QStringLiteral("logout"), iconColor),
                                              QStringLiteral("Logga ut"),
                                              [this] { signOutToLogin(m_container, this).detach(); });
            action->setObjectName(QStringLiteral("accountMenuSignOut"));
            break;
        case AccountMenuEntry::signIn:
            action = m_accountMenu->addAction(materialIcon(QStringLiteral("login"), iconColor),
                                              QStringLiteral("Logga in"),
                                              [this] { m_router.go(QStringLiteral("/login")); });
            action->setObjectName(QStringLiteral("accountMenuSignIn"));
            break;
        }
    }
}

void ScaffoldWithNav::runQuickAction() {
    // The shortcuts arrive here too, so the mode is tested even though a hidden button cannot be
    // clicked.
    if (m_quickAction)
        handleQuickAction(*m_quickAction).detach();
}

// The mode is passed by value, so the coroutine has its own copy and does not depend on
// m_quickAction, which rebuild may clear while the sheet is open.
BoundTask<void> ScaffoldWithNav::handleQuickAction(QuickActionMode mode) {
    if (mode == QuickActionMode::transfer) {
        // Opened from the page, so that the sheet stands above the navigation bar as the page's own do.
        Task<void> slide = showTransferSlide(m_navigator->page());
        co_await std::move(slide);
    } else {
        m_router.go(QStringLiteral("/commit"));
    }
}

} // namespace vemlok
