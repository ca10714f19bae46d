#pragma once

class QColor;
class QFrame;
class QString;
class QWidget;

namespace vemlok {

// A box with rounded corners framed in the colour and tinted faintly with it, for the console's
// banners and cards; the frame's style selects it by its object name.
QFrame* makeTintedBox(const QString& objectName, const QColor& colour, QWidget* parent = nullptr);
void tintBox(QFrame* box, const QColor& colour);

} // namespace vemlok
