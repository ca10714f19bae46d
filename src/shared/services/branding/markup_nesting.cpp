#include "shared/services/branding/markup_nesting.h"

#include <QByteArrayView>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace vemlok {
namespace {

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// What the parser's rules say of an element, by its name.
enum Kind : quint32 {
    voidElement = 1 << 0,       // never holds others in HTML
    formatting = 1 << 1,        // opened again after its parent closed it, until its own end tag
    heading = 1 << 2,           // h1 to h6
    leavesForeign = 1 << 3,     // its start tag takes the parser out of svg or math content
    special = 1 << 4,           // an end tag of another name does not close across it
    endsScope = 1 << 5,         // ends the scope in which a block's end tag looks for its element
    endsTableScope = 1 << 6,    // the same for the end tags of table parts
    closesWithinScope = 1 << 7, // its end tag closes it from anywhere in its scope
    tablePart = 1 << 8,
    closesParagraph = 1 << 9, // the parser closes an open paragraph before it
    foreignRoot = 1 << 10,    // svg and math
};

using Kinds = quint32;

Kinds kindsOf(const QByteArray& name) {
    static const QHash<QByteArray, Kinds> kinds = [] {
        QHash<QByteArray, Kinds> table;
        const auto mark = [&table](Kinds kind, std::initializer_list<const char*> names) {
            for (const char* name : names)
                table[QByteArray(name)] |= kind;
        };
        const std::initializer_list<const char*> headings{"h1", "h2", "h3", "h4", "h5", "h6"};
        // Html, head and body are opened once by the parser whatever the page repeats: they count
        // as none.
        mark(voidElement, {"area",   "base",  "basefont", "bgsound", "br",     "col",  "embed", "frame",
                           "hr",     "image", "img",      "input",   "keygen", "link", "meta",  "param",
                           "source", "track", "wbr",      "html",    "head",   "body"});
        mark(formatting, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike",
                          "strong", "tt", "u"});
        mark(heading, headings);
        mark(leavesForeign, headings);
        mark(leavesForeign,
             {"b",      "big",  "blockquote", "body",  "br",  "center", "code", "dd",    "div",     "dl",
              "dt",     "em",   "embed",      "head",  "hr",  "i",      "img",  "li",    "listing", "menu",
              "meta",   "nobr", "ol",         "p",     "pre", "ruby",   "s",    "small", "span",    "strong",
              "strike", "sub",  "sup",        "table", "tt",  "u",      "ul",   "var",   "font"});
        mark(special, headings);
        mark(special, {"address",
                       "applet",
                       "area",
                       "article",
                       "aside",
                       "base",
                       "basefont",
                       "bgsound",
                       "blockquote",
                       "body",
                       "br",
                       "button",
                       "caption",
                       "center",
                       "col",
                       "colgroup",
                       "dd",
                       "details",
                       "dialog",
                       "dir",
                       "div",
                       "dl",
                       "dt",
                       "embed",
                       "fieldset",
                       "figcaption",
                       "figure",
                       "footer",
                       "form",
                       "frame",
                       "frameset",
                       "head",
                       "header",
                       "hgroup",
                       "hr",
                       "html",
                       "iframe",
                       "img",
                       "input",
                       "keygen",
                       "li",
                       "link",
                       "listing",
                       "main",
                       "marquee",
                       "menu",
                       "meta",
                       "nav",
                       "noembed",
                       "noframes",
                       "noscript",
                       "object",
                       "ol",
                       "p",
                       "param",
                       "plaintext",
                       "pre",
                       "script",
                       "search",
                       "section",
                       "select",
                       "source",
                       "style",
                       "summary",
                       "table",
                       "tbody",
                       "td",
                       "template",
                       "textarea",
                       "tfoot",
                       "th",
                       "thead",
                       "title",
                       "tr",
                       "track",
                       "ul",
                       "wbr",
                       "xmp",
                       "mi",
                       "mo",
                       "mn",
                       "ms",
                       "mtext",
                       "annotation-xml",
                       "foreignobject",
                       "desc"});
        mark(endsScope,
             {"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template", "select",
              "mi", "mo", "mn", "ms", "mtext", "annotation-xml", "foreignobject", "desc", "title"});
        mark(endsTableScope, {"html", "table", "template", "caption"});
        mark(closesWithinScope, headings);
        mark(closesWithinScope,
             {"address", "article", "aside",  "blockquote", "button",   "center",     "details",
              "dialog",  "dir",     "div",    "dl",         "fieldset", "figcaption", "figure",
              "footer",  "header",  "hgroup", "listing",    "main",     "menu",       "nav",
              "ol",      "pre",     "search", "section",    "summary",  "ul",         "applet",
              "marquee", "object",  "form",   "p",          "li",       "dd",         "dt"});
        mark(tablePart, {"table", "tbody", "thead", "tfoot", "tr", "td", "th", "caption", "colgroup"});
        mark(closesParagraph, headings);
        mark(closesParagraph,
             {"address", "article", "aside",   "blockquote", "center",     "details", "dialog",
              "dir",     "div",     "dl",      "fieldset",   "figcaption", "figure",  "footer",
              "header",  "hgroup",  "main",    "menu",       "nav",        "ol",      "p",
              "search",  "section", "summary", "ul",         "pre",        "listing", "form",
              "li",      "dd",      "dt",      "hr",         "xmp"});
        mark(foreignRoot, {"svg", "math"});
        return table;
    }();
    return kinds.value(name);
}

// Reads one tag from its "<" and says where it ends and what it is called.
class TagReader final {
public:
    explicit TagReader(QByteArrayView html)
        : m_html(html) {}

    struct Tag {
        QByteArray name; // lower-cased
        qsizetype end;   // just after its ">", or the end of the markup
        bool selfClosing;
    };

    // `nameStart` is the first letter of the name.
    Tag read(qsizetype nameStart) const {
        qsizetype at = nameStart;
        while (at < m_html.size() && !isBlank(m_html[at]) && m_html[at] != '/' && m_html[at] != '>')
            ++at;
        Tag tag{m_html.sliced(nameStart, at - nameStart).toByteArray().toLower(), 0, false};
        readAttributes(at, tag);
        return tag;
    }

private:
    // Only a quote right after "=" opens a quoted value, as in the parser; "/>" closes the tag as
    // self-closing only outside a value.
    void readAttributes(qsizetype at, Tag& tag) const {
        const qsizetype size = m_html.size();
        tag.end = size;
        while (at < size) {
            bool slash = false;
            while (at < size && (isBlank(m_html[at]) || m_html[at] == '/')) {
                slash = m_html[at] == '/';
                ++at;
            }
            if (at >= size)
                return;
            if (m_html[at] == '>') {
                tag.end = at + 1;
                tag.selfClosing = slash;
                return;
            }
            ++at; // the first character of a name, "=" included
            while (at < size && !isBlank(m_html[at]) && m_html[at] != '/' && m_html[at] != '>' &&
                   m_html[at] != '=')
                ++at;
            at = skipBlanks(at);
            if (at >= size || m_html[at] != '=')
                continue;
            at = skipBlanks(at + 1);
            if (at < size && (m_html[at] == '"' || m_html[at] == '\'')) {
                const qsizetype closing = m_html.indexOf(m_html[at], at + 1);
                if (closing < 0)
                    return;
                at = closing + 1;
                continue;
            }
            while (at < size && !isBlank(m_html[at]) && m_html[at] != '>')
                ++at;
        }
    }

    qsizetype skipBlanks(qsizetype at) const {
        while (at < m_html.size() && isBlank(m_html[at]))
            ++at;
        return at;
    }

    QByteArrayView m_html;
};

// The next place of a needle in the markup. Asked from places that mostly only grow, it searches
// each part of the markup about once, so that a page of many short comments or many unclosed
// elements is read in linear time.
class ForwardSearch final {
public:
    ForwardSearch(QByteArrayView html, QByteArrayView needle)
        : m_html(html)
        , m_needle(needle) {}

    // Where the needle next starts at or after `from`; -1 when nowhere.
    qsizetype from(qsizetype from) {
        if (from < m_searchedFrom || (m_found >= 0 && m_found < from)) {
            m_searchedFrom = from;
            m_found = m_html.indexOf(m_needle, from);
        }
        return m_found;
    }

    // Just after the needle's next place at or after `from`; the end of the markup when nowhere.
    qsizetype after(qsizetype from) {
        const qsizetype found = this->from(from);
        return found < 0 ? m_html.size() : found + m_needle.size();
    }

private:
    QByteArrayView m_html;
    QByteArrayView m_needle;
    qsizetype m_searchedFrom = std::numeric_limits<qsizetype>::max();
    qsizetype m_found = -1;
};

// Elements whose content the parser reads as text up to their own end tag, in HTML.
bool holdsText(const QByteArray& name) {
    static const QSet<QByteArray> names{"script",   "style",    "xmp",   "iframe",   "noembed",
                                        "noframes", "textarea", "title", "plaintext"};
    return names.contains(name);
}

// Where the markup's constructs end, as the parser ends them.
class MarkupEnds final {
public:
    explicit MarkupEnds(QByteArrayView html)
        : m_html(html) {}

    // A comment that starts at `lt`: "<!-->" and "<!--->" are empty comments, and "--!>" closes
    // one as "-->" does.
    qsizetype comment(qsizetype lt) {
        const qsizetype body = lt + 4;
        const QByteArrayView rest = m_html.sliced(body);
        if (rest.startsWith(">"))
            return body + 1;
        if (rest.startsWith("->"))
            return body + 2;
        const qsizetype plain = m_plainCommentEnd.from(body);
        const qsizetype bang = m_bangCommentEnd.from(body);
        if (plain < 0 && bang < 0)
            return m_html.size();
        if (bang < 0 || (plain >= 0 && plain < bang))
            return plain + 3;
        return bang + 4;
    }

    // Declarations, bogus comments and "</" without a name end at the first ">".
    qsizetype declaration(qsizetype lt) { return m_greaterThan.after(lt); }

    // Character data in svg and math ends at "]]>".
    qsizetype characterData(qsizetype lt) { return m_characterDataEnd.after(lt); }

    // The text of an element that holds text ends at its end tag; plaintext's at the end of the markup.
    qsizetype text(qsizetype from, const QByteArray& name) {
        if (name == "plaintext")
            return m_html.size();
        const QByteArray closing = "</" + name;
        auto& [searchedFrom, found] = m_textEnds.try_emplace(name, m_html.size() + 1, -1).first->second;
        if (searchedFrom <= from && found >= from)
            return found;
        searchedFrom = from;
        found = m_html.size();
        for (qsizetype at = from;;) {
            const qsizetype lt = m_html.indexOf('<', at);
            if (lt < 0 || lt + closing.size() > m_html.size())
                break;
            const qsizetype after = lt + closing.size();
            if (qstrnicmp(m_html.data() + lt, closing.constData(), size_t(closing.size())) == 0 &&
                (after == m_html.size() || isBlank(m_html[after]) || m_html[after] == '/' ||
                 m_html[after] == '>')) {
                found = lt;
                break;
            }
            at = lt + 1;
        }
        return found;
    }

private:
    QByteArrayView m_html;
    ForwardSearch m_plainCommentEnd{m_html, "-->"};
    ForwardSearch m_bangCommentEnd{m_html, "--!>"};
    ForwardSearch m_greaterThan{m_html, ">"};
    ForwardSearch m_characterDataEnd{m_html, "]]>"};
    std::map<QByteArray, std::pair<qsizetype, qsizetype>> m_textEnds; // searched from, found
};

// The elements open at a point of the markup, as far as the tags written so far tell. Wherever the
// parser's rules are not followed in full, this errs towards more open elements, never fewer: an end
// tag closes here only what the parser closes too, and every element the parser may open (its
// implied table parts, the formatting it opens again) is counted.
class OpenElements final {
public:
    explicit OpenElements(int maxDepth)
        : m_maxDepth(size_t(maxDepth)) {}

    // Inside svg or math, as far as the tags written so far tell.
    bool inForeign() const { return m_foreign > 0; }

    // Opens the element (with the table parts the parser implies) unless it would stand too deep;
    // whether it was opened.
    bool open(const QByteArray& name, bool selfClosing) {
        const Kinds kinds = kindsOf(name);
        const bool foreign = m_foreign > 0 && !(kinds & leavesForeign);
        // In svg and math, and for their own roots, "/>" closes an element at once.
        if (foreign || (kinds & foreignRoot) ? selfClosing : bool(kinds & voidElement))
            return true;
        // The parser ignores the parts of a table outside one.
        if (!foreign && (kinds & tablePart) && name != "table" && m_tables == 0)
            return true;
        if (m_foreign == 0)
            closeImplied(name, kinds);
        std::vector<Element> opened = impliedParents(name);
        opened.push_back({name, kinds});
        if (m_open.size() + opened.size() > m_maxDepth ||
            ((kinds & formatting) && m_unclosedFormattingCount >= m_maxDepth))
            return false;
        if (kinds & formatting) {
            ++m_unclosedFormatting[name];
            ++m_unclosedFormattingCount;
        }
        for (Element& element : opened)
            push(std::move(element));
        return true;
    }

    // Opens an element that the parser may or may not see, closing nothing; whether it was opened.
    bool openWithoutClosing(const QByteArray& name) {
        if (m_open.size() >= m_maxDepth)
            return false;
        push({name, kindsOf(name)});
        return true;
    }

    // Closes up to the nearest open element of the name where the parser would.
    void close(const QByteArray& name) {
        if (name == "html" || name == "body")
            return; // the parser keeps both open and reads on into the body
        const Kinds kinds = kindsOf(name);
        const auto named = [&name](const Element& open) { return open.name == name; };
        const auto never = [](const Element&) { return false; };
        std::optional<size_t> closed;
        if (name == "template")
            closed = find(named, never);
        else if (kinds & heading)
            closed = find([](const Element& open) { return bool(open.kinds & heading); }, StopsAt{endsScope});
        else if (kinds & tablePart)
            closed = find(named, StopsAt{endsTableScope});
        else if (kinds & closesWithinScope)
            closed = find(named, StopsAt{endsScope});
        else
            closed = find(named, StopsAt{special});
        if (!closed)
            return;
        if (const auto unclosed = m_unclosedFormatting.find(name);
            unclosed != m_unclosedFormatting.end() && unclosed->second > 0) {
            --unclosed->second;
            --m_unclosedFormattingCount;
        }
        popDownTo(*closed);
    }

private:
    struct Element {
        QByteArray name;
        Kinds kinds = 0;
    };

    static bool isTableContext(const QByteArray& name) { return name == "table" || name == "template"; }

    // Stops a search at an element of these kinds.
    struct StopsAt {
        Kinds kinds;
        bool operator()(const Element& open) const { return (open.kinds & kinds) != 0; }
    };

    void push(Element element) {
        m_foreign += (element.kinds & foreignRoot) ? 1 : 0;
        m_paragraphs += element.name == "p" ? 1 : 0;
        m_tables += isTableContext(element.name) ? 1 : 0;
        m_open.push_back(std::move(element));
    }

    // Leaves the element at `index` and those below it open.
    void popDownTo(size_t index) {
        for (size_t at = index; at < m_open.size(); ++at) {
            m_foreign -= (m_open[at].kinds & foreignRoot) ? 1 : 0;
            m_paragraphs -= m_open[at].name == "p" ? 1 : 0;
            m_tables -= isTableContext(m_open[at].name) ? 1 : 0;
        }
        m_open.resize(index);
    }

    // The index of the nearest open element that `matches`, unless one that `stops` comes first.
    template <typename Matches, typename Stops>
    std::optional<size_t> find(const Matches& matches, const Stops& stops) const {
        for (size_t at = m_open.size(); at-- > 0;) {
            if (matches(m_open[at]))
                return at;
            if (stops(m_open[at]))
                return std::nullopt;
        }
        return std::nullopt;
    }

    template <typename Matches, typename Stops>
    void closeNearest(const Matches& matches, const Stops& stops) {
        if (const std::optional<size_t> at = find(matches, stops))
            popDownTo(*at);
    }

    // What the parser closes before it opens the element: a paragraph, a list item, a heading, an
    // option, or the row or cell of a table.
    void closeImplied(const QByteArray& name, Kinds kinds) {
        const auto inListItem = [](const Element& open) {
            return (open.kinds & special) && open.name != "address" && open.name != "div" && open.name != "p";
        };
        if (name == "li")
            closeNearest([](const Element& open) { return open.name == "li"; }, inListItem);
        if (name == "dd" || name == "dt")
            closeNearest([](const Element& open) { return open.name == "dd" || open.name == "dt"; },
                         inListItem);
        if ((kinds & closesParagraph) && m_paragraphs > 0)
            closeNearest(
                [](const Element& open) { return open.name == "p"; },
                [](const Element& open) { return (open.kinds & endsScope) || open.name == "button"; });
        if ((kinds & heading) && !m_open.empty() && (m_open.back().kinds & heading))
            popDownTo(m_open.size() - 1);
        if ((name == "option" || name == "optgroup") && !m_open.empty() && m_open.back().name == "option")
            popDownTo(m_open.size() - 1);
        if (name == "td" || name == "th" || name == "tr")
            closeTableParts(name);
    }

    // A new row closes the open cell and row; a new cell the open cell, down to the row, the body
    // or the table that holds them.
    void closeTableParts(const QByteArray& name) {
        for (std::optional<size_t> part = nearestTablePart(); part;) {
            const QByteArray& open = m_open[*part].name;
            const bool closes = open == "td" || open == "th" || (name == "tr" && open == "tr");
            const bool keeps =
                open == "tr" || open == "tbody" || open == "thead" || open == "tfoot" || open == "table";
            if (!closes && !keeps)
                return;
            popDownTo(*part + (closes ? 0 : 1));
            part = closes ? nearestTablePart() : std::nullopt;
        }
    }

    std::optional<size_t> nearestTablePart() const {
        return find([](const Element& open) { return bool(open.kinds & (tablePart | endsTableScope)); },
                    [](const Element&) { return false; });
    }

    // The table parts the parser opens around a row or a cell written straight into a table. Also
    // inside svg and math, where a table leaves them and a cell's name in their own elements is
    // counted deeper.
    std::vector<Element> impliedParents(const QByteArray& name) const {
        if (m_open.empty())
            return {};
        const QByteArray& parent = m_open.back().name;
        const Element body{"tbody", kindsOf("tbody")};
        const Element row{"tr", kindsOf("tr")};
        if ((name == "tr" || name == "td" || name == "th") && parent == "table")
            return name == "tr" ? std::vector<Element>{body} : std::vector<Element>{body, row};
        if ((name == "td" || name == "th") && (parent == "tbody" || parent == "thead" || parent == "tfoot"))
            return {row};
        return {};
    }

    size_t m_maxDepth;
    std::vector<Element> m_open;
    // Formatting elements without their own end tag yet: closed by the end of another element,
    // they are opened again around whatever follows.
    std::map<QByteArray, int> m_unclosedFormatting;
    size_t m_unclosedFormattingCount = 0;
    int m_foreign = 0;
    int m_paragraphs = 0;
    int m_tables = 0; // tables and templates, in which the parts of a table are read
};

// Writes the markup with the start tags left out that would open elements too deep. Where the
// parser may read a stretch either as text or as markup (character data, or an element that holds
// text in HTML but not in svg and math, when it is uncertain which of the two the parser is in), the
// stretch is read both ways: every start tag in it counts, no end tag in it closes anything, and
// whatever could hide markup beyond it widens it.
class BoundedWriter final {
public:
    BoundedWriter(QByteArrayView html, int maxDepth)
        : m_html(html)
        , m_reader(html)
        , m_ends(html)
        , m_elements(maxDepth) {}

    QByteArray write() {
        m_bounded.reserve(m_html.size());
        for (qsizetype at = 0;;) {
            const qsizetype lt = m_html.indexOf('<', at);
            if (lt < 0 || lt + 1 >= m_html.size())
                break;
            at = lt < m_eitherUntil ? readEitherWay(lt) : read(lt);
        }
        leaveOut(m_html.size(), m_html.size());
        return std::move(m_bounded);
    }

private:
    // Reads what starts at `lt` as the parser does; where reading goes on.
    qsizetype read(qsizetype lt) {
        const char next = m_html[lt + 1];
        if (m_html.sliced(lt).startsWith("<!--"))
            return m_ends.comment(lt);
        if (next == '!' || next == '?') {
            if (m_elements.inForeign() && m_html.sliced(lt).startsWith("<![CDATA["))
                widenEitherWay(m_ends.characterData(lt));
            return m_ends.declaration(lt);
        }
        if (next == '/') {
            if (lt + 2 < m_html.size() && isAsciiLetter(m_html[lt + 2])) {
                const TagReader::Tag tag = m_reader.read(lt + 2);
                m_elements.close(tag.name);
                return tag.end;
            }
            // "</>" is dropped, and "</" before anything but a letter starts a comment.
            return m_ends.declaration(lt);
        }
        if (!isAsciiLetter(next))
            return lt + 1;
        const TagReader::Tag tag = m_reader.read(lt + 1);
        if (holdsText(tag.name) && !m_elements.inForeign())
            return m_ends.text(tag.end, tag.name);
        if (!m_elements.open(tag.name, tag.selfClosing))
            leaveOut(lt, tag.end);
        // In svg and math the element holds markup; the parser may be in HTML.
        if (holdsText(tag.name))
            widenEitherWay(m_ends.text(tag.end, tag.name));
        return tag.end;
    }

    // Reads what starts at `lt` inside a stretch read both ways; reading goes on at the next "<".
    qsizetype readEitherWay(qsizetype lt) {
        const char next = m_html[lt + 1];
        if (isAsciiLetter(next)) {
            const TagReader::Tag tag = m_reader.read(lt + 1);
            widenEitherWay(tag.end);
            if (holdsText(tag.name))
                widenEitherWay(m_ends.text(tag.end, tag.name));
            // Read as text, the rest of the tag stays text; read as markup, it holds no element.
            if (!m_elements.openWithoutClosing(tag.name))
                leaveOut(lt, lt + 1, "&lt;");
        } else if (next == '/') {
            const bool named = lt + 2 < m_html.size() && isAsciiLetter(m_html[lt + 2]);
            widenEitherWay(named ? m_reader.read(lt + 2).end : m_ends.declaration(lt));
        } else if (next == '!' || next == '?') {
            widenEitherWay(m_ends.declaration(lt));
            if (m_html.sliced(lt).startsWith("<!--"))
                widenEitherWay(m_ends.comment(lt));
            if (m_html.sliced(lt).startsWith("<![CDATA["))
                widenEitherWay(m_ends.characterData(lt));
        }
        return lt + 1;
    }

    void widenEitherWay(qsizetype until) { m_eitherUntil = std::max(m_eitherUntil, until); }

    // Writes the markup up to `from` and goes on from `to`, with `instead` between.
    void leaveOut(qsizetype from, qsizetype to, QByteArrayView instead = {}) {
        m_bounded += m_html.sliced(m_copied, from - m_copied);
        m_bounded += instead;
        m_copied = to;
    }

    QByteArrayView m_html;
    TagReader m_reader;
    MarkupEnds m_ends;
    OpenElements m_elements;
    QByteArray m_bounded;
    qsizetype m_copied = 0;
    qsizetype m_eitherUntil = 0;
};

} // namespace

QByteArray withBoundedNesting(const QByteArray& html, int maxDepth) {
    return BoundedWriter(html, maxDepth).write();
}

} // namespace vemlok
