/*
 * Holds a page under a stack of modal barriers and lets only the topmost of them take input. A
 * barrier pushes itself while it is constructed, which disables what was on top, and removes
 * itself when it finishes or is destroyed, which enables what is on top then. Finishing runs in a
 * fixed order: leave the stack, hide, give the focus back, emit, then schedule deletion, so
 * listeners still find a live object. Content is placed again whenever the barrier changes size or
 * the content's layout asks for it.
 */
#include "presentation/widgets/navigator.h"

#include "core/async/clock.h"
#include "core/platform/freed_memory.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace vemlok {
namespace {

// Space a dialog keeps from the edges of its navigator, and the widest a bottom sheet gets.
constexpr int dialogHorizontalInset = 40;
constexpr int dialogVerticalInset = 24;
constexpr int dialogMinWidth = 280;
constexpr int sheetMaxWidth = 640;
// A page left goes on the next turn of the event loop, the providers only it used on the turn
// after, and its last background passes soon after that.
constexpr Clock::Duration leftPageSettles = std::chrono::seconds(2);

// Content that wraps is measured at the width it will really get, since its size hint may assume
// another one. An explicit minimum height wins over a smaller wish.
int heightFor(QWidget* widget, int width) {
    const int wanted =
        widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    return qMax(wanted, widget->minimumHeight());
}

// The focus chain is a ring through the whole window, so widgets outside the content are skipped
// and the walk ends when it is back at the content. With nothing to focus the content itself is
// returned, so that unhandled keys such as Escape still travel up to the barrier.
QWidget* firstFocusableIn(QWidget* content) {
    for (QWidget* widget = content->nextInFocusChain(); widget && widget != content;
         widget = widget->nextInFocusChain()) {
        if (content->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) &&
            widget->isVisibleTo(content) && widget->isEnabled())
            return widget;
    }
    return content;
}

} // namespace

Navigator::Navigator(Kind kind, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind) {}

// Barriers must go while m_overlays still exists, because their destructor calls remove(). That
// call also shortens the list, which ends the loop, and each barrier emits finished so that
// whoever waits for it is released.
Navigator::~Navigator() {
    while (!m_overlays.isEmpty())
        delete m_overlays.last();
}

void Navigator::setPage(QWidget* page) {
    // Walks a copy, because close() takes the barrier out of m_overlays.
    for (ModalBarrier* barrier : QList(m_overlays))
        barrier->close();
    if (m_page) {
        // The old page may be the sender of the navigation that replaces it.
        m_page->hide();
        m_page->deleteLater();
        m_returnFreedMemory = Clock::current().singleShot(leftPageSettles, returnFreedMemoryInBackground);
    }
    m_page = page;
    if (page) {
        page->setParent(this);
        page->setGeometry(rect());
        page->show();
        // A newly parented widget lands on top of its siblings; lowering puts it beneath any
        // barrier.
        page->lower();
    }
}

Navigator* Navigator::nearest(const QWidget* context) {
    for (auto* widget = context; widget; widget = widget->parentWidget())
        if (auto* navigator = qobject_cast<Navigator*>(const_cast<QWidget*>(widget)))
            return navigator;
    return nullptr;
}

Navigator* Navigator::root(const QWidget* context) {
    if (!context)
        return nullptr;
    QWidget* window = context->window();
    // findChildren looks only at descendants, so a window that is itself the root navigator has to
    // be tested first.
    if (auto* navigator = qobject_cast<Navigator*>(window); navigator && navigator->isRoot())
        return navigator;
    for (auto* navigator : window->findChildren<Navigator*>())
        if (navigator->isRoot())
            return navigator;
    return nullptr;
}

void Navigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_page)
        m_page->setGeometry(rect());
    for (ModalBarrier* barrier : m_overlays)
        barrier->setGeometry(rect());
}

void Navigator::push(ModalBarrier* barrier) {
    // top() must be read before the append, or the barrier would disable itself. Disabling one
    // widget is enough, as those further down were disabled when they were covered.
    if (QWidget* below = top())
        below->setEnabled(false);
    m_overlays.append(barrier);
}

void Navigator::remove(ModalBarrier* barrier) {
    // Only the removal of the top barrier enables anything. With A under B, closing A leaves the
    // page disabled; closing B afterwards finds the page on top and enables it.
    const bool wasTop = !m_overlays.isEmpty() && m_overlays.last() == barrier;
    m_overlays.removeOne(barrier);
    if (wasTop)
        if (QWidget* below = top())
            below->setEnabled(true);
}

QWidget* Navigator::top() const {
    if (!m_overlays.isEmpty())
        return m_overlays.last();
    return m_page;
}

ModalBarrier::ModalBarrier(Navigator* navigator, QWidget* content, OverlayPlacement placement,
                           bool dismissible, std::optional<qreal> heightFraction)
    : QWidget(navigator)
    , m_navigator(navigator)
    , m_content(content)
    , m_placement(placement)
    , m_dismissible(dismissible)
    , m_heightFraction(heightFraction)
    , m_previousFocus(QApplication::focusWidget()) {
    // A click on the scrim moves the focus here, so keys keep reaching the barrier.
    setFocusPolicy(Qt::ClickFocus);
    content->setParent(this);
    content->installEventFilter(this);
    // The previous focus is recorded in the initialisers above, because disabling the widget below
    // takes the focus away from it.
    navigator->push(this);
    setGeometry(navigator->rect());
    show();
    raise();
    content->show();
    placeContent();
    firstFocusableIn(content)->setFocus(Qt::PopupFocusReason);
}

ModalBarrier::~ModalBarrier() {
    // True only when the barrier is destroyed without finish(), for example together with its
    // parent.
    if (!m_finished) {
        m_finished = true;
        if (m_navigator)
            m_navigator->remove(this);
        emit finished();
    }
}

void ModalBarrier::close() {
    finish();
}

bool ModalBarrier::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        placeContent();
    return QWidget::eventFilter(watched, event);
}

void ModalBarrier::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 138));
}

void ModalBarrier::mousePressEvent(QMouseEvent* event) {
    // Accepted even when nothing closes, so the press goes no further up. Presses that the content
    // ignores also arrive here, hence the geometry test.
    event->accept();
    if (m_dismissible && !m_content->geometry().contains(event->position().toPoint()))
        finish();
}

void ModalBarrier::keyPressEvent(QKeyEvent* event) {
    event->accept();
    if (m_dismissible && event->key() == Qt::Key_Escape)
        finish();
}

void ModalBarrier::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeContent();
}

void ModalBarrier::finish() {
    if (m_finished)
        return;
    // Set before anything is called or emitted, so a listener that closes the barrier again
    // returns at the check above.
    m_finished = true;
    // Has to precede the focus step: it enables the widget below, and a previous focus that is
    // still disabled would be passed over.
    if (m_navigator)
        m_navigator->remove(this);
    hide();
    if (m_previousFocus && m_previousFocus->isEnabled())
        m_previousFocus->setFocus(Qt::PopupFocusReason);
    emit finished();
    // Deletion is deferred because this may run inside the barrier's own mouse or key handler.
    deleteLater();
}

void ModalBarrier::placeContent() {
    const QRect area = rect();
    if (m_placement == OverlayPlacement::centred) {
        // The insets win over the minimum width: in an area 1000 wide a wish of 200 becomes 280,
        // but in one 300 wide only 300 - 80 = 220 is left.
        const int maxWidth = qMax(0, area.width() - 2 * dialogHorizontalInset);
        const int wanted = m_content->sizeHint().expandedTo(m_content->minimumSize()).width();
        const int width = qMin(maxWidth, qMax(dialogMinWidth, wanted));
        const int height = qMin(area.height() - 2 * dialogVerticalInset, heightFor(m_content, width));
        m_content->setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width, height);
    } else {
        const int width = qMin(area.width(), sheetMaxWidth);
        // In an area of 1000 by 800 the sheet is 640 wide and starts at x 180. Content that wants
        // 600 is cut to 450 when placed as bottom and gets 600 when scroll-controlled. A fraction
        // skips both the cap and the content's wish: 0.9 gives 720.
        const int cap = m_placement == OverlayPlacement::bottom ? area.height() * 9 / 16 : area.height();
        const int height = m_heightFraction ? qRound(area.height() * *m_heightFraction)
                                            : qMin(cap, heightFor(m_content, width));
        m_content->setGeometry((area.width() - width) / 2, area.height() - height, width, height);
    }
}

} // namespace vemlok
