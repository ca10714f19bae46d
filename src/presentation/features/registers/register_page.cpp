/*
 * Builds a page with a title bar on top, one exchangeable body below it and an optional action
 * button floating over the lower right corner. The loading, message, failure and content calls all
 * end in setBody, so each replaces what was shown before. The button is outside the layout, so
 * addActionButton and resizeEvent have it placed by hand.
 */
#include "presentation/features/registers/register_page.h"

#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/progress_circle.h"
#include "presentation/widgets/replace_widget.h"
#include "presentation/widgets/text_label.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vemlok {
namespace {

constexpr int titleBarHeight = 56;
constexpr int actionButtonGap = 16;

QWidget* makeTitleBar(const QString& title) {
    auto* bar = plainLabel(title);
    bar->setObjectName(QStringLiteral("registerTitle"));
    bar->setFont(textStyleFont(TextStyle::titleLarge));
    bar->setFixedHeight(titleBarHeight);
    bar->setContentsMargins(16, 0, 16, 0);
    return bar;
}

} // namespace

RegisterPage::RegisterPage(const QString& title, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeTitleBar(title));
    // Gives the page a body from the start, so the area below the title is filled before the first
    // state arrives.
    showLoading();
}

void RegisterPage::showLoading() {
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    auto* circle = new ProgressCircle(36, 4);
    circle->setObjectName(QStringLiteral("registerLoading"));
    layout->addWidget(circle, 0, Qt::AlignCenter);
    setBody(holder);
}

void RegisterPage::showMessage(const QString& text) {
    auto* label = plainLabel(text);
    label->setObjectName(QStringLiteral("registerMessage"));
    label->setFont(textStyleFont(TextStyle::bodyMedium));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    setBody(label);
}

void RegisterPage::showFailure(const std::exception_ptr& error) {
    showMessage(QStringLiteral("Fel: ") + failureText(error));
}

void RegisterPage::showContent(QWidget* content) {
    setBody(content);
}

QPushButton* RegisterPage::addActionButton(const QString& objectName) {
    m_actionButton = makeButton(ButtonKind::fab, QString(), this);
    m_actionButton->setObjectName(objectName);
    m_actionButton->setIcon(materialIcon(QStringLiteral("add"), palette().color(QPalette::HighlightedText)));
    m_actionButton->setIconSize(QSize(24, 24));
    placeActionButton();
    return m_actionButton;
}

void RegisterPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeActionButton();
}

void RegisterPage::setBody(QWidget* body) {
    // The constructor installs a QVBoxLayout, which makes this cast valid.
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (m_body) {
        replaceWidget(m_body, body);
    } else {
        // Stretch 1 gives the body the height that the fixed title bar leaves.
        column->addWidget(body, 1);
        m_body = body;
    }
    // A body added after the button would stack above it and cover it.
    if (m_actionButton)
        m_actionButton->raise();
}

void RegisterPage::placeActionButton() {
    if (!m_actionButton)
        return;
    // The position depends on the button's size, so that is settled first. On a page of 400 by
    // 600, a button of 56 by 56 lands at x 400 - 56 - 16 = 328 and y 600 - 56 - 16 = 528.
    m_actionButton->adjustSize();
    m_actionButton->move(width() - m_actionButton->width() - actionButtonGap,
                         height() - m_actionButton->height() - actionButtonGap);
    m_actionButton->raise();
}

} // namespace vemlok
