/*
 * Lets an administrator take a company's branding from its web site, list the stored sources and
 * delete them. Adding and refreshing both go through fetchInto, which has the branding controller
 * read the site, asks the user to confirm the result and saves it; deleting goes to the controller
 * directly. After a completed change loadSources refills m_sources, and render filters that into
 * m_shown and rebuilds the rows. m_busy lets one fetch run at a time. The constructor loads
 * nothing, so the section starts with the card for an empty list until loadSources has run.
 */
#include "presentation/features/admin/users/branding_sources/branding_sources_section.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/log/log.h"
#include "core/providers/widget_ref.h"
#include "presentation/features/admin/action_row_list.h"
#include "presentation/features/admin/users/admin_console.h"
#include "presentation/features/admin/users/branding_sources/branding_source_texts.h"
#include "presentation/features/branding/branding_preview_dialog.h"
#include "presentation/features/branding/branding_wizard_rules.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/theming/branding_controller.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/outliving_work.h"
#include "presentation/widgets/progress_circle.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/text_label.h"
#include "shared/services/company/company_store.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vemlok::branding_sources {

BrandingSourcesSection::BrandingSourcesSection(AdminConsole& console, QWidget* parent)
    : QWidget(parent)
    , m_console(console)
    , m_ref(std::make_unique<WidgetRef>(console.container(), this)) {
    setObjectName(QStringLiteral("brandingSourcesSection"));
    m_empty = makeTextLabel(QStringLiteral("Inga brandingkällor registrerade för ditt företag."),
                            TextStyle::bodyMedium);
    m_empty->setObjectName(QStringLiteral("noBrandingSources"));
    QFrame* emptyCard = makeCard();
    (new QVBoxLayout(emptyCard))->addWidget(m_empty);
    m_emptyCard = emptyCard;
    m_list = new ActionRowList;
    m_list->setObjectName(QStringLiteral("brandingSourceList"));
    m_list->setFitsContents(true);
    connect(m_list, &ActionRowList::actionTriggered, this, [this](int row, const QString& action) {
        // The row number counts in m_shown as render last filled it, so it is checked before use.
        if (row < 0 || row >= m_shown.size())
            return;
        const BrandingSourceConfig source = m_shown.at(row);
        // Whatever is not "refresh" deletes, so a further action in render needs its own branch
        // here.
        if (action == QLatin1String("refresh"))
            refreshSource(source).detach();
        else
            deleteSource(source.companyId).detach();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(makeTextLabel(QStringLiteral("Brandingkällor"), TextStyle::titleMedium, QFont::Bold));
    m_adding = new QWidget;
    auto* adding = new QVBoxLayout(m_adding);
    adding->setContentsMargins(0, 0, 0, 0);
    adding->setSpacing(12);
    adding->addWidget(
        makeTextLabel(QStringLiteral("Ange företagets publika hemsida (måste börja med https://) "
                                     "för att automatiskt hämta färger och logotyp."),
                      TextStyle::bodyMedium));
    adding->addWidget(makeForm());
    layout->addWidget(m_adding);
    layout->addWidget(m_emptyCard);
    layout->addWidget(m_list);

    m_ref->listen(rbacProvider, [this](const RbacContextPtr&) { scheduleRender(); });
    // Comes last because render uses m_adding, m_empty, m_emptyCard and m_list without null
    // checks.
    render();
}

// Defined here, where WidgetRef is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
BrandingSourcesSection::~BrandingSourcesSection() = default;

QWidget* BrandingSourcesSection::makeForm() {
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_website = new TextField(QStringLiteral("Hemsida"));
    m_website->setObjectName(QStringLiteral("brandingWebsite"));
    m_website->setMaximumWidth(480);
    m_website->lineEdit()->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    m_fetch = makeButton(ButtonKind::filled, QStringLiteral("Hämta färger"));
    m_fetch->setObjectName(QStringLiteral("brandingFetch"));
    m_fetch->setIcon(materialIcon(QStringLiteral("palette"), Qt::white));
    connect(m_fetch, &QPushButton::clicked, this, [this] { addSource().detach(); });
    // Enter goes through the button rather than straight to addSource: click() does nothing on a
    // disabled button, so Enter is ignored while a fetch runs.
    connect(m_website->lineEdit(), &QLineEdit::returnPressed, m_fetch, &QPushButton::click);
    row->addWidget(m_website, 1);
    row->addWidget(m_fetch, 0, Qt::AlignTop);
    row->addStretch();
    column->addLayout(row);
    auto* example =
        makeTextLabel(QStringLiteral("Exempel: ") + QLatin1String(exampleWebsite), TextStyle::bodySmall);
    example->setObjectName(QStringLiteral("brandingWebsiteExample"));
    example->setStyleSheet(QStringLiteral("color: gray;"));
    column->addWidget(example);
    return form;
}

void BrandingSourcesSection::scheduleRender() {
    // Qt drops the queued call if the section is destroyed before it is delivered, so render never
    // runs on a dead widget.
    QMetaObject::invokeMethod(this, &BrandingSourcesSection::render, Qt::QueuedConnection);
}

// Reads the access context at each call and keeps no answer, so a render after an access change is
// enough to show or hide the form and the row actions.
bool BrandingSourcesSection::mayChange(const QString& companyId) const {
    return mayImportBranding(*m_ref->read(rbacProvider), companyId);
}

void BrandingSourcesSection::render() {
    // The form follows the target company, while each row below follows the company of its own
    // source; one can be open to change when the other is not.
    m_adding->setVisible(mayChange(m_console.targetCompanyId()));
    // Rows are appended in the order of m_shown, one for each source. The action handler relies on
    // this to find the source from a row number.
    m_shown = shownSources(m_sources, m_console.allowedCompanyIds());
    QList<ActionRow> rows;
    rows.reserve(m_shown.size());
    for (const BrandingSourceConfig& source : m_shown) {
        ActionRow row{.icon = QStringLiteral("language"),
                      .title = source.companyName,
                      .subtitle =
                          source.websiteUrl + QLatin1Char('\n') + lastFetchedLine(source.lastFetched)};
        // A source the user may see but not change gets a row without buttons.
        if (mayChange(source.companyId))
            row.actions = {{.name = QStringLiteral("refresh"),
                            .icon = QStringLiteral("refresh"),
                            .toolTip = QStringLiteral("Hämta igen"),
                            .enabled = !m_busy},
                           {.name = QStringLiteral("delete"),
                            .icon = QStringLiteral("delete"),
                            .toolTip = QStringLiteral("Ta bort")}};
        rows.append(std::move(row));
    }
    m_list->setRows(std::move(rows));
    // The text is set even when the card is hidden. After a failed listing with earlier sources
    // still shown, the rows stay and the failure text goes unseen.
    m_empty->setText(m_loadFailed ? QStringLiteral("Kunde inte hämta brandingkällorna. Kontrollera "
                                                   "anslutningen och öppna sidan igen.")
                                  : QStringLiteral("Inga brandingkällor registrerade för ditt företag."));
    m_emptyCard->setVisible(m_shown.isEmpty());
    m_list->setVisible(!m_shown.isEmpty());
}

// Renders as well, because the enabled state of the refresh buttons is written into the rows when
// they are built.
void BrandingSourcesSection::setBusy(bool busy) {
    m_busy = busy;
    m_fetch->setEnabled(!busy);
    setButtonIconBusy(m_fetch, busy);
    render();
}

// Handles a failed listing itself by logging it and setting m_loadFailed, so callers carry on
// after it: fetchInto and deleteSource still report their own success.
BoundTask<void> BrandingSourcesSection::loadSources() {
    const auto controller = m_ref->read(brandingStateProvider.notifier());
    // A list that could not be had is not an empty one: what was shown stays, and says so when empty.
    std::optional<QList<BrandingSourceConfig>> sources;
    try {
        auto listing = controller->listSources();
        sources = co_await std::move(listing);
    } catch (const std::exception& failure) {
        logNamed(QStringLiteral("AdminUsers"),
                 QStringLiteral("branding_list_failed error=") + failureText(failure));
    }
    // An unset optional means failure, a set one with no elements means that there are no sources.
    // Only the first sets m_loadFailed.
    m_loadFailed = !sources;
    if (sources)
        m_sources = std::move(*sources);
    render();
}

BoundTask<void> BrandingSourcesSection::addSource() {
    const QString error = websiteError(m_website->text());
    // Set before the busy check and with an empty text too, so that a corrected address clears the
    // earlier error.
    m_website->setErrorText(error);
    if (!error.isEmpty() || m_busy)
        co_return;
    // Taken before the first wait, so a company chosen in the console meanwhile does not redirect
    // this fetch.
    const QString companyId = m_console.targetCompanyId();
    // Covers the wait for the company name, during which a second click would otherwise start
    // another fetch. fetchInto sets it again, which changes nothing, and clears it at its end.
    setBusy(true);
    auto naming = m_console.companyStore().nameOf(companyId);
    const QString name = co_await std::move(naming);
    auto fetching =
        fetchInto({.companyId = companyId, .companyName = name, .websiteUrl = m_website->text().trimmed()},
                  QStringLiteral("Kunde inte hämta färger: "));
    const bool fetched = co_await std::move(fetching);
    // After a refusal or a failure the address stays in the field for another try.
    if (fetched)
        m_website->setText(QString());
}

// Takes the source by value: setBusy renders and so replaces m_shown, which would leave a
// reference into that list dangling while the coroutine waits.
BoundTask<void> BrandingSourcesSection::refreshSource(BrandingSourceConfig source) {
    // Asks for the allowed companies as they are now, since the row shows them as they were at the
    // last render.
    if (!m_console.allowedCompanyIds().contains(source.companyId)) {
        showSnackBar(this, QStringLiteral("Du saknar behörighet att uppdatera denna källa."));
        co_return;
    }
    if (m_busy)
        co_return;
    auto fetching = fetchInto(std::move(source), QStringLiteral("Misslyckades att uppdatera: "));
    co_await std::move(fetching);
}

// Gives false both when the user declines and when a step fails; only a failure shows a message.
// The source passed in merely says what to fetch: what is confirmed, saved and named in the
// message is the record the controller returns.
BoundTask<bool> BrandingSourcesSection::fetchInto(BrandingSourceConfig source, QString failureLead) {
    setBusy(true);
    const auto controller = m_ref->read(brandingStateProvider.notifier());
    bool fetched = false;
    try {
        auto fetching = controller->fetchSource(source.companyId, source.companyName, source.websiteUrl);
        const BrandingSourceConfig found = co_await std::move(fetching);
        // Nothing is saved before this answer; declining skips the save, the reload and the
        // message.
        auto asking = confirmBrandingImport(this, found);
        const bool save = co_await std::move(asking);
        if (save) {
            // The lambda holds its own copy of the lead text, as the catch below needs the text as
            // well.
            auto saving = outlivingWork<void>(this, controller->saveSource(found),
                                              [failureLead](const std::exception_ptr& failure) {
                                                  return failureLead + failureText(failure);
                                              });
            co_await std::move(saving);
            auto reloading = loadSources();
            co_await std::move(reloading);
            // Comes after the reload, so the list is already rendered anew when the message
            // appears.
            showSnackBar(this, successMessage(found.companyName, found));
            fetched = true;
        }
    } catch (const std::exception& failure) {
        showSnackBar(this, failureLead + failureText(failure));
    }
    // Stands after the try block so that success, refusal and a caught failure all give the
    // buttons back.
    setBusy(false);
    co_return fetched;
}

BoundTask<void> BrandingSourcesSection::deleteSource(QString companyId) {
    if (!m_console.allowedCompanyIds().contains(companyId)) {
        showSnackBar(this, QStringLiteral("Du kan bara ta bort källor för ditt företag."));
        co_return;
    }
    // Static, so the lambda below can use it without capturing it.
    static const QString failureLead = QStringLiteral("Kunde inte ta bort brandingkälla: ");
    const auto controller = m_ref->read(brandingStateProvider.notifier());
    try {
        auto deleting = outlivingWork<void>(
            this, controller->deleteSource(companyId),
            [](const std::exception_ptr& failure) { return failureLead + failureText(failure); });
        co_await std::move(deleting);
    } catch (const std::exception& failure) {
        logNamed(QStringLiteral("AdminUsers"),
                 QStringLiteral("branding_delete_failed error=") + failureText(failure));
        showSnackBar(this, failureLead + failureText(failure));
        // Leaves before the reload and the success text, so the list stays as it was shown.
        co_return;
    }
    auto reloading = loadSources();
    co_await std::move(reloading);
    showSnackBar(this, QStringLiteral("Brandingkälla borttagen"));
}

} // namespace vemlok::branding_sources
