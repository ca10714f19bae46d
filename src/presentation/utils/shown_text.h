#pragma once

#include <QString>

namespace vemlok {

// Texts read from the backend are kept whole, so that a change writes them back whole. What a screen
// lays out of one is bounded here instead: a text of megabytes from a broken or hostile backend is
// never measured, wrapped or elided whole on the UI thread.

// Beyond any name or title that a row, card, heading or tool tip can show.
inline constexpr qsizetype longestShownLine = 1'000;
// Beyond any note a person writes or pastes (a protocol with its list of attachments).
inline constexpr qsizetype longestShownText = 100'000;

// The text as a screen lays it out: a text longer than `longest` UTF-16 code units is cut, never
// inside a character, and ended with "…" within that length; a text not longer stays as it is.
QString shownText(const QString& text, qsizetype longest = longestShownLine);

} // namespace vemlok
