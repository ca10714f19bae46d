/*
 * Holds the rules of the master administration without any widgets: how a company's kind follows
 * from its id, which companies and administrators are listed, which company ends up selected, and
 * what the forms accept. The kind is not stored but read from the id, so
 * normalizeCompanyIdForCategory() has to write the marker that companyKindOf() later finds. The
 * functions keep no state of their own; settleSelection() gets the old selection as an argument
 * and returns the new one together with the filter.
 */
#include "presentation/features/admin/master/master_admin_rules.h"

#include "shared/services/auth/user_records.h"

#include <QRegularExpression>

#include <algorithm>

namespace vemlok {

QString companyKindLabel(CompanyKind kind) {
    switch (kind) {
    case CompanyKind::business:
        return QStringLiteral("Företag");
    case CompanyKind::privateCompany:
        return QStringLiteral("Privat");
    case CompanyKind::authority:
        return QStringLiteral("Tillsyn");
    }
    // Reached only by a value outside the enumeration; the switch has no default.
    return QString();
}

bool isPrivateCompanyId(const QString& id) {
    const QString lower = id.toLower();
    // The second test matters for ids such as "priv-12", which lack the full word "privat".
    return lower.contains(QLatin1String("privat")) || lower.startsWith(QLatin1String("priv-"));
}

bool isAuthorityCompanyId(const QString& id) {
    return id.toLower().contains(QLatin1String("myndighet"));
}

CompanyKind companyKindOf(const QString& id) {
    if (isPrivateCompanyId(id))
        return CompanyKind::privateCompany;
    return isAuthorityCompanyId(id) ? CompanyKind::authority : CompanyKind::business;
}

QString normalizeCompanyIdForCategory(const QString& id, CompanyKind kind) {
    const QString normalized = id.trimmed().toLower();
    // An empty id stays empty and does not become a bare "myndighet_" or "privat_".
    if (normalized.isEmpty())
        return normalized;
    // The marker is added once: "nacka" becomes "myndighet_nacka", and an id that already holds
    // the word is left as it is.
    if (kind == CompanyKind::authority && !normalized.contains(QLatin1String("myndighet")))
        return QStringLiteral("myndighet_") + normalized;
    // Looks for the whole word only, so "priv-12" becomes "privat_priv-12" although
    // isPrivateCompanyId() would accept it unmarked.
    if (kind == CompanyKind::privateCompany && !normalized.contains(QLatin1String("privat")))
        return QStringLiteral("privat_") + normalized;
    return normalized;
}

QList<CompanyRecord> masterCompanies(QList<CompanyRecord> companies) {
    companies.removeIf(
        [](const CompanyRecord& company) { return company.id == QLatin1String("master_admin"); });
    // Stable, so companies whose names differ only in case keep the order they came in.
    std::stable_sort(companies.begin(), companies.end(), [](const CompanyRecord& a, const CompanyRecord& b) {
        return a.name.toLower() < b.name.toLower();
    });
    return companies;
}

QList<CompanyRecord> filteredCompanies(const QList<CompanyRecord>& companies, CompanyKind filter,
                                       const QString& search) {
    // A search of spaces alone trims to nothing and then lets all companies of the kind through.
    const QString query = search.trimmed().toLower();
    QList<CompanyRecord> shown;
    for (const CompanyRecord& company : companies)
        if (companyKindOf(company.id) == filter &&
            (query.isEmpty() || company.name.toLower().contains(query) ||
             company.id.toLower().contains(query)))
            shown.append(company);
    return shown;
}

MasterSelection settleSelection(const QList<CompanyRecord>& companies, CompanyKind filter,
                                const QString& search, const std::optional<CompanyRecord>& current,
                                const std::optional<QString>& selectCompanyId) {
    QList<CompanyRecord> shown = filteredCompanies(companies, filter, search);
    std::optional<CompanyRecord> target;
    if (selectCompanyId) {
        const auto byId = [&](const CompanyRecord& company) { return company.id == *selectCompanyId; };
        if (const auto found = std::ranges::find_if(shown, byId); found != shown.end()) {
            // Takes the record from the loaded list, so the selection carries its current name and
            // original account.
            target = *found;
        } else if (const auto anywhere = std::ranges::find_if(companies, byId); anywhere != companies.end()) {
            // The asked company exists but is hidden by the filter or the search. With the filter
            // on business and "myndighet_nacka" asked for, the filter turns to authority; when
            // only the search hides it, the filter stays and it is selected all the same.
            target = *anywhere;
            if (companyKindOf(target->id) != filter) {
                filter = companyKindOf(target->id);
                shown = filteredCompanies(companies, filter, search);
            }
        }
    }
    if (target && companyKindOf(target->id) == filter)
        return {filter, target};
    // The current selection counts in its reloaded form, and not at all once it is gone.
    if (current) {
        // Looks in the whole list and not in the shown one, so typing a search that hides the
        // current company does not drop the selection.
        const auto kept =
            std::ranges::find_if(companies, [&](const CompanyRecord& c) { return c.id == current->id; });
        if (kept != companies.end() && companyKindOf(kept->id) == filter)
            return {filter, *kept};
    }
    // Nothing shown means no selection, and the caller has to clear its details.
    return {filter, shown.isEmpty() ? std::nullopt : std::optional(shown.first())};
}

QStringList adminRoleNamesFor(CompanyKind kind) {
    // A plain "admin" counts for each kind; private companies and authorities add their own role
    // to it.
    QStringList names{QStringLiteral("admin")};
    if (kind == CompanyKind::privateCompany)
        names.append(QStringLiteral("privatkund"));
    else if (kind == CompanyKind::authority)
        names.append(QStringLiteral("myndighet"));
    return names;
}

Role adminRoleFor(CompanyKind kind) {
    switch (kind) {
    case CompanyKind::privateCompany:
        return Role::privatkund;
    case CompanyKind::authority:
        return Role::myndighet;
    case CompanyKind::business:
        break;
    }
    return Role::admin;
}

QList<AuthUserRecord> companyAdmins(const QList<AuthUserRecord>& users, CompanyKind kind,
                                    const QString& masterAddress) {
    const QStringList roles = adminRoleNamesFor(kind);
    QList<AuthUserRecord> admins;
    // The user's address is lower-cased here but masterAddress is not, so it must arrive in lower
    // case or the master would be listed.
    for (const AuthUserRecord& user : users)
        if (roles.contains(user.roleName().toLower()) && user.email().toLower() != masterAddress)
            admins.append(user);
    const auto nameOf = [](const AuthUserRecord& user) {
        return user.displayName() ? *user.displayName() : user.email();
    };
    std::stable_sort(admins.begin(), admins.end(),
                     [&](const AuthUserRecord& a, const AuthUserRecord& b) { return nameOf(a) < nameOf(b); });
    return admins;
}

QString companyNameError(const QString& name) {
    return name.trimmed().size() < 3 ? QStringLiteral("Minst 3 tecken krävs") : QString();
}

QString companyIdError(const QString& id) {
    const QString trimmed = id.trimmed();
    // Length is tested first, so an empty id gets this message and not the one about characters.
    if (trimmed.size() < 3)
        return QStringLiteral("Minst 3 tecken");
    // Tested before any lower-casing: "mitt_bolag" passes, "Mitt_Bolag" does not.
    static const QRegularExpression allowed(QStringLiteral("^[a-z0-9_-]+$"));
    return allowed.match(trimmed).hasMatch() ? QString()
                                             : QStringLiteral("Endast a-z, 0-9, - och _ är tillåtna");
}

QString adminEmailError(const QString& email) {
    const QString value = email.trimmed().toLower();
    if (value.isEmpty())
        return QStringLiteral("E-post krävs");
    // Asks only for one @ with text on both sides and no white space, so "a@b" passes.
    static const QRegularExpression shape(QStringLiteral("^[^\\s@]+@[^\\s@]+$"));
    return shape.match(value).hasMatch() ? QString() : QStringLiteral("Ogiltig e-postadress");
}

} // namespace vemlok
