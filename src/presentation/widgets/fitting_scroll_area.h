#pragma once

#include <QEvent>
#include <QScrollArea>

namespace vemlok {

// Asks for the height of the view it holds as that view is now, so that a dialog grows and shrinks
// with what it shows (a plain scroll area keeps the first height it saw, and at most a few hundred
// pixels); it scrolls only when the window is too low for the view.
class FittingScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QScrollArea::sizeHint(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A view that changed its height inside the viewport tells nobody outside it.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

} // namespace vemlok
