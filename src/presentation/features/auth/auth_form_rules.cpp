/*
 * Turns typed text, widths, roles and caught failures into what the sign-in and sign-up forms show
 * or do next. The functions keep no state, so the answer depends only on the arguments. The login
 * screen hands its field checks over as validators, asks for the layout on each resize, and turns
 * a caught exception into snack bar text.
 */
#include "presentation/features/auth/auth_form_rules.h"

#include "core/network/api_error.h"
#include "presentation/utils/failure_text.h"
#include "shared/rbac/rbac.h"
#include "shared/services/auth/auth_provider.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vemlok {
namespace {

// Blank text is answered before the '@' test, so a field holding only spaces reads as missing
// rather than malformed. The caller's wording is used just for text without an '@'.
QString emailError(const QString& email, const QString& invalid) {
    if (email.trimmed().isEmpty())
        return QStringLiteral("E-post krävs");
    return email.contains(u'@') ? QString() : invalid;
}

} // namespace

std::optional<QString> backendReason(const ApiError& error) {
    if (!error.response() || !error.response()->data.is_object())
        return std::nullopt;
    const auto& body = error.response()->data;
    const auto found = body.find("error");
    // Asking a JSON number or object for a std::string throws, so {"error": 5} has to leave here
    // as no reason.
    if (found == body.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

QString loginEmailError(const QString& email) {
    return emailError(email, QStringLiteral("Ogiltig e-post"));
}

QString loginPasswordError(const QString& password) {
    // Spaces at either end do not count towards the length: " abc " has three characters and
    // fails.
    const QString trimmed = password.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Lösenord krävs");
    return trimmed.size() < 4 ? QStringLiteral("Minst 4 tecken") : QString();
}

QString signupEmailError(const QString& email) {
    return emailError(email, QStringLiteral("Ogiltig e-postadress"));
}

QString signupPasswordError(const QString& password) {
    return password.trimmed().size() < 8 ? QStringLiteral("Minst 8 tecken") : QString();
}

QString signupConfirmationError(const QString& password, const QString& confirmation) {
    return confirmation == password ? QString() : QStringLiteral("Lösenorden matchar inte");
}

QList<SavedAccount> visibleSavedAccounts(const QList<SavedAccount>& accounts, const QString& emailText) {
    const QString query = emailText.trimmed().toLower();
    // A full match brings back the whole list, so the other accounts stay within reach after one
    // has been filled in. Typing " Ann " searches for "ann".
    const bool namesOne = std::ranges::any_of(
        accounts, [&](const SavedAccount& account) { return account.email.toLower() == query; });
    if (query.isEmpty() || namesOne)
        return accounts;
    QList<SavedAccount> visible;
    std::ranges::copy_if(accounts, std::back_inserter(visible), [&](const SavedAccount& account) {
        return account.email.toLower().contains(query);
    });
    return visible;
}

int accountsMenuMaxHeight(int roomBelow) {
    // Room 200 gives 192, room 400 gives 280, and room 100 gives 120, which is more than the room
    // itself.
    return std::clamp(roomBelow - 8, 120, 280);
}

bool stacksLoginCards(int bodyWidth) {
    return bodyWidth <= 900;
}

bool putsForgotLinkOnOwnLine(int bodyWidth) {
    return bodyWidth < 520;
}

QString loginTargetPath(bool masterAdmin, Role role) {
    if (masterAdmin)
        return QStringLiteral("/admin/master");
    return role == Role::privatkund ? QStringLiteral("/search") : QStringLiteral("/dashboard");
}

QString signInFailureMessage(const std::exception_ptr& failure) {
    try {
        // The pointer must hold an exception; rethrowing a null one is undefined.
        std::rethrow_exception(failure);
    } catch (const AuthFailure& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QStringLiteral("Inloggning misslyckades: ") + failureText(error);
    } catch (...) {
        return QStringLiteral("Inloggning misslyckades: ");
    }
}

QString signupFailureMessage(const std::exception_ptr& failure) {
    const QString prefix = QStringLiteral("Kunde inte skapa konto: ");
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        // The backend's own reason wins, then the error's description, and the unknown-error text
        // stands in when both are missing.
        if (const std::optional<QString> reason = backendReason(error))
            return prefix + *reason;
        const QString own = error.description();
        return prefix + (own.isEmpty() ? QStringLiteral("Okänt fel") : own);
    } catch (const std::exception& error) {
        return prefix + failureText(error);
    } catch (...) {
        return prefix + QStringLiteral("Okänt fel");
    }
}

} // namespace vemlok
