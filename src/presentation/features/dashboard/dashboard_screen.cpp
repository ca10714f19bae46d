/*
 * Draws the overview page: a hero with work order cards and an alert panel, above one card of
 * properties. Changes of the inventory, the work orders, the role or the theme, and a finished
 * alert ranking, all end in scheduleRender, which joins them into one render on a later turn.
 * render reads the providers anew, builds a ShownState and compares it with the one last drawn;
 * showHeroContent and showInventory then run only for the half that differs. What a half draws
 * must therefore be covered by ShownState, or a change to it would not appear.
 */
#include "presentation/features/dashboard/dashboard_screen.h"

#include "core/providers/widget_ref.h"
#include "domain/entities/work_order.h"
#include "presentation/features/dashboard/alert_ranking.h"
#include "presentation/features/dashboard/dashboard_rules.h"
#include "presentation/features/dashboard/dashboard_sections.h"
#include "presentation/features/dashboard/dashboard_widgets.h"
#include "presentation/features/dashboard/overview_hero.h"
#include "presentation/features/search/pending_search_property.h"
#include "presentation/features/workorders/workorders_providers.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/routing/app_router.h"
#include "presentation/theming/app_theme.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/failure_text.h"
#include "presentation/utils/local_day.h"
#include "presentation/widgets/progress_circle.h"
#include "presentation/widgets/scaffold_with_nav_rules.h"
#include "presentation/widgets/text_label.h"

#include <QDate>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace vemlok {
namespace dashboard {

enum class InfoCard { none, loading, empty };
enum class InventoryView { none, skeleton, highlights, error };

// What the screen shows now, so that a reload with the same data leaves the widgets alone.
struct ShownState final {
    // None until the first render, so that one finds a difference and sets the colours.
    std::optional<ColorScheme> scheme;
    QList<HeroStatData> stats;
    InfoCard infoCard = InfoCard::none;
    QList<ComplianceAlert> alerts;
    // Kept beside the alerts because the wording depends on the time: equal alerts read "Om 3 d"
    // one day and "Om 2 d" the next.
    QStringList alertLabels;
    InventoryView inventory = InventoryView::none;
    QString inventoryKey;
};

namespace {

// What the highlights show; equal keys draw the same cards.
QString highlightsKey(const QList<PropertyWebsiteRecord>& highlights) {
    // A field the cards start to show has to be added here, or a change in it alone leaves the old
    // cards up. The two control characters keep fields and records apart, so "ab", "c" and "a",
    // "bc" give different keys.
    QStringList parts;
    for (const PropertyWebsiteRecord& record : highlights)
        parts.append(
            QStringList{record.fingerprint, record.name, record.updatedAt.toIso8601(),
                        record.address && record.address->street ? *record.address->street : QString(),
                        resolvePropertyImage(record).value_or(QString())}
                .join(QChar(0x1f)));
    return parts.join(QChar(0x1e));
}

QWidget* makeInfoBody(InfoCard kind) {
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 8, 0, 0);
    if (kind == InfoCard::loading) {
        layout->addWidget(new ProgressCircle(28, 3), 0, Qt::AlignCenter);
        return body;
    }
    auto* text = plainLabel(QStringLiteral(
        "Det ser lugnt ut just nu. När du lägger till arbetsuppgifter visas de här i sliden."));
    text->setObjectName(QStringLiteral("heroInfoBody"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setFont(textStyleFont(TextStyle::bodyMedium));
    setTextColor(text, QColor(0x616161));
    layout->addWidget(text, 0, Qt::AlignCenter);
    return body;
}

} // namespace
} // namespace dashboard

using namespace dashboard;

DashboardScreen::DashboardScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_ref(std::make_unique<WidgetRef>(container, this))
    , m_shown(std::make_unique<ShownState>())
    , m_alertRanking(std::make_unique<AlertRanking>([this] { scheduleRender(); })) {
    setObjectName(QStringLiteral("dashboardScreen"));
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("dashboardScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("dashboardContent"));
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(24, accountButtonRoom, 24, quickActionButtonRoom);
    column->setSpacing(0);
    m_hero = new OverviewHero(QStringLiteral("Översikt"));
    column->addWidget(m_hero);
    column->addSpacing(20);
    m_card = new DashboardCard;
    column->addWidget(m_card);
    column->addStretch();
    scroll->setWidget(m_content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    m_ref->listen(propertyInventoryProvider, [this](const auto&) { scheduleRender(); });
    m_ref->listen(workordersProvider, [this](const auto&) { scheduleRender(); });
    m_ref->listen(rbacProvider, [this](const auto&) { scheduleRender(); });
    m_ref->listen(appThemeProvider, [this](const auto&) { scheduleRender(); });
    // Drawn at once, so the screen has content before the event loop turns. It has to come last,
    // as render uses the hero, the card and the content widget made above.
    render();
}

// Defined here because ShownState is only complete in this file, which deleting `m_shown` needs.
DashboardScreen::~DashboardScreen() = default;

// Changes that arrive together (a reload that starts and ends at once) are drawn once.
void DashboardScreen::scheduleRender() {
    if (m_renderPending)
        return;
    m_renderPending = true;
    // Bound to this widget: the timer's call is dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before drawing, so that a change arriving during render books another pass
        // instead of being lost.
        m_renderPending = false;
        render();
    });
}

void DashboardScreen::render() {
    const auto inventory = m_container.read(propertyInventoryProvider);
    const auto workorders = m_container.read(workordersProvider);
    const RbacContextPtr context = m_container.read(rbacProvider);
    const ColorScheme scheme = m_container.read(appThemeProvider).light.scheme;
    const Timestamp now = Timestamp::now();
    // Must precede the comparisons below: it empties `m_shown`, and so both halves are drawn
    // again.
    if (scheme != m_shown->scheme)
        applyColors(scheme);

    const QList<PropertyWebsiteRecord> records =
        inventory.hasValue() ? inventory.value() : QList<PropertyWebsiteRecord>();
    const bool ordersReady = !workorders.isLoading() && !workorders.hasError() && workorders.hasValue();
    const QList<WorkOrder> orders = ordersReady ? workorders.value() : QList<WorkOrder>();
    const bool ordersLoading = workorders.isLoading() && !workorders.hasValue();

    m_hero->setDateText(overviewDateText(localDay(now)));
    ShownState next{.scheme = scheme};
    next.stats = heroStatData(orders, records);
    // Without order cards there is always an info card. `next` thus differs from an emptied
    // `m_shown` in either its cards or its info card, and new colours reach the hero even when
    // there are no orders and no alerts.
    next.infoCard = !next.stats.isEmpty() ? InfoCard::none
                    : ordersLoading       ? InfoCard::loading
                                          : InfoCard::empty;
    // For a large inventory these may still be the alerts of the list before. When the worker is
    // done, scheduleRender is called, and the render that follows asks with the same list, keys
    // and day and gets the new ones.
    next.alerts = m_alertRanking->alertsOf(records, caretakerKeys(context->role, orders), now);
    for (const ComplianceAlert& alert : focusPanelAlerts(next.alerts))
        next.alertLabels.append(complianceStatusLabel(alert, now));
    if (next.stats != m_shown->stats || next.infoCard != m_shown->infoCard ||
        next.alerts != m_shown->alerts || next.alertLabels != m_shown->alertLabels)
        showHeroContent(next, now);

    // A reload keeps the list it had; a failure shows itself, and only the first load a placeholder.
    QList<PropertyWebsiteRecord> highlights;
    // An error counts only once loading has ended, and then goes before a list still held: a
    // failed reload replaces the cards with its message. While a retry runs, the list shows if
    // there is one, otherwise the skeleton.
    if (inventory.hasError() && !inventory.isLoading()) {
        next.inventory = InventoryView::error;
        next.inventoryKey = failureText(inventory.error());
    } else if (inventory.hasValue()) {
        next.inventory = InventoryView::highlights;
        highlights = highlightRecords(records);
        next.inventoryKey = highlightsKey(highlights);
    } else {
        next.inventory = InventoryView::skeleton;
    }
    if (next.inventory != m_shown->inventory || next.inventoryKey != m_shown->inventoryKey)
        showInventory(next, highlights);
    *m_shown = std::move(next);
}

// New colours: everything is drawn again in them.
void DashboardScreen::applyColors(const ColorScheme& scheme) {
    *m_shown = ShownState{.scheme = scheme};
    m_hero->setColors(scheme.primary, scheme.onPrimary);
    // An invalid colour's name() is "#000000" and would paint the page black, hence the second
    // choice.
    const QColor background =
        scheme.surfaceContainerHighest.isValid() ? scheme.surfaceContainerHighest : scheme.surface;
    // Chosen by object name, so that the background does not pass on to the widgets inside.
    m_content->setStyleSheet(
        QStringLiteral("QWidget#dashboardContent { background: %1; }").arg(background.name()));
}

void DashboardScreen::showHeroContent(const ShownState& shown, Timestamp now) {
    // The click handlers keep this pointer and nothing of the screen; the container has to outlive
    // the cards.
    ProviderContainer* container = &m_container;
    const ColorScheme& scheme = *shown.scheme;
    QList<QWidget*> pages;
    for (const HeroStatData& stat : shown.stats)
        pages.append(
            makeHeroStatCard(stat, [container] { goTo(*container, QStringLiteral("/workorders")); }));
    // render sets an info card only when there are no order cards, so the slider holds either
    // those or this single page.
    if (shown.infoCard == InfoCard::loading)
        pages.append(makeHeroInfoCard(QStringLiteral("Laddar arbetsuppgifter"),
                                      QStringLiteral("Hämtar sparade och nya arbetsorder."),
                                      makeInfoBody(InfoCard::loading), scheme.primary));
    else if (shown.infoCard == InfoCard::empty)
        pages.append(makeHeroInfoCard(QStringLiteral("Inga arbetsuppgifter registrerade"),
                                      QStringLiteral("Skapa en arbetsorder för att se den här."),
                                      makeInfoBody(InfoCard::empty), scheme.primary));
    QList<QWidget*> panels;
    if (!shown.alerts.isEmpty())
        panels.append(makeRegelcenterPanel(shown.alerts, scheme.onPrimary, now,
                                           [container] { goTo(*container, QStringLiteral("/compliance")); }));
    m_hero->setContent(pages, panels);
}

void DashboardScreen::showInventory(const ShownState& shown, const QList<PropertyWebsiteRecord>& highlights) {
    ProviderContainer* container = &m_container;
    switch (shown.inventory) {
    case InventoryView::error:
        m_card->setContent(
            makeSectionError(QStringLiteral("Kunde inte läsa fastigheter"), shown.inventoryKey));
        return;
    case InventoryView::highlights:
        m_card->setContent(makePropertyHighlightsSection(
            highlights, shown.scheme->primary, [container] { goTo(*container, QStringLiteral("/search")); },
            [container](const PropertyWebsiteRecord& record) {
                // Set before leaving, so that the choice is already there when the search page
                // opens.
                container->read(pendingSearchPropertyProvider.notifier())->setState(record.fingerprint);
                goTo(*container, QStringLiteral("/search"));
            }));
        return;
    case InventoryView::none:
    case InventoryView::skeleton:
        break;
    }
    m_card->setContent(makeSectionSkeleton(220));
}

} // namespace vemlok
