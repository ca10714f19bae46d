#include "presentation/utils/shown_text.h"

#include <gtest/gtest.h>

namespace vemlok {
namespace {

// What a screen lays out of a text: whole up to the bound, beyond it cut within the bound, never
// inside a character, and ended with an ellipsis that says there is more; cut once, it stays so.
TEST(ShownTextTest, ATextBeyondTheBoundIsCutAtACharacterAndEndedWithAnEllipsis) {
    const QString house = QStringLiteral("\U0001F3E0"); // two code units
    struct Case {
        const char* name;
        QString text;
        qsizetype longest;
        QString expected;
    };
    const Case cases[] = {
        {"short", QStringLiteral("Hiss"), 10, QStringLiteral("Hiss")},
        {"exactly the bound", QString(10, u'x'), 10, QString(10, u'x')},
        {"one beyond", QString(11, u'x'), 10, QString(9, u'x') + QChar(0x2026)},
        {"megabytes", QString(5'000'000, u'y'), longestShownLine,
         QString(longestShownLine - 1, u'y') + QChar(0x2026)},
        {"a character of two across the cut", QString(8, u'z') + house + u'z', 10,
         QString(8, u'z') + QChar(0x2026)},
        {"a character of two before the cut", QString(7, u'z') + house + QStringLiteral("zz"), 10,
         QString(7, u'z') + house + QChar(0x2026)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shownText(c.text, c.longest), c.expected);
        EXPECT_EQ(shownText(c.expected, c.longest), c.expected);
    }
}

} // namespace
} // namespace vemlok
