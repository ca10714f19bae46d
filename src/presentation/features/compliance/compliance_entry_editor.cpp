/*
 * Lets the user create, edit or delete one compliance entry in a bottom sheet and carries the
 * outcome out. editEntry loads what the form offers, then shows ComplianceEntryEditor, which
 * stores nothing itself but pops an EditorSave or an EditorDelete. A save first reassigns the
 * linked work order if needed, then writes through the save step, where saveOverLatest settles
 * conflicts with what others saved. When the save fails or the user yields to others' values,
 * editEntry calls itself, keeping apart the entry the edit is measured against and the one that
 * fills the form.
 */
#include "presentation/features/compliance/compliance_entry_editor.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/log/log.h"
#include "core/providers/provider_container.h"
#include "data/repositories/repository_providers.h"
#include "domain/entities/commit.h"
#include "domain/repositories/commit_repository.h"
#include "domain/repositories/work_order_repository.h"
#include "presentation/features/admin/admin_dialogs.h"
#include "presentation/features/compliance/compliance_entry_actions.h"
#include "presentation/features/compliance/compliance_entry_edit.h"
#include "presentation/features/compliance/compliance_save_step.h"
#include "presentation/features/compliance/compliance_screen_rules.h"
#include "presentation/features/compliance/miljobyggnad_rules.h"
#include "presentation/features/workorders/workorder_visibility.h"
#include "presentation/features/workorders/workorders_providers.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/services/compliance_task_service.h"
#include "presentation/services/default_assignee_rules.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/failure_text.h"
#include "presentation/utils/local_day.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_label.h"
#include "shared/services/auth/user_records.h"
#include "shared/services/property/property_inventory_store.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <variant>

namespace vemlok {
namespace {

// Blank text becomes none, so an emptied field is stored as absent and not as an empty string.
std::optional<QString> textOrNone(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// Only text that is no int gives the fallback: " 30 " gives 30, while "" and "30 d" give the
// fallback. Zero and negative numbers are taken as typed.
int numberOr(const QString& text, int fallback) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// The date, then the component or, when that is blank, the action type; with neither, the date
// stands alone.
QString commitLabel(const Commit& commit) {
    QString label = complianceDate(commit.date);
    if (commit.component && !commit.component->trimmed().isEmpty())
        label += QStringLiteral(" • ") + *commit.component;
    else if (commit.actionType && !commit.actionType->trimmed().isEmpty())
        label += QStringLiteral(" • ") + *commit.actionType;
    return label;
}

// What the form pops on save: the finished entry, and whether a journal entry is to be made from
// it once it is stored.
struct EditorSave {
    ComplianceEntry entry;
    bool createCommit = false;
};
// The id is enough here, since deleteEntry looks the entry up in the record by it.
struct EditorDelete {
    QString id;
};
using EditorResult = std::variant<EditorSave, EditorDelete>;

// Whom work can be assigned to: a list, or none when it could not be loaded.
struct AssignableUsers {
    // None and an empty list differ: none puts an error text in place of the choice, an empty list
    // still shows the choice with the default and the stored assignee.
    std::optional<QList<AuthUserRecord>> users;
    // Whether the user may change who the entry's orders go to.
    bool mayAssign = true;
};

// The form itself. The link and the assignee live in members, not in widgets, because save() reads
// them from there; showLink and showAssigneeNote bring the widgets in line after each change. The
// outcome leaves through the route, and what happens to it is up to editEntry.
class ComplianceEntryEditor final : public QWidget {
public:
    ComplianceEntryEditor(ComplianceActionEnv env, std::optional<ComplianceEntry> existing,
                          QList<Commit> commits, std::optional<QString> hint, AssignableUsers users,
                          OverlayRoute<EditorResult> route)
        : m_env(std::move(env))
        , m_existing(std::move(existing))
        , m_commits(std::move(commits))
        , m_hint(std::move(hint))
        , m_route(std::move(route)) {
        setObjectName(QStringLiteral("complianceEntryEditor"));
        const ComplianceEntry* e = m_existing ? &*m_existing : nullptr;
        // Set before the widgets are built: buildAssignee and showLink below read these members.
        if (e) {
            m_linkedId = textOrNone(e->linkedCommitId.value_or(QString()));
            m_linkedAt = e->linkedCommitAt;
            m_assigneeId = textOrNone(e->taskWorkOrderAssigneeId.value_or(QString()));
            m_assigneeName = textOrNone(e->taskWorkOrderAssigneeName.value_or(QString()));
        }
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* form = new QWidget;
        auto* layout = new QVBoxLayout(form);
        layout->setContentsMargins(20, 12, 20, 12);
        layout->addWidget(makeTextLabel(e ? QStringLiteral("Redigera compliance-post")
                                          : QStringLiteral("Lägg till compliance-post"),
                                        TextStyle::titleLarge, QFont::DemiBold));
        // Adds a label and its line edit to the layout, so the order of the calls is the order on
        // screen. The placeholder joins label and hint, as in "Titel (Ex. OVK)".
        const auto field = [&](const char* name, const QString& label, const QString& text,
                               const QString& hint = {}) {
            auto* edit = new QLineEdit(text);
            edit->setObjectName(QString::fromLatin1(name));
            edit->setPlaceholderText(hint.isEmpty() ? label
                                                    : label + QStringLiteral(" (") + hint + QLatin1Char(')'));
            edit->setToolTip(label);
            layout->addWidget(makeTextLabel(label, TextStyle::labelMedium));
            layout->addWidget(edit);
            return edit;
        };
        const auto date = [](const std::optional<Timestamp>& t) {
            return t ? complianceDate(*t) : QString();
        };
        m_title = field("editorTitle", QStringLiteral("Titel"), e ? e->title : QString(),
                        QStringLiteral("Ex. OVK"));
        m_titleError = makeTextLabel(QStringLiteral("Titel krävs"), TextStyle::bodySmall);
        m_titleError->setObjectName(QStringLiteral("titleError"));
        m_titleError->setStyleSheet(QStringLiteral("color: #D32F2F;"));
        // Hidden until save() finds the title blank.
        m_titleError->hide();
        layout->addWidget(m_titleError);
        m_regulation = field("editorRegulation", QStringLiteral("Lag/regelreferens"),
                             e ? e->regulation.value_or(QString()) : QString());
        m_last = field("editorLast", QStringLiteral("Senast utförd (YYYY-MM-DD)"),
                       e ? date(e->lastPerformed) : QString());
        m_next = field("editorNext", QStringLiteral("Nästa åtgärd (YYYY-MM-DD)"),
                       e ? date(e->nextDue) : QString());
        // The date fields take no typing; the picker behind the trailing icon is what changes
        // them, so a malformed date cannot be typed in.
        for (QLineEdit* dateField : {m_last, m_next}) {
            dateField->setReadOnly(true);
            auto* pick =
                dateField->addAction(materialIcon(dateField == m_last ? QStringLiteral("calendar_today")
                                                                      : QStringLiteral("calendar_month"),
                                                  QColor(0x45, 0x5A, 0x64)),
                                     QLineEdit::TrailingPosition);
            connect(pick, &QAction::triggered, this, [this, dateField] { pickDate(dateField).detach(); });
        }
        // The starting values 90 and 365 are also the fallbacks of buildEditedEntry, so emptying
        // the field of a new entry ends in the same number as leaving it alone.
        m_warning = field("editorWarning", QStringLiteral("Varning (dagar)"),
                          e ? QString::number(e->warningDays) : QStringLiteral("90"), QStringLiteral("90"));
        m_cycle = field("editorCycle", QStringLiteral("Intervall (dagar)"),
                        e ? QString::number(e->cycleDays) : QStringLiteral("365"), QStringLiteral("365"));
        m_source = field("editorSource", QStringLiteral("Källa"),
                         e ? e->sourceUrl.value_or(QString()) : QString(), QStringLiteral("URL"));
        layout->addWidget(makeTextLabel(QStringLiteral("Anteckning"), TextStyle::labelMedium));
        m_notes = new QPlainTextEdit(e ? e->notes.value_or(QString()) : QString());
        m_notes->setObjectName(QStringLiteral("editorNotes"));
        m_notes->setFixedHeight(72);
        layout->addWidget(m_notes);
        m_createCommit =
            new QCheckBox(QStringLiteral("Registrera detta som commit\nLägg till posten i commit-flödet"));
        m_createCommit->setObjectName(QStringLiteral("editorCreateCommit"));
        // Ticked only when the form starts without an entry, so that saving changes to an existing
        // check does not add a journal entry unless the user asks for one.
        m_createCommit->setChecked(!e);
        layout->addWidget(m_createCommit);
        layout->addWidget(buildAssignee(users));
        layout->addWidget(makeTextLabel(QStringLiteral("Kopplad commit"), TextStyle::labelMedium));
        auto* link = new QHBoxLayout;
        QLabel* linkIcon = plainLabel();
        linkIcon->setPixmap(materialIcon(QStringLiteral("link"), QColor(0x45, 0x5A, 0x64)).pixmap(18, 18));
        link->addWidget(linkIcon);
        m_linkText = plainLabel();
        m_linkText->setObjectName(QStringLiteral("editorLinkText"));
        link->addWidget(m_linkText, 1);
        m_unlink = makeIconButton(QStringLiteral("Ta bort koppling"));
        m_unlink->setObjectName(QStringLiteral("editorUnlink"));
        m_unlink->setIcon(materialIcon(QStringLiteral("close"), QColor(0x45, 0x5A, 0x64)));
        // The link goes away in the form only; the stored entry keeps it until the user saves.
        connect(m_unlink, &QToolButton::clicked, this, [this] {
            m_linkedId.reset();
            m_linkedAt.reset();
            showLink();
        });
        link->addWidget(m_unlink);
        m_pickCommit = makeButton(ButtonKind::text, QString());
        m_pickCommit->setObjectName(QStringLiteral("editorPickCommit"));
        connect(m_pickCommit, &QPushButton::clicked, this, [this] { pickCommit().detach(); });
        link->addWidget(m_pickCommit);
        layout->addLayout(link);
        showLink();

        auto* buttons = new QHBoxLayout;
        QPushButton* cancel = makeButton(ButtonKind::text, QStringLiteral("Avbryt"));
        cancel->setObjectName(QStringLiteral("editorCancel"));
        // Popping without a value gives editEntry no result, and it then ends without saving.
        connect(cancel, &QPushButton::clicked, this, [this] { m_route.pop(); });
        buttons->addWidget(cancel);
        buttons->addStretch();
        // Deleting is offered only with an entry to delete, which is also what lets the handler
        // dereference m_existing.
        if (e) {
            QPushButton* remove = makeButton(ButtonKind::text, QStringLiteral("Ta bort"));
            remove->setObjectName(QStringLiteral("editorDelete"));
            connect(remove, &QPushButton::clicked, this,
                    [this] { m_route.pop(EditorResult(EditorDelete{m_existing->id})); });
            buttons->addWidget(remove);
        }
        QPushButton* save = makeButton(ButtonKind::elevated, QStringLiteral("Spara"));
        save->setObjectName(QStringLiteral("editorSave"));
        connect(save, &QPushButton::clicked, this, &ComplianceEntryEditor::save);
        buttons->addWidget(save);
        layout->addLayout(buttons);
        // The scroll area takes ownership of the form here, after the form has got its layout and
        // contents, as QScrollArea expects.
        scroll->setWidget(form);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(scroll);
    }

private:
    // Builds the choice of assignee with the note below it. It may also clear m_assigneeId, when
    // the stored assignee is not among the users offered, so it has to run before anything that
    // relies on the final value.
    QWidget* buildAssignee(const AssignableUsers& users) {
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 4, 0, 4);
        // Without a list the early return leaves m_assignee and m_assigneeNote null and
        // m_assigneeId as it was, so a save keeps the stored assignee.
        if (!users.users) {
            QLabel* failed = makeTextLabel(QStringLiteral("Kan inte hämta användare"), TextStyle::bodyMedium);
            failed->setObjectName(QStringLiteral("assigneeFailed"));
            failed->setStyleSheet(QStringLiteral("color: #D32F2F;"));
            layout->addWidget(failed);
            return box;
        }
        layout->addWidget(makeTextLabel(QStringLiteral("Tilldela till (valfri)"), TextStyle::labelMedium));
        m_assignee = new QComboBox;
        m_assignee->setObjectName(QStringLiteral("editorAssignee"));
        // The first row stands for no assignee of the entry's own and carries no user id; the
        // handler below tells it by its index 0.
        m_assignee->addItem(m_hint ? QStringLiteral("Standard (") + *m_hint + QLatin1Char(')')
                                   : QStringLiteral("Otilldelad"));
        bool known = false;
        for (const AuthUserRecord& user : *users.users) {
            // A user without a display name is listed by email, so no row is blank for want of a
            // name.
            const QString name =
                user.displayName() && !user.displayName()->isEmpty() ? *user.displayName() : user.email();
            m_assignee->addItem(name, user.id());
            known |= m_assigneeId && user.id() == *m_assigneeId;
        }
        // A stored assignee who could not take the entry's orders here is not kept where the user may
        // choose another: the note names them and says so. Without any list (a private customer's), or
        // without the right to reassign, the stored assignee stays and is shown by name.
        if (m_assigneeId && !known) {
            const QString name = m_assigneeName.value_or(*m_assigneeId);
            if (users.mayAssign && !users.users->isEmpty()) {
                m_droppedAssignee = name;
                m_assigneeId.reset();
                m_assigneeName.reset();
            } else {
                // Added as a row of its own so that findData below can select it.
                m_assignee->addItem(name, *m_assigneeId);
            }
        }
        // findData gives -1 for an id that has no row; the max turns that into the first row.
        m_assignee->setCurrentIndex(m_assigneeId ? std::max(0, m_assignee->findData(*m_assigneeId)) : 0);
        m_assignee->setEnabled(users.mayAssign);
        m_assigneeNote = makeTextLabel(QString(), TextStyle::bodySmall);
        m_assigneeNote->setObjectName(QStringLiteral("editorAssigneeNote"));
        // The activated signal comes from a choice by the user, not from setCurrentIndex, so
        // filling the box above does not overwrite the stored id and name.
        connect(m_assignee, &QComboBox::activated, this, [this](int index) {
            if (index == 0) {
                m_assigneeId.reset();
                m_assigneeName.reset();
            } else {
                m_assigneeId = m_assignee->itemData(index).toString();
                m_assigneeName = m_assignee->itemText(index);
            }
            showAssigneeNote();
        });
        layout->addWidget(m_assignee);
        layout->addWidget(m_assigneeNote);
        showAssigneeNote();
        return box;
    }

    // Picks one of three notes, and the order of the tests matters: a dropped assignee goes before
    // the hint, as the user must learn that saving removes them. Choosing someone hides that
    // warning, and going back to the first row brings it out again, because m_droppedAssignee is
    // kept.
    void showAssigneeNote() {
        if (!m_assigneeId && m_droppedAssignee) {
            m_assigneeNote->setText(
                *m_droppedAssignee +
                QStringLiteral(" kan inte ta arbetsuppgifter på den här fastigheten och tas "
                               "bort som ansvarig när posten sparas."));
            return;
        }
        // With an assignee chosen the default plays no part, and without a hint there is no
        // default to name; both cases get the general note.
        if (m_assigneeId || !m_hint) {
            m_assigneeNote->setText(
                QStringLiteral("Blir ansvarig när arbetsuppgiften skapas/återskapas från Zezavovazar."));
            return;
        }
        // Only a user who may change the assignee is invited to.
        const QString standard = QStringLiteral("Standard ansvarig: ") + *m_hint + QLatin1Char('.');
        m_assigneeNote->setText(
            m_assignee->isEnabled() ? standard + QStringLiteral(" Välj här för att överstyra.") : standard);
    }

    // Draws the link from m_linkedId. The id is the text to fall back on, for a linked journal
    // entry that is not among the loaded ones, as when loading them failed; a match replaces it
    // with the date and component.
    void showLink() {
        QString text = QStringLiteral("Ingen commit kopplad");
        if (m_linkedId) {
            text = QStringLiteral("Kopplad commit (id: ") + *m_linkedId + QLatin1Char(')');
            for (const Commit& commit : m_commits)
                if (commit.id.value() == *m_linkedId)
                    text = commitLabel(commit);
        }
        m_linkText->setText(text);
        m_unlink->setVisible(m_linkedId.has_value());
        m_pickCommit->setText(m_linkedId ? QStringLiteral("Byt") : QStringLiteral("Koppla commit"));
    }

    // Opens the date picker for one of the two date fields and writes the picked day back as text,
    // which save() later hands to parseEditorDate.
    BoundTask<void> pickDate(QLineEdit* field) {
        // The form may be closed while the picker is open, so the field is checked again before it
        // is written.
        QPointer<QLineEdit> guard(field);
        const std::optional<Timestamp> current = parseEditorDate(field->text());
        const QDate first(2000, 1, 1);
        const QDate last(2100, 1, 1);
        // The picker gets a start day within its range: a stored 1995-06-01 starts at 2000-01-01,
        // and an empty or unreadable field starts at today.
        const QDate initial = std::clamp(current ? localDay(*current) : QDate::currentDate(), first, last);
        const DatePickerOptions options{.initialDate = initial, .firstDate = first, .lastDate = last};
        const std::optional<QDate> picked = co_await m_env.pickDate(this, options);
        // A picker closed without a choice leaves the field as it was.
        if (picked && guard)
            guard->setText(picked->toString(QStringLiteral("yyyy-MM-dd")));
    }

    // Lets the user choose a journal entry in a second sheet on top of the form and takes over its
    // id as the link.
    BoundTask<void> pickCommit() {
        // Copies for the builder, which thereby holds no pointer to this form.
        const QList<Commit> commits = m_commits;
        const std::optional<QString> linked = m_linkedId;
        auto picking = showAppModalBottomSheet<QString>(
            this,
            {.builder = [commits, linked](const OverlayRoute<QString>& route) -> QWidget* {
                 auto* sheet = new QWidget;
                 sheet->setObjectName(QStringLiteral("commitPicker"));
                 auto* layout = new QVBoxLayout(sheet);
                 layout->addWidget(makeTextLabel(QStringLiteral("Välj commit att koppla"),
                                                 TextStyle::titleMedium, QFont::DemiBold));
                 // With nothing to choose from, the sheet holds only this message and no list.
                 if (commits.isEmpty()) {
                     layout->addWidget(makeTextLabel(
                         QStringLiteral("Inga commits finns på fastigheten ännu."), TextStyle::bodyMedium));
                     return sheet;
                 }
                 auto* list = new QListWidget;
                 list->setObjectName(QStringLiteral("commitPickerList"));
                 for (const Commit& commit : commits) {
                     QString text = commitLabel(commit);
                     // At most 160 characters of the transcript follow on a second line, to tell
                     // apart entries with the same date and component.
                     if (const QString body = commit.transcript.value_or(QString()).trimmed();
                         !body.isEmpty())
                         text += QLatin1Char('\n') + body.left(160);
                     // The journal entry that is linked now gets a check mark in place of the
                     // usual icon.
                     auto* item = new QListWidgetItem(materialIcon(linked == commit.id.value()
                                                                       ? QStringLiteral("check")
                                                                       : QStringLiteral("commit"),
                                                                   QColor(0x45, 0x5A, 0x64)),
                                                      text, list);
                     // The id travels with the row, as the visible text is not unique and cannot
                     // be turned back into an id.
                     item->setData(Qt::UserRole, commit.id.value());
                 }
                 QObject::connect(list, &QListWidget::itemClicked, list, [route](QListWidgetItem* item) {
                     route.pop(item->data(Qt::UserRole).toString());
                 });
                 layout->addWidget(list);
                 return sheet;
             },
             .showDragHandle = true});
        const std::optional<QString> chosen = co_await std::move(picking);
        // A sheet closed without a choice keeps the present link.
        if (!chosen)
            co_return;
        m_linkedId = *chosen;
        // The time of linking is the moment of the choice. It is kept next to the id and both are
        // stored only with the form.
        m_linkedAt = Timestamp::now();
        showLink();
    }

    // Checks the title, the one field that must be filled, then packs the widgets' texts and the
    // held link and assignee into fields for buildEditedEntry. The sheet closes at once with the
    // result, so a write that fails later has to bring up a new form.
    void save() {
        if (m_title->text().trimmed().isEmpty()) {
            m_titleError->show();
            return;
        }
        // The texts go in as typed; trimming, number fallbacks and date reading are left to
        // buildEditedEntry.
        const EntryEditorFields fields{.title = m_title->text(),
                                       .regulation = m_regulation->text(),
                                       .lastPerformed = m_last->text(),
                                       .nextDue = m_next->text(),
                                       .sourceUrl = m_source->text(),
                                       .notes = m_notes->toPlainText(),
                                       .warningDays = m_warning->text(),
                                       .cycleDays = m_cycle->text(),
                                       .linkedCommitId = m_linkedId,
                                       .linkedCommitAt = m_linkedAt,
                                       .assigneeId = m_assigneeId,
                                       .assigneeName = m_assigneeName};
        // The milliseconds serve as the id of a new entry; for an existing one buildEditedEntry
        // ignores them.
        m_route.pop(EditorResult(EditorSave{buildEditedEntry(m_existing, fields, uniqueEpochMilliseconds()),
                                            m_createCommit->isChecked()}));
    }

    // The form uses this for its date picker, so a picker scripted by a test works here too.
    ComplianceActionEnv m_env;
    // The entry the form is filled from. After a failed save this is the entry as the user typed
    // it, not the stored one.
    std::optional<ComplianceEntry> m_existing;
    QList<Commit> m_commits;
    std::optional<QString> m_hint;
    OverlayRoute<EditorResult> m_route;
    std::optional<QString> m_linkedId;
    // None when the time of an existing link is not known; it is then saved as unknown.
    std::optional<Timestamp> m_linkedAt;
    std::optional<QString> m_assigneeId;
    std::optional<QString> m_assigneeName;
    // The stored assignee who is not offered here and whom a save removes.
    std::optional<QString> m_droppedAssignee;
    QLineEdit* m_title;
    QLabel* m_titleError;
    QLineEdit* m_regulation;
    QLineEdit* m_last;
    QLineEdit* m_next;
    QLineEdit* m_warning;
    QLineEdit* m_cycle;
    QLineEdit* m_source;
    QPlainTextEdit* m_notes;
    QCheckBox* m_createCommit;
    // Null, like the note below it, when the users could not be loaded.
    QComboBox* m_assignee = nullptr;
    QLabel* m_assigneeNote = nullptr;
    QLabel* m_linkText;
    QToolButton* m_unlink;
    QPushButton* m_pickCommit;
};

// The company-wide record of the record's own company among the visible records, else among the stored ones.
Task<std::optional<PropertyWebsiteRecord>> companyWideRecordOf(ProviderContainer& container,
                                                               QString companyId) {
    // The visible records come first, and are matched on the company as well, because a
    // company-wide record found here may belong to another company than the one asked for.
    const QList<PropertyWebsiteRecord> visible = co_await container.read(propertyInventoryProvider.future());
    for (const PropertyWebsiteRecord& record : visible)
        if (isCompanyRegelcenterRecord(record) && record.companyId == companyId)
            co_return record;
    // Reached when the visible records hold no match. The store is asked for this one company, so
    // the loop below tests only the kind of record.
    const QList<PropertyWebsiteRecord> stored =
        co_await container.read(propertyInventoryStoreProvider)->load(companyId);
    for (const PropertyWebsiteRecord& record : stored)
        if (isCompanyRegelcenterRecord(record))
            co_return record;
    co_return std::nullopt;
}

} // namespace

// Tries Timestamp::parse first and the plain yyyy-MM-dd form second, the latter as the start of
// that day in local time. Blank text and text that neither reads give none, not an error.
std::optional<Timestamp> parseEditorDate(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (const auto parsed = Timestamp::parse(trimmed))
        return parsed;
    const QDate date = QDate::fromString(trimmed, QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? std::optional(Timestamp::local(date.year(), date.month(), date.day()))
                          : std::nullopt;
}

// Turns the form's texts into an entry without touching any widget or store. An edit starts from a
// copy of the existing entry, so values the form has no field for, such as the category or the
// linked work order, survive the save.
ComplianceEntry buildEditedEntry(const std::optional<ComplianceEntry>& existing,
                                 const EntryEditorFields& fields, qint64 epochMilliseconds) {
    ComplianceEntry entry;
    if (existing) {
        entry = *existing;
    } else {
        // For example "entry_1700000000000". The id is what later saves find the stored copy by,
        // so the caller must pass a number not used before.
        entry.id = QStringLiteral("entry_") + QString::number(epochMilliseconds);
        entry.repeatable = true;
    }
    entry.title = fields.title.trimmed();
    entry.regulation = textOrNone(fields.regulation);
    entry.sourceUrl = textOrNone(fields.sourceUrl);
    entry.notes = textOrNone(fields.notes);
    entry.lastPerformed = parseEditorDate(fields.lastPerformed);
    entry.nextDue = parseEditorDate(fields.nextDue);
    // Blank or unreadable numbers do not stop the save: an emptied warning field gives 90 and an
    // emptied interval 365.
    entry.warningDays = numberOr(fields.warningDays, 90);
    entry.cycleDays = numberOr(fields.cycleDays, 365);
    // Each save from the form marks the entry as manual, whatever source it had before.
    entry.dataSource = QStringLiteral("manual");
    entry.taskWorkOrderAssigneeId = fields.assigneeId;
    entry.taskWorkOrderAssigneeName = fields.assigneeName;
    entry.linkedCommitId = fields.linkedCommitId;
    // A link whose time is not known keeps it unknown: the save is not the time of linking.
    entry.linkedCommitAt = fields.linkedCommitId ? fields.linkedCommitAt : std::nullopt;
    return entry;
}

// Words the default assignee for the form's first row and note. A rule for the entry's category
// goes before one for the property, so with both present only the category's is named. No record,
// no rules or no matching rule gives none, and the form then says "Otilldelad".
std::optional<QString> defaultAssigneeHint(const std::optional<PropertyWebsiteRecord>& companyWideRecord,
                                           const std::optional<QString>& categoryId,
                                           const QString& fingerprint) {
    if (!companyWideRecord)
        return std::nullopt;
    const DefaultAssigneeRules rules = DefaultAssigneeRules::fromPayload(companyWideRecord->rawPayload);
    if (rules.isEmpty())
        return std::nullopt;
    // A rule without a name is shown by its id.
    const auto named = [](const DefaultAssignee& rule) { return rule.name.value_or(rule.id); };
    if (const auto rule = rules.resolveCategory(categoryId))
        return named(*rule) + QStringLiteral(" (standard för kontrolltypen)");
    if (const auto rule = rules.resolveProperty(fingerprint))
        return named(*rule) + QStringLiteral(" (standard för fastigheten)");
    return std::nullopt;
}

namespace {

// Saves the edit over the latest stored copy; when someone else changed the same values meanwhile,
// asks whether the user's values should replace theirs: then saves again, else gives the edit that
// keeps theirs, for the form. Throws what the save throws otherwise.
Task<std::optional<ComplianceEntryEdit>> saveOverLatest(ComplianceActionEnv env, PropertyWebsiteRecord record,
                                                        ComplianceEntryEdit edit, bool createCommit) {
    // Each round tries the save once. It ends with a stored entry, a closed screen, a user who
    // yields, or another exception; only a user who overwrites goes round again, with a new edit.
    for (;;) {
        // Carries the conflicts out of the handler, because C++ allows no co_await inside a catch
        // block and the question below has to wait for an answer.
        std::optional<QList<EntryFieldConflict>> conflicts;
        // The save step runs this on the list of stored entries. It refers to edit, which is
        // replaced only further down, after the save has ended.
        const auto change = [&edit, fingerprint = record.fingerprint](QList<ComplianceEntry>& stored) {
            edit.applyTo(stored, fingerprint);
        };
        try {
            auto saving = env.saveStep->persistEntries(record, change);
            const PropertyWebsiteRecord written = co_await std::move(saving);
            env.tell(QStringLiteral("Compliancepost sparad"));
            // The journal entry the user asked for is made also when the screen closed meanwhile.
            if (createCommit) {
                // Works on the record as just written, so that linking the journal entry back
                // builds on the saved entry and not on the record from before.
                auto linking = createCommitFromEntry(env, written, edit.saved());
                co_await std::move(linking);
            }
            co_return std::nullopt;
        } catch (const ComplianceEditConflict& conflict) {
            conflicts = conflict.conflicts();
        }
        if (!env.shown())
            co_return std::nullopt;
        auto asking =
            confirm(env.context, sameFieldsQuestion(QStringLiteral("complianceConflictDialog"),
                                                    QStringLiteral("Posten har ändrats av någon annan"),
                                                    describeConflicts(*conflicts)));
        const bool overwrite = co_await std::move(asking);
        if (!env.shown())
            co_return std::nullopt;
        // Nothing is saved here: the edit goes back with the others' values in both its sides, for
        // the caller to show.
        if (!overwrite)
            co_return edit.yielding(*conflicts);
        // The next round takes the conflicting values as seen and writes the user's. Should
        // someone change them again in between, applyTo throws anew and the user is asked about
        // the newer values.
        edit = edit.overriding(*conflicts);
    }
}

// The editor over `form`, saving the user's changes since `shown` was shown.
Task<void> editEntry(ComplianceActionEnv env, PropertyWebsiteRecord record,
                     std::optional<ComplianceEntry> shown, std::optional<ComplianceEntry> form) {
    // The three loads below only enrich the form. Each has its own handler, so one that fails
    // leaves its part empty and neither stops the others nor keeps the form from opening.
    ProviderContainer& container = *env.container;
    QList<Commit> commits;
    try {
        commits = co_await container.read(commitRepositoryProvider)
                      ->byProperty(UniqueId(record.fingerprint), UniqueId(record.companyId));
    } catch (const std::exception&) {
    }
    std::optional<QString> hint;
    try {
        // Not a conditional expression: this compiler destroys the temporary of a co_await inside one
        // twice.
        auto companyWide = std::optional(record);
        // A company-wide record holds the rules itself; for a property they are looked up in the
        // record of its company.
        if (!isCompanyRegelcenterRecord(record))
            companyWide = co_await companyWideRecordOf(container, record.companyId);
        hint = defaultAssigneeHint(companyWide, form ? form->categoryId : std::nullopt, record.fingerprint);
    } catch (const std::exception&) {
    }
    AssignableUsers users;
    try {
        // Offered are those who would see the entry's orders and may complete them.
        const QList<AuthUserRecord> all = co_await container.read(assignableUsersProvider.future());
        users.users = workorderAssignees(all, record.companyId, record.fingerprint);
    } catch (const std::exception&) {
    }
    const auto tasks = container.read(complianceTaskServiceProvider);
    // The right is judged on the order of the entry as shown, not of the form's copy; a new entry
    // has no order and is judged with an empty one.
    users.mayAssign = tasks->rightsOn(linkedWorkOrder(record, shown.value_or(ComplianceEntry()))).mayChange;
    // The screen may have closed during the loads, and without its widget there is nothing to show
    // the sheet over.
    if (!env.shown())
        co_return;
    // The builder holds its own copies of what was loaded.
    auto showing = showAppModalBottomSheet<EditorResult>(
        env.context, {.builder =
                          [env, form, commits, hint, users](const OverlayRoute<EditorResult>& route) {
                              return new ComplianceEntryEditor(env, form, commits, hint, users, route);
                          },
                      .showDragHandle = true,
                      .isScrollControlled = true,
                      .heightFraction = 0.9});
    const std::optional<EditorResult> result = co_await std::move(showing);
    // The sheet was cancelled or dismissed: what was typed is dropped.
    if (!result)
        co_return;
    // Deleting leaves here, ahead of all the saving below; deleteEntry does the rest.
    if (const auto* removal = std::get_if<EditorDelete>(&*result)) {
        co_await deleteEntry(env, record, removal->id);
        co_return;
    }
    const EditorSave saved = std::get<EditorSave>(*result);
    const ComplianceEntry& entry = saved.entry;
    // Makes none, empty and spaces the same, so that an assignee stored as an empty string and one
    // not stored at all do not count as a change.
    const auto blank = [](const std::optional<QString>& t) { return t.value_or(QString()).trimmed(); };
    const QString workOrderId = blank(entry.taskWorkOrderId);
    // True when the assignee differs from the one shown, there is a linked order, and that order
    // is not done. From "a" to "b" on an order without a status is a reassignment, as a missing
    // status counts as open; with the status "Done" it is not. Removing the assignee counts too.
    const bool reassigns = blank(entry.taskWorkOrderAssigneeId) !=
                               blank(shown ? shown->taskWorkOrderAssigneeId : std::nullopt) &&
                           !workOrderId.isEmpty() &&
                           entry.taskWorkOrderStatus.value_or(QStringLiteral("open")).toLower() != "done";
    // Holds the edit to show again when the user let the others' values stand; none when the form
    // need not come back.
    std::optional<ComplianceEntryEdit> kept;
    // Kept beyond the handler, since reopening the form must be awaited outside it.
    std::exception_ptr failure;
    try {
        // The order is given its new assignee first: a check that names someone the order does not
        // is never stored, and a refusal leaves both as they were.
        if (reassigns) {
            try {
                co_await tasks->updateAssignee(linkedWorkOrder(record, entry), entry.taskWorkOrderAssigneeId,
                                               entry.taskWorkOrderAssigneeName);
            } catch (const std::exception& error) {
                // Names the step that failed, so the message tells a refused reassignment from a
                // refused save of the entry.
                throw std::runtime_error((QStringLiteral("arbetsuppgiften kunde inte tilldelas om (") +
                                          failureText(error) + QStringLiteral(")"))
                                             .toStdString());
            }
            // The orders have just changed, so the list the provider holds is given up.
            container.invalidate(workordersProvider);
        }
        const auto criteria = MbidCriteriaIndex::current();
        // Two ways to store: an entry stays in this record when the record is the company-wide one
        // or the entry is not a company-wide check. Otherwise it moves to the company's record.
        if (isCompanyRegelcenterRecord(record) || !isCompanyWideMbidEntry(entry, *criteria)) {
            auto saving = saveOverLatest(env, record, ComplianceEntryEdit(shown, entry), saved.createCommit);
            kept = co_await std::move(saving);
        } else {
            // Stored in the company's record before it is removed from this one. If the second
            // step fails, the entry is in both places, while the other order could leave it in
            // neither.
            co_await env.saveStep->persistEntryToCompanyRegelcenter(ComplianceEntryEdit(shown, entry),
                                                                    record);
            // The removal goes by id alone and does nothing for an entry this record never held,
            // such as a new one.
            co_await env.saveStep->persistEntries(record, [&](QList<ComplianceEntry>& stored) {
                stored.removeIf([&](const ComplianceEntry& e) { return e.id == entry.id; });
            });
            env.tell(QStringLiteral(
                "Sparad under “Gäller samtliga fastigheter” (inte kopplad till en specifik fastighet)."));
            if (saved.createCommit) {
                // The journal entry must link back to the record that now holds the entry, which
                // is no longer the one the form was opened from.
                const PropertyWebsiteRecord companyWide =
                    co_await env.saveStep->getOrCreateCompanyRegelcenterRecord(record.companyId);
                co_await createCommitFromEntry(env, companyWide, entry);
            }
        }
    } catch (...) {
        // Everything thrown above ends up here, from the reassignment to the making of the journal
        // entry, and is handled once below.
        failure = std::current_exception();
    }
    if (failure) {
        logDebug(QStringLiteral("[Zezavovazar] save entry failed: ") + failureText(failure));
        const QString notSaved = QStringLiteral("Compliance-posten är inte sparad: ") + failureText(failure);
        if (!env.shown()) {
            // The screen closed while the save ran: the window tells that it was not taken.
            env.report(notSaved);
            co_return;
        }
        // The form comes back with what the user typed, for another try of the same change.
        env.tell(notSaved);
        // The base stays shown while the form is filled from entry. Passing entry for both would
        // make the typed values look unchanged, and the next save would write none of them.
        auto reopening = editEntry(env, record, shown, entry);
        co_await std::move(reopening);
        co_return;
    }
    // Without a kept edit there is nothing to show again and the action is over.
    if (!env.shown() || !kept)
        co_return;
    // The others' values are shown; the user's other changes stay in the form, unsaved.
    env.tell(QStringLiteral("Compliance-posten är inte sparad. Formuläret visar de senast sparade värdena."));
    // Both sides now hold the others' values. If the user changed title and notes and only the
    // notes conflicted, the form shows their notes and the user's title, and only the title counts
    // as a change on the next save.
    auto reopening = editEntry(env, record, kept->shown(), kept->saved());
    co_await std::move(reopening);
}

} // namespace

Task<void> openEntryEditor(ComplianceActionEnv env, PropertyWebsiteRecord record,
                           std::optional<ComplianceEntry> existing) {
    // At the start the base and the form's content are the same entry, or none for a new one; they
    // part only when editEntry reopens the form.
    return editEntry(std::move(env), std::move(record), existing, existing);
}

} // namespace vemlok
