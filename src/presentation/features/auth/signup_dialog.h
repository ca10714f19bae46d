#pragma once

#include "presentation/widgets/dialog_frame.h"

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace vemlok {

class AuthUserStore;
class PasswordFormField;
class ProviderContainer;
class TextField;
template <typename T>
class BoundTask;
template <typename T>
class Task;

namespace auth {

// What the sign-up dialog closes with; every other way out gives no result.
enum class SignupResult { privateCreated };

// Creates a private account at once, or sends a company on to the sign-up page in the browser.
// Opened from the sign-in screen with showAppDialog; the fields keep their text while it is open.
class SignupDialog final : public DialogFrame {
    Q_OBJECT

public:
    enum class Mode { choice, privateForm };

    // Closes the dialog with a result or without one.
    using Close = std::function<void(std::optional<SignupResult>)>;

    SignupDialog(ProviderContainer& container, Close close, QWidget* parent = nullptr);
    ~SignupDialog() override;

    Mode mode() const { return m_mode; }
    bool isBusy() const { return m_registering; }

private:
    void setMode(Mode mode);
    void setRegistering(bool registering);
    bool validatePrivateForm();
    BoundTask<void> submitPrivateSignup();
    void openCompanySignupWebsite();
    QWidget* makeChoiceView();
    QWidget* makePrivateForm();

    Close m_closeDialog;
    std::shared_ptr<AuthUserStore> m_users;
    Mode m_mode = Mode::choice;
    bool m_registering = false;
    QPushButton* m_company = nullptr;
    TextField* m_name = nullptr;
    TextField* m_email = nullptr;
    PasswordFormField* m_password = nullptr;
    PasswordFormField* m_confirmation = nullptr;
    QPushButton* m_submit = nullptr;
    QWidget* m_choiceView;
    QWidget* m_privateForm;
    QScrollArea* m_scroll = nullptr;
    QPushButton* m_back;
    QPushButton* m_close;
};

} // namespace auth
} // namespace vemlok
