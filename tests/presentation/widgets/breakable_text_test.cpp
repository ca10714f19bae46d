/*
 * Checks that long unbroken runs get invisible break points so that labels can wrap them, and that
 * those points do not leak into copied text. The last test covers the other way of fitting text,
 * cutting it to a pixel width with the full text as tool tip.
 */
#include "presentation/widgets/breakable_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

// Zero width space: it takes no room but allows a line break.
const QChar zws(0x200B);

TEST(BreakableTextTest, OnlyRunsTooLongForALineGetBreaks) {
    const QString run24(24, u'a');
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    // A run may be 24 units long, so 26 get one break after the 24th. In the pair row the first
    // smile occupies units 24 and 25, and the break waits until after it.
    const Case cases[] = {
        {"ordinary words", "Ventilationskontroll i fläktrum 3", "Ventilationskontroll i fläktrum 3"},
        {"a run that fits", run24 + " " + run24, run24 + " " + run24},
        {"a longer run", run24 + "bb", run24 + zws + "bb"},
        {"three lines' worth", run24 + run24 + "c", run24 + zws + run24 + zws + "c"},
        {"a break already there", run24 + zws + "bb", run24 + zws + "bb"},
        {"a pair is never split", QString(23, u'a') + smile + smile, QString(23, u'a') + smile + zws + smile},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(breakableText(c.text), c.expected) << c.name;
}

TEST(BreakableTextTest, AWrappedLabelOfALongWordStaysNarrow) {
    QLabel label(breakableText(QString(2080, u'W')));
    label.setWordWrap(true);
    EXPECT_LT(label.minimumSizeHint().width(), 400);
}

TEST(BreakableTextTest, CopyingFromASelectableLabelGivesTheTextAsWritten) {
    const QString address = "https://filer.vemlok.se/" + QString(60, u'x') + " och mer";
    QLabel label(breakableText(address));
    // Without a break in the label the copy check below would prove nothing.
    ASSERT_NE(label.text(), address);
    label.setTextInteractionFlags(Qt::TextSelectableByMouse);
    copyWithoutBreaks(&label);
    // The length is taken from the label's text, which includes the breaks, so the selection
    // reaches the end.
    label.setSelection(0, int(label.text().size()));
    QTest::keySequence(&label, QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
}

TEST(BreakableTextTest, ElidedTextKeepsTheWholeTextAsToolTipOnlyWhenCut) {
    QLabel label;
    setElidedText(&label, "Kort", 200);
    EXPECT_EQ(label.text(), "Kort");
    EXPECT_TRUE(label.toolTip().isEmpty());
    setElidedText(&label, QString(300, u'W'), 200);
    EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), 200);
    EXPECT_TRUE(label.text().endsWith(QChar(0x2026)));
    // The tool tip must hold the 300 letters uninterrupted, but may have something around them.
    EXPECT_TRUE(label.toolTip().contains(QString(300, u'W')));
}

} // namespace
} // namespace vemlok
