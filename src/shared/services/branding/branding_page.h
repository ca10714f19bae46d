#pragma once

#include "shared/services/branding/branding_palette.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vemlok {

// What the branding import reads from one web page's markup.
struct BrandingPage final {
    // The page's style elements, then its style attributes, in document order.
    QList<SourceChunk> chunks;
    // The hrefs of the linked style sheets, unresolved, in document order.
    QStringList styleSheetHrefs;
    std::optional<QString> themeColor;
    // Possible logo addresses, unresolved, best first.
    QStringList logoCandidates;
};

// Parses the page leniently: malformed markup never fails. The import runs it in a worker process
// (see branding_page_worker.h): however deep the page, the parser's time grows with it.
BrandingPage parseBrandingPage(const QString& html);

} // namespace vemlok
