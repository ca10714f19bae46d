/*
 * Shows a form for adding a property by hand and writes it to the company's inventory. The
 * constructor makes the fields and buttons; Spara starts save(), which checks the name, builds a
 * record and hands it to saveUnlessTaken. That function does the write without touching the
 * dialog, and its result decides whether the dialog closes, marks the fingerprint field or reports
 * a failure. The m_saving flag and the two buttons change together through setSaving, so that one
 * save runs at a time.
 */
#include "presentation/features/admin/users/property_manager/manual_property_dialog.h"

#include "core/async/bound_task.h"
#include "core/providers/provider_container.h"
#include "core/time/timestamp.h"
#include "presentation/features/search/manual_property_records.h"
#include "presentation/features/search/sheet_parts.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/fitting_scroll_area.h"
#include "presentation/widgets/outliving_work.h"
#include "presentation/widgets/progress_circle.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/text_label.h"
#include "shared/services/property/property_inventory_store.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <stdexcept>

namespace vemlok::property_manager {
namespace {

qint64 nowInMilliseconds() {
    return Timestamp::now().millisecondsSinceEpoch();
}

// Runs to its end whatever becomes of the dialog. Saving under a fingerprint the company has would
// replace that property whole: whether it has one is read just before the write, in the same turn.
// True when the fingerprint was taken and nothing was written.
Task<bool> saveUnlessTaken(std::shared_ptr<PropertyInventoryStore> store, ProviderContainer* container,
                           QString companyId, PropertyWebsiteRecord record) {
    // The callback below writes to this local by reference. It lives in the coroutine's frame,
    // which stays in place while the update is awaited.
    bool taken = false;
    auto saving = store->updateRecord(companyId, record.fingerprint,
                                      [record, &taken](const std::optional<PropertyWebsiteRecord>& latest) {
                                          // The callback sees the stored record at the moment of
                                          // the write, so the answer cannot be outdated by a check
                                          // made earlier in the dialog. Returning no record means
                                          // that nothing is to be written.
                                          taken = latest.has_value();
                                          return taken ? std::nullopt : std::optional(record);
                                      });
    const std::optional<SavedPropertyRecord> saved = co_await std::move(saving);
    if (taken)
        co_return true;
    // A property the backend did not take is not kept on this computer either.
    if (saved && saved->backendFailed) {
        // A refusal for want of a right is thrown on unchanged, so that failureText still gets the
        // original exception. Other backend failures are replaced by one general message.
        if (isRefusedForWantOfRight(saved->backendFailure))
            std::rethrow_exception(saved->backendFailure);
        throw std::runtime_error("servern tog inte emot fastigheten.");
    }
    // Reached neither when the fingerprint was taken nor when the backend failed, so the inventory
    // is not marked for reloading in those cases.
    container->invalidate(propertyInventoryProvider);
    co_return false;
}

// Used both for work that outlives the dialog and for the snack bar in save(), so the user reads
// the same wording either way.
QString saveFailureText(const std::exception_ptr& failure) {
    return QStringLiteral("Kunde inte spara fastighet: ") + failureText(failure);
}

} // namespace

ManualPropertyDialog::ManualPropertyDialog(ProviderContainer& container, QString companyId,
                                           QPointer<QWidget> console, OverlayRoute<bool> route)
    : DialogFrame(QStringLiteral("Lägg till fastighet manuellt"))
    , m_container(container)
    , m_companyId(std::move(companyId))
    , m_console(std::move(console))
    , m_route(std::move(route))
    , m_name(makeFormField(QStringLiteral("Namn *"), QStringLiteral("manualPropertyName")))
    , m_street(makeFormField(QStringLiteral("Adressrad"), QStringLiteral("manualPropertyStreet")))
    , m_postalCode(makeFormField(QStringLiteral("Postnummer"), QStringLiteral("manualPropertyPostalCode")))
    , m_city(makeFormField(QStringLiteral("Stad"), QStringLiteral("manualPropertyCity")))
    , m_fingerprint(makeFormField(QStringLiteral("Fingerprint"), QStringLiteral("manualPropertyFingerprint")))
    , m_source(makeFormField(QStringLiteral("Käll-URL"), QStringLiteral("manualPropertySource")))
    , m_notes(makeNotesField(QStringLiteral("manualPropertyNotes"))) {
    setObjectName(QStringLiteral("manualPropertyDialog"));
    setFixedWidth(520);
    // The field starts with a generated fingerprint that the user may overwrite. It is made from
    // the company and the current time.
    m_fingerprint->setText(generateManualFingerprint(m_companyId, nowInMilliseconds()));
    const int line = m_notes->fontMetrics().lineSpacing();
    // The cap grows with the font: a line spacing of 16 gives 4 * 16 + 24 = 88 pixels. Longer
    // notes scroll inside the field.
    m_notes->setMaximumHeight(4 * line + 24);
    addContent(makeForm());

    m_cancel = addAction(QStringLiteral("Avbryt"));
    m_cancel->setObjectName(QStringLiteral("manualPropertyCancel"));
    // Closing here passes no result, unlike a successful save, which pops true.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_route.pop(); });
    m_save = addAction(QStringLiteral("Spara"), ButtonKind::filled);
    m_save->setObjectName(QStringLiteral("manualPropertySave"));
    connect(m_save, &QPushButton::clicked, this, [this] {
        // save() runs detached, with nobody waiting for it, so this test is what keeps a second
        // click from starting another write beside the first.
        if (!m_saving)
            save().detach();
    });
}

// Places the fields that the constructor's initialiser list has already made; adding them to the
// layouts gives them their parent. The returned scroll area owns the form, so the caller has one
// widget to place.
QWidget* ManualPropertyDialog::makeForm() {
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(12);
    QLabel* company = makeTextLabel(QStringLiteral("Företag: ") + m_companyId, TextStyle::bodySmall);
    company->setObjectName(QStringLiteral("manualPropertyCompany"));
    company->setStyleSheet(QStringLiteral("color: gray;"));
    column->addWidget(company);
    column->addWidget(m_name);
    column->addWidget(m_street);
    column->addLayout(sideBySide(m_postalCode, m_city));
    column->addWidget(withHelperText(m_fingerprint, QStringLiteral("Lämna tomt för att autogenerera")));
    column->addWidget(withHelperText(m_source, QStringLiteral("Valfritt, används för referens")));
    column->addWidget(m_notes);

    // As tall as the form while there is room; the form scrolls in a low window.
    auto* scroll = new FittingScrollArea;
    scroll->setObjectName(QStringLiteral("manualPropertyForm"));
    // The form follows the width of the scroll area, which is why the horizontal scroll bar can be
    // switched off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(form);
    return scroll;
}

// Call it with false on every path that leaves the dialog open; otherwise both buttons stay
// disabled and the user can neither retry nor cancel.
void ManualPropertyDialog::setSaving(bool saving) {
    m_saving = saving;
    m_cancel->setEnabled(!saving);
    m_save->setEnabled(!saving);
    setButtonBusy(m_save, saving, 16, 2);
}

BoundTask<void> ManualPropertyDialog::save() {
    // The name is the one field checked here, before the busy state is set, so this early return
    // has nothing to undo.
    if (m_name->text().trimmed().isEmpty()) {
        m_name->setErrorText(QStringLiteral("Namn krävs"));
        co_return;
    }
    setSaving(true);
    // A QPointer becomes null when its widget is destroyed. The console may close during the
    // write, so the copy is tested again before a message is shown on it.
    const QPointer<QWidget> console = m_console;
    ProviderContainer& container = m_container;
    const QString companyId = m_companyId;
    // The record is built from the fields before the first wait, so what is written is what the
    // form held when Spara was clicked.
    const PropertyWebsiteRecord record = buildManualPropertyRecord(
        companyId,
        {.name = m_name->text(),
         .address = {.street = m_street->text(), .postalCode = m_postalCode->text(), .city = m_city->text()},
         .sourceUrl = m_source->text(),
         .fingerprint = m_fingerprint->text(),
         .notes = m_notes->toPlainText()},
        nowInMilliseconds(), ManualPropertyOrigin::adminConsole);
    const auto store = container.read(propertyInventoryStoreProvider);
    try {
        // The write gets the store, the container and its own copies of the company and the
        // record. It needs nothing from the dialog and can finish after it has closed.
        auto saving =
            outlivingWork<bool>(this, saveUnlessTaken(store, &container, companyId, record), saveFailureText);
        const bool taken = co_await std::move(saving);
        if (taken) {
            // The dialog stays open with its entries, so that another fingerprint can be tried.
            // The message goes on the field because that is what has to change.
            setSaving(false);
            m_fingerprint->setErrorText(
                QStringLiteral("Det finns redan en fastighet med detta fingerprint."));
            co_return;
        }
        // The busy state is left on because the dialog closes here. The value true tells whoever
        // opened the dialog that a property was saved.
        m_route.pop(true);
    } catch (...) {
        // The buttons are released before the message is shown, and the entries are kept, so the
        // user can try again without retyping them.
        setSaving(false);
        if (console)
            showSnackBar(console, saveFailureText(std::current_exception()));
    }
}

} // namespace vemlok::property_manager
