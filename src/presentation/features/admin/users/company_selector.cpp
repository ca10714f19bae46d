/*
 * Builds the widget that shows or changes the company the console works on. The allowed ids are
 * read once, while building, and decide between a drop-down and a plain row. The drop-down and the
 * console keep each other in step: a user's choice goes to selectCompany, and
 * selectedCompanyChanged moves the box, also when another selector made the choice.
 */
#include "presentation/features/admin/users/company_selector.h"

#include "presentation/features/admin/users/admin_console.h"
#include "presentation/features/admin/users/admin_console_rules.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/text_label.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QWheelEvent>

#include <algorithm>

namespace vemlok {
namespace {

// The company decides where imports go: a wheel turned over it while scrolling the page, focused or
// not, scrolls the page and leaves the company alone.
class CompanyBox final : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // An ignored wheel event goes on to the parent widget, and so to the scrolling page.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

} // namespace

QWidget* buildCompanySelector(AdminConsole& console, QWidget* parent) {
    const QStringList options = companySelectorOptions(console.allowedCompanyIds());
    auto* selector = new QWidget(parent);
    selector->setObjectName(QStringLiteral("companySelector"));
    if (options.size() > 1) {
        auto* layout = new QVBoxLayout(selector);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        auto* box = new CompanyBox;
        box->setObjectName(QStringLiteral("companySelectorBox"));
        box->addItems(options);
        const qsizetype chosen = options.indexOf(console.selectedCompanyId());
        // An unknown or unset selection shows the first company, but the console is not told: only
        // a user's choice calls selectCompany.
        box->setCurrentIndex(chosen < 0 ? 0 : int(chosen));
        // activated is sent for a user's choice only, not for setCurrentIndex, so the update below
        // cannot come back here as a new selection.
        QObject::connect(box, &QComboBox::activated, &console,
                         [&console, box](int index) { console.selectCompany(box->itemText(index)); });
        // Several sections hold a selector; each shows the one chosen company.
        QObject::connect(&console, &AdminConsole::selectedCompanyChanged, box, [&console, box] {
            // findText gives -1 for an id that is not in the box; max turns that into the first
            // entry, as at the start.
            box->setCurrentIndex(std::max(0, box->findText(console.selectedCompanyId())));
        });
        layout->addWidget(makeTextLabel(QStringLiteral("Företag"), TextStyle::labelMedium));
        layout->addWidget(box);
        return selector;
    }
    auto* layout = new QHBoxLayout(selector);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* icon = new QLabel;
    icon->setPixmap(materialIcon(QStringLiteral("business"), selector->palette().color(QPalette::WindowText))
                        .pixmap(24, 24));
    auto* text = new QVBoxLayout;
    text->setSpacing(0);
    text->addWidget(makeTextLabel(QStringLiteral("Företag"), TextStyle::titleSmall));
    QLabel* id = makeTextLabel(options.first(), TextStyle::bodyMedium);
    id->setObjectName(QStringLiteral("companySelectorId"));
    text->addWidget(id);
    layout->addWidget(icon);
    layout->addLayout(text, 1);
    return selector;
}

} // namespace vemlok
