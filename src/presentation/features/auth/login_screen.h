#pragma once

#include <QWidget>

#include <memory>

class QBoxLayout;
class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;

namespace vemlok {

class PasswordFormField;
class ProviderContainer;
class SavedAccountsEmailField;
class WidgetRef;
struct SavedAccount;
template <typename T>
class BoundTask;
template <typename T>
class Task;

namespace auth {
class HeroCard;
}

// The sign-in page at "/login": a photograph with the product's promise beside (or above, when
// narrow) the sign-in card with e-mail, password, remembered accounts, "Kom ihåg mig", the contact
// page for a forgotten password and the sign-up dialog. A successful sign-in publishes the session
// and leads on to the user's home.
class LoginScreen final : public QWidget {
    Q_OBJECT

public:
    explicit LoginScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~LoginScreen() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeSignInCard();
    void applyLayout(int bodyWidth);
    BoundTask<void> loadSavedAccounts(bool prefill);
    void useSavedAccount(const SavedAccount& account);
    BoundTask<void> forgetSavedAccount(SavedAccount account);
    BoundTask<void> submit();
    void openForgotPassword();
    BoundTask<void> openSignupDialog();

    ProviderContainer& m_container;
    std::unique_ptr<WidgetRef> m_ref;
    QScrollArea* m_scroll;
    QBoxLayout* m_body;
    auth::HeroCard* m_hero;
    QWidget* m_card;
    QWidget* m_expiredNotice = nullptr;
    SavedAccountsEmailField* m_email = nullptr;
    PasswordFormField* m_password = nullptr;
    QCheckBox* m_rememberMe = nullptr;
    QPushButton* m_forgotPassword = nullptr;
    QGridLayout* m_optionsRow = nullptr;
    QPushButton* m_submit = nullptr;
};

} // namespace vemlok
