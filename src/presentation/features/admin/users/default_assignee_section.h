#pragma once

#include "presentation/services/default_assignee_rules.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace vemlok {

class ActionRowList;
class AdminConsole;
class ProgressCircle;
template <typename T>
class Task;

// "Standard ansvarig": the target company's default assignees of work, per compliance category
// and per property, kept in the company's company-wide compliance record.
class DefaultAssigneeSection final : public QWidget {
    Q_OBJECT

public:
    explicit DefaultAssigneeSection(AdminConsole& console, QWidget* parent = nullptr);

    // Reads the rules of the target company's company-wide record; a failure leaves them and shows nothing.
    Task<void> loadRules();
    // Shows the rules, the users and the inventory of this moment, keeping open choices.
    void render();

private:
    QWidget* makeAddRow(QComboBox*& subject, QComboBox*& assignee, QPushButton*& add,
                        const QString& subjectLabel, const QString& prefix);
    void setBusy(bool busy);
    void updateAddButtons();
    Task<void> addRule(bool byCategory);
    Task<void> removeRule(bool byCategory, QString key);
    Task<bool> persist(DefaultAssigneeRules rules);

    AdminConsole& m_console;
    DefaultAssigneeRules m_rules;
    bool m_busy = false;
    ProgressCircle* m_spinner = nullptr;
    QLabel* m_noUsers = nullptr;
    QWidget* m_body = nullptr;
    QLabel* m_noCategoryRules = nullptr;
    ActionRowList* m_categoryRules = nullptr;
    QComboBox* m_category = nullptr;
    QComboBox* m_categoryAssignee = nullptr;
    QPushButton* m_addCategory = nullptr;
    QLabel* m_noPropertyRules = nullptr;
    ActionRowList* m_propertyRules = nullptr;
    QWidget* m_propertyAddRow = nullptr;
    QLabel* m_noProperties = nullptr;
    QComboBox* m_property = nullptr;
    QComboBox* m_propertyAssignee = nullptr;
    QPushButton* m_addProperty = nullptr;
    QList<QString> m_categoryRuleKeys;
    QList<QString> m_propertyRuleKeys;
};

} // namespace vemlok
