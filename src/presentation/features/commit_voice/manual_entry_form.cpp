/*
 * Builds and runs the form in which an entry is written by hand and published. The constructor
 * makes the widgets once and wires their signals to handlers that change plain members and then
 * call scheduleRender(), and render() copies those members and the providers' values back into the
 * widgets. Property, unit and note are also mirrored into the view model behind
 * commitVoiceViewModelProvider, from which the constructor restores them before it falls back on
 * the session. publish() takes a snapshot of the members as a draft and hands it to a shared
 * publisher, whose hooks report progress and results. Pickers and publishing are coroutines that
 * the form may not outlive, so they test a QPointer before they touch it again.
 */
#include "presentation/features/commit_voice/manual_entry_form.h"

#include "core/async/bound_task.h"
#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "core/providers/widget_ref.h"
#include "domain/entities/commit.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/features/commit/commit_ownership.h"
#include "presentation/features/commit/commit_voice_view_model.h"
#include "presentation/features/commit/latest_commits_provider.h"
#include "presentation/features/commit_voice/entry_form_parts.h"
#include "presentation/features/commit_voice/manual_entry_rules.h"
#include "presentation/features/commit_voice/property_pickers.h"
#include "presentation/features/commit_voice/quick_command_dialogs.h"
#include "presentation/features/search/commit_results_provider.h"
#include "presentation/features/workorders/workorder_visibility.h"
#include "presentation/features/workorders/workorders_providers.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/providers/session_context.h"
#include "presentation/providers/zevivo_vervice_provider.h"
#include "presentation/services/camera_service.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/export_utils.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/attachment_preview_tile.h"
#include "presentation/widgets/camera_panel.h"
#include "presentation/widgets/combo_choices.h"
#include "presentation/widgets/file_drop_zone.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/progress_circle.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/text_label.h"
#include "presentation/widgets/toggle_switch.h"
#include "presentation/widgets/wrap_row.h"
#include "shared/rbac/property_company.h"
#include "shared/services/auth/user_records.h"
#include "shared/services/commit/commit_attachment_store.h"
#include "shared/services/commit/zevivo_vervice.h"
#include "shared/services/compliance/compliance_entry_service.h"
#include "shared/services/prefs/search_prefs.h"
#include "shared/services/property/property_inventory_store.h"
#include "shared/services/quick_commands/quick_commands_provider.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

using namespace std::chrono_literals;

namespace vemlok {
namespace {

using Records = QList<PropertyWebsiteRecord>;

// The value m_propertyText holds while the entry belongs to the whole company and not to one
// property. selectCompanyRegelcenter() writes it and also compares against it, to see that nothing
// is left to do.
const QString companyFingerprint = QString::fromLatin1(companyRegelcenterFingerprint);

// Plain text is forced because QLabel otherwise guesses the format: a property name or error text
// that happens to contain tags would be rendered as rich text instead of shown as written.
QLabel* plainLabel(const QString& text, TextStyle style, QFont::Weight weight = QFont::Normal) {
    QLabel* label = makeTextLabel(text, style, weight);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* mutedLabel(const QString& text) {
    QLabel* label = plainLabel(text, TextStyle::bodySmall);
    label->setStyleSheet(QStringLiteral("color: #5f6368;"));
    return label;
}

// Gives the subtitle of a date tile: the chosen date as year, month and day after the prefix "Valt
// datum: ", or the caller's prompt when no date is set.
QString dateLine(const std::optional<QDate>& date, const QString& unset) {
    return date ? QStringLiteral("Valt datum: ") + date->toString(QStringLiteral("yyyy-MM-dd")) : unset;
}

QDate today() {
    return Timestamp::now().toDateTime().date();
}

} // namespace

// Writes the selection to the session and the view model, then waits until it is saved in the
// search preferences. The strings are taken by value so that the coroutine keeps its own copies
// while suspended; the container is held by reference and must outlive the task. An empty property
// does nothing at all.
Task<void> syncEntrySelection(ProviderContainer& container, QString propertyId,
                              std::optional<QString> unitId) {
    if (propertyId.isEmpty())
        co_return;
    const auto session = container.read(sessionContextProvider.notifier());
    const auto viewModel = container.read(commitVoiceViewModelProvider.notifier());
    session->setProperty(propertyId);
    viewModel->setProperty(propertyId);
    // A missing or empty unit is not written here. Callers that need the view model's unit emptied
    // must therefore call setUnit() themselves, as pickMainProperty() and
    // selectCompanyRegelcenter() do.
    if (unitId && !unitId->isEmpty()) {
        session->setUnit(*unitId);
        viewModel->setUnit(*unitId);
    }
    const auto prefs = container.read(searchPrefsServiceProvider);
    auto saving = prefs->save(propertyId);
    co_await std::move(saving);
}

// The widgets in the initializer list are created without a parent. They get one when a layout
// that belongs to the form takes them up, so a widget added to this list must also be placed in a
// layout below, or nothing would own it.
ManualEntryForm::ManualEntryForm(ProviderContainer& container, QuickCommandActions quickCommands,
                                 QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_ref(std::make_unique<WidgetRef>(container, this))
    , m_quickCommandActions(std::move(quickCommands))
    , m_propertyTile(new PropertySelectionTile)
    , m_extraButton(makeButton(ButtonKind::outlined, QStringLiteral("Lägg till fler fastigheter")))
    , m_extraChips(new WrapRow)
    , m_lockNote(mutedLabel(QStringLiteral("Din vy är låst till en fastighet av administratören.")))
    , m_selector(new CategorySelector)
    , m_customTitleBox(new QWidget)
    , m_customTitle(new TextField(QStringLiteral("Anpassad titel")))
    , m_categoryPartsHost(new QWidget)
    , m_note(new QPlainTextEdit)
    , m_attachmentsBox(new QWidget)
    , m_attachmentsTitle(plainLabel(QString(), TextStyle::titleSmall, QFont::DemiBold))
    , m_intervalLine(plainLabel(QString(), TextStyle::bodyMedium))
    , m_lastDoneTile(new DateChoiceTile(QStringLiteral("Senast utförd")))
    , m_nextDueTile(new DateChoiceTile(QStringLiteral("Senast ska utföras")))
    , m_switch(new ToggleSwitch)
    , m_switchTitle(plainLabel(QString(), TextStyle::titleSmall))
    , m_switchSubtitle(mutedLabel(QString()))
    , m_updateExistingBox(new QWidget)
    , m_updateExistingCheck(new QCheckBox(QStringLiteral("Uppdatera befintlig post i Zezavovazar")))
    , m_assigneeBox(new QWidget)
    , m_assigneeLoading(plainLabel(QStringLiteral("Laddar personer…"), TextStyle::bodyMedium))
    , m_assigneeError(mutedLabel(QString()))
    , m_assigneeFieldBox(new QWidget)
    , m_assigneeField(new QComboBox)
    , m_publishProgress(new QWidget)
    , m_publishProgressText(plainLabel(QString(), TextStyle::bodyMedium))
    , m_publishButton(makeButton(ButtonKind::filled, QStringLiteral("Publicera"))) {
    setObjectName(QStringLiteral("manualEntryForm"));

    // The note, property and unit come back from the entry being written, else from the session.
    const CommitVoiceState draft = m_ref->read(commitVoiceViewModelProvider);
    const SessionContextState session = m_ref->read(sessionContextProvider);
    // An id in the draft wins even when it is an empty string; the session is asked only when the
    // draft holds no id. An entry whose unit was deliberately emptied thus does not get the
    // session's unit back.
    m_propertyText = draft.propertyId ? *draft.propertyId : session.propertyId.value_or(QString());
    m_unitText = draft.unitId ? *draft.unitId : session.unitId.value_or(QString());

    // The hooks below can run after the form is gone, since a publish goes on without it. They
    // hold this QPointer, which turns null when the form is destroyed, and never a bare this.
    QPointer<ManualEntryForm> guard(this);
    ManualEntryServices services{.commits = m_ref->read(zevivoVerviceProvider),
                                 .attachments = m_ref->read(commitAttachmentStoreProvider),
                                 .compliance = m_ref->read(complianceEntryServiceProvider),
                                 .inventory = m_ref->read(propertyInventoryStoreProvider),
                                 .visibleRecords = {},
                                 .clock = &Clock::current(),
                                 .unfinished = m_ref->read(unfinishedManualEntryProvider)};
    // A plain pointer to the container, used by hooks that must work without the form. The
    // container therefore has to outlive the publisher and its running tasks.
    ProviderContainer* owner = &container;
    // Reads the inventory as a future when the publisher asks for it, so the publisher can wait
    // for records that are still loading. visibleRecords() of the form instead takes what is there
    // at that moment.
    services.visibleRecords = [owner] { return owner->read(propertyInventoryProvider.future()); };
    ManualEntryPublisherHooks hooks;
    hooks.isShown = [guard] { return !guard.isNull(); };
    // A publish that ends after the form was left tells its outcome where the user is now.
    hooks.showMessage = [guard, pressed = m_pressed](const QString& text) {
        // While the form exists the message is shown on it. Otherwise it goes to the host that
        // publish() stored in m_pressed, and if there is none the message is dropped.
        if (guard)
            showSnackBar(guard, text, 4s);
        else if (pressed->messageHost)
            pressed->messageHost->showMessage(text, 4s);
    };
    hooks.sync = [owner](QString propertyId, std::optional<QString> unitId) {
        return syncEntrySelection(*owner, std::move(propertyId), std::move(unitId));
    };
    hooks.inventoryChanged = [owner] { owner->invalidate(propertyInventoryProvider); };
    hooks.commitStored = [owner, pressed = m_pressed](const Commit& stored) {
        // The note is published: kept, it would come back in the next form and be stored twice. A note
        // changed since the press is the user's next entry and stays.
        const auto viewModel = owner->read(commitVoiceViewModelProvider.notifier());
        // Compared with the trimmed note stored by publish(). With "Filter bytt" published and
        // "Filter bytt igen" now in the view model, the two differ and the newer text is kept.
        if (viewModel->state().transcript() == pressed->note)
            viewModel->setTranscript(QString());
        // The lists of commits are invalidated so that they are read anew and include the stored
        // one. This goes through the container, as it must happen whether or not the form is still
        // open.
        owner->invalidate(latestZevivovProvider);
        owner->invalidate(commitResultsProvider);
        owner->read(commitOwnershipProvider.notifier())->add(stored.id.value());
    };
    hooks.clearForm = [guard]() -> Task<void> {
        // With the form gone there is nothing to clear, but the publisher still needs a task to
        // wait for, so it gets one that is already finished.
        if (guard)
            return guard->clearAfterPublish();
        return makeReadyTask();
    };
    hooks.runningChanged = [guard](bool running) {
        if (!guard)
            return;
        // The flag is kept beside the button's state because render() sets the button again from
        // m_publishing; without it, a render in the middle of a publish would enable the button.
        guard->m_publishing = running;
        guard->m_publishButton->setEnabled(!running);
        guard->m_publishProgress->setVisible(running);
        if (!running)
            guard->m_publishProgressText->clear();
    };
    hooks.progress = [guard](const QString& step) {
        if (guard)
            guard->m_publishProgressText->setText(step);
    };
    // Held by a shared pointer so that a coroutine can keep its own copy across a wait, as
    // selectCompanyRegelcenter() does, and the publisher does not vanish together with the form.
    m_publisher = std::make_shared<ManualEntryPublisher>(std::move(services), std::move(hooks));

    // The order of the addWidget() calls from here on is the order on screen, top to bottom.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 32);
    layout->setSpacing(12);
    layout->addWidget(plainLabel(QStringLiteral("Ny åtgärd"), TextStyle::headlineSmall, QFont::DemiBold));
    layout->addWidget(m_propertyTile);
    connect(m_propertyTile, &PropertySelectionTile::pickRequested, this,
            [this] { pickMainProperty().detach(); });
    m_extraButton->setObjectName(QStringLiteral("extraPropertiesButton"));
    m_extraButton->setIcon(materialIcon(QStringLiteral("add_home_work"), QColor(0x44, 0x47, 0x46)));
    layout->addWidget(m_extraButton);
    connect(m_extraButton, &QPushButton::clicked, this, [this] { pickExtraProperties().detach(); });
    m_extraChips->setObjectName(QStringLiteral("extraPropertyChips"));
    layout->addWidget(m_extraChips);
    m_lockNote->setObjectName(QStringLiteral("lockNote"));
    layout->addWidget(m_lockNote);

    layout->addWidget(plainLabel(QStringLiteral("Åtgärdstyp"), TextStyle::titleMedium, QFont::DemiBold));
    layout->addWidget(m_selector);
    connect(m_selector, &CategorySelector::searchTextChanged, this,
            [this](const QString& text) { m_categorySearchText = text; });
    connect(m_selector, &CategorySelector::categoryChosen, this, &ManualEntryForm::chooseCategory);
    // Without actions of its own, the form maintains the company's quick commands in its dialogs.
    if (!m_quickCommandActions.create)
        m_quickCommandActions.create = [this](const QStringList& groupTitles) {
            openCompanyQuickCommandEditor(this, m_container, std::nullopt, groupTitles).detach();
        };
    if (!m_quickCommandActions.manage)
        m_quickCommandActions.manage = [this] {
            // The records and group titles are read when the button is pressed, not when this
            // function object is made, so the manager opens with what the latest quick-command
            // callback stored.
            openQuickCommandManager(this, m_container, m_quickCommandRecords, m_categories.editorGroupTitles)
                .detach();
        };
    connect(m_selector, &CategorySelector::newQuickCommandRequested, this, [this] {
        if (m_quickCommandActions.create)
            m_quickCommandActions.create(m_categories.editorGroupTitles);
    });
    connect(m_selector, &CategorySelector::manageQuickCommandsRequested, this, [this] {
        if (m_quickCommandActions.manage)
            m_quickCommandActions.manage();
    });

    m_customTitleBox->setObjectName(QStringLiteral("customTitleBox"));
    m_customTitle->setObjectName(QStringLiteral("customTitleField"));
    auto* customLayout = new QVBoxLayout(m_customTitleBox);
    customLayout->setContentsMargins(0, 0, 0, 0);
    customLayout->addWidget(m_customTitle);
    customLayout->addWidget(
        mutedLabel(QStringLiteral("Ange vad åtgärden ska heta i commit och Zezavovazar")));
    layout->addWidget(m_customTitleBox);

    m_categoryPartsHost->setObjectName(QStringLiteral("categoryParts"));
    auto* partsLayout = new QVBoxLayout(m_categoryPartsHost);
    partsLayout->setContentsMargins(0, 0, 0, 0);
    partsLayout->setSpacing(8);
    layout->addWidget(m_categoryPartsHost);

    layout->addWidget(plainLabel(QStringLiteral("Åtgärdstext"), TextStyle::labelLarge));
    m_note->setObjectName(QStringLiteral("noteField"));
    m_note->setPlaceholderText(QStringLiteral("Beskriv vad som är gjort eller ska göras"));
    // Room for eight lines of the current font plus 16 pixels for the frame and margins: a line
    // spacing of 17 gives 8 * 17 + 16 = 152 pixels.
    m_note->setFixedHeight(m_note->fontMetrics().lineSpacing() * 8 + 16);
    // The text is restored before textChanged is connected, so filling in the draft is not written
    // back to the view model as if the user had typed it.
    m_note->setPlainText(draft.transcript());
    connect(m_note, &QPlainTextEdit::textChanged, this, [this] {
        m_ref->read(commitVoiceViewModelProvider.notifier())->setTranscript(m_note->toPlainText());
    });
    layout->addWidget(m_note);

    auto* attachButtons = new WrapRow;
    QPushButton* pickFiles = makeButton(ButtonKind::outlined, QStringLiteral("Bifoga filer"));
    pickFiles->setObjectName(QStringLiteral("attachFilesButton"));
    pickFiles->setIcon(materialIcon(QStringLiteral("attach_file"), QColor(0x44, 0x47, 0x46)));
    connect(pickFiles, &QPushButton::clicked, this, [this] { pickAttachments({}).detach(); });
    attachButtons->add(pickFiles);
    QPushButton* pickImage = makeButton(ButtonKind::outlined, QStringLiteral("Bifoga bild"));
    pickImage->setObjectName(QStringLiteral("attachImageButton"));
    pickImage->setIcon(materialIcon(QStringLiteral("image"), QColor(0x44, 0x47, 0x46)));
    connect(pickImage, &QPushButton::clicked, this, [this] {
        pickAttachments({QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                         QStringLiteral("heic"), QStringLiteral("webp")})
            .detach();
    });
    attachButtons->add(pickImage);
    QPushButton* takePicture = makeButton(ButtonKind::outlined, QStringLiteral("Ta kort"));
    takePicture->setObjectName(QStringLiteral("startCameraButton"));
    takePicture->setIcon(materialIcon(QStringLiteral("photo_camera"), QColor(0x44, 0x47, 0x46)));
    // m_cameraPanel is created further down. The lambda reads the member only when the button is
    // clicked, by which time the constructor has set it.
    connect(takePicture, &QPushButton::clicked, this, [this] { m_cameraPanel->start().detach(); });
    attachButtons->add(takePicture);
    auto* dropZone = new FileDropZone(attachButtons, [this](const QList<DroppedFile>& files) {
        QList<CommitAttachment> added;
        // A dropped file enters the list in the same shape as a picked one, with a name and a
        // local path, so the two are handled alike from here on.
        for (const DroppedFile& file : files)
            added.append({.name = file.name(), .localPath = file.path()});
        addAttachments(added);
    });
    dropZone->setObjectName(QStringLiteral("attachmentDropZone"));
    layout->addWidget(dropZone);
    m_cameraPanel = new CameraPanel(m_ref->read(cameraServiceProvider));
    connect(m_cameraPanel, &CameraPanel::photoTaken, this, [this](const QString& name, const QString& path) {
        addAttachments({{.name = name, .localPath = path}});
    });
    layout->addWidget(m_cameraPanel);
    m_attachmentsBox->setObjectName(QStringLiteral("attachmentsBox"));
    auto* attachmentsLayout = new QVBoxLayout(m_attachmentsBox);
    attachmentsLayout->setContentsMargins(0, 0, 0, 0);
    attachmentsLayout->setSpacing(8);
    m_attachmentsTitle->setObjectName(QStringLiteral("attachmentsTitle"));
    attachmentsLayout->addWidget(m_attachmentsTitle);
    // Hidden by hand, because renderAttachments() returns early as long as the list equals the one
    // rendered last. With both empty at the start it would never reach its own setVisible() call,
    // and an empty title would show.
    m_attachmentsBox->hide();
    layout->addWidget(m_attachmentsBox);

    layout->addWidget(
        plainLabel(QStringLiteral("Datum för åtgärden"), TextStyle::titleMedium, QFont::DemiBold));
    layout->addWidget(
        mutedLabel(QStringLiteral("Du kan välja när åtgärden senast utfördes, när den senast ska utföras, "
                                  "eller båda. Om båda anges används "
                                  "intervallet mellan datumen som standardpåminnelse i Zezavovazar.")));
    m_intervalLine->setObjectName(QStringLiteral("intervalLine"));
    layout->addWidget(m_intervalLine);
    m_lastDoneTile->setObjectName(QStringLiteral("lastDoneTile"));
    m_nextDueTile->setObjectName(QStringLiteral("nextDueTile"));
    layout->addWidget(m_lastDoneTile);
    layout->addWidget(m_nextDueTile);
    connect(m_lastDoneTile, &DateChoiceTile::tapped, this, [this] { pickDate(Which::lastDone).detach(); });
    connect(m_nextDueTile, &DateChoiceTile::tapped, this, [this] { pickDate(Which::nextDue).detach(); });
    connect(m_lastDoneTile, &DateChoiceTile::clearRequested, this, [this] {
        // Clearing a date leaves m_regelcenterSwitch as it is, unlike picking one, which turns it
        // on.
        m_lastDone.reset();
        scheduleRender();
    });
    connect(m_nextDueTile, &DateChoiceTile::clearRequested, this, [this] {
        m_nextDue.reset();
        scheduleRender();
    });

    m_switch->setObjectName(QStringLiteral("regelcenterSwitch"));
    m_switchTitle->setObjectName(QStringLiteral("regelcenterSwitchTitle"));
    m_switchSubtitle->setObjectName(QStringLiteral("regelcenterSwitchSubtitle"));
    connect(m_switch, &ToggleSwitch::clicked, this, [this](bool checked) {
        // The choice is stored and not acted on here; the next render passes it to
        // manualEntryFlags(), which works out the titles, the checked state and the visible parts
        // that follow from it.
        m_regelcenterSwitch = checked;
        scheduleRender();
    });
    auto* switchText = new QVBoxLayout;
    switchText->addWidget(m_switchTitle);
    switchText->addWidget(m_switchSubtitle);
    auto* switchRow = new QHBoxLayout;
    switchRow->addLayout(switchText, 1);
    switchRow->addWidget(m_switch);
    layout->addLayout(switchRow);

    m_updateExistingBox->setObjectName(QStringLiteral("updateExistingBox"));
    m_updateExistingCheck->setObjectName(QStringLiteral("updateExistingCheck"));
    // render() sets this box from m_updateExisting. That does not loop back, since toggled is
    // emitted only when the state really changes.
    connect(m_updateExistingCheck, &QCheckBox::toggled, this,
            [this](bool checked) { m_updateExisting = checked; });
    auto* updateLayout = new QVBoxLayout(m_updateExistingBox);
    updateLayout->setContentsMargins(0, 0, 0, 0);
    updateLayout->addWidget(m_updateExistingCheck);
    updateLayout->addWidget(mutedLabel(QStringLiteral("Skapar ingen ny post om en redan finns för samma "
                                                      "kontroll – den befintliga uppdateras istället. Finns "
                                                      "ingen post skapas en ny.")));
    layout->addWidget(m_updateExistingBox);

    m_assigneeBox->setObjectName(QStringLiteral("assigneeBox"));
    m_assigneeLoading->setObjectName(QStringLiteral("assigneeLoading"));
    m_assigneeError->setObjectName(QStringLiteral("assigneeError"));
    m_assigneeField->setObjectName(QStringLiteral("assigneeField"));
    auto* loadingRow = new QHBoxLayout;
    loadingRow->addWidget(new ProgressCircle(16, 2));
    loadingRow->addWidget(m_assigneeLoading, 1);
    auto* fieldLayout = new QVBoxLayout(m_assigneeFieldBox);
    fieldLayout->setContentsMargins(0, 0, 0, 0);
    fieldLayout->addWidget(plainLabel(QStringLiteral("Tilldela till (valfri)"), TextStyle::labelLarge));
    fieldLayout->addWidget(m_assigneeField);
    fieldLayout->addWidget(
        mutedLabel(QStringLiteral("Blir ansvarig när arbetsuppgift skapas/återskapas från Zezavovazar.")));
    auto* assigneeLayout = new QVBoxLayout(m_assigneeBox);
    assigneeLayout->setContentsMargins(0, 0, 0, 0);
    auto* loadingBox = new QWidget;
    // renderAssignee() finds this box by its object name and uses the result without a null test,
    // so the two strings must stay the same.
    loadingBox->setObjectName(QStringLiteral("assigneeLoadingBox"));
    loadingBox->setLayout(loadingRow);
    assigneeLayout->addWidget(loadingBox);
    assigneeLayout->addWidget(m_assigneeError);
    assigneeLayout->addWidget(m_assigneeFieldBox);
    connect(m_assigneeField, &QComboBox::activated, this, [this](int index) {
        // The first choice, "Otilldelad", carries a null QVariant, which becomes an empty optional
        // here; the others carry a user id. The signal is activated, which comes from the user's
        // own choice, so filling the list in renderAssignee() does not overwrite m_assigneeId.
        const QVariant id = m_assigneeField->itemData(index);
        m_assigneeId = id.isNull() ? std::nullopt : std::optional(id.toString());
    });
    layout->addWidget(m_assigneeBox);

    // While publishing, its step shows right above the button that was pressed.
    m_publishProgress->setObjectName(QStringLiteral("publishProgress"));
    m_publishProgressText->setObjectName(QStringLiteral("publishProgressText"));
    auto* progressRow = new QHBoxLayout(m_publishProgress);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->addWidget(new ProgressCircle(16, 2));
    progressRow->addWidget(m_publishProgressText, 1);
    // Shown and hidden by the runningChanged hook alone; render() does not touch it, so it has to
    // start hidden here.
    m_publishProgress->hide();
    layout->addWidget(m_publishProgress);
    m_publishButton->setObjectName(QStringLiteral("publishButton"));
    m_publishButton->setIcon(materialIcon(QStringLiteral("send"), Qt::white));
    connect(m_publishButton, &QPushButton::clicked, this, &ManualEntryForm::publish);
    layout->addWidget(m_publishButton);
    layout->addStretch();

    const auto rerender = [this](const auto&) { scheduleRender(); };
    m_ref->listen(propertyInventoryProvider, rerender);
    // A change of account or role may also change the company. The subscription is checked first,
    // so that the render that follows works with the categories of the right company.
    m_ref->listen(rbacProvider, [this](const auto&) {
        resubscribeQuickCommands();
        scheduleRender();
    });
    m_ref->listen(assignableUsersProvider, rerender);
    // A publish of this note that an earlier form started has emptied it: so does this form.
    m_ref->listen(commitVoiceViewModelProvider, [this](const CommitVoiceState& state) {
        // Clearing the field emits textChanged, which writes an empty transcript and may bring us
        // back here; by then the field is blank and the test stops it. The test trims the text, so
        // blanks typed before the first word are not wiped while the transcript is still empty.
        if (state.transcriptParts.isEmpty() && !m_note->toPlainText().trimmed().isEmpty())
            m_note->clear();
    });
    // This comes before the first render: the listener is asked to fire at once, so the selector
    // gets its categories in that render and not in a later one.
    resubscribeQuickCommands();
    render();
}

// Defined here, where the header of WidgetRef is included: destroying the unique_ptr that holds it
// needs the complete type.
ManualEntryForm::~ManualEntryForm() = default;

// Follows the quick commands of the account's current company. It is called on every change of
// rbacProvider, so it returns when the company is the same; otherwise each such change would
// subscribe again and rebuild the categories.
void ManualEntryForm::resubscribeQuickCommands() {
    const QString companyId = m_ref->read(rbacProvider)->companyId;
    if (m_quickCommandsCompany == companyId)
        return;
    m_quickCommandsCompany = companyId;
    // Assigning the new subscription replaces the one held for the former company, so that its
    // changes no longer reach m_categories.
    m_quickCommandsSubscription = m_container.listen(
        quickCommandsProvider(companyId),
        [this](const AsyncValue<QList<QuickCommandRecord>>& value) {
            // Loading counts only while there is no value to show. A reload that still carries the
            // old list keeps the buttons usable and shows no spinner.
            m_quickCommandsLoading = value.isLoading() && !value.hasValue();
            const QList<QuickCommandRecord> records =
                value.hasValue() ? value.value() : QList<QuickCommandRecord>();
            m_hasQuickCommands = !records.isEmpty();
            m_quickCommandRecords = records;
            // Rebuilt in full from the new records. Without a value, after an error for instance,
            // it is built from an empty list. The selection is kept as an id, so
            // selectedCategory() finds the edited version of a category or nothing if it has gone.
            m_categories = entryFormCategories(records);
            scheduleRender();
        },
        ListenOptions{.fireImmediately = true});
}

void ManualEntryForm::setLockedPropertyId(const std::optional<QString>& lockedPropertyId) {
    m_lockedPropertyId = lockedPropertyId;
    scheduleRender();
}

// Gathers the changes of one event into a single render: if a handler calls this three times, the
// first call queues the timer and the other two return. The delay also lets a handler finish
// before render() deletes the widget that called it, such as the remove button of a chip. With the
// form as its context, the timer is dropped if the form is destroyed first.
void ManualEntryForm::scheduleRender() {
    if (std::exchange(m_renderQueued, true))
        return;
    QTimer::singleShot(0, this, [this] {
        // Reset before the render and not after it, so that a change made while rendering can
        // queue the next one.
        m_renderQueued = false;
        render();
    });
}

// Gives an empty list while the inventory has no value yet. Callers can't tell that from an
// inventory without properties, and render() disables the button for extra properties in both
// cases.
Records ManualEntryForm::visibleRecords() {
    const auto inventory = m_ref->read(propertyInventoryProvider);
    return inventory.hasValue() ? inventory.value() : Records();
}

// A record that was picked is returned as it is, without a look in the inventory, so it also works
// when the list does not hold it yet. Only without one is the property text matched against the
// fingerprints.
std::optional<PropertyWebsiteRecord> ManualEntryForm::currentRecord(const Records& records) const {
    if (m_selectedRecord)
        return m_selectedRecord;
    return findRecordByFingerprint(records, m_propertyText.trimmed());
}

// Offers filingCompanyId() both the company of the record, empty without one, and that of the
// account. render() and publish() both go through here, so the persons offered and the published
// entry rest on the same company.
QString ManualEntryForm::entryCompanyId(const std::optional<PropertyWebsiteRecord>& record) const {
    return filingCompanyId(record ? record->companyId : QString(), m_ref->read(rbacProvider)->companyId);
}

std::optional<CommitCategory> ManualEntryForm::selectedCategory() const {
    return categoryById(m_categories.categories, m_selectedCategoryId);
}

// Brings the widgets in line with the members. Parts that are costly to build, such as chips,
// tiles and the category card, are rebuilt only when what they show has changed; the rest is
// simply set again. Apart from the constructor's first call, go through scheduleRender() rather
// than calling this from a handler.
void ManualEntryForm::render() {
    const Records records = visibleRecords();
    std::optional<PropertyWebsiteRecord> current = currentRecord(records);
    const std::optional<CommitCategory> category = selectedCategory();
    const ManualEntryFlags flags = manualEntryFlags(category, m_lockedPropertyId, m_regelcenterSwitch);

    if (flags.locked) {
        // The lock is dereferenced without a test, so manualEntryFlags() may report locked only
        // when m_lockedPropertyId has a value.
        const QString locked = m_lockedPropertyId->trimmed();
        if (m_propertyText.trimmed() != locked)
            m_propertyText = locked;
        if (!current)
            current = findRecordByFingerprint(records, locked);
        // The selection is stored once, not on each render. The flag is armed again by a render
        // without a lock.
        if (!m_lockedApplied) {
            m_lockedApplied = true;
            const std::optional<QString> unit = current ? recordUnitValue(*current) : std::nullopt;
            if (unit)
                m_unitText = *unit;
            // Put off until this render is over, since it changes providers that the form itself
            // listens to. The id and unit are captured by value because the locals are gone by
            // then.
            QTimer::singleShot(0, this, [this, locked, unit] {
                const auto viewModel = m_ref->read(commitVoiceViewModelProvider.notifier());
                viewModel->setProperty(locked);
                if (unit)
                    viewModel->setUnit(*unit);
                syncEntrySelection(m_container, locked, unit).detach();
            });
        }
    } else {
        m_lockedApplied = false;
    }

    // Under a lock the tile is still filled in but not enabled, so the property is shown without
    // offering another choice.
    m_propertyTile->setState(current, m_propertyText.trimmed(), !flags.locked, !records.isEmpty(), true);
    m_extraButton->setVisible(flags.showExtraProperties);
    m_extraButton->setEnabled(!records.isEmpty());
    m_extraButton->setText(m_extraProperties.isEmpty() ? QStringLiteral("Lägg till fler fastigheter")
                                                       : QStringLiteral("Ändra extra fastigheter"));
    renderExtraChips();
    renderAttachments();
    m_extraChips->setVisible(flags.showExtraProperties && !m_extraProperties.isEmpty());
    m_lockNote->setVisible(flags.locked);

    const RbacContextPtr rbac = m_ref->read(rbacProvider);
    m_selector->setCategories(m_categories.categories, m_categories.groups);
    m_selector->setSelectedId(m_selectedCategoryId);
    m_selector->setAdminState(rbac->role == Role::admin, m_hasQuickCommands, m_quickCommandsLoading);

    // The category with the id "ovrigt" is the one that takes a title of its own. chooseCategory()
    // tests for the same id and empties the field when another is chosen, so no hidden title is
    // published.
    m_customTitleBox->setVisible(m_selectedCategoryId == QStringLiteral("ovrigt"));
    // Compared by value: an edited quick command keeps its id but changes what its card tells.
    if (!m_categoryPartsRendered || category != m_renderedCategory) {
        m_categoryPartsRendered = true;
        m_renderedCategory = category;
        renderCategoryParts(category);
    }
    // The index is looked up from the level stored as item data, since position and level are
    // different numbers. Setting it does not emit activated, so a level that is merely shown is
    // not stored as the user's choice.
    if (m_points && category)
        m_points->setCurrentIndex(m_points->findData(shownPoints(*category, m_selectedPoints)));

    const std::optional<QString> interval = formIntervalLine(m_lastDone, m_nextDue);
    m_intervalLine->setVisible(interval.has_value());
    m_intervalLine->setText(interval.value_or(QString()));
    m_lastDoneTile->setState(dateLine(m_lastDone, QStringLiteral("Välj datum då uppgiften slutfördes")),
                             m_lastDone.has_value(), m_lastDone.has_value());
    m_nextDueTile->setState(dateLine(m_nextDue, QStringLiteral("Välj sista datum för att göra klart")),
                            m_nextDue.has_value(), m_nextDue.has_value());

    m_switchTitle->setText(flags.switchTitle);
    m_switchSubtitle->setText(flags.switchSubtitle);
    // Shows the answer of the flags and not m_regelcenterSwitch itself, as the category can decide
    // the state. Only where the switch is optional can the user move it.
    m_switch->setChecked(flags.switchChecked);
    m_switch->setEnabled(flags.optionalRegelcenter);
    m_updateExistingBox->setVisible(flags.showUpdateExisting);
    m_updateExistingCheck->setChecked(m_updateExisting);
    renderAssignee(flags.showAssignee, entryCompanyId(current));
    m_publishButton->setEnabled(!m_publishing);
}

// Empties the host and builds the details card and, where the category has point levels, the
// points field. Widgets are deleted at once, so this must not run inside a signal from one of
// them. The cast relies on the QVBoxLayout that the constructor gave the host.
void ManualEntryForm::renderCategoryParts(const std::optional<CommitCategory>& category) {
    auto* layout = static_cast<QVBoxLayout*>(m_categoryPartsHost->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        // A layout item does not own its widget, so both have to be deleted.
        delete item->widget();
        delete item;
    }
    // The combo box was deleted with its section. render() tests this pointer before using it, so
    // it must not keep the old address when the new category has no points.
    m_points = nullptr;
    m_categoryPartsHost->setVisible(category.has_value());
    if (!category)
        return;
    layout->addWidget(makeCategoryDetailsCard(*category));
    const QList<int> levels = pointLevels(*category);
    if (levels.isEmpty())
        return;
    auto* points = new QWidget;
    points->setObjectName(QStringLiteral("pointsSection"));
    auto* column = new QVBoxLayout(points);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(plainLabel(QStringLiteral("Poäng"), TextStyle::titleSmall, QFont::DemiBold));
    // maxPoints is dereferenced without a test: pointLevels() may give levels only for a category
    // that has a maximum.
    column->addWidget(mutedLabel(pointsHelpText(*category->maxPoints)));
    column->addWidget(plainLabel(QStringLiteral("Antal poäng"), TextStyle::labelLarge));
    m_points = new QComboBox;
    m_points->setObjectName(QStringLiteral("pointsField"));
    for (int level : levels)
        m_points->addItem(QStringLiteral("%1 poäng").arg(level), level);
    // Nothing needs rendering here, as the box already shows the choice. The level is taken from
    // the item data, not from the index.
    connect(m_points, &QComboBox::activated, this,
            [this](int index) { m_selectedPoints = m_points->itemData(index).toInt(); });
    column->addWidget(m_points);
    layout->addWidget(points);
}

// Shows one of three states: loading, error or the field with persons. The field is filled again
// on each call, because the list depends on the company and the property, which may both have
// changed.
void ManualEntryForm::renderAssignee(bool show, const QString& companyId) {
    m_assigneeBox->setVisible(show);
    if (!show)
        return;
    const AsyncValue<QList<AuthUserRecord>> users = m_ref->read(assignableUsersProvider);
    // A value counts as loaded even if a later reload failed, so the persons known so far stay
    // available and the error shows only when there is nothing else.
    const bool loaded = users.hasValue();
    m_assigneeBox->findChild<QWidget*>(QStringLiteral("assigneeLoadingBox"))
        ->setVisible(!loaded && !users.hasError());
    m_assigneeError->setVisible(!loaded && users.hasError());
    m_assigneeFieldBox->setVisible(loaded);
    if (users.hasError() && !loaded) {
        m_assigneeError->setText(QStringLiteral("Kunde inte läsa personer att tilldela: ") +
                                 failureText(users.error()));
        return;
    }
    if (!loaded)
        return;
    // Offered are those who would see the entry's orders on the chosen property and may complete them.
    const QList<AuthUserRecord> list = workorderAssignees(users.value(), companyId, m_propertyText.trimmed());
    // The chosen person may be missing from the list after a change of property. The choice is
    // then dropped after this render, and a new one is queued, instead of changing the state while
    // it is being shown.
    if (m_assigneeId &&
        std::ranges::none_of(list, [&](const AuthUserRecord& user) { return user.id() == *m_assigneeId; }))
        QTimer::singleShot(0, this, [this] {
            m_assigneeId.reset();
            scheduleRender();
        });
    QList<ComboChoice> choices{{QStringLiteral("Otilldelad"), QVariant()}};
    // Long names are cut to 480 pixels. The choice is made by the id in the item data, so two
    // names that look alike once cut are still told apart.
    for (const AuthUserRecord& user : list)
        choices.append({m_assigneeField->fontMetrics().elidedText(userDisplayName(user), Qt::ElideRight, 480),
                        user.id()});
    // Signals are held back while the choices are replaced, as the current index moves about on
    // the way and does not express a choice.
    const QSignalBlocker blocker(m_assigneeField);
    setChoices(*m_assigneeField, choices);
    const int index = m_assigneeId ? m_assigneeField->findData(*m_assigneeId) : 0;
    // findData() gives -1 for a person who is not offered; the field then shows the first item,
    // "Otilldelad", until the queued render has dropped the id.
    m_assigneeField->setCurrentIndex(index < 0 ? 0 : index);
}

// Takes a new choice, or none when the id is empty. The dependent members are set at once and
// rendered later; for a category of company scope, the change of property then goes on by itself
// in selectCompanyRegelcenter().
void ManualEntryForm::chooseCategory(const std::optional<QString>& id) {
    const std::optional<CommitCategory> category = categoryById(m_categories.categories, id);
    m_selectedCategoryId = id;
    // Each newly chosen category starts with the switch on, even if it was turned off for the one
    // before. Dropping the choice leaves the switch alone.
    if (id)
        m_regelcenterSwitch = true;
    if (id != QStringLiteral("ovrigt"))
        m_customTitle->setText(QString());
    // Points are kept only where there is something to choose between. A maximum of 3 without a
    // preset gives 1, a preset of 2 gives 2, and a maximum of 1 or none leaves the points unset.
    m_selectedPoints = category && category->maxPoints.value_or(0) >= 2
                           ? std::optional(category->points.value_or(1))
                           : std::nullopt;
    // The suggested text replaces the whole note, including what the user has written. A category
    // without a suggestion leaves the note alone.
    if (category && category->suggestedNote) {
        m_note->setPlainText(*category->suggestedNote);
        m_ref->read(commitVoiceViewModelProvider.notifier())->setTranscript(*category->suggestedNote);
    }
    scheduleRender();
    if (category && category->companyScope) {
        // An entry for the whole company has no extra properties. They are cleared here so that
        // they do not linger while the company's record is being fetched, and even if that fails.
        m_extraProperties.clear();
        selectCompanyRegelcenter(visibleRecords()).detach();
    }
}

// Moves the entry to the record of the whole company, which the publisher finds or creates. Until
// that record has arrived nothing is changed, so without a company id or after a failure the
// property chosen before stays in place.
BoundTask<void> ManualEntryForm::selectCompanyRegelcenter(Records records) {
    if (m_propertyText.trimmed() == companyFingerprint)
        co_return;
    const QString companyId = m_ref->read(rbacProvider)->companyId.trimmed();
    if (companyId.isEmpty())
        co_return;
    QPointer<ManualEntryForm> guard(this);
    // A copy of the shared pointer, so that the publisher exists until the wait is over even if
    // the form is closed meanwhile.
    const auto publisher = m_publisher;
    std::optional<PropertyWebsiteRecord> record;
    try {
        auto ensuring = publisher->ensureCompanyRegelcenterRecord(companyId, std::move(records));
        record = co_await std::move(ensuring);
    } catch (...) {
        // The category stays chosen and no message is shown; only the change of property is left
        // out.
        co_return;
    }
    if (!guard || !record)
        co_return;
    m_selectedRecord = record;
    // Cleared a second time, since the user may have added extra properties during the wait.
    m_extraProperties.clear();
    m_propertyText = companyFingerprint;
    m_unitText.clear();
    scheduleRender();
    const auto viewModel = m_ref->read(commitVoiceViewModelProvider.notifier());
    viewModel->setProperty(companyFingerprint);
    // The unit of the former property must not follow along. It is emptied here because
    // syncEntrySelection() gets no unit below and then leaves the unit as it is.
    viewModel->setUnit(QString());
    auto syncing = syncEntrySelection(m_container, companyFingerprint, std::nullopt);
    co_await std::move(syncing);
}

void ManualEntryForm::renderExtraChips() {
    QStringList ids;
    for (const PropertyWebsiteRecord& record : m_extraProperties)
        ids.append(record.fingerprint);
    // Compared by fingerprint in list order, so renders that don't touch the extra properties keep
    // their chips.
    if (ids == m_renderedExtraIds)
        return;
    m_renderedExtraIds = ids;
    qDeleteAll(m_extraChips->children());
    m_extraChips->clear();
    for (const PropertyWebsiteRecord& record : m_extraProperties) {
        auto* chip = new QFrame;
        chip->setObjectName(QStringLiteral("extraPropertyChip_") + record.fingerprint);
        chip->setStyleSheet(
            QStringLiteral("#%1 { border: 1px solid #c4c7c5; border-radius: 8px; }").arg(chip->objectName()));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(12, 4, 4, 4);
        QLabel* name = plainLabel(QString(), TextStyle::labelLarge);
        // One line, cut with an ellipsis: a wrapping label would be squeezed to its narrowest.
        name->setWordWrap(false);
        name->setMaximumWidth(240);
        name->setText(name->fontMetrics().elidedText(record.name, Qt::ElideRight, 240));
        row->addWidget(name);
        QToolButton* remove = makeIconButton(QStringLiteral("Ta bort"));
        remove->setObjectName(QStringLiteral("removeExtraProperty"));
        remove->setIcon(materialIcon(QStringLiteral("close"), QColor(0x44, 0x47, 0x46)));
        row->addWidget(remove);
        // Copied for the lambda: record refers to an element of m_extraProperties, the very list
        // the lambda removes from.
        const QString fingerprint = record.fingerprint;
        connect(remove, &QToolButton::clicked, this, [this, fingerprint] {
            m_extraProperties.removeIf(
                [&](const PropertyWebsiteRecord& extra) { return extra.fingerprint == fingerprint; });
            scheduleRender();
        });
        m_extraChips->add(chip);
    }
}

void ManualEntryForm::renderAttachments() {
    // The comparison leaves the tiles, and the previews in them, alone during renders caused by
    // other changes.
    if (m_attachments == m_renderedAttachments)
        return;
    m_renderedAttachments = m_attachments;
    qDeleteAll(m_attachmentTiles);
    m_attachmentTiles.clear();
    m_attachmentsBox->setVisible(!m_attachments.isEmpty());
    m_attachmentsTitle->setText(QStringLiteral("Bilagor (%1)").arg(m_attachments.size()));
    for (qsizetype i = 0; i < m_attachments.size(); ++i) {
        const CommitAttachment& attachment = m_attachments.at(i);
        // By position: the same file may be attached twice.
        auto* tile = new AttachmentPreviewTile(attachment.name, attachment.localPath, attachment.urlPath,
                                               attachment.contentType, [this, i] {
                                                   // The position is the one the tile was built with.
                                                   // It holds because each change of the list leads to
                                                   // new tiles: if the second of three is removed, the
                                                   // remaining two are built again as 0 and 1. The size
                                                   // test covers a second click before that render has
                                                   // run.
                                                   if (i < m_attachments.size())
                                                       m_attachments.removeAt(i);
                                                   scheduleRender();
                                               });
        tile->setObjectName(QStringLiteral("attachmentTile_%1").arg(i));
        m_attachmentsBox->layout()->addWidget(tile);
        m_attachmentTiles.append(tile);
    }
}

void ManualEntryForm::addAttachments(const QList<CommitAttachment>& attachments) {
    // A cancelled file dialog ends up here with an empty list, which needs no render.
    if (attachments.isEmpty())
        return;
    m_attachments.append(attachments);
    scheduleRender();
}

BoundTask<void> ManualEntryForm::pickAttachments(QStringList extensions) {
    QPointer<ManualEntryForm> guard(this);
    auto asking = askOpenFiles(this, QStringLiteral("attachmentOpenDialog"), extensions);
    const QStringList paths = co_await std::move(asking);
    // Also tests that the form is still shown: files chosen for a form the user has since left are
    // dropped.
    if (!guard || !isVisible())
        co_return;
    QList<CommitAttachment> added;
    for (const QString& path : paths)
        added.append({.name = QFileInfo(path).fileName(), .localPath = path});
    addAttachments(added);
}

// Lets the user choose the main property and takes it over in the form, the session and the view
// model. The form's own members change only after the selection has been saved, so they stay
// untouched if the picker is cancelled.
BoundTask<void> ManualEntryForm::pickMainProperty() {
    QPointer<ManualEntryForm> guard(this);
    auto picking = pickPropertyRecord(this, m_container);
    const std::optional<PropertyWebsiteRecord> record = co_await std::move(picking);
    if (!guard || !record)
        co_return;
    const std::optional<QString> unit = recordUnitValue(*record);
    auto syncing = syncEntrySelection(m_container, record->fingerprint, unit);
    co_await std::move(syncing);
    // Tested again after the second wait, since the form may have been closed while the selection
    // was being saved.
    if (!guard)
        co_return;
    // Read after the waits and not at the start, so that it is the category chosen now that
    // decides below.
    const std::optional<CommitCategory> category = selectedCategory();
    m_selectedRecord = record;
    // The main property is never among the extra ones, or the same property would be listed twice
    // for one entry. pickExtraProperties() keeps the same rule from its side.
    m_extraProperties.removeIf(
        [&](const PropertyWebsiteRecord& extra) { return extra.fingerprint == record->fingerprint; });
    m_propertyText = record->fingerprint;
    m_unitText = unit.value_or(QString());
    const auto viewModel = m_ref->read(commitVoiceViewModelProvider.notifier());
    viewModel->setProperty(record->fingerprint);
    // Written even when empty, because syncEntrySelection() skips an empty unit and the former
    // property's unit would remain in the view model.
    viewModel->setUnit(m_unitText);
    // A category of company scope belongs to the company's record and not to a single property, so
    // choosing a property drops it. Other categories are kept.
    if (category && category->companyScope)
        m_selectedCategoryId.reset();
    scheduleRender();
}

BoundTask<void> ManualEntryForm::pickExtraProperties() {
    QPointer<ManualEntryForm> guard(this);
    const QString main = m_propertyText.trimmed();
    QSet<QString> excluded;
    if (!main.isEmpty())
        excluded.insert(main);
    // Preselects the extras chosen earlier. Blank ids and the main property are left out, since
    // the latter is not offered in the picker.
    QStringList ticked;
    for (const PropertyWebsiteRecord& extra : m_extraProperties) {
        const QString id = extra.fingerprint.trimmed();
        if (!id.isEmpty() && id != main)
            ticked.append(id);
    }
    auto picking = pickAdditionalPropertyRecords(this, m_container, excluded, ticked);
    const std::optional<Records> chosen = co_await std::move(picking);
    // No result leaves the former choice as it was, while an empty list is a choice too and
    // removes the extra properties.
    if (!guard || !chosen)
        co_return;
    // The main property may have been picked while this picker was open.
    m_extraProperties = *chosen;
    const QString mainNow = m_propertyText.trimmed();
    m_extraProperties.removeIf(
        [&](const PropertyWebsiteRecord& extra) { return extra.fingerprint.trimmed() == mainNow; });
    scheduleRender();
}

// Asks for one of the two dates. An unset "last done" opens on today and an unset "next due" seven
// days ahead; a date already set opens on itself. The range runs from 1 January a hundred years
// back to 1 January a hundred years ahead, so in the year 2000 it would span 1900 to 2100.
BoundTask<void> ManualEntryForm::pickDate(Which which) {
    QPointer<ManualEntryForm> guard(this);
    const QDate now = today();
    // Used only for the date the picker opens on. After the wait the member is named anew, once
    // the guard has shown that the form still exists.
    std::optional<QDate>& current = which == Which::lastDone ? m_lastDone : m_nextDue;
    const QDate initial = current ? *current : which == Which::lastDone ? now : now.addDays(7);
    auto picking = showAppDatePicker(this, DatePickerOptions{.initialDate = initial,
                                                             .firstDate = QDate(now.year() - 100, 1, 1),
                                                             .lastDate = QDate(now.year() + 100, 1, 1)});
    const std::optional<QDate> picked = co_await std::move(picking);
    if (!guard || !picked)
        co_return;
    (which == Which::lastDone ? m_lastDone : m_nextDue) =
        QDate(picked->year(), picked->month(), picked->day());
    // Choosing a date turns the switch on, even if the user had turned it off before.
    m_regelcenterSwitch = true;
    scheduleRender();
}

// Copies the form into a draft and starts the publisher without waiting for it. The draft holds
// values, so what the user changes afterwards does not affect the entry being published.
void ManualEntryForm::publish() {
    // The flag is set by the publisher's runningChanged hook, not here, and keeps a second press
    // from starting another publish.
    if (m_publishing)
        return;
    const Records records = visibleRecords();
    const AuthSessionPtr session = m_ref->read(authSessionProvider);
    ManualEntryDraft draft;
    draft.propertyText = m_propertyText;
    draft.unitText = m_unitText;
    draft.note = m_note->toPlainText();
    draft.selectedCategoryId = m_selectedCategoryId;
    draft.category = selectedCategory();
    draft.customTitle = m_customTitle->text();
    draft.availableRecords = records;
    draft.selectedRecord = currentRecord(records);
    draft.extraProperties = m_extraProperties;
    draft.regelcenterSwitch = m_regelcenterSwitch;
    draft.updateExisting = m_updateExisting;
    draft.selectedPoints = m_selectedPoints;
    draft.lastDone = m_lastDone;
    draft.nextDue = m_nextDue;
    if (m_assigneeId) {
        // The form keeps only the id, so the full user record is looked up now. If the list of
        // users has no value at this moment, the draft goes without an assignee.
        const AsyncValue<QList<AuthUserRecord>> users = m_ref->read(assignableUsersProvider);
        if (users.hasValue())
            for (const AuthUserRecord& user : users.value())
                if (user.id() == *m_assigneeId)
                    draft.assignee = user;
    }
    draft.attachments = m_attachments;
    if (session)
        draft.userId = session->userId();
    draft.companyId = entryCompanyId(draft.selectedRecord);
    // Both fields are filled before the publisher starts, because its hooks read them: the host
    // for messages once the form is gone, and the note to tell whether the text has changed since
    // the press.
    m_pressed->messageHost = SnackBarHost::of(this);
    m_pressed->note = draft.note.trimmed();
    m_publisher->publish(std::move(draft)).detach();
}

// Called by the clearForm hook. Note, title, attachments, extra properties and points are emptied,
// while property, unit, category, dates and assignee stay for the next entry. This is no
// coroutine: the clearing is done when the call returns, and the task handed back covers only the
// stopping of the camera.
Task<void> ManualEntryForm::clearAfterPublish() {
    m_ref->read(commitVoiceViewModelProvider.notifier())->setTranscript(QString());
    m_note->clear();
    m_customTitle->setText(QString());
    m_attachments.clear();
    m_extraProperties.clear();
    m_selectedPoints.reset();
    scheduleRender();
    return m_cameraPanel->stop();
}

} // namespace vemlok
