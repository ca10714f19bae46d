#pragma once

#include <QByteArray>

#include <stdexcept>
#include <stop_token>

namespace vemlok {

// The reading was stopped before it finished.
class MarkupReadingStopped final : public std::runtime_error {
public:
    MarkupReadingStopped()
        : std::runtime_error("markup reading stopped") {}
};

// The markup with every start tag left out that would open an element deeper than `maxDepth`, so
// that no page can build a tree deep enough to exhaust a parser's stack or time. Tags are read as
// an HTML parser reads them (comments as it ends them, elements of svg and math, the end tags it
// ignores, the table parts and formatting it opens by itself); where the count is uncertain it
// errs towards deeper. Text and end tags are always kept. Throws MarkupReadingStopped once `stop`
// is requested.
QByteArray withBoundedNesting(const QByteArray& html, int maxDepth, const std::stop_token& stop = {});

} // namespace vemlok
