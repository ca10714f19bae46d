/*
 * Shows a company's default assignees as two lists, one for compliance categories and one for
 * properties, each with a row for adding a rule. The rules, the choices derived from the inventory
 * and the busy flag are the state, and render() redraws the whole widget from them and the
 * console. Loading, saving and deriving are coroutines that change that state and then render. The
 * constructor starts only the derivation, so the lists hold no rules until loadRules() has been
 * called.
 */
#include "presentation/features/admin/users/default_assignee_section.h"

#include "core/async/background.h"
#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "presentation/features/admin/action_row_list.h"
#include "presentation/features/admin/compliance_category_labels.h"
#include "presentation/features/admin/users/admin_console.h"
#include "presentation/features/admin/users/admin_console_rules.h"
#include "presentation/features/admin/users/choice_box.h"
#include "presentation/features/workorders/workorder_visibility.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/services/default_assignee_rule_saving.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/outliving_work.h"
#include "presentation/widgets/progress_circle.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_label.h"
#include "shared/services/property/property_inventory_store.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <functional>

namespace vemlok {
namespace {

ChoiceBox* makeChoiceBox(const QString& label, const QString& objectName) {
    auto* box = new ChoiceBox;
    box->setObjectName(objectName);
    box->setPlaceholderText(label);
    box->setToolTip(label);
    box->setMinimumWidth(200);
    // With this policy the width follows the minimum contents length and not the longest entry, so
    // one long name cannot stretch the row.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(20);
    return box;
}

QLabel* boldLabel(const QString& text) {
    return makeTextLabel(text, TextStyle::titleSmall, QFont::Bold);
}

// A rule the user may not change shows without its button.
QList<ActionRow> ruleRowsOf(const QList<AssigneeChoice>& rows, const DefaultAssigneeMap& rules,
                            const QString& icon, bool busy,
                            const std::function<bool(const QString&)>& mayChange) {
    QList<ActionRow> shown;
    for (const AssigneeChoice& row : rows) {
        // The lookup is dereferenced unchecked, so each row's value must be a key of `rules`.
        // render() keeps to this by building the rows from the same map it passes here.
        const DefaultAssignee& assignee = *rules.find(row.value);
        // An assignee stored without a name is shown by id, so the subtitle still says who is
        // responsible.
        ActionRow shownRow{.icon = icon,
                           .title = row.label,
                           .subtitle = QStringLiteral("Ansvarig: ") + assignee.name.value_or(assignee.id),
                           .subtitleLines = 1};
        // Work in progress only disables the button, while a missing right leaves it out, so rows
        // do not change shape during a save.
        if (mayChange(row.value))
            shownRow.actions = {{.name = QStringLiteral("remove"),
                                 .icon = QStringLiteral("delete_outline"),
                                 .toolTip = QStringLiteral("Ta bort regel"),
                                 .enabled = !busy}};
        shown.append(shownRow);
    }
    return shown;
}

// Used both by persist() and by the outliving work it starts, so a failed save reads the same
// whichever of them reports it.
QString saveFailureText(const std::exception_ptr& failure) {
    return QStringLiteral("Kunde inte spara standard ansvarig: ") + failureText(failure);
}

// Offered are the users who would see the company's orders and may complete them.
QList<AuthUserRecord> offeredAssignees(const AdminConsole& console) {
    // render() fills the assignee boxes from this list and addRule() looks the chosen user up in
    // it again. Both need the same filter, or a person on offer could be turned down on saving.
    return workorderAssignees(console.shownUsers(), console.targetCompanyId());
}

} // namespace

DefaultAssigneeSection::DefaultAssigneeSection(AdminConsole& console, QWidget* parent)
    : QWidget(parent)
    , m_console(console) {
    setObjectName(QStringLiteral("defaultAssigneeSection"));
    m_spinner = new ProgressCircle(16, 2);
    m_spinner->setObjectName(QStringLiteral("defaultAssigneeBusy"));
    m_spinner->hide();
    auto* heading = new QHBoxLayout;
    heading->addWidget(
        makeTextLabel(QStringLiteral("Standard ansvarig"), TextStyle::titleMedium, QFont::Bold));
    heading->addWidget(m_spinner);
    heading->addStretch();
    QLabel* help = makeTextLabel(
        QStringLiteral(
            "Tilldela en standardansvarig per kontrolltyp (t.ex. alla OVK) eller per fastighet (alla "
            "kontroller i fastigheten). Ansvarig sätts automatiskt på arbetsuppgifter. En specifik "
            "compliance-post i Zezavovazar överstyr alltid standardvalet."),
        TextStyle::bodySmall);
    help->setStyleSheet(QStringLiteral("color: gray;"));
    m_noUsers =
        makeTextLabel(QStringLiteral("Lägg till minst en användare ovan för att kunna välja ansvarig."),
                      TextStyle::bodyMedium);
    m_noUsers->setObjectName(QStringLiteral("noAssignableUsers"));

    m_noCategoryRules =
        makeTextLabel(QStringLiteral("Inga regler för kontrolltyper ännu."), TextStyle::bodyMedium);
    m_noCategoryRules->setObjectName(QStringLiteral("noCategoryRules"));
    m_categoryRules = new ActionRowList;
    m_categoryRules->setObjectName(QStringLiteral("categoryRules"));
    m_categoryRules->setFitsContents(true);
    // The list reports a row number, which is turned into a rule key through the key list that
    // render() fills in row order: row 2 removes the rule whose key is at index 2.
    connect(m_categoryRules, &ActionRowList::actionTriggered, this,
            [this](int row, const QString&) { removeRule(true, m_categoryRuleKeys.at(row)).detach(); });
    m_noPropertyRules =
        makeTextLabel(QStringLiteral("Inga regler för fastigheter ännu."), TextStyle::bodyMedium);
    m_noPropertyRules->setObjectName(QStringLiteral("noPropertyRules"));
    m_propertyRules = new ActionRowList;
    m_propertyRules->setObjectName(QStringLiteral("propertyRules"));
    m_propertyRules->setFitsContents(true);
    connect(m_propertyRules, &ActionRowList::actionTriggered, this,
            [this](int row, const QString&) { removeRule(false, m_propertyRuleKeys.at(row)).detach(); });
    m_noProperties =
        makeTextLabel(QStringLiteral("Inga fastigheter att välja bland ännu."), TextStyle::bodyMedium);

    // All that follows the help text and the no-users line sits in this one widget, so render()
    // can hide it with a single call when there is nobody to choose.
    m_body = new QWidget;
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    body->addWidget(boldLabel(QStringLiteral("Per kontrolltyp")));
    body->addWidget(m_noCategoryRules);
    body->addWidget(m_categoryRules);
    // makeAddRow() assigns the three member pointers through its reference parameters, so the
    // button connections below must come after it. It also connects the boxes to
    // updateAddButtons(), which reads the widgets of both rows: no box may change its index before
    // the second row exists.
    m_categoryAddRow = makeAddRow(m_category, m_categoryAssignee, m_addCategory,
                                  QStringLiteral("Kontrolltyp"), QStringLiteral("category"));
    body->addWidget(m_categoryAddRow);
    body->addSpacing(8);
    body->addWidget(boldLabel(QStringLiteral("Per fastighet")));
    body->addWidget(m_noPropertyRules);
    body->addWidget(m_propertyRules);
    m_propertyAddRow = makeAddRow(m_property, m_propertyAssignee, m_addProperty, QStringLiteral("Fastighet"),
                                  QStringLiteral("property"));
    body->addWidget(m_propertyAddRow);
    body->addWidget(m_noProperties);
    connect(m_addCategory, &QPushButton::clicked, this, [this] { addRule(true).detach(); });
    connect(m_addProperty, &QPushButton::clicked, this, [this] { addRule(false).detach(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addLayout(heading);
    layout->addWidget(help);
    layout->addWidget(m_noUsers);
    layout->addWidget(m_body);
    // A change of users only needs a redraw. A change of inventory must first be turned into
    // choices, and that coroutine renders by itself when it is done.
    connect(&m_console, &AdminConsole::usersChanged, this, &DefaultAssigneeSection::render);
    connect(&m_console, &AdminConsole::inventoryChanged, this, [this] { deriveInventoryChoices().detach(); });
    // The first render needs every widget above to exist. It gives a complete page at once, with
    // no inventory choices yet; the derivation started next fills them in.
    render();
    deriveInventoryChoices().detach();
}

// The prefix keeps the object names of the two rows apart: "category" gives "categoryChoice",
// "categoryAssignee" and "categoryRuleAdd".
QWidget* DefaultAssigneeSection::makeAddRow(ChoiceBox*& subject, ChoiceBox*& assignee, QPushButton*& add,
                                            const QString& subjectLabel, const QString& prefix) {
    subject = makeChoiceBox(subjectLabel, prefix + QStringLiteral("Choice"));
    assignee = makeChoiceBox(QStringLiteral("Ansvarig"), prefix + QStringLiteral("Assignee"));
    add = makeButton(ButtonKind::filled, QStringLiteral("Lägg till"));
    add->setObjectName(prefix + QStringLiteral("RuleAdd"));
    for (ChoiceBox* box : {subject, assignee})
        connect(box, &QComboBox::currentIndexChanged, this, &DefaultAssigneeSection::updateAddButtons);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(subject, 1);
    layout->addWidget(assignee, 1);
    layout->addWidget(add);
    return row;
}

// Can be called at any time after construction, since it recomputes visibility, choices, rows and
// enabled states from the current state instead of adjusting what is shown.
void DefaultAssigneeSection::render() {
    // Without an access context the predicate below refuses every rule, so the lists become
    // read-only and both add rows are hidden.
    const RbacContextPtr access = m_console.container().read(rbacProvider);
    const QString target = m_console.targetCompanyId();
    // Called with the kind of rule, this returns the predicate for single keys. `byCategory` is
    // copied because it is a parameter of the outer call; the rest are locals of render() held by
    // reference, so the predicate must not be kept after render() returns.
    const auto mayChange = [&](bool byCategory) {
        return [&, byCategory](const QString& key) {
            return access && mayChangeDefaultAssigneeRule(*access, target, byCategory, key);
        };
    };
    const QList<AuthUserRecord> users = offeredAssignees(m_console);
    m_noUsers->setVisible(users.isEmpty());
    m_body->setVisible(!users.isEmpty());
    QList<AssigneeChoice> people;
    for (const AuthUserRecord& user : users)
        people.append({user.id(), userLabel(user)});
    m_categoryAssignee->setChoices(people);
    m_propertyAssignee->setChoices(people);

    m_category->setChoices(categoryChoices(m_inventoryChoices.categoryIds, m_rules));
    // For categories the right is asked once, without naming one, and decides on the whole row.
    // Properties are judged one by one below.
    m_categoryAddRow->setVisible(mayChange(true)(QString()));
    // Only the properties whose rules the user may change are offered.
    QList<AssigneeChoice> properties = m_inventoryChoices.properties;
    // This filters a copy. m_inventoryChoices keeps the full list, so a later render can offer a
    // property again if the user's rights change.
    properties.removeIf([&](const AssigneeChoice& property) { return !mayChange(false)(property.value); });
    m_property->setChoices(properties);
    const bool mayChangeAny = access && mayChangeDefaultAssigneeRules(*access, target);
    m_propertyAddRow->setVisible(!properties.isEmpty());
    // Somebody who may change no rules at all sees neither the row nor this line, as there is no
    // missing choice to explain to them.
    m_noProperties->setVisible(properties.isEmpty() && mayChangeAny);

    const QHash<QString, QString>& propertyNames = m_inventoryChoices.propertyNames;
    const QList<AssigneeChoice> categoryRows = ruleRows(m_rules.byCategory(), complianceCategoryLabel);
    // A rule whose property is not among the derived names, as before the first derivation has
    // finished, is listed under its key instead of being left out.
    const QList<AssigneeChoice> propertyRows =
        ruleRows(m_rules.byProperty(), [&](const QString& key) { return propertyNames.value(key, key); });
    // The key lists must be rebuilt together with the rows and in the same order, because the
    // remove handlers index them by row number.
    m_categoryRuleKeys.clear();
    for (const AssigneeChoice& row : categoryRows)
        m_categoryRuleKeys.append(row.value);
    m_propertyRuleKeys.clear();
    for (const AssigneeChoice& row : propertyRows)
        m_propertyRuleKeys.append(row.value);
    m_categoryRules->setRows(ruleRowsOf(categoryRows, m_rules.byCategory(), QStringLiteral("fact_check"),
                                        m_busy, mayChange(true)));
    m_propertyRules->setRows(ruleRowsOf(propertyRows, m_rules.byProperty(), QStringLiteral("apartment"),
                                        m_busy, mayChange(false)));
    m_noCategoryRules->setVisible(categoryRows.isEmpty());
    m_categoryRules->setVisible(!categoryRows.isEmpty());
    m_noPropertyRules->setVisible(propertyRows.isEmpty());
    m_propertyRules->setVisible(!propertyRows.isEmpty());
    m_spinner->setVisible(m_busy);
    for (ChoiceBox* box : {m_category, m_categoryAssignee, m_property, m_propertyAssignee})
        box->setEnabled(!m_busy);
    // Called directly because the busy flag can change without either box changing its index, and
    // then no signal would refresh the buttons.
    updateAddButtons();
}

BoundTask<void> DefaultAssigneeSection::deriveInventoryChoices() {
    // The number taken here tells whether a newer run has started during the wait. If the
    // inventory changes twice quickly, the runs hold 1 and 2; when run 1 resumes it finds 2 in the
    // member and drops its result, even if it finishes last.
    const quint64 generation = ++m_inventoryGeneration;
    // The records are captured by value before the work starts, so the worker reads its own copy
    // and does not touch the console.
    auto deriving = runInBackground([records = m_console.inventory()] { return inventoryChoices(records); });
    InventoryChoices derived = co_await std::move(deriving);
    if (generation != m_inventoryGeneration) {
        releaseInBackground(std::move(derived));
        co_return;
    }
    // The exchange stores the new choices and hands the replaced ones on in one step, so the
    // render below already sees the new ones.
    releaseInBackground(std::exchange(m_inventoryChoices, std::move(derived)));
    render();
}

// A button is enabled only while no work runs and both boxes of its row have a selection; an index
// of -1 means that nothing is chosen.
void DefaultAssigneeSection::updateAddButtons() {
    m_addCategory->setEnabled(!m_busy && m_category->currentIndex() >= 0 &&
                              m_categoryAssignee->currentIndex() >= 0);
    m_addProperty->setEnabled(!m_busy && m_property->currentIndex() >= 0 &&
                              m_propertyAssignee->currentIndex() >= 0);
}

// The flag affects the spinner, the boxes, the add buttons and the remove buttons, hence the full
// render. Callers that change m_rules do so before setBusy(false), which is what brings the new
// rules on screen.
void DefaultAssigneeSection::setBusy(bool busy) {
    m_busy = busy;
    render();
}

BoundTask<void> DefaultAssigneeSection::loadRules() {
    ProviderContainer& container = m_console.container();
    const QString target = m_console.targetCompanyId();
    setBusy(true);
    // Stays empty when the rules could not be read, whether through an exception or a failed
    // inventory load without a record. A value holding no rules means instead that the company has
    // none.
    std::optional<DefaultAssigneeRules> loaded;
    try {
        auto listing = container.read(propertyInventoryProvider.future());
        const auto record = companyRulesRecord(co_await std::move(listing), target);
        // The inventory falls back on its cached copy when the backend fails: a rules record missing
        // from that copy says nothing about the company's rules.
        if (record)
            loaded = DefaultAssigneeRules::fromPayload(record->rawPayload);
        else if (!container.read(propertyInventoryStoreProvider)->loadFailure())
            loaded = DefaultAssigneeRules();
    } catch (const std::exception&) {
    }
    // After a failed read the rules held so far stay in place, so a reload that fails does not
    // empty the lists.
    if (loaded)
        m_rules = std::move(*loaded);
    // Rules that could not be read are not "no rules".
    const QString unread =
        QStringLiteral("Kunde inte hämta reglerna. Kontrollera anslutningen och öppna sidan igen.");
    // Both texts are set on each load, so a later success replaces an earlier failure message.
    // They are visible only while their list is empty.
    m_noCategoryRules->setText(loaded ? QStringLiteral("Inga regler för kontrolltyper ännu.") : unread);
    m_noPropertyRules->setText(loaded ? QStringLiteral("Inga regler för fastigheter ännu.") : unread);
    setBusy(false);
}

BoundTask<void> DefaultAssigneeSection::addRule(bool byCategory) {
    ChoiceBox* subject = byCategory ? m_category : m_property;
    ChoiceBox* assignee = byCategory ? m_categoryAssignee : m_propertyAssignee;
    QString key = subject->currentData().toString().trimmed();
    // Category keys are compared in lower case, so " OVK" is saved as "ovk". Property keys are
    // only trimmed and keep their case.
    if (byCategory)
        key = key.toLower();
    const QString userId = assignee->currentData().toString();
    const QList<AuthUserRecord> users = offeredAssignees(m_console);
    // The user is looked up again because the console's users may have changed since the choice
    // was made. If the person is no longer offered, nothing is saved.
    const auto user = std::ranges::find_if(users, [&](const AuthUserRecord& u) { return u.id() == userId; });
    if (key.isEmpty() || user == users.end())
        co_return;
    // The label is stored along with the id, so the rule's row can show a name without looking the
    // user up.
    auto saving = persist(
        {.byCategory = byCategory, .key = key, .assignee = DefaultAssignee{user->id(), userLabel(*user)}});
    co_await std::move(saving);
    // Going back to no selection brings the placeholders back and, through the index signal,
    // disables the add button until both boxes are chosen again.
    for (ChoiceBox* box : {subject, assignee})
        box->setCurrentIndex(-1);
}

// The key is taken by value because persist() renders at once, which clears the key list the
// caller read it from.
BoundTask<void> DefaultAssigneeSection::removeRule(bool byCategory, QString key) {
    // Leaving out the assignee is what makes the change a removal.
    auto saving = persist({.byCategory = byCategory, .key = std::move(key)});
    co_await std::move(saving);
}

// Only the target company's record is read and written: another company's rules stay its own. The
// save belongs to the application: leaving the page while it runs neither drops nor hides it.
BoundTask<bool> DefaultAssigneeSection::persist(RuleChange change) {
    // Disables the add and remove buttons before the save starts, so the page does not start a
    // second change on top of one still running.
    setBusy(true);
    std::optional<QString> failure;
    try {
        auto saving = outlivingWork<DefaultAssigneeRules>(
            this,
            saveDefaultAssigneeRule(m_console.container(), m_console.targetCompanyId(), std::move(change)),
            saveFailureText);
        // The save returns the full set of rules, which replaces the one held here. If it throws,
        // the assignment does not happen and the earlier rules stay.
        m_rules = co_await std::move(saving);
    } catch (...) {
        failure = saveFailureText(std::current_exception());
    }
    if (failure)
        showSnackBar(this, *failure);
    // Runs after success and failure alike, so the controls come back in both cases, with the new
    // rules or the unchanged old ones.
    setBusy(false);
    co_return !failure;
}

} // namespace vemlok
