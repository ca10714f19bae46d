/*
 * Holds back the load of each widget until some of it shows, and keeps the number of running loads
 * within a limit. Events of the waiting widgets, the area and the area's ancestors lead to one
 * posted check, which starts what is in view. A load that ends frees its slot and looks through
 * the waiting list again.
 */
#include "presentation/features/commit_detail/in_view_load_queue.h"

#include "core/async/task.h"

#include <QEvent>

namespace vemlok {

bool isInView(const QWidget* widget) {
    if (!widget || !widget->isVisible())
        return false;
    QRect shown = widget->rect();
    // Each step moves the rectangle into the parent's coordinates and cuts it to the parent. A
    // widget 100 high at y 250 in a parent 200 high has rows 250 to 349, none of them within 0 to
    // 199, so it is out of view.
    for (const QWidget* child = widget; !child->isWindow() && child->parentWidget();
         child = child->parentWidget()) {
        shown = shown.translated(child->pos()) & child->parentWidget()->rect();
        if (shown.isEmpty())
            return false;
    }
    return true;
}

InViewLoadQueue::InViewLoadQueue(QWidget* area, int maxRunning)
    : QObject(area)
    , m_area(area)
    , m_maxRunning(maxRunning) {
    watchAncestors();
}

void InViewLoadQueue::add(QWidget* widget, std::function<Task<void>()> load) {
    // The widget is placed by its layout later: its own moves tell when it got its place.
    widget->installEventFilter(this);
    m_waiting.append({widget, std::move(load)});
    checkSoon();
}

void InViewLoadQueue::clear() {
    for (const Waiting& waiting : std::as_const(m_waiting))
        if (waiting.widget)
            waiting.widget->removeEventFilter(this);
    m_waiting.clear();
}

bool InViewLoadQueue::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
        watchAncestors();
        [[fallthrough]];
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::LayoutRequest:
        checkSoon();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// The chain of parents changes when one of them is reparented, so the filters on the old chain are
// removed before the new one is walked.
void InViewLoadQueue::watchAncestors() {
    for (const QPointer<QWidget>& ancestor : std::as_const(m_ancestors))
        if (ancestor)
            ancestor->removeEventFilter(this);
    m_ancestors.clear();
    for (QWidget* widget = m_area; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
        widget->installEventFilter(this);
        m_ancestors.append(widget);
    }
}

void InViewLoadQueue::checkSoon() {
    // A burst of moves and resizes gives a single check, as later calls return while one is
    // posted.
    if (m_checkPosted || m_waiting.isEmpty())
        return;
    m_checkPosted = true;
    // After the layouts have placed the widgets.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_checkPosted = false;
            startInView();
        },
        Qt::QueuedConnection);
}

void InViewLoadQueue::startInView() {
    // A widget out of view is passed over and keeps its place, so it does not hold up those added
    // after it.
    for (auto it = m_waiting.begin(); it != m_waiting.end() && m_running < m_maxRunning;) {
        if (!it->widget) {
            it = m_waiting.erase(it);
        } else if (isInView(it->widget)) {
            it->widget->removeEventFilter(this);
            // Erasing destroys the entry, so the load is moved out first.
            auto load = std::move(it->load);
            it = m_waiting.erase(it);
            ++m_running;
            run(std::move(load)).detach();
        } else {
            ++it;
        }
    }
}

Task<void> InViewLoadQueue::run(std::function<Task<void>()> load) {
    // The queue may be destroyed while the load is awaited; the pointer is then null and no member
    // may be touched. The load itself is a parameter by value, so what it captured lives as long
    // as this coroutine.
    QPointer<InViewLoadQueue> self(this);
    try {
        co_await load();
    } catch (const std::exception&) {
        // A load shows its own failure.
    }
    if (!self)
        co_return;
    --m_running;
    startInView();
}

} // namespace vemlok
