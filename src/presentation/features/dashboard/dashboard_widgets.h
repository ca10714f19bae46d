#pragma once

#include <QFrame>
#include <QWidget>

#include <functional>

namespace vemlok::dashboard {

// Text cut to a number of lines, the last one ending in an ellipsis when the text goes on.
class ElidedLabel final : public QWidget {
public:
    ElidedLabel(const QString& text, int maxLines, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setColor(const QColor& color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int lineCount(int width) const;

    QString m_text;
    int m_maxLines;
};

// A frame that runs its action when clicked.
class PressableFrame : public QFrame {
public:
    explicit PressableFrame(std::function<void()> onPressed, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onPressed;
    bool m_pressed = false;
};

// The colour in the form style sheets read, with its alpha.
QString cssColor(const QColor& color);

// The colour of the widget's text, through its palette: a style sheet of its own would style the
// widget again each time it moves to a new parent.
void setTextColor(QWidget* widget, const QColor& color);

// An icon inside a round or square tinted box.
QWidget* makeIconBadge(const QString& iconName, const QColor& iconColor, const QColor& background, int size,
                       bool round, QWidget* parent = nullptr);

} // namespace vemlok::dashboard
