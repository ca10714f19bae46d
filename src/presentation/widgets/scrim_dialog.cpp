/*
 * Lays a frameless, translucent dialog over the window of its context, dims that area and places a
 * card with rounded corners inside it. An event filter on the host window makes the dialog follow
 * its moves and resizes, and the dialog's own resize then places the card again. A press outside
 * the card rejects the dialog, and the finished signal that follows completes the task handed out
 * by openUntilClosed.
 */
#include "presentation/widgets/scrim_dialog.h"

#include "core/async/task.h"
#include "presentation/providers/provider_scope.h"
#include "presentation/widgets/snack_bar.h"

#include <QEvent>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vemlok {

ScrimDialog::ScrimDialog(const QWidget* context)
    : QDialog(context ? context->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint)
    , m_host(context ? context->window() : nullptr)
    , m_card(new QFrame(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    m_card->setObjectName(QStringLiteral("scrimDialogCard"));
    m_card->setAutoFillBackground(true);
    if (m_host)
        m_host->installEventFilter(this);
    if (context)
        ProviderScope::markOpenedFrom(this, context);
    // Messages of the dialog show above its scrim, not under it.
    new SnackBarHost(this);
}

Task<void> ScrimDialog::openUntilClosed() {
    TaskSource<void> closed;
    // Covers a dialog destroyed without ever finishing, so the waiting coroutine still resumes.
    // After a normal close the task is already done, and the isDone check keeps the value from
    // being set twice.
    connect(this, &QObject::destroyed, [closed] {
        if (!closed.isDone())
            closed.setValue();
    });
    connect(this, &QDialog::finished, this, [closed] {
        if (!closed.isDone())
            closed.setValue();
    });
    open();
    return closed.task();
}

void ScrimDialog::placeCard() {
    m_card->setGeometry(cardGeometry(size()));
    // Rounded corners clip the content.
    QPainterPath path;
    // The mask is in the card's own coordinates, hence rect() and not geometry().
    path.addRoundedRect(QRectF(m_card->rect()), 16, 16);
    m_card->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void ScrimDialog::coverHost() {
    if (m_host)
        setGeometry(QRect(m_host->mapToGlobal(QPoint(0, 0)), m_host->size()));
}

bool ScrimDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_host && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        coverHost();
    return QDialog::eventFilter(watched, event);
}

void ScrimDialog::mousePressEvent(QMouseEvent* event) {
    if (!m_card->geometry().contains(event->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

void ScrimDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // An alpha of 138 out of 255 darkens the host by about 54 %.
    painter.fillRect(rect(), QColor(0, 0, 0, 138));
}

void ScrimDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    placeCard();
}

void ScrimDialog::showEvent(QShowEvent* event) {
    // The constructor sets no geometry, and it could not place the card because cardGeometry is
    // still pure virtual there, so both happen on showing.
    coverHost();
    QDialog::showEvent(event);
    placeCard();
}

} // namespace vemlok
