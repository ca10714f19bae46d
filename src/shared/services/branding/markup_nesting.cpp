#include "shared/services/branding/markup_nesting.h"

#include <QByteArrayView>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace vemlok {
namespace {

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Elements that never hold others.
bool isVoidElement(QByteArrayView name) {
    static constexpr std::array<const char*, 19> names{
        "area", "base",  "basefont", "bgsound", "br",   "col",   "embed",  "frame", "hr", "image",
        "img",  "input", "keygen",   "link",    "meta", "param", "source", "track", "wbr"};
    return std::any_of(names.begin(), names.end(), [name](const char* known) { return name == known; });
}

// Elements the parser opens again after their parent closed them, until their own end tag.
bool isFormatting(QByteArrayView name) {
    static constexpr std::array<const char*, 14> names{"a",    "b", "big",   "code",   "em",     "font", "i",
                                                       "nobr", "s", "small", "strike", "strong", "tt",   "u"};
    return std::any_of(names.begin(), names.end(), [name](const char* known) { return name == known; });
}

// Reads one tag from its "<" and says where it ends and what it is called.
class TagReader final {
public:
    explicit TagReader(QByteArrayView html)
        : m_html(html) {}

    struct Tag {
        QByteArray name; // lower-cased
        qsizetype end;   // just after its ">", or the end of the markup
    };

    // `nameStart` is the first letter of the name.
    Tag read(qsizetype nameStart) const {
        qsizetype at = nameStart;
        while (at < m_html.size() && !isBlank(m_html[at]) && m_html[at] != '/' && m_html[at] != '>')
            ++at;
        Tag tag{m_html.sliced(nameStart, at - nameStart).toByteArray().toLower(), 0};
        tag.end = attributesEnd(at);
        return tag;
    }

private:
    // Only a quote right after "=" opens a quoted value, as in the parser.
    qsizetype attributesEnd(qsizetype at) const {
        const qsizetype size = m_html.size();
        while (at < size) {
            while (at < size && (isBlank(m_html[at]) || m_html[at] == '/'))
                ++at;
            if (at >= size)
                break;
            if (m_html[at] == '>')
                return at + 1;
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
                    return size;
                at = closing + 1;
                continue;
            }
            while (at < size && !isBlank(m_html[at]) && m_html[at] != '>')
                ++at;
        }
        return size;
    }

    qsizetype skipBlanks(qsizetype at) const {
        while (at < m_html.size() && isBlank(m_html[at]))
            ++at;
        return at;
    }

    QByteArrayView m_html;
};

// Where the text of a raw-text element ends: at its end tag, or at the end of the markup.
qsizetype rawTextEnd(QByteArrayView html, qsizetype from, const QByteArray& name) {
    const QByteArray closing = "</" + name;
    for (qsizetype at = from;;) {
        const qsizetype lt = html.indexOf('<', at);
        if (lt < 0 || lt + closing.size() > html.size())
            return html.size();
        const qsizetype after = lt + closing.size();
        if (qstrnicmp(html.data() + lt, closing.constData(), size_t(closing.size())) == 0 &&
            (after == html.size() || isBlank(html[after]) || html[after] == '/' || html[after] == '>'))
            return lt;
        at = lt + 1;
    }
}

// The elements open at a point of the markup, as far as the tags written so far tell.
class OpenElements final {
public:
    explicit OpenElements(int maxDepth)
        : m_maxDepth(size_t(maxDepth)) {}

    // Script and style hold text, except inside svg and math.
    bool holdsRawText(const QByteArray& name) const {
        return m_foreign == 0 && (name == "script" || name == "style");
    }

    // Opens the element unless it would stand too deep; whether it was opened.
    bool open(const QByteArray& name) {
        if (isVoidElement(name))
            return true;
        const bool formatting = isFormatting(name);
        if (m_open.size() >= m_maxDepth || (formatting && m_unclosedFormattingCount >= m_maxDepth))
            return false;
        if (formatting) {
            ++m_unclosedFormatting[name];
            ++m_unclosedFormattingCount;
        }
        m_foreign += isForeign(name) ? 1 : 0;
        m_open.push_back(name);
        return true;
    }

    // Closes up to the nearest open element of the name, if there is one.
    void close(const QByteArray& name) {
        if (const auto formatting = m_unclosedFormatting.find(name);
            formatting != m_unclosedFormatting.end() && formatting->second > 0) {
            --formatting->second;
            --m_unclosedFormattingCount;
        }
        const auto match = std::find(m_open.rbegin(), m_open.rend(), name);
        if (match == m_open.rend())
            return;
        for (auto closed = m_open.rbegin(); closed != std::next(match); ++closed)
            m_foreign -= isForeign(*closed) ? 1 : 0;
        m_open.erase(std::next(match).base(), m_open.end());
    }

private:
    static bool isForeign(const QByteArray& name) { return name == "svg" || name == "math"; }

    size_t m_maxDepth;
    std::vector<QByteArray> m_open;
    // Formatting elements without their own end tag yet: closed by the end of another element,
    // they are opened again around whatever follows.
    std::map<QByteArray, int> m_unclosedFormatting;
    size_t m_unclosedFormattingCount = 0;
    int m_foreign = 0;
};

} // namespace

QByteArray withBoundedNesting(const QByteArray& html, int maxDepth) {
    const QByteArrayView markup(html);
    const TagReader reader(markup);
    const qsizetype size = markup.size();
    OpenElements elements(maxDepth);
    QByteArray bounded;
    bounded.reserve(size);
    qsizetype copied = 0;
    const auto leaveOut = [&](qsizetype from, qsizetype to) {
        bounded += markup.sliced(copied, from - copied);
        copied = to;
    };
    for (qsizetype at = 0;;) {
        const qsizetype lt = markup.indexOf('<', at);
        if (lt < 0 || lt + 1 >= size)
            break;
        const char next = markup[lt + 1];
        if (markup.sliced(lt).startsWith("<!--")) {
            const qsizetype close = markup.indexOf("-->", lt + 4);
            at = close < 0 ? size : close + 3;
        } else if (next == '!' || next == '?') {
            const qsizetype close = markup.indexOf('>', lt);
            at = close < 0 ? size : close + 1;
        } else if (next == '/' && lt + 2 < size && isAsciiLetter(markup[lt + 2])) {
            const TagReader::Tag tag = reader.read(lt + 2);
            elements.close(tag.name);
            at = tag.end;
        } else if (isAsciiLetter(next)) {
            const TagReader::Tag tag = reader.read(lt + 1);
            at = tag.end;
            if (elements.holdsRawText(tag.name))
                at = rawTextEnd(markup, tag.end, tag.name);
            else if (!elements.open(tag.name))
                leaveOut(lt, tag.end);
        } else {
            at = lt + 1;
        }
    }
    leaveOut(size, size);
    return bounded;
}

} // namespace vemlok
