/*
 * Shows a completed work order and, for a user who may change it, lets its status, deadline and
 * assignee be edited in the same dialog. The controls write only to draft members, and render()
 * sets texts, visibility and enabled states from those drafts and two flags. save() compares the
 * drafts with the order as it was opened, turns each difference into a write of its own and hands
 * the list to saveOrderChanges(). The dialog closes when that succeeds; after a failure it stays
 * open with the drafts kept.
 */
#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/error.h"
#include "core/providers/provider_container.h"
#include "core/providers/widget_ref.h"
#include "data/repositories/repository_providers.h"
#include "domain/entities/work_order.h"
#include "domain/repositories/work_order_repository.h"
#include "presentation/features/workorders/workorder_completion.h"
#include "presentation/features/workorders/workorder_visibility.h"
#include "presentation/features/workorders/workorders_providers.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/services/compliance_task_service.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/dialog_frame.h"
#include "presentation/widgets/fitting_scroll_area.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/outliving_work.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_label.h"
#include "shared/rbac/workorder_rights.h"
#include "shared/services/auth/user_records.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vemlok {
namespace {

constexpr int contentWidth = 460;
// fromRgba() reads 0xAARRGGBB, so FF is full opacity and 2E, 7D, 32 are 46, 125, 50: the same
// green that the style sheets below write out in decimal with a low alpha.
const QColor doneGreen = QColor::fromRgba(0xFF2E7D32);
// Both the range given to the date picker and the bounds that pickDeadline() clamps to; std::clamp
// needs the first not to lie after the last.
const QDate firstDeadline(2000, 1, 1);
const QDate lastDeadline(2100, 1, 1);

// A missing and an empty display name both fall back to the e-mail address. The list of assignees
// and the name stored with a new assignee both come from here, so they agree.
QString userLabel(const AuthUserRecord& user) {
    const QString name = user.displayName().value_or(QString());
    return name.isEmpty() ? user.email() : name;
}

// Without an access context the answer is no. The dialog asks once, while it is built, so rights
// that change later do not show or hide its edit button.
bool mayChange(const RbacContextPtr& access, const WorkOrder& order) {
    return access && workorderRights(*access, order).mayChange;
}

// Shared by the dialog's own failure message and the one handed to outlivingWork(), so a failed
// save reads the same from either.
const QString savingFailedLead = QStringLiteral("Kunde inte spara ändringarna: ");

// One part of the order that the form changed, and the write that saves it.
struct OrderChange {
    // The field's label as the user sees it; saveOrderChanges() builds its failure message from
    // it.
    QString part;
    // Called only when its turn comes. It may run after the dialog is gone, so it must own what it
    // uses and not capture the dialog.
    std::function<Task<void>()> write;
};

// Saves every change, each by itself, whatever becomes of the dialog meanwhile: a refused one does not
// hold back the others. Fails, once all were tried, naming the parts that were not saved and those
// that were.
Task<void> saveOrderChanges(ProviderContainer& container, QList<OrderChange> changes) {
    // The changes are a by-value parameter, so the coroutine frame keeps them alive across each
    // wait; the container is only referenced and has to outlive the work.
    QStringList notSaved;
    QStringList saved;
    for (const OrderChange& change : changes) {
        // Inside the loop, and around both the start of the write and the wait for it, so that a
        // refusal at either point is noted and the next change still gets its turn.
        try {
            auto writing = change.write();
            co_await std::move(writing);
            saved.append(change.part);
        } catch (const std::exception& error) {
            notSaved.append(change.part + QStringLiteral(" (") + failureText(error) + QLatin1Char(')'));
        }
    }
    // Done before the outcome is looked at: even when one part was refused, another may have been
    // stored, and the lists must not go on showing the old values.
    container.invalidate(workordersProvider);
    container.invalidate(propertyInventoryProvider);
    if (notSaved.isEmpty())
        co_return;
    // With the deadline stored and the assignee refused this reads "Ansvarig (reason) sparades
    // inte. Deadline sparades."; with nothing stored the second sentence is left out.
    QString message = notSaved.join(QStringLiteral(", ")) + QStringLiteral(" sparades inte.");
    if (!saved.isEmpty())
        message += QLatin1Char(' ') + saved.join(QStringLiteral(", ")) + QStringLiteral(" sparades.");
    throw Error(message);
}

// The title takes all the stretch, which pushes the pill to the right edge; a title of several
// lines leaves the pill at the top. The row has no parent yet, so the caller must place it where
// it gets an owner.
QWidget* titleRow(const QString& title) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(makeTextLabel(title, TextStyle::titleLarge), 1);
    auto* pill = new QLabel;
    pill->setObjectName(QStringLiteral("completedPill"));
    pill->setTextFormat(Qt::PlainText);
    pill->setText(QStringLiteral("Klar"));
    pill->setStyleSheet(
        QStringLiteral("#completedPill { color: %1; background: rgba(46,125,50,31); font-weight: bold; "
                       "border-radius: 12px; padding: 4px 10px; }")
            .arg(doneGreen.name()));
    line->addWidget(pill, 0, Qt::AlignTop);
    return row;
}

// Keeps two versions of the order: m_order as opened, which is never written to, and the drafts
// that the editor changes. Everything that reaches the backend is the difference between the two.
class CompletedWorkorderDialog final : public DialogFrame {
public:
    // Members are initialised in the order of their declaration, not of this list. The drafts and
    // m_mayEdit read m_order, not the moved-from parameter, so m_order must stay declared before
    // them; the order of m_close, m_edit and m_save likewise decides the order in which the
    // buttons are added.
    CompletedWorkorderDialog(ProviderContainer& container, WorkOrder order, const QString& propertyLabel,
                             OverlayRoute<void> route)
        : m_ref(container, this)
        , m_order(std::move(order))
        , m_route(std::move(route))
        , m_status(normalizeWorkorderStatus(m_order.status.value_or(QStringLiteral("done"))))
        , m_dueDate(m_order.dueDate)
        , m_assigneeId(m_order.assigneeId ? std::optional(m_order.assigneeId->value()) : std::nullopt)
        , m_mayEdit(mayChange(container.read(rbacProvider), m_order))
        , m_editor(new QWidget)
        , m_statusField(new QComboBox)
        , m_dueText(plainLabel())
        , m_clearDue(makeIconButton(QStringLiteral("Rensa")))
        , m_pickDue(makeIconButton(QStringLiteral("Välj datum")))
        , m_assignee(new QComboBox)
        , m_close(addAction(QStringLiteral("Stäng")))
        , m_edit(addAction(QStringLiteral("Redigera"), ButtonKind::filled))
        , m_save(addAction(QStringLiteral("Spara"), ButtonKind::filled)) {
        setObjectName(QStringLiteral("completedWorkorderDialog"));
        addContent(titleRow(m_order.title));
        auto* content = new QWidget;
        content->setFixedWidth(contentWidth);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        QLabel* note =
            makeTextLabel(QStringLiteral("Den här arbetsuppgiften är redan klarmarkerad och kan inte göras "
                                         "klar igen. Du kan redigera den om något behöver ändras."),
                          TextStyle::bodySmall);
        note->setObjectName(QStringLiteral("completedNote"));
        note->setStyleSheet(
            QStringLiteral("#completedNote { background: rgba(46,125,50,20); border-radius: 8px; "
                           "padding: 8px; }"));
        column->addWidget(note);
        // Looked up once: the facts below describe the order as opened, and neither an edit nor
        // users that load later change them.
        const UserLookup users = currentUserLookup(container);
        auto* facts = new QGridLayout;
        facts->setColumnMinimumWidth(0, 110);
        const std::pair<QString, QString> rows[] = {
            {QStringLiteral("Fastighet"), propertyLabel},
            {QStringLiteral("Deadline"), dueDateLabel(m_order)},
            {QStringLiteral("Skapad"), m_order.createdAt ? fmtDate(*m_order.createdAt) : QStringLiteral("–")},
            {QStringLiteral("Ansvarig"), assigneeName(m_order, users)}};
        // The bound is written out and has to follow the number of entries in rows.
        for (int i = 0; i < 4; ++i) {
            facts->addWidget(makeTextLabel(rows[i].first, TextStyle::bodySmall), i, 0);
            facts->addWidget(makeTextLabel(rows[i].second, TextStyle::bodyMedium), i, 1);
        }
        column->addLayout(facts);
        // Trimmed after the tags are stripped, so a description of which only white space is left
        // gets no heading either.
        if (const QString description =
                stripComplianceTags(m_order.description.value_or(QString())).trimmed();
            !description.isEmpty()) {
            column->addWidget(makeTextLabel(QStringLiteral("Beskrivning"), TextStyle::bodySmall));
            column->addWidget(makeTextLabel(description, TextStyle::bodyMedium));
        }
        buildEditor();
        column->addWidget(m_editor);
        // Grows with the editor, so that its fields show without a scroll area of their own.
        auto* scroll = new FittingScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(content);
        // Room for the vertical bar of a low window, so that nothing scrolls sideways.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setMinimumWidth(contentWidth + 4 + scroll->verticalScrollBar()->sizeHint().width());
        addContent(scroll);

        m_close->setObjectName(QStringLiteral("completedClose"));
        m_edit->setObjectName(QStringLiteral("completedEdit"));
        m_edit->setIcon(materialIcon(QStringLiteral("edit"), Qt::white));
        m_save->setObjectName(QStringLiteral("completedSave"));
        connect(m_close, &QPushButton::clicked, this, [this] { m_route.pop(); });
        connect(m_edit, &QPushButton::clicked, this, [this] {
            m_editing = true;
            render();
        });
        connect(m_save, &QPushButton::clicked, this, [this] { save().detach(); });
        // The users may load or change while the dialog is open; each change fills the list anew.
        m_ref.listen(assignableUsersProvider, [this](const auto&) { fillAssignees(); });
        // The listener above does not ask to be fired immediately, so the first fill is a call of
        // its own.
        fillAssignees();
        render();
    }

private:
    // Runs once from the constructor. The handlers set here only change drafts, so closing without
    // saving leaves the order as it was.
    void buildEditor() {
        auto* column = new QVBoxLayout(m_editor);
        column->setContentsMargins(0, 8, 0, 0);
        column->addWidget(
            makeTextLabel(QStringLiteral("Redigera arbetsuppgift"), TextStyle::titleSmall, QFont::Bold));
        column->addWidget(makeTextLabel(QStringLiteral("Status"), TextStyle::labelMedium));
        m_statusField->setObjectName(QStringLiteral("completedStatus"));
        m_statusField->addItem(QStringLiteral("Ej klar"), QStringLiteral("open"));
        m_statusField->addItem(QStringLiteral("Håller på"), QStringLiteral("progress"));
        m_statusField->addItem(QStringLiteral("Klar"), QStringLiteral("done"));
        // findData() gives -1 for a status that is not offered, and the first entry shows instead.
        // m_status keeps its value until the user chooses, so merely showing "Ej klar" is not
        // counted as a change.
        m_statusField->setCurrentIndex(std::max(0, m_statusField->findData(m_status)));
        // activated comes only from a choice by the user, not from setCurrentIndex(), so filling
        // the field in code cannot alter the draft.
        connect(m_statusField, &QComboBox::activated, this,
                [this](int index) { m_status = m_statusField->itemData(index).toString(); });
        column->addWidget(m_statusField);
        column->addWidget(makeTextLabel(QStringLiteral("Deadline"), TextStyle::labelMedium));
        auto* dueRow = new QHBoxLayout;
        m_dueText->setObjectName(QStringLiteral("completedDeadline"));
        dueRow->addWidget(m_dueText, 1);
        m_pickDue->setObjectName(QStringLiteral("completedPickDeadline"));
        m_pickDue->setIcon(materialIcon(QStringLiteral("calendar_today"), QColor(0x44, 0x47, 0x46)));
        connect(m_pickDue, &QToolButton::clicked, this, [this] { pickDeadline().detach(); });
        m_clearDue->setObjectName(QStringLiteral("completedClearDeadline"));
        m_clearDue->setIcon(materialIcon(QStringLiteral("clear"), QColor(0x44, 0x47, 0x46)));
        // The button disappears with the deadline it cleared, since render() shows it only while
        // there is one.
        connect(m_clearDue, &QToolButton::clicked, this, [this] {
            m_dueDate.reset();
            render();
        });
        dueRow->addWidget(m_pickDue);
        dueRow->addWidget(m_clearDue);
        column->addLayout(dueRow);
        column->addWidget(makeTextLabel(QStringLiteral("Ansvarig"), TextStyle::labelMedium));
        m_assignee->setObjectName(QStringLiteral("completedAssignee"));
        connect(m_assignee, &QComboBox::activated, this, [this](int index) {
            const QString id = m_assignee->itemData(index).toString();
            // The first entry means no assignee and must become nullopt, not its empty string, or
            // changes() would see a new assignee with an empty id. As activated also fires when
            // the shown entry is chosen again, picking "Otilldelad" clears an assignee who is not
            // listed.
            m_assigneeId = index == 0 ? std::nullopt : std::optional(id);
        });
        column->addWidget(m_assignee);
    }

    // The selection is restored from m_assigneeId and not from the list, which clear() has
    // emptied; a refill in the middle of editing therefore keeps the user's choice.
    void fillAssignees() {
        const auto users = m_ref.read(assignableUsersProvider);
        m_assignee->clear();
        m_assignee->addItem(QStringLiteral("Otilldelad"), QString());
        // While the users load, or after their load failed, only "Otilldelad" is offered.
        if (users.hasValue() && !users.hasError())
            for (const AuthUserRecord& user :
                 workorderAssignees(users.value(), m_order.companyId.value(), m_order.propertyId.value()))
                m_assignee->addItem(userLabel(user), user.id());
        // An assignee who is not listed shows as unassigned but stays until another choice.
        m_assignee->setCurrentIndex(m_assigneeId ? std::max(0, m_assignee->findData(*m_assigneeId)) : 0);
    }

    // Has to be called after every change of m_editing, m_saving or m_dueDate, as nothing else
    // brings the controls in line with them. The edit button needs no disabling during a save,
    // because it is hidden once editing has begun.
    void render() {
        m_editor->setVisible(m_editing);
        m_edit->setVisible(!m_editing && m_mayEdit);
        m_save->setVisible(m_editing);
        m_dueText->setText(m_dueDate ? fmtDate(*m_dueDate) : QStringLiteral("Ingen deadline"));
        m_clearDue->setVisible(m_dueDate.has_value());
        // The casts give the braced list a single element type, which the loop needs to deduce it.
        for (QWidget* control : {static_cast<QWidget*>(m_statusField), static_cast<QWidget*>(m_pickDue),
                                 static_cast<QWidget*>(m_clearDue), static_cast<QWidget*>(m_assignee),
                                 static_cast<QWidget*>(m_save), static_cast<QWidget*>(m_close)})
            control->setEnabled(!m_saving);
    }

    // A deadline outside the picker's range opens it at the nearest end.
    BoundTask<void> pickDeadline() {
        // Without a deadline the picker opens at today. The clamped date is only where it opens: a
        // deadline in 1999 opens it at 2000-01-01 but stays in 1999 if the picker is cancelled.
        const QDate current = (m_dueDate ? *m_dueDate : Timestamp::now()).toDateTime().date();
        auto picking = showAppDatePicker(
            this, DatePickerOptions{.initialDate = std::clamp(current, firstDeadline, lastDeadline),
                                    .firstDate = firstDeadline,
                                    .lastDate = lastDeadline});
        const std::optional<QDate> picked = co_await std::move(picking);
        if (!picked)
            co_return;
        // Only the day is taken over; a time of day in the earlier deadline is not carried along.
        m_dueDate = Timestamp::local(picked->year(), picked->month(), picked->day());
        render();
    }

    BoundTask<void> save() {
        // A second start while one runs would send the same writes twice; the disabled button
        // alone does not guard other callers.
        if (m_saving)
            co_return;
        m_saving = true;
        render();
        try {
            // changes() is evaluated here, while the dialog still exists, and its writes then
            // carry copies. With no difference the list is empty: nothing is written, and the
            // dialog closes as after any successful save.
            auto saving = outlivingWork<void>(
                this, saveOrderChanges(m_ref.container(), changes()),
                [](const std::exception_ptr& failure) { return savingFailedLead + failureText(failure); });
            co_await std::move(saving);
        } catch (const std::exception& error) {
            // Makes the controls usable again with the drafts intact. m_order is still the order
            // as opened, so the next try sends each differing part, including one that was stored
            // this time.
            m_saving = false;
            render();
            showSnackBar(this, savingFailedLead + failureText(error));
            co_return;
        }
        // Read before pop(), which may be the end of this dialog; from there on only the local
        // pointer is used, and it turns null if the parent goes too.
        const QPointer<QWidget> host = parentWidget();
        m_route.pop();
        if (host)
            showSnackBar(host, QStringLiteral("Arbetsuppgiften uppdaterades."), std::chrono::seconds(4));
    }

    // What the form changed in the order, each as a write of its own.
    QList<OrderChange> changes() const {
        // The lambdas below capture the repository, the service and plain values, never this,
        // because they may run when the dialog no longer exists. They are appended in the order in
        // which they will be written.
        ProviderContainer& container = m_ref.container();
        const auto repository = container.read(workOrderRepositoryProvider);
        const WorkOrder order = m_order;
        QList<OrderChange> changes;
        if (m_dueDate != order.dueDate)
            changes.append({QStringLiteral("Deadline"), [repository, id = order.id, dueDate = m_dueDate] {
                                return repository->updateDueDate(id, dueDate);
                            }});
        // Built just as the constructor builds m_assigneeId, so an untouched draft compares equal.
        const std::optional<QString> storedAssignee =
            order.assigneeId ? std::optional(order.assigneeId->value()) : std::nullopt;
        if (m_assigneeId != storedAssignee) {
            const UserLookup users = currentUserLookup(container);
            std::optional<QString> name;
            // Without an assignee the end iterator stands in for a search. An id that the lookup
            // does not know is still written, only without a name; removing the assignee passes
            // neither id nor name.
            if (const auto user = m_assigneeId ? users.constFind(*m_assigneeId) : users.constEnd();
                user != users.constEnd())
                name = userLabel(*user);
            std::optional<UniqueId> assignee =
                m_assigneeId ? std::optional(UniqueId(*m_assigneeId)) : std::nullopt;
            changes.append({QStringLiteral("Ansvarig"), [repository, id = order.id, assignee, name] {
                                return repository->updateAssignee(id, assignee, name);
                            }});
        }
        // A missing status counts as "done" here as in the constructor; with different defaults,
        // saving an untouched form would write a status.
        if (m_status != normalizeWorkorderStatus(order.status.value_or(QStringLiteral("done"))))
            changes.append({QStringLiteral("Status"),
                            [tasks = container.read(complianceTaskServiceProvider), order,
                             status = m_status] { return tasks->updateStatus(order, status); }});
        // An empty list is a valid result and means that the drafts equal the order.
        return changes;
    }

    WidgetRef m_ref;
    // The order as opened, the baseline that changes() compares against; it is not updated after a
    // save.
    WorkOrder m_order;
    OverlayRoute<void> m_route;
    // The first of three drafts, with the deadline and the assignee id below; it holds a
    // normalised status, not the text stored in the order.
    QString m_status;
    std::optional<Timestamp> m_dueDate;
    std::optional<QString> m_assigneeId;
    // The permission table lets the user change the order.
    bool m_mayEdit;
    // Goes from false to true only; the dialog has no way back to plain viewing except closing.
    bool m_editing = false;
    // True from the start of a save until it fails; after a success it stays set while the dialog
    // closes.
    bool m_saving = false;
    QWidget* m_editor;
    QComboBox* m_statusField;
    QLabel* m_dueText;
    QToolButton* m_clearDue;
    QToolButton* m_pickDue;
    QComboBox* m_assignee;
    QPushButton* m_close;
    QPushButton* m_edit;
    QPushButton* m_save;
};

} // namespace

// The builder holds its own copies of the order and the label, but only a reference to the
// container, which must outlive the dialog.
Task<void> showCompletedWorkorderDialog(QWidget* context, ProviderContainer& container, WorkOrder order,
                                        QString propertyLabel) {
    return showAppDialog<void>(
        context, {.builder = [&container, order, propertyLabel](const OverlayRoute<void>& route) {
            return new CompletedWorkorderDialog(container, order, propertyLabel, route);
        }});
}

} // namespace vemlok
