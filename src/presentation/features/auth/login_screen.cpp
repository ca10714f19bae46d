#include "presentation/features/auth/login_screen.h"

#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/text_field.h"
#include "shared/services/auth/auth_provider.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vemlok {

LoginScreen::LoginScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_email(new TextField(QStringLiteral("E-post")))
    , m_password(new TextField(QStringLiteral("Lösenord")))
    , m_error(new QLabel)
    , m_submit(makeButton(ButtonKind::filled, QStringLiteral("Logga in"))) {
    setObjectName(QStringLiteral("loginScreen"));
    m_email->setObjectName(QStringLiteral("loginEmail"));
    m_password->setObjectName(QStringLiteral("loginPassword"));
    m_password->lineEdit()->setEchoMode(QLineEdit::Password);
    m_error->setObjectName(QStringLiteral("loginError"));
    m_error->setProperty("fieldMessage", QStringLiteral("error"));
    m_error->setWordWrap(true);
    m_error->hide();
    m_submit->setObjectName(QStringLiteral("loginSubmit"));

    auto* card = makeCard();
    card->setFixedWidth(420);
    auto* title = new QLabel(QStringLiteral("Logga in"));
    title->setObjectName(QStringLiteral("pageTitle"));
    title->setFont(textStyleFont(TextStyle::headlineSmall));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(32, 32, 32, 32);
    cardLayout->setSpacing(16);
    cardLayout->addWidget(title);
    cardLayout->addWidget(m_email);
    cardLayout->addWidget(m_password);
    cardLayout->addWidget(m_error);
    cardLayout->addWidget(m_submit);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(card, 0, Qt::AlignHCenter);
    layout->addStretch();

    connect(m_submit, &QPushButton::clicked, this, [this] { signIn().detach(); });
    connect(m_password->lineEdit(), &QLineEdit::returnPressed, m_submit, &QPushButton::click);
}

LoginScreen::~LoginScreen() = default;

Task<void> LoginScreen::signIn() {
    const QPointer<LoginScreen> self(this);
    ProviderContainer& container = m_container;
    m_submit->setEnabled(false);
    m_error->hide();
    try {
        Task<AuthSessionPtr> signingIn =
            container.read(authProvider)->signInEmailPassword(m_email->text(), m_password->text());
        const AuthSessionPtr session = co_await std::move(signingIn);
        container.read(sessionExpiredNoticeProvider.notifier())->setState(false);
        container.read(authSessionProvider.notifier())->setState(session);
        container.read(rbacProvider.notifier())->setState(rbacFromSession(*session));
        container.read(authStateProvider.notifier())->setState(true);
    } catch (const std::exception& error) {
        if (self) {
            self->m_error->setText(QString::fromUtf8(error.what()));
            self->m_error->show();
        }
    }
    if (self)
        self->m_submit->setEnabled(true);
}

} // namespace vemlok
