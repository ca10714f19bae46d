#pragma once

#include "presentation/features/admin/master/master_admin_rules.h"
#include "shared/services/auth/user_records.h"
#include "shared/services/company/company_store.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QButtonGroup;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace vemlok {

class ActionRowList;
class PasswordFormField;
class ProgressCircle;
class ProviderContainer;
class TextField;
template <typename T>
class BoundTask;
template <typename T>
class Task;

// "/admin/master": the master administrator's companies, their administrators and original
// accounts, the creation and deletion of companies, the way to the global quick commands and the
// sign-out. The company pane stands beside the details above 900 pixels, above them below that.
class MasterAdminScreen final : public QWidget {
    Q_OBJECT

public:
    explicit MasterAdminScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~MasterAdminScreen() override;

    // Whether a load of companies or administrators runs.
    bool isLoading() const { return m_loadingCompanies || m_loadingAdmins; }
    // Opens the global quick commands as a page over this one; back returns here.
    void openQuickCommands();

signals:
    void loadFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeAppBar();
    QWidget* makeCompanyPane();
    QWidget* makeDetailPane();
    void placePanes();
    void render();
    void renderCompanies();
    void renderDetail();
    void syncSelection(std::optional<QString> selectCompanyId = std::nullopt);

    BoundTask<void> loadCompanies(std::optional<QString> selectCompanyId = std::nullopt);
    BoundTask<void> loadAdmins(std::optional<CompanyRecord> company = std::nullopt);
    BoundTask<void> promptCreateCompany();
    BoundTask<void> createAdmin();
    BoundTask<void> promptPasswordReset(AuthUserRecord user);
    BoundTask<void> setOriginalAdmin(AuthUserRecord user);
    BoundTask<void> removeAdmin(AuthUserRecord user);
    BoundTask<void> confirmDeleteCompany(CompanyRecord company);
    // One backend step with its busy mark: the work, on success the reload, then the message and
    // the end of the mark, each only while the screen is shown.
    struct Operation {
        std::function<Task<void>()> work;
        std::function<Task<void>()> reload;
        QString success;
        QString failurePrefix;
        std::function<void()> finish;
    };
    BoundTask<void> runOperation(Operation operation);
    void showMessage(const QString& text);
    void finishLoad();

    ProviderContainer& m_container;
    std::shared_ptr<CompanyStore> m_companyStore;
    std::shared_ptr<AuthUserStore> m_userStore;
    QString m_masterAddress;

    QList<CompanyRecord> m_companies;
    // Counts the loads of the company list begun; only the last one's answer is taken.
    quint64 m_companyLoads = 0;
    QList<CompanyRecord> m_shownCompanies;
    std::optional<CompanyRecord> m_selected;
    QList<AuthUserRecord> m_admins;
    CompanyKind m_filter = CompanyKind::business;
    QString m_search;
    bool m_loadingCompanies = true;
    bool m_loadingAdmins = false;
    bool m_creatingCompany = false;
    bool m_creatingAdmin = false;
    std::optional<QString> m_deletingCompany;
    std::optional<QString> m_changingPassword;
    std::optional<QString> m_removingUser;
    std::optional<bool> m_wide; // none until the panes are first placed

    QStackedWidget* m_pages = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_loadingView = nullptr;
    QWidget* m_emptyView = nullptr;
    QPushButton* m_emptyCreate = nullptr;
    QScrollArea* m_panesScroll = nullptr;
    QWidget* m_panes = nullptr;
    QBoxLayout* m_panesLayout = nullptr;
    QWidget* m_companyPane = nullptr;
    QScrollArea* m_detailScroll = nullptr;
    QWidget* m_detail = nullptr;

    QToolButton* m_createCompany = nullptr;
    QButtonGroup* m_filterButtons = nullptr;
    TextField* m_searchField = nullptr;
    ActionRowList* m_companyList = nullptr;
    QLabel* m_noCompanies = nullptr;

    QWidget* m_noSelection = nullptr;
    QWidget* m_selectionCards = nullptr;
    QLabel* m_companyName = nullptr;
    QLabel* m_companyId = nullptr;
    QLabel* m_originalAccount = nullptr;
    QPushButton* m_deleteCompany = nullptr;
    TextField* m_adminEmail = nullptr;
    TextField* m_adminName = nullptr;
    PasswordFormField* m_adminPassword = nullptr;
    QPushButton* m_saveAdmin = nullptr;
    QLabel* m_adminNote = nullptr;
    ProgressCircle* m_adminsBusy = nullptr;
    QToolButton* m_refreshAdmins = nullptr;
    QLabel* m_noAdmins = nullptr;
    ActionRowList* m_adminList = nullptr;
};

} // namespace vemlok
