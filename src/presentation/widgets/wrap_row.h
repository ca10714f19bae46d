#pragma once

#include <QList>
#include <QWidget>

namespace vemlok {

// Lays its visible widgets out left to right at their preferred sizes (within their maximum), starting
// a new row when the next one does not fit; `gap` apart both ways.
class WrapRow final : public QWidget {
    // Found by type with findChild, which needs its own meta-object.
    Q_OBJECT

public:
    explicit WrapRow(int gap = 8, QWidget* parent = nullptr);

    void add(QWidget* child);
    // Forgets the widgets (the caller deletes them).
    void clear();
    const QList<QWidget*>& children() const { return m_children; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override { arrange(width(), true); }
    bool event(QEvent* event) override;

private:
    int arrange(int width, bool place) const;

    int m_gap;
    QList<QWidget*> m_children;
};

} // namespace vemlok
