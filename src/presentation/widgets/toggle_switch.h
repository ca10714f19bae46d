#pragma once

#include <QAbstractButton>

namespace vemlok {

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
