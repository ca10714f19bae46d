/*
 * Shows the sign-in form beside or below a hero picture and carries a sign-in from the typed
 * fields to the shared session state. The constructor builds the card, lays it out and listens to
 * the loading and expiry providers, then loads the saved accounts in the background. Submitting
 * validates, waits for the auth provider, updates the saved accounts, publishes session and
 * access, and finally navigates. The coroutines hold a QPointer to the screen and test it after
 * waiting, before they touch widgets.
 */
#include "presentation/features/auth/login_screen.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "core/providers/widget_ref.h"
#include "presentation/features/auth/auth_form_rules.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/features/auth/saved_accounts_field.h"
#include "presentation/features/auth/signup_dialog.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/providers/session_context.h"
#include "presentation/routing/app_router.h"
#include "presentation/routing/start_location.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/password_form_field.h"
#include "presentation/widgets/progress_circle.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/text_label.h"
#include "shared/config/web_pages.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/auth/saved_accounts_store.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QUrl>

namespace vemlok {

namespace auth {

// The photograph, cropped to fill, darkened towards the bottom left where the texts stand. A
// photograph that does not load leaves the gradient and the texts.
class HeroCard final : public QWidget {
public:
    HeroCard()
        : m_photo(QStringLiteral(":/vemlok/images/login_hero.jpg")) {
        setObjectName(QStringLiteral("loginHero"));
        auto* headline = plainLabel(QStringLiteral("Håll koll på hela beståndet"));
        QFont large = textStyleFont(TextStyle::headlineSmall);
        large.setPixelSize(32);
        large.setBold(true);
        headline->setFont(large);
        headline->setWordWrap(true);
        auto* promise =
            plainLabel(QStringLiteral("Varje åtgärd, besiktning och kommentar samlas i Vozevura så att "
                                      "teamet jobbar mot samma uppdaterade läge."));
        promise->setFont(textStyleFont(TextStyle::bodyLarge));
        promise->setWordWrap(true);
        for (QLabel* label : {headline, promise})
            label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(32, 32, 32, 32);
        layout->setSpacing(12);
        layout->addStretch();
        layout->addWidget(headline);
        layout->addWidget(promise);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(rect()), 28, 28);
        // Set before the first fill, so that colour, photograph and shade are all cut to the same
        // rounded corners.
        painter.setClipPath(rounded);
        painter.fillRect(rect(), QColor(0x2b, 0x3a, 0x55));
        if (!m_photo.isNull()) {
            // Expanding makes the picture cover the card on both axes, and the surplus hangs out
            // equally on either side. A 1600x900 photograph in a 600x600 card becomes 1066x600 and
            // is drawn from x = (600 - 1066) / 2 = -233.
            const QSize cover = m_photo.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRect target(QPoint((width() - cover.width()) / 2, (height() - cover.height()) / 2), cover);
            painter.drawPixmap(target, m_photo);
        }
        // Drawn over the photograph: black at 60 % opacity (153 of 255) in the bottom left corner,
        // thinning to 20 % (51 of 255) in the top right.
        QLinearGradient shade(rect().bottomLeft(), rect().topRight());
        shade.setColorAt(0, QColor(0, 0, 0, 153));
        shade.setColorAt(1, QColor(0, 0, 0, 51));
        painter.fillRect(rect(), shade);
    }

private:
    QPixmap m_photo;
};

} // namespace auth

namespace {

constexpr int cardMaxWidth = 480;

QPushButton* makeLink(const QString& text, const QString& objectName) {
    auto* link = makeButton(ButtonKind::text, text);
    link->setObjectName(objectName);
    return link;
}

QWidget* makeExpiredNotice() {
    auto* notice = new QFrame;
    notice->setObjectName(QStringLiteral("sessionExpiredNotice"));
    // QLabel is itself a QFrame, so the background and border are tied to the object name; a bare
    // QFrame rule would frame the icon and the text as well. Renaming the object means changing
    // the selector too.
    notice->setStyleSheet(
        QStringLiteral("QFrame#sessionExpiredNotice { background: #fff4e0; border: 1px solid "
                       "#f0b453; border-radius: 12px; } QLabel { color: #7a4b00; }"));
    auto* icon = plainLabel();
    icon->setPixmap(materialIcon(QStringLiteral("lock_clock"), QColor(0xb2, 0x6a, 0x00)).pixmap(24, 24));
    auto* text = makeTextLabel(QStringLiteral("Din inloggning har gått ut. Logga in igen för att fortsätta."),
                               TextStyle::bodyMedium);
    auto* layout = new QHBoxLayout(notice);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(12);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    return notice;
}

} // namespace

LoginScreen::LoginScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_ref(std::make_unique<WidgetRef>(container, this))
    , m_scroll(new QScrollArea(this))
    , m_body(new QBoxLayout(QBoxLayout::LeftToRight))
    , m_hero(new auth::HeroCard) {
    setObjectName(QStringLiteral("loginScreen"));
    // The card comes first: applyLayout() and both listeners below use widgets that
    // makeSignInCard() creates, and the listeners already run once during this constructor.
    m_card = makeSignInCard();
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("loginBody"));
    body->setLayout(m_body);
    m_body->addWidget(m_hero, 1);
    m_body->addWidget(m_card, 0);
    m_scroll->setWidget(body);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    applyLayout(width());
    // The address is the first thing typed; focused once the screen stands in its window.
    QMetaObject::invokeMethod(
        m_email, [email = m_email] { email->takeFocusQuietly(); }, Qt::QueuedConnection);

    // The button follows the provider rather than submit() itself, so it also shows the right
    // state when the screen is built while a sign-in is under way.
    m_ref->listen(authLoadingProvider,
                  [this](bool loading) {
                      m_submit->setEnabled(!loading);
                      setButtonBusy(m_submit, loading, 22, 2.5);
                  },
                  {.fireImmediately = true});
    m_ref->listen(sessionExpiredNoticeProvider,
                  [this](bool expired) { m_expiredNotice->setVisible(expired); }, {.fireImmediately = true});
    // A constructor cannot wait, so the load goes on by itself and fills the fields when it is
    // done.
    loadSavedAccounts(true).detach();
}

LoginScreen::~LoginScreen() = default;

QWidget* LoginScreen::makeSignInCard() {
    auto* card = makeCard();
    card->setObjectName(QStringLiteral("loginCard"));
    card->setMaximumWidth(cardMaxWidth);
    card->setStyleSheet(QStringLiteral("QFrame#loginCard { background: white; border-radius: 28px; }"));

    m_expiredNotice = makeExpiredNotice();
    m_email = new SavedAccountsEmailField(
        QStringLiteral("Din e-post"), loginEmailError,
        {.selected = [this](const SavedAccount& account) { useSavedAccount(account); },
         .forget = [this](const SavedAccount& account) { forgetSavedAccount(account).detach(); }});
    m_email->setObjectName(QStringLiteral("loginEmailField"));
    m_email->textField()->setObjectName(QStringLiteral("loginEmail"));
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_password = new PasswordFormField(QStringLiteral("Lösenord"), loginPasswordError);
    m_password->setObjectName(QStringLiteral("loginPasswordField"));
    m_password->textField()->setObjectName(QStringLiteral("loginPassword"));
    // Submitting from the password field and clicking the button lead to the same coroutine. The
    // button is disabled during a request but the field is not, which is why submit() checks the
    // loading state itself.
    connect(m_password, &PasswordFormField::submitted, this, [this] { submit().detach(); });

    m_rememberMe = new QCheckBox(QStringLiteral("Kom ihåg mig"));
    m_rememberMe->setObjectName(QStringLiteral("rememberMe"));
    m_rememberMe->setChecked(true);
    m_forgotPassword = makeLink(QStringLiteral("Glömt lösenord?"), QStringLiteral("forgotPassword"));
    connect(m_forgotPassword, &QPushButton::clicked, this, &LoginScreen::openForgotPassword);
    // Left empty here: applyLayout() places the checkbox and the link, because their cells depend
    // on the width.
    m_optionsRow = new QGridLayout;
    m_optionsRow->setContentsMargins(0, 0, 0, 0);

    m_submit = makeButton(ButtonKind::filled, QStringLiteral("Logga in"));
    m_submit->setObjectName(QStringLiteral("loginSubmit"));
    m_submit->setFixedHeight(48);
    connect(m_submit, &QPushButton::clicked, this, [this] { submit().detach(); });

    auto* signupRow = new QHBoxLayout;
    signupRow->setSpacing(0);
    signupRow->addStretch();
    signupRow->addWidget(makeTextLabel(QStringLiteral("Saknar du konto?"), TextStyle::bodyMedium));
    QPushButton* signup = makeLink(QStringLiteral("Skapa konto"), QStringLiteral("openSignup"));
    connect(signup, &QPushButton::clicked, this, [this] { openSignupDialog().detach(); });
    signupRow->addWidget(signup);
    signupRow->addStretch();

    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(16);
    layout->addWidget(
        makeTextLabel(QStringLiteral("Välkommen tillbaka till Vozevura"), TextStyle::headlineSmall));
    layout->addWidget(makeTextLabel(
        QStringLiteral("Logga in för att på ett ställe hantera fastigheter, åtgärder och journalföring."),
        TextStyle::bodyMedium));
    layout->addWidget(m_expiredNotice);
    layout->addWidget(m_email);
    layout->addWidget(m_password);
    layout->addLayout(m_optionsRow);
    layout->addWidget(m_submit);
    layout->addLayout(signupRow);
    return card;
}

void LoginScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyLayout(width());
}

// Runs from the constructor and on each resize, so it must set every property for both
// arrangements; one set for the stacked form alone would linger after the window is widened.
void LoginScreen::applyLayout(int bodyWidth) {
    const bool stacked = stacksLoginCards(bodyWidth);
    m_body->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    const int margin = stacked ? 24 : 32;
    m_body->setContentsMargins(margin, margin, margin, margin);
    m_body->setSpacing(stacked ? 24 : 32);
    // Equal minimum and maximum pin the stacked hero to 240 pixels. Side by side the limits are
    // lifted and the stretch factor gives it the width the card leaves over.
    m_hero->setMinimumHeight(stacked ? 240 : 0);
    m_hero->setMaximumHeight(stacked ? 240 : QWIDGETSIZE_MAX);
    m_body->setStretchFactor(m_hero, stacked ? 0 : 1);
    m_body->setAlignment(m_card, stacked ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignVCenter);
    // At width 400 the cards are stacked with margins of 24, so the card gets 400 - 48 = 352. From
    // width 528 upwards the 480 limit decides.
    m_card->setFixedWidth(qMin(cardMaxWidth, bodyWidth - 2 * margin));
    m_scroll->setVerticalScrollBarPolicy(stacked ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);

    // The link beside the checkbox, or on a line of its own under it, at the right.
    m_optionsRow->removeWidget(m_rememberMe);
    // Taking a widget out of the layout neither deletes nor hides it, and does nothing on the
    // first call, when the row is still empty. Without it a widget would be added to a grid that
    // already holds it.
    m_optionsRow->removeWidget(m_forgotPassword);
    m_optionsRow->addWidget(m_rememberMe, 0, 0, Qt::AlignLeft);
    if (putsForgotLinkOnOwnLine(bodyWidth))
        m_optionsRow->addWidget(m_forgotPassword, 1, 0, Qt::AlignRight);
    else
        m_optionsRow->addWidget(m_forgotPassword, 0, 1, Qt::AlignRight);
}

// The prefill flag is set for the first load only. The reload after forgetting an account passes
// false, so that the next saved account does not jump into the form.
BoundTask<void> LoginScreen::loadSavedAccounts(bool prefill) {
    const QPointer<LoginScreen> self(this);
    auto loaded = m_container.read(savedAccountsStoreProvider)->load();
    const QList<SavedAccount> accounts = co_await std::move(loaded);
    if (!self)
        co_return;
    m_email->setAccounts(accounts);
    // The user may have started typing while the store was loading; an address already there is
    // left alone, together with the password.
    if (prefill && !accounts.isEmpty() && m_email->textField()->text().trimmed().isEmpty()) {
        m_email->textField()->setText(accounts.first().email);
        m_password->setText(accounts.first().password);
    }
}

void LoginScreen::useSavedAccount(const SavedAccount& account) {
    m_email->textField()->setText(account.email);
    m_password->setText(account.password);
    // An unticked box makes submit() remove the account from the store, so picking a saved account
    // ticks it again.
    m_rememberMe->setChecked(true);
    m_email->lineEdit()->clearFocus();
}

// The account is taken by value because the coroutine reads it after waiting, when the reference
// given to the menu's callback may no longer be valid.
BoundTask<void> LoginScreen::forgetSavedAccount(SavedAccount account) {
    const QPointer<LoginScreen> self(this);
    try {
        auto removed = m_container.read(savedAccountsStoreProvider)->remove(account.email);
        co_await std::move(removed);
    } catch (const std::exception&) {
        // A failed removal ends quietly, with the menu and the form as they were.
        co_return;
    }
    if (!self)
        co_return;
    // The password is cleared only if the form still holds the forgotten pair. The address is
    // compared without regard to case or outer spaces, the password exactly, so one typed by hand
    // stays. The address itself is not cleared.
    const bool standsInForm = m_email->textField()->text().trimmed().toLower() == account.email.toLower() &&
                              m_password->text() == account.password;
    if (standsInForm)
        m_password->setText(QString());
    auto reloaded = loadSavedAccounts(false);
    co_await std::move(reloaded);
}

BoundTask<void> LoginScreen::submit() {
    ProviderContainer& container = m_container;
    if (container.read(authLoadingProvider))
        co_return;
    // Both fields are validated before either result is tested, so that two faulty fields show
    // their messages at once; joining the calls with && would skip the second.
    const bool emailPasses = m_email->validate();
    const bool passwordPasses = m_password->validate();
    if (!emailPasses || !passwordPasses)
        co_return;
    const QPointer<LoginScreen> self(this);
    const auto loading = container.read(authLoadingProvider.notifier());
    loading->setState(true);
    // Also when the screen goes away meanwhile and this coroutine ends without resuming.
    const auto loaded = qScopeGuard([loading] { loading->setState(false); });
    // The values are read before the wait, so the account saved afterwards is the one that signed
    // in, even if the fields are edited meanwhile.
    const QString email = m_email->textField()->text().trimmed();
    // The password goes exactly as typed: spaces may belong to it.
    const QString password = m_password->text();
    const bool remember = m_rememberMe->isChecked();
    try {
        auto signingIn = container.read(authProvider)->signInEmailPassword(email, password);
        const AuthSessionPtr session = co_await std::move(signingIn);
        try {
            const auto accounts = container.read(savedAccountsStoreProvider);
            // An unticked box also removes an account saved earlier under this address. The inner
            // try keeps a store failure from reaching the outer handler, which would report the
            // sign-in as failed.
            auto remembered = remember ? accounts->save(email, password) : accounts->remove(email);
            co_await std::move(remembered);
        } catch (const std::exception&) {
            // Not remembering the account does not stop the sign-in.
        }
        // Worked out before any provider is written: if this throws, no part of the new session
        // has been published.
        const RbacContextPtr context = rbacFromSession(*session);
        container.read(sessionExpiredNoticeProvider.notifier())->setState(false);
        // The session is set before the signed-in flag, so code reacting to the flag finds the
        // session in place. These writes go to the container and need no check of the screen;
        // navigation and the snack bar do.
        container.read(authSessionProvider.notifier())->setState(session);
        container.read(authStateProvider.notifier())->setState(true);
        container.read(rbacProvider.notifier())->setState(context);
        // With exactly one permitted property there is nothing to choose, so it is selected at
        // once. With none or several the selection is left as it was.
        if (session->permittedPropertyIds().size() == 1)
            container.read(sessionContextProvider.notifier())
                ->setProperty(session->permittedPropertyIds().first());
        if (self)
            goTo(container,
                 container.read(startLocationProvider)
                     .value_or(loginTargetPath(isMasterAdminEmail(session->email()), context->role)));
    } catch (...) {
        if (self)
            showSnackBar(this, signInFailureMessage(std::current_exception()));
    }
}

void LoginScreen::openForgotPassword() {
    const QUrl url(contactPageUrl(), QUrl::StrictMode);
    // The tests run from left to right, so the desktop is asked only for a valid address with a
    // scheme; a refusal to open it shows the same message.
    if (!url.isValid() || url.scheme().isEmpty() || !QDesktopServices::openUrl(url))
        showSnackBar(this, QStringLiteral("Kunde inte öppna länken."));
}

BoundTask<void> LoginScreen::openSignupDialog() {
    const QPointer<LoginScreen> self(this);
    ProviderContainer& container = m_container;
    auto closed = showAppDialog<auth::SignupResult>(
        this, {.builder = [&container](const OverlayRoute<auth::SignupResult>& route) -> QWidget* {
            // The inner callback keeps its own copy of the route, as it runs long after the
            // builder's reference parameter has gone. Closing without a result pops an empty one.
            return new auth::SignupDialog(container, [route](std::optional<auth::SignupResult> result) {
                if (result)
                    route.pop(*result);
                else
                    route.pop();
            });
        }});
    const std::optional<auth::SignupResult> result = co_await std::move(closed);
    // An empty result never equals a value, so a dismissed dialog shows no message, nor does any
    // outcome other than a created private account.
    if (self && result == auth::SignupResult::privateCreated)
        showSnackBar(this, QStringLiteral("Privatkontot är skapat. Logga in med dina nya uppgifter."));
}

} // namespace vemlok
