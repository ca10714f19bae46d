#pragma once

#include <QWidget>

namespace vemlok {

// The content of a scroll-controlled bottom sheet whose height is a fraction of the window's
// height: it opens at `initial` and is dragged on its background between `minimum` and `maximum`.
// The content scrolls itself.
class DraggableSheet final : public QWidget {
    Q_OBJECT

public:
    struct Extent {
        double initial;
        double minimum;
        double maximum;
    };

    DraggableSheet(QWidget* content, Extent extent, QWidget* parent = nullptr);

    double fraction() const { return m_fraction; }
    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    Extent m_extent;
    double m_fraction;
    double m_dragStartY = 0;
    double m_fractionAtDragStart = 0;
};

} // namespace vemlok
