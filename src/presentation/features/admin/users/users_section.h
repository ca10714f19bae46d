#pragma once

#include "shared/services/auth/user_records.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace vemlok {

class ActionRowList;
class AdminConsole;
class PasswordFormField;
class TextField;
template <typename T>
class BoundTask;
template <typename T>
class Task;

// The console's first two sections: the form that adds a user to the target company and the list
// of the company's users, with deleting and, for the original administrator, editing.
class UsersSection final : public QWidget {
    Q_OBJECT

public:
    explicit UsersSection(AdminConsole& console, QWidget* parent = nullptr);

    // Shows the users and the access of this moment.
    void render();

private:
    QWidget* makeForm();
    void fillRoles(Role chosen);
    Role chosenRole() const;
    bool validateForm();
    void setSaving(bool saving);
    BoundTask<void> addUser();
    BoundTask<void> editUser(AuthUserRecord user);
    BoundTask<void> deleteUser(AuthUserRecord user);

    AdminConsole& m_console;
    TextField* m_email = nullptr;
    TextField* m_name = nullptr;
    QComboBox* m_role = nullptr;
    PasswordFormField* m_password = nullptr;
    QPushButton* m_save = nullptr;
    QLabel* m_note = nullptr;
    QLabel* m_empty = nullptr;
    ActionRowList* m_list = nullptr;
    QList<AuthUserRecord> m_shown;
    // The role whose ceiling the role choices follow.
    std::optional<Role> m_rolesGranter;
};

} // namespace vemlok
