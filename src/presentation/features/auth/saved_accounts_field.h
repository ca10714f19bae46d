#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace vemlok {

class TextField;
struct SavedAccount;

namespace auth {
class AccountsMenu;
}

// The e-mail field of the sign-in form with a menu of the remembered accounts under it. The menu
// shows while the field has the focus and some account matches the text typed; picking an account
// closes it until the field is focused or clicked again. The password never shows in the menu.
class SavedAccountsEmailField final : public QWidget {
    Q_OBJECT

public:
    using Validator = std::function<QString(const QString&)>;
    using AccountAction = std::function<void(const SavedAccount&)>;

    struct Actions {
        // After the menu has closed; the screen fills the form from the account.
        AccountAction selected;
        // The account's close button was pressed.
        AccountAction forget;
    };

    SavedAccountsEmailField(const QString& label, Validator validator, Actions actions,
                            QWidget* parent = nullptr);
    ~SavedAccountsEmailField() override;

    TextField* textField() const { return m_field; }
    QLineEdit* lineEdit() const;

    // The remembered accounts, newest first; the menu follows after the next frame.
    void setAccounts(QList<SavedAccount> accounts);
    // The accounts the menu lists for the text as it stands.
    QList<SavedAccount> visibleAccounts() const;
    bool isMenuShown() const;

    // Runs the check and shows its message; true when the text passes.
    bool validate();
    // Takes the focus without opening the menu, so that a focus given at start does not cover the
    // form; the menu opens once the user types in or clicks the field, or leaves it and comes back.
    void takeFocusQuietly();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onTextChanged(const QString& text);
    void select(const SavedAccount& account);
    void syncMenu();
    void placeMenu();

    TextField* m_field;
    Validator m_validator;
    Actions m_actions;
    QList<SavedAccount> m_accounts;
    QPointer<auth::AccountsMenu> m_menu;
    QString m_lastSeenText;
    bool m_dismissed = false;
    bool m_quiet = false;
};

} // namespace vemlok
