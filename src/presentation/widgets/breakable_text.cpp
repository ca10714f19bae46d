#include "presentation/widgets/breakable_text.h"

#include "presentation/utils/shown_text.h"
#include "presentation/widgets/text_label.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

namespace vemlok {
namespace {

// Longer than most words, short enough to fit a narrow window in any text style.
constexpr qsizetype longestUnbrokenRun = 24;
constexpr QChar zeroWidthSpace(0x200B);

} // namespace

QString breakableText(const QString& text) {
    QString result;
    qsizetype run = 0;
    // Only what a label lays out is broken: the rest of a longer text is cut below.
    for (qsizetype i = 0; i < text.size() && (result.isNull() ? i : result.size()) <= longestShownText; ++i) {
        const QChar c = text[i];
        if (c.isSpace() || c == zeroWidthSpace) {
            run = 0;
        } else if (run >= longestUnbrokenRun && !c.isLowSurrogate()) {
            // Copied lazily: most texts need no break.
            if (result.isNull())
                result = text.left(i);
            result += zeroWidthSpace;
            run = 0;
        }
        // A surrogate pair counts once and is never split.
        if (!c.isLowSurrogate() && !c.isSpace() && c != zeroWidthSpace)
            ++run;
        if (!result.isNull())
            result += c;
    }
    return shownText(result.isNull() ? text : result, longestShownText);
}

void copyWithoutBreaks(QLabel* label) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto strip = [label, clipboard](QClipboard::Mode mode) {
        if (!label->hasSelectedText())
            return;
        const QString copied = clipboard->text(mode);
        // Setting the text again notifies once more, then finds nothing to strip.
        if (copied.contains(zeroWidthSpace))
            clipboard->setText(QString(copied).remove(zeroWidthSpace), mode);
    };
    QObject::connect(clipboard, &QClipboard::dataChanged, label, [strip] { strip(QClipboard::Clipboard); });
    QObject::connect(clipboard, &QClipboard::selectionChanged, label,
                     [strip] { strip(QClipboard::Selection); });
}

QTextOption wrapAnywhereWhenNeeded() {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

void setElidedText(QLabel* label, const QString& text, int width) {
    const QString shown = label->fontMetrics().elidedText(shownText(text), Qt::ElideRight, width);
    label->setText(shown);
    label->setToolTip(shown == text ? QString() : plainToolTip(text));
}

} // namespace vemlok
