/*
 * Holds small building blocks for the dashboard's cards: a text that wraps and is cut after some
 * lines, a frame that reacts to clicks, and helpers for colours and icon badges. ElidedLabel
 * measures and paints with the same kind of text layout, so the height it reports to a layout fits
 * the lines it draws. Its colour lives in the palette, where setTextColor writes it and painting
 * reads it.
 */
#include "presentation/features/dashboard/dashboard_widgets.h"

#include "presentation/features/compliance/compliance_icons.h"
#include "presentation/utils/shown_text.h"
#include "presentation/widgets/text_label.h"

#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

namespace vemlok::dashboard {

ElidedLabel::ElidedLabel(const QString& text, int maxLines, QWidget* parent)
    : QWidget(parent)
    , m_text(shownText(text))
    , m_maxLines(maxLines) {
    // Without this flag layouts would not ask heightForWidth, and a wrapped text would get the
    // height of one line.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

void ElidedLabel::setColor(const QColor& color) {
    setTextColor(this, color);
}

// Asks for the width of the whole text on one line; wrapping starts when the layout gives less.
QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_text), metrics.lineSpacing()};
}

// A minimum width of 0 lets a narrow layout squeeze the label, which then shortens its text
// instead of forcing the parent wider.
QSize ElidedLabel::minimumSizeHint() const {
    return {0, QFontMetrics(font()).lineSpacing()};
}

int ElidedLabel::heightForWidth(int width) const {
    return lineCount(width) * QFontMetrics(font()).lineSpacing();
}

// Wraps the text at this width and stops counting at the limit: a text of five lines with a limit
// of two gives 2. The result is at least 1, so the label keeps its height.
int ElidedLabel::lineCount(int width) const {
    QTextLayout layout(m_text, font());
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid() && lines < m_maxLines;
         line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return qMax(lines, 1);
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    QTextLayout layout(m_text, font());
    layout.beginLayout();
    int y = 0;
    for (int lineIndex = 0; lineIndex < m_maxLines; ++lineIndex) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width());
        const QString rest = m_text.mid(line.textStart());
        // On the last allowed line all the remaining text is measured, not just what wrapped onto
        // it, so the ellipsis appears exactly when something is left over.
        if (lineIndex == m_maxLines - 1 && metrics.horizontalAdvance(rest) > width()) {
            painter.drawText(QPoint(0, y + metrics.ascent()),
                             metrics.elidedText(rest, Qt::ElideRight, width()));
            break;
        }
        line.draw(&painter, QPointF(0, y));
        y += metrics.lineSpacing();
    }
    layout.endLayout();
}

PressableFrame::PressableFrame(std::function<void()> onPressed, QWidget* parent)
    : QFrame(parent)
    , m_onPressed(std::move(onPressed)) {
    setCursor(Qt::PointingHandCursor);
}

// The base class is not called, as it would ignore the event and pass the press on to the parent.
void PressableFrame::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
}

// Counts as a click when the left button went down here and comes up inside the frame; dragging
// out before letting go cancels it.
void PressableFrame::mouseReleaseEvent(QMouseEvent* event) {
    const bool clicked =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the action runs, so the next press starts afresh whatever the action does.
    m_pressed = false;
    if (clicked && m_onPressed)
        m_onPressed();
}

QString cssColor(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

QWidget* makeIconBadge(const QString& iconName, const QColor& iconColor, const QColor& background, int size,
                       bool round, QWidget* parent) {
    auto* badge = plainLabel({}, parent);
    badge->setFixedSize(size, size);
    badge->setAlignment(Qt::AlignCenter);
    // Multiplies before dividing, as 11 / 20 alone would be 0 in integers. A badge of 40 px gets
    // an icon of 22 px, one of 48 px an icon of 26 px.
    badge->setPixmap(namedMaterialIcon(iconName, iconColor).pixmap(size * 11 / 20));
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                             .arg(cssColor(background))
                             .arg(round ? size / 2 : 10));
    return badge;
}

} // namespace vemlok::dashboard
