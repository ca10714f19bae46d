/*
 * Keeps the companies and accounts in two lists behind one mutex. The public methods take the lock
 * and hand out copies, so no caller keeps a reference into a list that another thread may change.
 * The private helpers take no lock themselves and must be called with it held. Lookups walk the
 * lists from the front.
 */
#include "fake_backend/accounts_state.h"

#include <algorithm>
#include <stdexcept>

namespace vemlok::test {

Company AccountsState::addCompany(Company company) {
    std::lock_guard lock(m_mutex);
    if (company.id.isEmpty())
        company.id = nextId(QStringLiteral("company"));
    m_companies.append(company);
    return company;
}

Account AccountsState::addAccount(Account account) {
    std::lock_guard lock(m_mutex);
    // Checked under the same lock as the append, so two threads adding the same address cannot
    // both succeed.
    if (findByEmail(account.email))
        throw std::invalid_argument("AccountsState: e-mail address taken: " + account.email.toStdString());
    if (account.userId.isEmpty())
        account.userId = nextId(QStringLiteral("user"));
    m_accounts.append(account);
    return account;
}

std::optional<Account> AccountsState::updateAccount(const QString& userId,
                                                    const std::function<void(Account&)>& change) {
    std::lock_guard lock(m_mutex);
    const auto found = std::find_if(m_accounts.begin(), m_accounts.end(),
                                    [&](const Account& account) { return account.userId == userId; });
    if (found == m_accounts.end())
        return std::nullopt;
    // Runs while the mutex is held, and the mutex is not recursive: the function must not call
    // back into this AccountsState.
    change(*found);
    return *found;
}

bool AccountsState::removeAccount(const QString& userId) {
    std::lock_guard lock(m_mutex);
    return m_accounts.removeIf([&](const Account& account) { return account.userId == userId; }) > 0;
}

std::optional<Company> AccountsState::company(const QString& id) const {
    std::lock_guard lock(m_mutex);
    const auto found = std::find_if(m_companies.cbegin(), m_companies.cend(),
                                    [&](const Company& company) { return company.id == id; });
    return found == m_companies.cend() ? std::nullopt : std::optional(*found);
}

QList<Company> AccountsState::companies() const {
    std::lock_guard lock(m_mutex);
    return m_companies;
}

std::optional<Account> AccountsState::account(const QString& userId) const {
    std::lock_guard lock(m_mutex);
    const auto found = std::find_if(m_accounts.cbegin(), m_accounts.cend(),
                                    [&](const Account& account) { return account.userId == userId; });
    return found == m_accounts.cend() ? std::nullopt : std::optional(*found);
}

std::optional<Account> AccountsState::accountByEmail(const QString& email) const {
    std::lock_guard lock(m_mutex);
    const Account* found = findByEmail(email);
    // The pointer leads into m_accounts, so the account is copied before the lock is released.
    return found ? std::optional(*found) : std::nullopt;
}

QList<Account> AccountsState::accounts() const {
    std::lock_guard lock(m_mutex);
    return m_accounts;
}

QString AccountsState::nextId(const QString& prefix) {
    // Companies and users share the counter: a first company gets "company-1" and a user added
    // next gets "user-2".
    return prefix + u'-' + QString::number(++m_lastId);
}

const Account* AccountsState::findByEmail(const QString& email) const {
    for (const Account& account : m_accounts)
        if (account.email.compare(email, Qt::CaseInsensitive) == 0)
            return &account;
    return nullptr;
}

} // namespace vemlok::test
