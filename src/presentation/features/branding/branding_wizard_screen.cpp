/*
 * Builds the branding page and runs its two asynchronous actions: importing from a web site and
 * promoting one colour. Both take the target company from the user's rights and the branding state
 * and work through the branding controller. Changes of that state or of the rights come back
 * through two listeners and redraw the page in render. An import goes through fetch, confirmation
 * and save; m_importing holds its stop source during the fetch and doubles as the busy flag. After
 * a co_await the coroutines test a QPointer before they touch the page, which may be gone by then.
 */
#include "presentation/features/branding/branding_wizard_screen.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/providers/widget_ref.h"
#include "presentation/features/branding/branding_preview_dialog.h"
#include "presentation/features/branding/branding_wizard_rules.h"
#include "presentation/features/branding/color_tile.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/theming/branding_controller.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/outliving_work.h"
#include "presentation/widgets/progress_circle.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/text_label.h"
#include "presentation/widgets/wrap_row.h"
#include "shared/services/branding/branding_source_config.h"

#include <QHBoxLayout>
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
    , m_cancel(makeButton(ButtonKind::text, QStringLiteral("Avbryt")))
    , m_tiles(new WrapRow(8))
    , m_hint(makeTextLabel(QStringLiteral("Tryck på en färg för att göra den primär."), TextStyle::bodySmall))
    , m_logo(makeTextLabel(QString(), TextStyle::bodyMedium))
    , m_apply(makeButton(ButtonKind::outlined, QStringLiteral("Applicera tema"))) {
    setObjectName(QStringLiteral("brandingWizardScreen"));
    m_url->setObjectName(QStringLiteral("brandingUrlField"));
    m_import->setObjectName(QStringLiteral("brandingImportButton"));
    m_cancel->setObjectName(QStringLiteral("brandingCancelButton"));
    // Visible only while m_importing holds a value; setImporting switches it.
    m_cancel->hide();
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
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addWidget(m_import);
    actions->addWidget(m_cancel);
    actions->addStretch();
    column->addLayout(actions);
    column->addWidget(heading);
    column->addWidget(m_tiles);
    column->addWidget(m_hint);
    column->addWidget(m_logo);
    column->addWidget(m_apply, 0, Qt::AlignLeft);
    column->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body has its layout before it is handed over, since a scroll area does not show a widget
    // whose layout is added afterwards.
    scroll->setWidget(body);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    connect(m_import, &QPushButton::clicked, this, [this] { importFromWebsite().detach(); });
    connect(m_cancel, &QPushButton::clicked, this, &BrandingWizardScreen::cancelImport);
    // Enter goes through the button instead of starting the import directly: click does nothing on
    // a disabled button, so a missing right or a running import blocks the key as well.
    connect(m_url->lineEdit(), &QLineEdit::returnPressed, m_import, &QPushButton::click);
    // The theme follows the branding state already.
    connect(m_apply, &QPushButton::clicked, this,
            [this] { showSnackBar(this, QStringLiteral("Branding applicerad.")); });
    m_ref->listen(brandingStateProvider, [this](const BrandingState&) { render(); });
    m_ref->listen(rbacProvider, [this](const RbacContextPtr&) { render(); });
    // The first call gives tiles, labels and buttons their starting state; up to here the logo
    // line is empty and the tile row has no tiles.
    render();
}

BrandingWizardScreen::~BrandingWizardScreen() = default;

// Rebuilds everything that depends on the branding, the user's rights and m_importing. It reads
// the current values itself, so both listeners and setImporting can call it without passing
// anything on.
void BrandingWizardScreen::render() {
    const BrandingState branding = m_ref->read(brandingStateProvider);
    const bool mayImport = mayImportBranding(*m_ref->read(rbacProvider), branding);
    m_import->setEnabled(mayImport && !m_importing);

    // Later: the clicked tile may still be inside its signal.
    for (QWidget* old : m_tiles->children()) {
        // Deletion waits for the event loop, so the old tiles are hidden now; otherwise they would
        // show together with the new ones until then.
        old->hide();
        old->deleteLater();
    }
    m_tiles->clear();
    for (qsizetype i = 0; i < branding.palette.size(); ++i) {
        const QColor color = branding.palette[i];
        // The palette's first colour is the primary one. With red and blue in the palette, the red
        // tile gets the star and the blue one does not.
        auto* tile = new ColorTile(color, color == branding.palette.first(), m_tiles);
        tile->setObjectName(QStringLiteral("brandingColorTile%1").arg(i));
        tile->setEnabled(mayImport);
        // The colour is captured by value and passed on by value: promoting can redraw the page,
        // which schedules the clicked tile for deletion while the coroutine still needs its
        // colour.
        connect(tile, &ColorTile::clicked, this, [this, color] { promote(color).detach(); });
        m_tiles->add(tile);
    }
    m_tiles->setVisible(!branding.palette.isEmpty());
    m_hint->setVisible(!branding.palette.isEmpty());
    m_logo->setVisible(branding.logoUrl.has_value());
    m_logo->setText(QStringLiteral("Logo: ") + branding.logoUrl.value_or(QString()));
    m_apply->setEnabled(!branding.palette.isEmpty());
}

// One import at a time. What it finds is shown first and stored only on "Spara"; a failure leaves
// the branding as it was and says why.
BoundTask<void> BrandingWizardScreen::importFromWebsite() {
    // A blank address or a running import ends the call before any state has changed and without a
    // message.
    const QString address = m_url->text().trimmed();
    if (address.isEmpty() || m_importing)
        co_return;
    const QPointer<BrandingWizardScreen> guard(this);
    // Copies of a stop source share one stop state, so the copy in m_importing can stop this
    // import. The local copy still answers for this very import after m_importing has been cleared
    // or given to a later one.
    const std::stop_source stop;
    setImporting(stop);
    // Rights and branding are read once, before the first wait, so that the company and the name
    // in the request belong to the moment the import was started.
    const auto context = m_ref->read(rbacProvider);
    const BrandingState branding = m_ref->read(brandingStateProvider);
    auto controller = m_ref->read(brandingStateProvider.notifier());
    std::optional<BrandingSourceConfig> found;
    QString message;
    try {
        auto fetching =
            controller->fetchSource(brandingTargetCompanyId(*context, branding),
                                    brandingImportCompanyName(*context), address, stop.get_token());
        found = co_await std::move(fetching);
    } catch (const std::exception& failure) {
        // The text is kept instead of shown here, because the page may be gone or the import
        // cancelled; both are tested first. From here on an empty found means that message holds
        // the reason.
        message = brandingImportFailureMessage(failure);
    }
    // The guard comes first, and the stop is asked of the local copy. Going on after a cancel
    // would clear the busy state of an import started since.
    if (!guard || stop.stop_requested())
        co_return; // a cancelled import was reported when it was cancelled
    // The busy state covers the fetch only. It ends before the confirmation is asked, which also
    // takes the cancel button away.
    setImporting(std::nullopt);
    if (!found) {
        showSnackBar(this, message);
        co_return;
    }
    auto asking = confirmBrandingImport(this, *found);
    const bool save = co_await std::move(asking);
    // The question can stay open for long, so the page is tested again before the answer is used.
    if (!guard)
        co_return;
    if (!save) {
        showSnackBar(this, QStringLiteral("Importen avbröts."));
        co_return;
    }
    try {
        auto saving = outlivingWork<void>(this, controller->saveSource(*found), brandingSaveFailureMessage);
        co_await std::move(saving);
        message = brandingImportMessage(*found);
    } catch (const std::exception&) {
        message = brandingSaveFailureMessage(std::current_exception());
    }
    // Success and failure meet here with one message to show. By now the save has ended either
    // way, so a closed page costs only the message.
    if (guard)
        showSnackBar(this, message);
}

void BrandingWizardScreen::cancelImport() {
    if (!m_importing)
        return;
    // The stop must be requested before setImporting drops the source. The waiting coroutine then
    // finds its own copy stopped and returns silently, which keeps the message below from
    // appearing twice.
    m_importing->request_stop();
    setImporting(std::nullopt);
    showSnackBar(this, QStringLiteral("Importen avbröts."));
}

// The one place that changes m_importing, so that the busy icon, the cancel button and the import
// button, which render enables, stay in step with it.
void BrandingWizardScreen::setImporting(std::optional<std::stop_source> importing) {
    m_importing = std::move(importing);
    setButtonIconBusy(m_import, m_importing.has_value());
    m_cancel->setVisible(m_importing.has_value());
    render();
}

// Needs no busy flag of its own. The success text is set beforehand and replaced if storing fails,
// so one call at the end shows either.
BoundTask<void> BrandingWizardScreen::promote(QColor color) {
    const QPointer<BrandingWizardScreen> guard(this);
    const QString company =
        brandingTargetCompanyId(*m_ref->read(rbacProvider), m_ref->read(brandingStateProvider));
    auto controller = m_ref->read(brandingStateProvider.notifier());
    QString message = QStringLiteral("Primärfärg uppdaterad.");
    try {
        auto promoting = outlivingWork<void>(this, controller->prioritizeColor(color, company),
                                             brandingSaveFailureMessage);
        co_await std::move(promoting);
    } catch (const std::exception&) {
        message = brandingSaveFailureMessage(std::current_exception());
    }
    if (guard)
        showSnackBar(this, message);
}

} // namespace vemlok
