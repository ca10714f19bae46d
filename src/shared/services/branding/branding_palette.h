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

// One occurrence of a colour with the weight it adds, all its factors and bounds applied.
struct ColorMention final {
    quint32 rgb = 0; // 0xrrggbb
    bool nearNeutral = false;
    double weight = 0;
};

// A custom property ("--name: value;"); its value counts as a colour mention when it is a colour.
struct VariableDefinition final {
    QString name;
    std::optional<ColorMention> value;
};

// "var(--name)" or "var(--name, fallback)"; it counts once the definitions of all chunks are known.
struct VariableReference final {
    QString name;
    std::optional<ColorMention> fallback;
    double contextWeight = 0;
    double keywordWeight = 0;
};

// What one chunk says about colours, read apart from the other chunks, so that each chunk can be read
// as soon as it is at hand. Texts that are no colour are left out.
struct ChunkColors final {
    QList<VariableDefinition> definitions;
    // Hashes, then rgb()/rgba() forms, each in the order of the text.
    QList<ColorMention> mentions;
    QList<VariableReference> references;
};

ChunkColors findChunkColors(const SourceChunk& chunk);

// The best colours of all chunks (in the chunks' order), at most five: vivid ones first, filled up
// with neutral ones.
QStringList rankPalette(const QList<ChunkColors>& chunks);

// `rankPalette` of the chunks' colours.
QStringList extractPalette(const QList<SourceChunk>& chunks);

// Adds the page's theme colour to the palette when it is new (a vivid one first, a neutral one last)
// and keeps the first five.
QStringList withThemeColor(QStringList palette, const std::optional<QString>& themeColor);

// The href against the page address: "//" takes the page's scheme, an href with a scheme stays as it
// is, any other is resolved as a relative reference. None when the href cannot be parsed.
std::optional<QUrl> resolveUrl(const QUrl& page, const QString& href);

} // namespace vemlok
