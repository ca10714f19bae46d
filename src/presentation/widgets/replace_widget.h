#pragma once

class QWidget;

namespace vemlok {

// Puts the fresh widget where the slot's widget stands in its parent's layout and points the slot
// at it. The old widget goes once its signals have returned, and the layout item that held it
// (which QLayout::replaceWidget hands back) goes at once.
void replaceWidget(QWidget*& slot, QWidget* fresh);

} // namespace vemlok
