/*
 * Holds the state shared by the console's sections and announces changes to it through signals.
 * Access questions are answered afresh from the container's RBAC context and session, while users,
 * original administrators and inventory are kept from the last load or set call. loadUsers fills
 * the user list and the original administrator map together, and mayChangeSignIn, isOriginalAdmin
 * and createUser's check of its own result rest on them. createUser ends with such a reload,
 * because a create without an answer can be settled by what the list then shows.
 */
#include "presentation/features/admin/users/admin_console.h"

#include "core/async/background.h"
#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/log/log.h"
#include "core/network/api_error.h"
#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "presentation/features/admin/users/admin_console_rules.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/outliving_work.h"
#include "shared/config/master_admin_email.h"
#include "shared/rbac/role_ceiling.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/company/company_store.h"
#include "shared/services/network/commit_api_dio.h"
#include "shared/services/network/write_path.h"

#include <algorithm>

namespace vemlok {

// The first selected company comes from allowedCompanyIds(), which reads m_container, so that
// member has to be initialised before m_selectedCompanyId. Taking first() is sound because the
// rule falls back to a stub id instead of returning an empty list. The master address is
// lower-cased here since consoleUsers compares it with lower-cased e-mails.
AdminConsole::AdminConsole(ProviderContainer& container, QObject* parent)
    : QObject(parent)
    , m_container(container)
    , m_userStore(std::make_shared<AuthUserStore>(createCommitApiClient(container, companyStoreTimeouts)))
    , m_companyStore(std::make_shared<CompanyStore>(createCommitApiClient(container, companyStoreTimeouts),
                                                    container.read(preferenceStoreProvider)))
    , m_masterAddress(masterAdminEmail().toLower())
    , m_selectedCompanyId(allowedCompanyIds().first()) {}

AdminConsole::~AdminConsole() = default;

QStringList AdminConsole::allowedCompanyIds() const {
    return vemlok::allowedCompanyIds(*m_container.read(rbacProvider));
}

QString AdminConsole::targetCompanyId() const {
    return vemlok::targetCompanyId(*m_container.read(rbacProvider));
}

// Choosing the company already selected emits nothing, so listeners hear of real changes alone.
void AdminConsole::selectCompany(const QString& companyId) {
    if (companyId == m_selectedCompanyId)
        return;
    m_selectedCompanyId = companyId;
    emit selectedCompanyChanged();
}

QList<AuthUserRecord> AdminConsole::shownUsers() const {
    return consoleUsers(m_users, allowedCompanyIds(), m_masterAddress);
}

// Iterating a QHash visits its values, so this searches the administrators' user ids and not the
// company ids that are the keys.
bool AdminConsole::isOriginalAdmin(const QString& userId) const {
    return std::ranges::find(m_originalAdminByCompany, userId) != m_originalAdminByCompany.cend();
}

bool AdminConsole::isSignedInUser(const QString& userId) const {
    const AuthSessionPtr session = m_container.read(authSessionProvider);
    return session && session->userId() == userId;
}

RbacContext AdminConsole::granter() const {
    return *m_container.read(rbacProvider);
}

bool AdminConsole::mayManage(const AuthUserRecord& user) const {
    return mayManageAccount(granter(), user.access());
}

// The map yields an empty string for a company that names no original administrator. Without the
// isEmpty check a signed-out caller, whose id is also empty, would match such a company.
bool AdminConsole::mayChangeSignIn(const AuthUserRecord& user) const {
    const AuthSessionPtr session = m_container.read(authSessionProvider);
    const QString userId = session ? session->userId().trimmed() : QString();
    return !userId.isEmpty() && m_originalAdminByCompany.value(user.companyId()) == userId && mayManage(user);
}

// The lists replaced may be the last copies of thousands of records.
void AdminConsole::setInventory(QList<PropertyWebsiteRecord> records) {
    // The exchange puts the new list in place before the signal, so a slot that reads inventory()
    // sees the new records, while the old list goes to releaseInBackground.
    releaseInBackground(std::exchange(m_inventory, std::move(records)));
    emit inventoryChanged();
}

void AdminConsole::setUnits(QList<UnitInventoryRecordModel> units) {
    releaseInBackground(std::exchange(m_units, std::move(units)));
    emit inventoryChanged();
}

BoundTask<void> AdminConsole::loadUsers() {
    // The coroutine holds its own references to both stores while it is suspended.
    const auto userStore = m_userStore;
    const auto companyStore = m_companyStore;
    QList<AuthUserRecord> users;
    QList<CompanyRecord> companies;
    try {
        auto loadingUsers = userStore->loadUsers();
        users = co_await std::move(loadingUsers);
        // Results gather in locals until both requests have succeeded. If listing the companies
        // fails after the users arrived, the old users and the old administrator map stay
        // together.
        auto listing = companyStore->listCompanies();
        companies = co_await std::move(listing);
    } catch (const std::exception&) {
        // The flag is set before the signal, so that a slot can tell a failed load from an empty
        // list. The exception then goes on to the caller.
        m_usersLoadFailed = true;
        emit usersChanged();
        throw;
    }
    // From here on nothing awaits, so the map, the users and the flag change in one go before
    // usersChanged is emitted.
    m_originalAdminByCompany.clear();
    for (const CompanyRecord& company : companies)
        if (company.originalAdminUserId && !company.originalAdminUserId->isEmpty())
            m_originalAdminByCompany.insert(company.id, *company.originalAdminUserId);
    m_users = std::move(users);
    m_usersLoadFailed = false;
    emit usersChanged();
}

bool AdminConsole::lists(const NewUser& user) const {
    return std::ranges::any_of(m_users, [&user](const AuthUserRecord& listed) {
        return listed.email() == user.email && listed.companyId() == user.companyId;
    });
}

BoundTask<void> AdminConsole::createUser(NewUser user, const QWidget* starter) {
    const auto store = m_userStore;
    // Noted before the request is sent, because it decides how a 409 is read below: after an
    // earlier unanswered attempt, the address may be taken by that very attempt.
    const bool earlierUnanswered = m_unconfirmedEmails.contains(user.email);
    bool unanswered = false;
    std::exception_ptr conflict;
    try {
        auto creating = outlivingWork<AuthUserRecord>(starter, store->createUser(user, granter()),
                                                      friendlyCreateUserError);
        co_await std::move(creating);
    } catch (const WriteOutcomeUnknown&) {
        // Neither the answer nor the account could be read: the list read again tells.
        unanswered = true;
    } catch (const ApiError& error) {
        // A 409 with no unanswered attempt behind it is a plain refusal and leaves at once,
        // without a reload. Otherwise the exception is kept until the list has been read.
        if (error.statusCode() != 409 || !earlierUnanswered)
            throw;
        conflict = std::current_exception();
    }
    // A failed reload must not turn a successful create into an error. The check below then works
    // on the list loaded earlier.
    try {
        auto reloading = loadUsers();
        co_await std::move(reloading);
    } catch (const std::exception& error) {
        logNamed(QStringLiteral("AdminUsers"),
                 QStringLiteral("reload_after_save_failed error=") + failureText(error));
    }
    // An answered create counts without looking at the list. Example: the first attempt times out
    // and the list lacks the user, so the address is remembered; the second gets 409, and if the
    // reloaded list now shows that address in that company, the call succeeds.
    const bool created = (!unanswered && !conflict) || lists(user);
    if (created) {
        m_unconfirmedEmails.remove(user.email);
        co_return;
    }
    // The address stays remembered after this rethrow, so a further attempt that gets 409 is
    // checked against the list again.
    if (conflict)
        std::rethrow_exception(conflict);
    m_unconfirmedEmails.insert(user.email);
    throw UserCreationUnconfirmed();
}

} // namespace vemlok
