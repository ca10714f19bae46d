/*
 * Builds both views of the sign-up dialog at once, inside one scroll area, and lets setMode show
 * one of them at a time. The choice view leads to the private form or to a page in the browser.
 * Submitting the form validates it, locks the buttons through setRegistering and waits for the
 * user store. Success closes the dialog with privateCreated; failure shows a snack bar and unlocks
 * the buttons. The dialog does not remove itself but calls the close function it was given, and
 * passes a result only after a registration went through.
 */
#include "presentation/features/auth/signup_dialog.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "presentation/features/auth/auth_form_rules.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/fitting_scroll_area.h"
#include "presentation/widgets/password_form_field.h"
#include "presentation/widgets/progress_circle.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/text_label.h"
#include "shared/config/web_pages.h"
#include "shared/services/auth/user_records.h"
#include "shared/services/network/commit_api_dio.h"

#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace vemlok::auth {
namespace {

constexpr int contentWidth = 420;

QLabel* makeText(const QString& text) {
    auto* label = plainLabel(text);
    label->setProperty("overlay", QStringLiteral("body"));
    label->setFont(textStyleFont(TextStyle::bodyMedium));
    label->setWordWrap(true);
    return label;
}

// The keyboard action "next": Enter moves on to the following field.
void moveOnWithEnter(QLineEdit* from, QWidget* to) {
    // The target is also the context object, so the connection ends if either field is deleted.
    QObject::connect(from, &QLineEdit::returnPressed, to, [to] { to->setFocus(Qt::TabFocusReason); });
}

} // namespace

// makeChoiceView and makePrivateForm run in the initialiser list and fill in m_company, m_name,
// m_submit and the other field pointers. This works because the header declares those members
// before m_choiceView and m_privateForm; declared after them, their nullptr initialisers would run
// later and wipe the pointers.
SignupDialog::SignupDialog(ProviderContainer& container, Close close, QWidget* parent)
    : DialogFrame(QString(), parent)
    , m_closeDialog(std::move(close))
    , m_users(std::make_shared<AuthUserStore>(
          createCommitApiClient(container, {std::chrono::seconds(5), std::chrono::seconds(5)})))
    , m_choiceView(makeChoiceView())
    , m_privateForm(makePrivateForm()) {
    setObjectName(QStringLiteral("signupDialog"));
    auto* views = new QWidget;
    auto* viewsLayout = new QVBoxLayout(views);
    viewsLayout->setContentsMargins(0, 0, 0, 0);
    viewsLayout->addWidget(m_choiceView);
    viewsLayout->addWidget(m_privateForm);
    m_scroll = new FittingScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFixedWidth(contentWidth);
    m_scroll->setWidget(views);
    addContent(m_scroll);
    m_back = addAction(QStringLiteral("Tillbaka"));
    m_back->setObjectName(QStringLiteral("signupBack"));
    m_close = addAction(QStringLiteral("Stäng"));
    m_close->setObjectName(QStringLiteral("signupClose"));
    connect(m_back, &QPushButton::clicked, this, [this] { setMode(Mode::choice); });
    connect(m_close, &QPushButton::clicked, this, [this] { m_closeDialog(std::nullopt); });
    // Has to come last: setMode uses both views, the scroll area and the back button.
    setMode(Mode::choice);
}

SignupDialog::~SignupDialog() = default;

QWidget* SignupDialog::makeChoiceView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(makeText(QStringLiteral(
        "Välj om du vill skapa ett privatkonto direkt eller skicka en förfrågan för företagskund.")));
    auto* personal = makeButton(ButtonKind::filled, QStringLiteral("Privat"));
    personal->setObjectName(QStringLiteral("signupPrivate"));
    m_company = makeButton(ButtonKind::outlined, QStringLiteral("Företag"));
    m_company->setObjectName(QStringLiteral("signupCompany"));
    layout->addWidget(personal);
    layout->addWidget(m_company);
    layout->addStretch();
    // Only connected here, not called, because m_scroll and m_back do not exist yet while this
    // view is being built.
    connect(personal, &QPushButton::clicked, this, [this] { setMode(Mode::privateForm); });
    connect(m_company, &QPushButton::clicked, this, &SignupDialog::openCompanySignupWebsite);
    return view;
}

QWidget* SignupDialog::makePrivateForm() {
    auto* form = new QWidget;
    m_name = new TextField(QStringLiteral("Namn (valfritt)"));
    m_name->setObjectName(QStringLiteral("signupName"));
    m_email = new TextField(QStringLiteral("E-post"));
    m_email->setObjectName(QStringLiteral("signupEmail"));
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_password = new PasswordFormField(QStringLiteral("Lösenord"), signupPasswordError);
    m_password->setObjectName(QStringLiteral("signupPassword"));
    // Gets no validator, unlike the password field, because its check needs both texts;
    // validatePrivateForm makes it.
    m_confirmation = new PasswordFormField(QStringLiteral("Bekräfta lösenord"));
    m_confirmation->setObjectName(QStringLiteral("signupConfirmation"));
    m_submit = makeButton(ButtonKind::filled, QStringLiteral("Skapa privatkonto"));
    m_submit->setObjectName(QStringLiteral("signupSubmit"));
    m_submit->setMinimumHeight(40);
    moveOnWithEnter(m_name->lineEdit(), m_email);
    moveOnWithEnter(m_email->lineEdit(), m_password);
    moveOnWithEnter(m_password->lineEdit(), m_confirmation);
    // The click does not wait for the registration; the detached task runs on by itself and
    // reports through the dialog.
    connect(m_submit, &QPushButton::clicked, this, [this] { submitPrivateSignup().detach(); });
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(makeText(QStringLiteral(
        "Privatkonton passar villa- och bostadsägare som vill hålla koll på en egen fastighet.")));
    layout->addWidget(m_name);
    layout->addWidget(m_email);
    layout->addWidget(m_password);
    layout->addWidget(m_confirmation);
    layout->addWidget(m_submit);
    layout->addStretch();
    return form;
}

// The views are hidden and shown, never rebuilt, so text typed in the form is still there after
// going back and returning.
void SignupDialog::setMode(Mode mode) {
    m_mode = mode;
    const bool choice = mode == Mode::choice;
    setTitle(choice ? QStringLiteral("Skapa konto") : QStringLiteral("Skapa privatkonto"));
    // Only the view on show takes room, so the dialog is as high as that view.
    m_choiceView->setVisible(choice);
    m_privateForm->setVisible(!choice);
    // The scroll area's wanted size follows the visible view, so the surrounding layout is told to
    // ask for it again.
    m_scroll->updateGeometry();
    m_back->setVisible(!choice);
}

// Locks every way on or out while a registration runs. The text fields stay editable, which does
// not affect the request, since submitPrivateSignup copies their values before it waits.
void SignupDialog::setRegistering(bool registering) {
    m_registering = registering;
    m_back->setEnabled(!registering);
    m_close->setEnabled(!registering);
    m_company->setEnabled(!registering);
    m_submit->setEnabled(!registering);
    setButtonBusy(m_submit, registering, 20, 2);
}

bool SignupDialog::validatePrivateForm() {
    m_email->setErrorText(signupEmailError(m_email->text()));
    m_confirmation->textField()->setErrorText(
        signupConfirmationError(m_password->text(), m_confirmation->text()));
    // Kept in a variable of its own: inside the && chain, a faulty e-mail would skip validate()
    // and the password's message would not show. This way all three checks run and their errors
    // appear together.
    const bool passwordPasses = m_password->validate();
    const bool valid = m_email->errorText().isEmpty() && passwordPasses &&
                       m_confirmation->textField()->errorText().isEmpty();
    // The scroll area is guarded, while the button can be a plain pointer because it lies inside
    // the scroll area's widget and lives as long as that does.
    if (!valid) {
        // Once the dialog has grown as far as the window lets it, the button stays in view.
        QTimer::singleShot(0, m_scroll, [scroll = QPointer<QScrollArea>(m_scroll), submit = m_submit] {
            if (scroll)
                scroll->ensureWidgetVisible(submit, 0, 12);
        });
    }
    return valid;
}

BoundTask<void> SignupDialog::submitPrivateSignup() {
    // The flag is tested first, so a second call during a running registration returns without
    // touching the error texts.
    if (m_registering || !validatePrivateForm())
        co_return;
    // Taken before the wait, because the dialog may be deleted while the request is under way.
    const QPointer<SignupDialog> self(this);
    setRegistering(true);
    const QString email = m_email->text().trimmed().toLower();
    // Sent exactly as typed, as the sign-in sends it, so the new password signs in as it was typed.
    const QString password = m_password->text();
    const QString name = m_name->text().trimmed();
    std::exception_ptr failure;
    try {
        // A name of nothing but spaces is empty after trimming and is sent as no name at all.
        auto registered =
            m_users->registerPrivate(email, password, name.isEmpty() ? std::nullopt : std::optional(name));
        co_await std::move(registered);
    } catch (...) {
        // Kept for later instead of handled here, so that the test for a deleted dialog covers
        // both outcomes before any member is used.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        // The buttons stay locked, as the dialog is on its way out. Nothing after this call
        // touches a member, since closing may delete the dialog.
        m_closeDialog(SignupResult::privateCreated);
        co_return;
    }
    // The dialog stays open with the text as typed, so the user can correct it and try again.
    showSnackBar(this, signupFailureMessage(failure));
    setRegistering(false);
}

void SignupDialog::openCompanySignupWebsite() {
    const QUrl url(companySignupPageUrl(), QUrl::StrictMode);
    // A bare word such as "signup" is a valid relative URL, so the scheme is checked as well
    // before the browser is asked. Strict mode rejects a malformed address instead of repairing
    // it.
    if (url.isValid() && !url.scheme().isEmpty() && QDesktopServices::openUrl(url)) {
        // Closes without a result, since no account has been created here; if the page could not
        // be opened, the dialog stays for another choice.
        m_closeDialog(std::nullopt);
        return;
    }
    showSnackBar(this, QStringLiteral("Kunde inte öppna webbplatsen."));
}

} // namespace vemlok::auth
