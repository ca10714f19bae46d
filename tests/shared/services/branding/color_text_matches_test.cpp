/*
 * Holds the colour scanners to the regular expressions they stand for. Matches from both sides are
 * turned into the same text, with positions and captured parts, and compared over texts full of
 * borderline forms. A second test feeds findChunkColors long runs of unfinished forms, where
 * nothing may be found.
 */
#include "qt_printers.h"
#include "shared/services/branding/branding_palette.h"
#include "shared/services/branding/color_text_matches.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

// The matches as "start-end:first|second", to compare with the patterns the scanners stand for.
QStringList described(const QList<TextMatch>& matches) {
    QStringList texts;
    for (const TextMatch& match : matches)
        texts += QStringLiteral("%1-%2:%3|%4").arg(match.start).arg(match.end).arg(match.first, match.second);
    return texts;
}

// Group 0 is the whole match, and a negative secondGroup leaves the part after the bar empty. For
// "var(--a)" with group 1 the result is "0-8:--a|".
QStringList described(const QRegularExpression& pattern, const QString& text, int firstGroup,
                      int secondGroup) {
    QStringList texts;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        texts +=
            QStringLiteral("%1-%2:%3|%4")
                .arg(match.capturedStart())
                .arg(match.capturedEnd())
                .arg(match.captured(firstGroup), secondGroup < 0 ? QString() : match.captured(secondGroup));
    }
    return texts;
}

TEST(ColourTextMatches, FindWhatTheColourPatternsFind) {
    const QRegularExpression hex(QStringLiteral("#[0-9a-fA-F]{3,8}"));
    const QRegularExpression rgb(QStringLiteral("rgba?\\s*\\([^)]*\\)"),
                                 QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression definition(QStringLiteral("--([a-z0-9\\-]+)\\s*:\\s*([^;]+);"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression reference(QStringLiteral("var\\(([^)]+)\\)"),
                                       QRegularExpression::CaseInsensitiveOption);
    // The texts aim at the edges of the patterns. "#1234567890" matches up to its eighth digit,
    // and "##abc" from the second hash. In "--a: x --b: y;" the value runs on to the semicolon, so
    // it is a single definition, "0-14:a|x --b: y" after trimming.
    const char* texts[] = {
        "",
        "#abc #ABCDEF12 #1234567890 #12 #xyz ##abc #a#bcd",
        "rgb(1,2,3) RGBA (4, 5, 6, .5) rgba( rgb ( 7,8,9) rgbx(1) rgba\t\n(0) rgb()",
        ":root{--brand: #e30613; --Text-Color:rgb(1, 2, 3) !important;--a:;--b: ;---c:x;-- d:1;}",
        "--a: x --b: y; --c:z; --a-b-:1; --:2; --x : 3 ;",
        "var(--a) VAR(--b, #fff) var() var(--c var(--d)) var(",
        "--a:1 --b:2 rgb( var( #ab",
    };
    for (const char* raw : texts) {
        const QString text = QString::fromUtf8(raw);
        EXPECT_EQ(described(hexMatches(text)), described(hex, text, 0, -1)) << raw;
        EXPECT_EQ(described(rgbMatches(text)), described(rgb, text, 0, -1)) << raw;
        EXPECT_EQ(described(referenceMatches(text)), described(reference, text, 1, -1)) << raw;
        // The value is read from the first character after ":"; it is trimmed where it is used.
        QStringList definitions = described(definitionMatches(text));
        // Only the part after the first bar is trimmed, so positions and names still have to agree
        // exactly. The pattern's captured value gets the same treatment below, as it can keep
        // blanks at its end.
        for (QString& found : definitions)
            found = found.section(QLatin1Char('|'), 0, 0) + QLatin1Char('|') +
                    found.section(QLatin1Char('|'), 1).trimmed();
        QStringList expected = described(definition, text, 1, 2);
        for (QString& found : expected)
            found = found.section(QLatin1Char('|'), 0, 0) + QLatin1Char('|') +
                    found.section(QLatin1Char('|'), 1).trimmed();
        EXPECT_EQ(definitions, expected) << raw;
    }
}

// Unfinished forms repeated over a large style text: the scan passes over it once (the patterns
// took minutes on such texts).
TEST(ColourTextMatches, UnfinishedFormsAreScannedInOnePass) {
    // None of the units ever completes a form: there is no semicolon, no closing bracket, or only
    // two digits before the next hash. With 200,000 repeats, a search to the end of the text from
    // each start would take quadratic time. No time limit is checked, so such a scan would show as
    // a very long run.
    for (const char* unit : {"--a:", "--a-", "var(", "rgb(", "rgba ", "#ab"}) {
        const ChunkColors found =
            findChunkColors({QString::fromLatin1(unit).repeated(200'000), SourceContext::styleTag, "style"});
        EXPECT_EQ(found.definitions.size() + found.mentions.size() + found.references.size(), 0) << unit;
    }
}

} // namespace
} // namespace vemlok
