/*
 * Lets a user hand out a new work order: it checks rights, loads users and properties, asks
 * through a dialog, and creates the orders. The dialog hands its fields back as a draft, which is
 * turned into one order per assignee, or a single unassigned one, and these are sent to the
 * repository one at a time. The draft outlives the dialog, so a refused attempt opens a new dialog
 * filled with the same values. The work is a coroutine that can be suspended while its widget goes
 * away, which is why the widget is tested again after waiting.
 */
#include "presentation/features/workorders/workorder_delegation.h"

#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "data/repositories/repository_providers.h"
#include "domain/entities/work_order_id.h"
#include "domain/repositories/work_order_repository.h"
#include "presentation/features/workorders/workorder_visibility.h"
#include "presentation/features/workorders/workorders_providers.h"
#include "presentation/providers/company_names_provider.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/providers/session_context.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/failure_text.h"
#include "presentation/utils/property_share_utils.h"
#include "presentation/utils/shown_text.h"
#include "presentation/widgets/dialog_frame.h"
#include "presentation/widgets/fitting_scroll_area.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/outliving_work.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/text_label.h"
#include "shared/rbac/property_company.h"
#include "shared/rbac/workorder_rights.h"
#include "shared/services/compliance/compliance_entry_format.h"
#include "shared/services/network/write_path.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

namespace vemlok {
namespace {

const QString missingCreateRight = QStringLiteral("Behörighet saknas för att skapa arbetsuppgift.");

constexpr int dialogWidth = 420;

// An empty display name counts as a missing one, and the e-mail address takes its place. The same
// text is shown in the assignee list and stored on the order as the assignee's name.
QString userLabel(const AuthUserRecord& user) {
    const QString name = user.displayName().value_or(QString());
    return name.isEmpty() ? user.email() : name;
}

// Gives the record whose fingerprint is the wanted id, or the first record when the id is none,
// empty or not in the list. The list must not be empty. The result refers into `records` itself,
// which lets the dialog recognise it by address.
const PropertyWebsiteRecord& initialProperty(const QList<PropertyWebsiteRecord>& records,
                                             const std::optional<QString>& propertyId) {
    if (propertyId && !propertyId->isEmpty())
        for (const PropertyWebsiteRecord& record : records)
            if (record.fingerprint == *propertyId)
                return record;
    return records.first();
}

// The column must already be the layout of a widget: that widget then becomes the parent of the
// label and the field, which are created without one.
QWidget* labelledField(const QString& label, QWidget* field, QVBoxLayout* column) {
    column->addWidget(makeTextLabel(label, TextStyle::labelMedium));
    column->addWidget(field);
    return field;
}

class DelegationDialog final : public DialogFrame {
public:
    // With `typed`, the fields come back as the user left them.
    DelegationDialog(const QList<AuthUserRecord>& users, const QList<PropertyWebsiteRecord>& records,
                     const QStringList& propertyLabels, const std::optional<QString>& sessionPropertyId,
                     const std::optional<DelegatedWorkorderDraft>& typed,
                     OverlayRoute<DelegatedWorkorderDraft> route)
        : DialogFrame(QStringLiteral("Delegera arbetsuppgift"))
        , m_users(users)
        , m_records(records)
        , m_route(std::move(route))
        , m_assignee(new QComboBox)
        , m_property(new QComboBox)
        , m_title(new TextField(QStringLiteral("Titel")))
        , m_status(new QComboBox)
        , m_dueField(new QLineEdit)
        , m_description(new QPlainTextEdit) {
        // The order of the steps below matters: the property must be selected and an earlier
        // choice restored before the assignee list is first filled, since filling reads both.
        setObjectName(QStringLiteral("delegationDialog"));
        auto* content = new QWidget;
        content->setFixedWidth(dialogWidth);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);

        m_assignee->setObjectName(QStringLiteral("delegationAssignee"));
        labelledField(QStringLiteral("Tilldela till"), m_assignee, column);
        column->addWidget(
            makeTextLabel(QStringLiteral("Otilldelad syns för alla användare."), TextStyle::bodySmall));

        m_property->setObjectName(QStringLiteral("delegationProperty"));
        const PropertyWebsiteRecord& initial =
            initialProperty(records, typed ? std::optional(typed->property.fingerprint) : sessionPropertyId);
        // Each item carries its index in the record list as data, which chosenProperty() reads
        // back. Comparing addresses selects exactly one row, even if two records had the same
        // fingerprint.
        for (qsizetype i = 0; i < records.size(); ++i) {
            m_property->addItem(shownText(propertyLabels.value(i)), int(i));
            if (&records[i] == &initial)
                m_property->setCurrentIndex(int(i));
        }
        labelledField(QStringLiteral("Fastighet"), m_property, column);
        // A draft without assignees means that the user left the order unassigned. Marking the
        // choice as made keeps fillAssignees() from proposing the first user again in its place.
        if (typed) {
            m_chosen =
                typed->assignees.isEmpty() ? std::nullopt : std::optional(typed->assignees.first().id());
            m_choiceMade = true;
        }
        fillAssignees();
        // Connected only after the property list is filled, because adding the first item and
        // selecting the initial one would otherwise already trigger a refill.
        connect(m_property, &QComboBox::currentIndexChanged, this, [this] { fillAssignees(); });
        // `activated` comes only from the user's own picks. The clearing and selecting in
        // fillAssignees() therefore never passes for a choice, as it would with
        // currentIndexChanged.
        connect(m_assignee, &QComboBox::activated, this, [this] {
            const QString id = m_assignee->currentData().toString();
            m_chosen = id.isEmpty() ? std::nullopt : std::optional(id);
            m_choiceMade = true;
        });

        m_title->setObjectName(QStringLiteral("delegationTitle"));
        m_title->setText(typed ? typed->title : QStringLiteral("Ny arbetsuppgift"));
        column->addWidget(m_title);

        m_status->setObjectName(QStringLiteral("delegationStatus"));
        m_status->addItem(QStringLiteral("Ej klar"), QStringLiteral("open"));
        m_status->addItem(QStringLiteral("Håller på"), QStringLiteral("in_progress"));
        m_status->addItem(QStringLiteral("Klar"), QStringLiteral("done"));
        // A status that is not in the list gives -1 from findData, which is raised to 0 and so
        // selects "Ej klar".
        if (typed)
            m_status->setCurrentIndex(std::max(0, m_status->findData(typed->status)));
        labelledField(QStringLiteral("Status"), m_status, column);

        m_dueField->setObjectName(QStringLiteral("delegationDueDate"));
        // The date can only be set through the picker or removed with the clear button, so no
        // typed text ever has to be parsed.
        m_dueField->setReadOnly(true);
        const QColor iconColour(0x44, 0x47, 0x46);
        m_clearDue = m_dueField->addAction(materialIcon(QStringLiteral("clear"), iconColour),
                                           QLineEdit::TrailingPosition);
        m_clearDue->setObjectName(QStringLiteral("delegationClearDueDate"));
        m_clearDue->setVisible(false);
        connect(m_clearDue, &QAction::triggered, this, [this] { setDueDate(std::nullopt); });
        QAction* pick = m_dueField->addAction(materialIcon(QStringLiteral("calendar_today"), iconColour),
                                              QLineEdit::TrailingPosition);
        pick->setObjectName(QStringLiteral("delegationPickDueDate"));
        connect(pick, &QAction::triggered, this, [this] { pickDueDate().detach(); });
        // The filter makes a click anywhere in the field open the picker, not just one on the
        // calendar icon.
        m_dueField->installEventFilter(this);
        labelledField(QStringLiteral("Ska vara klar (valfri)"), m_dueField, column);

        m_description->setObjectName(QStringLiteral("delegationDescription"));
        // Room for three lines of text plus 16 pixels for the frame and margins: a line spacing of
        // 15 gives a height of 61.
        m_description->setFixedHeight(3 * m_description->fontMetrics().lineSpacing() + 16);
        labelledField(QStringLiteral("Beskrivning (valfri)"), m_description, column);
        if (typed) {
            setDueDate(typed->dueDate);
            m_description->setPlainText(typed->description.value_or(QString()));
        }
        // A low window scrolls the fields instead of squeezing them.
        auto* scroll = new FittingScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(content);
        // The horizontal scroll bar is off, so the area must be wide enough for the 420 pixels of
        // content, 4 more, and the vertical bar. Otherwise the bar would cover the right edge of
        // the fields when it appears.
        scroll->setMinimumWidth(dialogWidth + 4 + scroll->verticalScrollBar()->sizeHint().width());
        addContent(scroll);

        QPushButton* cancel = addAction(QStringLiteral("Avbryt"));
        cancel->setObjectName(QStringLiteral("delegationCancel"));
        // Popping without a value ends the dialog with no draft, which createDelegatedWorkorder()
        // takes as a cancelled delegation.
        connect(cancel, &QPushButton::clicked, this, [this] { m_route.pop(); });
        QPushButton* create = addAction(QStringLiteral("Skapa"), ButtonKind::filled);
        create->setObjectName(QStringLiteral("delegationCreate"));
        connect(create, &QPushButton::clicked, this, [this] { submit(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The event is still passed on to the base class, so the field handles the click as usual
        // too.
        if (watched == m_dueField && event->type() == QEvent::MouseButtonRelease)
            pickDueDate().detach();
        return DialogFrame::eventFilter(watched, event);
    }

private:
    // The combo box must have a selected row. The caller guarantees one by opening the dialog only
    // with a non-empty record list.
    const PropertyWebsiteRecord& chosenProperty() const {
        return m_records.at(m_property->currentData().toInt());
    }

    QList<AuthUserRecord> assigneesFor(const PropertyWebsiteRecord& record) const {
        return workorderAssignees(m_users, record.companyId, record.fingerprint);
    }

    // Only those who would see the order on the chosen property and may complete it are offered; the
    // chosen one stays while offered. Until the user chooses, the first one offered is proposed.
    void fillAssignees() {
        // The offered users are kept in the order of the combo box, whose row 0 is the unassigned
        // choice. Row n therefore stands for m_offered[n - 1], which submit() relies on.
        m_offered = assigneesFor(chosenProperty());
        if (!m_choiceMade)
            m_chosen = m_offered.isEmpty() ? std::nullopt : std::optional(m_offered.first().id());
        m_assignee->clear();
        m_assignee->addItem(QStringLiteral("Otilldelad (alla kan se)"), QString());
        for (const AuthUserRecord& user : std::as_const(m_offered))
            m_assignee->addItem(userLabel(user), user.id());
        // A chosen user who is not offered on this property is shown as unassigned, but m_chosen
        // keeps the id. Switching back to a property where that user is offered selects them
        // again.
        m_assignee->setCurrentIndex(m_chosen ? std::max(0, m_assignee->findData(*m_chosen)) : 0);
    }

    // The one place that changes the due date, so that the stored value, the shown text and the
    // clear button stay in step.
    void setDueDate(std::optional<Timestamp> due) {
        m_dueDate = due;
        m_dueField->setText(due ? due->toDateTime().toString(QStringLiteral("yyyy-MM-dd")) : QString());
        m_clearDue->setVisible(due.has_value());
    }

    Task<void> pickDueDate() {
        // The dialog can be destroyed while the picker is open. The coroutine then resumes without
        // its object, so the guard must be tested before any member is touched.
        QPointer<DelegationDialog> guard(this);
        // The picker opens on the date already set, or on today's date when there is none.
        const QDate initial = (m_dueDate ? *m_dueDate : Timestamp::now()).toDateTime().date();
        auto picking = showAppDatePicker(this, DatePickerOptions{.initialDate = initial,
                                                                 .firstDate = QDate(2020, 1, 1),
                                                                 .lastDate = QDate(2100, 1, 1)});
        const std::optional<QDate> picked = co_await std::move(picking);
        if (guard && picked)
            setDueDate(Timestamp::local(picked->year(), picked->month(), picked->day()));
    }

    void submit() {
        // A title of blanks only counts as missing. The dialog then stays open with an error at
        // the field, and nothing is handed back.
        const QString title = m_title->text().trimmed();
        if (title.isEmpty()) {
            m_title->setErrorText(QStringLiteral("Titel krävs"));
            return;
        }
        m_title->setErrorText(QString());
        // Row 0 becomes -1 and stands for no assignee; row 3 becomes 2, the third offered user.
        const int assignee = m_assignee->currentIndex() - 1;
        const QString description = m_description->toPlainText().trimmed();
        // The draft takes the date from m_dueDate rather than from the field's text, and a blank
        // description becomes none instead of an empty string.
        m_route.pop(DelegatedWorkorderDraft{
            .assignees =
                assignee >= 0 ? QList<AuthUserRecord>{m_offered.at(assignee)} : QList<AuthUserRecord>(),
            .title = title,
            .property = chosenProperty(),
            .status = m_status->currentData().toString(),
            .dueDate = m_dueDate,
            .description = description.isEmpty() ? std::nullopt : std::optional(description)});
    }

    QList<AuthUserRecord> m_users;
    QList<AuthUserRecord> m_offered;
    // The id last chosen or proposed; none means unassigned. It need not be among the users
    // offered at the moment.
    std::optional<QString> m_chosen;
    // Set once the user has picked an assignee or a draft was restored. While it is false, each
    // change of property proposes that property's first offered user.
    bool m_choiceMade = false;
    QList<PropertyWebsiteRecord> m_records;
    OverlayRoute<DelegatedWorkorderDraft> m_route;
    QComboBox* m_assignee;
    QComboBox* m_property;
    TextField* m_title;
    QComboBox* m_status;
    QLineEdit* m_dueField;
    QAction* m_clearDue = nullptr;
    QPlainTextEdit* m_description;
    std::optional<Timestamp> m_dueDate;
};

// Some of a delegation's orders were made before one failed.
class PartlyCreated final : public std::runtime_error {
public:
    // The reason is appended after both numbers are filled in, so a percent sign in it is never
    // taken for a placeholder. If the third of three orders fails, the text begins "2 av 3
    // arbetsuppgifter skapades".
    PartlyCreated(qsizetype created, qsizetype total, const QString& reason)
        : std::runtime_error("delegation partly created")
        , text(QStringLiteral("%1 av %2 arbetsuppgifter skapades; resten kunde inte skapas: ")
                   .arg(created)
                   .arg(total) +
               reason) {}
    QString text;
};

// Rethrows the error to pick the wording by its type. The two special cases must not read as a
// plain failure, because orders were made, or may have been, and the user could otherwise enter
// them a second time.
QString delegationFailureText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const PartlyCreated& partly) {
        return partly.text;
    } catch (const WriteOutcomeUnknown& unknown) {
        return QStringLiteral("Arbetsuppgiften skickades, men ") + failureText(unknown);
    } catch (...) {
        return QStringLiteral("Misslyckades att skapa arbetsuppgift: ") + failureText(error);
    }
}

// One after the other, so that a failure leaves the rest unmade; the failure says how many were made.
Task<void> createWorkorders(std::shared_ptr<WorkOrderRepository> repository, QList<WorkOrder> orders) {
    // Both parameters are taken by value, so the coroutine holds its own repository pointer and
    // order list however long it stays suspended.
    qsizetype created = 0;
    try {
        for (const WorkOrder& order : orders) {
            auto creating = repository->create(order);
            co_await std::move(creating);
            ++created;
        }
    } catch (const std::exception& error) {
        // When nothing was made, the original exception goes on unchanged, since the caller tells
        // a refusal by its type. After a first success it is replaced by PartlyCreated, which the
        // caller does not treat as a refusal.
        if (created == 0)
            throw;
        throw PartlyCreated(created, orders.size(), failureText(error));
    }
}

QString delegationMessage(qsizetype assignees) {
    if (assignees == 0)
        return QStringLiteral("Arbetsuppgift skapad (otilldelad).");
    if (assignees == 1)
        return QStringLiteral("Arbetsuppgift delegerad.");
    return QString::number(assignees) + QStringLiteral(" arbetsuppgifter delegerades.");
}

} // namespace

QString delegationPropertyLabel(const PropertyWebsiteRecord& record) {
    const QString street = formatPropertyAddress(record.address);
    return street.isEmpty() ? record.name : record.name + QStringLiteral(" – ") + street;
}

QStringList delegationPropertyLabels(const QList<PropertyWebsiteRecord>& records,
                                     const QHash<QString, QString>& companyNames) {
    // The distinct companies of the whole list are counted first, because each company-wide title
    // depends on whether there is more than one. Records of companies A, A and B give two, so the
    // titles are asked to name the company.
    QSet<QString> companies;
    for (const PropertyWebsiteRecord& record : records)
        companies.insert(record.companyId);
    QStringList labels;
    for (const PropertyWebsiteRecord& record : records)
        labels.append(isCompanyRegelcenterRecord(record)
                          ? companyWideTitle(record.companyId, companyNames, companies.size() > 1)
                          : delegationPropertyLabel(record));
    return labels;
}

QList<WorkOrder> delegatedWorkorders(const DelegatedWorkorderDraft& draft, const DelegationContext& context) {
    // The assignee's company is only the last resort, when the property and the active company
    // together give none. With no assignee either, the company id stays empty.
    QString companyId = filingCompanyId(draft.property.companyId, context.accessCompanyId);
    if (companyId.isEmpty() && !draft.assignees.isEmpty())
        companyId = draft.assignees.first().companyId();
    // A unit belongs to its own property: another property's order does not take it.
    const bool sameProperty = context.sessionPropertyId == draft.property.fingerprint;
    // An empty unit id is treated like a missing one, so that no order is filed under an empty
    // unit.
    const std::optional<QString> unit =
        sameProperty && context.sessionUnitId && !context.sessionUnitId->isEmpty() ? context.sessionUnitId
                                                                                   : std::nullopt;
    // Each order carries an id of its own making, so that one whose answer is lost is found, not made twice.
    const WorkOrder base{.id = newWorkOrderId(),
                         .companyId = UniqueId(companyId),
                         .propertyId = UniqueId(draft.property.fingerprint),
                         .unitId = unit ? std::optional(UniqueId(*unit)) : std::nullopt,
                         .title = draft.title,
                         .description = draft.description,
                         .status = draft.status,
                         .dueDate = draft.dueDate,
                         .createdAt = context.createdAt.toLocal()};
    if (draft.assignees.isEmpty())
        return {base};
    QList<WorkOrder> orders;
    // The orders are copies of the base and differ only in id and assignee. The base's own id is
    // used only for the unassigned order, so no two orders of a delegation share one.
    for (qsizetype i = 0; i < draft.assignees.size(); ++i) {
        const AuthUserRecord& user = draft.assignees[i];
        WorkOrder order = base;
        order.id = newWorkOrderId();
        order.assigneeId = UniqueId(user.id());
        order.assigneeName = userLabel(user);
        orders.append(order);
    }
    return orders;
}

// Runs the whole delegation and answers false for a missing right, a failed load, an empty
// property list or a cancelled dialog. The container is held by reference and must outlive the
// returned task.
Task<bool> createDelegatedWorkorder(QPointer<QWidget> shown, ProviderContainer& container) {
    // The rights are read once and kept through every wait, so the filter on properties and the
    // later check on the order judge by the same rights.
    const RbacContextPtr access = container.read(rbacProvider);
    if (!access || !can(*access, QStringLiteral("workorder.create"))) {
        showSnackBar(shown, missingCreateRight);
        co_return false;
    }
    QList<AuthUserRecord> users;
    try {
        auto loadingUsers = container.read(assignableUsersProvider.future());
        users = co_await std::move(loadingUsers);
    } catch (const std::exception& error) {
        // The widget may have gone during the wait; the QPointer is then null and the message is
        // dropped.
        if (shown)
            showSnackBar(shown, QStringLiteral("Kunde inte hämta användarna: ") + failureText(error));
        co_return false;
    }
    QList<PropertyWebsiteRecord> records;
    try {
        auto loadingRecords = container.read(propertyInventoryProvider.future());
        records = co_await std::move(loadingRecords);
    } catch (const std::exception& error) {
        if (shown)
            showSnackBar(shown, QStringLiteral("Fastigheter saknas: ") + failureText(error));
        co_return false;
    }
    // Kept apart from the test after the filtering, so that having no properties at all and having
    // no right on any of them give different messages.
    if (records.isEmpty()) {
        if (shown)
            showSnackBar(shown, QStringLiteral("Ingen fastighet hittades att koppla."));
        co_return false;
    }
    // Only the properties the user may create orders on are offered.
    records.removeIf([&](const PropertyWebsiteRecord& record) {
        return !workorderRights(*access, {.companyId = filingCompanyId(record.companyId, access->companyId),
                                          .propertyId = record.fingerprint})
                    .mayCreate;
    });
    if (records.isEmpty()) {
        if (shown)
            showSnackBar(shown, missingCreateRight);
        co_return false;
    }
    if (!shown)
        co_return false;
    auto naming = container.read(companyNamesProvider.future());
    // The labels are made after the filtering, so that label i belongs to record i in the dialog.
    // The company count behind the titles likewise covers only the properties on offer.
    const QStringList labels = delegationPropertyLabels(records, co_await std::move(naming));
    const SessionContextState session = container.read(sessionContextProvider);
    const auto repository = container.read(workOrderRepositoryProvider);
    // A delegation that nothing came of opens again with what the user typed.
    std::optional<DelegatedWorkorderDraft> typed;
    // Each round opens a new dialog: empty the first time, then filled from `typed`. The loop also
    // ends when the widget is gone, as there is nothing left to show a dialog on.
    while (shown) {
        auto asking = showAppDialog<DelegatedWorkorderDraft>(
            shown, {.builder = [&](const OverlayRoute<DelegatedWorkorderDraft>& route) {
                return new DelegationDialog(users, records, labels, session.propertyId, typed, route);
            }});
        typed = co_await std::move(asking);
        if (!typed)
            co_return false;
        const QList<WorkOrder> orders = delegatedWorkorders(*typed, {.accessCompanyId = access->companyId,
                                                                     .sessionPropertyId = session.propertyId,
                                                                     .sessionUnitId = session.unitId,
                                                                     .createdAt = Timestamp::now()});
        // Checked again on the finished order, because its company may have come from the
        // assignee, who was not known when the properties were filtered. The first order can stand
        // for the rest: the list is never empty, and its orders share company and property.
        if (!can(
                *access, QStringLiteral("workorder.create"),
                {.companyId = orders.first().companyId.value(), .propertyId = typed->property.fingerprint})) {
            if (shown)
                showSnackBar(shown, missingCreateRight);
            continue;
        }
        try {
            auto creating =
                outlivingWork<void>(shown, createWorkorders(repository, orders), delegationFailureText);
            co_await std::move(creating);
        } catch (const std::exception& error) {
            // Refused before anything was made: the dialog opens again with what was typed. Where
            // something was made, or may have been, the list is read again and nothing offers a second try.
            const bool refused =
                dynamic_cast<const ApiError*>(&error) || dynamic_cast<const WriteConflict*>(&error);
            if (!refused)
                container.invalidate(workordersProvider);
            if (shown)
                showSnackBar(shown, delegationFailureText(std::current_exception()));
            if (refused)
                continue;
            co_return false;
        }
        // Marks the order list as outdated, so that it is read again with the new orders in it.
        container.invalidate(workordersProvider);
        if (shown)
            showSnackBar(shown, delegationMessage(typed->assignees.size()));
        co_return true;
    }
    co_return false;
}

} // namespace vemlok
