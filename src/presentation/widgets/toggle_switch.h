#pragma once

#include <QAbstractButton>

class QPainter;
class QPalette;
class QRectF;

namespace vemlok {

// Paints a switch, on or off, into bounds of its natural size (52 × 32): for lists that paint
// their rows instead of holding a switch per row.
void paintToggleSwitch(QPainter& painter, const QRectF& bounds, bool on, bool enabled,
                       const QPalette& colours);

// An on/off switch: a rounded track with a thumb that sits right, in the primary colour, when on.
class ToggleSwitch final : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vemlok
