#pragma once

#include <QFont>

class QLabel;
class QString;
class QWidget;

namespace vemlok {

enum class TextStyle;

// A word-wrapped label in one of the theme's text styles; a weight other than QFont::Normal
// replaces the style's own.
QLabel* makeTextLabel(const QString& text, TextStyle style, QFont::Weight weight = QFont::Normal,
                      QWidget* parent = nullptr);

} // namespace vemlok
