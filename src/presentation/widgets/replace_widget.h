#pragma once

class QWidget;

namespace vemlok {

// Puts the fresh widget where the old one stands in its parent's layout. The old widget goes once
// its signals have returned, and the layout item that held it (which QLayout::replaceWidget hands
// back) goes at once.
void replaceWidgetInLayout(QWidget* old, QWidget* fresh);

// The same, pointing the slot at the fresh widget.
template <typename Widget, typename Fresh>
void replaceWidget(Widget*& slot, Fresh* fresh) {
    replaceWidgetInLayout(slot, fresh);
    slot = fresh;
}

} // namespace vemlok
