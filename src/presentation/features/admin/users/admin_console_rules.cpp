/*
 * Pure functions that turn an access context, a role, a user list or a failure into what the
 * console offers and says. They keep no state, so the same input gives the same answer. Company
 * ids pass through allowedCompanyIds, whose result is never empty, and targetCompanyId builds on
 * that. Role choices all go through roleCovers, and the two public failure functions differ just
 * in the texts they hand to friendlyUserError.
 */
#include "presentation/features/admin/users/admin_console_rules.h"

#include "core/network/api_error.h"
#include "presentation/features/auth/auth_form_rules.h"
#include "presentation/utils/failure_text.h"
#include "shared/rbac/role_ceiling.h"
#include "shared/services/auth/user_records.h"

#include <algorithm>

namespace vemlok {
namespace {

const QString stubCompany = QStringLiteral("company_stub");

// The wording that differs between creating and updating a user. Callers fill it with designated
// initialisers, so the fields must be named in the order declared here.
struct UserErrorTexts {
    QString prefix;    // "Kunde inte spara användare"
    QString conflict;  // the text after the prefix for 409
    QString forbidden; // the whole text for 403
    // Whether a 403 answer's own reason is shown instead, when it names one.
    bool forbiddenReasonFromAnswer = false;
};

// Rethrows the stored exception to sort it by type, so failure must hold one. The handler for
// std::exception stands last, as the fallback for what the typed handlers before it don't take.
QString friendlyUserError(const std::exception_ptr& failure, const UserErrorTexts& texts) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        const int status = error.statusCode();
        // Handled before the general case, so the status number is not shown. With
        // forbiddenReasonFromAnswer set, the fixed text still serves when the answer names no
        // reason.
        if (status == 403)
            return texts.forbiddenReasonFromAnswer ? backendReason(error).value_or(texts.forbidden)
                                                   : texts.forbidden;
        if (status == 409)
            return texts.prefix + QStringLiteral(": ") + texts.conflict;
        if (status == 400)
            return texts.prefix + QStringLiteral(": Ogiltiga uppgifter. Kontrollera e-post och lösenord.");
        // With no response there is no status worth showing, so the text goes without the number
        // in brackets. An empty description becomes "Nätverksfel".
        if (!error.response()) {
            const QString message = error.description();
            return texts.prefix + QStringLiteral(": ") +
                   (message.isEmpty() ? QStringLiteral("Nätverksfel") : message);
        }
        // The backend's reason comes first, then the error's description, then "Okänt fel". A 500
        // with neither of the first two reads "Kunde inte spara användare (500): Okänt fel" when
        // creating.
        QString detail = backendReason(error).value_or(error.description());
        if (detail.isEmpty())
            detail = QStringLiteral("Okänt fel");
        return texts.prefix + QStringLiteral(" (%1): ").arg(status) + detail;
    } catch (const UserCreationUnconfirmed& error) {
        // This message is a whole sentence with its own advice, so it gets no prefix: the prefix
        // would claim that the save failed, which is not known.
        return error.message();
    } catch (const std::exception& error) {
        return texts.prefix + QStringLiteral(": ") + failureText(error);
    }
}

} // namespace

UserCreationUnconfirmed::UserCreationUnconfirmed()
    : Error(QStringLiteral("Servern svarade inte i tid, så det är oklart om användaren sparades. "
                           "Tryck på Spara användare igen om den inte syns i listan.")) {}

// Example: companyId " b " with companyIds {"a", "b", ""} gives {"b", "a"}. The active company
// stays first, which makes it the console's initial selection.
QStringList allowedCompanyIds(const RbacContext& context) {
    QStringList allowed;
    const auto add = [&allowed](const QString& id) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty() && !allowed.contains(trimmed))
            allowed.append(trimmed);
    };
    add(context.companyId);
    for (const QString& id : context.companyIds)
        add(id);
    // Callers take first() of this list without checking it, so the fallback must stay.
    return allowed.isEmpty() ? QStringList{stubCompany} : allowed;
}

QString targetCompanyId(const RbacContext& context) {
    const QString active = context.companyId.trimmed();
    return active.isEmpty() ? allowedCompanyIds(context).first() : active;
}

// Sorts a copy, since the order of the allowed list carries meaning: its first entry is the active
// company when there is one.
QStringList companySelectorOptions(const QStringList& allowed) {
    QStringList options = allowed;
    std::sort(options.begin(), options.end());
    return options;
}

// There is no default label, which lets a compiler warn when a new role lacks a text. The empty
// string at the end covers a value outside the enumeration.
QString roleDescription(Role role) {
    switch (role) {
    case Role::admin:
        return QStringLiteral("Kan göra allt");
    case Role::forvaltare:
        return QStringLiteral("Förvaltare (utgående roll)");
    case Role::fastighetsskotare:
        return QStringLiteral("Fastighetsskötare – kan läsa dokument och uppdatera arbetsorder");
    case Role::fastighetsskotareSimpel:
        return QStringLiteral("Simpel fastighetsskötare – ser bara Sök och Arbetsorder");
    case Role::drifttekniker:
        return QStringLiteral("Kan skapa commits och uppdatera besiktningar/energidata");
    case Role::projektledare:
        return QStringLiteral("Kan starta projekt och läsa commits");
    case Role::esg:
        return QStringLiteral("Kan läsa hållbarhets- och energidata samt exportera myndighetsunderlag");
    case Role::ekonomi:
        return QStringLiteral("Kan läsa commits och projektlistor");
    case Role::kundservice:
        return QStringLiteral("Kan läsa commits och arbetsorder");
    case Role::privatkund:
        return QStringLiteral("Privat vy med begränsad access till en fastighet");
    case Role::entreprenor:
        return QStringLiteral("Kan hantera arbetsorder – läsa, rapportera status och kvittera utfört arbete");
    case Role::revisor:
        return QStringLiteral("Kan läsa commits, dokument och revisionsunderlag");
    case Role::myndighet:
        return QStringLiteral("Kan läsa zevivov/dokument och hämta exportunderlag");
    case Role::dsoIt:
        return QStringLiteral("Kan köra onboarding och hantera integrationer/branding");
    }
    return QString();
}

// Four roles are on offer by default, each kept if the granter's role covers it. A chosen role
// outside the four, such as revisor, is added last under the same condition, so a form can show it
// without offering more than the granter may give.
QList<Role> roleDropdownOptions(Role chosen, Role granter) {
    QList<Role> options;
    for (Role role : {Role::admin, Role::fastighetsskotare, Role::fastighetsskotareSimpel, Role::entreprenor})
        if (roleCovers(granter, role))
            options.append(role);
    if (!options.contains(chosen) && roleCovers(granter, chosen))
        options.append(chosen);
    return options;
}

// Passing the granter as the chosen role too is what keeps the list from being empty, and first()
// depends on that. It relies on a role covering itself.
Role defaultNewUserRole(Role granter) {
    return roleDropdownOptions(granter, granter).first();
}

// masterAddress must arrive lower-cased, because just the user's side is lowered here. The company
// id is compared exactly as the record holds it.
QList<AuthUserRecord> consoleUsers(const QList<AuthUserRecord>& users, const QStringList& allowed,
                                   const QString& masterAddress) {
    QList<AuthUserRecord> shown;
    for (const AuthUserRecord& user : users)
        if (allowed.contains(user.companyId()) && user.email().toLower() != masterAddress)
            shown.append(user);
    return shown;
}

QString userLabel(const AuthUserRecord& user) {
    const QString name = user.displayName().value_or(QString()).trimmed();
    return name.isEmpty() ? user.email() : name;
}

// The length is measured after trimming: " abc " counts as 3 and is refused, "abcd" passes.
QString newPasswordError(const QString& password) {
    return password.trimmed().size() < 4 ? QStringLiteral("För kort lösenord") : QString();
}

// Input of blanks alone passes as no password given, so a form can leave the password out.
QString optionalPasswordError(const QString& password) {
    return password.trimmed().isEmpty() ? QString() : newPasswordError(password);
}

QString friendlyCreateUserError(const std::exception_ptr& failure) {
    return friendlyUserError(
        failure,
        {.prefix = QStringLiteral("Kunde inte spara användare"),
         .conflict = QStringLiteral("E-postadressen finns redan. Välj en annan e-post."),
         // The backend's own reason may not be in Swedish.
         .forbidden = QStringLiteral("Kunde inte spara användare: ") + RoleNotGrantable().message()});
}

// Unlike for a create, the backend's own reason for a 403 is preferred here, and the fixed text
// about the original account is the fallback.
QString friendlyUpdateUserError(const std::exception_ptr& failure) {
    return friendlyUserError(
        failure,
        {.prefix = QStringLiteral("Kunde inte uppdatera användare"),
         .conflict = QStringLiteral("E-postadressen finns redan."),
         .forbidden = QStringLiteral("Endast originalkontot kan ändra e-post eller lösenord för användare."),
         .forbiddenReasonFromAnswer = true});
}

} // namespace vemlok
