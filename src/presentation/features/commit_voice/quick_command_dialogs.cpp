/*
 * Lets a company's own quick commands be listed, created, edited and deleted. The dialogs only
 * collect input and report wishes through a result or callbacks; the coroutines below open them,
 * wait for them to close and then talk to the store. From the manager, a create or edit closes it
 * first and then opens the editor, while a delete runs with the manager still open and closes it
 * on success. After a successful write, or one whose outcome is unknown, the company's command
 * list is invalidated so that it is read anew.
 */
#include "presentation/features/commit_voice/quick_command_dialogs.h"

#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "presentation/features/admin/admin_dialogs.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/theming/material_icons.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/outliving_work.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/toggle_switch.h"
#include "presentation/widgets/wrap_row.h"
#include "shared/services/network/write_path.h"
#include "shared/services/quick_commands/quick_command_store.h"
#include "shared/services/quick_commands/quick_commands_provider.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace vemlok {
namespace {

// Further suggestions are not shown; the order of the given list decides which ones are.
constexpr int maxGroupChips = 10;

// The format is fixed as plain text because a label otherwise guesses it: a title or body typed
// with tags would be rendered as markup instead of shown as written.
QLabel* plainText(const QString& text, const char* style = nullptr) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (style)
        label->setStyleSheet(QString::fromLatin1(style));
    return label;
}

QLabel* helpLine(const QString& text) {
    return plainText(text, "color: #5f6368; font-size: 12px;");
}

// Blanks around the number are allowed, but the rest must be a whole number that fits an int: " 30
// " gives 30, while "", "12.5" and "abc" give none. The sign is not checked here, so "-5" gives -5
// and a caller that needs a range must test it.
std::optional<int> wholeNumber(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// Opens the dialog without a nested event loop; true when it was accepted. The dialog deletes itself.
Task<bool> runDialog(QDialog* dialog) {
    // Closing a dialog normally only hides it; this makes it delete itself, so callers must not
    // touch the pointer after the wait.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    TaskSource<bool> done;
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [done](int result) { done.setValue(result == QDialog::Accepted); });
    // Covers a dialog destroyed without having finished, for example together with its parent
    // window; without this the waiting coroutine would never resume. After a normal finish the
    // dialog is destroyed as well, and the test keeps the result from being set twice.
    QObject::connect(dialog, &QObject::destroyed, [done] {
        if (!done.isDone())
            done.setValue(false);
    });
    dialog->open();
    return done.task();
}

// The top-level window becomes the parent, so the dialog is modal to all of it and not tied to a
// small widget inside. Without a context the dialog has no parent.
QWidget* dialogParent(QWidget* context) {
    return context ? context->window() : nullptr;
}

// The content, of fixed width, in a frameless area that scrolls only downwards and is as wide as
// the content and its scroll bar, so nothing at the content's far end is cut off.
QScrollArea* scrollingColumn(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content must already have its fixed width, since that is what sets its maximum. A
    // content of 520 with a scroll bar of, say, 14 pixels gives an area of 534.
    scroll->setFixedWidth(content->maximumWidth() + scroll->verticalScrollBar()->sizeHint().width());
    return scroll;
}

} // namespace

// Returns either the cleaned values or the message to show; the first rule broken decides which
// message. Texts are trimmed before they are tested, so a title of blanks counts as empty. The
// interval rules apply to repeatable commands only: a one-off passes whatever the interval field
// holds.
std::variant<QuickCommandEditResult, QString> checkQuickCommandEdit(const QString& title, const QString& body,
                                                                    const QString& groupTitle,
                                                                    const QString& interval,
                                                                    const QString& warning, bool repeatable) {
    QuickCommandEditResult result{.title = title.trimmed(),
                                  .body = body.trimmed(),
                                  .groupTitle = groupTitle.trimmed(),
                                  .intervalDays = wholeNumber(interval),
                                  .warningDays =
                                      warning.trimmed().isEmpty() ? std::nullopt : wholeNumber(warning),
                                  .repeatable = repeatable};
    if (result.title.isEmpty() || result.body.isEmpty())
        return QStringLiteral("Titel och text måste fyllas i.");
    if (repeatable) {
        if (!result.intervalDays || *result.intervalDays < 1)
            return QStringLiteral("Ange ett giltigt tidsintervall (dagar).");
        // A warning equal to the interval is allowed: with interval 30, a warning of 30 passes and
        // 31 is refused. Without a warning there is nothing to compare.
        if (result.warningDays && *result.intervalDays < *result.warningDays)
            return QStringLiteral("Varning får inte vara större än intervallet.");
    }
    return result;
}

// Fills the fields from the existing record, or with the defaults for a new one. A record that
// does not say whether it repeats counts as repeatable. The switch shows the opposite of
// m_repeatable, because it is worded as one-off.
QuickCommandEditDialog::QuickCommandEditDialog(const std::optional<QuickCommandRecord>& existing,
                                               const QStringList& groupSuggestions, QWidget* parent)
    : QDialog(parent)
    , m_title(new TextField(QStringLiteral("Titel")))
    , m_body(new QPlainTextEdit)
    , m_group(new TextField(QStringLiteral("Rubrik (valfritt)")))
    , m_oneOff(new ToggleSwitch)
    , m_interval(new TextField(QStringLiteral("Tidsintervall (dagar)")))
    , m_warning(new TextField(QStringLiteral("Varning (dagar innan)")))
    , m_error(plainText(QString(), "color: #b3261e;"))
    , m_repeatable(existing ? existing->repeatable.value_or(true) : true) {
    setObjectName(QStringLiteral("quickCommandEditor"));
    setWindowTitle(existing ? QStringLiteral("Redigera kortkommando") : QStringLiteral("Nytt kortkommando"));
    setModal(true);

    auto* content = new QWidget;
    content->setFixedWidth(520);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(8);
    auto* heading = plainText(windowTitle(), "font-size: 20px; font-weight: 600;");
    column->addWidget(heading);

    m_title->setObjectName(QStringLiteral("quickCommandTitle"));
    m_title->setText(existing ? existing->title : QString());
    column->addWidget(m_title);
    column->addWidget(plainText(QStringLiteral("Text (mall)")));
    m_body->setObjectName(QStringLiteral("quickCommandBody"));
    m_body->setPlainText(existing ? existing->body : QString());
    // Room for eight lines of text plus 16 pixels: with a line spacing of 17 that is 152. A longer
    // text scrolls inside the field.
    m_body->setFixedHeight(m_body->fontMetrics().lineSpacing() * 8 + 16);
    column->addWidget(m_body);
    column->addWidget(helpLine(QStringLiteral("Den här texten fylls i när du trycker på kortkommandot.")));
    m_group->setObjectName(QStringLiteral("quickCommandGroup"));
    m_group->setText(existing ? existing->groupTitle.value_or(QString()) : QString());
    column->addWidget(m_group);
    column->addWidget(
        helpLine(QStringLiteral("Lämna tomt för standardrubrik. Du kan även skriva en ny rubrik.")));
    if (!groupSuggestions.isEmpty()) {
        auto* chips = new WrapRow;
        chips->setObjectName(QStringLiteral("quickCommandGroupChips"));
        for (const QString& suggestion : groupSuggestions.mid(0, maxGroupChips)) {
            QPushButton* chip = makeChip(suggestion);
            // A chip here only copies its text into the group field, so it must not stay pressed
            // like the filter chips do.
            chip->setCheckable(false);
            connect(chip, &QPushButton::clicked, this, [this, suggestion] {
                m_group->setText(suggestion);
                setError(QString());
            });
            chips->add(chip);
        }
        column->addWidget(chips);
    }

    auto* switchRow = new QHBoxLayout;
    auto* switchTexts = new QVBoxLayout;
    switchTexts->addWidget(plainText(QStringLiteral("Engångsåtgärd")));
    switchTexts->addWidget(helpLine(
        QStringLiteral("Om markerad skapas alltid en arbetsuppgift i Zezavovazar vid publicering.")));
    switchRow->addLayout(switchTexts, 1);
    m_oneOff->setObjectName(QStringLiteral("quickCommandOneOff"));
    m_oneOff->setCheckable(true);
    // Set before the signal is connected, so the handler below does not run while the dialog is
    // being built; updateRepeatable() at the end of the constructor does that part.
    m_oneOff->setChecked(!m_repeatable);
    switchRow->addWidget(m_oneOff);
    column->addLayout(switchRow);
    // An error on show may concern the interval, which no longer counts for a one-off, so it is
    // cleared with the change.
    connect(m_oneOff, &ToggleSwitch::toggled, this, [this](bool oneOff) {
        m_repeatable = !oneOff;
        setError(QString());
        updateRepeatable();
    });

    m_interval->setObjectName(QStringLiteral("quickCommandInterval"));
    // 180 is the starting value for a new command and also for a record stored without an
    // interval. A one-off thus shows 180 in the disabled field and has a usable value as soon as
    // it is made repeatable.
    m_interval->setText(existing && existing->intervalDays ? QString::number(*existing->intervalDays)
                                                           : QStringLiteral("180"));
    // Only a hint to on-screen keyboards; other text can still be typed or pasted, so the number
    // is parsed when saving.
    m_interval->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(m_interval);
    column->addWidget(helpLine(QStringLiteral("Gäller endast återkommande uppgifter.")));
    m_warning->setObjectName(QStringLiteral("quickCommandWarning"));
    m_warning->setText(existing && existing->warningDays ? QString::number(*existing->warningDays)
                                                         : QString());
    m_warning->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(m_warning);
    column->addWidget(helpLine(QStringLiteral("Lämna tomt för automatisk varning (intervall/4).")));
    m_error->setObjectName(QStringLiteral("quickCommandError"));
    m_error->hide();
    column->addWidget(m_error);

    // Only the fields go into the scrolling area; the buttons are laid out below it and stay in
    // reach in a low window.
    QScrollArea* scroll = scrollingColumn(content);
    // At most seven tenths of the window's height: 700 for a window of 1000. The multiplication
    // has to come first, as 7 / 10 in whole numbers is 0.
    if (parent)
        scroll->setMaximumHeight(parent->window()->height() * 7 / 10);

    QPushButton* cancel = makeButton(ButtonKind::text, QStringLiteral("Avbryt"));
    cancel->setObjectName(QStringLiteral("quickCommandCancel"));
    QPushButton* save = makeButton(ButtonKind::filled, QStringLiteral("Spara"));
    save->setObjectName(QStringLiteral("quickCommandSave"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &QuickCommandEditDialog::save);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(cancel);
    actions->addWidget(save);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addLayout(actions);
    updateRepeatable();
}

// Disabling keeps the text, so switching to one-off and back brings the same interval up again.
void QuickCommandEditDialog::updateRepeatable() {
    m_interval->setEnabled(m_repeatable);
}

// An empty text hides the label, so that it takes no space; this is also how the other handlers
// clear an error.
void QuickCommandEditDialog::setError(const QString& text) {
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

// On an error the dialog stays open with everything as typed. On success the result has to be
// stored before accept(), because the handler of the accepted signal reads it from the dialog.
void QuickCommandEditDialog::save() {
    auto checked = checkQuickCommandEdit(m_title->text(), m_body->toPlainText(), m_group->text(),
                                         m_interval->text(), m_warning->text(), m_repeatable);
    if (const QString* error = std::get_if<QString>(&checked)) {
        setError(*error);
        return;
    }
    m_result = std::get<QuickCommandEditResult>(checked);
    accept();
}

// Shows the records as they were when it was opened; the rows are not rebuilt afterwards. Each
// row's buttons carry a copy of their record, so the given list need not outlive the constructor.
QuickCommandManagerDialog::QuickCommandManagerDialog(const QList<QuickCommandRecord>& records,
                                                     Actions actions, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("quickCommandManager"));
    setWindowTitle(QStringLiteral("Företagets kortkommandon"));
    setModal(true);
    auto* content = new QWidget;
    content->setFixedWidth(560);
    auto* column = new QVBoxLayout(content);
    column->addWidget(plainText(windowTitle(), "font-size: 20px; font-weight: 600;"));
    // An empty list gets a line of text in place of rows; a new command can still be created from
    // the button below.
    if (records.isEmpty())
        column->addWidget(plainText(QStringLiteral("Inga egna kortkommandon ännu.")));
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QuickCommandRecord& record = records.at(i);
        if (i > 0) {
            auto* divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            column->addWidget(divider);
        }
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("quickCommandRow_") + record.id);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 4, 0, 4);
        auto* texts = new QVBoxLayout;
        texts->addWidget(plainText(record.title, "font-weight: 600;"));
        QLabel* body = plainText(QString(), "color: #5f6368;");
        // The line breaks are set by hand below; wrapping would add lines of its own.
        body->setWordWrap(false);
        // Two lines at most, the second cut with an ellipsis.
        const QFontMetrics metrics(body->font());
        // The first line of the body is shown as it is, and the remaining ones are joined into the
        // second: "A", "B", "C" on three lines appear as "A" over "B C". Each shown line is cut at
        // 440 pixels, which within the width of 560 leaves 120 for the buttons and margins.
        const QStringList lines = record.body.split(QLatin1Char('\n'));
        QString shown = metrics.elidedText(lines.value(0), Qt::ElideRight, 440);
        if (lines.size() > 1 || metrics.horizontalAdvance(lines.value(0)) > 440)
            shown += QLatin1Char('\n') +
                     metrics.elidedText(lines.size() > 1 ? lines.mid(1).join(QLatin1Char(' ')) : QString(),
                                        Qt::ElideRight, 440);
        body->setText(shown.trimmed());
        texts->addWidget(body);
        rowLayout->addLayout(texts, 1);
        QToolButton* edit = makeIconButton(QStringLiteral("Redigera"));
        edit->setObjectName(QStringLiteral("quickCommandEdit"));
        edit->setIcon(materialIcon(QStringLiteral("edit"), QColor(0x44, 0x47, 0x46)));
        QToolButton* remove = makeIconButton(QStringLiteral("Ta bort"));
        remove->setObjectName(QStringLiteral("quickCommandDelete"));
        remove->setIcon(materialIcon(QStringLiteral("delete"), QColor(0x44, 0x47, 0x46)));
        rowLayout->addWidget(edit);
        rowLayout->addWidget(remove);
        // The manager closes itself so that the editor does not open on top of it. Deletion on
        // close is deferred to the event loop, so the callback captured here can still be run
        // after accept().
        connect(edit, &QToolButton::clicked, this, [this, record, edit = actions.edit] {
            accept();
            edit(record);
        });
        // Does not close the manager: the deletion can still fail, and then the user stays in the
        // list. The code that deletes closes it on success.
        connect(remove, &QToolButton::clicked, this, [record, remove = actions.remove] { remove(record); });
        column->addWidget(row);
    }
    column->addStretch();

    QScrollArea* scroll = scrollingColumn(content);

    QPushButton* create = makeButton(ButtonKind::text, QStringLiteral("Nytt"));
    create->setObjectName(QStringLiteral("quickCommandNew"));
    create->setIcon(materialIcon(QStringLiteral("add"), QColor(0x44, 0x47, 0x46)));
    QPushButton* close = makeButton(ButtonKind::text, QStringLiteral("Stäng"));
    close->setObjectName(QStringLiteral("quickCommandClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Closes first and then reports the wish, in the same way as the edit buttons.
    connect(create, &QPushButton::clicked, this, [this, create = actions.create] {
        accept();
        create();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(create);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addLayout(buttons);
}

// Keeps the given order and drops records of another scope or another company, so the manager
// offers no edit or delete for those.
QList<QuickCommandRecord> companyOwnQuickCommands(const QList<QuickCommandRecord>& records,
                                                  const QString& companyId) {
    QList<QuickCommandRecord> own;
    for (const QuickCommandRecord& record : records)
        if (record.scope == QuickCommandScope::company && record.companyId.value_or(QString()) == companyId)
            own.append(record);
    return own;
}

// Runs the editor and saves what it returns: an update when there is an existing record, otherwise
// a new command of company scope. The container is used after the waits and must outlive the task,
// while the widget may vanish and is therefore watched by a guard.
Task<void> openCompanyQuickCommandEditor(QWidget* context, ProviderContainer& container,
                                         std::optional<QuickCommandRecord> existing,
                                         QStringList groupSuggestions) {
    const QPointer<QWidget> guard(context);
    // Company and store are read once, before the dialog opens, so the save and the later
    // invalidation use the same company however long the editor stays open.
    const QString companyId = container.read(rbacProvider)->companyId;
    const std::shared_ptr<QuickCommandStore> store = container.read(quickCommandStoreProvider);
    auto* dialog = new QuickCommandEditDialog(existing, groupSuggestions, dialogParent(context));
    // The dialog deletes itself on closing, so its result is copied out while it still exists. The
    // holder is shared by the handler and this coroutine.
    auto result = std::make_shared<std::optional<QuickCommandEditResult>>();
    QObject::connect(dialog, &QDialog::accepted, dialog,
                     [dialog, result] { *result = dialog->editResult(); });
    auto running = runDialog(dialog);
    co_await std::move(running);
    // Nothing was stored in the holder, which means the editor was cancelled or destroyed; nothing
    // is written then.
    if (!*result)
        co_return;
    const QuickCommandEditResult& edit = **result;
    // A one-off is saved without an interval, although the disabled field may still hold a number
    // such as 180.
    const std::optional<int> interval = edit.repeatable ? edit.intervalDays : std::nullopt;
    const QString failureLead = QStringLiteral("Kunde inte spara kortkommando: ");
    // Update and create are both brought to a task without a result, since the choice between them
    // needs one common type. The work is inside the try because a failure of the write comes out
    // of the wait as an exception.
    try {
        // An emptied warning is sent as null, so that the automatic lead applies again.
        Task<void> saving =
            existing ? withoutResult(store->update(existing->id, {.companyId = companyId,
                                                                  .groupTitle = edit.groupTitle,
                                                                  .title = edit.title,
                                                                  .body = edit.body,
                                                                  .intervalDays = interval,
                                                                  .warningDays = edit.warningDays,
                                                                  .clearWarningDays = !edit.warningDays,
                                                                  .repeatable = edit.repeatable}))
                     : withoutResult(store->create({.title = edit.title,
                                                    .body = edit.body,
                                                    .scope = QuickCommandScope::company,
                                                    .companyId = companyId,
                                                    .groupTitle = edit.groupTitle,
                                                    .intervalDays = interval,
                                                    .warningDays = edit.warningDays,
                                                    .repeatable = edit.repeatable}));
        // Runs to its end when the page closes meanwhile; its failure is then told by the window.
        auto outliving =
            outlivingWork<void>(guard, std::move(saving), [failureLead](const std::exception_ptr& failure) {
                return failureLead + failureText(failure);
            });
        co_await std::move(outliving);
    } catch (const std::exception& error) {
        // It may be stored: the list shows what the backend holds.
        if (dynamic_cast<const WriteOutcomeUnknown*>(&error))
            container.invalidate(quickCommandsProvider(companyId));
        // Shown only while the page is there; the reason follows the same opening words as in the
        // message for a closed page.
        if (guard)
            showSnackBar(guard, failureLead + failureText(error));
        co_return;
    }
    // Done before the guard is tested: the stored list has changed even when the page that started
    // the save is gone.
    container.invalidate(quickCommandsProvider(companyId));
    if (guard)
        showSnackBar(guard, existing ? QStringLiteral("Kortkommando sparat.")
                                     : QStringLiteral("Kortkommando skapat."));
}

namespace {

// Started from a click and detached, so nothing waits for it and it must keep its own copies of
// ids, store and guards. The page and the manager are watched separately, as either can disappear
// while the request runs. The container is the exception: it is held by reference and must still
// exist at the end.
Task<void> deleteQuickCommand(QPointer<QWidget> context, ProviderContainer& container,
                              QPointer<QDialog> manager, QString companyId,
                              std::shared_ptr<QuickCommandStore> store, QString id) {
    const QString failureLead = QStringLiteral("Kunde inte ta bort: ");
    try {
        // Runs to its end when the page closes meanwhile; its failure is then told by the window.
        auto removing =
            outlivingWork<void>(context, store->remove(id), [failureLead](const std::exception_ptr& failure) {
                return failureLead + failureText(failure);
            });
        co_await std::move(removing);
    } catch (const std::exception& error) {
        // The command may be gone although the request failed, so the list is read again; after
        // any other failure it is left as it is. The manager stays open in both cases.
        if (dynamic_cast<const WriteOutcomeUnknown*>(&error))
            container.invalidate(quickCommandsProvider(companyId));
        if (context)
            showSnackBar(context, failureLead + failureText(error));
        co_return;
    }
    container.invalidate(quickCommandsProvider(companyId));
    if (context)
        showSnackBar(context, QStringLiteral("Kortkommando borttaget."), std::chrono::seconds(4));
    // The manager's rows are fixed, so it would go on showing the deleted command; it is closed
    // instead. No create or edit was asked for, so openQuickCommandManager() ends there.
    if (manager)
        manager->accept();
}

} // namespace

// Shows the manager, waits until it has closed and then opens the editor if that was asked for.
// The create and edit callbacks only note the wish; the editor is started from here, after the
// wait.
Task<void> openQuickCommandManager(QWidget* context, ProviderContainer& container,
                                   QList<QuickCommandRecord> records, QStringList groupSuggestions) {
    const QPointer<QWidget> guard(context);
    const QString companyId = container.read(rbacProvider)->companyId;
    const std::shared_ptr<QuickCommandStore> store = container.read(quickCommandStoreProvider);
    // What the manager asked for once it has closed: a new one (none inside) or an edit.
    auto next = std::make_shared<std::optional<std::optional<QuickCommandRecord>>>();
    // The delete callback is built before the dialog exists, so it gets a shared holder that is
    // filled right after construction. It reads the holder at the click, and the pointer inside
    // turns null when the dialog is deleted.
    auto manager = std::make_shared<QPointer<QDialog>>();
    auto* dialog = new QuickCommandManagerDialog(
        companyOwnQuickCommands(records, companyId),
        {.create = [next] { *next = std::optional<QuickCommandRecord>(); },
         .edit = [next](const QuickCommandRecord& record) { *next = std::optional(record); },
         .remove =
             [&container, guard, manager, companyId, store](const QuickCommandRecord& record) {
                 deleteQuickCommand(guard, container, *manager, companyId, store, record.id).detach();
             }},
        dialogParent(context));
    *manager = dialog;
    auto running = runDialog(dialog);
    co_await std::move(running);
    // Nothing is noted when the manager was simply closed or was closed by a deletion. A noted
    // wish is dropped too if the page has gone, since the editor would have no window to belong
    // to.
    if (!*next || !guard)
        co_return;
    const std::optional<QuickCommandRecord> edited = **next;
    // After "Nytt" the inner value is none, so the editor starts blank and gets no group
    // suggestions, hence no chips. After "Redigera" it holds the record, and the suggestions are
    // passed on.
    auto editing =
        openCompanyQuickCommandEditor(guard, container, edited, edited ? groupSuggestions : QStringList());
    co_await std::move(editing);
}

} // namespace vemlok
