/*
 * Covers the decisions behind the login and signup forms: field checks, the saved accounts menu,
 * layout breakpoints, the page opened after login and the texts for failures. They are called as
 * plain functions, with no form or server involved, and the errors are built by hand.
 */
#include "core/network/api_error.h"
#include "presentation/features/auth/auth_form_rules.h"
#include "qt_printers.h"
#include "shared/rbac/rbac.h"
#include "shared/services/auth/auth_provider.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

// An empty message means the input is accepted. Passwords are trimmed before they are counted, so
// " abc " has five characters but counts as three and fails the minimum of four. Login tells a
// blank password from a short one, while signup gives its length message for both.
TEST(AuthFormChecks, EachFieldGivesItsMessage) {
    const struct {
        const char* field;
        QString (*check)(const QString&);
        const char* input;
        const char* message;
    } cases[] = {
        {"login e-mail", loginEmailError, "", "E-post krävs"},
        {"login e-mail", loginEmailError, "   ", "E-post krävs"},
        {"login e-mail", loginEmailError, "karin.example.se", "Ogiltig e-post"},
        {"login e-mail", loginEmailError, " karin@example.se ", ""},
        {"login password", loginPasswordError, "", "Lösenord krävs"},
        {"login password", loginPasswordError, "    ", "Lösenord krävs"},
        {"login password", loginPasswordError, "abc", "Minst 4 tecken"},
        {"login password", loginPasswordError, " abc ", "Minst 4 tecken"},
        {"login password", loginPasswordError, " abcd ", ""},
        {"signup e-mail", signupEmailError, " ", "E-post krävs"},
        {"signup e-mail", signupEmailError, "per", "Ogiltig e-postadress"},
        {"signup e-mail", signupEmailError, "Per@Example.se", ""},
        {"signup password", signupPasswordError, "", "Minst 8 tecken"},
        {"signup password", signupPasswordError, "  1234567  ", "Minst 8 tecken"},
        {"signup password", signupPasswordError, " 12345678 ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.check(QString::fromUtf8(c.input)), QString::fromUtf8(c.message))
            << c.field << " '" << c.input << "'";

    EXPECT_EQ(signupConfirmationError("hemligt123", "hemligt123"), QString());
    EXPECT_EQ(signupConfirmationError("hemligt123", "hemligt124"), QStringLiteral("Lösenorden matchar inte"));
    // What is registered is what was confirmed, spaces included.
    EXPECT_EQ(signupConfirmationError(" hemligt123 ", "hemligt123"),
              QStringLiteral("Lösenorden matchar inte"));
}

TEST(SavedAccountsMenu, ListsTheAccountsThatMatchTheTypedText) {
    const QList<SavedAccount> accounts{
        {"karin@example.se", "a", {}}, {"per@vemlok.se", "b", {}}, {"karl@vemlok.se", "c", {}}};
    // Keeps the order of the result, so the comparisons below check the order of the accounts as
    // well as the selection.
    const auto emails = [&](const QString& text) {
        QStringList found;
        for (const SavedAccount& account : visibleSavedAccounts(accounts, text))
            found.append(account.email);
        return found;
    };
    EXPECT_EQ(emails(""), (QStringList{"karin@example.se", "per@vemlok.se", "karl@vemlok.se"}));
    // The typed text is trimmed and compared without regard to case.
    EXPECT_EQ(emails("  KAR "), (QStringList{"karin@example.se", "karl@vemlok.se"}));
    // A match may lie anywhere in the address, here in the domain.
    EXPECT_EQ(emails("vemlok"), (QStringList{"per@vemlok.se", "karl@vemlok.se"}));
    // Text that equals a saved address in full, ignoring case, stops filtering and lists every
    // account, so the others stay within reach once one is filled in.
    EXPECT_EQ(emails("Per@Vemlok.SE"), (QStringList{"karin@example.se", "per@vemlok.se", "karl@vemlok.se"}));
    EXPECT_EQ(emails("nobody"), QStringList());
}

// The height is the room less 8, held between 120 and 280. A room of 200 gives 192, 128 and 288
// land exactly on the bounds, and 100 would give 92 but is raised to 120, even though that exceeds
// the room.
TEST(SavedAccountsMenu, GrowsWithinOneHundredTwentyAndTwoHundredEighty) {
    const std::pair<int, int> cases[] = {{0, 120},   {100, 120}, {128, 120},
                                         {200, 192}, {288, 280}, {2000, 280}};
    for (const auto& [room, height] : cases)
        EXPECT_EQ(accountsMenuMaxHeight(room), height) << room;
}

// The two limits differ at the boundary: 900 itself still stacks the cards, while 520 itself no
// longer moves the link.
TEST(LoginLayout, BreaksAtNineHundredAndFiveHundredTwenty) {
    EXPECT_TRUE(stacksLoginCards(900));
    EXPECT_FALSE(stacksLoginCards(901));
    EXPECT_TRUE(putsForgotLinkOnOwnLine(519));
    EXPECT_FALSE(putsForgotLinkOnOwnLine(520));
}

// The master flag outranks the role: the same private customer goes to the master page with it and
// to search without it.
TEST(LoginTarget, MasterAdministratorPrivateCustomerAndEveryoneElse) {
    EXPECT_EQ(loginTargetPath(true, Role::privatkund), QStringLiteral("/admin/master"));
    EXPECT_EQ(loginTargetPath(false, Role::privatkund), QStringLiteral("/search"));
    for (const Role role : {Role::admin, Role::myndighet, Role::fastighetsskotareSimpel})
        EXPECT_EQ(loginTargetPath(false, role), QStringLiteral("/dashboard")) << toString(role).toStdString();
}

TEST(FailureMessages, NameTheReasonTheBestSourceGives) {
    // The auto parameter keeps the concrete error type. make_exception_ptr stores a copy of the
    // static type it is given, so a base class parameter here would slice the error.
    const auto failed = [](auto error) { return std::make_exception_ptr(std::move(error)); };
    // Builds a reply with status 409 and the given body, so the cases differ only in what the
    // server says.
    const auto refused = [](nlohmann::ordered_json body) {
        return ApiError(ApiErrorKind::BadResponse, {}, "status 409",
                        ApiResponse{.statusCode = 409, .data = body});
    };

    // The text of an AuthFailure is shown as it stands, while other errors get a prefix.
    EXPECT_EQ(signInFailureMessage(failed(AuthFailure("Fel e-post eller lösenord"))),
              QStringLiteral("Fel e-post eller lösenord"));
    EXPECT_EQ(signInFailureMessage(failed(std::runtime_error("boom"))),
              QStringLiteral("Inloggning misslyckades: boom"));

    EXPECT_EQ(signupFailureMessage(failed(refused({{"error", "E-postadressen används redan"}}))),
              QStringLiteral("Kunde inte skapa konto: E-postadressen används redan"));
    // An error value that is not text, here the number 5, is not shown; the message falls back to
    // the status code.
    EXPECT_EQ(signupFailureMessage(failed(refused({{"error", 5}}))),
              QStringLiteral("Kunde inte skapa konto: servern svarade med ett fel (status 409)"));
    // A lost connection has its own wording, and the error's English text is left out.
    EXPECT_EQ(signupFailureMessage(failed(ApiError(ApiErrorKind::ConnectionError, {}, "Connection refused"))),
              QStringLiteral("Kunde inte skapa konto: ingen anslutning till servern"));
    EXPECT_EQ(signupFailureMessage(failed(std::runtime_error("boom"))),
              QStringLiteral("Kunde inte skapa konto: boom"));
}

} // namespace
} // namespace vemlok
