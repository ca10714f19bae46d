#pragma once

#include "core/providers/future_provider.h"
#include "domain/entities/data_stats.h"
#include "presentation/features/compliance/compliance_entry.h"
#include "presentation/features/compliance/compliance_screen_rules.h"

#include <QPointer>
#include <QRgb>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace vemlok {

class ComplianceSaveStep;
class ProviderContainer;
class WidgetRef;
struct ComplianceActionEnv;
template <typename T>
class BoundTask;
template <typename T>
class Task;

namespace compliance {
class ComplianceFilterBlock;
class LazyCardColumn;
} // namespace compliance

// The statistics of the active company (the first company in scope when none is active).
extern const FutureProvider<DataStats> complianceDataStatsProvider;

// The page at "/compliance": the company-wide checks and every visible property's checks as
// cards, with filters, counters, the next due checks and the reports. A private customer sees only
// the checks of the one property the account is tied to.
class ComplianceScreen final : public QWidget {
public:
    explicit ComplianceScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~ComplianceScreen() override;

    // The report makers, set by the reports; unset, their buttons do nothing.
    using ReportHook =
        std::function<Task<void>(ComplianceScreen& screen, QList<PropertyComplianceModel> models)>;
    using MiljobyggnadReportHook = std::function<Task<void>(
        ComplianceScreen& screen, PropertyComplianceModel model, QList<ComplianceEntry> companyWideEntries)>;
    ReportHook createComplianceSummary;
    ReportHook createEvidencePackage;
    MiljobyggnadReportHook exportMiljobyggnadReport;

    // The busy flags of the reports: set while one runs, so its button cannot start it again.
    void setCreatingSummary(bool busy);
    void setCreatingEvidence(bool busy);
    void setExportingMiljobyggnad(bool busy);
    bool creatingSummary() const { return m_creatingSummary; }
    bool creatingEvidence() const { return m_creatingEvidence; }
    bool exportingMiljobyggnad() const { return m_exportingMiljobyggnad; }

    // The properties followed for Miljöbyggnad; none until loaded (every property is followed).
    const std::optional<QStringList>& miljobyggnadPropertyIds() const { return m_miljobyggnadIds; }
    bool isMiljobyggnadProperty(const QString& fingerprint) const;

    // Reloads the records and the statistics.
    BoundTask<void> handleRefresh();

private:
    void scheduleRender();
    void render();
    void renderList();
    BoundTask<void> renderListInBackground();
    void showList(const ComplianceCardList& list);
    void renderPrivate(const QList<PropertyComplianceModel>& models);
    struct OverviewFacts;
    BoundTask<void> renderOverview(QList<PropertyComplianceModel> models, ComplianceRoleFlags flags);
    void showOverview(const QList<PropertyComplianceModel>& models, const ComplianceRoleFlags& flags,
                      const OverviewFacts& facts);
    BoundTask<void> showIndexRebuild(QPointer<QWidget> card, bool authority);
    void startBackgroundWork(const QList<PropertyComplianceModel>& models, const QString& companyId);
    // Says so when something moved and the screen is still shown.
    BoundTask<void> moveCompanyWideMbidEntries(QString companyId, QList<PropertyComplianceModel> models);
    QWidget* makeCard(qsizetype index, QWidget* parent);
    ComplianceActionEnv env();
    // Runs the action on the company's company-wide record, made when the company has none.
    void onCompanyWideRecord(const QString& companyId, std::function<void(PropertyWebsiteRecord)> action,
                             bool onlyWhileShown);
    BoundTask<void> loadMiljobyggnadSelection(QString companyId);
    BoundTask<void> pickMiljobyggnadProperties(QList<PropertyComplianceModel> properties, QString companyId);
    BoundTask<void> runReport(bool& flag, std::function<Task<void>()> report);

    ProviderContainer& m_container;
    std::unique_ptr<WidgetRef> m_ref;
    // One for the visit, so that saves of one record take turns and build on each other.
    std::shared_ptr<ComplianceSaveStep> m_saveStep;
    QStackedWidget* m_stack;
    QLabel* m_status;
    QWidget* m_loading;
    QScrollArea* m_page;
    QScrollArea* m_privatePage;
    // Above the page while the backend could not give the records and the saved copy shows.
    QLabel* m_savedCopyNotice;
    QWidget* m_summary;
    QWidget* m_overview;
    compliance::ComplianceFilterBlock* m_filters;
    compliance::LazyCardColumn* m_cards;
    QWidget* m_emptyCard;
    QWidget* m_timeline;
    QWidget* m_admin;
    QWidget* m_private = nullptr;

    // What the cards of the column show, by index.
    struct CardItem;
    std::vector<CardItem> m_cardItems;
    QList<PropertyComplianceModel> m_models;
    QString m_companyId;
    ComplianceRoleFlags m_flags;
    bool m_sessionPresent = false;
    // Open tiles by record fingerprint and entry id, so a reload never opens another entry.
    QSet<QString> m_openTiles;
    std::optional<QStringList> m_miljobyggnadIds;
    bool m_miljobyggnadSelectionRequested = false;
    bool m_mbidNormalizationStarted = false;
    bool m_greenLoanWarmStarted = false;
    bool m_creatingSummary = false;
    bool m_creatingEvidence = false;
    bool m_exportingMiljobyggnad = false;
    bool m_renderQueued = false;

    // What a section shows, so that it is made again only when that changed.
    template <typename Key>
    class Shown final {
    public:
        bool changes(const Key& key) {
            if (m_key == key)
                return false;
            m_key = key;
            return true;
        }

    private:
        std::optional<Key> m_key;
    };
    Shown<std::tuple<ComplianceSummaryCounts, QRgb, bool>> m_shownSummary;
    Shown<std::tuple<QString, bool, bool, QString, QString>> m_shownOverview;
    Shown<QStringList> m_shownTimeline;
    Shown<std::pair<bool, bool>> m_shownAdmin;
    QList<PropertyComplianceModel> m_overviewModels;
    quint64 m_overviewPass = 0;
    quint64 m_listPass = 0;
};

} // namespace vemlok
