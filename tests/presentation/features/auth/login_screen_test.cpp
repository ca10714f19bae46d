/*
 * Puts the login screen in a test window, works it with mouse and keys, and checks what the user
 * sees and what is signed in. The fixture gives a fake backend two accounts. A test that wants a
 * prefilled form calls remember() before open(), because the saved accounts load once the screen
 * is shown. It then types through fill() or type() and submits. Results come from the widgets,
 * from the requests the backend recorded, and from the providers in the harness's container, which
 * the screen shares with the test.
 */
#include "../../screen_harness.h"
#include "../../url_recorder.h"
#include "fake_backend/accounts_state.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/features/auth/login_screen.h"
#include "presentation/features/auth/saved_accounts_field.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/providers/session_context.h"
#include "presentation/widgets/password_form_field.h"
#include "presentation/widgets/text_field.h"
#include "qt_printers.h"
#include "shared/config/web_pages.h"
#include "shared/services/auth/saved_accounts_store.h"
#include "wait_until.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

using namespace std::chrono_literals;

class LoginScreenTest : public ::testing::Test {
protected:
    // The first account's password has a space at each end, so a sign-in that trimmed it would
    // fail, and it is limited to one property, which a sign-in should then select. The second has
    // a letter outside ASCII in its password.
    LoginScreenTest() {
        auto& accounts = harness.backend.state<test::AccountsState>();
        accounts.addAccount({.userId = "u1",
                             .email = "karin@example.se",
                             .password = " hemligt ",
                             .roleName = "admin",
                             .companyId = "c1",
                             .permittedPropertyIds = {"p7"}});
        accounts.addAccount({.userId = "u2", .email = "per@example.se", .password = "lösen123"});
    }

    // Sets screen and blocks until the form has settled. A failed ASSERT here leaves this helper
    // but not the calling test, which still runs on with the failure recorded.
    void open(QSize size = {1280, 800}) {
        screen = new LoginScreen(harness.container());
        harness.show(screen, size);
        // The address takes the focus once the screen stands in its window, and the saved accounts
        // load: the newest fills the form.
        ASSERT_TRUE(test::waitUntil([&] {
            // With nothing remembered the address stays empty, so waiting for text would time out.
            // The text is therefore required only after a call to remember().
            return emailField()->lineEdit()->hasFocus() &&
                   (remembered == 0 || !emailField()->textField()->text().isEmpty());
        }));
    }
    // Saves through the same store provider the screen's container offers and waits for the save
    // to finish, so that a following open() can load the account. The last one saved counts as the
    // newest.
    void remember(const QString& email, const QString& password) {
        test::awaitResult(harness.container().read(savedAccountsStoreProvider)->save(email, password));
        ++remembered;
    }
    QList<SavedAccount> saved() {
        return test::awaitResult(harness.container().read(savedAccountsStoreProvider)->load());
    }

    SavedAccountsEmailField* emailField() const {
        return harness.find<SavedAccountsEmailField>("loginEmailField");
    }
    PasswordFormField* passwordField() const { return harness.find<PasswordFormField>("loginPasswordField"); }
    QPushButton* submitButton() const { return harness.find<QPushButton>("loginSubmit"); }
    QCheckBox* rememberMe() const { return harness.find<QCheckBox>("rememberMe"); }
    QWidget* menu() const { return harness.find("savedAccountsMenu"); }
    // Needs an existing menu, since menu() is not checked here. Rows the filter has hidden are
    // skipped, and the result is null when no visible row has exactly this address.
    QWidget* menuRow(const QString& email) const {
        for (QWidget* row : menu()->findChildren<QWidget*>("savedAccountRow"))
            if (row->isVisible() && row->property("email") == email)
                return row;
        return nullptr;
    }
    // A missing or hidden menu gives an empty list, so callers can compare the result without
    // first checking that the menu is there.
    QStringList menuEmails() const {
        QStringList emails;
        if (menu() && menu()->isVisible())
            for (QWidget* row : menu()->findChildren<QWidget*>("savedAccountRow"))
                if (row->isVisible())
                    emails.append(row->property("email").toString());
        return emails;
    }
    // Replaces what the field holds and leaves the focus in it. With an empty text the ASCII check
    // holds for no letters at all, no key is sent, and the field just ends up cleared.
    void type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->clear();
        // Key clicks know ASCII only; other letters arrive as input.
        const bool ascii = std::ranges::all_of(text, [](QChar c) { return c.unicode() < 128; });
        if (ascii)
            QTest::keyClicks(edit, text);
        else
            edit->insert(text);
    }
    // The address goes in first, so the focus ends in the password field and the accounts menu
    // belongs to a field that has lost it.
    void fill(const QString& email, const QString& password) {
        type(emailField()->lineEdit(), email);
        type(passwordField()->lineEdit(), password);
    }
    // Counts by path alone, so other requests that a sign-in sets off do not disturb the number.
    qsizetype loginRequests() const {
        const auto requests = harness.backend.requests();
        return std::ranges::count_if(requests, [](const auto& r) { return r.path == "/api/auth/login"; });
    }
    bool signedIn() { return harness.container().read(authStateProvider); }
    // Returns true at once if nothing is loading. It therefore waits for a sign-in only because
    // the submit raises the loading flag before the click returns. After five seconds it gives up
    // and returns false.
    bool waitUntilIdle() {
        return QTest::qWaitFor([&] { return !harness.container().read(authLoadingProvider); }, 5000);
    }

    test::ScreenHarness harness;
    // Null until open() has run, which the layout test uses to tell its first pass from the later
    // ones.
    LoginScreen* screen = nullptr;
    // How many times remember() was called. It is not lowered when an account is forgotten, since
    // only open() reads it.
    int remembered = 0;
};

TEST_F(LoginScreenTest, OpensWithTheAddressFocused) {
    open();
    EXPECT_TRUE(emailField()->lineEdit()->hasFocus());
}

// The focus at start leaves the password, "Kom ihåg mig" and "Glömt lösenord?" in view; the menu opens
// once the user turns to the field.
TEST_F(LoginScreenTest, TheSavedAccountsWaitForTheUserToTurnToTheAddress) {
    remember("karin@example.se", " hemligt ");
    open();
    test::giveTimeToAppear(); // the menu follows the loaded accounts after a turn of the event loop
    EXPECT_TRUE(emailField()->lineEdit()->hasFocus());
    EXPECT_FALSE(emailField()->isMenuShown());

    // The field already has the focus, so it is the click itself that opens the menu.
    QTest::mouseClick(emailField()->lineEdit(), Qt::LeftButton);
    EXPECT_EQ(menuEmails(), QStringList{"karin@example.se"});
}

TEST_F(LoginScreenTest, AnEmptySubmitShowsWhatEachFieldNeedsAndSendsNothing) {
    open();
    // Both fields are blank here, which gives the two "krävs" messages rather than those for
    // malformed input.
    QTest::mouseClick(submitButton(), Qt::LeftButton);
    EXPECT_EQ(emailField()->textField()->errorText(), QStringLiteral("E-post krävs"));
    EXPECT_EQ(passwordField()->textField()->errorText(), QStringLiteral("Lösenord krävs"));

    // "karin" has no domain, and "abc" has three characters, one fewer than the four required.
    fill("karin", "abc");
    // Return in the password field submits the form just as the button does.
    QTest::keyClick(passwordField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(emailField()->textField()->errorText(), QStringLiteral("Ogiltig e-post"));
    EXPECT_EQ(passwordField()->textField()->errorText(), QStringLiteral("Minst 4 tecken"));
    test::giveTimeToAppear(); // nothing marks a sign-in that is never sent
    // Counts requests to any path, so this also shows that opening the screen sends none.
    EXPECT_EQ(harness.backend.requestCount(), 0);
    EXPECT_FALSE(harness.container().read(authLoadingProvider));
}

TEST_F(LoginScreenTest, ASecondSubmitWhileSigningInSendsNoSecondRequest) {
    open();
    // The delay keeps the first sign-in under way while the second click and the Return key
    // arrive. Without it the first could be over before they are tried.
    harness.backend.addFault("POST", "/api/auth/login", test::Fault::delayed(300ms));
    fill("karin@example.se", " hemligt ");
    QTest::mouseClick(submitButton(), Qt::LeftButton);
    // Checked without running the event loop in between: the button must be disabled by the time
    // the click returns.
    EXPECT_FALSE(submitButton()->isEnabled());
    QTest::mouseClick(submitButton(), Qt::LeftButton);
    // Return comes in through the password field instead of the button, so this way of submitting
    // has to be held back as well.
    QTest::keyClick(passwordField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(loginRequests(), 1);
    EXPECT_TRUE(signedIn());
}

TEST_F(LoginScreenTest, ASignInSendsThePasswordAsTypedAndPublishesTheSession) {
    open();
    // With the box off, a successful sign-in must remove the saved account for this address.
    rememberMe()->setChecked(false);
    // Saved after open(), so the form was not filled from it. The store now holds an entry with an
    // old password that the sign-in has to remove.
    remember("karin@example.se", "gammalt");
    fill("  karin@example.se ", " hemligt ");
    QTest::mouseClick(submitButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntilIdle());

    // The sign-in is expected to be the last request sent, so anything sent after it would break
    // the checks below.
    const auto request = harness.backend.requests().constLast();
    // The address was typed with two spaces before and one after and is sent trimmed, while the
    // password keeps both of its spaces.
    EXPECT_EQ(request.json()["email"], "karin@example.se");
    EXPECT_EQ(request.json()["password"], " hemligt ");
    const AuthSessionPtr session = harness.container().read(authSessionProvider);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->userId(), QStringLiteral("u1"));
    EXPECT_TRUE(signedIn());
    EXPECT_EQ(harness.container().read(rbacProvider)->role, Role::admin);
    // Limited to one property: that property is selected.
    EXPECT_EQ(harness.container().read(sessionContextProvider).propertyId, QStringLiteral("p7"));
    // Remember me was off: the account is forgotten.
    EXPECT_TRUE(saved().isEmpty());
}

TEST_F(LoginScreenTest, AWrongPasswordShowsTheSignInMessageAndChangesNothing) {
    open();
    fill("karin@example.se", "fel-lösen");
    QTest::mouseClick(submitButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(harness.snackBar(), QStringLiteral("Fel e-post eller lösenord"));
    EXPECT_FALSE(signedIn());
    EXPECT_EQ(harness.container().read(authSessionProvider), nullptr);
    // The form keeps both texts after a refusal, so the user can correct the password without
    // starting over.
    EXPECT_EQ(emailField()->textField()->text(), QStringLiteral("karin@example.se"));
    EXPECT_EQ(passwordField()->text(), QStringLiteral("fel-lösen"));
    EXPECT_TRUE(submitButton()->isEnabled());
}

TEST_F(LoginScreenTest, TheExpiredSessionNoticeStandsUntilTheNextSuccessfulSignIn) {
    // Raised before open(), as it would be when an expired session leads back to the login screen.
    harness.container().read(sessionExpiredNoticeProvider.notifier())->setState(true);
    open();
    // The pointer is used through both attempts: the screen hides the notice when it is no longer
    // wanted and does not delete it.
    QWidget* notice = harness.find("sessionExpiredNotice");
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());

    fill("karin@example.se", "fel-lösen");
    QTest::mouseClick(submitButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntilIdle());
    // A failed attempt must leave the notice up. Only the successful one below takes it down.
    EXPECT_TRUE(notice->isVisible());

    fill("karin@example.se", " hemligt ");
    QTest::mouseClick(submitButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(signedIn());
    EXPECT_FALSE(notice->isVisible());
    // The provider has to be lowered too, or the next login screen would show the notice again.
    EXPECT_FALSE(harness.container().read(sessionExpiredNoticeProvider));
}

TEST_F(LoginScreenTest, TheNewestSavedAccountFillsTheFormAndAPickedOneReplacesIt) {
    remember("per@example.se", "lösen123");
    // Saved last and so the newest, which is why Karin and not Per fills the form.
    remember("karin@example.se", " hemligt ");
    open();
    EXPECT_EQ(emailField()->textField()->text(), QStringLiteral("karin@example.se"));
    EXPECT_EQ(passwordField()->text(), QStringLiteral(" hemligt "));

    // Switched off so that finding it on again below shows that picking an account does it.
    rememberMe()->setChecked(false);
    type(emailField()->lineEdit(), "per");
    // "per" occurs in one of the two saved addresses, so one row is left to click.
    ASSERT_EQ(menuEmails(), QStringList{"per@example.se"});
    QTest::mouseClick(menuRow("per@example.se"), Qt::LeftButton);

    EXPECT_EQ(emailField()->textField()->text(), QStringLiteral("per@example.se"));
    EXPECT_EQ(passwordField()->text(), QStringLiteral("lösen123"));
    EXPECT_TRUE(rememberMe()->isChecked());
    // Picking moves the focus away from the address, and the menu closes with it.
    EXPECT_FALSE(emailField()->lineEdit()->hasFocus());
    EXPECT_FALSE(emailField()->isMenuShown());
}

TEST_F(LoginScreenTest, TheAccountsMenuFiltersAsTheUserTypesAndKeepsItsHeightWithinBounds) {
    // Counting down makes person0 the newest, so that is the address the form opens with.
    for (int i = 9; i >= 0; --i)
        remember(QStringLiteral("person%1@example.se").arg(i), "pw");
    open();
    QTest::mouseClick(emailField()->lineEdit(), Qt::LeftButton);
    // Clears the prefilled address, leaving no text to filter by, so the ten accounts are all
    // listed.
    type(emailField()->lineEdit(), "");
    EXPECT_EQ(menuEmails().size(), 10);
    EXPECT_EQ(menu()->height(), 280) << "ten rows are taller than the menu may be";
    // The field's rectangle in window coordinates, so that it can be compared with the menu's
    // geometry.
    const QRect field(emailField()->lineEdit()->mapTo(harness.window(), QPoint(0, 0)),
                      emailField()->lineEdit()->size());
    // QRect::bottom() is the last row inside the rectangle, so 1 leads to the first row below it
    // and 6 is the gap. A field from 100 with height 40 has bottom 139, and the menu starts at
    // 146.
    EXPECT_EQ(menu()->geometry().top(), field.bottom() + 1 + 6);
    EXPECT_EQ(menu()->geometry().left(), field.left());
    EXPECT_EQ(menu()->width(), field.width());

    QTest::keyClicks(emailField()->lineEdit(), "person3");
    EXPECT_EQ(menuEmails(), QStringList{"person3@example.se"});
    EXPECT_LT(menu()->height(), 120 + 1) << "one row is as high as it is";
    // The text is now "person3x", which matches no account, and a menu without rows closes.
    QTest::keyClicks(emailField()->lineEdit(), "x");
    EXPECT_FALSE(emailField()->isMenuShown());
    type(emailField()->lineEdit(), "PERSON3@EXAMPLE.SE");
    EXPECT_EQ(menuEmails().size(), 10) << "a saved address in any case shows every account";

    // Near the window's bottom edge the menu still takes 120 pixels, past the edge.
    harness.window()->resize(800, 520);
    // The resize may need turns of the event loop to reach the menu. The height is checked once
    // fewer than 128 pixels remain between the menu's top and the window's bottom edge.
    ASSERT_TRUE(test::waitUntil([&] { return harness.window()->height() - menu()->y() < 128; }));
    EXPECT_EQ(menu()->height(), 120);
}

TEST_F(LoginScreenTest, ForgettingAnAccountClearsOnlyItsPasswordFromTheForm) {
    remember("per@example.se", "lösen123");
    remember("karin@example.se", " hemligt ");
    open();
    // A saved address in the field lists every account.
    type(emailField()->lineEdit(), "Karin@Example.se ");
    // The address above differs from the saved one in case and by a trailing space. Forgetting
    // Karin must still recognise it as hers and clear this password.
    passwordField()->setText(" hemligt ");
    emailField()->lineEdit()->setFocus();
    // Needs the menu open with the account listed. The row may go a little after the click, so the
    // lambda waits for it. A failed ASSERT leaves the lambda and not the test.
    const auto forget = [&](const QString& email) {
        ASSERT_TRUE(emailField()->isMenuShown());
        QWidget* row = menuRow(email);
        ASSERT_TRUE(row);
        QTest::mouseClick(row->findChild<QToolButton*>("forgetSavedAccount"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !menuEmails().contains(email); }, 2000));
    };

    // The address in the form is Karin's, so forgetting Per leaves both fields untouched.
    forget("per@example.se");
    EXPECT_EQ(emailField()->textField()->text(), QStringLiteral("Karin@Example.se "));
    EXPECT_EQ(passwordField()->text(), QStringLiteral(" hemligt "));
    EXPECT_EQ(menuEmails(), QStringList{"karin@example.se"});

    // Now the form's own account goes: the password is cleared, the address stays exactly as
    // typed, and the menu closes with its last row.
    forget("karin@example.se");
    EXPECT_EQ(emailField()->textField()->text(), QStringLiteral("Karin@Example.se "));
    EXPECT_EQ(passwordField()->text(), QString());
    EXPECT_TRUE(saved().isEmpty());
    EXPECT_FALSE(emailField()->isMenuShown());
}

TEST_F(LoginScreenTest, TheForgottenPasswordLinkOpensTheContactPage) {
    open();
    {
        // Receives opened links for as long as it lives. The block ends its life, so the click
        // further down finds nothing to open the link.
        test::UrlRecorder browser;
        QTest::mouseClick(harness.find<QPushButton>("forgotPassword"), Qt::LeftButton);
        EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(contactPageUrl())});
        EXPECT_EQ(harness.snackBar(), QString());
    }
    // Without a browser the link cannot open.
    QTest::mouseClick(harness.find<QPushButton>("forgotPassword"), Qt::LeftButton);
    EXPECT_EQ(harness.snackBar(), QStringLiteral("Kunde inte öppna länken."));
}

TEST_F(LoginScreenTest, TheLayoutFollowsTheWidth) {
    // Each limit is tried from both sides: at 901 hero and card stand side by side and at 900 they
    // stack, at 520 the link shares the checkbox's line and at 519 it has its own.
    const struct {
        int width;
        bool stacked;
        bool linkOnOwnLine;
    } cases[] = {{901, false, false}, {900, true, false}, {520, true, false}, {519, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // Only the first width opens the screen. The later ones resize that same screen, so the
        // layout must also change while it is showing.
        if (!screen)
            open({c.width, 800});
        harness.window()->resize(c.width, 800);
        // Waits for both arrangements together. A timeout does not end the pass, and the separate
        // checks below then tell which of the two is wrong.
        EXPECT_TRUE(test::waitUntil([&] {
            return (harness.find("loginCard")->geometry().top() >
                    harness.find("loginHero")->geometry().bottom()) == c.stacked &&
                   (harness.find("forgotPassword")->geometry().top() > rememberMe()->geometry().bottom()) ==
                       c.linkOnOwnLine;
        }));
        const QRect hero = harness.find("loginHero")->geometry();
        const QRect card = harness.find("loginCard")->geometry();
        EXPECT_EQ(card.top() > hero.bottom(), c.stacked);
        if (c.stacked) {
            // Stacked, the hero has a fixed height whatever the width.
            EXPECT_EQ(hero.height(), 240);
        }
        const QRect check = rememberMe()->geometry();
        const QRect link = harness.find("forgotPassword")->geometry();
        EXPECT_EQ(link.top() > check.bottom(), c.linkOnOwnLine);
        EXPECT_LE(card.width(), 480);
    }
}

TEST_F(LoginScreenTest, ThePasswordShowsOnlyOnRequest) {
    open();
    PasswordFormField* password = passwordField();
    EXPECT_EQ(password->lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password->visibilityAction()->toolTip(), QStringLiteral("Visa lösenord"));
    // One trigger changes both the echo mode and the tooltip, which names what the next trigger
    // will do.
    password->visibilityAction()->trigger();
    EXPECT_EQ(password->lineEdit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(password->visibilityAction()->toolTip(), QStringLiteral("Dölj lösenord"));
    password->visibilityAction()->trigger();
    EXPECT_TRUE(password->isObscured());
}

} // namespace
} // namespace vemlok
