/*
 * Makes labels and tool tips that show text literally: labels by fixing the format to plain text,
 * tool tips by escaping the text inside a paragraph. makeTextLabel builds on plainLabel and so
 * cuts long texts the same way.
 */
#include "presentation/widgets/text_label.h"

#include "presentation/theming/text_styles.h"
#include "presentation/utils/shown_text.h"

#include <QLabel>

namespace vemlok {

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(shownText(text, longestShownText), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString plainToolTip(const QString& text) {
    // Wrapped in markup, an empty text would no longer be empty, and a blank tip would show
    // instead of none.
    if (text.isEmpty())
        return text;
    // pre-wrap keeps line breaks and runs of spaces, which rich text would otherwise collapse.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(shownText(text).toHtmlEscaped());
}

QLabel* makeTextLabel(const QString& text, TextStyle style, QFont::Weight weight, QWidget* parent) {
    auto* label = plainLabel(text, parent);
    QFont font = textStyleFont(style);
    if (weight != QFont::Normal)
        font.setWeight(weight);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

} // namespace vemlok
