/*
 * Leads a demonstration transfer through creating, signing, masking, delivering and exporting. The
 * progress lives in state providers rather than in the widgets: a button starts a coroutine, the
 * coroutine awaits the service and then sets a provider, and the listener on that provider calls
 * render(). render() is the one place that sets the controls from the progress, through
 * transferCentreView. Exporting is the exception, as it reads the request but changes no progress.
 */
#include "presentation/features/transfer/transfer_screen.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "core/providers/widget_ref.h"
#include "domain/entities/signature.h"
#include "domain/entities/transfer_bundle.h"
#include "presentation/features/transfer/transfer_rules.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/export_utils.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/text_label.h"
#include "shared/config/server_config.h"
#include "shared/services/transfer/in_memory_transfer_service.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <functional>

namespace vemlok {

// This request and the two flags after it make up the progress. The steps below set them in the
// order request, verified, delivered, and none of them sets one back.
const StateProvider<std::optional<TransferRequest>>
    transferRequestProvider(QStringLiteral("transferRequestProvider"), std::optional<TransferRequest>());
const StateProvider<bool> transferVerifiedProvider(QStringLiteral("transferVerifiedProvider"), false);
const StateProvider<bool> transferDeliveredProvider(QStringLiteral("transferDeliveredProvider"), false);
const StateProvider<MaskedFields> maskedFieldsProvider(QStringLiteral("maskedFieldsProvider"),
                                                       MaskedFields());

// With an empty base URL the screen uses the service of transferServiceProvider; with one set, the
// demonstration runs on an in-memory service instead. The steps get their service through this
// provider, so the choice is made in one place.
const Provider<std::shared_ptr<TransferService>>
    transferDemoServiceProvider(QStringLiteral("transferDemoServiceProvider"),
                                [](Ref& ref) -> std::shared_ptr<TransferService> {
                                    if (ref.read(commitApiBaseUrlProvider).isEmpty())
                                        return ref.read(transferServiceProvider);
                                    return std::make_shared<InMemoryTransferService>();
                                });

namespace transfer {
namespace {

// The ids the demonstration runs on. create() names both companies and sign() signs for each, so
// the two places must use the same pair.
const QString demoPropertyId = QStringLiteral("property_stub");
const QString givingCompanyId = QStringLiteral("company_old");
const QString receivingCompanyId = QStringLiteral("company_new");

// Requires all three rights on the demonstration property in the user's own company, unlike
// canTransferWithFullAccess, which asks without a target. Lacking one right refuses the whole
// centre, not just its step.
bool mayTransferDemoProperty(const RbacContext& context) {
    const AccessTarget target{.companyId = context.companyId, .propertyId = demoPropertyId};
    return can(context, QStringLiteral("transfer.create"), target) &&
           can(context, QStringLiteral("transfer.sign"), target) &&
           can(context, QStringLiteral("transfer.deliver"), target);
}

} // namespace

// One chip per field that can be masked; a toggle hands a changed copy of the fields on.
class MaskingEditor final : public QWidget {
public:
    explicit MaskingEditor(std::function<void(MaskedFields)> changed)
        : m_changed(std::move(changed)) {
        setObjectName(QStringLiteral("maskingEditor"));
        auto* chips = new QHBoxLayout;
        chips->setSpacing(8);
        // These names serve both as the chips' captions and as the keys of the masked fields.
        // setFields() looks a chip up by its text, so a changed or translated caption would no
        // longer match its key.
        for (const char* field : {"vendor", "cost", "warrantyUntil"}) {
            const QString name = QString::fromLatin1(field);
            QPushButton* chip = makeChip(name);
            chip->setObjectName(QStringLiteral("maskChip_") + name);
            // clicked comes from the user and not from setChecked(), so setFields() can update the
            // chips without reporting a change. With toggled, each render could feed a new change
            // back into the provider. The editor leaves m_fields alone here and waits for the new
            // value to return through setFields().
            connect(chip, &QPushButton::clicked, this,
                    [this, name](bool checked) { m_changed(withFieldMasked(m_fields, name, checked)); });
            chips->addWidget(chip);
            m_chips.append(chip);
        }
        chips->addStretch();
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(
            makeTextLabel(QStringLiteral("Maskera fält innan leverans:"), TextStyle::bodyMedium));
        layout->addLayout(chips);
    }

    void setFields(const MaskedFields& fields) {
        m_fields = fields;
        for (QPushButton* chip : m_chips)
            chip->setChecked(fields.contains(chip->text()));
    }

private:
    std::function<void(MaskedFields)> m_changed;
    QList<QPushButton*> m_chips;
    // The fields last given to setFields(), from which the next change starts. Entries without a
    // chip are kept, since a toggle adds or removes only its own key.
    MaskedFields m_fields;
};

} // namespace transfer

TransferScreen::TransferScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_ref(std::make_unique<WidgetRef>(container, this)) {
    setObjectName(QStringLiteral("transferScreen"));
    auto* title = makeTextLabel(QStringLiteral("Överlåtelsecenter"), TextStyle::headlineSmall);
    title->setObjectName(QStringLiteral("pageTitle"));

    m_refusal = new QWidget;
    m_refusal->setObjectName(QStringLiteral("transferScreenRefusal"));
    auto* refusal = new QVBoxLayout(m_refusal);
    refusal->setContentsMargins(0, 0, 0, 0);
    refusal->setSpacing(8);
    refusal->addWidget(makeTextLabel(QStringLiteral("Överföring är inte tillgängligt"), TextStyle::titleLarge,
                                     QFont::ExtraBold));
    refusal->addWidget(makeTextLabel(
        QStringLiteral("Ditt konto saknar behörighet för att överföra fastigheter."), TextStyle::bodyMedium));
    // Must come before the first render(), which uses the buttons, the masking editor and the
    // status label made there.
    m_centre = makeCentre();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addWidget(title);
    layout->addWidget(m_refusal);
    layout->addWidget(m_centre);
    layout->addStretch();

    // Generic, because the providers carry different types. The value passed is ignored: render()
    // reads all the state afresh, so it does not matter which provider changed.
    const auto rerender = [this](const auto&) { render(); };
    m_ref->listen(rbacProvider, rerender);
    m_ref->listen(transferRequestProvider, rerender);
    m_ref->listen(transferVerifiedProvider, rerender);
    m_ref->listen(transferDeliveredProvider, rerender);
    m_ref->listen(maskedFieldsProvider, rerender);
    // The listeners are not asked to fire at once, so the first state is drawn here.
    render();
}

TransferScreen::~TransferScreen() = default;

QWidget* TransferScreen::makeCentre() {
    auto* centre = new QWidget;
    centre->setObjectName(QStringLiteral("transferCentre"));
    // The centre is the connection's context object, so the click handlers go away together with
    // it.
    const auto button = [centre](const QString& text, const QString& name, const std::function<void()>& run) {
        QPushButton* pushButton = makeButton(ButtonKind::filled, text);
        pushButton->setObjectName(name);
        connect(pushButton, &QPushButton::clicked, centre, run);
        return pushButton;
    };
    // The steps catch no failure: a failed step leaves the progress where it was.
    m_create = button(QStringLiteral("Skapa överlåtelse"), QStringLiteral("createTransfer"),
                      [this] { create().detach(); });
    m_sign = button(QStringLiteral("Signera (båda parter)"), QStringLiteral("signTransfer"),
                    [this] { sign().detach(); });
    // The change goes to the provider, not straight to the chips; the listener then calls
    // render(), which hands the fields back through setFields().
    m_masking = new transfer::MaskingEditor([this](MaskedFields fields) {
        m_container.read(maskedFieldsProvider.notifier())->setState(std::move(fields));
    });
    m_deliver =
        button(QStringLiteral("Leverera"), QStringLiteral("deliverTransfer"), [this] { deliver().detach(); });
    m_export = button(QStringLiteral("Exportera paket (ZIP)"), QStringLiteral("exportTransfer"),
                      [this] { exportBundle().detach(); });
    m_status = makeTextLabel(QString(), TextStyle::bodyLarge);
    m_status->setObjectName(QStringLiteral("transferStatus"));
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: #d0d0d0;"));

    auto* layout = new QVBoxLayout(centre);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // The buttons are left-aligned and keep their own width, while the masking editor gets no
    // alignment and fills the row.
    for (QWidget* row : std::initializer_list<QWidget*>{m_create, m_sign, m_masking, m_deliver, m_export})
        layout->addWidget(row, 0, row == m_masking ? Qt::Alignment() : Qt::AlignLeft);
    layout->addSpacing(4);
    layout->addWidget(divider);
    layout->addSpacing(4);
    layout->addWidget(m_status);
    return centre;
}

// Safe to repeat at any time, as it only copies the current state to widgets that already exist.
// Refusal and centre are both built once, and exactly one of them is made visible, so losing and
// regaining the rights does not rebuild anything.
void TransferScreen::render() {
    const bool allowed = transfer::mayTransferDemoProperty(*m_container.read(rbacProvider));
    m_refusal->setVisible(!allowed);
    m_centre->setVisible(allowed);
    const TransferCentreView view = transferCentreView(m_container.read(transferRequestProvider).has_value(),
                                                       m_container.read(transferVerifiedProvider),
                                                       m_container.read(transferDeliveredProvider));
    m_create->setEnabled(view.canCreate);
    m_sign->setEnabled(view.canSign);
    // Masking is hidden rather than disabled: it appears once there is a request and disappears
    // after delivery, when a change would no longer reach the delivered transfer.
    m_masking->setVisible(view.showsMasking);
    m_masking->setFields(m_container.read(maskedFieldsProvider));
    m_deliver->setEnabled(view.canDeliver);
    m_export->setEnabled(view.canExport);
    m_status->setText(QStringLiteral("Status: ") + view.status);
}

BoundTask<void> TransferScreen::create() {
    // A local reference, so the code after a suspension reaches the container without going
    // through the screen's member.
    ProviderContainer& container = m_container;
    const auto service = container.read(transferDemoServiceProvider);
    auto created =
        service->createTransfer(UniqueId(transfer::demoPropertyId), UniqueId(transfer::givingCompanyId),
                                UniqueId(transfer::receivingCompanyId));
    const TransferRequest request = co_await std::move(created);
    // The bundle is built before the request is published. If that fails, no request is recorded,
    // the status stays "DRAFT" and the create button remains enabled.
    auto bundled = service->buildBundle(request);
    co_await std::move(bundled);
    container.read(transferRequestProvider.notifier())->setState(request);
}

BoundTask<void> TransferScreen::sign() {
    ProviderContainer& container = m_container;
    const std::optional<TransferRequest> request = container.read(transferRequestProvider);
    // The button is disabled without a request, but the step checks for itself before using the
    // optional.
    if (!request)
        co_return;
    const auto service = container.read(transferDemoServiceProvider);
    // Signs for the giver first, then for the receiver, and marks the transfer verified only after
    // both. If the second signature fails, the status stays "PENDING_SIGN" and another press signs
    // for both again.
    auto byGiver = service->sign(*request, UniqueId(transfer::givingCompanyId));
    co_await std::move(byGiver);
    auto byReceiver = service->sign(*request, UniqueId(transfer::receivingCompanyId));
    co_await std::move(byReceiver);
    container.read(transferVerifiedProvider.notifier())->setState(true);
}

BoundTask<void> TransferScreen::deliver() {
    ProviderContainer& container = m_container;
    const std::optional<TransferRequest> request = container.read(transferRequestProvider);
    if (!request)
        co_return;
    const auto service = container.read(transferDemoServiceProvider);
    // The masking has to reach the service before deliver() is called, or the delivery would go
    // ahead without the user's choice. The fields are read once here, so a chip toggled while the
    // step is running is not included.
    auto masked = service->setMaskedFields(request->id, container.read(maskedFieldsProvider));
    co_await std::move(masked);
    auto delivered = service->deliver(*request);
    co_await std::move(delivered);
    // Set last: it closes delivery and hides the masking editor, which must not happen if the
    // service fails.
    container.read(transferDeliveredProvider.notifier())->setState(true);
}

// Needs only a request, so a package can be exported before signing as well as after delivery. It
// sets no provider and can be repeated.
BoundTask<void> TransferScreen::exportBundle() {
    const std::optional<TransferRequest> request = m_container.read(transferRequestProvider);
    if (!request)
        co_return;
    auto exported = m_container.read(transferDemoServiceProvider)->exportBundleZip(*request);
    const QByteArray bytes = co_await std::move(exported);
    auto saved = ExportUtils::shareOrSaveBytes(bytes, this, transferExportFileName(*request));
    co_await std::move(saved);
}

} // namespace vemlok
