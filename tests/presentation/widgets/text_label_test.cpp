#include "presentation/widgets/text_label.h"

#include <QTextDocument>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

// A tool tip is shown through the rich-text engine; what it shows must be the text as it stands.
TEST(PlainToolTipTest, ShowsTextFromDataAsItStands) {
    for (const QString& text : {QStringLiteral("<b>x</b>"), QStringLiteral("a < b och c > d"),
                                QStringLiteral("<img src=\"file:///etc/passwd\">"),
                                QStringLiteral("R&D  två  blanka"), QStringLiteral("rad 1\nrad 2")}) {
        QTextDocument shown;
        shown.setHtml(plainToolTip(text));
        EXPECT_EQ(shown.toPlainText(), text) << text.toStdString();
        EXPECT_TRUE(Qt::mightBeRichText(plainToolTip(text)));
    }
    EXPECT_TRUE(plainToolTip(QString()).isEmpty());
}

} // namespace
} // namespace vemlok
