/*
 * Shows the work orders as a table or as cards, with filters, a row menu and a button for new
 * orders. The filter controls write their choices to state providers, and a change in a listened
 * provider queues a render, which picks the loading page, the failure text or the list. For the
 * list, renderList() gathers the providers' values into one source, buildRows() filters and sorts
 * it on a worker, and showRows() hands the result to the model. m_building lets one build run at a
 * time, and m_renderGeneration tells whether its rows are still wanted when it ends.
 */
#include "presentation/features/workorders/workorders_screen.h"

#include "core/async/background.h"
#include "core/async/task.h"
#include "core/providers/widget_ref.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/features/workorders/workorder_actions.h"
#include "presentation/features/workorders/workorder_delegation.h"
#include "presentation/features/workorders/workorder_filter_bar.h"
#include "presentation/features/workorders/workorder_filter_providers.h"
#include "presentation/features/workorders/workorder_rows.h"
#include "presentation/features/workorders/workorders_providers.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/auto_invalidate.h"
#include "presentation/widgets/fitting_scroll_area.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/progress_circle.h"
#include "presentation/widgets/text_label.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/auth/user_records.h"
#include "shared/services/property/property_models.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vemlok {

const StateProvider<QString> workorderQueryProvider(QStringLiteral("workorderQueryProvider"), QString());
const StateProvider<QString> workorderPropertyQueryProvider(QStringLiteral("workorderPropertyQueryProvider"),
                                                            QString());
const StateProvider<WorkorderSort> workorderSortProvider(QStringLiteral("workorderSortProvider"),
                                                         WorkorderSort::createdDesc);
const StateProvider<bool> workorderShowCompletedProvider(QStringLiteral("workorderShowCompletedProvider"),
                                                         false);
// Holds no id until presetAdminFilter() or the filter bar sets one; the bar may also send "no id"
// again.
const StateProvider<std::optional<QString>>
    workorderAssigneeFilterProvider(QStringLiteral("workorderAssigneeFilterProvider"), std::nullopt);
// Turns true when the administrator's own id has been preset, and keeps later renders and visits
// from presetting it again.
const StateProvider<bool>
    workorderFilterInitializedProvider(QStringLiteral("workorderFilterInitializedProvider"), false);

namespace {

constexpr std::chrono::seconds refreshInterval(5);
constexpr int createButtonGap = 16;
// Room for three rows of the table: a short window scrolls the filters rather than hide the orders.
constexpr int minimumListHeight = 160;

// T is deduced from both arguments, so the value must have exactly the provider's type: a plain
// QString for the assignee filter would not compile, hence the explicit std::optional<QString> in
// presetAdminFilter().
template <typename T>
void setState(WidgetRef& ref, const StateProvider<T>& provider, T value) {
    ref.read(provider.notifier())->setState(std::move(value));
}

QLabel* centredText(const QString& text, const QString& objectName) {
    QLabel* label = makeTextLabel(text, TextStyle::bodyMedium);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A missing access context counts as not being an administrator.
bool isAdminContext(const RbacContextPtr& access) {
    return access && access->role == Role::admin;
}

// The filter area at the height of its controls, or less when the window is too short for it and
// the rows: it then scrolls inside the height it gets.
QScrollArea* filterScroll(QWidget* filters) {
    // Always as wide as the area: held at the width its one row had, a narrowed bar would never
    // stack its controls and would be cut at the right edge.
    filters->setSizePolicy(QSizePolicy::Ignored, filters->sizePolicy().verticalPolicy());
    auto* scroll = new FittingScrollArea;
    scroll->setObjectName(QStringLiteral("workorderFilterScroll"));
    scroll->setWidget(filters);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The bar must fit the width by stacking its controls, so only vertical scrolling is offered.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Maximum stops the area at its size hint: spare height goes to the rows instead.
    scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return scroll;
}

} // namespace

WorkordersScreen::WorkordersScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_ref(std::make_unique<WidgetRef>(container, this))
    , m_body(new QStackedWidget)
    , m_message(
          centredText(QStringLiteral("Kan inte hämta arbetsuppgifter"), QStringLiteral("workordersFailed")))
    , m_filters(new WorkorderFilterBar)
    , m_header(new WorkorderTableHeader)
    , m_list(new QListView)
    , m_empty(centredText(QStringLiteral("Inga arbetsuppgifter"), QStringLiteral("workordersEmpty")))
    , m_model(new WorkorderListModel(this))
    , m_tableDelegate(new WorkorderTableDelegate(this))
    , m_cardDelegate(new WorkorderCardDelegate(this))
    , m_create(makeButton(ButtonKind::fab, QStringLiteral("Ny arbetsuppgift"), this)) {
    setObjectName(QStringLiteral("workordersScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QLabel* title = plainLabel(QStringLiteral("Arbetsuppgifter"));
    title->setObjectName(QStringLiteral("workordersTitle"));
    title->setFont(textStyleFont(TextStyle::titleLarge));
    title->setFixedHeight(56);
    title->setContentsMargins(16, 0, 16, 0);
    layout->addWidget(title);

    auto* loading = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* circle = new ProgressCircle(36, 4);
    circle->setObjectName(QStringLiteral("workordersLoading"));
    loadingLayout->addWidget(circle, 0, Qt::AlignCenter);

    auto* listView = new QWidget;
    auto* column = new QVBoxLayout(listView);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    column->addWidget(filterScroll(m_filters));
    column->addWidget(m_header);
    m_list->setObjectName(QStringLiteral("workorderList"));
    m_list->setModel(m_model);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // Nothing is ever selected, but the list still has a current index, and that is what
    // eventFilter() and showRows() work with.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // The scroll bar counts pixels rather than rows, so showRows() can put back a position in the
    // middle of a row.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The view takes the size of one item for all of them, which spares measuring thousands; a
    // delegate must therefore give every row the same height.
    m_list->setUniformItemSizes(true);
    m_list->installEventFilter(this);
    m_list->setMinimumHeight(minimumListHeight);
    // The rows take what the filter area leaves them, down to their minimum; only below that does the
    // filter area give up height and scroll.
    m_list->setSizePolicy(m_list->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    // The viewport, unlike the list itself, leaves out the width of a vertical scroll bar.
    m_header->alignWith(m_list->viewport());
    column->addWidget(m_list, 1);
    // Shares its place with the list: showRows() makes exactly one of the two visible.
    column->addWidget(m_empty, 1);

    // The order of the pages matters: render() picks the loading page as index 0 and showRows()
    // the list page as index 2.
    m_body->addWidget(loading);
    m_body->addWidget(m_message);
    m_body->addWidget(listView);
    // Made once: a new list at each build would start the period over, and with the inventory's
    // own reloads every 5 seconds it would never run out.
    m_autoInvalidate = new AutoInvalidate(container, refreshInterval, {workordersProvider}, m_body);
    layout->addWidget(m_autoInvalidate, 1);

    // The button is in no layout, since it floats over the body; placeCreateButton() has to
    // position it.
    m_create->setObjectName(QStringLiteral("workorderCreateButton"));
    m_create->setIcon(materialIcon(QStringLiteral("add"), palette().color(QPalette::HighlightedText)));
    connect(m_create, &QPushButton::clicked, this,
            [this] { createDelegatedWorkorder(this, m_ref->container()).detach(); });

    // Both delegates are connected once, here, because renderList() merely swaps which of them the
    // list uses. The casts give the braced list one common type.
    for (WorkorderRowDelegate* delegate : {static_cast<WorkorderRowDelegate*>(m_tableDelegate),
                                           static_cast<WorkorderRowDelegate*>(m_cardDelegate)}) {
        connect(delegate, &WorkorderRowDelegate::toggleRequested, this, &WorkordersScreen::toggleRow);
        connect(delegate, &WorkorderRowDelegate::menuRequested, this, &WorkordersScreen::showMenu);
    }

    // The controls only write to the providers. The listeners below turn each change into a queued
    // render, so there is one path to new rows, whoever changed the choice.
    connect(m_filters, &WorkorderFilterBar::titleQueryChanged, this,
            [this](const QString& text) { setState(*m_ref, workorderQueryProvider, text); });
    connect(m_filters, &WorkorderFilterBar::propertyQueryChanged, this,
            [this](const QString& text) { setState(*m_ref, workorderPropertyQueryProvider, text); });
    connect(m_filters, &WorkorderFilterBar::sortChanged, this,
            [this](WorkorderSort sort) { setState(*m_ref, workorderSortProvider, sort); });
    connect(
        m_filters, &WorkorderFilterBar::assigneeFilterChanged, this,
        [this](const std::optional<QString>& id) { setState(*m_ref, workorderAssigneeFilterProvider, id); });
    connect(m_filters, &WorkorderFilterBar::showCompletedChanged, this,
            [this](bool shown) { setState(*m_ref, workorderShowCompletedProvider, shown); });

    // The value delivered is ignored: render() reads all providers afresh, so one render covers
    // any number of changes.
    const auto rerender = [this](const auto&) { scheduleRender(); };
    m_ref->listen(workordersProvider, rerender);
    m_ref->listen(propertyInventoryProvider, rerender);
    m_ref->listen(rbacProvider, rerender);
    m_ref->listen(authSessionProvider, rerender);
    m_ref->listen(assignableUsersProvider, rerender);
    m_ref->listen(assignableUserLookupProvider, rerender);
    m_ref->listen(workorderQueryProvider, rerender);
    m_ref->listen(workorderPropertyQueryProvider, rerender);
    m_ref->listen(workorderSortProvider, rerender);
    m_ref->listen(workorderShowCompletedProvider, rerender);
    m_ref->listen(workorderAssigneeFilterProvider, rerender);
    m_ref->listen(workorderFilterInitializedProvider, rerender);

    // Each visit starts with empty searches; the other choices stay from earlier visits.
    QTimer::singleShot(0, this, [this] {
        setState(*m_ref, workorderQueryProvider, QString());
        setState(*m_ref, workorderPropertyQueryProvider, QString());
        m_filters->clearSearches();
    });
    render();
}

// Defined here because the header only declares WidgetRef, and std::unique_ptr needs the complete
// type to delete it.
WorkordersScreen::~WorkordersScreen() = default;

// The button does not follow the layout and must be moved at each resize. The render is needed
// because the new width may call for the other delegate.
void WorkordersScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCreateButton();
    scheduleRender();
}

// Sees the list's key presses before the list does. Returning true keeps the list from acting on
// the same key; without a current row everything passes through.
bool WorkordersScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_list || event->type() != QEvent::KeyPress || !m_list->currentIndex().isValid())
        return QWidget::eventFilter(watched, event);
    const int row = m_list->currentIndex().row();
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        toggleRow(row);
        return true;
    case Qt::Key_Menu: {
        // A current index means that rows have been shown, and renderList() installs one of the
        // two row delegates before that, so the cast holds.
        const auto* delegate = static_cast<WorkorderRowDelegate*>(m_list->itemDelegate());
        const QRect button = delegate->menuButtonRect(m_list->visualRect(m_list->currentIndex()));
        // The menu opens below the row's menu button, whose rectangle is in viewport coordinates.
        // For a row the user cannot manage, the key is used up without a menu.
        if (m_model->row(row).canManage)
            showMenu(row, m_list->viewport()->mapToGlobal(button.bottomLeft()));
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

// Clicks and keys both end here, so this one check of canToggle covers them. The state asked for
// is the opposite of the one shown in the row.
void WorkordersScreen::toggleRow(int row) {
    const WorkorderRow& chosen = m_model->row(row);
    if (chosen.canToggle)
        toggleWorkorder(this, m_ref->container(), chosen, !chosen.isDone).detach();
}

// Merges requests: the first sets the flag and posts the timer, the others return. Five changes in
// one turn of the event loop thus cost one render. The flag is cleared before render(), so that a
// change made during it queues another.
void WorkordersScreen::scheduleRender() {
    if (std::exchange(m_renderQueued, true))
        return;
    QTimer::singleShot(0, this, [this] {
        m_renderQueued = false;
        render();
    });
}

void WorkordersScreen::render() {
    // Whatever an earlier build is still working out no longer counts.
    ++m_renderGeneration;
    const RbacContextPtr access = m_ref->read(rbacProvider);
    const bool isAdmin = isAdminContext(access);
    // An administrator gets the button whatever the computed rights say; without an access context
    // it stays hidden.
    m_create->setVisible(isAdmin || (access && workorderRights(*access).mayCreate));
    placeCreateButton();
    const AuthSessionPtr session = m_ref->read(authSessionProvider);
    if (isAdmin && session && !session->userId().isEmpty() &&
        !m_ref->read(workorderFilterInitializedProvider))
        presetAdminFilter(session->userId());

    const AsyncValue<QList<WorkOrder>> orders = m_ref->read(workordersProvider);
    // Contexts are compared by pointer. A list still reloading under the same context stays in
    // view; after a change of context the old list gives way to the loading page until a load has
    // finished.
    if (orders.hasValue() && !orders.isLoading())
        m_loadedFor = access;
    // The error is tested first, so it wins even over orders kept from an earlier load.
    if (orders.hasError())
        m_body->setCurrentWidget(m_message);
    else if (!orders.hasValue() || m_loadedFor != access)
        m_body->setCurrentIndex(0);
    else
        renderList(orders.value());
}

// Updates the filter bar at once, while the rows come later through showRows(). Until then m_body
// stays on the page it has, so a first load keeps its progress circle during the build.
void WorkordersScreen::renderList(const QList<WorkOrder>& orders) {
    const RbacContextPtr access = m_ref->read(rbacProvider);
    const AuthSessionPtr session = m_ref->read(authSessionProvider);
    const bool isAdmin = isAdminContext(access);
    WorkorderListSource source{.orders = orders,
                               .filter = {.titleQuery = m_ref->read(workorderQueryProvider),
                                          .propertyQuery = m_ref->read(workorderPropertyQueryProvider),
                                          .isAdmin = isAdmin,
                                          .userId = session ? std::optional(session->userId()) : std::nullopt,
                                          .assigneeFilter = m_ref->read(workorderAssigneeFilterProvider),
                                          .showCompleted = m_ref->read(workorderShowCompletedProvider)},
                               .sort = m_ref->read(workorderSortProvider),
                               .now = Timestamp::now(),
                               .rights = access ? workorderRights(*access) : WorkorderRights()};
    // Rows are built without waiting for the inventory or the users; the listeners render again
    // when these arrive. A lookup with an error is left out even if it still holds older users.
    if (const auto records = m_ref->read(propertyInventoryProvider); records.hasValue())
        source.properties = records.value();
    if (const auto lookup = m_ref->read(assignableUserLookupProvider);
        lookup.hasValue() && !lookup.hasError())
        source.users = lookup.value();

    m_filters->setAdmin(isAdmin);
    m_filters->setSort(source.sort);
    m_filters->setShowCompleted(source.filter.showCompleted);
    if (isAdmin) {
        // Again the error comes first: a failed reload is shown as failed although an older list
        // may be there.
        const auto assignable = m_ref->read(assignableUsersProvider);
        if (assignable.hasError())
            m_filters->setUsersFailed();
        else if (!assignable.hasValue())
            m_filters->setUsersLoading();
        else
            m_filters->setUsers(assignable.value());
        m_filters->setAssigneeFilter(source.filter.assigneeFilter);
    }

    // The width of the whole window decides, not that of this widget: 639 gives cards, 640 the
    // table.
    const bool narrow = window()->width() < tableWidth;
    WorkorderRowDelegate* delegate =
        narrow ? static_cast<WorkorderRowDelegate*>(m_cardDelegate) : m_tableDelegate;
    // Replaced only on a change, as a new delegate makes the view lay out its items again.
    if (m_list->itemDelegate() != delegate)
        m_list->setItemDelegate(delegate);
    m_header->setVisible(!narrow);
    // One build at a time: the one running builds again from the latest choices when it ends.
    if (!std::exchange(m_building, true))
        buildRows(this, m_renderGeneration, std::move(source), m_model->rows()).detach();
}

// Filtering, sorting and labelling thousands of orders would hold up typing: a worker does it,
// and only the rows of the latest choices are shown. The same rows as before leave the list untouched.
Task<void> WorkordersScreen::buildRows(QPointer<WorkordersScreen> self, quint64 generation,
                                       WorkorderListSource source, Rows shownRows) {
    // The rows now shown go along so that the comparison, too, runs on the worker. They stay the
    // model's rows meanwhile, since only showRows() replaces them and no second build can start. A
    // null result means "same as shown".
    auto building = runInBackground([source = std::move(source), shownRows = std::move(shownRows)] {
        auto rows = std::make_shared<const std::vector<WorkorderRow>>(buildWorkorderRows(source));
        return *rows == *shownRows ? Rows() : Rows(std::move(rows));
    });
    // The screen may be destroyed during this wait. The method is static and holds only a
    // QPointer, so nothing of the screen is touched before the check.
    Rows rows = co_await std::move(building);
    if (!self)
        co_return;
    // Cleared before either branch, or the render queued below could not start a build. Example:
    // build 7 runs while typing causes renders 8 and 9; its rows are dropped, and the single
    // render queued here covers both.
    self->m_building = false;
    if (self->m_renderGeneration == generation)
        self->showRows(std::move(rows));
    else
        self->scheduleRender();
}

// Null rows leave the model, scroll position and current row alone, but the page must still be
// switched, as the loading page may be showing.
void WorkordersScreen::showRows(Rows rows) {
    if (rows) {
        // Position and current order are read before setRows(), after which a row number may stand
        // for another order. The id finds it again: an order at row 3 is at row 4 once a new one
        // sorts above it.
        const int scrolled = m_list->verticalScrollBar()->value();
        const QModelIndex current = m_list->currentIndex();
        const std::optional<QString> focused =
            current.isValid() ? std::optional(m_model->row(current.row()).order.id.value()) : std::nullopt;
        m_model->setRows(std::move(rows));
        // The keyboard stays on its order when the list is rebuilt.
        for (int i = 0; focused && i < m_model->rowCount(); ++i)
            if (m_model->row(i).order.id.value() == *focused) {
                m_list->setCurrentIndex(m_model->index(i));
                break;
            }
        // Comes after setCurrentIndex(), which may itself scroll. For a shorter list the scroll
        // bar limits the value to its range.
        m_list->verticalScrollBar()->setValue(scrolled);
    }
    m_filters->setCount(m_model->rowCount());
    m_list->setVisible(m_model->rowCount() > 0);
    m_empty->setVisible(m_model->rowCount() == 0);
    m_body->setCurrentIndex(2);
}

// Once per run, after the current build: later choices of the administrator stay.
void WorkordersScreen::presetAdminFilter(const QString& userId) {
    // Deferred because render() is the caller, and the providers should not change while it is
    // reading them.
    QTimer::singleShot(0, this, [this, userId] {
        // Several renders can each queue a preset before the first timer fires; only the first one
        // may write.
        if (m_ref->read(workorderFilterInitializedProvider))
            return;
        setState(*m_ref, workorderFilterInitializedProvider, true);
        setState(*m_ref, workorderAssigneeFilterProvider, std::optional<QString>(userId));
    });
}

void WorkordersScreen::showMenu(int row, const QPoint& globalPosition) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("workorderStatusMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A copy, since the list may be rebuilt while the menu is open, and the row number could then
    // mean another order. Each action captures its own copy for the same reason.
    const WorkorderRow chosen = m_model->row(row);
    const auto add = [&](const QString& text, const QString& value) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QStringLiteral("workorderMenu_") + value);
        connect(action, &QAction::triggered, this, [this, chosen, value] {
            chooseWorkorderMenuValue(this, m_ref->container(), chosen, value).detach();
        });
    };
    add(QStringLiteral("Öppen"), QStringLiteral("open"));
    add(QStringLiteral("Pågår"), QStringLiteral("in_progress"));
    add(QStringLiteral("Klar"), QStringLiteral("done"));
    if (chosen.canDelete) {
        menu->addSeparator();
        add(QStringLiteral("Ta bort"), QStringLiteral("delete"));
    }
    // popup() returns at once, so the menu lives on the heap and deletes itself on closing.
    menu->popup(globalPosition);
}

// The size comes first because the position depends on it: in an 800 x 600 screen a 180 x 48
// button goes to 604, 536. raise() keeps it above the body, its sibling.
void WorkordersScreen::placeCreateButton() {
    m_create->adjustSize();
    m_create->move(width() - m_create->width() - createButtonGap,
                   height() - m_create->height() - createButtonGap);
    m_create->raise();
}

} // namespace vemlok
