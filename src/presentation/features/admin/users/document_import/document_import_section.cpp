/*
 * Builds the document import panel of the admin console and keeps it in line with
 * DocumentImportState, from choosing a file through analysis and review to the saved rules. Clicks
 * and edits go to the state, whose changed signal runs render for the whole panel and whose
 * recordChanged signal runs renderRecord for one record. The constructor makes the lasting widgets
 * once; renderReview throws away the review body and builds it again. m_banner, m_summaryLine,
 * m_details and m_cards point into that body, so renderRecord depends on the last renderReview
 * having set them. Dialogs run as coroutines that find their record again by reviewId once the
 * user has answered.
 */
#include "presentation/features/admin/users/document_import/document_import_section.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "core/providers/widget_ref.h"
#include "presentation/features/admin/compliance_category_labels.h"
#include "presentation/features/admin/users/admin_console.h"
#include "presentation/features/admin/users/company_selector.h"
#include "presentation/features/admin/users/document_import/doc_import_confirmation.h"
#include "presentation/features/admin/users/document_import/document_import_state.h"
#include "presentation/features/admin/users/document_import/import_choices.h"
#include "presentation/features/admin/users/document_import/import_dialogs.h"
#include "presentation/features/admin/users/document_import/mapping_rules_table.h"
#include "presentation/features/admin/users/document_import/record_card_frame.h"
#include "presentation/features/admin/users/document_import/review_overview_table.h"
#include "presentation/features/admin/users/document_import/review_status.h"
#include "presentation/features/admin/users/picked_file_card.h"
#include "presentation/features/admin/users/tinted_box.h"
#include "presentation/features/compliance/compliance_icons.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/file_drop_zone.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_label.h"
#include "presentation/widgets/toggle_switch.h"
#include "presentation/widgets/wrap_row.h"
#include "shared/services/quick_commands/quick_commands_provider.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vemlok::document_import {
namespace {

using review_colours::amber;
using review_colours::green;
using review_colours::grey;
using review_colours::orange;
using review_colours::red;
// Shared by the drop zone and the file dialog so that both take the same types. The line about
// allowed formats in the constructor is separate text and has to be changed along with it.
const QStringList documentExtensions{QStringLiteral("pdf"), QStringLiteral("csv"), QStringLiteral("json")};

// The label has no parent yet; the caller must put it in a layout, which gives it an owner.
QLabel* iconLabel(const QString& icon, const QColor& colour, int size = 20) {
    auto* label = new QLabel;
    label->setPixmap(namedMaterialIcon(icon, colour).pixmap(size, size));
    return label;
}

// Returns the label it was given so that it can wrap makeTextLabel inside an addWidget call. It
// replaces the label's whole style sheet, so a style set earlier is lost.
QLabel* coloured(QLabel* label, const QColor& colour) {
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    return label;
}

// The checked state is set before the caller connects anything, and callers listen to clicked,
// which setChecked does not emit. Building a chip therefore runs no handler.
QPushButton* chip(const QString& objectName, const QString& text, bool selected) {
    QPushButton* button = makeChip(text);
    button->setObjectName(objectName);
    button->setChecked(selected);
    return button;
}

// The lines a card shows only while their text is not empty, in the card's order.
constexpr std::pair<RecordField, const char*> optionalLines[] = {
    {RecordField::DocumentType, "Dokumenttyp"}, {RecordField::InspectionResult, "Resultat"},
    {RecordField::InspectionDate, "Datum"},     {RecordField::ValidUntil, "Giltig t.o.m."},
    {RecordField::Interval, "Intervall"},       {RecordField::Inspector, "Inspektör"},
};

// Whether a card built for `shown` shows `now` once its texts are replaced: the same pairing,
// category and other fields.
bool onlyTextsDiffer(const EditablePreviewRecord& shown, const EditablePreviewRecord& now) {
    // These are the parts of a card that updateTexts does not redraw: colour and match line,
    // property button, category row and extra fields. If the card comes to show anything else,
    // compare it here too, or a change to it would leave the old card standing.
    return shown.matchConfidence == now.matchConfidence && shown.propertyName == now.propertyName &&
           shown.categoryId == now.categoryId && shown.extraFields == now.extraFields;
}

// The index counts from zero: a record without a name at index 2 is titled "Post 3".
QString cardTitle(const EditablePreviewRecord& record, qsizetype index) {
    return record.name.isEmpty() ? QStringLiteral("Post %1").arg(index + 1) : record.name;
}

// An empty text shows an invitation to fill it in.
void showFieldValue(QLabel* label, const QString& value) {
    label->setText(value.isEmpty() ? QStringLiteral("(tomt – klicka för att ange)") : value);
    // The empty style in the other case matters: it removes the grey italics when a blank field is
    // filled in.
    label->setStyleSheet(value.isEmpty() ? QStringLiteral("color: %1; font-style: italic;").arg(grey.name())
                                         : QString());
}

} // namespace

// Makes every lasting widget, connects them and ends with the first render. Widgets whose text
// depends on the state are made with an empty text here and get it from render.
DocumentImportSection::DocumentImportSection(AdminConsole& console, QWidget* parent)
    : QWidget(parent)
    , m_console(console)
    , m_ref(std::make_unique<WidgetRef>(console.container(), this)) {
    setObjectName(QStringLiteral("documentImportSection"));
    // Made before the widgets because the subscription and the render at the end of the
    // constructor both read it. The question before deleting all rules is passed in as a callback,
    // which gets the number of rules and keeps the dialog on the widget side.
    m_state = new DocumentImportState(
        console, *this, [this](qsizetype count) { return confirmDeleteAllRules(this, count); }, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* heading = new QHBoxLayout;
    heading->addWidget(
        makeTextLabel(QStringLiteral("Dokument & kontrollpunkter"), TextStyle::titleLarge, QFont::Bold), 1);
    m_autoRulesLabel = makeTextLabel(QStringLiteral("Auto-regler"), TextStyle::labelLarge);
    heading->addWidget(m_autoRulesLabel);
    m_autoRules = new ToggleSwitch;
    m_autoRules->setObjectName(QStringLiteral("docAutoRulesSwitch"));
    heading->addWidget(m_autoRules);
    layout->addLayout(heading);
    m_description = makeTextLabel(QString(), TextStyle::bodyMedium);
    m_description->setObjectName(QStringLiteral("docDescription"));
    m_description->setWordWrap(true);
    layout->addWidget(m_description);
    layout->addWidget(buildCompanySelector(console));

    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    // Without text here: render switches the label between choosing and replacing a document.
    m_pick = makeButton(ButtonKind::outlined, QString());
    m_pick->setObjectName(QStringLiteral("docPickButton"));
    m_pick->setIcon(namedMaterialIcon(QStringLiteral("upload_file"), grey));
    m_analyze = makeButton(ButtonKind::filled, QString());
    m_analyze->setObjectName(QStringLiteral("docAnalyzeButton"));
    m_clear = makeButton(ButtonKind::text, QStringLiteral("Rensa val"));
    m_clear->setObjectName(QStringLiteral("docClearButton"));
    buttonRow->addWidget(m_pick);
    buttonRow->addWidget(m_analyze);
    buttonRow->addWidget(m_clear);
    buttonRow->addStretch();
    // The drop zone wraps the button row, so a file can be dropped on the area that holds the
    // buttons.
    auto* drop = new FileDropZone(
        buttons,
        [this](const QList<DroppedFile>& files) {
            // The check guards first(), which needs a list that is not empty. Of several files
            // dropped together the first one is read and the rest are ignored.
            if (!files.isEmpty())
                m_state->readDroppedFile(files.first()).detach();
        },
        documentExtensions);
    drop->setObjectName(QStringLiteral("docDropZone"));
    // Gathers all that picks a file in one widget, so that render can swap it for the refusal text
    // with a single visibility switch.
    m_importControls = new QWidget;
    auto* importLayout = new QVBoxLayout(m_importControls);
    importLayout->setContentsMargins(0, 0, 0, 0);
    importLayout->addWidget(drop);
    importLayout->addWidget(
        makeTextLabel(QStringLiteral("Tillåtna format: PDF, CSV eller JSON."), TextStyle::bodySmall));
    layout->addWidget(m_importControls);
    m_importRefused = makeTextLabel(refusedImportText(), TextStyle::bodyMedium);
    m_importRefused->setObjectName(QStringLiteral("docImportRefused"));
    m_importRefused->setWordWrap(true);
    layout->addWidget(m_importRefused);

    m_fileBox = new PickedFileCard(QStringLiteral("doc"));
    layout->addWidget(m_fileBox);

    // This container and the quick command block inside it last as long as the section.
    // renderReview adds the body below the block and replaces it at each rebuild.
    m_review = new QWidget;
    m_review->setObjectName(QStringLiteral("docReview"));
    auto* reviewLayout = new QVBoxLayout(m_review);
    reviewLayout->setContentsMargins(0, 0, 0, 0);
    reviewLayout->setSpacing(12);
    m_quickCommandBlock = new QFrame;
    m_quickCommandBlock->setObjectName(QStringLiteral("docQuickCommandBlock"));
    auto* quickLayout = new QVBoxLayout(m_quickCommandBlock);
    m_quickCommandHeading = makeTextLabel(QString(), TextStyle::titleSmall, QFont::Bold);
    m_quickCommandHeading->setObjectName(QStringLiteral("docQuickCommandHeading"));
    m_quickCommandExplanation = makeTextLabel(QString(), TextStyle::bodySmall);
    m_quickCommandExplanation->setObjectName(QStringLiteral("docQuickCommandExplanation"));
    m_quickCommandExplanation->setWordWrap(true);
    // Made once here and not together with the chips: a field rebuilt while the user types would
    // lose its focus and cursor.
    m_quickCommandSearch = new QLineEdit;
    m_quickCommandSearch->setObjectName(QStringLiteral("docQuickCommandSearch"));
    m_quickCommandSearch->setPlaceholderText(QStringLiteral("Sök kortkommando..."));
    m_quickCommandSearch->setClearButtonEnabled(true);
    m_quickCommandSearch->addAction(namedMaterialIcon(QStringLiteral("search"), grey),
                                    QLineEdit::LeadingPosition);
    quickLayout->addWidget(m_quickCommandHeading);
    quickLayout->addWidget(m_quickCommandExplanation);
    quickLayout->addWidget(m_quickCommandSearch);
    reviewLayout->addWidget(m_quickCommandBlock);
    layout->addWidget(m_review);

    // The heading row stays outside m_rulesBody, so the toggle and the delete button remain in
    // view when the list is folded.
    m_rulesBox = new QWidget;
    m_rulesBox->setObjectName(QStringLiteral("docRulesBox"));
    auto* rulesLayout = new QVBoxLayout(m_rulesBox);
    rulesLayout->setContentsMargins(0, 0, 0, 0);
    auto* rulesHeader = new QHBoxLayout;
    m_rulesToggle = makeButton(ButtonKind::text, QString());
    m_rulesToggle->setObjectName(QStringLiteral("docRulesToggle"));
    // The button's checked state is what records whether the list is open; renderRules reads it
    // back from here.
    m_rulesToggle->setCheckable(true);
    m_rulesToggle->setIcon(namedMaterialIcon(QStringLiteral("rule"), grey));
    m_deleteAllRules = makeButton(ButtonKind::text, QStringLiteral("Ta bort alla"));
    m_deleteAllRules->setObjectName(QStringLiteral("docDeleteAllRules"));
    m_deleteAllRules->setIcon(namedMaterialIcon(QStringLiteral("delete_sweep"), red));
    m_deleteAllRules->setStyleSheet(QStringLiteral("color: %1;").arg(red.name()));
    rulesHeader->addWidget(m_rulesToggle);
    rulesHeader->addStretch();
    rulesHeader->addWidget(m_deleteAllRules);
    rulesLayout->addLayout(rulesHeader);
    m_rulesBody = new QWidget;
    auto* rulesBodyLayout = new QVBoxLayout(m_rulesBody);
    rulesBodyLayout->setContentsMargins(0, 0, 0, 0);
    m_rulesLoading = makeTextLabel(QStringLiteral("Laddar…"), TextStyle::bodySmall);
    m_rulesTable = new MappingRulesTable;
    m_rulesTable->setObjectName(QStringLiteral("docRulesTable"));
    m_rulesHint = makeTextLabel(
        QStringLiteral("Regler med auto-import aktiverat importeras automatiskt utan granskning."),
        TextStyle::bodySmall);
    m_rulesHint->setWordWrap(true);
    rulesBodyLayout->addWidget(m_rulesLoading);
    rulesBodyLayout->addWidget(m_rulesTable);
    rulesBodyLayout->addWidget(m_rulesHint);
    rulesLayout->addWidget(m_rulesBody);
    layout->addWidget(m_rulesBox);

    // render also calls setChecked on this switch. The value then equals the state's already, so
    // the comparison keeps a redraw from being taken for a choice by the user.
    connect(m_autoRules, &ToggleSwitch::toggled, this, [this](bool on) {
        if (on != m_state->autoRules())
            m_state->setAutoRules(on).detach();
    });
    connect(m_pick, &QPushButton::clicked, this, [this] { pickFile().detach(); });
    connect(m_analyze, &QPushButton::clicked, this, [this] { m_state->analyzeDocFile().detach(); });
    connect(m_clear, &QPushButton::clicked, m_state, &DocumentImportState::clearPendingDoc);
    connect(m_quickCommandSearch, &QLineEdit::textChanged, m_state,
            &DocumentImportState::setQuickCommandQuery);
    // Folding the list concerns this widget alone, so it redraws the rules directly without going
    // through the state.
    connect(m_rulesToggle, &QPushButton::toggled, this, [this] { renderRules(); });
    connect(m_deleteAllRules, &QPushButton::clicked, this,
            [this] { m_state->deleteAllMappingRules().detach(); });
    // The row serves as an index into the state's rules, so the table must show them in the same
    // order. The range check drops a row that has no rule, such as row 3 when there are three
    // rules.
    connect(m_rulesTable, &MappingRulesTable::autoImportToggled, this, [this](int row) {
        if (row >= 0 && row < m_state->rules().size())
            m_state->toggleRuleAutoImport(m_state->rules()[row]).detach();
    });
    // Uses the row in the same way, but hands over the rule's id and not the rule itself.
    connect(m_rulesTable, &MappingRulesTable::deleteRequested, this, [this](int row) {
        if (row >= 0 && row < m_state->rules().size())
            m_state->deleteMappingRule(m_state->rules()[row].id).detach();
    });
    // The two signals split the work: changed redraws the whole panel, while recordChanged leaves
    // the other records' cards alone.
    connect(m_state, &DocumentImportState::changed, this, &DocumentImportSection::render);
    connect(m_state, &DocumentImportState::recordChanged, this, &DocumentImportSection::renderRecord);
    // Connected before render for the same signal, and Qt calls slots in the order they were
    // connected. The subscription has thus moved to the new company before render draws its quick
    // commands.
    connect(&console, &AdminConsole::selectedCompanyChanged, this,
            &DocumentImportSection::subscribeQuickCommands);
    connect(&console, &AdminConsole::selectedCompanyChanged, this, &DocumentImportSection::render);
    // The signals report later changes only, so the first subscription and the first drawing are
    // started by hand, after all the widgets exist.
    subscribeQuickCommands();
    render();
}

DocumentImportSection::~DocumentImportSection() = default;

void DocumentImportSection::subscribeQuickCommands() {
    const QString companyId = m_console.selectedCompanyId();
    // Selecting the same company again keeps the running subscription and the commands already
    // loaded.
    if (companyId == m_quickCommandsCompany)
        return;
    m_quickCommandsCompany = companyId;
    // The member holds one subscription at a time; the new company's takes the place of the
    // previous one. The first callback can come during this call because of fireImmediately, so
    // m_state must exist by now.
    m_quickCommandsSubscription = m_console.container().listen(
        quickCommandsProvider(companyId),
        [this](const AsyncValue<QList<QuickCommandRecord>>& value) {
            // A reload that still has its earlier value does not count as loading: the chips stay
            // and no loading line appears.
            m_quickCommandsLoading = value.isLoading() && !value.hasValue();
            // While there is no value, as when loading fails, the list is emptied so that another
            // company's commands are not left on offer.
            m_companyQuickCommands = value.hasValue() ? value.value() : QList<QuickCommandRecord>();
            // Without records the review is hidden and drawing the chips would be wasted. The
            // values are kept in the members, and renderReview draws from them once there are
            // records.
            if (m_state->hasRecords())
                renderQuickCommands();
        },
        ListenOptions{.fireImmediately = true});
}

// Runs after any change of state or company, so it must give the right picture whatever was shown
// before: each visibility and each enabled flag is set for both outcomes, not just switched one
// way.
void DocumentImportSection::render() {
    const DocumentImportState& state = *m_state;
    const bool busy = state.isBusy();
    const bool pending = state.pendingDocument().has_value();
    const bool reviewing = state.hasRecords();
    // Said before the user chooses a file, not after the review: the import would be refused.
    const bool mayImport =
        mayImportDocuments(m_console.container().read(rbacProvider), m_console.selectedCompanyId());
    m_importControls->setVisible(mayImport);
    m_importRefused->setVisible(!mayImport);

    m_autoRules->setChecked(state.autoRules());
    m_autoRules->setEnabled(!busy);
    coloured(m_autoRulesLabel, state.autoRules() ? green : grey);
    m_description->setText(
        state.autoRules()
            ? QStringLiteral(
                  "Automatisk ihopkoppling är aktiverad. Sparade regler kopplar poster till rätt fastighet "
                  "automatiskt och nya matchningar sparas som regler vid import.")
            : QStringLiteral("Ladda upp dokument som t.ex. OVK-protokoll, energideklarationer och andra "
                             "kontrollpunkter. "
                             "Filen analyseras först – du kan granska och redigera data innan import."));
    m_description->setStyleSheet(state.autoRules() ? QStringLiteral("color: %1;").arg(green.name())
                                                   : QString());

    m_pick->setText(pending ? QStringLiteral("Byt dokument") : QStringLiteral("Välj dokument"));
    m_pick->setEnabled(!busy);
    m_analyze->setVisible(!reviewing);
    m_analyze->setEnabled(pending && !busy);
    m_analyze->setText(busy ? QStringLiteral("Analyserar...") : QStringLiteral("Analysera dokument"));
    // During the review the cancel button among the options takes over; both call clearPendingDoc.
    m_clear->setVisible(pending && !reviewing);
    m_clear->setEnabled(!busy);

    // The card goes away once the review opens, where the banner names the file instead.
    m_fileBox->setVisible(mayImport && pending && !reviewing);
    // pendingDocument is an optional, and this condition is what makes the two dereferences valid.
    if (pending)
        m_fileBox->setFile(state.pendingDocument()->name, state.pendingDocument()->size);
    m_review->setVisible(mayImport && reviewing);
    // When the review is not to be shown, the last body is left hidden and not deleted; the next
    // renderReview replaces it.
    if (mayImport && reviewing)
        renderReview();
    renderRules();
}

// Called by renderReview and also directly when the company's commands arrive. It therefore
// replaces nothing but its own chips and leaves the banner, cards and options as they are.
void DocumentImportSection::renderQuickCommands() {
    // A reference into the state, good for this call only. The click handlers capture a copy of
    // their category and not this reference.
    const auto& chosen = m_state->quickCommand();
    // Orange marks that no category has been chosen yet; with a choice the frame takes the
    // palette's highlight colour.
    const QColor accent = chosen ? palette().color(QPalette::Highlight) : orange;
    m_quickCommandBlock->setEnabled(!m_state->isBusy());
    // The selector names the block, so the border is drawn round it alone and not round the frames
    // and labels inside.
    m_quickCommandBlock->setStyleSheet(
        QStringLiteral("QFrame#docQuickCommandBlock { border: 1px solid %1; border-radius: 8px; }")
            .arg(accent.name()));
    m_quickCommandHeading->setText(chosen ? QStringLiteral("Välj kortkommando – ") + chosen->title
                                          : QStringLiteral("Välj kortkommando"));
    coloured(m_quickCommandHeading, chosen ? palette().color(QPalette::WindowText) : orange);
    m_quickCommandExplanation->setText(
        chosen ? QStringLiteral("Zevivov skapas som \"") + chosen->title +
                     QStringLiteral("\" och registreras i regelcenter.")
               : QStringLiteral("Välj vilken typ av kortkommando dokumentimporten ska kopplas till."));
    // While the user types, the two texts are equal and the field is left alone, since setText
    // would move the cursor to the end. A query changed elsewhere is still written into the field.
    if (m_quickCommandSearch->text() != m_state->quickCommandQuery())
        m_quickCommandSearch->setText(m_state->quickCommandQuery());

    delete m_quickCommandChips;
    m_quickCommandChips = new QWidget;
    auto* layout = new QVBoxLayout(m_quickCommandChips);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString query = m_state->quickCommandQuery();
    // The chosen category is recognised by its id, so a chip stays marked even if its title
    // differs from the one stored with the choice.
    const auto addChip = [this, &chosen](WrapRow* row, const CommitCategoryInfo& category) {
        QPushButton* button = chip(QStringLiteral("docQuickCommand_") + category.id, category.title,
                                   chosen && chosen->id == category.id);
        button->setIcon(namedMaterialIcon(category.icon, grey));
        // The category is copied into the handler because the reference belongs to a loop that has
        // ended by the time of a click.
        connect(button, &QPushButton::clicked, m_state,
                [this, category] { m_state->setQuickCommand(category); });
        row->add(button);
    };
    // Left out of the search on purpose of use: whatever the query hides, the choice can still be
    // taken back here.
    auto* none = new WrapRow;
    QPushButton* noneChip = chip(QStringLiteral("docQuickCommandNone"), QStringLiteral("Ingen"), !chosen);
    connect(noneChip, &QPushButton::clicked, m_state, [this] { m_state->setQuickCommand(std::nullopt); });
    none->add(noneChip);
    layout->addWidget(none);
    // The built-in categories get the query through builtInChoices, while the company's own are
    // filtered by titleMatches in the loop further down.
    for (const auto& [title, categories] : builtInChoices(query)) {
        layout->addWidget(makeTextLabel(title, TextStyle::labelSmall, QFont::DemiBold));
        auto* row = new WrapRow;
        for (const CommitCategoryInfo& category : categories)
            addChip(row, category);
        layout->addWidget(row);
    }
    QList<CommitCategoryInfo> company;
    for (const QuickCommandRecord& record : m_companyQuickCommands) {
        // Not every record yields a category; one that yields none gets no chip.
        const auto category = quickCommandCategory(record);
        if (category && titleMatches(category->title, query))
            company += *category;
    }
    // The heading is added only when a command passed the filter, so a search without hits leaves
    // no empty group.
    if (!company.isEmpty()) {
        layout->addWidget(makeTextLabel(QStringLiteral("Företagsspecifika kortkommandon"),
                                        TextStyle::labelSmall, QFont::DemiBold));
        auto* row = new WrapRow;
        for (const CommitCategoryInfo& category : company)
            addChip(row, category);
        layout->addWidget(row);
    }
    if (m_quickCommandsLoading)
        layout->addWidget(makeTextLabel(QStringLiteral("Laddar…"), TextStyle::bodySmall));
    // The cast relies on the constructor having given the block a QVBoxLayout. The chips are added
    // last and so stay below the search field.
    static_cast<QVBoxLayout*>(m_quickCommandBlock->layout())->addWidget(m_quickCommandChips);
}

// Builds the whole review body anew, so all that must survive a rebuild is kept outside it: the
// choices in the state, the open details panel in m_detailsOpen and the search field in the
// lasting block.
void DocumentImportSection::renderReview() {
    renderQuickCommands();
    delete m_reviewBody;
    // The cards hold pointers to widgets that went with the old body, so the map is emptied before
    // anything can look them up.
    m_cards.clear();
    m_reviewBody = new QWidget;
    auto* layout = new QVBoxLayout(m_reviewBody);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Kept in a member because renderRecord swaps the banner alone when one record changes.
    m_banner = buildBanner();
    layout->addWidget(m_banner);

    m_overview = new ReviewOverviewTable(*m_state);
    m_overview->setObjectName(QStringLiteral("docOverviewTable"));
    // The table reports the reviewId and not a row, so the right record is found even if its place
    // in the list has changed.
    connect(m_overview, &ReviewOverviewTable::recordActivated, this,
            [this](quint64 reviewId) { choosePropertyFor(reviewId).detach(); });
    layout->addWidget(m_overview);

    m_detailsToggle = makeButton(ButtonKind::text, QStringLiteral("Visa detaljer per post"));
    m_detailsToggle->setObjectName(QStringLiteral("docDetailsToggle"));
    m_detailsToggle->setCheckable(true);
    // Restored before the connection below is made. The other way round, an open panel would call
    // renderDetails here, before the new m_details exists.
    m_detailsToggle->setChecked(m_detailsOpen);
    connect(m_detailsToggle, &QPushButton::toggled, this, [this](bool open) {
        m_detailsOpen = open;
        renderDetails();
    });
    layout->addWidget(m_detailsToggle);
    m_details = new QWidget;
    m_details->setObjectName(QStringLiteral("docDetails"));
    // The layout is not lost: given a parent widget, it installs itself there and is owned by it.
    new QVBoxLayout(m_details);
    m_details->layout()->setContentsMargins(0, 0, 0, 0);
    m_details->layout()->setSpacing(12);
    layout->addWidget(m_details);
    // Fills the panel if it is open and hides it if not, so a rebuild keeps what the user had
    // chosen.
    renderDetails();
    layout->addWidget(buildOptions());
    // The review is read-only while an import runs: what it shows is what is being imported.
    m_reviewBody->setEnabled(!m_state->isBusy());
    // Goes below the quick command block, which the constructor added first; the layout also gives
    // the body its parent.
    m_review->layout()->addWidget(m_reviewBody);
}

// The record cards exist only while the panel is open.
void DocumentImportSection::renderDetails() {
    // takeAt hands the item over to the caller, and deleting a layout item does not delete its
    // widget. Both are therefore deleted, the widget first, while the item can still name it.
    while (QLayoutItem* item = m_details->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_cards.clear();
    m_details->setVisible(m_detailsOpen);
    // With the panel closed m_cards stays empty, so renderRecord finds no card and stops after the
    // table, the banner and the summary.
    if (!m_detailsOpen)
        return;
    const auto& records = m_state->records();
    for (qsizetype i = 0; i < records.size(); ++i) {
        RecordCard card = buildRecordCard(records[i], i);
        m_details->layout()->addWidget(card.widget);
        // Stored under the reviewId, which is how renderRecord looks a card up. The layout owns
        // the widget; the map merely points to it.
        m_cards.insert(records[i].reviewId, std::move(card));
    }
}

// One record changed: its row, its card and the counts follow; nothing else is rebuilt.
void DocumentImportSection::renderRecord(quint64 reviewId) {
    // The record may have left the review by now, and before the first renderReview there is no
    // body to update.
    const EditablePreviewRecord* record = m_state->record(reviewId);
    if (!record || !m_reviewBody)
        return;
    m_overview->refreshRecord(reviewId);
    QWidget* banner = buildBanner();
    // replaceWidget puts the new banner in the old one's place and returns the old layout item,
    // which the caller must delete. The old banner widget is not part of that item and is deleted
    // separately below.
    delete m_reviewBody->layout()->replaceWidget(m_banner, banner);
    delete m_banner;
    m_banner = banner;
    // Uses the current selection and mode, as the edit may have changed whether this record counts
    // among those to import.
    m_summaryLine->setText(reviewSummaryLine(m_state->records(), m_state->selection(), m_state->mode()));
    const auto shown = m_cards.find(reviewId);
    if (shown == m_cards.end())
        return;
    // Pointer subtraction gives the position: a record two places after the first has index 2.
    // This needs record() to point into the very list that records() returns.
    const qsizetype index = record - m_state->records().constData();
    // A mere text edit keeps the card's widgets, so an opened list of extra fields stays open. A
    // new pairing or category changes colours and icons as well, and the card is built again.
    if (onlyTextsDiffer(shown->shown, *record)) {
        updateTexts(*shown, *record, index);
        return;
    }
    RecordCard card = buildRecordCard(*record, index);
    // The new card takes the old one's place in the layout, so the order of the records is kept.
    // As with the banner, the returned item is ours to delete.
    delete m_details->layout()->replaceWidget(shown->widget, card.widget);
    // The old card may hold the control whose signal brought us here.
    shown->widget->hide();
    shown->widget->deleteLater();
    *shown = std::move(card);
}

// Builds the banner from the state as it is now and returns it without a parent; renderReview and
// renderRecord both place it themselves.
QWidget* DocumentImportSection::buildBanner() {
    const auto& records = m_state->records();
    // One status stands for all the records, and lookOf turns it into the colour and the icon, as
    // it does for a single card.
    const StatusLook look = lookOf(worstMatchStatus(records));
    QWidget* banner = makeTintedBox(QStringLiteral("docBanner"), look.colour);
    auto* row = new QHBoxLayout(banner);
    row->addWidget(iconLabel(look.bannerIcon, look.colour, 28), 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    QLabel* title = makeTextLabel(reviewTitle(records.size()), TextStyle::titleSmall, QFont::Bold);
    title->setObjectName(QStringLiteral("docBannerTitle"));
    lines->addWidget(title);
    if (m_state->pendingDocument())
        lines->addWidget(
            makeTextLabel(QStringLiteral("Fil: ") + m_state->pendingDocument()->name, TextStyle::bodySmall));
    int matched = 0, uncertain = 0, unmatched = 0, undated = 0;
    for (const EditablePreviewRecord& record : records) {
        // A comparison adds 1 or 0. The first three counts exclude each other, but a record
        // without a date is counted in the fourth as well: three perfect matches, one of them
        // undated, give "✓ 3 matchade" and "🗓 1 utan datum".
        matched += record.matchConfidence == MatchConfidence::Perfect;
        uncertain += record.matchConfidence == MatchConfidence::Partial;
        unmatched += record.matchConfidence == MatchConfidence::None;
        undated += !recordHasImportDate(record);
    }
    auto* counts = new QHBoxLayout;
    const auto addCount = [counts](int count, const QString& text, const QColor& colour,
                                   const char* objectName) {
        // A count of zero gets no label, so a review without problems shows no empty warnings.
        if (count <= 0)
            return;
        QLabel* label =
            coloured(makeTextLabel(text.arg(count), TextStyle::labelMedium, QFont::DemiBold), colour);
        label->setObjectName(QString::fromLatin1(objectName));
        counts->addWidget(label);
    };
    addCount(matched, QStringLiteral("✓ %1 matchade"), green, "docCountMatched");
    addCount(uncertain, QStringLiteral("? %1 osäkra"), amber, "docCountUncertain");
    addCount(unmatched, QStringLiteral("✗ %1 utan match"), red, "docCountUnmatched");
    addCount(undated, QStringLiteral("🗓 %1 utan datum"), orange, "docCountUndated");
    counts->addStretch();
    lines->addLayout(counts);
    // Uncertain records alone keep the milder hint; a single record without a match brings the red
    // one.
    QLabel* hint = makeTextLabel(
        unmatched == 0
            ? QStringLiteral("Kontrollera och tryck \"Bekräfta import\". Osäkra poster (gula) bör granskas.")
            : QStringLiteral("Poster utan match (röda) måste kopplas till en fastighet innan import."),
        TextStyle::bodySmall);
    hint->setObjectName(QStringLiteral("docBannerHint"));
    hint->setWordWrap(true);
    if (unmatched > 0)
        coloured(hint, red);
    lines->addWidget(hint);
    row->addLayout(lines, 1);
    return banner;
}

// Draws the choices as the state holds them now. A click changes the state and not the chips, so
// the box must be built again for the new choice to show.
QWidget* DocumentImportSection::buildOptions() {
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("docImportOptions"));
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(makeTextLabel(QStringLiteral("Importera"), TextStyle::titleSmall, QFont::Bold));
    const ImportSelection selection = m_state->selection();
    const DocComplianceImportMode mode = m_state->mode();

    auto* filters = new WrapRow;
    // These two chips are the two values of one flag, so one of them is marked at any time.
    QPushButton* onlyGreen = chip(QStringLiteral("docOnlyGreen"), QStringLiteral("Enbart gröna"),
                                  !selection.includePartialMatches);
    QPushButton* greenAmber = chip(QStringLiteral("docGreenAndAmber"), QStringLiteral("Gröna + gula"),
                                   selection.includePartialMatches);
    QPushButton* dated =
        chip(QStringLiteral("docOnlyDated"), QStringLiteral("Enbart med datum"), selection.onlyWithDate);
    onlyGreen->setIcon(
        namedMaterialIcon(QStringLiteral("check_circle"), !selection.includePartialMatches ? green : grey));
    greenAmber->setIcon(
        namedMaterialIcon(QStringLiteral("help_outline"), selection.includePartialMatches ? amber : grey));
    dated->setIcon(namedMaterialIcon(QStringLiteral("event"), selection.onlyWithDate ? green : grey));
    // setSelection takes the whole selection, so the handler passes on the date filter it
    // captured. With that filter on, a click on "Gröna + gula" gives both flags true. The captured
    // copy is right only while the box is rebuilt after each change.
    connect(onlyGreen, &QPushButton::clicked, m_state, [this, selection] {
        m_state->setSelection({.includePartialMatches = false, .onlyWithDate = selection.onlyWithDate});
    });
    connect(greenAmber, &QPushButton::clicked, m_state, [this, selection] {
        m_state->setSelection({.includePartialMatches = true, .onlyWithDate = selection.onlyWithDate});
    });
    // Unlike the two chips before it, this one switches its own flag over at each click.
    connect(dated, &QPushButton::clicked, m_state, [this, selection] {
        m_state->setSelection({.includePartialMatches = selection.includePartialMatches,
                               .onlyWithDate = !selection.onlyWithDate});
    });
    filters->add(onlyGreen);
    filters->add(greenAmber);
    filters->add(dated);
    layout->addWidget(filters);

    auto* modes = new WrapRow;
    // One row per mode keeps object name, text and colour together; a new mode needs a row here to
    // be selectable.
    const struct {
        const char* objectName;
        const char* text;
        DocComplianceImportMode mode;
        QColor selectedColour;
    } modeChips[] = {
        {"docModeCreate", "Skapa Zezavovazar-poster", DocComplianceImportMode::CreateAlongsideCommit, green},
        {"docModeDisabled", "Ingen Zezavovazar-import", DocComplianceImportMode::Disabled, orange},
        {"docModeUpsertNewer", "Skapa commit, uppdatera Zezavovazar om nyare",
         DocComplianceImportMode::RegelcenterOnlyUpsertNewer, green},
    };
    for (const auto& entry : modeChips) {
        QPushButton* button =
            chip(QString::fromLatin1(entry.objectName), QString::fromUtf8(entry.text), mode == entry.mode);
        button->setIcon(namedMaterialIcon(QStringLiteral("fact_check"),
                                          mode == entry.mode ? entry.selectedColour : grey));
        // The mode is copied into the handler, since the table and the loop variable are gone when
        // the click comes.
        connect(button, &QPushButton::clicked, m_state,
                [this, chosen = entry.mode] { m_state->setMode(chosen); });
        modes->add(button);
    }
    // Disabled creates no compliance entries, so there is nothing to split. The chip is then
    // greyed out and its icon loses the green, but it still shows the stored choice.
    const bool separateActive = mode != DocComplianceImportMode::Disabled;
    QPushButton* separate =
        chip(QStringLiteral("docSeparateEntries"), QStringLiteral("Skapa separata poster (en per dokument)"),
             m_state->separateEntries());
    separate->setEnabled(separateActive);
    separate->setIcon(namedMaterialIcon(QStringLiteral("call_split"),
                                        m_state->separateEntries() && separateActive ? green : grey));
    // Reads the flag at the time of the click and not a copy from the time the chip was made.
    connect(separate, &QPushButton::clicked, m_state,
            [this] { m_state->setSeparateEntries(!m_state->separateEntries()); });
    modes->add(separate);
    layout->addWidget(modes);

    // Held in a member because renderRecord renews its text when a single record changes.
    m_summaryLine = coloured(
        makeTextLabel(reviewSummaryLine(m_state->records(), selection, mode), TextStyle::bodySmall), grey);
    m_summaryLine->setObjectName(QStringLiteral("docSummaryLine"));
    m_summaryLine->setWordWrap(true);
    layout->addWidget(m_summaryLine);

    auto* actions = new QHBoxLayout;
    QPushButton* confirmButton =
        makeButton(ButtonKind::filled,
                   m_state->isBusy() ? QStringLiteral("Importerar...") : QStringLiteral("Bekräfta import"));
    confirmButton->setObjectName(QStringLiteral("docConfirmButton"));
    confirmButton->setIcon(namedMaterialIcon(QStringLiteral("cloud_upload"), Qt::white));
    confirmButton->setEnabled(!m_state->isBusy());
    QPushButton* cancel = makeButton(ButtonKind::outlined, QStringLiteral("Avbryt"));
    cancel->setObjectName(QStringLiteral("docCancelButton"));
    cancel->setIcon(namedMaterialIcon(QStringLiteral("close"), grey));
    cancel->setEnabled(!m_state->isBusy());
    // confirmDocImport returns a task, so the handler starts it and detaches it. Cancelling is a
    // plain call and is connected directly.
    connect(confirmButton, &QPushButton::clicked, m_state, [this] { m_state->confirmDocImport().detach(); });
    connect(cancel, &QPushButton::clicked, m_state, &DocumentImportState::clearPendingDoc);
    actions->addWidget(confirmButton);
    actions->addWidget(cancel);
    actions->addStretch();
    layout->addLayout(actions);
    return box;
}

// Returns the card together with what updateTexts needs later: the title, the line and value of
// each editable field, the layout and the place where the optional lines begin. The frame has no
// parent until the caller puts it in a layout.
DocumentImportSection::RecordCard DocumentImportSection::buildRecordCard(const EditablePreviewRecord& record,
                                                                         qsizetype index) {
    // The handlers capture this id and not the record, which is a reference into a list that may
    // change before a click.
    const quint64 reviewId = record.reviewId;
    const StatusLook look = lookOf(record.matchConfidence);
    auto* frame = new RecordCardFrame;
    frame->setObjectName(QStringLiteral("docRecordCard%1").arg(index));
    tintBox(frame, look.colour);
    // The copy records what the card displays; renderRecord compares it with the changed record to
    // choose between new texts and a new card. editableLine also takes its first values from it.
    RecordCard card{.widget = frame, .shown = record};
    auto* layout = new QVBoxLayout(frame);

    auto* header = new QHBoxLayout;
    header->addWidget(iconLabel(look.icon, look.colour));
    auto* titles = new QVBoxLayout;
    card.title = makeTextLabel(cardTitle(record, index), TextStyle::titleSmall, QFont::Bold);
    titles->addWidget(card.title);
    const QString property = record.propertyName.value_or(QString());
    // The text for a record without a match, which the two other confidences overwrite.
    QString matchLine = QStringLiteral("Ingen matchande fastighet");
    if (record.matchConfidence == MatchConfidence::Perfect)
        matchLine = QStringLiteral("✓ ") + property;
    else if (record.matchConfidence == MatchConfidence::Partial)
        matchLine = QStringLiteral("? Möjlig: ") + property;
    titles->addWidget(coloured(makeTextLabel(matchLine, TextStyle::bodySmall), look.colour));
    header->addLayout(titles, 1);
    header->addWidget(makeTextLabel(QStringLiteral("Post %1").arg(index + 1), TextStyle::labelMedium));
    layout->addLayout(header);

    QPushButton* propertyLine =
        makeButton(ButtonKind::outlined, property.isEmpty() ? QStringLiteral("Välj fastighet…") : property);
    propertyLine->setObjectName(QStringLiteral("docRecordProperty%1").arg(index));
    propertyLine->setIcon(namedMaterialIcon(QStringLiteral("search"), grey));
    // A red border marks the button that has to be used before this record can be imported.
    if (record.matchConfidence == MatchConfidence::None)
        propertyLine->setStyleSheet(QStringLiteral("border-color: %1;").arg(red.name()));
    connect(propertyLine, &QPushButton::clicked, this,
            [this, reviewId] { choosePropertyFor(reviewId).detach(); });
    layout->addWidget(propertyLine);

    // Borrows the card under construction, so it must not be used after this function returns.
    const auto line = [this, &card, index](RecordField field, const QString& label) {
        return editableLine(card, index, field, label);
    };
    layout->addWidget(line(RecordField::Name, QStringLiteral("Fastighetens namn")));
    layout->addWidget(line(RecordField::Street, QStringLiteral("Gatuadress")));
    auto* place = new QHBoxLayout;
    place->addWidget(line(RecordField::PostalCode, QStringLiteral("Postnummer")), 2);
    place->addWidget(line(RecordField::City, QStringLiteral("Stad")), 3);
    layout->addLayout(place);
    card.layout = layout;
    // At this point the layout holds five items: the header, the property button, name, street,
    // and the row with postal code and city. The first optional line therefore stands at position
    // 5, from where updateTexts counts. Anything inserted above must be added before this line.
    card.optionalStart = layout->count();
    // Fields with an empty text get no line; updateTexts inserts one if the text is filled in
    // later.
    for (const auto& [field, label] : optionalLines) {
        if (!record.text(field).isEmpty())
            layout->addWidget(line(field, QString::fromUtf8(label)));
    }

    auto* categoryRow = new QHBoxLayout;
    categoryRow->addWidget(iconLabel(complianceIconFor(record.categoryId),
                                     record.categoryId ? palette().color(QPalette::Highlight) : grey));
    categoryRow->addWidget(makeTextLabel(QStringLiteral("Zezavovazar"), TextStyle::labelLarge));
    auto* categories = new QComboBox;
    categories->setObjectName(QStringLiteral("docRecordCategory%1").arg(index));
    // This entry carries no data, so its id reads as an empty string, which the handler below
    // turns into no category.
    categories->addItem(QStringLiteral("Ingen koppling"));
    for (const QString& id : complianceCategoryIds())
        categories->addItem(namedMaterialIcon(complianceIconFor(id), grey), complianceCategoryLabel(id), id);
    // findData gives -1 for an id that is not in the list, and qMax turns that into 0, the entry
    // without a category.
    categories->setCurrentIndex(record.categoryId ? qMax(0, categories->findData(*record.categoryId)) : 0);
    // activated is emitted for a choice by the user and not for setCurrentIndex, so filling the
    // box edits no record.
    connect(categories, &QComboBox::activated, this, [this, reviewId, categories](int chosen) {
        const QString id = categories->itemData(chosen).toString();
        // The edit borrows id from this handler and must therefore run before editRecord returns.
        m_state->editRecord(reviewId, [&id](EditablePreviewRecord& edited) {
            edited.categoryId = id.isEmpty() ? std::nullopt : std::optional(id);
        });
    });
    categoryRow->addWidget(categories, 1);
    layout->addLayout(categoryRow);

    if (!record.extraFields.isEmpty()) {
        QPushButton* extrasToggle =
            makeButton(ButtonKind::text, QStringLiteral("Övriga fält (%1)").arg(record.extraFields.size()));
        extrasToggle->setObjectName(QStringLiteral("docRecordExtras%1").arg(index));
        extrasToggle->setCheckable(true);
        auto* extras = new QWidget;
        auto* extrasLayout = new QVBoxLayout(extras);
        for (const auto& [key, value] : record.extraFields) {
            // A string is taken as it is because dump would put quotes round it. Other values are
            // shown as JSON: the number 12 reads "12" and a list keeps its brackets.
            const QString text = value.is_string() ? QString::fromStdString(value.get<std::string>())
                                                   : QString::fromStdString(value.dump());
            if (text.trimmed().isEmpty() || key.startsWith(QStringLiteral("__")) ||
                key == QLatin1String("pdfTextExcerpt"))
                continue;
            auto* line = new QHBoxLayout;
            QLabel* keyLabel = makeTextLabel(key, TextStyle::bodySmall, QFont::DemiBold);
            keyLabel->setFixedWidth(140);
            line->addWidget(keyLabel);
            QLabel* valueLabel = makeTextLabel(text, TextStyle::bodySmall);
            valueLabel->setWordWrap(true);
            line->addWidget(valueLabel, 1);
            extrasLayout->addLayout(line);
        }
        // Starts closed, and the toggle drives the visibility directly. Whether it is open is
        // stored nowhere else, so a card that is built again has it closed.
        extras->setVisible(false);
        connect(extrasToggle, &QPushButton::toggled, extras, &QWidget::setVisible);
        layout->addWidget(extrasToggle);
        layout->addWidget(extras);
    }
    return card;
}

// Changes texts within an existing card. It suits records that passed onlyTextsDiffer; other
// differences would not be drawn.
void DocumentImportSection::updateTexts(RecordCard& card, const EditablePreviewRecord& record,
                                        qsizetype index) {
    card.title->setText(cardTitle(record, index));
    // Puts the new record into the card and keeps the old one for comparison. This has to come
    // first, because editableLine reads its value from card.shown when a line is added below.
    const EditablePreviewRecord shown = std::exchange(card.shown, record);
    // These four have a line in every card, so their values may change but no line comes or goes.
    for (const RecordField field :
         {RecordField::Name, RecordField::Street, RecordField::PostalCode, RecordField::City}) {
        if (record.text(field) != shown.text(field))
            showFieldValue(card.values.value(field), record.text(field));
    }
    // Walks the optional fields in card order, with position at the place where the current
    // field's line belongs. Say document type and date are shown from 5 and a result is filled in:
    // the type moves position to 6, the result is inserted there, and the date follows at 7.
    int position = card.optionalStart;
    for (const auto& [field, label] : optionalLines) {
        const bool wanted = !record.text(field).isEmpty();
        QWidget* line = card.lines.value(field);
        if (wanted && !line)
            card.layout->insertWidget(position, editableLine(card, index, field, QString::fromUtf8(label)));
        else if (!wanted && line) {
            // Both maps must forget the line, or a later update would take it for one still shown
            // and write to a deleted label.
            card.lines.remove(field);
            card.values.remove(field);
            // Hidden at once because deleteLater keeps the widget until control returns to the
            // event loop.
            line->hide();
            line->deleteLater();
        } else if (wanted && record.text(field) != shown.text(field))
            showFieldValue(card.values.value(field), record.text(field));
        // Adds 1 for a field that has a line and 0 for one that has none.
        position += wanted;
    }
}

// Makes one clickable line and enters it in the card's maps, from where updateTexts fetches it.
// card.shown must hold the record already, as both the value and the reviewId come from it.
QWidget* DocumentImportSection::editableLine(RecordCard& card, qsizetype index, RecordField field,
                                             const QString& label) {

    // The whole line is a flat button, so a click on the label, the value or the pencil starts the
    // edit.
    auto* line = new QPushButton;
    line->setObjectName(QStringLiteral("docRecordField%1_%2").arg(index).arg(int(field)));
    line->setFlat(true);
    line->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(4, 2, 4, 2);
    QLabel* labelText = makeTextLabel(label, TextStyle::labelMedium);
    labelText->setFixedWidth(100);
    row->addWidget(labelText);
    QLabel* valueText = makeTextLabel(QString(), TextStyle::bodyMedium);
    showFieldValue(valueText, card.shown.text(field));
    card.lines.insert(field, line);
    card.values.insert(field, valueText);
    row->addWidget(valueText, 1);
    row->addWidget(iconLabel(QStringLiteral("edit"), QColor(0xbd, 0xbd, 0xbd), 16));
    // A QPushButton takes its size from its own text and icon, not from a layout inside it.
    // Without a minimum height the labels could be cut off.
    line->setMinimumHeight(32);
    // The handler owns copies of the id, field and label, so it does not depend on the card or on
    // the caller's string.
    connect(line, &QPushButton::clicked, this, [this, reviewId = card.shown.reviewId, field, label] {
        editText(reviewId, field, label).detach();
    });
    return line;
}

// The parameters are taken by value because the coroutine goes on after the click handler has
// returned.
BoundTask<void> DocumentImportSection::editText(quint64 reviewId, RecordField field, QString label) {
    const EditablePreviewRecord* shown = m_state->record(reviewId);
    if (!shown)
        co_return;
    // The current text is read before the wait. The pointer is not used afterwards, since the list
    // may change while the dialog is open.
    auto asking = editRecordText(this, label, shown->text(field));
    const std::optional<QString> text = co_await std::move(asking);
    // No answer leaves the record alone, whereas an empty text is an answer and empties the field.
    if (!text)
        co_return;
    // The record is addressed by its id again, so the edit reaches it even if it has moved in the
    // meantime.
    m_state->editRecord(reviewId,
                        [field, &text](EditablePreviewRecord& edited) { edited.text(field) = *text; });
}

// Serves both the rows of the overview table and the property button on a card.
BoundTask<void> DocumentImportSection::choosePropertyFor(quint64 reviewId) {
    const EditablePreviewRecord* shown = m_state->record(reviewId);
    if (!shown)
        co_return;
    // The copy lives in the coroutine and stays valid through the wait, even if the state's list
    // is changed.
    const EditablePreviewRecord record = *shown;
    // The picker gets name and street as one text. Trimming removes the space left over when one
    // of them is empty: the name "Eken" without a street gives "Eken".
    auto picking = pickProperty(this, m_state->companyProperties(), record.propertyId,
                                (record.name + QLatin1Char(' ') + record.street).trimmed());
    const std::optional<PropertyWebsiteRecord> chosen = co_await std::move(picking);
    if (chosen)
        m_state->chooseProperty(reviewId, *chosen);
}

BoundTask<void> DocumentImportSection::pickFile() {
    auto picking = pickPlatformFile(this, QStringLiteral("docOpenDialog"), documentExtensions);
    FileReading read = co_await std::move(picking);
    // There are three outcomes: a file becomes the pending document, a failure is shown to the
    // user, and with neither of them nothing happens.
    if (read.file)
        m_state->setPendingDocument(std::move(*read.file));
    else if (!read.failure.isEmpty())
        showSnackBar(this, read.failure);
}

// Called by render and by the toggle, so it reads the folding from the button and the rest from
// the state.
void DocumentImportSection::renderRules() {
    const auto& rules = m_state->rules();
    // The box is also shown while the rules load, when the list may still be empty; otherwise the
    // loading line would have nowhere to appear.
    const bool shown = !rules.isEmpty() || m_state->isLoadingRules();
    m_rulesBox->setVisible(shown);
    if (!shown)
        return;
    m_rulesToggle->setText(QStringLiteral("Sparade importregler (%1)").arg(rules.size()));
    m_deleteAllRules->setVisible(!rules.isEmpty());
    const bool open = m_rulesToggle->isChecked();
    m_rulesBody->setVisible(open);
    m_rulesLoading->setVisible(m_state->isLoadingRules());
    // The table and the loading line take turns, so rows cannot be clicked while the list is being
    // loaded.
    m_rulesTable->setVisible(!m_state->isLoadingRules());
    m_rulesHint->setVisible(!m_state->isLoadingRules());
    // Done even when the list is folded, so the rows are current when it opens and their numbers
    // fit the rules that the click handlers look up.
    m_rulesTable->setRules(rules);
}

} // namespace vemlok::document_import
