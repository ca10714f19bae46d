/*
 * Finds colours in style texts, weighs each occurrence and ranks them into a palette of at most
 * five. findChunkColors reads one chunk by itself: matches become mentions whose weight adds up
 * their kind, their source and the keywords nearby. rankPalette then joins the chunks: it gathers
 * the variable definitions, resolves references against them, sums the weights per colour and puts
 * vivid colours before near-neutral ones. Within a chunk, ScannedChunk and ColorReader keep what
 * was already found; both refer to the chunk's text and must not outlive it.
 */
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

// Takes the inside of an rgb form: "300, -5, 16, 0.5" gives "#ff0010", as values are clamped to
// 0..255 and a fourth part is ignored. Percentages, fractions and blank-separated channels give
// none.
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

// 0x336699 becomes 0.2, 0.4 and 0.6.
Rgb channelsOf(quint32 value) {
    return Rgb{((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0, (value & 0xff) / 255.0};
}

std::optional<quint32> hexValue(const QString& color) {
    static const QRegularExpression sixDigits(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    if (!sixDigits.match(color).hasMatch())
        return std::nullopt;
    return QStringView(color).mid(1).toUInt(nullptr, 16);
}

QString hexText(quint32 rgb) {
    // Without the padding to six digits, 0x00ff00 would come out as "#ff00".
    return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0'));
}

// Undoes the sRGB curve, so that relativeLuminance adds up linear light; near black the curve is a
// straight line.
double linearized(double channel) {
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const Rgb& c) {
    return 0.2126 * linearized(c.r) + 0.7152 * linearized(c.g) + 0.0722 * linearized(c.b);
}

// For 0.2, 0.4 and 0.6 the lightness is 0.4, the divisor 1 - |0.8 - 1| = 0.8 and the saturation
// 0.4 / 0.8 = 0.5. Greys return early, which also keeps black and white from dividing by zero.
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

// Saturation alone does not decide: pure blue is fully saturated, yet its luminance of 0.0722 is
// below 0.08, and pure yellow's 0.9278 is above 0.9, so both are near-neutral here.
bool isNearNeutral(quint32 rgb) {
    const Rgb channels = channelsOf(rgb);
    const double luminance = relativeLuminance(channels);
    return !(hslSaturation(channels) >= 0.18 && luminance >= 0.08 && luminance <= 0.9);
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

// Words must be lower-case and start with an ASCII letter: only the searched text is lower-cased,
// and keywordPlaces uses the first letter as an index into 26 lists. A group's position here is
// also its index in ScannedChunk. A group counts once however many of its words are found, and
// groups add up: "logo" and "header" give 3.0 + 0.8 = 3.8.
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

// Expects lower-cased text and finds words inside longer ones too, so "card" matches in "discard".
bool containsAnyWord(QStringView text, const KeywordGroup& group) {
    return std::any_of(group.words.begin(), group.words.end(),
                       [text](QLatin1StringView word) { return text.contains(word); });
}

using Places = std::vector<std::pair<qsizetype, qsizetype>>;

char16_t asciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// Where the words of every keyword group stand in a text, in one pass over it, ASCII letters
// compared without regard to case: for Latin-1 text the same as searching the lower-cased text,
// since no other Latin-1 letter lower-cases to an ASCII one. Each group's places are in order.
std::vector<Places> keywordPlaces(QStringView text) {
    struct Word {
        QLatin1StringView text;
        size_t group;
    };
    std::array<std::vector<Word>, 26> byFirstLetter;
    for (size_t g = 0; g < keywordGroups().size(); ++g) {
        for (const QLatin1StringView word : keywordGroups()[g].words)
            byFirstLetter[size_t(word.front().toLatin1() - 'a')].push_back({word, g});
    }
    std::vector<Places> places(keywordGroups().size());
    const qsizetype size = text.size();
    for (qsizetype at = 0; at < size; ++at) {
        const char16_t first = asciiLower(text[at].unicode());
        if (first < u'a' || first > u'z')
            continue;
        for (const Word& word : byFirstLetter[size_t(first - u'a')]) {
            const qsizetype length = word.text.size();
            if (size - at < length)
                continue;
            qsizetype i = 1;
            while (i < length && asciiLower(text[at + i].unicode()) == char16_t(word.text[i].unicode()))
                ++i;
            // The loop goes on after a hit, as words can start at the same place: "logotype" at 10
            // gives both 10 to 14 and 10 to 18.
            if (i == length)
                places[word.group].emplace_back(at, at + length);
        }
    }
    return places;
}

// Where the words of one keyword group stand in a text, to answer at once whether one of them lies
// wholly within a stretch of it.
class KeywordPlaces final {
public:
    // Runs from the last place to the first with the smallest end met so far, since words of
    // different length leave the ends unsorted. Places 10 to 14, 10 to 18 and 30 to 35 get the
    // nearest ends 14, 18 and 35.
    explicit KeywordPlaces(const Places& places) {
        m_starts.resize(places.size());
        m_nearestEndFrom.resize(places.size());
        qsizetype nearestEnd = std::numeric_limits<qsizetype>::max();
        for (size_t i = places.size(); i-- > 0;) {
            nearestEnd = std::min(nearestEnd, places[i].second);
            m_starts[i] = places[i].first;
            m_nearestEndFrom[i] = nearestEnd;
        }
    }

    // The entry at the first start not before `from` holds the smallest end from there on; when
    // even that lies past `to`, no word fits. With the places above, 5 to 15 finds the end 14 and
    // succeeds, while 12 to 34 finds 35 and fails.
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
        // m_places gets one entry per group even when no keyword occurs, so it stays empty only
        // for text outside Latin-1. That is how keywordWeightAround knows to search a snippet
        // instead.
        if (QtPrivate::isLatin1(QStringView(chunk.content))) {
            for (const Places& places : keywordPlaces(chunk.content))
                m_places.emplace_back(places);
        }
    }

    const SourceChunk& chunk() const { return m_chunk; }

    // The keywords within reach of the text from `start` to `end`.
    double keywordWeightAround(qsizetype start, qsizetype end) const {
        // A match from 30 to 37 looks at 0 to 117, if the text is that long.
        const qsizetype from = std::max<qsizetype>(0, start - snippetReach);
        const qsizetype to = std::min(end + snippetReach, m_chunk.content.size());
        // Lower-casing can change the length of such text, so the stretch is cut out by its
        // original positions first and lower-cased after.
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

// The colours of one chunk's texts. The same colour texts recur thousands of times on a page: each
// is read once.
class ColorReader final {
public:
    struct Color {
        quint32 rgb;
        bool nearNeutral;
    };

    // Texts that are no colour are remembered too, so they are not parsed again. The keys are
    // views, not copies, so the text behind them must stay alive and unchanged.
    std::optional<Color> read(QStringView text) {
        auto known = m_read.constFind(text);
        if (known == m_read.cend()) {
            std::optional<Color> color;
            if (const std::optional<QString> hex = normalizeColor(text.toString())) {
                const quint32 rgb = QStringView(*hex).mid(1).toUInt(nullptr, 16);
                color = Color{rgb, isNearNeutral(rgb)};
            }
            known = m_read.insert(text, color);
        }
        return *known;
    }

private:
    QHash<QStringView, std::optional<Color>> m_read;
};

// The weight one occurrence adds: its weights and the adjustment of its kind (a variable
// reference, a fallback), less for a near-neutral colour, within bounds.
double occurrenceWeight(double weights, double adjustment, bool nearNeutral) {
    // A hash in a style element near "logo" weighs 1.0 + 0.6 + 3.0 = 4.6, or 4.6 * 0.45 = 2.07
    // when near-neutral. The lower bound keeps the result positive, so a further occurrence never
    // lowers a colour's score.
    double weight = weights + adjustment;
    if (nearNeutral)
        weight *= 0.45;
    return std::clamp(weight, 0.05, 100.0);
}

std::optional<ColorMention> mentionOf(ColorReader& reader, QStringView text, double weights,
                                      double adjustment = 0) {
    const std::optional<ColorReader::Color> color = reader.read(text);
    if (!color)
        return std::nullopt;
    return ColorMention{color->rgb, color->nearNeutral,
                        occurrenceWeight(weights, adjustment, color->nearNeutral)};
}

struct ColorStats {
    int occurrences = 0;
    double score = 0;
    int firstSeen = 0;
};

// The tally of every colour of one import.
class PaletteTally final {
public:
    void track(const ColorMention& mention) {
        auto stats = m_stats.find(mention.rgb);
        // The map's size before the insertion numbers the colours 0, 1, 2 in order of arrival.
        if (stats == m_stats.end())
            stats = m_stats.insert(mention.rgb, ColorStats{.firstSeen = int(m_stats.size())});
        stats->occurrences += 1;
        stats->score += mention.weight;
    }

    // Best first: by score, then by occurrences, then by which was seen first.
    QList<quint32> ranked() const {
        QList<quint32> colors = m_stats.keys();
        std::sort(colors.begin(), colors.end(), [this](quint32 a, quint32 b) {
            const ColorStats& x = m_stats[a];
            const ColorStats& y = m_stats[b];
            if (x.score != y.score)
                return x.score > y.score;
            if (x.occurrences != y.occurrences)
                return x.occurrences > y.occurrences;
            // No two colours share this number, so the order is total and the hash's own order
            // cannot show through.
            return x.firstSeen < y.firstSeen;
        });
        return colors;
    }

private:
    QHash<quint32, ColorStats> m_stats;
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
        // The size includes the hash sign: "#1aF" has four characters and becomes "#11aaff".
        if (trimmed.size() == 4)
            return QStringLiteral("#%1%1%2%2%3%3").arg(trimmed[1]).arg(trimmed[2]).arg(trimmed[3]).toLower();
        return trimmed.toLower();
    }
    if (trimmed.startsWith(QLatin1String("rgb"))) {
        static const QRegularExpression opening(QStringLiteral("rgba?\\s*\\("));
        return rgbToHex(QString(trimmed).remove(opening).remove(QLatin1Char(')')));
    }
    // Open at the end, so "12, 34, 56, 0.5" passes as well and gives "#0c2238".
    static const QRegularExpression bareChannels(QStringLiteral("^\\d+\\s*,\\s*\\d+\\s*,\\s*\\d+"));
    if (bareChannels.match(trimmed).hasMatch())
        return rgbToHex(trimmed);
    return std::nullopt;
}

bool isNearNeutral(const QString& color) {
    const std::optional<quint32> rgb = hexValue(color);
    return !rgb || isNearNeutral(*rgb);
}

ChunkColors findChunkColors(const SourceChunk& chunk) {
    const ScannedChunk scanned(chunk);
    const double context = contextWeight(chunk.context);
    ColorReader reader;
    const auto weightsOf = [&](double baseWeight, const TextMatch& match) {
        return baseWeight + context + scanned.keywordWeightAround(match.start, match.end);
    };
    const QStringView content(chunk.content);
    ChunkColors found;
    for (const TextMatch& match : definitionMatches(content)) {
        QStringView value = match.second;
        if (const qsizetype important = value.indexOf(QLatin1String("!important")); important >= 0)
            value.truncate(important);
        // Kept even when the value is no colour, because rankPalette must know that the name is
        // defined. Lower-casing here and in the references lets the two names meet.
        found.definitions += {QStringLiteral("--") + match.first.toString().toLower(),
                              mentionOf(reader, value.trimmed(), weightsOf(1.2, match))};
    }
    const auto addMentions = [&](const QList<TextMatch>& matches, double baseWeight) {
        for (const TextMatch& match : matches) {
            if (const auto mention = mentionOf(reader, match.first, weightsOf(baseWeight, match)))
                found.mentions += *mention;
        }
    };
    addMentions(hexMatches(content), 1.0);
    addMentions(rgbMatches(content), 0.9);
    for (const TextMatch& match : referenceMatches(content)) {
        const QList<QStringView> parts = match.first.split(QLatin1Char(','));
        QString name = parts.first().trimmed().toString().toLower();
        if (!name.startsWith(QLatin1String("--")))
            name.prepend(QLatin1String("--"));
        // What a reference stands for is settled only in rankPalette, so its weights are stored
        // with it. The fallback is weighed at once: near "primary" in a style attribute a vivid
        // one gets 0.5 + 1.3 + 1.5 - 0.4 = 2.9.
        const double keywords = scanned.keywordWeightAround(match.start, match.end);
        const std::optional<ColorMention> fallback =
            parts.size() > 1 ? mentionOf(reader, parts[1].trimmed(), 0.5 + context + keywords, -0.4)
                             : std::nullopt;
        found.references += {name, fallback, context, keywords};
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
    QHash<QString, std::optional<ColorMention>> variables;
    for (const ChunkColors& chunk : chunks) {
        for (const VariableDefinition& definition : chunk.definitions) {
            // For lookups a later definition replaces an earlier one, even with a value that is no
            // colour, while the earlier colour stays in the tally.
            variables.insert(definition.name, definition.value);
            if (definition.value)
                tally.track(*definition.value);
        }
    }
    // Full ties in the ranking go to the colour seen first, so one defined in a later chunk comes
    // before one first mentioned here.
    for (const ChunkColors& chunk : chunks) {
        for (const ColorMention& mention : chunk.mentions)
            tally.track(mention);
        for (const VariableReference& reference : chunk.references) {
            // A defined name decides alone: if its value is no colour, the reference adds nothing.
            // The fallback counts only for a name that no chunk defines.
            if (const auto value = variables.constFind(reference.name); value != variables.cend()) {
                if (*value)
                    tally.track({(*value)->rgb, (*value)->nearNeutral,
                                 occurrenceWeight(1.1 + reference.contextWeight + reference.keywordWeight,
                                                  0.2, (*value)->nearNeutral)});
            } else if (reference.fallback) {
                tally.track(*reference.fallback);
            }
        }
    }

    QStringList strong;
    QStringList weak;
    for (const quint32 color : tally.ranked()) {
        (isNearNeutral(color) ? weak : strong) += hexText(color);
        if (strong.size() >= candidateCount)
            break;
    }
    // Three vivid and four neutral colours make seven here, of which the three vivid and the two
    // best neutral ones are returned.
    for (qsizetype i = 0; i < weak.size() && strong.size() < candidateCount; ++i)
        strong += weak[i];
    return strong.mid(0, paletteSize);
}

QStringList withThemeColor(QStringList palette, const std::optional<QString>& themeColor) {
    const std::optional<QString> color = themeColor ? normalizeColor(*themeColor) : std::nullopt;
    if (color && !palette.contains(*color)) {
        // With five colours already there, a neutral one falls off again at the cut below, while a
        // vivid one pushes out the fifth.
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
    // Strict mode reports a malformed href as invalid, where Qt's default mode would try to repair
    // it.
    const QUrl reference(href, QUrl::StrictMode);
    if (!reference.isValid())
        return std::nullopt;
    if (!reference.scheme().isEmpty())
        return reference;
    return page.resolved(reference);
}

} // namespace vemlok
