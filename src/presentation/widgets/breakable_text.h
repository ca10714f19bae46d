#pragma once

#include <QString>
#include <QTextOption>

class QLabel;

namespace vemlok {

// The text with a break opportunity (an invisible zero-width space) after every few characters of a
// run without spaces that is too long for a line, so that a word-wrapped label breaks such a word
// where it must instead of growing wider than its window. Other text is given back unchanged, a text
// longer than any real one cut as a label shows it (see shownText).
QString breakableText(const QString& text);

// For a selectable label of breakableText: what is copied from its selection leaves out the breaks,
// so that a long address or number pastes as it was written.
void copyWithoutBreaks(QLabel* label);

// For text laid out by hand: words wrap at their boundaries, and a word longer than the line anywhere.
QTextOption wrapAnywhereWhenNeeded();

// The text cut to the width with an ellipsis, in the label's font; the whole text becomes the tool tip
// when it was cut. For chips and one-line labels that show text from data.
void setElidedText(QLabel* label, const QString& text, int width);

} // namespace vemlok
