#pragma once

#include <QList>
#include <QWidget>

namespace vemlok {

// Meter readings as a row of light blue bars, each labelled with its value.
class ReadingBars final : public QWidget {
    Q_OBJECT

public:
    explicit ReadingBars(QList<double> values, QWidget* parent = nullptr);

    // Where the bars stand at the current size.
    QList<QRectF> barRects() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> m_values;
};

} // namespace vemlok
