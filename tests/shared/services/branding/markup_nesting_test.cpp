/*
 * Checks withBoundedNesting by parsing its output with Gumbo and measuring the tree, so the bound
 * is judged by what a parser builds and not by counting tags. One test repeats markup in which
 * tags and tree depth disagree, and expects a tree within the bound. The other passes long but
 * shallow pages and expects the same bytes back, so dropping tags freely would not pass.
 */
#include "shared/services/branding/markup_nesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <gumbo.h>
#include <utility>
#include <vector>

namespace vemlok {
namespace {

constexpr int maxDepth = 256;
// The elements the parser opens around every page (html, body), and a margin of one.
constexpr int parserOwnElements = 3;

// How deep the tree is that an HTML parser builds from the markup.
int parsedDepth(const QByteArray& markup) {
    // Gumbo reads up to the first null byte, so the markup must hold none. The tree belongs to
    // this function until it is destroyed below.
    GumboOutput* output = gumbo_parse(markup.constData());
    int deepest = 0;
    // A stack of its own instead of recursion: a tree that breaks the bound may be thousands of
    // levels deep and could exhaust the call stack. The root is the html element, counted as level
    // 1.
    std::vector<std::pair<const GumboNode*, int>> pending{{output->root, 1}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        // Other kinds of node, such as text and comments, keep their data in another member of the
        // union, so children must not be read from them.
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        deepest = std::max(deepest, depth);
        for (unsigned i = 0; i < node->v.element.children.length; ++i)
            pending.push_back({static_cast<const GumboNode*>(node->v.element.children.data[i]), depth + 1});
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return deepest;
}

// Markup that hides its nesting from a reader that does not follow the parser: each form repeated
// far beyond the bound must still give a tree within it.
TEST(MarkupNesting, TheParsedTreeStaysWithinTheBoundWhateverTheMarkupHides) {
    struct Case {
        const char* name;
        QByteArray before;
        QByteArray repeated;
    };
    // In the xmp case a reader that counts tags sees each div closed by the end tag after it and
    // stays at level 0. To the parser that end tag is text, so 3,000 rounds would nest 3,000 divs.
    const Case cases[] = {
        {"an empty comment", "<!-->", "<div>"},
        {"an empty comment with a dash", "<!--->", "<div>"},
        {"a comment closed by --!>", "<!-- --!>", "<div>"},
        {"image inside svg", "<svg>", "<image>"},
        {"link inside svg", "<svg>", "<link>"},
        {"input inside math", "<math>", "<input>"},
        {"source inside svg", "<svg>", "<source>"},
        {"a cell's name inside svg", "<table><tr><td><svg>", "<td>"},
        {"an end tag ignored at a block", "", "<span><div></span>"},
        {"an end tag ignored outside its scope", "", "<div><object></div>"},
        {"svg closed across an html block", "", "<svg><foreignObject><div></svg>"},
        {"a heading end tag closing the nearest heading", "", "<h1><div><h2></h1>"},
        {"the body closed and opened again", "<body>", "<div></body><body>"},
        {"cells written straight into tables", "", "<table><td>"},
        {"formatting opened again after a marker", "", "<p><b id=x></p><object></b></object>"},
        {"an end tag hidden by one without a name", "", "<div></ </div>"},
        {"an end tag in the text of xmp", "", "<div><xmp></div></xmp>"},
        {"an end tag in the text of textarea", "", "<div><textarea></div></textarea>"},
        {"an end tag in the text of iframe", "", "<div><iframe></div></iframe>"},
        {"an end tag in the text of title", "", "<div><title></div></title>"},
        {"character data inside svg", "<svg>", "<g><![CDATA[></g>]]>"},
        {"character data hiding the end of svg", "", "<div><svg><![CDATA[></svg></div>]]></svg>"},
        {"style after svg was left, read as text", "<svg><div></svg>", "<div><style></div></style>"},
        {"cells outside a table", "<td>", "<div><td>"},
        {"cells after a table closed from a select", "<table><select></table>", "<td><div>"},
        {"a table in a cell leaving svg", "", "<table><td><svg>"},
    };
    for (const Case& c : cases) {
        // 3,000 rounds are over ten times the bound of 256, so a form that gains even one level
        // per round would show.
        const QByteArray markup = c.before + c.repeated.repeated(3'000) + "<p>after</p>";
        EXPECT_LE(parsedDepth(withBoundedNesting(markup, maxDepth)), maxDepth + parserOwnElements) << c.name;
    }
}

// What a real page writes keeps every element and its text.
TEST(MarkupNesting, OrdinaryPagesKeepEveryTag) {
    // The items have no end tags, and the parser makes the 400 of them siblings. Counting them as
    // nested would pass 256 and lose tags.
    const QByteArray list = "<ul>" + QByteArray("<li><a href='/x'>x</a>").repeated(400) + "</ul>";
    const QByteArray paragraphs = QByteArray("<p>text <b>bold</b> <img src=a.png>").repeated(400);
    const QByteArray table =
        "<table>" + QByteArray("<tr><td>a<td><span style='color:red'>b</span>").repeated(400) + "</table>";
    const QByteArray svg =
        "<svg>" + QByteArray("<path d='M0 0'/><image href='a.png'/>").repeated(400) + "</svg>";
    const QByteArray comments = QByteArray("<!-- <div> --><div>x</div><!---->").repeated(400);
    const QByteArray options = "<select>" + QByteArray("<option>o").repeated(400) + "</select>";
    const QByteArray logos = QByteArray("<svg><title>Logo</title><style><![CDATA[.a{fill:#e30613}]]></style>"
                                        "<g><path class='a' d='M0 0'/></g></svg><div>x</div>")
                                 .repeated(400);
    // The b in the textarea and the end tag in xmp are text; taking either for a tag would upset
    // the count.
    const QByteArray texts =
        QByteArray("<title>A & B</title><textarea><b></textarea><xmp></p></xmp><div>x</div>").repeated(400);
    for (const QByteArray& page : {list, paragraphs, table, svg, comments, options, logos, texts})
        EXPECT_EQ(withBoundedNesting(page, maxDepth), page) << page.left(80).constData();
}

} // namespace
} // namespace vemlok
