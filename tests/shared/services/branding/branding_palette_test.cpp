/*
 * Tests the path from a branding page to its colour palette, style sheet links and logo
 * candidates. Page markup is parsed into source chunks; extractPalette scores the colours in those
 * chunks by form, context and nearby keywords, and withThemeColor then merges in the colour a page
 * declares for itself. The expected lists are ordered, so they check the ranking as well as the
 * content. The scores quoted beside the cases are sums of a weight for the form and one for the
 * context, plus keyword bonuses, so a change to one weight can turn several of these results
 * around.
 */
#include "await.h"
#include "core/async/background.h"
#include "qt_printers.h"
#include "shared/services/branding/branding_page.h"
#include "shared/services/branding/branding_palette.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

using namespace std::chrono_literals;

// A readable colour comes back as a lower-case hash with six digits, and other text gives nullopt.
// The short form doubles each digit, so #ABC becomes #aabbcc. Channels are held within 0 to 255,
// so rgb(300, -5, 10) becomes 255, 0, 10, which is #ff000a. The alpha value is dropped, and hashes
// with four or eight digits are refused rather than cut down.
TEST(ColourNormalisation, ReadsOnlyTheFormsItKnows) {
    struct Case {
        const char* text;
        std::optional<QString> expected;
    };
    // Outer blanks are removed and hash digits may be in either case, but the rgb prefix must be
    // in lower case here. Three bare numbers separated by commas also count, the form a theme
    // colour may take.
    const Case cases[] = {
        {"#ABC", QString("#aabbcc")},
        {" #1A2B3C ", QString("#1a2b3c")},
        {"#abcd", std::nullopt},
        {"#12345678", std::nullopt},
        {"#ghi", std::nullopt},
        {"#xyzxyz", std::nullopt},
        {"rgba(0, 128, 255, 0.5)", QString("#0080ff")},
        {"rgb(300, -5, 10)", QString("#ff000a")},
        {"rgb(10 20 30)", std::nullopt},
        {"RGB(1, 2, 3)", std::nullopt},
        {"rgb(1, x, 3)", std::nullopt},
        {"255, 0, 16", QString("#ff0010")},
        {"red", std::nullopt},
        {"hsl(0, 100%, 50%)", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalizeColor(QString::fromUtf8(c.text)), c.expected) << c.text;
}

// Near-neutral covers more than greys: a saturated colour that is very dark or very light belongs
// there too. Text that cannot be read as a colour also answers true, so it can never pass as
// vivid.
TEST(ColourClasses, VividNeedsSaturationAndMidLuminance) {
    EXPECT_FALSE(isNearNeutral("#e30613"));
    EXPECT_FALSE(isNearNeutral("#0080ff"));
    EXPECT_TRUE(isNearNeutral("#777777")); // grey
    EXPECT_TRUE(isNearNeutral("#200000")); // too dark
    EXPECT_TRUE(isNearNeutral("#f0fff0")); // too light
    EXPECT_TRUE(isNearNeutral("not a colour"));
}

// The defaults give raw markup with an empty descriptor, so a test that passes only content scores
// its colours by form, base context and the text around them, with no bonus from an element name.
SourceChunk chunk(const char* content, SourceContext context = SourceContext::rawHtml,
                  const char* descriptor = "") {
    return {QString::fromUtf8(content), context, QString::fromUtf8(descriptor)};
}

TEST(PaletteRanking, ContextAndKeywordsDecideTheOrder) {
    // The inline button colour outweighs the one in a style sheet about body text, though that one
    // occurs more often.
    const QStringList palette = extractPalette({
        chunk(".text { color: #00aa00 } .body { color: #00aa00 }", SourceContext::linkedStylesheet, "x.css"),
        chunk("color:#e30613", SourceContext::inlineStyle, "div.btn"),
    });
    EXPECT_EQ(palette, QStringList({"#e30613", "#00aa00"}));
}

TEST(PaletteRanking, FiveBestVividColoursFilledUpWithNeutralOnes) {
    // White is the most frequent colour here and still comes last, because neutral colours only
    // fill the places that vivid ones leave free.
    EXPECT_EQ(extractPalette({chunk("#ffffff #ffffff #ffffff #e30613 #0080ff")}),
              QStringList({"#e30613", "#0080ff", "#ffffff"}));
    // Six vivid colours compete for five places. They score the same, so the last to appear,
    // #3366cc, drops out, and no place is left for white.
    EXPECT_EQ(extractPalette({chunk("#ffffff #ffffff #e30613 #0080ff #00aa00 #aa00aa #ff8800 #3366cc")}),
              QStringList({"#e30613", "#0080ff", "#00aa00", "#aa00aa", "#ff8800"}));
    EXPECT_TRUE(extractPalette({chunk("no colours here")}).isEmpty());
}

// Both hashes score 1.2 here, so the sort has to be stable or carry the position along; otherwise
// the palette of an unchanged page could change its order.
TEST(PaletteRanking, EqualScoresKeepTheOrderOfFirstAppearance) {
    EXPECT_EQ(extractPalette({chunk("#0080ff #e30613")}), QStringList({"#0080ff", "#e30613"}));
}

TEST(PaletteRanking, AFallbackCountsAsItsOwnOccurrenceBesideTheHexMatch) {
    // Twice: hex (1.0 + 0.2) and fallback (0.5 + 0.2 - 0.4) = 1.5, against 1.2 for a plain hash.
    EXPECT_EQ(extractPalette({chunk("#0080ff var(--missing, #ff0000)")}),
              QStringList({"#ff0000", "#0080ff"}));
}

TEST(PaletteRanking, AVariableDefinedInALaterChunkServesAnEarlierReference) {
    // #e30613 by itself (definition 1.6, hex inside it 1.4) loses to #0080ff written three times in the
    // style element (3 x 1.6); its two references (1.1 + 0.6 + 0.2 each) make it win.
    EXPECT_EQ(
        extractPalette({
            chunk("a{color:var(--main)} b{color:var(--Main)} c{color:#0080ff;color:#0080ff;color:#0080ff}",
                  SourceContext::styleTag, "style"),
            chunk(":root{--main: #e30613 !important;}", SourceContext::linkedStylesheet, "s.css"),
        }),
        QStringList({"#e30613", "#0080ff"}));
}

// The rgb text is not lost altogether: it still counts as a plain mention, and since 200 is c8 in
// hexadecimal it takes second place as #c80000.
TEST(PaletteRanking, ADefinitionWithoutItsClosingSemicolonIsNone) {
    // Read as a definition, rgb(200, 0, 0) would win through the reference; as it is, the fallback
    // counts.
    EXPECT_EQ(extractPalette({chunk("a{color:var(--brand, #0080ff)} :root{--brand: rgb(200,0,0)}")}),
              QStringList({"#0080ff", "#c80000"}));
}

TEST(PaletteRanking, ACustomPropertyThatIsNotAColourCountsAsNothing) {
    // All three definitions are properly closed by a semicolon, so it is their values alone that
    // keep them out of the palette.
    EXPECT_TRUE(extractPalette({chunk(":root{--x: #ghi; --y: #xyzxyz; --z: bold;}")}).isEmpty());
}

TEST(PaletteRanking, KeywordsCountInAnyCaseAndOnlyWithinReachOfTheColour) {
    // #e30613 wins over the earlier #0080ff only when "background" counts for it (2 x 1.6 against
    // 2 x 1.2); the keyword is out of reach of #0080ff.
    const QString far = QString(100, QLatin1Char(' '));
    // The name goes into the failure message; content and descriptor become a single raw markup
    // chunk. In the first four cases BACKGROUND stands right before #e30613, with 100 blanks
    // between it and #0080ff. In the last one the blanks stand between the keyword and #e30613,
    // and #0080ff stays first even on equal scores because it appears first.
    struct Case {
        const char* name;
        QString content;
        QString descriptor;
        QStringList expected;
    };
    const Case cases[] = {
        {"upper case", "#0080ff #0080ff" + far + "BACKGROUND #e30613 #e30613", "", {"#e30613", "#0080ff"}},
        {"Latin-1 text around it",
         "åäö #0080ff #0080ff" + far + "BACKGROUND Ö #e30613 #e30613",
         "",
         {"#e30613", "#0080ff"}},
        // A sign that lower-cases to a plain letter.
        {"Kelvin sign",
         "#0080ff #0080ff" + far + "BAC\u212AGROUND #e30613 #e30613",
         "",
         {"#e30613", "#0080ff"}},
        // Lower-cased, each of these signs grows to two characters: the reach stays measured in
        // the text as written.
        {"growing signs before it",
         QString(100, QChar(0x0130)) + " #0080ff #0080ff" + far + "BACKGROUND #e30613 #e30613",
         "",
         {"#e30613", "#0080ff"}},
        {"out of reach", "#0080ff #0080ff BACKGROUND" + far + "#e30613 #e30613", "", {"#0080ff", "#e30613"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(extractPalette({{c.content, SourceContext::rawHtml, c.descriptor}}), c.expected) << c.name;
    // Here the keyword comes from the descriptor instead of the text. Without its bonus the two
    // colours would tie and #0080ff, from the earlier chunk, would lead.
    EXPECT_EQ(extractPalette(
                  {chunk("#0080ff #0080ff"), chunk("#e30613 #e30613", SourceContext::rawHtml, "DIV.BTN")}),
              QStringList({"#e30613", "#0080ff"}));
}

TEST(ThemeColour, VividComesFirstNeutralGoesLastAndBothAreCutToFive) {
    const QStringList five{"#e30613", "#0080ff", "#00aa00", "#aa00aa", "#ff8800"};
    // The neutral colour goes to the sixth place and is cut off again, so a full palette stays as
    // it was.
    EXPECT_EQ(withThemeColor(five, QString("#777777")), five);
    // A vivid colour new to the list is normalised, goes to the front and pushes out the fifth.
    EXPECT_EQ(withThemeColor(five, QString("#3366CC")),
              QStringList({"#3366cc", "#e30613", "#0080ff", "#00aa00", "#aa00aa"}));
    // A colour already in the list keeps its place: #0080ff stays second and is not moved to the
    // front or doubled.
    EXPECT_EQ(withThemeColor(five, QString("#0080ff")), five);
    EXPECT_EQ(withThemeColor({}, QString("10, 20, 200")), QStringList({"#0a14c8"}));
    EXPECT_EQ(withThemeColor({"#e30613"}, QString("nonsense")), QStringList({"#e30613"}));
}

TEST(AddressResolution, FollowsThePageAddress) {
    const QUrl page("https://example.se/a/b.html");
    struct Case {
        const char* href;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"//cdn.example.se/x.css", QString("https://cdn.example.se/x.css")},
        {"/root.css", QString("https://example.se/root.css")},
        {"rel.css", QString("https://example.se/a/rel.css")},
        {"../up.css", QString("https://example.se/up.css")},
        {"http://other.se/s.css", QString("http://other.se/s.css")},
        {"file:///etc/passwd", QString("file:///etc/passwd")},
        {"", QString("https://example.se/a/b.html")},
        {"http://exa mple.se/%zz", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QUrl> url = resolveUrl(page, QString::fromUtf8(c.href));
        EXPECT_EQ(url ? std::optional(url->toString()) : std::nullopt, c.expected) << c.href;
    }
}

TEST(BrandingPageParsing, ChunksInTheirOrderWithElementDescriptors) {
    const BrandingPage page = parseBrandingPage(
        R"(<html><head><style>.a{color:#111}</style><link rel="Stylesheet" href="/s.css">
        <link rel="stylesheet" href=""><meta name="theme-color" content="#0080ff">
        <meta name="theme-color" content="#ff0000"></head>
        <body><div id="top" class="a  b" style="color:red">x</div><p style="">y</p><my-card style="c:1">z</my-card>
        <style>.b{}</style></body></html>)");
    // The chunks are indexed below, so the test has to stop here if the count is wrong. The empty
    // style of the p element yields no chunk.
    ASSERT_EQ(page.chunks.size(), 4);
    EXPECT_EQ(page.chunks[0].content, ".a{color:#111}");
    EXPECT_EQ(page.chunks[0].descriptor, "style");
    // Style elements come before inline styles, whatever their place in the page: .b{} stands last
    // in the body and is still the second chunk.
    EXPECT_EQ(page.chunks[1].content, ".b{}");
    EXPECT_EQ(page.chunks[2].context, SourceContext::inlineStyle);
    // Each blank in the class attribute becomes a dot, so the two blanks in "a  b" leave two dots
    // in a row.
    EXPECT_EQ(page.chunks[2].descriptor, "div#top.a..b");
    EXPECT_EQ(page.chunks[3].descriptor, "my-card");
    // The rel value is matched in any case, and the link with the empty href is left out.
    EXPECT_EQ(page.styleSheetHrefs, QStringList({"/s.css"}));
    EXPECT_EQ(page.themeColor, QString("#0080ff"));
}

// An image is taken for its "Logo" alt text even though it stands after the icon link and the
// photo, which is not taken. The image with the empty src adds nothing.
TEST(BrandingPageParsing, LogoCandidatesImagesFirstThenTheIcon) {
    EXPECT_EQ(parseBrandingPage(R"(<link rel="shortcut icon" href="fav.ico"><img src="/a.png" alt="Photo">
                                 <img alt="Logo" src="/logo.png"><img class="brand-mark" src="">)")
                  .logoCandidates,
              QStringList({"/logo.png", "fav.ico"}));
    // The first icon link decides even when its href is empty: the empty text is kept as the
    // candidate and b.ico is not looked at. A link with no href at all gives no candidate, as the
    // last page of this test shows.
    EXPECT_EQ(parseBrandingPage(R"(<link rel="apple-touch-icon" href=""><link rel="icon" href="b.ico">)")
                  .logoCandidates,
              QStringList({""}));
    EXPECT_TRUE(parseBrandingPage("<p>broken <div <<< markup").logoCandidates.isEmpty());
    // Only the first icon link and the first theme colour count, even without their attribute.
    const BrandingPage firstOnly = parseBrandingPage(
        R"(<meta name="theme-color"><meta name="theme-color" content="#e30613"><link rel="icon"><link rel="icon" href="b.ico">)");
    EXPECT_TRUE(firstOnly.logoCandidates.isEmpty());
    EXPECT_EQ(firstOnly.themeColor, std::nullopt);
}

// Pages nested far deeper than any real one, as a hostile site may serve them. They are read on a
// worker, as in an import, and what stands after the nesting is still found.
TEST(BrandingPageParsing, DeeplyNestedPagesAreReadWithoutExhaustingTheStack) {
    const QString tail = R"(<link rel="stylesheet" href="/after.css"><img alt="Logo" src="/logo.png">
                            <p style="color:#e30613">)";
    // Each b is still open when its paragraph closes, so an HTML parser opens it again for the
    // text that follows. The differing ids matter, because the HTML standard re-opens at most
    // three equal formatting elements, and equal ones would not pile up.
    QString formattingReopened;
    for (int i = 0; i < 100'000; ++i)
        formattingReopened += QStringLiteral("<p><b id=%1></p>x").arg(i);
    // The link and the logo after the nesting must be found in every case; laterStyleKept tells
    // whether the inline style there must also arrive as the last chunk. It does where the nesting
    // is closed again, and not where it stays open.
    struct Case {
        const char* name;
        QString page;
        bool laterStyleKept;
    };
    const Case cases[] = {
        // Closed again: inside svg a link would be svg's own, as the parser reads it.
        {"svg and g", "<svg>" + QString("<g>").repeated(300'000) + "</svg>" + tail, true},
        {"div", QString("<div>").repeated(1'000'000) + tail, false},
        {"table", QString("<table><tr><td>").repeated(100'000) + tail, false},
        {"formatting", QString("<b id=x><i class=y><u>").repeated(100'000) + tail, false},
        {"custom", QString("<x-box a='>'>").repeated(500'000) + tail, false},
        {"formatting closed by paragraphs", formattingReopened + tail, true},
        {"div closed again", QString("<div>").repeated(100'000) + QString("</div>").repeated(100'000) + tail,
         true},
    };
    for (const Case& c : cases) {
        // The lambda borrows c and its large page text, so the result has to be awaited within
        // this pass of the loop.
        const BrandingPage page =
            test::awaitResult(runInBackground([&c] { return parseBrandingPage(c.page); }), 60s);
        EXPECT_EQ(page.styleSheetHrefs, QStringList({"/after.css"})) << c.name;
        EXPECT_EQ(page.logoCandidates, QStringList({"/logo.png"})) << c.name;
        // The comparison works both ways: where laterStyleKept is false, finding the style as last
        // chunk fails the test too. The check for an empty list comes first because last() needs
        // an element.
        EXPECT_EQ(!page.chunks.isEmpty() && page.chunks.last().content == "color:#e30613", c.laterStyleKept)
            << c.name;
    }
}

} // namespace
} // namespace vemlok
