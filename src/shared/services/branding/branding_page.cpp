#include "shared/services/branding/branding_page.h"

#include <gumbo.h>
#include <memory>

namespace vemlok {
namespace {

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
    gumbo_tag_from_original_text(&original);
    return QString::fromUtf8(original.data, qsizetype(original.length)).toLower();
}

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
    void visit(const GumboNode& node) {
        if (node.type != GUMBO_NODE_ELEMENT && node.type != GUMBO_NODE_TEMPLATE)
            return;
        const GumboElement& element = node.v.element;
        collect(element);
        for (unsigned i = 0; i < element.children.length; ++i)
            visit(*static_cast<const GumboNode*>(element.children.data[i]));
    }

    BrandingPage finish(SourceChunk page) {
        BrandingPage result;
        result.chunks.reserve(1 + m_styleTags.size() + m_inlineStyles.size());
        result.chunks += std::move(page);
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
        if (rel.toLower().contains(QLatin1String("stylesheet")) && href && !href->isEmpty())
            m_styleSheets += *href;
        if (!m_sawIcon && rel.contains(QLatin1String("icon"))) {
            m_sawIcon = true; // only the first icon link counts, with or without an href
            m_icon = href;
        }
    }

    void collectImage(const GumboElement& element) {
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
    bool m_sawThemeColor = false;
    QStringList m_logoImages;
    std::optional<QString> m_icon;
    bool m_sawIcon = false;
};

} // namespace

BrandingPage parseBrandingPage(const QString& html, const QString& host) {
    const QByteArray utf8 = html.toUtf8();
    const std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> output(
        gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size())),
        [](GumboOutput* parsed) { gumbo_destroy_output(&kGumboDefaultOptions, parsed); });
    PageCollector collector;
    collector.visit(*output->root);
    return collector.finish({html, SourceContext::rawHtml, host});
}

} // namespace vemlok
