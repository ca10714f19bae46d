#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace vemlok {

enum class TextStyle;

// A label that shows its text as it is. QLabel would guess, and take text from data that looks like
// markup (a name such as "<b>x</b>" or "<img src=...>") for rich text: every label is made here. A
// text longer than any real one is shown cut (see shownText).
QLabel* plainLabel(const QString& text = QString(), QWidget* parent = nullptr);

// A tool tip that shows text from data as it is: tool tips guess the format as labels do, so the
// text goes in escaped inside markup of our own, cut as a line is (see shownText).
QString plainToolTip(const QString& text);

// A word-wrapped plain label in one of the theme's text styles; a weight other than QFont::Normal
// replaces the style's own.
QLabel* makeTextLabel(const QString& text, TextStyle style, QFont::Weight weight = QFont::Normal,
                      QWidget* parent = nullptr);

} // namespace vemlok
