/*
 * Lets the user add import connectors, adjust their file settings, run them and see the last
 * result. The coroutines call the onboarding service and write its answers to connectorsProvider
 * or lastRunProvider; listeners on these rebuild the cards and the result area, so a card is
 * replaced rather than patched. The mapping rows are the exception: they live in m_rows until a
 * connector has been added. Messages shown after a wait first check a QPointer, as the screen may
 * have closed meanwhile.
 */
#include "presentation/features/onboarding/onboarding_wizard_screen.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/log/log.h"
#include "core/providers/widget_ref.h"
#include "data/services/service_providers.h"
#include "domain/repositories/reindex_service.h"
#include "presentation/features/onboarding/onboarding_wizard_rules.h"
#include "presentation/features/onboarding/sample_table.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/text_label.h"
#include "shared/services/onboarding/onboarding_service.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vemlok {
namespace {

using namespace std::chrono_literals;

const QString runAction = QStringLiteral("onboarding.run");

// The right is asked for the company of the same context, not for one chosen on the screen.
bool mayRun(const RbacContext& context) {
    return can(context, runAction, {.companyId = context.companyId});
}

QToolButton* iconButton(const QString& icon, const QString& toolTip, const QString& name) {
    QToolButton* button = makeIconButton(toolTip);
    button->setIcon(materialIcon(icon, QColor(0x44, 0x44, 0x44)));
    button->setObjectName(name);
    return button;
}

// The item text is for reading and the item data is the value itself: a tab is shown as "TAB" but
// handed on as the tab character, and "utf8" is shown as "UTF8".
QComboBox* choice(const QStringList& values, const QString& current, const QString& name) {
    auto* box = new QComboBox;
    box->setObjectName(name);
    for (const QString& value : values)
        box->addItem(value == QLatin1String("\t") ? QStringLiteral("TAB") : value.toUpper(), value);
    // A current value outside the list gives -1, which would leave the box blank, so the first
    // entry is selected instead.
    box->setCurrentIndex(std::max(0, int(values.indexOf(current))));
    return box;
}

// Handles widgets placed directly in the layout; those inside a nested layout would not be hidden
// or freed, so callers add only widgets. Hiding takes effect at once, while the deletion waits for
// the event loop, because a rebuild can start from a button on one of these very widgets.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace

// Builds the whole page before it listens to anything, because each listener fires at once and
// renders into the layouts made here.
OnboardingWizardScreen::OnboardingWizardScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_ref(std::make_unique<WidgetRef>(container, this))
    , m_location(new TextField(QStringLiteral("Källa (t.ex. CSV filväg, SFTP URL, IMAP mapp)")))
    , m_type(new QComboBox)
    , m_mappingRows(new QVBoxLayout)
    , m_add(makeButton(ButtonKind::filled, QStringLiteral("Lägg till Connector")))
    , m_cards(new QVBoxLayout)
    , m_lastRun(new QWidget) {
    setObjectName(QStringLiteral("onboardingWizardScreen"));
    m_location->setObjectName(QStringLiteral("onboardingLocationField"));
    m_type->setObjectName(QStringLiteral("onboardingTypeChoice"));
    m_add->setObjectName(QStringLiteral("onboardingAddConnector"));
    m_lastRun->setObjectName(QStringLiteral("onboardingLastRun"));
    // The enum value travels as an int in the item data, and addConnector() casts it back.
    for (const ConnectorSourceType type : allConnectorSourceTypes)
        m_type->addItem(connectorSourceTypeName(type).toUpper(), int(type));

    auto* title = plainLabel(QStringLiteral("Onboarding"));
    title->setObjectName(QStringLiteral("pageTitle"));
    title->setFont(textStyleFont(TextStyle::titleLarge));
    auto* sourceLine = new QHBoxLayout;
    sourceLine->addWidget(m_location, 1);
    sourceLine->addWidget(m_type);
    QPushButton* autofill = makeButton(ButtonKind::text, QStringLiteral("Autofyll rubriker"));
    autofill->setObjectName(QStringLiteral("onboardingAutofill"));
    QPushButton* addField = makeButton(ButtonKind::text, QStringLiteral("Lägg till fält"));
    addField->setObjectName(QStringLiteral("onboardingAddField"));
    auto* mappingHeading = new QHBoxLayout;
    mappingHeading->addWidget(plainLabel(QStringLiteral("Fältmappning (källa ➜ mål):")));
    mappingHeading->addStretch();
    mappingHeading->addWidget(addField);
    auto* connectorsHeading = plainLabel(QStringLiteral("Connectors:"));
    connectorsHeading->setFont(textStyleFont(TextStyle::titleMedium));

    auto* list = new QWidget;
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->addLayout(m_cards);
    // Takes up the spare height, so that a few cards stay together at the top.
    listColumn->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("onboardingConnectorList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);
    m_cards->setSpacing(8);

    // The connector list takes the height that is left; in a low window the page scrolls instead
    // of squeezing the fields, the list and the preview below their natural height.
    scroll->setMinimumHeight(120);
    auto* content = new QWidget;
    auto* page = new QScrollArea;
    page->setObjectName(QStringLiteral("onboardingPage"));
    page->setWidgetResizable(true);
    page->setFrameShape(QFrame::NoFrame);
    page->setWidget(content);
    // The title stays put, like an app bar, while the page under it scrolls.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 16, 0, 0);
    outer->setSpacing(8);
    outer->addWidget(title);
    outer->addWidget(page, 1);
    title->setContentsMargins(16, 0, 16, 0);

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(8);
    column->addLayout(sourceLine);
    column->addWidget(autofill, 0, Qt::AlignLeft);
    column->addLayout(mappingHeading);
    column->addLayout(m_mappingRows);
    column->addWidget(m_add, 0, Qt::AlignLeft);
    column->addWidget(connectorsHeading);
    column->addWidget(scroll, 1);
    column->addWidget(m_lastRun);
    // renderLastRun() uses this layout without a null check, so it must exist before the listener
    // on lastRunProvider is added.
    new QVBoxLayout(m_lastRun);
    m_lastRun->layout()->setContentsMargins(0, 0, 0, 0);

    connect(autofill, &QPushButton::clicked, this, &OnboardingWizardScreen::autofillHeadings);
    connect(addField, &QPushButton::clicked, this, [this] { addMappingRow(); });
    connect(m_add, &QPushButton::clicked, this, [this] { addConnector().detach(); });
    // These three calls also do the first rendering. The connectors and the last run outlive the
    // screen, so a reopened screen shows them at once, before refresh() has an answer.
    m_ref->listen(connectorsProvider, [this](const QList<ConnectorConfig>&) { renderConnectors(); },
                  {.fireImmediately = true});
    m_ref->listen(lastRunProvider, [this](const std::optional<ImportRunResult>&) { renderLastRun(); },
                  {.fireImmediately = true});
    m_ref->listen(rbacProvider, [this](const RbacContextPtr&) { renderPermission(); },
                  {.fireImmediately = true});
    // Starts from the event loop, once construction is finished. With the screen as context, the
    // call is dropped if the screen is destroyed before then.
    QTimer::singleShot(0, this, [this] { refresh().detach(); });
}

// Defined here, where widget_ref.h is included, since the unique_ptr needs the complete WidgetRef
// to delete it.
OnboardingWizardScreen::~OnboardingWizardScreen() = default;

// The row is kept both in the layout, for display, and in m_rows, which addConnector() reads the
// texts from. autofillHeadings() passes a heading as the source; the target always starts empty.
void OnboardingWizardScreen::addMappingRow(const QString& source) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("onboardingMappingRow"));
    // Keeps a row at its natural height when the page has height to spare.
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* sourceField = new QLineEdit(source);
    sourceField->setObjectName(QStringLiteral("onboardingMappingSource"));
    sourceField->setPlaceholderText(QStringLiteral("Källfält (ex: column_vendor)"));
    auto* targetField = new QLineEdit;
    targetField->setObjectName(QStringLiteral("onboardingMappingTarget"));
    targetField->setPlaceholderText(QStringLiteral("Målfält (ex: vendor)"));
    QToolButton* remove = iconButton(QStringLiteral("delete"), QStringLiteral("Ta bort fält"),
                                     QStringLiteral("onboardingRemoveMappingRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(sourceField, 1);
    line->addWidget(plainLabel(QStringLiteral("➜")));
    line->addWidget(targetField, 1);
    line->addWidget(remove);
    // Captures the row itself and not its position, as positions shift when an earlier row is
    // removed.
    connect(remove, &QToolButton::clicked, this, [this, row] { removeMappingRow(row); });
    m_mappingRows->addWidget(row);
    m_rows += {row, sourceField, targetField};
}

// The entry leaves m_rows first, so that addConnector() cannot read fields about to be freed. The
// row is deleted later because the button just clicked is inside it.
void OnboardingWizardScreen::removeMappingRow(QWidget* row) {
    m_rows.removeIf([row](const MappingRow& held) { return held.row == row; });
    row->hide();
    row->deleteLater();
}

// Takes the headings from the keys of the first preview row of the last run, so it does nothing
// until a run has given such rows. It also does nothing while there is any mapping row, even an
// empty one, so it neither mixes with typed rows nor adds the headings twice.
void OnboardingWizardScreen::autofillHeadings() {
    const std::optional<ImportRunResult> last = m_ref->read(lastRunProvider);
    if (!last || last->previewRows.isEmpty() || !m_rows.isEmpty())
        return;
    const QList<std::pair<QString, QString>>& headings = last->previewRows.first();
    // first() requires a count within the list, hence the smaller of the two: 3 headings add 3
    // rows, 250 add 100.
    for (const auto& [key, value] : headings.first(std::min(headings.size(), maxAutofilledHeadings)))
        addMappingRow(key);
    if (const std::optional<QString> note = autofillNote(headings.size()))
        showSnackBar(this, *note);
}

// Finds the run buttons by the property that makeCard() sets on them, so the cards need not be
// tracked. It runs when the user's rights change and after each rebuild of the cards.
void OnboardingWizardScreen::renderPermission() {
    const bool allowed = mayRun(*m_ref->read(rbacProvider));
    m_add->setEnabled(allowed);
    for (QToolButton* button : findChildren<QToolButton*>()) {
        if (button->property("needsRunRight").toBool())
            button->setEnabled(allowed);
    }
}

// Replaces all the cards on any change to the list. The permission step must follow, because the
// new run buttons start out enabled whatever the user's rights are.
void OnboardingWizardScreen::renderConnectors() {
    clearLayout(m_cards);
    for (const ConnectorConfig& connector : m_ref->read(connectorsProvider))
        m_cards->addWidget(makeCard(connector));
    renderPermission();
}

// The handlers keep only the connector's id, and run() looks up the settings by it when it starts.
// A new button that needs the run right must also get the needsRunRight property.
QWidget* OnboardingWizardScreen::makeCard(const ConnectorConfig& connector) {
    // Qualified because this method has the same name and would otherwise hide the free function.
    QFrame* card = vemlok::makeCard();
    card->setObjectName(QStringLiteral("onboardingConnectorCard"));
    auto* title = makeTextLabel(connectorTitle(connector), TextStyle::titleSmall, QFont::DemiBold);
    title->setObjectName(QStringLiteral("onboardingConnectorTitle"));
    auto* mapping = makeTextLabel(mappingText(connector.fieldMapping), TextStyle::bodySmall);
    QComboBox* delimiter =
        choice({",", ";", "\t"}, connector.delimiter, QStringLiteral("onboardingDelimiter"));
    QComboBox* encoding =
        choice({"utf8", "latin1", "utf16"}, connector.encoding, QStringLiteral("onboardingEncoding"));
    QPushButton* detectButton = makeButton(ButtonKind::text, QStringLiteral("Detektera"));
    detectButton->setObjectName(QStringLiteral("onboardingDetect"));
    QToolButton* dryRun = iconButton(QStringLiteral("play_arrow"), QStringLiteral("Kör test (dry-run)"),
                                     QStringLiteral("onboardingDryRun"));
    QToolButton* liveRun = iconButton(QStringLiteral("cloud_upload"), QStringLiteral("Kör skarpt"),
                                      QStringLiteral("onboardingLiveRun"));
    QToolButton* removeButton = iconButton(QStringLiteral("delete"), QStringLiteral("Ta bort connector"),
                                           QStringLiteral("onboardingRemoveConnector"));
    dryRun->setProperty("needsRunRight", true);
    liveRun->setProperty("needsRunRight", true);

    auto* settings = new QHBoxLayout;
    settings->addWidget(plainLabel(QStringLiteral("Delimiter:")));
    settings->addWidget(delimiter);
    settings->addSpacing(12);
    settings->addWidget(plainLabel(QStringLiteral("Encoding:")));
    settings->addWidget(encoding);
    settings->addWidget(detectButton);
    settings->addStretch();
    settings->addWidget(dryRun);
    settings->addWidget(liveRun);
    settings->addWidget(removeButton);
    auto* column = new QVBoxLayout(card);
    column->addWidget(title);
    column->addWidget(mapping);
    column->addLayout(settings);

    // Copied, since the connector is a reference into a list that may be gone when a button is
    // clicked.
    const QString id = connector.id;
    // activated is emitted only when the user chooses, so filling the box while building the card
    // sends no update. Each box passes its own value and leaves the other one empty.
    connect(delimiter, &QComboBox::activated, this, [this, id, delimiter] {
        changeSettings(id, delimiter->currentData().toString(), std::nullopt).detach();
    });
    connect(encoding, &QComboBox::activated, this, [this, id, encoding] {
        changeSettings(id, std::nullopt, encoding->currentData().toString()).detach();
    });
    connect(detectButton, &QPushButton::clicked, this, [this, id] { detect(id).detach(); });
    // The two run buttons differ only in this flag: true is the test run, false the real one.
    connect(dryRun, &QToolButton::clicked, this, [this, id] { run(id, true).detach(); });
    connect(liveRun, &QToolButton::clicked, this, [this, id] { run(id, false).detach(); });
    connect(removeButton, &QToolButton::clicked, this, [this, id] { remove(id).detach(); });
    return card;
}

// Rebuilds the result area from nothing and hides it while there is no run. Warnings and preview
// get their headings only when they have content.
void OnboardingWizardScreen::renderLastRun() {
    clearLayout(m_lastRun->layout());
    const std::optional<ImportRunResult> last = m_ref->read(lastRunProvider);
    m_lastRun->setVisible(last.has_value());
    if (!last)
        return;
    // The cast holds because the constructor gave this widget a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(m_lastRun->layout());
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);
    auto* summary = makeTextLabel(lastRunSummary(*last), TextStyle::bodyMedium, QFont::DemiBold);
    summary->setObjectName(QStringLiteral("onboardingRunSummary"));
    layout->addWidget(summary);
    if (!last->warnings.isEmpty()) {
        layout->addWidget(plainLabel(QStringLiteral("Varningar:")));
        for (const QString& warning : last->warnings) {
            auto* line = makeTextLabel(QStringLiteral("• ") + warning, TextStyle::bodySmall);
            line->setObjectName(QStringLiteral("onboardingWarning"));
            layout->addWidget(line);
        }
    }
    if (!last->previewRows.isEmpty()) {
        layout->addWidget(plainLabel(QStringLiteral("Förhandsgranskning (prov rader):")));
        auto* table = new SampleTable(last->previewRows);
        table->setObjectName(QStringLiteral("onboardingSampleTable"));
        layout->addWidget(table);
    }
}

// Replaces the whole shared list with the service's answer. The provider is reached through m_ref
// after the wait, so a screen closed meanwhile leaves the list as it was.
BoundTask<void> OnboardingWizardScreen::refresh() {
    const QPointer<OnboardingWizardScreen> guard(this);
    auto listing = m_ref->read(onboardingServiceProvider)->listConnectors();
    const QList<ConnectorConfig> connectors = co_await std::move(listing);
    if (guard)
        m_ref->read(connectorsProvider.notifier())->setState(connectors);
}

// Reads the typed fields before the wait and clears the rows only after the service has answered,
// so a failed call leaves them for another try. The container is fetched up front so that the new
// connector can reach the shared list without going through m_ref.
BoundTask<void> OnboardingWizardScreen::addConnector() {
    const QPointer<OnboardingWizardScreen> guard(this);
    ProviderContainer& container = m_ref->container();
    const auto service = m_ref->read(onboardingServiceProvider);
    QList<std::pair<QString, QString>> typed;
    for (const MappingRow& row : m_rows)
        typed += {row.source->text(), row.target->text()};
    const auto type = ConnectorSourceType(m_type->currentData().toInt());
    auto adding = service->addConnector(type, m_location->text().trimmed(), collectMapping(typed));
    const ConnectorConfig added = co_await std::move(adding);
    const auto connectors = container.read(connectorsProvider.notifier());
    // The list is read after the wait and not before, so changes made to it meanwhile are kept.
    connectors->setState(connectors->state() + QList<ConnectorConfig>{added});
    if (guard) {
        // Empties m_rows before the widgets are scheduled for deletion, so it never holds a row
        // that is going away. It also lets autofillHeadings() work again.
        for (const MappingRow& row : std::exchange(m_rows, {})) {
            row.row->hide();
            row.row->deleteLater();
        }
    }
    // Only CSV sources have a delimiter and an encoding to detect.
    if (type != ConnectorSourceType::csv)
        co_return;
    auto detecting = detectAndStore(added.id);
    const std::optional<CsvSettings> detected = co_await std::move(detecting);
    if (detected && guard)
        showSnackBar(this, addedMessage(*detected));
}

// An empty optional marks the setting the user did not touch. The arguments are taken by value
// because the coroutine uses them after its caller, a click handler, has returned. The list
// receives the connector as the service returns it, not the value picked in the box.
BoundTask<void> OnboardingWizardScreen::changeSettings(QString id, std::optional<QString> delimiter,
                                                       std::optional<QString> encoding) {
    const auto connectors = m_ref->read(connectorsProvider.notifier());
    auto updating = m_ref->read(onboardingServiceProvider)->updateConnectorSettings(id, delimiter, encoding);
    const ConnectorConfig updated = co_await std::move(updating);
    connectors->setState(withConnector(connectors->state(), updated));
}

// Detects the settings, stores them with the connector and then updates the shared list. An empty
// result means that the source was refused and that this has already been told where possible, so
// callers add their own message only when there is a value.
BoundTask<std::optional<CsvSettings>> OnboardingWizardScreen::detectAndStore(QString id) {
    const QPointer<OnboardingWizardScreen> guard(this);
    const auto connectors = m_ref->read(connectorsProvider.notifier());
    const auto service = m_ref->read(onboardingServiceProvider);
    std::optional<CsvSettings> detected;
    // Covers the detection alone; other kinds of failure, and any failure of the update below, go
    // on to the caller.
    try {
        auto detecting = service->detectCsvSettings(id);
        detected = co_await std::move(detecting);
    } catch (const RefusedSource& refused) {
        if (guard)
            showSnackBar(this, refused.message());
        co_return std::nullopt;
    }
    auto updating = service->updateConnectorSettings(id, detected->delimiter, detected->encoding);
    const ConnectorConfig updated = co_await std::move(updating);
    connectors->setState(withConnector(connectors->state(), updated));
    co_return detected;
}

// The same work as after adding a CSV connector, but with a message that speaks only of the
// detection.
BoundTask<void> OnboardingWizardScreen::detect(QString id) {
    const QPointer<OnboardingWizardScreen> guard(this);
    auto detecting = detectAndStore(id);
    const std::optional<CsvSettings> detected = co_await std::move(detecting);
    if (detected && guard)
        showSnackBar(this, detectedMessage(*detected));
}

// Uses the settings the shared list holds when the run starts, so a delimiter changed and stored
// just before is respected. An id no longer in the list ends the run before the service is called.
BoundTask<void> OnboardingWizardScreen::run(QString id, bool dryRun) {
    const QPointer<OnboardingWizardScreen> guard(this);
    ProviderContainer& container = m_ref->container();
    std::optional<ConnectorConfig> connector;
    // The match is copied out, so the run does not depend on the list staying unchanged.
    for (const ConnectorConfig& shown : container.read(connectorsProvider)) {
        if (shown.id == id)
            connector = shown;
    }
    if (!connector)
        co_return;
    std::optional<ImportRunResult> result;
    try {
        auto running = container.read(onboardingServiceProvider)
                           ->runConnector(id, connector->delimiter, dryRun, connector->encoding);
        result = co_await std::move(running);
    } catch (const RefusedSource& refused) {
        if (guard)
            showSnackBar(this, refused.message());
        co_return;
    }
    // Stored for test runs as well, since their summary and preview are what the user wants to
    // see. Going through the container means that the result is kept even if the screen has
    // closed.
    container.read(lastRunProvider.notifier())->setState(result);
    // The index is rebuilt, and said to be, only after a run that imported something.
    if (dryRun || result->imported == 0)
        co_return;
    // A failed rebuild is logged and otherwise passed over: the import is done and its result
    // already stored, so only the message about the index is left out.
    try {
        auto rebuilding = container.read(reindexServiceProvider)->rebuild();
        co_await std::move(rebuilding);
    } catch (const std::exception& error) {
        logNamed(QStringLiteral("OnboardingWizard"),
                 QStringLiteral("event=reindex_failed error=%1").arg(error.what()));
        co_return;
    }
    if (guard)
        showSnackBar(this, QStringLiteral("Index uppdaterat efter import"), 4s);
}

// The service goes first, so if the removal throws, the list and its card stay as they were.
BoundTask<void> OnboardingWizardScreen::remove(QString id) {
    const auto connectors = m_ref->read(connectorsProvider.notifier());
    auto removing = m_ref->read(onboardingServiceProvider)->removeConnector(id);
    co_await std::move(removing);
    // Filters the list as it is after the wait, so connectors added or changed meanwhile are kept.
    QList<ConnectorConfig> remaining = connectors->state();
    remaining.removeIf([&id](const ConnectorConfig& connector) { return connector.id == id; });
    connectors->setState(remaining);
}

} // namespace vemlok
