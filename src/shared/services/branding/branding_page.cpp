/*
 * Turns a web page's markup into the style texts, style sheet links, theme colour and logo
 * candidates that a branding import needs. parseBrandingPage bounds the nesting, runs Gumbo on
 * memory handed out by ParserMemory and lets a PageCollector walk the finished tree. The collector
 * copies what it finds into Qt strings, so the result outlives both the tree and the markup. Until
 * the walk is over both must stay alive: the nodes lie in ParserMemory's blocks, and their
 * original tag texts point into the markup.
 */
#include "shared/services/branding/branding_page.h"

#include "shared/services/branding/markup_nesting.h"

#include <cstddef>
#include <cstdlib>
#include <gumbo.h>
#include <vector>

namespace vemlok {
namespace {

// Deeper elements are left out of the parse: real pages stay far below, and the parser's time and
// stack grow with the depth.
constexpr int maxElementDepth = 256;

// Every block the parser takes, linked so that the whole tree is freed in one pass: the parser's own
// destruction recurses once per level of the tree.
class ParserMemory final {
public:
    ParserMemory() = default;
    // The parser is given the object's address as userdata, and a copy would free the same blocks
    // a second time.
    ParserMemory(const ParserMemory&) = delete;
    ParserMemory& operator=(const ParserMemory&) = delete;

    ~ParserMemory() {
        while (m_first) {
            Block* next = m_first->next;
            std::free(m_first);
            m_first = next;
        }
    }

    GumboOptions options() {
        GumboOptions options = kGumboDefaultOptions;
        options.allocator = &allocate;
        options.deallocator = &release;
        options.userdata = this;
        options.max_errors = 0; // the errors of a broken page are of no use here
        return options;
    }

private:
    // The alignment pads the header to a multiple of the strictest fundamental alignment, so the
    // memory right behind it suits whatever the parser stores there.
    struct alignas(std::max_align_t) Block {
        Block* previous;
        Block* next;
    };

    static void* allocate(void* self, size_t size) {
        auto* memory = static_cast<ParserMemory*>(self);
        auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
        if (!block)
            return nullptr;
        *block = {nullptr, memory->m_first};
        if (memory->m_first)
            memory->m_first->previous = block;
        memory->m_first = block;
        // The parser gets the address just past the header; release steps back by one Block to
        // find the header again.
        return block + 1;
    }

    // Unlinks the block without a search, as it knows both neighbours. A block with no previous
    // one is the head, so m_first moves on instead.
    static void release(void* self, void* pointer) {
        if (!pointer)
            return;
        auto* memory = static_cast<ParserMemory*>(self);
        Block* block = static_cast<Block*>(pointer) - 1;
        (block->previous ? block->previous->next : memory->m_first) = block->next;
        if (block->next)
            block->next->previous = block->previous;
        std::free(block);
    }

    Block* m_first = nullptr;
};

// No value means that the attribute is absent; an attribute written without a value gives an empty
// string.
std::optional<QString> attribute(const GumboElement& element, const char* name) {
    const GumboAttribute* found = gumbo_get_attribute(&element.attributes, name);
    if (!found)
        return std::nullopt;
    return QString::fromUtf8(found->value);
}

QString tagName(const GumboElement& element) {
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return QString::fromUtf8(gumbo_normalized_tagname(element.tag));
    // A custom element: its name as written, lower-cased.
    GumboStringPiece original = element.original_tag;
    // Shrinks the piece in place from the whole tag as written to its name alone, which is why it
    // works on a copy of the element's field.
    gumbo_tag_from_original_text(&original);
    return QString::fromUtf8(original.data, qsizetype(original.length)).toLower();
}

// Id and classes go into the label so that their words can count as keywords: a div with id "top"
// and class "nav hero" gives "div#top.nav.hero".
QString elementDescriptor(const GumboElement& element) {
    QString descriptor = tagName(element);
    if (descriptor.isEmpty())
        descriptor = attribute(element, "data-component").value_or(QStringLiteral("node"));
    if (const QString id = attribute(element, "id").value_or(QString()); !id.isEmpty())
        descriptor += QLatin1Char('#') + id;
    if (QString classes = attribute(element, "class").value_or(QString()); !classes.isEmpty())
        descriptor += QLatin1Char('.') + classes.replace(QLatin1Char(' '), QLatin1Char('.'));
    return descriptor;
}

QString textContent(const GumboElement& element) {
    QString text;
    for (unsigned i = 0; i < element.children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_CDATA ||
            child->type == GUMBO_NODE_WHITESPACE)
            text += QString::fromUtf8(child->v.text.text);
    }
    return text;
}

// Walks the tree once, collecting each kind of finding in document order.
class PageCollector final {
public:
    // Without recursion: the depth of the tree does not reach the stack.
    void visit(const GumboNode& root) {
        std::vector<const GumboNode*> pending{&root};
        while (!pending.empty()) {
            const GumboNode& node = *pending.back();
            pending.pop_back();
            // Only these two node types fill v.element; for text or comments, reading that union
            // member would be invalid.
            if (node.type != GUMBO_NODE_ELEMENT && node.type != GUMBO_NODE_TEMPLATE)
                continue;
            const GumboElement& element = node.v.element;
            collect(element);
            // Children go on the stack last to first, so the first child is popped next and its
            // whole subtree is done before its sibling's: document order.
            for (unsigned i = element.children.length; i-- > 0;)
                pending.push_back(static_cast<const GumboNode*>(element.children.data[i]));
        }
    }

    // Style elements go before style attributes, and the icon comes after the logo images, as the
    // last resort.
    BrandingPage finish() {
        BrandingPage result;
        result.chunks.reserve(m_styleTags.size() + m_inlineStyles.size());
        result.chunks += m_styleTags;
        result.chunks += m_inlineStyles;
        result.styleSheetHrefs = m_styleSheets;
        result.themeColor = m_themeColor;
        result.logoCandidates = m_logoImages;
        if (m_icon)
            result.logoCandidates += *m_icon;
        return result;
    }

private:
    void collect(const GumboElement& element) {
        if (element.tag == GUMBO_TAG_STYLE)
            m_styleTags += {textContent(element), SourceContext::styleTag, elementDescriptor(element)};
        if (const auto style = attribute(element, "style"); style && !style->isEmpty())
            m_inlineStyles += {*style, SourceContext::inlineStyle, elementDescriptor(element)};
        if (element.tag == GUMBO_TAG_LINK)
            collectLink(element);
        if (element.tag == GUMBO_TAG_META && !m_sawThemeColor &&
            attribute(element, "name") == QLatin1String("theme-color")) {
            m_sawThemeColor = true; // only the first counts, with or without a content
            m_themeColor = attribute(element, "content");
        }
        if (element.tag == GUMBO_TAG_IMG)
            collectImage(element);
    }

    void collectLink(const GumboElement& element) {
        const QString rel = attribute(element, "rel").value_or(QString());
        const std::optional<QString> href = attribute(element, "href");
        // A substring test, so "alternate stylesheet" counts too. One link may give both a style
        // sheet and the icon.
        if (rel.toLower().contains(QLatin1String("stylesheet")) && href && !href->isEmpty())
            m_styleSheets += *href;
        if (!m_sawIcon && rel.contains(QLatin1String("icon"))) {
            m_sawIcon = true; // only the first icon link counts, with or without an href
            m_icon = href;
        }
    }

    void collectImage(const GumboElement& element) {
        // The blanks keep the words of neighbouring attributes apart: class "lo" and id "go" do
        // not read as "logo".
        const QString hint = (attribute(element, "class").value_or(QString()) + QLatin1Char(' ') +
                              attribute(element, "id").value_or(QString()) + QLatin1Char(' ') +
                              attribute(element, "alt").value_or(QString()))
                                 .toLower();
        const QString source = attribute(element, "src").value_or(QString());
        if ((hint.contains(QLatin1String("logo")) || hint.contains(QLatin1String("brand"))) &&
            !source.isEmpty())
            m_logoImages += source;
    }

    QList<SourceChunk> m_styleTags;
    QList<SourceChunk> m_inlineStyles;
    QStringList m_styleSheets;
    std::optional<QString> m_themeColor;
    // Needed beside m_themeColor, which is empty both before the first theme-color element and
    // after one without a content.
    bool m_sawThemeColor = false;
    QStringList m_logoImages;
    std::optional<QString> m_icon;
    bool m_sawIcon = false;
};

} // namespace

BrandingPage parseBrandingPage(const QString& html) {
    const QByteArray markup = withBoundedNesting(html.toUtf8(), maxElementDepth);
    ParserMemory memory;
    const GumboOptions options = memory.options();
    const GumboOutput* output = gumbo_parse_with_options(&options, markup.constData(), size_t(markup.size()));
    PageCollector collector;
    collector.visit(*output->root);
    return collector.finish();
}

} // namespace vemlok
