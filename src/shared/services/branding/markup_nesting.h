#pragma once

#include <QByteArray>

namespace vemlok {

// The markup with every start tag left out that would open an element deeper than `maxDepth`, so
// that no page can build a tree deep enough to exhaust a parser's stack or time. Elements are
// counted as they are written (an end tag closes up to the nearest open element of its name);
// comments, quoted attribute values and the text of script and style elements are passed through
// as they are. Text and end tags are always kept.
QByteArray withBoundedNesting(const QByteArray& html, int maxDepth);

} // namespace vemlok
