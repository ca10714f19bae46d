#pragma once

#include "shared/rbac/rbac.h"
#include "shared/services/company/company_store.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vemlok {

class AuthUserRecord;

// The kind of a company, read from its id alone; also the filter of the master's company list.
enum class CompanyKind { business, privateCompany, authority };

inline constexpr std::array allCompanyKinds{CompanyKind::business, CompanyKind::privateCompany,
                                            CompanyKind::authority};

QString companyKindLabel(CompanyKind kind);
// "privat" anywhere or "priv-" first, in any case.
bool isPrivateCompanyId(const QString& id);
// "myndighet" anywhere, in any case.
bool isAuthorityCompanyId(const QString& id);
// Private wins over authority.
CompanyKind companyKindOf(const QString& id);

// The id a new company of the kind gets: trimmed, lower-cased and marked as its kind.
QString normalizeCompanyIdForCategory(const QString& id, CompanyKind kind);

// The companies the master lists: without "master_admin", by name lower-cased.
QList<CompanyRecord> masterCompanies(QList<CompanyRecord> companies);
// The companies of the kind whose name or id holds the search text.
QList<CompanyRecord> filteredCompanies(const QList<CompanyRecord>& companies, CompanyKind filter,
                                       const QString& search);

struct MasterSelection final {
    CompanyKind filter;
    std::optional<CompanyRecord> company;
};

// Settles the selection after a load, a filter change or a search: the asked company (switching the
// filter to its kind), else the current one when it is of the filter's kind, else the first shown.
MasterSelection settleSelection(const QList<CompanyRecord>& companies, CompanyKind filter,
                                const QString& search, const std::optional<CompanyRecord>& current,
                                const std::optional<QString>& selectCompanyId);

// The role names that count as the company's administrators, lower-cased.
QStringList adminRoleNamesFor(CompanyKind kind);
// The role a new administrator of the company gets.
Role adminRoleFor(CompanyKind kind);
// The company's administrators among its users, without the master, by name (or e-mail).
QList<AuthUserRecord> companyAdmins(const QList<AuthUserRecord>& users, CompanyKind kind,
                                    const QString& masterAddress);

// Checks of the master's forms: the message, or an empty text when the value passes.
QString companyNameError(const QString& name);
QString companyIdError(const QString& id);
QString adminEmailError(const QString& email);

} // namespace vemlok
