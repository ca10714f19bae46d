#pragma once

#include "core/providers/future_provider.h"
#include "core/providers/provider.h"
#include "shared/rbac/rbac.h"
#include "shared/services/company/company_store.h"

#include <QList>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

namespace vemlok {

class ProviderContainer;
class WidgetRef;

namespace authority {

// Whether the company may be offered to an authority at all: no demonstration, authority, private or
// master company.
bool isVisibleForAuthority(const CompanyRecord& company);
// The offered companies, in list order, whose "<name> <id>" holds the query (letter case aside).
QList<CompanyRecord> visibleAuthorityCompanies(const QList<CompanyRecord>& companies, const QString& query);
// Whether the user may open the company's compliance view: one of the companies the user acts for.
bool mayInspect(const RbacContext& context, const CompanyRecord& company);
// Makes the company active; false when it was active already. Clears the selected property and unit.
bool switchCompany(ProviderContainer& container, const CompanyRecord& company);
// The snack bar after a tap.
QString switchMessage(const CompanyRecord& company, bool switched);

class CompanyListModel;

} // namespace authority

// The company store of the authority view, with its own client.
extern const Provider<std::shared_ptr<CompanyStore>> authorityCompanyStoreProvider;
// The company list by name (code-unit order); loaded anew each time the view opens.
extern const FutureProvider<QList<CompanyRecord>> authorityCompanyListProvider;

// "/authority": a supervising authority picks the company to inspect and opens its compliance view.
class ExportsAuthorityScreen final : public QWidget {
public:
    explicit ExportsAuthorityScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~ExportsAuthorityScreen() override;

    // Loads the list again (F5).
    void refresh();

private:
    void render();
    void open(const CompanyRecord& company);

    ProviderContainer& m_container;
    std::unique_ptr<WidgetRef> m_ref;
    QLineEdit* m_search;
    QStackedWidget* m_states;
    QLabel* m_message;
    QLabel* m_detail;
    QListView* m_list;
    authority::CompanyListModel* m_model;
    QString m_query;
};

} // namespace vemlok
