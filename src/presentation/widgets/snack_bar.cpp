/*
 * Queues messages and shows them one after another in a single child widget raised above its
 * siblings. showMessage starts the chain only when no timer exists; each timer then calls
 * showNext, which takes the next message or, when the queue is empty, drops the timer and hides
 * the bar. A set m_timer therefore also means that a message is on screen. Event filters on the
 * parent and on the bars to keep clear of call place again when the room changes.
 */
#include "presentation/widgets/snack_bar.h"

#include "core/async/clock.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/text_label.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace vemlok {
namespace {

constexpr int margin = 16;
constexpr int maxWidth = 560;

} // namespace

SnackBarHost::SnackBarHost(QWidget* parent)
    : QWidget(parent) {
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("snackBar"));
    m_text = plainLabel({}, frame);
    m_text->setObjectName(QStringLiteral("snackBarText"));
    m_text->setFont(textStyleFont(TextStyle::bodyMedium));
    m_text->setWordWrap(true);
    auto* frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(16, 14, 16, 14);
    frameLayout->addWidget(m_text);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    parent->installEventFilter(this);
    hide();
}

SnackBarHost::~SnackBarHost() = default;

void SnackBarHost::showMessage(const QString& text, std::chrono::milliseconds duration) {
    m_queue.push_back({text, duration});
    if (!m_timer)
        showNext();
}

QString SnackBarHost::currentMessage() const {
    // Visibility is asked relative to the parent, so a message counts as current even while the
    // window itself is hidden.
    return isVisibleTo(parentWidget()) ? m_text->text() : QString();
}

SnackBarHost* SnackBarHost::of(const QWidget* context) {
    for (auto* widget = context; widget; widget = widget->parentWidget())
        if (auto* host = widget->findChild<SnackBarHost*>(QString(), Qt::FindDirectChildrenOnly))
            return host;
    // A flow that outlives its widget reports through the window, whose host may sit further down.
    return context ? context->window()->findChild<SnackBarHost*>() : nullptr;
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event) {
    const bool parentResized = watched == parentWidget() && event->type() == QEvent::Resize;
    // A bar that goes away, as the navigation bar does at sign-out, frees the place below.
    const bool barChanged =
        watched != parentWidget() && (event->type() == QEvent::Hide || event->type() == QEvent::Move);
    // A hidden host needs no move, since showNext places it before showing it.
    if ((parentResized || barChanged) && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}

void SnackBarHost::showNext() {
    if (m_queue.empty()) {
        // Back to null, or the next showMessage would only queue its text and wait for a timer
        // that no longer runs.
        m_timer.reset();
        hide();
        return;
    }
    const Message message = m_queue.front();
    m_queue.pop_front();
    m_text->setText(message.text);
    place();
    show();
    raise();
    m_timer = Clock::current().singleShot(message.duration, [this] { showNext(); });
}

void SnackBarHost::place() {
    QWidget* area = parentWidget();
    // Messages float above a bar that asks for it, as they do above the navigation bar.
    int bottom = area->height();
    for (QWidget* bar : area->findChildren<QWidget*>()) {
        if (!bar->property(keepClearProperty).toBool() || !bar->isVisible())
            continue;
        // With several such bars the highest top edge wins, measured in the parent's coordinates
        // however deep the bar is nested.
        bottom = qMin(bottom, bar->mapTo(area, QPoint(0, 0)).y());
        // place runs for each message and each change, so the filter is taken off first and stays
        // installed once per bar.
        bar->removeEventFilter(this);
        bar->installEventFilter(this);
    }
    // A parent 1000 wide gives min(560, 968) = 560, starting at x = 220; one 400 wide gives 368,
    // starting at x = 16.
    const int width = qMin(maxWidth, area->width() - 2 * margin);
    // The wrapped text makes the height depend on the width. heightForWidth returns -1 when the
    // layout has no such dependency, and the size hint is used then.
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry((area->width() - width) / 2, bottom - margin - height, width, height);
}

void showSnackBar(const QWidget* context, const QString& text, std::chrono::milliseconds duration) {
    if (auto* host = SnackBarHost::of(context))
        host->showMessage(text, duration);
}

} // namespace vemlok
