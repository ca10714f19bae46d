/*
 * Builds the console's property data section: an import area that swaps between file upload and
 * web link, and below it a short preview of the selected company's properties and units. The
 * import state holds the mode, the chosen file, the busy flags and the results; clicks call into
 * it, and its changed signal leads back to render(), which redraws the import area. The preview
 * has its own path: two inventory providers deliver into m_properties and m_units, and
 * renderInventory() draws from those copies. The widgets must exist before either render method
 * runs, since both use them unchecked.
 */
#include "presentation/features/admin/users/inventory_import/inventory_import_section.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/providers/async_value.h"
#include "core/providers/widget_ref.h"
#include "presentation/features/admin/action_row_list.h"
#include "presentation/features/admin/users/admin_console.h"
#include "presentation/features/admin/users/company_selector.h"
#include "presentation/features/admin/users/inventory_import/inventory_import_state.h"
#include "presentation/features/admin/users/inventory_import/inventory_import_texts.h"
#include "presentation/features/admin/users/inventory_import/inventory_rights.h"
#include "presentation/features/admin/users/picked_file_card.h"
#include "presentation/features/admin/users/property_manager/property_manager_actions.h"
#include "presentation/features/admin/users/tinted_box.h"
#include "presentation/features/compliance/compliance_icons.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/unit_inventory_provider.h"
#include "presentation/theming/app_theme.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/file_drop_zone.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/progress_circle.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/text_label.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace vemlok::inventory_import {
namespace {

// The previews show the first few of the company's records.
constexpr qsizetype previewLength = 5;
// Below this width the inventory's title stands above its buttons.
constexpr int narrowHeaderWidth = 640;

// Green marks the banner of the last upload, blue the result of a link import, grey the icons of
// the outlined buttons and near black the count line inside the blue box.
const QColor green(0x2e, 0x7d, 0x32);
const QColor blue(0x15, 0x65, 0xc0);
const QColor grey(0x75, 0x75, 0x75);
const QColor nearBlack(0x21, 0x21, 0x21);

// Returns a button without a parent. The caller must add it to a layout, whose widget then owns
// it. The object name is read as Latin-1, so it has to stay within that character set.
QPushButton* button(const char* objectName, ButtonKind kind, const QString& text, const QString& icon,
                    const QColor& iconColour) {
    QPushButton* made = makeButton(kind, text);
    made->setObjectName(QString::fromLatin1(objectName));
    made->setIcon(namedMaterialIcon(icon, iconColour));
    return made;
}

// Like button(), this returns a widget that has no parent until the caller puts it in a layout.
// Labels whose text depends on the state are made with an empty string and filled by the render
// methods.
QLabel* label(const char* objectName, const QString& text, TextStyle style,
              QFont::Weight weight = QFont::Normal) {
    QLabel* made = makeTextLabel(text, style, weight);
    made->setObjectName(QString::fromLatin1(objectName));
    return made;
}

ActionRowList* rowList(const char* objectName) {
    auto* list = new ActionRowList;
    list->setObjectName(QString::fromLatin1(objectName));
    list->setFitsContents(true);
    return list;
}

// Hidden explicitly, so that it stays hidden when the widget around it is shown; only a render
// method brings it up while work is running.
ProgressCircle* spinner() {
    auto* circle = new ProgressCircle(16, 2);
    circle->hide();
    return circle;
}

// Shows the list while there is data, the progress while the first load runs, and the failure or the
// empty text in place of the list otherwise.
template <typename T>
void renderPreviewList(const AsyncValue<QList<T>>* value, const QList<ActionRow>& rows,
                       const QString& failureLead, const QString& emptyText, ProgressCircle* loading,
                       QLabel* message, ActionRowList* list) {
    // The error is tested before the value, so a failure replaces the list even if a value is
    // there as well.
    const bool failed = value && value->hasError();
    // A null pointer means that the provider has not reported yet. It counts as waiting, just like
    // a report that carries neither an error nor a value.
    const bool waiting = !value || (!failed && !value->hasValue());
    loading->setVisible(waiting);
    if (failed)
        message->setText(failureLead + failureText(value->error()));
    else
        message->setText(emptyText);
    // Exactly one of progress, message and list is visible after these calls. A failure shows the
    // message with its lead, a loaded list of 0 rows shows the message with the empty text, and 3
    // rows show the list alone.
    message->setVisible(failed || (!waiting && rows.isEmpty()));
    list->setVisible(!failed && !waiting && !rows.isEmpty());
    // The rows are replaced even while the list is hidden, so that rows of a company selected
    // earlier do not linger in it.
    list->setRows(rows);
}

} // namespace

// The error colour is read once, from the light scheme, before the widgets are built because the
// button that clears the inventory needs it. It does not follow a later change of the theme.
InventoryImportSection::InventoryImportSection(AdminConsole& console, QWidget* parent)
    : QWidget(parent)
    , m_console(console)
    , m_ref(std::make_unique<WidgetRef>(console.container(), this))
    , m_errorColour(console.container().read(appThemeProvider).light.scheme.error) {
    setObjectName(QStringLiteral("inventoryImportSection"));
    // The state is a child of the section and is destroyed with it. Its messenger captures the
    // bare section pointer, which holds because the state's coroutines check that the state still
    // exists before they send a message after a wait.
    m_state = new InventoryImportState(
        console, [this](const QString& text) { showSnackBar(this, text); }, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QLabel* title = makeTextLabel(QStringLiteral("Fastighetsdata"), TextStyle::titleLarge, QFont::Bold);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    title->setFont(titleFont);
    layout->addWidget(title);
    m_importIntro =
        makeTextLabel(QStringLiteral("Importera inventeringen genom att ladda upp en CSV/JSON-fil "
                                     "eller ange en HTML-länk som systemet analyserar automatiskt."),
                      TextStyle::bodyMedium);
    layout->addWidget(m_importIntro);
    layout->addWidget(buildCompanySelector(console));
    layout->addWidget(buildModeSelector());
    // Takes the place of the intro, the mode chips and the controls when the user may not import
    // for the selected company; render() switches between them.
    m_importRefused = label("invImportRefused", refusedInventoryImportText(), TextStyle::bodyMedium);
    m_importRefused->setWordWrap(true);
    layout->addWidget(m_importRefused);
    layout->addWidget(buildUploadControls());
    layout->addWidget(buildLinkControls());
    layout->addWidget(buildInventoryPreview());

    // Only the import area is redrawn here. A finished import reaches the lists below by another
    // way: the state invalidates the inventory providers, and their new values arrive in the
    // listeners that follow.
    connect(m_state, &InventoryImportState::changed, this, &InventoryImportSection::render);
    // The company decides both whether an import is allowed and which records the previews hold,
    // so both halves are redrawn. The state connected to this signal first, in its own
    // constructor, so a file chosen for the previous company is already dropped when this runs.
    connect(&console, &AdminConsole::selectedCompanyChanged, this, [this] {
        render();
        renderInventory();
    });
    // Registered after the preview is built, because the callback draws into it and may run at
    // once. If the units have not reported by then, m_units is still null and renderInventory()
    // shows them as loading.
    m_ref->listen(propertyInventoryProvider,
                  [this](const AsyncValue<QList<PropertyWebsiteRecord>>& value) {
                      // Keeps a copy of the whole report, with the records of every company in it;
                      // the filtering happens on each redraw. A change of company therefore needs
                      // no new read.
                      m_properties = std::make_unique<AsyncValue<QList<PropertyWebsiteRecord>>>(value);
                      renderInventory();
                  },
                  {.fireImmediately = true});
    m_ref->listen(unitInventoryProvider,
                  [this](const AsyncValue<QList<UnitInventoryRecordModel>>& value) {
                      m_units = std::make_unique<AsyncValue<QList<UnitInventoryRecordModel>>>(value);
                      renderInventory();
                  },
                  {.fireImmediately = true});
    // Draws the first state explicitly, since the import state signals only later changes. This
    // also fills the buttons and titles that were built with empty texts.
    render();
    renderInventory();
}

// Defined here because the header only declares WidgetRef and AsyncValue, and the unique pointers
// need the complete types to delete what they hold.
InventoryImportSection::~InventoryImportSection() = default;

QWidget* InventoryImportSection::buildModeSelector() {
    m_modeSelector = new QWidget;
    auto* row = new QHBoxLayout(m_modeSelector);
    row->setContentsMargins(0, 0, 0, 0);
    m_fileMode = makeChip(QStringLiteral("CSV / JSON-fil"));
    m_fileMode->setObjectName(QStringLiteral("invModeFile"));
    m_linkMode = makeChip(QStringLiteral("HTML-länk"));
    m_linkMode->setObjectName(QStringLiteral("invModeLink"));
    row->addWidget(m_fileMode);
    row->addWidget(m_linkMode);
    row->addStretch();
    // A chip shows the mode in force: choosing the selected one again leaves it selected.
    connect(m_fileMode, &QPushButton::clicked, this, [this] {
        // setMode() emits nothing when the mode is unchanged, yet the click has already toggled
        // the chip. The direct call to render() is what checks it again; without it neither chip
        // would look selected.
        m_state->setMode(IngestionInputMode::File);
        render();
    });
    connect(m_linkMode, &QPushButton::clicked, this, [this] {
        m_state->setMode(IngestionInputMode::Link);
        render();
    });
    return m_modeSelector;
}

QWidget* InventoryImportSection::buildUploadControls() {
    m_uploadControls = new QWidget;
    m_uploadControls->setObjectName(QStringLiteral("invUploadControls"));
    auto* layout = new QVBoxLayout(m_uploadControls);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    // The row is a widget of its own rather than a bare layout so that the drop zone below can
    // take it as its content.
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    // The text is left empty because it depends on the state: render() writes one wording for a
    // first choice and another for replacing a file.
    m_pick = button("invPickButton", ButtonKind::outlined, QString(), QStringLiteral("attach_file"), grey);
    m_uploadSpinner = spinner();
    m_upload =
        button("invUploadButton", ButtonKind::filled, QString(), QStringLiteral("cloud_upload"), Qt::white);
    m_clearFile = makeButton(ButtonKind::text, QStringLiteral("Rensa val"));
    m_clearFile->setObjectName(QStringLiteral("invClearFileButton"));
    row->addWidget(m_pick);
    row->addWidget(m_uploadSpinner);
    row->addWidget(m_upload);
    row->addWidget(m_clearFile);
    row->addStretch();
    // Dropped files go straight to the state, which reads the first one. The task is detached
    // because the handler cannot wait for it; it ends by changing the state or by sending a
    // message.
    auto* drop = new FileDropZone(
        buttons, [this](const QList<DroppedFile>& files) { m_state->readDroppedFiles(files).detach(); },
        dataFileExtensions());
    drop->setObjectName(QStringLiteral("invDropZone"));
    layout->addWidget(drop);
    layout->addWidget(makeTextLabel(QStringLiteral("Tillåtna format: CSV eller JSON med fastighetsdata."),
                                    TextStyle::bodySmall));
    m_fileCard = new PickedFileCard(QStringLiteral("inv"));
    layout->addWidget(m_fileCard);

    // Shows the summary of the last upload. It is separate from the file card because a successful
    // upload drops the chosen file while its summary stays.
    m_uploadBanner = makeTintedBox(QStringLiteral("invUploadBanner"), green);
    auto* banner = new QHBoxLayout(m_uploadBanner);
    auto* icon = new QLabel;
    icon->setPixmap(namedMaterialIcon(QStringLiteral("check_circle"), green).pixmap(20, 20));
    banner->addWidget(icon, 0, Qt::AlignTop);
    m_uploadSummary = label("invUploadSummary", QString(), TextStyle::bodyMedium);
    banner->addWidget(m_uploadSummary, 1);
    layout->addWidget(m_uploadBanner);

    connect(m_pick, &QPushButton::clicked, this, [this] { pickDataFile().detach(); });
    connect(m_upload, &QPushButton::clicked, this, [this] { m_state->uploadDataFile().detach(); });
    // The state clears the file without checking for a running upload; the rule that it stays put
    // meanwhile is kept by render(), which disables this button.
    connect(m_clearFile, &QPushButton::clicked, m_state, &InventoryImportState::clearPendingUpload);
    return m_uploadControls;
}

QWidget* InventoryImportSection::buildLinkControls() {
    m_linkControls = new QWidget;
    m_linkControls->setObjectName(QStringLiteral("invLinkControls"));
    auto* layout = new QVBoxLayout(m_linkControls);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_link = new TextField(QStringLiteral("Länk till webbplats"));
    m_link->setObjectName(QStringLiteral("invLinkField"));
    m_link->lineEdit()->setObjectName(QStringLiteral("invLinkEdit"));
    layout->addWidget(m_link);
    layout->addWidget(makeTextLabel(QStringLiteral("Exempel: https://www.exempelbostader.se/lediga-objekt"),
                                    TextStyle::bodySmall));

    auto* row = new QHBoxLayout;
    // Separate from the upload's spinner, since the two imports have their own busy flags and
    // either can run while the other does.
    m_linkSpinner = spinner();
    m_linkImport =
        button("invLinkImportButton", ButtonKind::filled, QString(), QStringLiteral("public"), Qt::white);
    m_linkClear = makeButton(ButtonKind::text, QStringLiteral("Rensa"));
    m_linkClear->setObjectName(QStringLiteral("invLinkClearButton"));
    row->addWidget(m_linkSpinner);
    row->addWidget(m_linkImport);
    row->addWidget(m_linkClear);
    row->addStretch();
    layout->addLayout(row);
    layout->addWidget(
        makeTextLabel(QStringLiteral("Systemet identifierar objekt på sidan, skapar en datakälla och "
                                     "sparar objekten i inventeringen."),
                      TextStyle::bodySmall));

    // Holds the message and the count line of the last link import. Each of the two labels is
    // hidden on its own when it has nothing to say, and the box goes when no result is left.
    m_linkSummary = makeTintedBox(QStringLiteral("invLinkSummary"), blue);
    auto* summary = new QHBoxLayout(m_linkSummary);
    auto* icon = new QLabel;
    icon->setPixmap(namedMaterialIcon(QStringLiteral("public"), blue).pixmap(20, 20));
    summary->addWidget(icon, 0, Qt::AlignTop);
    auto* summaryTexts = new QVBoxLayout;
    m_linkMessage = label("invLinkMessage", QString(), TextStyle::bodyMedium);
    m_linkCounts = label("invLinkCounts", QString(), TextStyle::bodySmall);
    m_linkCounts->setStyleSheet(QStringLiteral("color: %1;").arg(nearBlack.name()));
    summaryTexts->addWidget(m_linkMessage);
    summaryTexts->addWidget(m_linkCounts);
    summary->addLayout(summaryTexts, 1);
    layout->addWidget(m_linkSummary);

    // Wraps the heading together with the list, so that hiding this one widget leaves no heading
    // above an empty space.
    m_linkPreviewBox = new QWidget;
    auto* preview = new QVBoxLayout(m_linkPreviewBox);
    preview->setContentsMargins(0, 0, 0, 0);
    preview->addWidget(makeTextLabel(QStringLiteral("Förhandsvisning"), TextStyle::titleSmall, QFont::Bold));
    m_linkPreview = rowList("invLinkPreviewList");
    preview->addWidget(m_linkPreview);
    layout->addWidget(m_linkPreviewBox);

    // The text is read at the moment of the click and handed over as a copy, so typing during the
    // import does not affect it. The state trims it and answers an empty link with a message.
    connect(m_linkImport, &QPushButton::clicked, this,
            [this] { m_state->importFromWebsite(m_link->text()).detach(); });
    // The link text lives only in the field and the results only in the state, so each is cleared
    // in its own place. No render method writes to the field, which is why a typed link survives
    // every redraw.
    connect(m_linkClear, &QPushButton::clicked, this, [this] {
        m_link->setText(QString());
        m_state->clearLinkResults();
    });
    return m_linkControls;
}

QWidget* InventoryImportSection::buildInventoryPreview() {
    auto* preview = new QWidget;
    preview->setObjectName(QStringLiteral("invInventoryPreview"));
    auto* layout = new QVBoxLayout(preview);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(8);

    m_propertiesTitle = label("invPropertiesTitle", QString(), TextStyle::titleSmall, QFont::Bold);
    m_previewButtons = new QWidget;
    auto* buttons = new QHBoxLayout(m_previewButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_addProperty = button("invAddPropertyButton", ButtonKind::filled, QStringLiteral("Lägg till fastighet"),
                           QStringLiteral("add_business"), Qt::white);
    m_manage = button("invManageButton", ButtonKind::outlined, QStringLiteral("Hantera lista"),
                      QStringLiteral("list"), grey);
    m_clearAll = button("invClearAllButton", ButtonKind::outlined, QStringLiteral("Ta bort alla"),
                        QStringLiteral("delete_sweep"), m_errorColour);
    // A single arg() call replaces both occurrences of %1, so the text and the border get the same
    // colour.
    m_clearAll->setStyleSheet(QStringLiteral("color: %1; border-color: %1;").arg(m_errorColour.name()));
    m_clearSpinner = spinner();
    buttons->addWidget(m_addProperty);
    buttons->addWidget(m_manage);
    buttons->addWidget(m_clearSpinner);
    buttons->addWidget(m_clearAll);
    // The direction is only a starting value: resizeEvent() turns the layout when the section
    // becomes narrow. The buttons share one widget so that they move and align as a group.
    m_previewHeader = new QBoxLayout(QBoxLayout::LeftToRight);
    m_previewHeader->addWidget(m_propertiesTitle, 1);
    m_previewHeader->addWidget(m_previewButtons, 0, Qt::AlignLeft);
    layout->addLayout(m_previewHeader);

    // Not hidden here, unlike the small spinners: renderPreviewList() sets its visibility on each
    // redraw, and a list that has not been reported yet counts as loading.
    m_propertiesLoading = new ProgressCircle(24, 3);
    m_propertiesMessage = label("invPropertiesMessage", QString(), TextStyle::bodyMedium);
    m_propertyList = rowList("invPropertyList");
    layout->addWidget(m_propertiesLoading, 0, Qt::AlignLeft);
    layout->addWidget(m_propertiesMessage);
    layout->addWidget(m_propertyList);

    m_unitsTitle = label("invUnitsTitle", QString(), TextStyle::titleSmall, QFont::Bold);
    m_unitsLoading = new ProgressCircle(24, 3);
    m_unitsMessage = label("invUnitsMessage", QString(), TextStyle::bodyMedium);
    m_unitList = rowList("invUnitList");
    layout->addWidget(m_unitsTitle);
    layout->addWidget(m_unitsLoading, 0, Qt::AlignLeft);
    layout->addWidget(m_unitsMessage);
    layout->addWidget(m_unitList);

    connect(m_addProperty, &QPushButton::clicked, this,
            [this] { property_manager::showManualPropertyDialog(m_console, this); });
    // Called without a limit at the time of the click, so the manager gets all of the company's
    // properties currently loaded and not just the five in the preview.
    connect(m_manage, &QPushButton::clicked, this,
            [this] { property_manager::openPropertyManager(m_console, companyProperties(), this); });
    connect(m_clearAll, &QPushButton::clicked, this, [this] { clearInventory().detach(); });
    return preview;
}

void InventoryImportSection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // At 639 pixels the title stands above the buttons, at 640 they share a line. The alignment
    // has to change with the direction: the buttons sit at the left under the title but at the
    // right beside it.
    const bool narrow = width() < narrowHeaderWidth;
    m_previewHeader->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_previewHeader->setAlignment(m_previewButtons, narrow ? Qt::AlignLeft : Qt::AlignRight);
}

void InventoryImportSection::render() {
    // Sets every widget of the import area from the state, whatever has changed, so callers need
    // not say what happened and an extra call does no harm.
    const InventoryImportState& state = *m_state;
    const bool fileMode = state.mode() == IngestionInputMode::File;
    // Said before the user chooses a file or types a link: the backend would refuse the import.
    const bool mayImport = mayImportInventory(m_console.granter(), m_console.selectedCompanyId());
    // The refusal is the exact opposite of the intro and the chips, so the user sees either a way
    // to import or the reason why there is none.
    m_importIntro->setVisible(mayImport);
    m_modeSelector->setVisible(mayImport);
    m_importRefused->setVisible(!mayImport);
    m_fileMode->setChecked(fileMode);
    m_linkMode->setChecked(!fileMode);
    // With the right to import, exactly one of the two control groups is visible; without it,
    // neither is. The hidden group keeps its contents, so changing the mode back and forth loses
    // nothing.
    m_uploadControls->setVisible(mayImport && fileMode);
    m_linkControls->setVisible(mayImport && !fileMode);

    const bool uploading = state.isUploadBusy();
    const bool chosen = state.dataFile().has_value();
    m_pick->setText(chosen ? QStringLiteral("Byt fil") : QStringLiteral("Välj fil"));
    m_pick->setEnabled(!uploading);
    m_upload->setText(uploading ? QStringLiteral("Importerar...") : QStringLiteral("Importera"));
    // Needs a chosen file and no upload under way. After a successful upload the state has dropped
    // the file, so the button stays disabled until another one is picked.
    m_upload->setEnabled(chosen && !uploading);
    m_uploadSpinner->setVisible(uploading);
    // The button disappears when there is nothing to clear, but during an upload it stays visible
    // and is merely disabled, so the row does not shift.
    m_clearFile->setVisible(chosen);
    m_clearFile->setEnabled(!uploading);
    m_fileCard->setVisible(chosen);
    if (chosen)
        m_fileCard->setFile(state.dataFile()->name, state.dataFile()->size);
    // Depends on the last result alone, so the banner remains while the user picks the next file.
    // The text is left untouched when there is no result, as the box is hidden then.
    m_uploadBanner->setVisible(state.lastUpload().has_value());
    if (state.lastUpload())
        m_uploadSummary->setText(QStringLiteral("Senaste importen: ") +
                                 formatUploadSummary(*state.lastUpload()));

    const bool linking = state.isLinkBusy();
    m_linkImport->setText(linking ? QStringLiteral("Importerar...")
                                  : QStringLiteral("Analysera och importera"));
    m_linkImport->setEnabled(!linking);
    m_linkSpinner->setVisible(linking);
    m_linkClear->setEnabled(!linking);
    // Tests whether the values are present, not how large they are: a reported count of 0 still
    // opens the box, while a count that was never reported does not.
    const bool summarised = state.linkMessage() || state.linkPropertyCount() || state.linkUnitCount();
    m_linkSummary->setVisible(summarised);
    m_linkMessage->setText(state.linkMessage().value_or(QString()));
    m_linkMessage->setVisible(state.linkMessage().has_value());
    // The count line can be empty even though the box is shown, for instance when only a message
    // came back; its label is then hidden to leave no gap.
    const QString counts = linkCountLine(state.linkPropertyCount(), state.linkUnitCount());
    m_linkCounts->setText(counts);
    m_linkCounts->setVisible(!counts.isEmpty());
    // Built anew on each call, so cleared results lead to an empty list, which hides the preview
    // box with its heading.
    QList<ActionRow> previewRows;
    for (const IngestionPreviewRecordModel& record : state.linkPreview())
        previewRows += ActionRow{.icon = QStringLiteral("preview"),
                                 .title = previewTitle(record),
                                 .subtitle = previewSubtitle(record)};
    m_linkPreviewBox->setVisible(!previewRows.isEmpty());
    m_linkPreview->setRows(previewRows);
}

QList<PropertyWebsiteRecord> InventoryImportSection::companyProperties(qsizetype limit) const {
    QList<PropertyWebsiteRecord> properties;
    // Before the first report, or after one without a value, the result is an empty list. Callers
    // cannot tell that apart from a company without properties.
    if (m_properties && m_properties->hasValue()) {
        for (const PropertyWebsiteRecord& record : m_properties->value()) {
            // Checked before a record is added. With a limit of 5 the loop ends on the record
            // after the fifth match; the default of -1 never equals a size, so the loop runs
            // through the whole inventory.
            if (properties.size() == limit)
                break;
            if (record.companyId == m_console.selectedCompanyId())
                properties += record;
        }
    }
    return properties;
}

// Redraws everything below the import area from the last provider reports and m_clearing. It reads
// nothing from the backend, so it can run on each report, change of company or start and end of
// clearing.
void InventoryImportSection::renderInventory() {
    const QString companyId = m_console.selectedCompanyId();
    m_propertiesTitle->setText(QStringLiteral("Importerade fastigheter (") + companyId + QLatin1Char(')'));
    m_unitsTitle->setText(QStringLiteral("Importerade lägenheter (") + companyId + QLatin1Char(')'));

    // The shortened list is enough to decide whether there is anything to manage, because it is
    // empty only when the company has no loaded properties.
    const QList<PropertyWebsiteRecord> properties = companyProperties(previewLength);
    m_manage->setEnabled(!properties.isEmpty());
    // A new property lies beyond a user limited to some properties.
    m_addProperty->setVisible(actsForEveryProperty(m_console.granter()));
    // Passes the whole loaded inventory, not the five previewed records, along with the company to
    // judge. Until a value is loaded the list passed is empty.
    m_clearAll->setVisible(mayClearInventory(
        m_console.granter(), companyId,
        m_properties && m_properties->hasValue() ? m_properties->value() : QList<PropertyWebsiteRecord>()));
    // While the clearing runs the button is disabled and its icon gives way to the spinner, so
    // that the row shows a single sign of progress.
    m_clearAll->setEnabled(!m_clearing);
    m_clearAll->setIcon(m_clearing ? QIcon()
                                   : namedMaterialIcon(QStringLiteral("delete_sweep"), m_errorColour));
    m_clearSpinner->setVisible(m_clearing);
    QList<ActionRow> propertyRows;
    for (const PropertyWebsiteRecord& record : properties)
        propertyRows += ActionRow{
            .icon = QStringLiteral("apartment"), .title = record.name, .subtitle = propertySubtitle(record)};
    // The pointer may be null here, which renderPreviewList() takes as the first load still
    // running.
    renderPreviewList(m_properties.get(), propertyRows, QStringLiteral("Kunde inte läsa fastigheter: "),
                      QStringLiteral("Inga fastigheter har synkats ännu."), m_propertiesLoading,
                      m_propertiesMessage, m_propertyList);

    QList<ActionRow> unitRows;
    if (m_units && m_units->hasValue()) {
        for (const UnitInventoryRecordModel& unit : m_units->value()) {
            // The provider's list covers more than one company, so the units are filtered here as
            // companyProperties() does for the properties.
            if (unit.companyId != companyId)
                continue;
            unitRows += ActionRow{.icon = QStringLiteral("meeting_room"),
                                  .title = unit.unitIdentifier,
                                  .subtitle = unitSubtitle(unit)};
            // Checked after a row is added, so the fifth matching unit ends the loop. This order
            // relies on the preview length being at least 1.
            if (unitRows.size() == previewLength)
                break;
        }
    }
    renderPreviewList(m_units.get(), unitRows, QStringLiteral("Kunde inte läsa lägenheter: "),
                      QStringLiteral("Inga lägenheter har importerats ännu."), m_unitsLoading, m_unitsMessage,
                      m_unitList);
}

BoundTask<void> InventoryImportSection::pickDataFile() {
    // The section may be destroyed while the file dialog is open or the file is being read. The
    // guarded pointer turns null in that case, and the check after the wait comes before any
    // member is used.
    const QPointer<InventoryImportSection> self(this);
    auto picking = pickPlatformFile(this, QStringLiteral("invOpenDialog"), dataFileExtensions());
    FileReading read = co_await std::move(picking);
    if (!self)
        co_return;
    // A reading with a file goes to the state, which ignores it during an upload, and a failure is
    // shown as a message. If it carries neither, nothing is changed or said.
    if (read.file)
        m_state->setDataFile(std::move(*read.file));
    else if (!read.failure.isEmpty())
        showSnackBar(this, read.failure);
}

BoundTask<void> InventoryImportSection::clearInventory() {
    // A second call during a running clearing returns at once, so two never overlap.
    if (m_clearing)
        co_return;
    const QPointer<InventoryImportSection> self(this);
    // Set and drawn before the wait, so the button is already disabled while the clearing is under
    // way.
    m_clearing = true;
    renderInventory();
    auto clearing = property_manager::clearPropertyInventory(m_console, this);
    co_await std::move(clearing);
    if (!self)
        co_return;
    // Touched only after the check above, since the section may have been closed during the wait.
    // The redraw brings the button and its icon back.
    m_clearing = false;
    renderInventory();
}

} // namespace vemlok::inventory_import
