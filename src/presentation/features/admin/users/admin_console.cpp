#include "presentation/features/admin/users/admin_console.h"

#include "core/async/background.h"
#include "core/async/task.h"
#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "presentation/features/admin/users/admin_console_rules.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "shared/config/master_admin_email.h"
#include "shared/services/auth/auth_provider.h"
#include "shared/services/company/company_store.h"
#include "shared/services/network/commit_api_dio.h"

#include <QPointer>

namespace vemlok {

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

void AdminConsole::selectCompany(const QString& companyId) {
    if (companyId == m_selectedCompanyId)
        return;
    m_selectedCompanyId = companyId;
    emit selectedCompanyChanged();
}

QList<AuthUserRecord> AdminConsole::shownUsers() const {
    return consoleUsers(m_users, allowedCompanyIds(), m_masterAddress);
}

bool AdminConsole::isOriginalAccount() const {
    const AuthSessionPtr session = m_container.read(authSessionProvider);
    const QString userId = session ? session->userId().trimmed() : QString();
    return !userId.isEmpty() && m_originalAdminUserId && userId == *m_originalAdminUserId;
}

// The lists replaced may be the last copies of thousands of records.
void AdminConsole::setInventory(QList<PropertyWebsiteRecord> records) {
    releaseInBackground(std::exchange(m_inventory, std::move(records)));
    emit inventoryChanged();
}

void AdminConsole::setUnits(QList<UnitInventoryRecordModel> units) {
    releaseInBackground(std::exchange(m_units, std::move(units)));
    emit inventoryChanged();
}

Task<void> AdminConsole::loadUsers() {
    const QPointer<AdminConsole> self(this);
    const auto userStore = m_userStore;
    const auto companyStore = m_companyStore;
    auto loadingUsers = userStore->loadUsers();
    QList<AuthUserRecord> users = co_await std::move(loadingUsers);
    auto listing = companyStore->listCompanies();
    const QList<CompanyRecord> companies = co_await std::move(listing);
    if (!self)
        co_return;
    const QString target = targetCompanyId();
    m_originalAdminUserId.reset();
    for (const CompanyRecord& company : companies)
        if (company.id == target) {
            m_originalAdminUserId = company.originalAdminUserId;
            break;
        }
    m_users = std::move(users);
    emit usersChanged();
}

} // namespace vemlok
