/*
 * Shows the master the global quick commands in two tabs, built-in and own, and carries out the
 * edits made there. What is on screen comes from a few fields (the fetched records, search text,
 * hidden toggle, loading flag and error), which render() turns into rows and a visible page;
 * whoever changes one of them calls render() afterwards. load() fetches the records anew, and
 * successful writes lead back to it instead of patching the list in place. Dialog edits go through
 * saveFromDialog, which reopens after a refused save, while hiding, deleting and resetting go
 * through wrote(). Writes are wrapped in outlivingWork, so closing the screen does not cut them
 * short.
 */
#include "presentation/features/admin/quick_commands/quick_commands_admin_screen.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "presentation/features/admin/action_row_list.h"
#include "presentation/features/admin/admin_dialogs.h"
#include "presentation/features/admin/quick_commands/quick_command_edit_dialogs.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/outliving_work.h"
#include "presentation/widgets/progress_circle.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/text_label.h"
#include "shared/services/network/commit_api_dio.h"
#include "shared/services/network/write_path.h"
#include "shared/services/quick_commands/quick_command_store.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>

#include <functional>

namespace vemlok {
namespace {

const QColor iconColour(0x1c, 0x1b, 0x1f);

QToolButton* iconButton(const QString& icon, const QString& toolTip, const QString& objectName) {
    QToolButton* button = makeIconButton(toolTip);
    button->setObjectName(objectName);
    button->setIcon(materialIcon(icon, iconColour));
    return button;
}

QString quoted(const QString& text) {
    return u'"' + text + u'"';
}

ActionRowList* makeList(const QString& objectName) {
    auto* list = new ActionRowList;
    list->setObjectName(objectName);
    return list;
}

// Used both for the snack bar on this screen and for the text the window shows when the screen has
// closed, so the two read alike. The failure text follows straight after, hence the blank at the
// end.
const QString savingFailedLead = QStringLiteral("Kunde inte spara: ");

// Creates the default commands that are missing, to their end whatever becomes of the screen; gives
// how many it created.
Task<int> importDefaults(std::shared_ptr<QuickCommandStore> store) {
    // The store comes in as a shared pointer by value, and the coroutine keeps that copy: the
    // store lives until the last command is created, even if the screen that started the import is
    // gone.
    auto listing = store->list({.scope = QuickCommandScope::global});
    const QList<DefaultQuickCommand> missing = defaultsToImport(co_await std::move(listing));
    int created = 0;
    // One command at a time, and the first failure ends the run by its exception. What was created
    // before it stays: if the third of five fails, two are stored, and a later import finds their
    // titles listed and goes on with the others.
    for (const DefaultQuickCommand& command : missing) {
        auto creating =
            store->create({.title = command.title, .body = command.body, .scope = QuickCommandScope::global});
        co_await std::move(creating);
        ++created;
    }
    co_return created;
}

// How saving from a dialog ended, for a screen that is still shown.
enum class DialogSave {
    saved,
    // Not known whether it was saved: the list is read again, and the dialog not offered again, since
    // saving once more could store it twice.
    unknown,
    // Either the dialog was closed without a draft, or the screen went away, perhaps during a save
    // that succeeded. The callers show nothing and reload nothing in this case.
    abandoned,
};

// Opens the dialog until what it holds is saved or it is closed: a refused save says why and opens
// the dialog again with what was typed.
template <typename Draft>
Task<DialogSave> saveFromDialog(QWidget* screen, Draft draft,
                                std::function<Task<std::optional<Draft>>(Draft)> ask,
                                std::function<Task<void>(Draft)> save) {
    // Turns null when the screen is destroyed. It has to be looked at after each wait, since the
    // screen can close while the dialog is open or while the save runs.
    const QPointer<QWidget> shown(screen);
    while (true) {
        auto asking = ask(draft);
        const std::optional<Draft> typed = co_await std::move(asking);
        if (!typed || !shown)
            co_return DialogSave::abandoned;
        // Keeping what was typed is what lets the next round open the dialog with it; without this
        // a refused save would bring back the values from the start.
        draft = *typed;
        // Declared inside the loop, so each attempt begins without the failure of the previous
        // one.
        std::optional<QString> failure;
        bool unknown = false;
        try {
            // Runs to its end when the screen closes meanwhile; its failure is then told by the window.
            auto saving = outlivingWork<void>(shown, save(draft), [](const std::exception_ptr& error) {
                return savingFailedLead + failureText(error);
            });
            co_await std::move(saving);
        } catch (const WriteOutcomeUnknown& error) {
            // Handlers are tried in order, so this one stands before the general one: only here is
            // the flag set that keeps the loop from offering the dialog again.
            failure = failureText(error);
            unknown = true;
        } catch (const std::exception& error) {
            failure = failureText(error);
        }
        // Comes before the snack bar because that needs a living screen. A failure is not lost by
        // returning here, since the work itself has it told by the window.
        if (!shown)
            co_return DialogSave::abandoned;
        if (!failure)
            co_return DialogSave::saved;
        // Shown before the loop turns, so that the reason is already on screen when the dialog
        // opens again.
        showSnackBar(shown, savingFailedLead + *failure);
        if (unknown)
            co_return DialogSave::unknown;
    }
}

QLabel* centredText(const QString& text, const QString& objectName) {
    QLabel* label = makeTextLabel(text, TextStyle::bodyMedium);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// Builds the pages first, then the app bar, then fills both. render() touches the hidden toggle,
// the import button and the tabs, which makeAppBar() creates, so it may not run before that call.
// Connecting and receiving each have a limit of five seconds.
QuickCommandsAdminScreen::QuickCommandsAdminScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_store(std::make_shared<QuickCommandStore>(
          createCommitApiClient(container, {.connectTimeout = std::chrono::seconds(5),
                                            .receiveTimeout = std::chrono::seconds(5)}))) {
    setObjectName(QStringLiteral("quickCommandsAdminScreen"));
    m_spinner = new QWidget;
    auto* spinner = new QVBoxLayout(m_spinner);
    spinner->addWidget(new ProgressCircle(32, 3), 0, Qt::AlignCenter);
    m_errorText = centredText(QString(), QStringLiteral("quickCommandsError"));

    m_search = new TextField(QStringLiteral("Sök (titel, text eller nyckel)"));
    m_search->setObjectName(QStringLiteral("quickCommandSearch"));
    m_search->lineEdit()->addAction(materialIcon(QStringLiteral("search"), iconColour),
                                    QLineEdit::LeadingPosition);
    // Searching filters the records already fetched and sends no request, so it can run at each
    // keystroke.
    connect(m_search, &TextField::textChanged, this, [this](const QString& text) {
        m_query = text;
        render();
    });
    m_builtInList = makeList(QStringLiteral("builtInQuickCommands"));
    m_customList = makeList(QStringLiteral("customQuickCommands"));
    m_noBuiltIns = centredText(QStringLiteral("Inga inbyggda kortkommandon matchar sökningen."),
                               QStringLiteral("noBuiltInQuickCommands"));
    m_noCustom = centredText(QStringLiteral("Inga egna globala kortkommandon ännu."),
                             QStringLiteral("noCustomQuickCommands"));
    m_pages = new QStackedWidget;
    for (QWidget* page : {static_cast<QWidget*>(m_builtInList), static_cast<QWidget*>(m_customList)})
        m_pages->addWidget(page);
    m_pages->addWidget(m_noBuiltIns);
    m_pages->addWidget(m_noCustom);
    connect(m_builtInList, &ActionRowList::actionTriggered, this, [this](int row, const QString& action) {
        // The row number is an index into the list that render() filled together with the rows, so
        // the two must stay in step. The entry is copied, since the action goes on across dialogs
        // and requests while a new render() may replace the list.
        const BuiltInQuickCommand builtIn = m_builtIns.at(row);
        // The action names are those given to the rows in render(). The last branch takes whatever
        // is neither "hide" nor "edit", so a new action needs a branch of its own before it, or it
        // would reset the command.
        if (action == QLatin1String("hide"))
            setBuiltInHidden(builtIn, !builtIn.isHidden()).detach();
        else if (action == QLatin1String("edit"))
            editBuiltIn(builtIn).detach();
        else
            resetBuiltIn(builtIn).detach();
    });
    connect(m_customList, &ActionRowList::actionTriggered, this, [this](int row, const QString& action) {
        // Copied for the same reason as a built-in. Here the last branch deletes, so an action
        // added to these rows must be handled ahead of it.
        const QuickCommandRecord record = m_custom.at(row);
        if (action == QLatin1String("hide"))
            toggleOwnHidden(record).detach();
        else if (action == QLatin1String("edit"))
            editOwn(record).detach();
        else
            deleteOwn(record).detach();
    });

    m_content = new QWidget;
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(16, 8, 16, 0);
    content->addWidget(m_search);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #d0d0d0;"));
    content->addWidget(divider);
    content->addWidget(m_pages, 1);

    m_body = new QStackedWidget;
    m_body->addWidget(m_spinner);
    m_body->addWidget(m_errorText);
    m_body->addWidget(m_content);

    QPushButton* add = makeButton(ButtonKind::fab, QStringLiteral("Nytt (globalt)"));
    add->setObjectName(QStringLiteral("newGlobalQuickCommand"));
    add->setIcon(materialIcon(QStringLiteral("add"), Qt::white));
    // No record means a new command: editOwn then starts from an empty draft and creates instead
    // of updating.
    connect(add, &QPushButton::clicked, this, [this] { editOwn(std::nullopt).detach(); });
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(16, 8, 16, 16);
    bottom->addStretch();
    bottom->addWidget(add);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeAppBar());
    // Only this stack changes between spinner, error and content. The app bar and the button for a
    // new command lie outside it and stay in view while loading and after a failure, so reloading
    // is possible from the error page.
    layout->addWidget(m_body, 1);
    layout->addLayout(bottom);
    render();
    // Runs on its own after the constructor returns; the first records arrive later, through
    // another render().
    load().detach();
}

QuickCommandsAdminScreen::~QuickCommandsAdminScreen() = default;

QWidget* QuickCommandsAdminScreen::makeAppBar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("quickCommandsAppBar"));
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(8, 8, 8, 0);
    auto* row = new QHBoxLayout;
    QToolButton* back = iconButton(QStringLiteral("arrow_back"), QStringLiteral("Tillbaka"),
                                   QStringLiteral("quickCommandsBack"));
    connect(back, &QToolButton::clicked, this, &QuickCommandsAdminScreen::backRequested);
    row->addWidget(back);
    QLabel* title = makeTextLabel(QStringLiteral("Globala kortkommandon"), TextStyle::titleLarge);
    title->setObjectName(QStringLiteral("pageTitle"));
    row->addWidget(title, 1);
    // The tooltip is left empty because render() sets it, along with the icon, from the state of
    // the toggle.
    m_hiddenToggle =
        iconButton(QStringLiteral("visibility_off"), QString(), QStringLiteral("toggleHiddenBuiltIns"));
    // Hidden records are fetched in any case, so showing or hiding them takes a new render() but
    // no request.
    connect(m_hiddenToggle, &QToolButton::clicked, this, [this] {
        m_showHidden = !m_showHidden;
        render();
    });
    m_import = iconButton(QStringLiteral("download"), QStringLiteral("Importera standardpaket"),
                          QStringLiteral("importDefaults"));
    connect(m_import, &QToolButton::clicked, this, [this] { runImport().detach(); });
    QToolButton* reload = iconButton(QStringLiteral("refresh"), QStringLiteral("Ladda om"),
                                     QStringLiteral("reloadQuickCommands"));
    connect(reload, &QToolButton::clicked, this, [this] { load().detach(); });
    for (QToolButton* button : {m_hiddenToggle, m_import, reload})
        row->addWidget(button);
    column->addLayout(row);
    m_tabs = new QTabBar;
    m_tabs->setObjectName(QStringLiteral("quickCommandTabs"));
    // The order matters: render() takes index 0 for the built-in tab and any other for the own
    // commands.
    m_tabs->addTab(QStringLiteral("Inbyggda"));
    m_tabs->addTab(QStringLiteral("Egna"));
    m_tabs->setExpanding(false);
    // Connected only after the tabs are in place, since adding the first tab to an empty bar makes
    // it current and emits currentChanged.
    connect(m_tabs, &QTabBar::currentChanged, this, [this] { render(); });
    column->addWidget(m_tabs);
    return bar;
}

// Rebuilds all that is visible from the fields, without requests, and may be called at any time
// once the constructor has made the widgets. Both lists are refilled whichever tab is open, so
// switching tabs needs no fetch.
void QuickCommandsAdminScreen::render() {
    m_hiddenToggle->setIcon(materialIcon(
        m_showHidden ? QStringLiteral("visibility") : QStringLiteral("visibility_off"), iconColour));
    m_hiddenToggle->setToolTip(m_showHidden ? QStringLiteral("Dölj dolda (inbyggda)")
                                            : QStringLiteral("Visa dolda (inbyggda)"));
    // Keeps a second import from being started while one runs or the list is being read, when the
    // titles to compare with are not settled.
    m_import->setEnabled(!m_loading);
    // Loading goes before an error, and an error before the content: after a failed load the old
    // rows still exist but are covered by the message.
    m_body->setCurrentWidget(m_loading ? m_spinner
                             : m_error ? static_cast<QWidget*>(m_errorText)
                                       : m_content);
    if (m_error)
        m_errorText->setText(QStringLiteral("Kunde inte ladda: ") + *m_error);

    // Must be the same list, in the same order, as the rows built from it below, because a clicked
    // row is looked up here by its number.
    m_builtIns = listedBuiltIns(builtInQuickCommandSeeds(), overridesByKey(m_items), m_query, m_showHidden);
    QList<ActionRow> builtInRows;
    builtInRows.reserve(m_builtIns.size());
    for (const BuiltInQuickCommand& builtIn : m_builtIns) {
        const bool hidden = builtIn.isHidden();
        // The row's own icon tells the present state, while the icon on its "hide" button tells
        // what a click leads to. A hidden command therefore has "visibility_off" in front and
        // "visibility" on the button.
        ActionRow row{.icon = hidden ? QStringLiteral("visibility_off") : QStringLiteral("public"),
                      .title = builtIn.shownTitle(),
                      .subtitle = builtIn.seed.key + u'\n' + builtIn.shownBody(),
                      .subtitleLines = 3};
        row.actions = {
            {.name = QStringLiteral("hide"),
             .icon = hidden ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
             .toolTip = hidden ? QStringLiteral("Visa i appen") : QStringLiteral("Ta bort (dölj i appen)")},
            {.name = QStringLiteral("edit"),
             .icon = QStringLiteral("edit"),
             .toolTip = QStringLiteral("Redigera")}};
        // Without an override the command already is the standard one and there is no record to
        // remove, so the action is not offered.
        if (builtIn.override)
            row.actions.append({.name = QStringLiteral("reset"),
                                .icon = QStringLiteral("restart_alt"),
                                .toolTip = QStringLiteral("Återställ standard (ta bort ändringar)")});
        builtInRows.append(std::move(row));
    }
    m_builtInList->setRows(std::move(builtInRows));

    // Neither the search text nor the hidden toggle applies to the own commands: hidden ones are
    // listed too, told apart by their icon, so that they can be shown again.
    m_custom = customGlobals(m_items);
    QList<ActionRow> customRows;
    for (const QuickCommandRecord& record : m_custom)
        customRows.append(
            {.icon = record.isHidden ? QStringLiteral("visibility_off") : QStringLiteral("public"),
             .title = record.title,
             .subtitle = record.body,
             .subtitleLines = 2,
             .actions = {
                 {.name = QStringLiteral("hide"),
                  .icon = record.isHidden ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
                  .toolTip = record.isHidden ? QStringLiteral("Visa") : QStringLiteral("Dölj")},
                 {.name = QStringLiteral("edit"),
                  .icon = QStringLiteral("edit"),
                  .toolTip = QStringLiteral("Redigera")},
                 {.name = QStringLiteral("delete"),
                  .icon = QStringLiteral("delete"),
                  .toolTip = QStringLiteral("Ta bort")}}});
    m_customList->setRows(std::move(customRows));

    // An empty list gives way to a page with a text. For the built-in tab this happens when the
    // search matches nothing or when what it matches is hidden and the toggle is off.
    if (m_tabs->currentIndex() == 0)
        m_pages->setCurrentWidget(m_builtIns.isEmpty() ? static_cast<QWidget*>(m_noBuiltIns) : m_builtInList);
    else
        m_pages->setCurrentWidget(m_custom.isEmpty() ? static_cast<QWidget*>(m_noCustom) : m_customList);
}

void QuickCommandsAdminScreen::showMessage(const QString& text) {
    showSnackBar(this, text);
}

// Fetches the records and renders twice: once to show the spinner, once with the result. A
// previous error is cleared at the start, so reloading from the error page shows the spinner and
// not the old message.
BoundTask<void> QuickCommandsAdminScreen::load() {
    const auto store = m_store;
    m_loading = true;
    m_error.reset();
    render();
    std::optional<QList<QuickCommandRecord>> items;
    std::optional<QString> failure;
    try {
        // Hidden records have to come along: a hidden built-in is known as such only by its
        // override, and without that it would be listed as if it were shown.
        auto listing = store->list({.scope = QuickCommandScope::global, .includeHidden = true});
        items = co_await std::move(listing);
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    // Replaced only when the fetch succeeded; after a failure the earlier records stay in place
    // behind the error page.
    if (items)
        m_items = std::move(*items);
    m_error = failure;
    m_loading = false;
    render();
    // Sent after a failure as well as after a success, and only once the result is rendered.
    emit loadFinished();
}

// The write runs to its end when the screen closes meanwhile; its failure is then told by the window.
BoundTask<bool> QuickCommandsAdminScreen::wrote(Task<void> writing, QString failurePrefix) {
    try {
        auto outliving =
            outlivingWork<void>(this, std::move(writing), [failurePrefix](const std::exception_ptr& failure) {
                return failurePrefix + failureText(failure);
            });
        co_await std::move(outliving);
    } catch (const WriteOutcomeUnknown& error) {
        // The write may have reached the server, so the list is read again to show what is stored.
        // The caller still gets false and so does not announce a success.
        showMessage(failurePrefix + failureText(error));
        load().detach();
        co_return false;
    } catch (const std::exception& error) {
        // A refused write changed nothing that is shown, so the message is enough and the list
        // stays as it is.
        showMessage(failurePrefix + failureText(error));
        co_return false;
    }
    // Reached only when the write finished without an exception. On false the user has already
    // been told, so callers just stop.
    co_return true;
}

// Shows the spinner for the whole run, import and reload together. The loading flag set here also
// disables the import button.
BoundTask<void> QuickCommandsAdminScreen::runImport() {
    m_loading = true;
    m_error.reset();
    render();
    int created = 0;
    std::optional<QString> failure;
    const QString failurePrefix = QStringLiteral("Kunde inte importera: ");
    try {
        // The work holds its own share of the store and does not depend on the screen; closing it
        // only moves the telling of a failure to the window.
        auto importing = outlivingWork<int>(
            this, importDefaults(m_store),
            [failurePrefix](const std::exception_ptr& error) { return failurePrefix + failureText(error); });
        created = co_await std::move(importing);
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    // load() is not called on this path, so the loading flag has to be taken back here; otherwise
    // the spinner would stay and the import button remain disabled.
    if (failure) {
        showMessage(failurePrefix + *failure);
        m_loading = false;
        render();
        co_return;
    }
    // Waited for, so that the message comes when the imported commands are already listed. load()
    // also ends the loading state that was begun above.
    auto reloading = load();
    co_await std::move(reloading);
    showMessage(created > 0 ? QStringLiteral("Importerade %1 standardkortkommandon.").arg(created)
                            : QStringLiteral("Inga nya standardkortkommandon att importera."));
}

// Sets the flag to the opposite of the one in the record that was clicked, and asks nothing first,
// as the same button undoes it. The record is taken by value because the list it came from can be
// replaced during the request.
BoundTask<void> QuickCommandsAdminScreen::toggleOwnHidden(QuickCommandRecord record) {
    const auto store = m_store;
    auto updating = wrote(withoutResult(store->update(record.id, {.isHidden = !record.isHidden})),
                          QStringLiteral("Kunde inte uppdatera: "));
    if (co_await std::move(updating))
        load().detach();
}

BoundTask<void> QuickCommandsAdminScreen::deleteOwn(QuickCommandRecord record) {
    auto asking = confirm(this, {.objectName = QStringLiteral("deleteQuickCommandDialog"),
                                 .title = QStringLiteral("Ta bort kortkommando"),
                                 .message = QStringLiteral("Vill du ta bort ") + quoted(record.title) + u'?',
                                 .confirmText = QStringLiteral("Ta bort")});
    // Closing the dialog without confirming ends here, before anything is sent.
    if (!co_await std::move(asking))
        co_return;
    const auto store = m_store;
    auto deleting = wrote(store->remove(record.id), QStringLiteral("Kunde inte ta bort: "));
    // wrote() has shown the reason by now, so nothing is added.
    if (!co_await std::move(deleting))
        co_return;
    showMessage(QStringLiteral("Borttaget."));
    load().detach();
}

// Creates when there is no record and updates otherwise, with one dialog for both. A new draft
// starts with the defaults of its type: repeatable, with 180 days.
BoundTask<void> QuickCommandsAdminScreen::editOwn(std::optional<QuickCommandRecord> record) {
    const auto store = m_store;
    // The two callbacks differ in what they capture. The first uses the screen and is called only
    // while it exists; the second holds the store and the record by value and not the screen,
    // because a save goes on after the screen has closed.
    auto editing = saveFromDialog<GlobalQuickCommandDraft>(
        this, record ? GlobalQuickCommandDraft::of(*record) : GlobalQuickCommandDraft(),
        [this, isNew = !record](GlobalQuickCommandDraft draft) {
            return showGlobalEditDialog(this, isNew, draft);
        },
        [store, record](GlobalQuickCommandDraft draft) {
            // A one-off has no interval, even if the field still holds one: "180" with the repeat
            // flag off is sent as none.
            const std::optional<int> interval =
                draft.repeatable ? parseDays(draft.intervalDays) : std::nullopt;
            const std::optional<int> warning = parseDays(draft.warningDays);
            // An emptied warning is sent as null, so that the automatic warning applies again.
            if (record)
                return withoutResult(store->update(record->id, {.scope = QuickCommandScope::global,
                                                                .groupTitle = draft.heading.trimmed(),
                                                                .title = draft.title.trimmed(),
                                                                .body = draft.body.trimmed(),
                                                                .intervalDays = interval,
                                                                .warningDays = warning,
                                                                .clearWarningDays = !warning,
                                                                .repeatable = draft.repeatable}));
            // Nothing is stored yet for a new command, so an empty warning is simply left out and
            // no clearing flag is needed.
            return withoutResult(store->create({.title = draft.title.trimmed(),
                                                .body = draft.body.trimmed(),
                                                .scope = QuickCommandScope::global,
                                                .groupTitle = draft.heading.trimmed(),
                                                .intervalDays = interval,
                                                .warningDays = warning,
                                                .repeatable = draft.repeatable}));
        });
    const DialogSave end = co_await std::move(editing);
    // Two outcomes remain after this: a save that succeeded, which is announced, and one whose
    // outcome is unknown, whose message was shown already. Both read the list again.
    if (end == DialogSave::abandoned)
        co_return;
    if (end == DialogSave::saved)
        showMessage(record ? QStringLiteral("Globalt kortkommando sparat.")
                           : QStringLiteral("Globalt kortkommando skapat."));
    load().detach();
}

// Edits the override, not the built-in itself: the seed gives the key and is only passed to the
// dialog. The headings are gathered once when editing begins, so they stay the same if the dialog
// reopens after a refused save.
BoundTask<void> QuickCommandsAdminScreen::editBuiltIn(BuiltInQuickCommand builtIn) {
    const auto store = m_store;
    auto editing = saveFromDialog<BuiltInQuickCommandDraft>(
        this, BuiltInQuickCommandDraft::of(builtIn),
        [this, seed = builtIn.seed, headings = headingOptions(m_items)](BuiltInQuickCommandDraft draft) {
            return showBuiltInEditDialog(this, seed, headings, draft);
        },
        [store, key = builtIn.seed.key](BuiltInQuickCommandDraft draft) {
            // Stored by key and not by record id, since a built-in edited for the first time has
            // no record yet. The fields are sent as one whole, including the hidden flag, so what
            // the dialog holds becomes the complete override.
            return withoutResult(store->upsertGlobalByKey(key, {.title = draft.title.trimmed(),
                                                                .body = draft.body.trimmed(),
                                                                .isHidden = draft.hidden,
                                                                .groupTitle = draft.heading.trimmed(),
                                                                .intervalDays = parseDays(draft.intervalDays),
                                                                .warningDays = parseDays(draft.warningDays),
                                                                .repeatable = draft.repeatable()}));
        });
    const DialogSave end = co_await std::move(editing);
    if (end == DialogSave::abandoned)
        co_return;
    if (end == DialogSave::saved)
        showMessage(QStringLiteral("Globalt kortkommando sparat."));
    load().detach();
}

BoundTask<void> QuickCommandsAdminScreen::setBuiltInHidden(BuiltInQuickCommand builtIn, bool hidden) {
    // Only hiding asks for a confirmation; showing a command again goes straight to the save.
    if (hidden) {
        auto asking = confirm(this, {.objectName = QStringLiteral("hideBuiltInDialog"),
                                     .title = QStringLiteral("Ta bort inbyggt kortkommando"),
                                     .message = QStringLiteral("Vill du dölja ") +
                                                quoted(builtIn.shownTitle()) + QStringLiteral(" i appen?"),
                                     .confirmText = QStringLiteral("Dölj")});
        if (!co_await std::move(asking))
            co_return;
    }
    const auto store = m_store;
    // Sends the full override as shown, with only the flag changed, so hiding does not undo
    // earlier edits. For a built-in without an override this stores one, and from then on the row
    // offers a reset.
    auto saving = wrote(withoutResult(store->upsertGlobalByKey(builtIn.seed.key, builtIn.withHidden(hidden))),
                        QStringLiteral("Kunde inte uppdatera: "));
    if (!co_await std::move(saving))
        co_return;
    // The message waits for the reload, so the row already shows its new state, or has left the
    // list, when it appears.
    auto reloading = load();
    co_await std::move(reloading);
    showMessage(hidden ? QStringLiteral("Kortkommando dolt.") : QStringLiteral("Kortkommando visas igen."));
}

BoundTask<void> QuickCommandsAdminScreen::resetBuiltIn(BuiltInQuickCommand builtIn) {
    // There is no record to delete without an override, and the id read further down relies on
    // this check.
    if (!builtIn.override)
        co_return;
    // The question names the seed's title, the one that comes back, and not the edited title seen
    // in the list.
    auto asking = confirm(
        this,
        {.objectName = QStringLiteral("resetBuiltInDialog"),
         .title = QStringLiteral("Återställ inbyggt kortkommando"),
         .message = QStringLiteral(
                        "Vill du ta bort alla ändringar (inkl. dold/visad) och återgå till standard för ") +
                    quoted(builtIn.seed.title) + u'?',
         .confirmText = QStringLiteral("Återställ")});
    if (!co_await std::move(asking))
        co_return;
    const auto store = m_store;
    // Restoring means deleting the override: title, text, days and the hidden flag all lie in that
    // one record, and the seed underneath was never changed.
    auto deleting = wrote(store->remove(builtIn.override->id), QStringLiteral("Kunde inte återställa: "));
    if (!co_await std::move(deleting))
        co_return;
    auto reloading = load();
    co_await std::move(reloading);
    showMessage(QStringLiteral("Återställd till standard."));
}

} // namespace vemlok
