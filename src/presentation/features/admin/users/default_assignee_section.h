#pragma once

#include "presentation/features/admin/users/default_assignee_choices.h"
#include "presentation/services/default_assignee_rule_saving.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace vemlok {

class ActionRowList;
class AdminConsole;
class ChoiceBox;
class ProgressCircle;
template <typename T>
class BoundTask;
template <typename T>
class Task;

// "Standard ansvarig": the target company's default assignees of work, per compliance category
// and per property, kept in the company's company-wide compliance record. Read-only, rule by rule,
// for whoever may not change it.
class DefaultAssigneeSection final : public QWidget {
    Q_OBJECT

public:
    explicit DefaultAssigneeSection(AdminConsole& console, QWidget* parent = nullptr);

    // Reads the rules of the target company's company-wide record; a failure leaves them and shows nothing.
    BoundTask<void> loadRules();
    // Shows the rules, the users and the inventory of this moment, keeping open choices.
    void render();

    using RuleChange = DefaultAssigneeRuleChange;

private:
    QWidget* makeAddRow(ChoiceBox*& subject, ChoiceBox*& assignee, QPushButton*& add,
                        const QString& subjectLabel, const QString& prefix);
    // Derives the choices of the console's inventory on a worker, then shows them; a later
    // inventory supersedes it.
    BoundTask<void> deriveInventoryChoices();
    void setBusy(bool busy);
    void updateAddButtons();
    BoundTask<void> addRule(bool byCategory);
    BoundTask<void> removeRule(bool byCategory, QString key);
    // Saves the change; a refusal is told (by the window once the page is gone) and the list keeps the
    // rules stored before.
    BoundTask<bool> persist(RuleChange change);

    AdminConsole& m_console;
    DefaultAssigneeRules m_rules;
    InventoryChoices m_inventoryChoices;
    quint64 m_inventoryGeneration = 0;
    bool m_busy = false;
    ProgressCircle* m_spinner = nullptr;
    QLabel* m_noUsers = nullptr;
    QWidget* m_body = nullptr;
    QLabel* m_noCategoryRules = nullptr;
    ActionRowList* m_categoryRules = nullptr;
    QWidget* m_categoryAddRow = nullptr;
    ChoiceBox* m_category = nullptr;
    ChoiceBox* m_categoryAssignee = nullptr;
    QPushButton* m_addCategory = nullptr;
    QLabel* m_noPropertyRules = nullptr;
    ActionRowList* m_propertyRules = nullptr;
    QWidget* m_propertyAddRow = nullptr;
    QLabel* m_noProperties = nullptr;
    ChoiceBox* m_property = nullptr;
    ChoiceBox* m_propertyAssignee = nullptr;
    QPushButton* m_addProperty = nullptr;
    QList<QString> m_categoryRuleKeys;
    QList<QString> m_propertyRuleKeys;
};

} // namespace vemlok
