#pragma once

#include <QList>
#include <QStringView>

namespace vemlok {

// One place in a text where a colour form stands, with the parts of it that count.
struct TextMatch final {
    qsizetype start = 0;
    qsizetype end = 0;
    QStringView first;
    QStringView second;
};

// Each finds its form left to right without overlap, in time linear in the text: a page of
// unfinished forms costs no more than a page of finished ones.

// "#" and three to eight hexadecimal digits.
QList<TextMatch> hexMatches(QStringView text);

// "rgb" or "rgba" in any case, blanks, and a parenthesis with anything but ")" inside.
QList<TextMatch> rgbMatches(QStringView text);

// "--name: value;" with a name of letters, digits and "-" (`first`) and a value without ";"
// (`second`, as written between ":" and ";").
QList<TextMatch> definitionMatches(QStringView text);

// "var(inner)" in any case, with an inner text (`first`) that is not empty.
QList<TextMatch> referenceMatches(QStringView text);

} // namespace vemlok
