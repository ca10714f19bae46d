/*
 * Builds a page with a single heading in plain text, inset by 24 pixels, and nothing to interact
 * with.
 */
#include "presentation/widgets/placeholder_page.h"

#include "presentation/theming/text_styles.h"
#include "presentation/widgets/text_label.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vemlok {

PlaceholderPage::PlaceholderPage(const QString& title, QWidget* parent)
    : QWidget(parent) {
    auto* heading = plainLabel(title, this);
    heading->setObjectName(QStringLiteral("pageTitle"));
    heading->setFont(textStyleFont(TextStyle::headlineSmall));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(heading);
    // The stretch takes the spare height, which keeps the heading at the top.
    layout->addStretch();
}

} // namespace vemlok
