#pragma once

#include <QFrame>

namespace vemlok::document_import {

// A record card of the review, as tall as its word-wrapped texts need at the width of the list it
// stands in. It hands the list a plain size hint instead of a height for width: the list can then
// place hundreds of cards from their kept hints, and a change in one card measures that card alone.
class RecordCardFrame final : public QFrame {
    Q_OBJECT

public:
    using QFrame::QFrame;

    bool hasHeightForWidth() const override { return false; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int listWidth() const;
};

} // namespace vemlok::document_import
