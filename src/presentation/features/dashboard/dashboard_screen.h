#pragma once

#include <QList>
#include <QWidget>

#include <memory>

namespace vemlok {

class ProviderContainer;
class Timestamp;
class WidgetRef;
struct ColorScheme;
struct PropertyWebsiteRecord;

namespace dashboard {
class AlertRanking;
class DashboardCard;
class OverviewHero;
struct ShownState;
} // namespace dashboard

// The overview at "/dashboard": a hero with today's date, the user's work orders as a slider of
// cards and the most urgent compliance checks, and under it the properties that changed last.
// It follows the inventory, the work orders and the access context.
class DashboardScreen final : public QWidget {
    Q_OBJECT

public:
    explicit DashboardScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~DashboardScreen() override;

private:
    void scheduleRender();
    void render();
    void applyColors(const ColorScheme& scheme);
    void showHeroContent(const dashboard::ShownState& shown, Timestamp now);
    void showInventory(const dashboard::ShownState& shown, const QList<PropertyWebsiteRecord>& highlights);

    ProviderContainer& m_container;
    std::unique_ptr<WidgetRef> m_ref;
    std::unique_ptr<dashboard::ShownState> m_shown;
    std::unique_ptr<dashboard::AlertRanking> m_alertRanking;
    QWidget* m_content;
    dashboard::OverviewHero* m_hero;
    dashboard::DashboardCard* m_card;
    bool m_renderPending = false;
};

} // namespace vemlok
