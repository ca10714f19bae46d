#include "presentation/features/admin/users/document_import/record_card_frame.h"

#include <QLayout>
#include <QResizeEvent>

namespace vemlok::document_import {

QSize RecordCardFrame::sizeHint() const {
    QSize hint = QFrame::sizeHint();
    if (layout())
        hint.setHeight(layout()->totalHeightForWidth(listWidth()));
    return hint;
}

// The list may not squeeze a card below the height its texts need.
QSize RecordCardFrame::minimumSizeHint() const {
    return {QFrame::minimumSizeHint().width(), sizeHint().height()};
}

void RecordCardFrame::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // A new width gives the texts new lines: the list has to ask again.
    if (event->oldSize().width() != event->size().width())
        updateGeometry();
}

// Before the list is laid out for the first time the card's own width is the best guess.
int RecordCardFrame::listWidth() const {
    const QWidget* list = parentWidget();
    const int width = list && list->layout() ? list->layout()->contentsRect().width() : 0;
    return width > 0 ? width : this->width();
}

} // namespace vemlok::document_import
