#pragma once

#include "shared/services/auth/user_records.h"
#include "shared/services/property/property_models.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

class QWidget;

namespace vemlok {

class CompanyStore;
class ProviderContainer;
template <typename T>
class BoundTask;
template <typename T>
class Task;

// What the sections of the administration console share: the companies it acts for, the users,
// each company's original administrator, the inventory of the last reload and the console's
// own user and company clients. It lives as long as the console.
class AdminConsole final : public QObject {
    Q_OBJECT

public:
    AdminConsole(ProviderContainer& container, QObject* parent = nullptr);
    ~AdminConsole() override;

    ProviderContainer& container() const { return m_container; }
    AuthUserStore& userStore() const { return *m_userStore; }
    CompanyStore& companyStore() const { return *m_companyStore; }

    // Computed from the access context of this moment.
    QStringList allowedCompanyIds() const;
    QString targetCompanyId() const;
    bool canManageMultipleCompanies() const { return allowedCompanyIds().size() > 1; }

    // The company the import sections work on; the first allowed company at first.
    const QString& selectedCompanyId() const { return m_selectedCompanyId; }
    void selectCompany(const QString& companyId);

    // Every user the backend lists, as last loaded.
    const QList<AuthUserRecord>& users() const { return m_users; }
    // The users the console lists and offers as assignees.
    QList<AuthUserRecord> shownUsers() const;
    // The master administrator's address, lower-cased: never listed, never offered.
    const QString& masterAddress() const { return m_masterAddress; }
    // Whether the user is the original administrator of any listed company.
    bool isOriginalAdmin(const QString& userId) const;
    // Whether the user is the one signed in.
    bool isSignedInUser(const QString& userId) const;
    // Whether the last load of the users failed, so that an empty list says nothing.
    bool usersLoadFailed() const { return m_usersLoadFailed; }
    // The access of the signed-in user: no user it creates, changes or deletes holds more.
    RbacContext granter() const;
    // The role of the signed-in user, the highest a new user may get.
    Role granterRole() const { return granter().role; }
    // Whether the signed-in user may change or delete the user.
    bool mayManage(const AuthUserRecord& user) const;
    // Whether the signed-in user may change the user's e-mail address or password: only the original
    // administrator of the user's own company may, lest another administrator take the account over.
    bool mayChangeSignIn(const AuthUserRecord& user) const;

    const QList<PropertyWebsiteRecord>& inventory() const { return m_inventory; }
    const QList<UnitInventoryRecordModel>& units() const { return m_units; }
    void setInventory(QList<PropertyWebsiteRecord> records);
    void setUnits(QList<UnitInventoryRecordModel> units);

    // Loads every user and each company's original administrator; failures reach the caller
    // and leave what was loaded before.
    BoundTask<void> loadUsers();
    // Creates the user, with the signed-in user's properties when that user is limited to
    // properties, then reloads the users (a failed reload is only logged). A create left
    // unanswered may still have landed: it counts as done once the list shows the address, also
    // when a later attempt with that address is refused as taken; until then it fails with
    // UserCreationUnconfirmed. A refused create that the starter can no longer tell is told in its
    // window.
    BoundTask<void> createUser(NewUser user, const QWidget* starter);

signals:
    void usersChanged();
    void selectedCompanyChanged();
    void inventoryChanged();

private:
    bool lists(const NewUser& user) const;

    ProviderContainer& m_container;
    std::shared_ptr<AuthUserStore> m_userStore;
    std::shared_ptr<CompanyStore> m_companyStore;
    QString m_masterAddress;
    QString m_selectedCompanyId;
    QList<AuthUserRecord> m_users;
    // The original administrator's user id by company id, of the companies that name one.
    QHash<QString, QString> m_originalAdminByCompany;
    bool m_usersLoadFailed = false;
    // Addresses whose create went unanswered and has not been seen in the list since.
    QSet<QString> m_unconfirmedEmails;
    QList<PropertyWebsiteRecord> m_inventory;
    QList<UnitInventoryRecordModel> m_units;
};

} // namespace vemlok
