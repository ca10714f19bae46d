#pragma once

#include <QWidget>

class QPushButton;
class QVariantAnimation;

namespace vemlok {

// The turning arc that stands for work under way, in the colour of the text around it.
class ProgressCircle final : public QWidget {
    Q_OBJECT

public:
    explicit ProgressCircle(int diameter, qreal lineWidth, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    qreal m_lineWidth;
    QVariantAnimation* m_turn;
};

// Shows a progress circle in place of the button's text while busy, and the text again after.
void setButtonBusy(QPushButton* button, bool busy, int diameter, qreal lineWidth);

// Turns a progress circle in place of the button's icon while busy (its child animation is named
// "busyIcon" meanwhile), and shows the icon again after; the text stays.
void setButtonIconBusy(QPushButton* button, bool busy);

} // namespace vemlok
