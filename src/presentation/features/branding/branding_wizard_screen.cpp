#include "presentation/features/branding/branding_wizard_screen.h"

#include "core/async/task.h"
#include "core/providers/widget_ref.h"
#include "presentation/features/branding/branding_wizard_rules.h"
#include "presentation/features/branding/color_tile.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/theming/branding_controller.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/text_label.h"
#include "presentation/widgets/wrap_row.h"
#include "shared/services/branding/branding_source_config.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vemlok {

BrandingWizardScreen::BrandingWizardScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_ref(std::make_unique<WidgetRef>(container, this))
    , m_url(new TextField(QStringLiteral("Webbplats URL")))
    , m_import(makeButton(ButtonKind::filled, QStringLiteral("Importera")))
    , m_tiles(new WrapRow(8))
    , m_hint(makeTextLabel(QStringLiteral("Tryck på en färg för att göra den primär."), TextStyle::bodySmall))
    , m_logo(makeTextLabel(QString(), TextStyle::bodyMedium))
    , m_apply(makeButton(ButtonKind::outlined, QStringLiteral("Applicera tema"))) {
    setObjectName(QStringLiteral("brandingWizardScreen"));
    m_url->setObjectName(QStringLiteral("brandingUrlField"));
    m_import->setObjectName(QStringLiteral("brandingImportButton"));
    m_tiles->setObjectName(QStringLiteral("brandingColorTiles"));
    m_hint->setObjectName(QStringLiteral("brandingTileHint"));
    m_logo->setObjectName(QStringLiteral("brandingLogoLine"));
    m_apply->setObjectName(QStringLiteral("brandingApplyButton"));

    auto* title = plainLabel(QStringLiteral("Branding Import"));
    title->setObjectName(QStringLiteral("pageTitle"));
    title->setFont(textStyleFont(TextStyle::titleLarge));
    auto* heading = plainLabel(QStringLiteral("Färger:"));
    heading->setFont(textStyleFont(TextStyle::titleMedium));

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(title);
    column->addWidget(m_url);
    column->addWidget(m_import, 0, Qt::AlignLeft);
    column->addWidget(heading);
    column->addWidget(m_tiles);
    column->addWidget(m_hint);
    column->addWidget(m_logo);
    column->addWidget(m_apply, 0, Qt::AlignLeft);
    column->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    connect(m_import, &QPushButton::clicked, this, [this] { importFromWebsite().detach(); });
    connect(m_url->lineEdit(), &QLineEdit::returnPressed, m_import, &QPushButton::click);
    // The theme follows the branding state already.
    connect(m_apply, &QPushButton::clicked, this,
            [this] { showSnackBar(this, QStringLiteral("Branding applicerad.")); });
    m_ref->listen(brandingStateProvider, [this](const BrandingState&) { render(); });
    m_ref->listen(rbacProvider, [this](const RbacContextPtr&) { render(); });
    render();
}

BrandingWizardScreen::~BrandingWizardScreen() = default;

void BrandingWizardScreen::render() {
    const BrandingState branding = m_ref->read(brandingStateProvider);
    const bool mayImport = mayImportBranding(*m_ref->read(rbacProvider), branding);
    m_import->setEnabled(mayImport);

    // Later: the clicked tile may still be inside its signal.
    for (QWidget* old : m_tiles->children()) {
        old->hide();
        old->deleteLater();
    }
    m_tiles->clear();
    for (qsizetype i = 0; i < branding.palette.size(); ++i) {
        const QColor color = branding.palette[i];
        auto* tile = new ColorTile(color, color == branding.palette.first(), m_tiles);
        tile->setObjectName(QStringLiteral("brandingColorTile%1").arg(i));
        tile->setEnabled(mayImport);
        connect(tile, &ColorTile::clicked, this, [this, color] { promote(color).detach(); });
        m_tiles->add(tile);
    }
    m_tiles->setVisible(!branding.palette.isEmpty());
    m_hint->setVisible(!branding.palette.isEmpty());
    m_logo->setVisible(branding.logoUrl.has_value());
    m_logo->setText(QStringLiteral("Logo: ") + branding.logoUrl.value_or(QString()));
    m_apply->setEnabled(!branding.palette.isEmpty());
}

// A failure leaves the branding as it was and shows nothing: the controller logs it.
Task<void> BrandingWizardScreen::importFromWebsite() {
    const QString address = m_url->text().trimmed();
    if (address.isEmpty())
        co_return;
    const QPointer<BrandingWizardScreen> guard(this);
    const auto context = m_ref->read(rbacProvider);
    const BrandingState branding = m_ref->read(brandingStateProvider);
    auto controller = m_ref->read(brandingStateProvider.notifier());
    auto refreshing = controller->refreshSource(brandingTargetCompanyId(*context, branding),
                                                brandingImportCompanyName(*context), address);
    const BrandingSourceConfig record = co_await std::move(refreshing);
    if (guard)
        showSnackBar(this, brandingImportMessage(record));
}

Task<void> BrandingWizardScreen::promote(QColor color) {
    const QPointer<BrandingWizardScreen> guard(this);
    const QString company =
        brandingTargetCompanyId(*m_ref->read(rbacProvider), m_ref->read(brandingStateProvider));
    auto controller = m_ref->read(brandingStateProvider.notifier());
    auto promoting = controller->prioritizeColor(color, company);
    co_await std::move(promoting);
    if (guard)
        showSnackBar(this, QStringLiteral("Primärfärg uppdaterad."));
}

} // namespace vemlok
