/*
 * Draws a 270-degree arc that turns once a second, in two forms: a widget laid over a button whose
 * text is cleared, and a run of icon frames set on a button whose text stays. The busy functions
 * keep their state on the button itself: a child circle or child animation means busy, and a
 * dynamic property holds the text or icon to put back. A repeated call with the same flag
 * therefore changes nothing, so the saved value is not overwritten by the blank text or a turning
 * frame.
 */
#include "presentation/widgets/progress_circle.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVariantAnimation>

namespace vemlok {
namespace {

constexpr char idleTextProperty[] = "idleText";
constexpr char idleIconProperty[] = "idleIcon";

// One frame of the turning arc, at the angle given in degrees.
QIcon arcIcon(const QPushButton& button, int angle) {
    // The pixmap is sized in device pixels but painted in logical ones: a 24 by 24 icon at ratio 2
    // gets 48 by 48 pixels, while the arc below is still laid out within 24 by 24.
    const qreal ratio = button.devicePixelRatioF();
    QPixmap frame(button.iconSize() * ratio);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(button.palette().color(QPalette::ButtonText));
    pen.setWidthF(2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The negated start angle makes a growing value turn the arc clockwise. The inset of 2 keeps
    // the outer half of the 2-wide pen inside the frame.
    painter.drawArc(QRectF(QPointF(0, 0), QSizeF(button.iconSize())).adjusted(2, 2, -2, -2), -angle * 16,
                    270 * 16);
    return QIcon(frame);
}

} // namespace

ProgressCircle::ProgressCircle(int diameter, qreal lineWidth, QWidget* parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_lineWidth(lineWidth)
    , m_turn(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("progressCircle"));
    setFixedSize(diameter, diameter);
    // Clicks on the circle go to the button beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_turn->setStartValue(0);
    m_turn->setEndValue(360);
    m_turn->setDuration(1000);
    // Loops until stopped; 0 and 360 degrees draw the same arc, so the restart does not show.
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize ProgressCircle::sizeHint() const {
    return {m_diameter, m_diameter};
}

void ProgressCircle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(parentWidget() ? parentWidget()->foregroundRole() : QPalette::Highlight));
    pen.setWidthF(m_lineWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const qreal inset = m_lineWidth / 2;
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Qt counts angles in sixteenths of a degree, anticlockwise.
    painter.drawArc(ring, -m_turn->currentValue().toInt() * 16, 270 * 16);
}

void ProgressCircle::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_turn->start();
}

void ProgressCircle::hideEvent(QHideEvent* event) {
    m_turn->stop();
    QWidget::hideEvent(event);
}

void setButtonBusy(QPushButton* button, bool busy, int diameter, qreal lineWidth) {
    auto* circle = button->findChild<ProgressCircle*>(QString(), Qt::FindDirectChildrenOnly);
    if (busy == bool(circle))
        return;
    if (!busy) {
        // Deleted at once, not later, so that a call that follows directly no longer finds it and
        // takes the button for busy.
        delete circle;
        button->setText(button->property(idleTextProperty).toString());
        return;
    }
    button->setProperty(idleTextProperty, button->text());
    button->setText(QString());
    circle = new ProgressCircle(diameter, lineWidth, button);
    circle->move((button->width() - diameter) / 2, (button->height() - diameter) / 2);
    // A child added to a parent already on screen stays hidden until shown, and showing it also
    // starts the turning.
    circle->show();
}

void setButtonIconBusy(QPushButton* button, bool busy) {
    auto* turn =
        button->findChild<QVariantAnimation*>(QStringLiteral("busyIcon"), Qt::FindDirectChildrenOnly);
    if (busy == bool(turn))
        return;
    if (!busy) {
        delete turn;
        button->setIcon(button->property(idleIconProperty).value<QIcon>());
        return;
    }
    button->setProperty(idleIconProperty, QVariant::fromValue(button->icon()));
    turn = new QVariantAnimation(button);
    turn->setObjectName(QStringLiteral("busyIcon"));
    turn->setStartValue(0);
    turn->setEndValue(360);
    turn->setDuration(1000);
    turn->setLoopCount(-1);
    // The animation is the button's child, so it does not outlive the pointer that the lambda
    // holds.
    QObject::connect(turn, &QVariantAnimation::valueChanged, button,
                     [button](const QVariant& angle) { button->setIcon(arcIcon(*button, angle.toInt())); });
    button->setIcon(arcIcon(*button, 0));
    turn->start();
}

} // namespace vemlok
