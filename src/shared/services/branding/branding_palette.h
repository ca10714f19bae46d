#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QUrl;

namespace vemlok {

// Where a text that may carry colours comes from; colours weigh more the closer they stand to the
// page's own styling.
enum class SourceContext { rawHtml, inlineStyle, styleTag, linkedStylesheet };

// One text scanned for colours, with a short label of its origin that counts for keywords.
struct SourceChunk final {
    QString content;
    SourceContext context = SourceContext::rawHtml;
    QString descriptor;
};

// "#" and six lower-case hexadecimal digits, from a hash, an rgb()/rgba() form or three bare
// comma-separated numbers; none for anything else.
std::optional<QString> normalizeColor(const QString& text);

// Not vivid (too grey, too dark or too light), or not a normalised colour.
bool isNearNeutral(const QString& color);

// The best colours of all chunks, at most five: vivid ones first, filled up with neutral ones.
QStringList extractPalette(const QList<SourceChunk>& chunks);

// Adds the page's theme colour to the palette when it is new (a vivid one first, a neutral one last)
// and keeps the first five.
QStringList withThemeColor(QStringList palette, const std::optional<QString>& themeColor);

// The href against the page address: "//" takes the page's scheme, an href with a scheme stays as it
// is, any other is resolved as a relative reference. None when the href cannot be parsed.
std::optional<QUrl> resolveUrl(const QUrl& page, const QString& href);

} // namespace vemlok
