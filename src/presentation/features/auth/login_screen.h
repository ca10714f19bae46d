#pragma once

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace vemlok {

class ProviderContainer;
class TextField;
class WidgetRef;
template <typename T>
class Task;

// The sign-in page at "/login": e-mail, password and "Logga in". A successful sign-in publishes the
// session, its role context and the signed-in flag; the router then leads to the user's home.
class LoginScreen final : public QWidget {
    Q_OBJECT

public:
    explicit LoginScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~LoginScreen() override;

private:
    Task<void> signIn();

    ProviderContainer& m_container;
    TextField* m_email;
    TextField* m_password;
    QLabel* m_error;
    QPushButton* m_submit;
};

} // namespace vemlok
