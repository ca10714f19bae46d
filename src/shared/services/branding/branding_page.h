#pragma once

#include "shared/services/branding/branding_palette.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stop_token>

namespace vemlok {

// What the branding import reads from one web page's markup.
struct BrandingPage final {
    // The whole page, then its style elements, then its style attributes, in document order.
    QList<SourceChunk> chunks;
    // The hrefs of the linked style sheets, unresolved, in document order.
    QStringList styleSheetHrefs;
    std::optional<QString> themeColor;
    // Possible logo addresses, unresolved, best first.
    QStringList logoCandidates;
};

// Parses the page leniently: malformed markup never fails. `host` labels the whole page's chunk.
// Throws MarkupReadingStopped when `stop` is requested before the parse has begun.
BrandingPage parseBrandingPage(const QString& html, const QString& host, const std::stop_token& stop = {});

} // namespace vemlok
