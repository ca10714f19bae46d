#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

namespace vemlok::test {

struct Company {
    QString id;
    QString name;
};

struct Account {
    QString userId;
    QString email;
    QString password;
    QString displayName;
    QString roleName;
    QString companyId;
    QStringList permittedCompanyIds;
    QStringList permittedPropertyIds;
};

// The companies and user accounts the fake backend knows. Reached with FakeBackend::state<AccountsState>().
class AccountsState final {
public:
    // Adds a company; an empty id becomes "company-<n>".
    Company addCompany(Company company);
    // Adds an account; an empty user id becomes "user-<n>". Throws std::invalid_argument when the e-mail
    // address (compared without regard to case) is taken.
    Account addAccount(Account account);

    // Changes the account in place; none when there is no such account.
    std::optional<Account> updateAccount(const QString& userId, const std::function<void(Account&)>& change);
    bool removeAccount(const QString& userId);

    std::optional<Company> company(const QString& id) const;
    QList<Company> companies() const;
    std::optional<Account> account(const QString& userId) const;
    std::optional<Account> accountByEmail(const QString& email) const;
    QList<Account> accounts() const;

private:
    QString nextId(const QString& prefix);
    const Account* findByEmail(const QString& email) const;

    mutable std::mutex m_mutex;
    QList<Company> m_companies;
    QList<Account> m_accounts;
    int m_lastId = 0;
};

} // namespace vemlok::test
