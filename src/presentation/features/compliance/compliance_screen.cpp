/*
 * Shows a company's compliance entries as cards with filters, an overview, a timeline and admin
 * actions, or as one private page for a single property. A change in a listened provider queues
 * one render, which picks the loading, error, private or full page. For the full page, workers
 * count the overview and filter the list, and pass numbers drop results that a newer render has
 * overtaken. showList compares the cards with the previous ones and hands them to a lazy column,
 * which calls back to makeCard. Card callbacks start entry actions that share one save step, whose
 * saves invalidate the providers and so lead to the next render.
 */
#include "presentation/features/compliance/compliance_screen.h"

#include "core/async/background.h"
#include "core/async/bound_task.h"
#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/log/log.h"
#include "core/prefs/preference_store_provider.h"
#include "core/providers/provider_container.h"
#include "core/providers/widget_ref.h"
#include "data/repositories/repository_providers.h"
#include "data/services/service_providers.h"
#include "domain/repositories/data_stats_service.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/features/compliance/compliance_cards.h"
#include "presentation/features/compliance/compliance_entry_actions.h"
#include "presentation/features/compliance/compliance_entry_editor.h"
#include "presentation/features/compliance/compliance_save_step.h"
#include "presentation/features/compliance/compliance_sections.h"
#include "presentation/features/compliance/green_loan_check.h"
#include "presentation/features/compliance/lazy_card_column.h"
#include "presentation/features/compliance/miljobyggnad_dialogs.h"
#include "presentation/features/compliance/miljobyggnad_rules.h"
#include "presentation/features/search/search_screen_rules.h"
#include "presentation/providers/company_names_provider.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/providers/session_context.h"
#include "presentation/theming/branding_controller.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/replace_widget.h"
#include "presentation/widgets/scaffold_with_nav_rules.h"
#include "presentation/widgets/sign_out.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_label.h"
#include "shared/config/server_config.h"
#include "shared/services/prefs/system_prefs.h"
#include "shared/services/property/property_inventory_store.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include <nlohmann/json.hpp>

using namespace std::chrono_literals;

namespace vemlok {

const FutureProvider<DataStats> complianceDataStatsProvider =
    FutureProvider<DataStats>(QStringLiteral("complianceDataStatsProvider"), [](Ref& ref) -> Task<DataStats> {
        // Watched, not just read, so that a change of user or active company fetches the numbers
        // again.
        const RbacContextPtr context = ref.watch(rbacProvider);
        const auto service = ref.read(dataStatsServiceProvider);
        QString companyId = context ? context->companyId : QString();
        // Without an active company the first non-empty id of the user's companies is taken: with
        // the ids "" and "c7" the scope becomes "c7".
        if (companyId.isEmpty() && context)
            for (const QString& id : context->companyIds)
                if (!id.isEmpty()) {
                    companyId = id;
                    break;
                }
        companyId = companyId.trimmed();
        // Made before the co_await: this compiler destroys a temporary of a conditional expression
        // inside an awaited expression twice.
        std::optional<QString> scope;
        // A blank id leaves the scope unset instead of asking for a company with an empty name.
        if (!companyId.isEmpty())
            scope = companyId;
        co_return co_await service->getStats(std::move(scope));
    });

// What a worker counts for renderOverview. It holds plain values and no widgets, since Qt widgets
// may be touched only on the GUI thread.
struct ComplianceScreen::OverviewFacts {
    ComplianceSummaryCounts counts;
    QList<ComplianceTimelineEntry> timeline;
    QString miljobyggnadLine;
};

// Everything one card is made from. showList keeps these in m_cardItems, both to see at the next
// pass what changed and to let makeCard build a card later.
struct ComplianceScreen::CardItem {
    compliance::ComplianceCardData data;
    // The company whose company-wide record the card shows or counts.
    QString companyId;
    // Filled for property cards as well, because they also use the company-wide entries: a change
    // there must renew them though their own record is the same.
    RawPayload companyWidePayload;
};

namespace {

// The owner is part of the key, so the same entry id under two records opens and closes
// separately: "c7/p1" and "e3" give "c7/p1/e3".
QString tileKey(const QString& owner, const QString& entryId) {
    return owner + QLatin1Char('/') + entryId;
}

// The pointers are compared first, which spares the deep JSON comparison when both sides share one
// payload. Two null payloads are equal; a null and a set one are not.
bool samePayload(const RawPayload& a, const RawPayload& b) {
    return a == b || (a && b && *a == *b);
}

// Compares ids and their order only. A change inside an entry is caught by the payload comparison
// next to it in showList. The sizes go first, because this form of std::equal reads as many
// elements from `b` as `a` has.
bool sameEntries(const QList<ComplianceEntry>& a, const QList<ComplianceEntry>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](const auto& x, const auto& y) { return x.id == y.id; });
}

// Two absent records are equal, which lets the card of a company without a company-wide record
// stay as it is.
bool sameRecord(const std::optional<PropertyWebsiteRecord>& a,
                const std::optional<PropertyWebsiteRecord>& b) {
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    const auto address = [](const PropertyWebsiteRecord& r) { return formatAddress(r.address, true); };
    return a->fingerprint == b->fingerprint && a->name == b->name && a->updatedAt == b->updatedAt &&
           address(*a) == address(*b) && samePayload(a->rawPayload, b->rawPayload);
}

QString companyNameForOverview(bool authority, const QString& companyId) {
    if (authority)
        return QStringLiteral("det valda företaget");
    return companyId.isEmpty() ? QStringLiteral("aktiverat företag") : QStringLiteral("ditt företag");
}

// The first load: a busy bar in the centre.
QWidget* makeLoadingPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("complianceLoading"));
    bar->setAccessibleName(QStringLiteral("Laddar fastigheter"));
    // Equal limits of 0 make Qt draw a moving bar without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(160, 6);
    layout->addWidget(bar, 0, Qt::AlignCenter);
    return page;
}

// A guess for a card that may not be built yet: three entries give 150 + 3 * 52 = 306. An empty
// card counts as one entry and gives 202.
int estimatedCardHeight(const compliance::ComplianceCardData& data) {
    return 150 + 52 * int(std::max<qsizetype>(1, data.entries.size()));
}

} // namespace

// Builds the frame once, with empty widgets where the summary, overview, timeline and admin
// sections go; later renders swap those placeholders and leave the rest in place.
ComplianceScreen::ComplianceScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_ref(std::make_unique<WidgetRef>(container, this))
    , m_saveStep(ComplianceSaveStep::forContainer(container))
    , m_stack(new QStackedWidget)
    , m_status(makeTextLabel(QString(), TextStyle::bodyLarge))
    , m_loading(makeLoadingPage())
    , m_page(new QScrollArea)
    , m_privatePage(new QScrollArea)
    , m_savedCopyNotice(makeTextLabel(QString(), TextStyle::bodyMedium))
    , m_summary(new QWidget)
    , m_overview(new QWidget)
    , m_filters(new compliance::ComplianceFilterBlock([this](compliance::FilterChange change) {
        // Filter changes count only while the full page is up; otherwise the render that brings
        // the page up starts a list pass of its own.
        if (m_stack->currentWidget() != m_page)
            return;
        // Typing can bring a change per keystroke, so that list is worked out by a worker. Other
        // changes are single choices and are answered at once.
        if (change == compliance::FilterChange::typed)
            renderListInBackground().detach();
        else
            renderList();
    }))
    , m_emptyCard(new QWidget)
    , m_timeline(new QWidget)
    , m_admin(new QWidget) {
    setObjectName(QStringLiteral("complianceScreen"));
    // The column asks for cards by index, and the index points into m_cardItems.
    m_cards = new compliance::LazyCardColumn(
        m_page, [this](qsizetype index, QWidget* parent) { return makeCard(index, parent); });

    auto* header = new QHBoxLayout;
    // The refresh button stands left of the shell's account button.
    header->setContentsMargins(16, 12, accountButtonRoom, 4);
    header->addWidget(makeTextLabel(QStringLiteral("Zezavovazar"), TextStyle::titleLarge, QFont::DemiBold),
                      1);
    QToolButton* refresh = makeIconButton(QStringLiteral("Uppdatera"));
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setIcon(materialIcon(QStringLiteral("refresh"), QColor(0x45, 0x5A, 0x64)));
    connect(refresh, &QToolButton::clicked, this, [this] { handleRefresh().detach(); });
    header->addWidget(refresh);
    auto* shortcut = new QShortcut(QKeySequence::Refresh, this);
    connect(shortcut, &QShortcut::activated, this, [this] { handleRefresh().detach(); });

    m_status->setObjectName(QStringLiteral("complianceStatus"));
    m_status->setAlignment(Qt::AlignCenter);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("complianceContent"));
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(16, 8, 16, 24);
    list->setSpacing(16);
    m_savedCopyNotice->setObjectName(QStringLiteral("savedCopyNotice"));
    m_savedCopyNotice->setStyleSheet(
        QStringLiteral("QLabel { background: #FFF8E1; border: 1px solid #FFE082; border-radius: 8px;"
                       " padding: 8px 12px; }"));
    m_savedCopyNotice->hide();
    // The order here is the order on the page. The casts give the braced list one element type,
    // QWidget*, without which it would not compile.
    for (QWidget* section :
         {static_cast<QWidget*>(m_savedCopyNotice), m_summary, m_overview, static_cast<QWidget*>(m_filters),
          static_cast<QWidget*>(m_cards), m_emptyCard, m_timeline, m_admin})
        list->addWidget(section);
    list->addStretch();
    for (QScrollArea* page : {m_page, m_privatePage}) {
        page->setWidgetResizable(true);
        page->setFrameShape(QFrame::NoFrame);
        page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    m_page->setObjectName(QStringLiteral("compliancePage"));
    m_page->setWidget(content);
    m_privatePage->setObjectName(QStringLiteral("compliancePrivatePage"));
    // A placeholder until renderPrivate puts the real content in.
    m_privatePage->setWidget(new QWidget);
    // QStackedWidget shows the first page added to it, so the loading page is what the user sees
    // until a render picks another.
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_status);
    m_stack->addWidget(m_page);
    m_stack->addWidget(m_privatePage);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addLayout(header);
    outer->addWidget(m_stack, 1);

    // The new value is ignored: render reads the providers itself, so one handler serves them all.
    const auto rerender = [this](const auto&) { scheduleRender(); };
    m_ref->listen(propertyComplianceProvider, rerender);
    m_ref->listen(complianceDataStatsProvider, rerender);
    m_ref->listen(rbacProvider, rerender);
    m_ref->listen(sessionContextProvider, rerender);
    m_ref->listen(authSessionProvider, rerender);
    m_ref->listen(brandingStateProvider, rerender);
    m_ref->listen(companyNamesProvider, rerender);
    // Called directly, so that the page and the role flags are set before the constructor returns.
    render();
}

// Defined where WidgetRef and CardItem are complete types, as destroying the members that own them
// requires.
ComplianceScreen::~ComplianceScreen() = default;

void ComplianceScreen::setCreatingSummary(bool busy) {
    m_creatingSummary = busy;
    scheduleRender();
}

void ComplianceScreen::setCreatingEvidence(bool busy) {
    m_creatingEvidence = busy;
    scheduleRender();
}

// The flag is part of each property card's data, so the render that follows renews those cards.
void ComplianceScreen::setExportingMiljobyggnad(bool busy) {
    m_exportingMiljobyggnad = busy;
    scheduleRender();
}

// No selection means that all properties are followed, while an empty selection means none: with
// nothing stored "p1" is followed, with an empty list it is not.
bool ComplianceScreen::isMiljobyggnadProperty(const QString& fingerprint) const {
    return !m_miljobyggnadIds || m_miljobyggnadIds->contains(fingerprint);
}

// Only marks the data as out of date; the new list appears through the provider listeners.
BoundTask<void> ComplianceScreen::handleRefresh() {
    m_container.invalidate(propertyComplianceProvider);
    m_container.invalidate(propertyInventoryProvider);
    m_container.invalidate(complianceDataStatsProvider);
    co_await delay(250ms);
}

// Several providers change together: one render after them all.
void ComplianceScreen::scheduleRender() {
    // The first call of an event-loop turn queues the render and the rest return here: three
    // providers changing together cost one render. The timer has the screen as its context, so Qt
    // drops it if the screen is destroyed first.
    if (std::exchange(m_renderQueued, true))
        return;
    QTimer::singleShot(0, this, [this] {
        // Cleared before rendering, so that a change made by the render itself can queue another
        // one.
        m_renderQueued = false;
        render();
    });
}

ComplianceActionEnv ComplianceScreen::env() {
    return ComplianceActionEnv::forScreen(m_container, this, m_saveStep);
}

void ComplianceScreen::render() {
    const RbacContextPtr context = m_ref->read(rbacProvider);
    m_flags = complianceRoleFlags(context ? *context : RbacContext{.role = Role::admin});
    m_sessionPresent = m_ref->read(authSessionProvider) != nullptr;
    const QString activeCompany = context ? context->companyId : QString();
    // Reached at each render with an active company, but loadMiljobyggnadSelection lets just the
    // first call through.
    if (!activeCompany.isEmpty())
        loadMiljobyggnadSelection(activeCompany).detach();

    // Whatever this render shows, a list or an overview still being worked out is no longer for it.
    ++m_overviewPass;
    ++m_listPass;
    const auto models = m_ref->read(propertyComplianceProvider);
    // A value wins over an error: the error page comes up only when there is nothing to show.
    if (!models.hasValue()) {
        if (!models.hasError()) {
            m_stack->setCurrentWidget(m_loading);
            return;
        }
        m_status->setText(QStringLiteral("Kunde inte läsa fastigheter: ") + failureText(models.error()));
        m_stack->setCurrentWidget(m_status);
        return;
    }
    m_models = models.value();
    // The store can have records although the backend failed. The list is then shown with a notice
    // above it, and without any records the notice stays hidden.
    const std::exception_ptr backendFailure = m_container.read(propertyInventoryStoreProvider)->loadFailure();
    m_savedCopyNotice->setText(backendFailure ? savedPropertiesNotice(backendFailure) : QString());
    m_savedCopyNotice->setVisible(backendFailure && !m_models.isEmpty());
    // The private page needs none of what follows: no filters, no workers and no one-time
    // background jobs.
    if (m_flags.privateView) {
        renderPrivate(m_models);
        return;
    }
    // Must be set before the list pass starts, because the worker gets a copy of it.
    m_companyId = complianceCompanyId(activeCompany, m_models);
    if (!m_flags.readOnly)
        startBackgroundWork(m_models, m_companyId);
    m_filters->setModels(m_models, m_flags.authority);
    renderListInBackground().detach();
    // The page shows once its overview is counted too.
    renderOverview(m_models, m_flags).detach();
}

// Starts two jobs that run at most once in the screen's life. The flags are raised before the jobs
// begin, so renders in between do not start them again, and a failed job is not tried again by
// this screen. The move waits for a render with a known company; the loan warm-up does not need
// one.
void ComplianceScreen::startBackgroundWork(const QList<PropertyComplianceModel>& models,
                                           const QString& companyId) {
    if (!m_mbidNormalizationStarted && !companyId.isEmpty()) {
        m_mbidNormalizationStarted = true;
        QTimer::singleShot(
            0, this, [this, companyId, models] { moveCompanyWideMbidEntries(companyId, models).detach(); });
    }
    if (!m_greenLoanWarmStarted) {
        m_greenLoanWarmStarted = true;
        GreenLoanWarmUp warmUp{
            .analyzer = std::make_shared<GreenLoanAttachmentAnalyzer>(GreenLoanAttachmentAnalyzer::create(
                m_container.read(preferenceStoreProvider), m_container.read(commitApiBaseUrlProvider))),
            .commits = m_container.read(commitRepositoryProvider),
            .store = m_container.read(propertyInventoryStoreProvider)};
        QTimer::singleShot(0, this, [models, warmUp, container = &m_container] {
            // The lambda captures nothing and takes everything as parameters: a coroutine's
            // parameters are copied into its frame, while captures would vanish with the lambda
            // object at the first suspension. It holds the container and not the screen, so the
            // container must outlive the work.
            [](QList<PropertyComplianceModel> list, GreenLoanWarmUp w, ProviderContainer* c) -> Task<void> {
                try {
                    // The inventory is read again only if the warm-up reports true, which spares a
                    // reload and a render otherwise.
                    if (co_await warmGreenLoanAssessments(list, w))
                        c->invalidate(propertyInventoryProvider);
                } catch (const std::exception& error) {
                    logDebug(QStringLiteral("[Zezavovazar] green loan warm-up failed: ") +
                             QString::fromUtf8(error.what()));
                }
            }(models, warmUp, container)
                                                                                                    .detach();
        });
    }
}

BoundTask<void> ComplianceScreen::moveCompanyWideMbidEntries(QString companyId,
                                                             QList<PropertyComplianceModel> models) {
    // Stays false when the move throws, so the user hears of a move only after it went through; a
    // failure goes to the log.
    bool moved = false;
    try {
        auto moving =
            m_saveStep->normalizeCompanyWideMbidEntries(companyId, models, MbidCriteriaIndex::current());
        moved = co_await std::move(moving);
    } catch (const std::exception& error) {
        logDebug(QStringLiteral("[Zezavovazar] mbid move failed: ") + QString::fromUtf8(error.what()));
    }
    if (moved)
        showSnackBar(this,
                     QStringLiteral("Flyttade företagsövergripande Miljöbyggnad-kontroller till “Gäller "
                                    "samtliga fastigheter”."));
}

// Counting thousands of entries takes longer than a frame: a worker does it, and a section is made
// again only when what it shows changed, so that a reload of the same records leaves it as it is.
BoundTask<void> ComplianceScreen::renderOverview(QList<PropertyComplianceModel> models,
                                                 ComplianceRoleFlags flags) {
    // The number marks this request. If a reload raises the counter from 4 to 5 while pass 4 is
    // counting, pass 4 finds 5 after the wait and shows nothing.
    const quint64 pass = ++m_overviewPass;
    std::optional<QSet<QString>> followed;
    // The unset case is passed on as such, because no selection and an empty one mean different
    // things.
    if (m_miljobyggnadIds)
        followed = QSet<QString>(m_miljobyggnadIds->begin(), m_miljobyggnadIds->end());
    // The worker gets copies, so the screen may change its members meanwhile. The single `now`
    // makes the counts and the timeline agree on which entries are due.
    auto counting = runInBackground(recurringPassPool(), [models, followed, now = Timestamp::now()] {
        return OverviewFacts{.counts = complianceSummaryCounts(models, now),
                             .timeline = complianceTimeline(models, now),
                             .miljobyggnadLine = compliance::miljobyggnadStatusLine(models, followed)};
    });
    const OverviewFacts facts = co_await std::move(counting);
    if (pass != m_overviewPass)
        co_return;
    showOverview(models, flags, facts);
    // The only place that brings up the full page, so the loading page stays until the first count
    // is done.
    m_stack->setCurrentWidget(m_page);
}

// Runs after each count that is still current. Every section has a remembered key of what it last
// showed, so anything new that a section displays must go into its key, or the section will not
// follow it.
void ComplianceScreen::showOverview(const QList<PropertyComplianceModel>& models,
                                    const ComplianceRoleFlags& flags, const OverviewFacts& facts) {
    const BrandingState branding = m_ref->read(brandingStateProvider);
    const QColor brand = branding.palette.isEmpty() ? QColor(0x45, 0x5A, 0x64) : branding.palette.first();
    if (m_shownSummary.changes(std::tuple(facts.counts, brand.rgba(), flags.authority)))
        replaceWidget(m_summary, compliance::buildSummaryRow(facts.counts, brand, flags.authority));

    const auto stats = m_ref->read(complianceDataStatsProvider);
    const QString companyId = m_ref->read(rbacProvider)->companyId;
    // Stays until the numbers arrive. With 12 found and a company set, a user without the
    // authority view reads "Zevivov registrerade för ditt företag: 12".
    QString countLine = QStringLiteral("Laddar...");
    if (stats.hasValue())
        countLine = (flags.authority ? QStringLiteral("Rapporter funna för")
                                     : QStringLiteral("Zevivov registrerade för")) +
                    QLatin1Char(' ') + companyNameForOverview(flags.authority, companyId) +
                    QStringLiteral(": ") + QString::number(stats.value().zevivov);
    else if (stats.hasError())
        countLine = QStringLiteral("Fel: ") + failureText(stats.error());
    // The picker of the Miljöbyggnad card holds the properties of the list it was made for.
    const bool modelsChanged = m_overviewModels.constData() != models.constData();
    // Holding the list also keeps its storage alive, so a later list cannot get the same address
    // and pass for this one.
    m_overviewModels = models;
    if (m_shownOverview.changes(
            std::tuple(countLine, flags.authority, flags.readOnly, facts.miljobyggnadLine, companyId)) ||
        (modelsChanged && !flags.readOnly)) {
        auto* row = new compliance::BreakpointRow(720);
        row->setObjectName(QStringLiteral("overviewRow"));
        QWidget* dataCard = compliance::buildDataOverviewCard({countLine, QString()}, flags.authority);
        row->add(dataCard);
        if (!flags.readOnly) {
            QList<PropertyComplianceModel> properties;
            // The company-wide record is not a property, so it is not offered in the picker.
            for (const PropertyComplianceModel& model : models)
                if (!isCompanyRegelcenterRecord(model.record))
                    properties.append(model);
            row->add(compliance::buildMiljobyggnadCard(
                facts.miljobyggnadLine, !properties.isEmpty(), [this, properties, companyId] {
                    pickMiljobyggnadProperties(properties, companyId).detach();
                }));
        }
        replaceWidget(m_overview, row);
        // A newly made card has no index line yet, so the time is read again for each one.
        showIndexRebuild(dataCard, flags.authority).detach();
    }

    const Timestamp now = Timestamp::now();
    // The key lists the texts the rows are made of. The severity is in it because it depends on
    // the current time: a row that becomes overdue changes the key although no record changed. The
    // rows must have a due date, since nextDue is dereferenced.
    QStringList timeline;
    for (const ComplianceTimelineEntry& row : facts.timeline)
        timeline << row.entry.title << row.propertyName << timelineSubtitle(row)
                 << complianceDate(*row.entry.nextDue) << severityName(row.entry.severity(now));
    if (m_shownTimeline.changes(timeline))
        replaceWidget(m_timeline, compliance::buildTimelineSection(facts.timeline));

    if (m_shownAdmin.changes(std::pair(m_creatingSummary, m_creatingEvidence))) {
        compliance::AdminActions admin{.creatingSummary = m_creatingSummary,
                                       .creatingEvidence = m_creatingEvidence};
        admin.onSummary = [this] {
            // The report makers are set from outside. Without one a finished task stands in, so
            // the click just raises the busy flag and lowers it again.
            runReport(m_creatingSummary, [this] {
                return createComplianceSummary ? createComplianceSummary(*this, m_models) : makeReadyTask();
            }).detach();
        };
        // The evidence package sets its busy flag itself, once entries are chosen.
        admin.onEvidence = [this] {
            if (!m_creatingEvidence && createEvidencePackage)
                createEvidencePackage(*this, m_models).detach();
        };
        admin.onLogout = [this] { signOutToLogin(m_container, this).detach(); };
        replaceWidget(m_admin, compliance::buildAdminSection(admin));
    }
}

// The time of the last search-index rebuild, when there is one.
BoundTask<void> ComplianceScreen::showIndexRebuild(QPointer<QWidget> card, bool authority) {
    auto prefs = m_container.read(systemPrefsServiceProvider);
    try {
        const std::optional<Timestamp> rebuilt = co_await prefs->getLastIndexRebuild();
        // The card may have been replaced during the wait, which the QPointer shows. Without a
        // recorded rebuild no line is added.
        if (!card || !rebuilt)
            co_return;
        const QString label =
            authority ? QStringLiteral("Sökindex senast uppdaterat") : QStringLiteral("Sökindex");
        QLabel* line =
            makeTextLabel(label + QStringLiteral(": ") +
                              rebuilt->toLocal().toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                          TextStyle::bodySmall);
        line->setObjectName(QStringLiteral("indexLine"));
        // Goes in as the third item of the card. The cast is unchecked, so buildDataOverviewCard
        // must give its card a box layout.
        static_cast<QBoxLayout*>(card->layout())->insertWidget(2, line);
    } catch (const std::exception&) {
    }
}

// `flag` must be a member of this screen, because the reference is used again after the wait.
// `report` is held by the coroutine, which keeps the lambda's captured models alive while the
// report runs.
BoundTask<void> ComplianceScreen::runReport(bool& flag, std::function<Task<void>()> report) {
    // A second click during a run does nothing.
    if (flag)
        co_return;
    flag = true;
    scheduleRender();
    try {
        co_await report();
    } catch (const std::exception& error) {
        logDebug(QStringLiteral("[Zezavovazar] report failed: ") + QString::fromUtf8(error.what()));
    }
    // Reached after a failure too, so that the button becomes usable again.
    flag = false;
    scheduleRender();
}

void ComplianceScreen::renderList() {
    // Makes a background pass that is still running out of date, so that it cannot replace this
    // list with one for older filters.
    ++m_listPass;
    showList(buildComplianceCardList(m_models, m_filters->filters(), Timestamp::now(), m_companyId));
}

// Filtering thousands of entries takes longer than a frame: a worker does it while the user types
// or a reload comes in, and only the result of the latest request is shown.
BoundTask<void> ComplianceScreen::renderListInBackground() {
    // Works like the pass in renderOverview with a counter of its own, so a filter change drops
    // only the list in progress and not the count. It does not switch pages: the result may arrive
    // while the loading page is still up.
    const quint64 pass = ++m_listPass;
    auto building = runInBackground(recurringPassPool(), [models = m_models, filters = m_filters->filters(),
                                                          now = Timestamp::now(), companyId = m_companyId] {
        return buildComplianceCardList(models, filters, now, companyId);
    });
    const ComplianceCardList list = co_await std::move(building);
    if (pass == m_listPass)
        showList(list);
}

// Works in three steps: collect the data of every card, mark those that differ from the last pass,
// then give the column the new keys. Unmarked cards can stay, which saves building them again at
// each reload.
void ComplianceScreen::showList(const ComplianceCardList& list) {
    const ComplianceRoleFlags& flags = m_flags;
    const auto payloadOf = [&list](const QString& companyId) {
        const auto found = list.companyWide.constFind(companyId);
        // A company without a company-wide record yields a null payload, which samePayload can
        // compare.
        return found == list.companyWide.cend() ? RawPayload() : found->record.rawPayload;
    };

    const RbacContextPtr access = m_ref->read(rbacProvider);
    const auto orderRightsOn = [&access](const QString& companyId, const QString& fingerprint) {
        return access
                   ? workorderRights(*access, AccessTarget{.companyId = companyId, .propertyId = fingerprint})
                   : WorkorderRights();
    };
    // A user limited to some properties only looks at the company-wide checks.
    const auto readOnlyOn = [&](const QString& companyId, const QString& fingerprint) {
        // Three things make a card read-only: the role, a missing access context, or no right to
        // change this very record. So one list can mix editable and read-only cards.
        return flags.readOnly || !access || !mayChangeComplianceRecord(*access, companyId, fingerprint);
    };
    const auto names = m_ref->read(companyNamesProvider);
    const QHash<QString, QString> companyNames = names.hasValue() ? names.value() : QHash<QString, QString>();
    std::vector<CardItem> items;
    for (const QString& companyId : list.companyWideCards) {
        const auto found = list.companyWide.constFind(companyId);
        const QString fingerprint = QString::fromLatin1(companyRegelcenterFingerprint);
        const bool readOnly = readOnlyOn(companyId, fingerprint);
        // The card is made even when the company has no company-wide record yet; the record is
        // then unset, and an action on the card gets it through onCompanyWideRecord.
        compliance::ComplianceCardData data{
            .companyWide = true,
            .record = found == list.companyWide.cend() ? std::nullopt : std::optional(found->record),
            .entries = list.companyWideEntriesOf(companyId),
            .readOnly = readOnly,
            .orderRights = orderRightsOn(companyId, fingerprint),
            .companyWideTitle = companyWideTitle(companyId, companyNames, list.companyWideCards.size() > 1),
            .canCreateCommit = !readOnly && m_sessionPresent,
            .followsMiljobyggnad = !m_miljobyggnadIds || !m_miljobyggnadIds->isEmpty()};
        items.push_back({std::move(data), companyId, payloadOf(companyId)});
    }
    for (const PropertyComplianceModel& model : list.properties) {
        const QString& companyId = model.record.companyId;
        const bool readOnly = readOnlyOn(companyId, model.record.fingerprint);
        items.push_back({compliance::ComplianceCardData{
                             .companyWide = false,
                             .record = model.record,
                             .entries = model.entries,
                             .companyWideEntries = list.companyWideEntriesOf(companyId),
                             .readOnly = readOnly,
                             .orderRights = orderRightsOn(companyId, model.record.fingerprint),
                             .canCreateCommit = !readOnly && m_sessionPresent,
                             .followsMiljobyggnad = isMiljobyggnadProperty(model.record.fingerprint),
                             .exportingMiljobyggnad = m_exportingMiljobyggnad},
                         companyId, payloadOf(companyId)});
    }

    // Points into m_cardItems, so that vector must not change until the comparison below is done.
    QHash<QString, const CardItem*> previous;
    // "company/c7" for the company-wide card of c7, "c7/p1" for its property p1. The key does not
    // depend on the position, so a card is recognised after filtering moved it.
    const auto keyOf = [](const CardItem& item) {
        return item.data.companyWide ? QStringLiteral("company/") + item.companyId
                                     : item.companyId + QLatin1Char('/') + item.data.record->fingerprint;
    };
    for (const CardItem& item : m_cardItems)
        previous.insert(keyOf(item), &item);
    std::vector<compliance::LazyCardColumn::Item> columnItems;
    columnItems.reserve(items.size());
    for (const CardItem& item : items) {
        const CardItem* before = previous.value(keyOf(item));
        // A card with no predecessor counts as changed. Whatever a card shows must be compared
        // here, or a change in it would leave the old card standing.
        const bool same = before && before->data.readOnly == item.data.readOnly &&
                          before->data.orderRights == item.data.orderRights &&
                          before->data.companyWideTitle == item.data.companyWideTitle &&
                          before->data.canCreateCommit == item.data.canCreateCommit &&
                          before->data.followsMiljobyggnad == item.data.followsMiljobyggnad &&
                          before->data.exportingMiljobyggnad == item.data.exportingMiljobyggnad &&
                          sameRecord(before->data.record, item.data.record) &&
                          sameEntries(before->data.entries, item.data.entries) &&
                          samePayload(before->companyWidePayload, item.companyWidePayload);
        columnItems.push_back({keyOf(item), !same, estimatedCardHeight(item.data)});
    }
    // Comes after the comparison, which still reads the old items, and before setItems, because
    // the column builds cards through makeCard, which looks them up by index in m_cardItems.
    m_cardItems = std::move(items);
    m_cards->setItems(std::move(columnItems));

    QWidget* empty = nullptr;
    if (list.showEmptyCard) {
        // The namespace is needed: inside the class the plain name would find the member makeCard,
        // which takes an index and a parent.
        QFrame* card = vemlok::makeCard();
        card->setObjectName(QStringLiteral("emptyFilterCard"));
        auto* layout = new QVBoxLayout(card);
        layout->addWidget(makeTextLabel(QStringLiteral("Inga fastigheter matchar filtret"),
                                        TextStyle::bodyLarge, QFont::DemiBold));
        layout->addWidget(makeTextLabel(QStringLiteral("Justera filtren eller välj “Alla fastigheter”."),
                                        TextStyle::bodyMedium));
        if (list.showDeviationTip) {
            QLabel* tip = makeTextLabel(
                QStringLiteral("Tips: stäng av filtret “Visa endast avvikelser” för att se alla poster."),
                TextStyle::bodyMedium);
            tip->setObjectName(QStringLiteral("deviationTip"));
            layout->addWidget(tip);
        }
        empty = card;
    } else {
        // A blank widget holds the place, so that the next pass has something to replace.
        empty = new QWidget;
    }
    replaceWidget(m_emptyCard, empty);
}

// Called by the column with an index into the current m_cardItems. The callbacks capture copies of
// the record, ids and entries, because showList may replace the items while the card still stands.
QWidget* ComplianceScreen::makeCard(qsizetype index, QWidget* parent) {
    const CardItem& item = m_cardItems[size_t(index)];
    compliance::ComplianceCardData data = item.data;
    // Without a record the fixed fingerprint is used, the same one a newly made company-wide
    // record gets, so open tiles stay open once that record exists.
    const QString tileOwner =
        item.companyId + QLatin1Char('/') +
        (data.record ? data.record->fingerprint : QString::fromLatin1(companyRegelcenterFingerprint));
    // A remade card starts from the tiles the user had open, not from closed ones.
    for (const ComplianceEntry& entry : data.entries)
        if (m_openTiles.contains(tileKey(tileOwner, entry.id)))
            data.openEntryIds.insert(entry.id);

    QPointer<ComplianceScreen> self(this);
    const bool readOnly = data.readOnly;
    const bool companyWide = data.companyWide;
    const std::optional<PropertyWebsiteRecord> own = data.record;
    const QString companyId = item.companyId;
    // Runs the action on the card's record: a property's own, or its company's company-wide one.
    const auto onRecord = [this, companyWide, own, companyId](bool onlyWhileShown, auto action) {
        if (companyWide)
            onCompanyWideRecord(companyId, action, onlyWhileShown);
        else
            action(*own);
    };
    compliance::CardCallbacks callbacks;
    callbacks.entry.onShowCommit = [this, onRecord](const ComplianceEntry& entry) {
        onRecord(false,
                 [this, entry](PropertyWebsiteRecord r) { openCompletionCommit(env(), r, entry).detach(); });
    };
    // Set on read-only cards too. It only notes the state for the next time the card is made and
    // starts no render.
    callbacks.entry.onToggled = [this, tileOwner](const QString& entryId, bool open) {
        if (open)
            m_openTiles.insert(tileKey(tileOwner, entryId));
        else
            m_openTiles.remove(tileKey(tileOwner, entryId));
    };
    // On a read-only card these callbacks stay empty.
    if (!readOnly) {
        callbacks.entry.onSetNextDue = [this, onRecord](const ComplianceEntry& entry) {
            onRecord(true,
                     [this, entry](PropertyWebsiteRecord r) { setNextDueDate(env(), r, entry).detach(); });
        };
        callbacks.entry.onEdit = [this, onRecord](const ComplianceEntry& entry) {
            onRecord(true,
                     [this, entry](PropertyWebsiteRecord r) { openEntryEditor(env(), r, entry).detach(); });
        };
        callbacks.entry.onDelete = [this, onRecord](const ComplianceEntry& entry) {
            onRecord(false,
                     [this, id = entry.id](PropertyWebsiteRecord r) { deleteEntry(env(), r, id).detach(); });
        };
        // Follows the same condition as canCreateCommit in the card data: the card is editable and
        // a session is present.
        if (m_sessionPresent)
            callbacks.entry.onCreateCommit = [this, onRecord](const ComplianceEntry& entry) {
                onRecord(false, [this, entry](PropertyWebsiteRecord r) {
                    createCommitFromEntry(env(), r, entry).detach();
                });
            };
        // An unset entry tells the editor to make a new one.
        callbacks.onAdd = [this, onRecord] {
            onRecord(true,
                     [this](PropertyWebsiteRecord r) { openEntryEditor(env(), r, std::nullopt).detach(); });
        };
    }
    // The model and the company entries are copied now, so the report covers what this card was
    // made with, even if the list has changed by the time of the click.
    if (!companyWide)
        callbacks.onExportMiljobyggnad = [this, model = PropertyComplianceModel{*own, data.entries},
                                          companyEntries = data.companyWideEntries] {
            runReport(m_exportingMiljobyggnad, [this, model, companyEntries] {
                return exportMiljobyggnadReport ? exportMiljobyggnadReport(*this, model, companyEntries)
                                                : makeReadyTask();
            }).detach();
        };
    const QList<ComplianceEntry> companyEntries = companyWide ? data.entries : data.companyWideEntries;
    // A property is counted with its company's entries: 3 of its own and 2 company-wide make 5.
    // The company-wide card counts just its own.
    const QList<ComplianceEntry> counted =
        companyWide
            ? data.entries
            : compliance::ownCardEntries(data.entries, *MbidCriteriaIndex::current()) + companyEntries;
    const QString title = companyWide ? data.companyWideTitle : own->name;
    // onCompanyWideRecord does nothing for an empty company id, so adding is not offered there.
    const bool mayAdd = !readOnly && (!companyWide || !companyId.isEmpty());
    callbacks.onShowObligatory = [this, companyEntries, counted, title, companyWide, mayAdd, onRecord] {
        // Worked out at the click, so that the dialog judges due dates by the time it opens and
        // not by the time the card was made.
        const auto rows =
            obligatoryMbidRows(companyWide ? QList<ComplianceEntry>() : companyEntries, companyWide, counted,
                               Timestamp::now(), *MbidCriteriaIndex::current());
        // Left empty when the user may not add, and passed to the dialog in that state.
        std::function<void(QList<MbidCriterionFacts>)> add;
        if (mayAdd)
            add = [this, onRecord](QList<MbidCriterionFacts> criteria) {
                onRecord(true, [this, criteria](PropertyWebsiteRecord r) {
                    addMissingObligatoryEntries(env(), r, criteria).detach();
                });
            };
        showObligatoryMbidDialog(this, title, rows, add).detach();
    };
    return new compliance::ComplianceCard(m_container, std::move(data), std::move(callbacks), parent);
}

void ComplianceScreen::onCompanyWideRecord(const QString& companyId,
                                           std::function<void(PropertyWebsiteRecord)> action,
                                           bool onlyWhileShown) {
    if (companyId.isEmpty())
        return;
    // Takes its data as parameters for the same reason as the warm-up coroutine. The shared save
    // step stays alive through the lookup, and the QPointer turns null if the screen goes away.
    [](QPointer<ComplianceScreen> self, std::shared_ptr<ComplianceSaveStep> step, QString companyId,
       std::function<void(PropertyWebsiteRecord)> run, bool whileShown) -> Task<void> {
        try {
            // May make and save the record, so a first action on a company-wide card can throw for
            // want of a right; the failure is logged and the action does not run.
            PropertyWebsiteRecord record = co_await step->getOrCreateCompanyRegelcenterRecord(companyId);
            if (whileShown && !self)
                co_return;
            run(std::move(record));
        } catch (const std::exception& error) {
            logDebug(QStringLiteral("[Zezavovazar] company-wide record failed: ") +
                     QString::fromUtf8(error.what()));
        }
    }(this, m_saveStep, companyId, std::move(action), onlyWhileShown)
                                                                               .detach();
}

void ComplianceScreen::renderPrivate(const QList<PropertyComplianceModel>& models) {
    const RbacContextPtr context = m_ref->read(rbacProvider);
    const std::optional<QString> locked = resolveLockedPropertyId(
        context->role, m_ref->read(sessionContextProvider), context->permittedPropertyIds);
    std::optional<PropertyWebsiteRecord> record;
    // Without a locked property no record is found, and the actions below stay empty.
    for (const PropertyComplianceModel& model : models)
        if (locked && model.record.fingerprint == *locked)
            record = model.record;
    compliance::PrivateEntryActions actions;
    if (record) {
        // The record is captured by value, so the callback does not depend on `models` after this
        // render.
        actions.onComplete = [this, record](const ComplianceEntry& entry) {
            completeEntry(env(), *record, entry).detach();
        };
        actions.onEdit = [this, record](const ComplianceEntry& entry) {
            openEntryEditor(env(), *record, entry).detach();
        };
        actions.onDelete = [this, record](const ComplianceEntry& entry) {
            deleteEntry(env(), *record, entry.id).detach();
        };
    }
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(16, 8, 16, 24);
    layout->addWidget(compliance::buildPrivateBody(models, locked, actions));
    // Read before the content is swapped, because setWidget deletes the old content; putting the
    // value back keeps the user's place across a reload.
    const int scroll = m_privatePage->verticalScrollBar() ? m_privatePage->verticalScrollBar()->value() : 0;
    m_privatePage->setWidget(holder);
    m_privatePage->verticalScrollBar()->setValue(scroll);
    m_stack->setCurrentWidget(m_privatePage);
}

BoundTask<void> ComplianceScreen::loadMiljobyggnadSelection(QString companyId) {
    // Raised before the wait, so that renders during the read do not start another, and a later
    // render cannot overwrite a choice made in the picker with the stored one.
    if (std::exchange(m_miljobyggnadSelectionRequested, true))
        co_return;
    try {
        const std::optional<QStringList> stored =
            co_await m_container.read(systemPrefsServiceProvider)->getMiljobyggnadPropertyIds(companyId);
        // Nothing stored leaves the selection unset, which means that all properties are followed.
        if (!stored)
            co_return;
        m_miljobyggnadIds = *stored;
        scheduleRender();
    } catch (const std::exception& error) {
        logDebug(QStringLiteral("[Zezavovazar] followed properties unreadable: ") +
                 QString::fromUtf8(error.what()));
    }
}

BoundTask<void> ComplianceScreen::pickMiljobyggnadProperties(QList<PropertyComplianceModel> properties,
                                                             QString companyId) {
    QStringList initial;
    // Without an earlier choice the dialog starts with all the given properties chosen, matching
    // what isMiljobyggnadProperty answers in that case.
    if (m_miljobyggnadIds)
        initial = *m_miljobyggnadIds;
    else
        for (const PropertyComplianceModel& model : properties)
            initial.append(model.record.fingerprint);
    auto prefs = m_container.read(systemPrefsServiceProvider);
    const std::optional<QStringList> chosen =
        co_await pickMiljobyggnadPropertiesDialog(this, properties, initial);
    // An unset result leaves the selection as it was. An empty list is a real choice: no property
    // is followed.
    if (!chosen)
        co_return;
    // The choice takes effect before it is stored. If storing fails, that is logged and the choice
    // still holds on this screen.
    m_miljobyggnadIds = *chosen;
    render();
    try {
        co_await prefs->setMiljobyggnadPropertyIds(companyId, *chosen);
    } catch (const std::exception& error) {
        logDebug(QStringLiteral("[Zezavovazar] followed properties not stored: ") +
                 QString::fromUtf8(error.what()));
    }
}

} // namespace vemlok
