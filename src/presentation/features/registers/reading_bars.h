#pragma once

#include "presentation/features/registers/register_rules.h"

#include <QColor>
#include <QList>
#include <QWidget>

namespace vemlok {

// Meter readings as a row of bars (light blue unless told otherwise), each labelled with its value.
class ReadingBars final : public QWidget {
    Q_OBJECT

public:
    struct Look {
        int rowHeight = 150;
        QColor color = QColor(0x03, 0xa9, 0xf4);
        ReadingBarScale scale;
    };

    explicit ReadingBars(QList<double> values, QWidget* parent = nullptr);
    ReadingBars(QList<double> values, Look look, QWidget* parent = nullptr);

    // Where the bars stand at the current size.
    QList<QRectF> barRects() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> m_values;
    Look m_look;
};

} // namespace vemlok
