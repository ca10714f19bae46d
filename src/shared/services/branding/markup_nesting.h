#pragma once

#include <QByteArray>

namespace vemlok {

// The markup with every start tag left out that would open an element deeper than `maxDepth`, so
// that no page can build a tree deep enough to exhaust a parser's stack. Tags are read as an HTML
// parser reads them (comments and character data as it ends them, the elements it reads text in,
// elements of svg and math, the end tags and table parts it ignores, the table parts and formatting
// it opens by itself); where the count is uncertain it errs towards deeper. End tags are always
// kept, and text is, but for a "<" that may open an element too deep, which becomes "&lt;".
QByteArray withBoundedNesting(const QByteArray& html, int maxDepth);

} // namespace vemlok
