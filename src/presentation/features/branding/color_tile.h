#pragma once

#include <QAbstractButton>
#include <QColor>

namespace vemlok {

// A 44-pixel square of one brand colour; the primary one is framed in white and starred.
class ColorTile final : public QAbstractButton {
    Q_OBJECT

public:
    ColorTile(QColor color, bool primary, QWidget* parent = nullptr);

    const QColor& color() const { return m_color; }
    bool isPrimary() const { return m_primary; }
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    bool m_primary;
};

} // namespace vemlok
