#include "shared/services/branding/branding_palette.h"

#include "shared/services/branding/color_text_matches.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringView>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace vemlok {
namespace {

constexpr qsizetype paletteSize = 5;
constexpr qsizetype candidateCount = 10;
constexpr qsizetype snippetReach = 80;

std::optional<QString> rgbToHex(const QString& channels) {
    const QStringList parts = channels.split(QLatin1Char(','));
    if (parts.size() < 3)
        return std::nullopt;
    QString hex = QStringLiteral("#");
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const int value = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        hex += QStringLiteral("%1").arg(std::clamp(value, 0, 255), 2, 16, QLatin1Char('0'));
    }
    return hex;
}

struct Rgb {
    double r, g, b;
};

std::optional<Rgb> hexToRgb(const QString& color) {
    static const QRegularExpression sixDigits(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    if (!sixDigits.match(color).hasMatch())
        return std::nullopt;
    const uint value = QStringView(color).mid(1).toUInt(nullptr, 16);
    return Rgb{((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0, (value & 0xff) / 255.0};
}

double linearized(double channel) {
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const Rgb& c) {
    return 0.2126 * linearized(c.r) + 0.7152 * linearized(c.g) + 0.0722 * linearized(c.b);
}

double hslSaturation(const Rgb& c) {
    const double max = std::max({c.r, c.g, c.b});
    const double min = std::min({c.r, c.g, c.b});
    if (max == min)
        return 0;
    const double lightness = (max + min) / 2;
    const double divisor = 1 - std::abs(2 * lightness - 1);
    if (divisor == 0)
        return 0;
    return std::clamp((max - min) / divisor, 0.0, 1.0);
}

double contextWeight(SourceContext context) {
    switch (context) {
    case SourceContext::rawHtml:
        return 0.2;
    case SourceContext::inlineStyle:
        return 1.3;
    case SourceContext::styleTag:
        return 0.6;
    case SourceContext::linkedStylesheet:
        return 0.4;
    }
    return 0;
}

struct KeywordGroup {
    std::initializer_list<QLatin1StringView> words;
    double weight;
};

const std::array<KeywordGroup, 5>& keywordGroups() {
    static const std::array<KeywordGroup, 5> groups{{
        {{QLatin1StringView("logo"), QLatin1StringView("logotype"), QLatin1StringView("brand")}, 3.0},
        {{QLatin1StringView("primary"), QLatin1StringView("accent"), QLatin1StringView("btn"),
          QLatin1StringView("button"), QLatin1StringView("cta")},
         1.5},
        {{QLatin1StringView("nav"), QLatin1StringView("header"), QLatin1StringView("hero"),
          QLatin1StringView("banner")},
         0.8},
        {{QLatin1StringView("background"), QLatin1StringView("surface"), QLatin1StringView("card")}, 0.4},
        {{QLatin1StringView("text"), QLatin1StringView("body"), QLatin1StringView("paragraph")}, -0.3},
    }};
    return groups;
}

bool containsAnyWord(QStringView text, const KeywordGroup& group) {
    return std::any_of(group.words.begin(), group.words.end(),
                       [text](QLatin1StringView word) { return text.contains(word); });
}

// Where the words of one keyword group stand in a lower-cased text, to answer at once whether one of
// them lies wholly within a stretch of it.
class KeywordPlaces final {
public:
    KeywordPlaces(QStringView lowered, const KeywordGroup& group) {
        std::vector<std::pair<qsizetype, qsizetype>> places;
        for (const QLatin1StringView word : group.words) {
            for (qsizetype at = lowered.indexOf(word); at >= 0; at = lowered.indexOf(word, at + 1))
                places.emplace_back(at, at + word.size());
        }
        std::sort(places.begin(), places.end());
        m_starts.resize(places.size());
        m_nearestEndFrom.resize(places.size());
        qsizetype nearestEnd = std::numeric_limits<qsizetype>::max();
        for (size_t i = places.size(); i-- > 0;) {
            nearestEnd = std::min(nearestEnd, places[i].second);
            m_starts[i] = places[i].first;
            m_nearestEndFrom[i] = nearestEnd;
        }
    }

    bool anyWithin(qsizetype from, qsizetype to) const {
        const auto first = std::lower_bound(m_starts.begin(), m_starts.end(), from);
        return first != m_starts.end() && m_nearestEndFrom[size_t(first - m_starts.begin())] <= to;
    }

private:
    std::vector<qsizetype> m_starts;
    // The smallest end of the words starting at or after each start.
    std::vector<qsizetype> m_nearestEndFrom;
};

// A chunk as the scan needs it: its label's keywords found once and, when lower-casing keeps every
// character in its place (Latin-1 text), the places of the keywords in its content found once. The
// keywords of a colour are those within reach of it in the lower-cased text, or in the label; no
// keyword holds a blank, so none spans the two.
class ScannedChunk final {
public:
    explicit ScannedChunk(const SourceChunk& chunk)
        : m_chunk(chunk) {
        const QString descriptor = chunk.descriptor.toLower();
        for (const KeywordGroup& group : keywordGroups())
            m_inDescriptor.push_back(containsAnyWord(descriptor, group));
        if (QtPrivate::isLatin1(QStringView(chunk.content))) {
            const QString lowered = chunk.content.toLower();
            for (const KeywordGroup& group : keywordGroups())
                m_places.emplace_back(lowered, group);
        }
    }

    const SourceChunk& chunk() const { return m_chunk; }

    // The keywords within reach of the text from `start` to `end`.
    double keywordWeightAround(qsizetype start, qsizetype end) const {
        const qsizetype from = std::max<qsizetype>(0, start - snippetReach);
        const qsizetype to = std::min(end + snippetReach, m_chunk.content.size());
        const QString snippet = m_places.empty() ? m_chunk.content.mid(from, to - from).toLower() : QString();
        double weight = 0;
        for (size_t g = 0; g < keywordGroups().size(); ++g) {
            const bool found =
                m_inDescriptor[g] || (m_places.empty() ? containsAnyWord(snippet, keywordGroups()[g])
                                                       : m_places[g].anyWithin(from, to));
            if (found)
                weight += keywordGroups()[g].weight;
        }
        return weight;
    }

private:
    const SourceChunk& m_chunk;
    std::vector<bool> m_inDescriptor;
    std::vector<KeywordPlaces> m_places;
};

struct ColorStats {
    int occurrences = 0;
    double score = 0;
    int firstSeen = 0;
};

// The tally of every colour of one import. The same colour texts recur thousands of times on a page:
// each is read once.
class PaletteTally final {
public:
    void track(const ColorMention& mention) {
        const std::optional<ReadColor>& color = read(mention.text);
        if (!color)
            return;
        double weight = mention.baseWeight + mention.contextWeight + mention.keywordWeight;
        if (mention.kind == ColorOccurrence::variableReference)
            weight += 0.2;
        else if (mention.kind == ColorOccurrence::fallback)
            weight -= 0.4;
        if (color->nearNeutral)
            weight *= 0.45;
        auto stats = m_stats.find(color->hex);
        if (stats == m_stats.end())
            stats = m_stats.insert(color->hex, ColorStats{.firstSeen = int(m_stats.size())});
        stats->occurrences += 1;
        stats->score += std::clamp(weight, 0.05, 100.0);
    }

    QStringList ranked() const {
        QStringList colors = m_stats.keys();
        std::sort(colors.begin(), colors.end(), [this](const QString& a, const QString& b) {
            const ColorStats& x = m_stats[a];
            const ColorStats& y = m_stats[b];
            if (x.score != y.score)
                return x.score > y.score;
            if (x.occurrences != y.occurrences)
                return x.occurrences > y.occurrences;
            return x.firstSeen < y.firstSeen;
        });
        return colors;
    }

private:
    struct ReadColor {
        QString hex;
        bool nearNeutral;
    };

    const std::optional<ReadColor>& read(const QString& text) {
        auto known = m_read.constFind(text);
        if (known == m_read.cend()) {
            std::optional<ReadColor> color;
            if (std::optional<QString> hex = normalizeColor(text))
                color = ReadColor{*hex, isNearNeutral(*hex)};
            known = m_read.insert(text, std::move(color));
        }
        return *known;
    }

    QHash<QString, std::optional<ReadColor>> m_read;
    QHash<QString, ColorStats> m_stats;
};

} // namespace

std::optional<QString> normalizeColor(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed.startsWith(QLatin1Char('#'))) {
        static const QRegularExpression digits(QStringLiteral("^#(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{6})$"));
        if (!digits.match(trimmed).hasMatch())
            return std::nullopt;
        if (trimmed.size() == 4)
            return QStringLiteral("#%1%1%2%2%3%3").arg(trimmed[1]).arg(trimmed[2]).arg(trimmed[3]).toLower();
        return trimmed.toLower();
    }
    if (trimmed.startsWith(QLatin1String("rgb"))) {
        static const QRegularExpression opening(QStringLiteral("rgba?\\s*\\("));
        return rgbToHex(QString(trimmed).remove(opening).remove(QLatin1Char(')')));
    }
    static const QRegularExpression bareChannels(QStringLiteral("^\\d+\\s*,\\s*\\d+\\s*,\\s*\\d+"));
    if (bareChannels.match(trimmed).hasMatch())
        return rgbToHex(trimmed);
    return std::nullopt;
}

bool isNearNeutral(const QString& color) {
    const std::optional<Rgb> rgb = hexToRgb(color);
    if (!rgb)
        return true;
    const double luminance = relativeLuminance(*rgb);
    return !(hslSaturation(*rgb) >= 0.18 && luminance >= 0.08 && luminance <= 0.9);
}

ChunkColors findChunkColors(const SourceChunk& chunk) {
    const ScannedChunk scanned(chunk);
    const double context = contextWeight(chunk.context);
    const auto mention = [&](QString text, double baseWeight, const TextMatch& match) {
        return ColorMention{std::move(text), baseWeight, context,
                            scanned.keywordWeightAround(match.start, match.end)};
    };
    const QStringView content(chunk.content);
    ChunkColors found;
    for (const TextMatch& match : definitionMatches(content)) {
        QStringView value = match.second;
        if (const qsizetype important = value.indexOf(QLatin1String("!important")); important >= 0)
            value.truncate(important);
        found.definitions += {QStringLiteral("--") + match.first.toString().toLower(),
                              mention(value.trimmed().toString(), 1.2, match)};
    }
    for (const TextMatch& match : hexMatches(content))
        found.mentions += mention(match.first.toString(), 1.0, match);
    for (const TextMatch& match : rgbMatches(content))
        found.mentions += mention(match.first.toString(), 0.9, match);
    for (const TextMatch& match : referenceMatches(content)) {
        const QList<QStringView> parts = match.first.split(QLatin1Char(','));
        QString name = parts.first().trimmed().toString().toLower();
        if (!name.startsWith(QLatin1String("--")))
            name.prepend(QLatin1String("--"));
        found.references +=
            {name, parts.size() > 1 ? std::optional(parts[1].trimmed().toString()) : std::nullopt, context,
             scanned.keywordWeightAround(match.start, match.end)};
    }
    return found;
}

QStringList extractPalette(const QList<SourceChunk>& chunks) {
    QList<ChunkColors> found;
    found.reserve(chunks.size());
    for (const SourceChunk& chunk : chunks)
        found += findChunkColors(chunk);
    return rankPalette(found);
}

QStringList rankPalette(const QList<ChunkColors>& chunks) {
    // Every definition first, so that a reference sees those of later chunks too.
    PaletteTally tally;
    QHash<QString, QString> variables;
    for (const ChunkColors& chunk : chunks) {
        for (const VariableDefinition& definition : chunk.definitions) {
            variables.insert(definition.name, definition.value.text);
            tally.track(definition.value);
        }
    }
    for (const ChunkColors& chunk : chunks) {
        for (const ColorMention& mention : chunk.mentions)
            tally.track(mention);
        for (const VariableReference& reference : chunk.references) {
            if (const auto value = variables.constFind(reference.name); value != variables.cend())
                tally.track({*value, 1.1, reference.contextWeight, reference.keywordWeight,
                             ColorOccurrence::variableReference});
            else if (reference.fallback)
                tally.track({*reference.fallback, 0.5, reference.contextWeight, reference.keywordWeight,
                             ColorOccurrence::fallback});
        }
    }

    QStringList strong;
    QStringList weak;
    for (const QString& color : tally.ranked()) {
        (isNearNeutral(color) ? weak : strong) += color;
        if (strong.size() >= candidateCount)
            break;
    }
    for (qsizetype i = 0; i < weak.size() && strong.size() < candidateCount; ++i)
        strong += weak[i];
    return strong.mid(0, paletteSize);
}

QStringList withThemeColor(QStringList palette, const std::optional<QString>& themeColor) {
    const std::optional<QString> color = themeColor ? normalizeColor(*themeColor) : std::nullopt;
    if (color && !palette.contains(*color)) {
        if (isNearNeutral(*color))
            palette.append(*color);
        else
            palette.prepend(*color);
    }
    return palette.mid(0, paletteSize);
}

std::optional<QUrl> resolveUrl(const QUrl& page, const QString& href) {
    if (href.isEmpty())
        return page; // the same document
    if (href.startsWith(QLatin1String("//"))) {
        const QUrl url(page.scheme() + QLatin1Char(':') + href, QUrl::StrictMode);
        return url.isValid() ? std::optional(url) : std::nullopt;
    }
    const QUrl reference(href, QUrl::StrictMode);
    if (!reference.isValid())
        return std::nullopt;
    if (!reference.scheme().isEmpty())
        return reference;
    return page.resolved(reference);
}

} // namespace vemlok
