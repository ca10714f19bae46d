/*
 * Lays out a dialog card as a column of title, content and actions. The constructor builds the
 * three parts once, and the add methods then append to the content column or the action row, so
 * the order of calls is the order on screen. Widgets made here get the frame as parent and are
 * returned for further setup.
 */
#include "presentation/widgets/dialog_frame.h"

#include "presentation/theming/text_styles.h"
#include "presentation/widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vemlok {

DialogFrame::DialogFrame(const QString& title, QWidget* parent)
    : QFrame(parent)
    , m_title(plainLabel(title, this))
    , m_content(new QVBoxLayout)
    , m_actions(new QHBoxLayout) {
    setProperty("overlay", QStringLiteral("dialog"));
    m_title->setProperty("overlay", QStringLiteral("title"));
    m_title->setFont(textStyleFont(TextStyle::headlineSmall));
    m_title->setWordWrap(true);
    // A hidden title takes no room in the layout, so an untitled dialog has no gap at its top.
    m_title->setVisible(!title.isEmpty());
    m_content->setSpacing(12);
    m_actions->setSpacing(8);
    // This stretch comes first in the row and pushes the buttons added later to the right.
    m_actions->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(m_title);
    layout->addLayout(m_content, 1);
    layout->addLayout(m_actions);
}

void DialogFrame::setTitle(const QString& title) {
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
}

void DialogFrame::addContent(QWidget* content) {
    m_content->addWidget(content);
}

QLabel* DialogFrame::addMessage(const QString& text) {
    auto* message = plainLabel(text, this);
    message->setProperty("overlay", QStringLiteral("body"));
    message->setFont(textStyleFont(TextStyle::bodyMedium));
    message->setWordWrap(true);
    addContent(message);
    return message;
}

QPushButton* DialogFrame::addAction(const QString& text, ButtonKind kind) {
    auto* button = makeButton(kind, text, this);
    m_actions->addWidget(button);
    return button;
}

} // namespace vemlok
