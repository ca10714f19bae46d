/*
 * Opens the sign-up dialog from the login screen and checks its private form, its hand-over to the
 * company page and its messages. The fixture leaves the dialog at the choice between the two kinds
 * of account. fillPrivateForm() goes on to the form and sets its four fields, and a click on the
 * submit button validates them and may send a registration. Tests read the field errors, the
 * request bodies the fake backend recorded and the snack bar, which outlives the dialog.
 */
#include "../../screen_harness.h"
#include "../../url_recorder.h"
#include "fake_backend/accounts_state.h"
#include "presentation/features/auth/login_screen.h"
#include "presentation/features/auth/signup_dialog.h"
#include "presentation/widgets/password_form_field.h"
#include "presentation/widgets/text_field.h"
#include "qt_printers.h"
#include "shared/config/web_pages.h"
#include "wait_until.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using namespace std::chrono_literals;
using auth::SignupDialog;
using Json = nlohmann::ordered_json;

class SignupDialogTest : public ::testing::Test {
protected:
    // Registers an address that is already in use, for the refusal test, and opens the dialog with
    // the button a user would press.
    SignupDialogTest() {
        harness.backend.state<test::AccountsState>().addAccount(
            {.email = "taken@example.se", .password = "pw", .roleName = "privatkund"});
        harness.show(new LoginScreen(harness.container()));
        QTest::mouseClick(harness.find<QPushButton>("openSignup"), Qt::LeftButton);
        dialog = harness.find<SignupDialog>("signupDialog");
    }

    QPushButton* button(const char* name) const { return harness.find<QPushButton>(name); }
    // Must start from the choice view, since the first click is on that view's button. The texts
    // are set directly and replace whatever the fields held.
    void fillPrivateForm(const QString& name, const QString& email, const QString& password,
                         const QString& confirmation) {
        QTest::mouseClick(button("signupPrivate"), Qt::LeftButton);
        harness.find<TextField>("signupName")->setText(name);
        harness.find<TextField>("signupEmail")->setText(email);
        harness.find<PasswordFormField>("signupPassword")->setText(password);
        harness.find<PasswordFormField>("signupConfirmation")->setText(confirmation);
    }
    // A password field wraps a text field that carries the error, so that type is tried first. A
    // name that matches neither type is not handled.
    QString errorOf(const char* field) const {
        if (auto* password = harness.find<PasswordFormField>(field))
            return password->textField()->errorText();
        return harness.find<TextField>(field)->errorText();
    }
    // Gives the bodies in the order they were sent. The JSON type keeps the order of keys, so a
    // comparison with an expected body depends on that order too.
    QList<Json> registrations() const {
        QList<Json> bodies;
        for (const auto& request : harness.backend.requests())
            if (request.path == "/api/auth/register")
                bodies.append(request.json());
        return bodies;
    }
    // Searches anew each time and so also finds a dialog opened later, which the dialog member
    // does not follow.
    bool dialogOpen() const { return harness.find<SignupDialog>("signupDialog") != nullptr; }

    test::ScreenHarness harness;
    // The dialog the fixture opened. QPointer turns null when that dialog is deleted, where a
    // plain pointer would dangle.
    QPointer<SignupDialog> dialog;
};

TEST_F(SignupDialogTest, APrivateAccountIsRegisteredAndTheSignInScreenSaysSo) {
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->mode(), SignupDialog::Mode::choice);
    fillPrivateForm("   ", "  Ny.Person@Example.SE ", " lösenord9 ", " lösenord9 ");
    EXPECT_EQ(dialog->mode(), SignupDialog::Mode::privateForm);
    QTest::mouseClick(button("signupSubmit"), Qt::LeftButton);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogOpen(); }, 5000));
    ASSERT_EQ(registrations().size(), 1);
    // Trimmed and lower-cased address, the password as typed, no name when it is blank.
    EXPECT_EQ(registrations()[0], (Json{{"email", "ny.person@example.se"}, {"password", " lösenord9 "}}));
    // The message may come after the dialog has closed, so it gets a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !harness.snackBar().isEmpty(); }, 2000));
    EXPECT_EQ(harness.snackBar(), QStringLiteral("Privatkontot är skapat. Logga in med dina nya uppgifter."));
}

TEST_F(SignupDialogTest, TheFormIsCheckedWhenSentAndKeepsItsTextAcrossViews) {
    // The password is 11 characters long with its spaces but counts as 7, so outer spaces do not
    // help it reach 8. The confirmation has one trailing space fewer, and that alone makes the two
    // differ.
    fillPrivateForm("Eva", "eva", "  1234567  ", "  1234567 ");
    QTest::mouseClick(button("signupSubmit"), Qt::LeftButton);
    EXPECT_EQ(errorOf("signupEmail"), QStringLiteral("Ogiltig e-postadress"));
    EXPECT_EQ(errorOf("signupPassword"), QStringLiteral("Minst 8 tecken"));
    EXPECT_EQ(errorOf("signupConfirmation"), QStringLiteral("Lösenorden matchar inte"));
    test::giveTimeToAppear(); // nothing marks a registration that is never sent
    EXPECT_TRUE(registrations().isEmpty());

    // Going back to the choice and in again must show the same form, with the spaces in the
    // password intact.
    QTest::mouseClick(button("signupBack"), Qt::LeftButton);
    EXPECT_EQ(dialog->mode(), SignupDialog::Mode::choice);
    QTest::mouseClick(button("signupPrivate"), Qt::LeftButton);
    EXPECT_EQ(harness.find<TextField>("signupName")->text(), QStringLiteral("Eva"));
    EXPECT_EQ(harness.find<PasswordFormField>("signupPassword")->text(), QStringLiteral("  1234567  "));
}

TEST_F(SignupDialogTest, EveryErrorAndTheButtonShowAtEveryWindowSize) {
    // One fault for each of three fields: no domain in the address, seven characters where eight
    // are needed, and a confirmation that differs.
    fillPrivateForm("Eva", "eva", "1234567", "x");
    auto* scroll = dialog->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // True when the widget lies wholly inside the visible part of the scroll area and the dialog
    // itself fits in the window. A widget scrolled partly out of view does not count.
    const auto inView = [&](QWidget* widget) {
        const QRect shown(widget->mapTo(scroll->viewport(), QPoint()), widget->size());
        return widget->isVisible() && scroll->viewport()->rect().contains(shown) &&
               harness.window()->rect().contains(dialog->geometry());
    };
    // Error labels are told from other labels by their fieldMessage property, and hidden ones are
    // left out.
    const auto errorLabels = [&] {
        QList<QWidget*> labels;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->property("fieldMessage") == "error" && label->isVisible())
                labels.append(label);
        return labels;
    };
    struct Case {
        QSize window;
        bool roomForAll;
    };
    // At a height of 420 the errors need not all be in view at once, but the submit button must
    // be, at this size as at the others.
    for (const Case& c : {Case{{1600, 1000}, true}, Case{{1280, 800}, true}, Case{{800, 600}, true},
                          Case{{800, 420}, false}}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.window.width()).arg(c.window.height()).toStdString());
        harness.window()->resize(c.window);
        // The faulty texts stay in the form, so every submit fails the checks again and none of
        // the four sends anything.
        QTest::mouseClick(button("signupSubmit"), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return errorLabels().size() == 3 && inView(button("signupSubmit")); }, 2000));
        if (c.roomForAll) {
            for (QWidget* label : errorLabels()) {
                EXPECT_TRUE(inView(label)) << label->property("text").toString().toStdString();
            }
        }
    }
    EXPECT_TRUE(registrations().isEmpty());
}

TEST_F(SignupDialogTest, ARefusedRegistrationKeepsTheDialogAndNamesTheReason) {
    // Keeps the registration under way long enough to look at the busy state before the answer
    // arrives.
    harness.backend.addFault("POST", "/api/auth/register", test::Fault::delayed(300ms));
    fillPrivateForm("Taken", "taken@example.se", "lösenord9", "lösenord9");
    QTest::mouseClick(button("signupSubmit"), Qt::LeftButton);
    EXPECT_TRUE(dialog->isBusy());
    // Back and close are locked too, so the user cannot leave the form while the answer is
    // pending.
    EXPECT_FALSE(button("signupBack")->isEnabled());
    EXPECT_FALSE(button("signupClose")->isEnabled());
    EXPECT_FALSE(button("signupSubmit")->isEnabled());
    EXPECT_TRUE(button("signupSubmit")->findChild<QWidget*>("progressCircle"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isBusy(); }, 5000));
    // The backend's reason is put after a fixed beginning, so the user learns that it is the
    // address that is taken.
    EXPECT_EQ(harness.snackBar(), QStringLiteral("Kunde inte skapa konto: E-postadressen används redan"));
    EXPECT_TRUE(dialogOpen());
    EXPECT_TRUE(button("signupSubmit")->isEnabled());
    // The progress circle has given way to the button's text again, and the form can be sent once
    // more.
    EXPECT_EQ(button("signupSubmit")->text(), QStringLiteral("Skapa privatkonto"));
    EXPECT_EQ(harness.find<TextField>("signupEmail")->text(), QStringLiteral("taken@example.se"));
}

TEST_F(SignupDialogTest, ACompanyGoesOnToTheSignUpPageAndTheDialogCloses) {
    {
        // Catches the link for as long as the block lasts. After it, opening a link fails, which
        // the second half of the test relies on.
        test::UrlRecorder browser;
        QTest::mouseClick(button("signupCompany"), Qt::LeftButton);
        EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(companySignupPageUrl())});
    }
    ASSERT_TRUE(test::waitUntil([&] { return !dialogOpen(); }));
    test::giveTimeToAppear(); // nothing marks a message that is never shown
    // Success is silent: the opened page takes over, and the login screen says nothing.
    EXPECT_EQ(harness.snackBar(), QString());

    // Without a browser the dialog stays and says so.
    QTest::mouseClick(harness.find<QPushButton>("openSignup"), Qt::LeftButton);
    // The first dialog has closed, so this click reaches the one just opened.
    QTest::mouseClick(button("signupCompany"), Qt::LeftButton);
    EXPECT_TRUE(dialogOpen());
    EXPECT_EQ(harness.snackBar(), QStringLiteral("Kunde inte öppna webbplatsen."));
}

} // namespace
} // namespace vemlok
