/*
 * Scans text by hand for four colour-related forms. Each function jumps to the next opening,
 * checks what follows, then either records a match and goes on after it or moves past the failed
 * opening. NextCharacter remembers where the closing character was found, so many openings share
 * one search. The views in the results point into the scanned text, which must outlive them.
 */
#include "shared/services/branding/color_text_matches.h"

#include <algorithm>

namespace vemlok {
namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isNameCharacter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-';
}

qsizetype skipBlanks(QStringView text, qsizetype at) {
    while (at < text.size() && isBlank(text[at]))
        ++at;
    return at;
}

// The next place of one character at or after a place, for places that only move forward: each
// character of the text is looked at once. -1 when there is none.
class NextCharacter final {
public:
    NextCharacter(QStringView text, QChar wanted)
        : m_text(text)
        , m_wanted(wanted) {}

    qsizetype from(qsizetype at) {
        // In "a)b)", asking from 0 searches and finds 1, asking from 1 reuses it, and asking from
        // 2 searches again and finds 3. A result of -1 is final, which holds only because callers
        // never go back.
        if (m_found != -1 && m_found < at)
            m_found = m_text.indexOf(m_wanted, at);
        return m_found;
    }

private:
    QStringView m_text;
    QChar m_wanted;
    qsizetype m_found = -2; // not looked for yet: below every place
};

} // namespace

QList<TextMatch> hexMatches(QStringView text) {
    QList<TextMatch> found;
    for (qsizetype at = text.indexOf(u'#'); at >= 0; at = text.indexOf(u'#', at)) {
        qsizetype end = at + 1;
        // The limit lets `end` reach at most at + 9, the "#" and eight digits: "#1a2b3c4d5"
        // matches as "#1a2b3c4d", and "#12" is too short.
        while (end < text.size() && end - at <= 8 && isHexDigit(text[end]))
            ++end;
        if (end - at - 1 >= 3) {
            found += {at, end, text.sliced(at, end - at), {}};
            at = end;
        } else {
            at += 1;
        }
    }
    return found;
}

QList<TextMatch> rgbMatches(QStringView text) {
    QList<TextMatch> found;
    NextCharacter closing(text, u')');
    for (qsizetype at = text.indexOf(u"rgb", 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(u"rgb", at, Qt::CaseInsensitive)) {
        qsizetype open = at + 3;
        if (open < text.size() && (text[open] == u'a' || text[open] == u'A'))
            ++open;
        open = skipBlanks(text, open);
        if (open >= text.size() || text[open] != u'(') {
            at += 1;
            continue;
        }
        const qsizetype close = closing.from(open + 1);
        if (close < 0)
            break; // no later form can be closed either
        found += {at, close + 1, text.sliced(at, close + 1 - at), {}};
        at = close + 1;
    }
    return found;
}

QList<TextMatch> definitionMatches(QStringView text) {
    QList<TextMatch> found;
    NextCharacter semicolon(text, u';');
    for (qsizetype at = text.indexOf(u"--"); at >= 0; at = text.indexOf(u"--", at)) {
        qsizetype nameEnd = at + 2;
        while (nameEnd < text.size() && isNameCharacter(text[nameEnd]))
            ++nameEnd;
        const qsizetype colon = skipBlanks(text, nameEnd);
        if (nameEnd == at + 2 || colon >= text.size() || text[colon] != u':') {
            // Every "--" within the same run of name characters ends at the same place and fails alike.
            at = std::max(at + 1, nameEnd);
            continue;
        }
        const qsizetype end = semicolon.from(colon + 1);
        if (end < 0)
            break; // no later definition can be closed either
        // An empty value, as in "--a:;", is no match, but a blank one, as in "--a: ;", is.
        if (end == colon + 1) {
            at = nameEnd;
            continue;
        }
        // For "--ink: #fff;" nameEnd and colon are 5 and end is 11, giving "ink" and " #fff" with
        // its leading blank.
        found +=
            {at, end + 1, text.sliced(at + 2, nameEnd - at - 2), text.sliced(colon + 1, end - colon - 1)};
        at = end + 1;
    }
    return found;
}

QList<TextMatch> referenceMatches(QStringView text) {
    QList<TextMatch> found;
    NextCharacter closing(text, u')');
    for (qsizetype at = text.indexOf(u"var(", 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(u"var(", at, Qt::CaseInsensitive)) {
        const qsizetype close = closing.from(at + 4);
        if (close < 0)
            break;
        if (close == at + 4) {
            at += 1;
            continue;
        }
        // Unlike a definition's name, the inner text keeps its dashes: "var(--ink)" gives "--ink",
        // and "var(--ink, #fff)" gives "--ink, #fff".
        found += {at, close + 1, text.sliced(at + 4, close - at - 4), {}};
        at = close + 1;
    }
    return found;
}

} // namespace vemlok
