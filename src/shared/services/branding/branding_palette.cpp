#include "shared/services/branding/branding_palette.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>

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

double keywordWeight(const QString& text) {
    struct Group {
        std::initializer_list<QLatin1StringView> words;
        double weight;
    };
    static const std::array<Group, 5> groups{{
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
    double weight = 0;
    for (const Group& group : groups) {
        if (std::any_of(group.words.begin(), group.words.end(),
                        [&](QLatin1StringView word) { return text.contains(word); }))
            weight += group.weight;
    }
    return weight;
}

enum class Occurrence { plain, variableReference, fallback };

struct ColorStats {
    int occurrences = 0;
    double score = 0;
    int firstSeen = 0;
};

// The tally of every colour of one import.
class PaletteTally final {
public:
    void track(const QString& text, double baseWeight, const SourceChunk& chunk,
               const QRegularExpressionMatch& match, Occurrence kind = Occurrence::plain) {
        const std::optional<QString> color = normalizeColor(text);
        if (!color)
            return;
        const qsizetype from = std::max<qsizetype>(0, match.capturedStart() - snippetReach);
        const QString searched =
            chunk.content.mid(from, match.capturedEnd() + snippetReach - from).toLower() + QLatin1Char(' ') +
            chunk.descriptor.toLower();
        double weight = baseWeight + contextWeight(chunk.context) + keywordWeight(searched);
        if (kind == Occurrence::variableReference)
            weight += 0.2;
        else if (kind == Occurrence::fallback)
            weight -= 0.4;
        if (isNearNeutral(*color))
            weight *= 0.45;
        auto stats = m_stats.find(*color);
        if (stats == m_stats.end())
            stats = m_stats.insert(*color, ColorStats{.firstSeen = int(m_stats.size())});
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
    QHash<QString, ColorStats> m_stats;
};

const QRegularExpression& hexPattern() {
    static const QRegularExpression pattern(QStringLiteral("#[0-9a-fA-F]{3,8}"));
    return pattern;
}

const QRegularExpression& rgbPattern() {
    static const QRegularExpression pattern(QStringLiteral("rgba?\\s*\\([^)]*\\)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& definitionPattern() {
    static const QRegularExpression pattern(QStringLiteral("--([a-z0-9\\-]+)\\s*:\\s*([^;]+);"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& referencePattern() {
    static const QRegularExpression pattern(QStringLiteral("var\\(([^)]+)\\)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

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

QStringList extractPalette(const QList<SourceChunk>& chunks) {
    PaletteTally tally;
    QHash<QString, QString> variables;
    for (const SourceChunk& chunk : chunks) {
        for (auto it = definitionPattern().globalMatch(chunk.content); it.hasNext();) {
            const auto match = it.next();
            QString value = match.captured(2);
            if (const qsizetype important = value.indexOf(QLatin1String("!important")); important >= 0)
                value.truncate(important);
            value = value.trimmed();
            variables.insert(QStringLiteral("--") + match.captured(1).toLower(), value);
            tally.track(value, 1.2, chunk, match);
        }
    }
    for (const SourceChunk& chunk : chunks) {
        for (auto it = hexPattern().globalMatch(chunk.content); it.hasNext();) {
            const auto match = it.next();
            tally.track(match.captured(), 1.0, chunk, match);
        }
        for (auto it = rgbPattern().globalMatch(chunk.content); it.hasNext();) {
            const auto match = it.next();
            tally.track(match.captured(), 0.9, chunk, match);
        }
        for (auto it = referencePattern().globalMatch(chunk.content); it.hasNext();) {
            const auto match = it.next();
            const QStringList parts = match.captured(1).split(QLatin1Char(','));
            QString name = parts.first().trimmed().toLower();
            if (!name.startsWith(QLatin1String("--")))
                name.prepend(QLatin1String("--"));
            if (const auto value = variables.constFind(name); value != variables.cend())
                tally.track(*value, 1.1, chunk, match, Occurrence::variableReference);
            else if (parts.size() > 1)
                tally.track(parts[1].trimmed(), 0.5, chunk, match, Occurrence::fallback);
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
