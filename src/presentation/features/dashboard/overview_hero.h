#pragma once

#include "core/time/timestamp.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;

namespace vemlok {
class RoundedShadowEffect;
}

namespace vemlok::dashboard {

struct ComplianceAlert;
struct HeroStatData;

// The pages of the overview's slider side by side, each a share of the width, moved page by page.
class HeroSlider final : public QWidget {
public:
    explicit HeroSlider(QWidget* parent = nullptr);

    // Takes the pages over; a new number of pages starts again at the first page.
    void setPages(const QList<QWidget*>& pages);
    int pageCount() const { return static_cast<int>(m_pages.size()); }
    int currentIndex() const { return m_index; }
    double viewportFraction() const { return m_fraction; }
    // Animates to the page; nothing before the first layout.
    void goToPage(int index);
    // Called whenever the current page changes.
    void setIndexChanged(std::function<void()> callback) { m_indexChanged = std::move(callback); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void ensureViewportFraction(int count, int width);
    void setIndex(int index);
    double pageWidth() const { return m_fraction * width(); }
    double maxOffset() const;
    void layoutPages();

    QList<QWidget*> m_pages;
    double m_fraction = 0.5;
    int m_index = 0;
    double m_offset = 0;
    QVariantAnimation* m_animation;
    std::function<void()> m_indexChanged;
};

// The coloured panel at the top of the overview: title, date, the slider with its buttons and the
// panels under it, on a gradient of the primary colour.
class OverviewHero final : public QWidget {
public:
    explicit OverviewHero(const QString& title, QWidget* parent = nullptr);

    // The gradient in the primary colour, the texts and buttons in the colour drawn on it.
    void setColors(const QColor& primary, const QColor& onPrimary);

    void setDateText(const QString& text);
    // The pages of the slider and the panels under it; the hero takes them over.
    void setContent(const QList<QWidget*>& pages, const QList<QWidget*>& panels);
    HeroSlider* slider() const { return m_slider; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateControls();

    QColor m_primary;
    QLabel* m_title;
    QLabel* m_date;
    QWidget* m_sliderArea;
    HeroSlider* m_slider;
    QToolButton* m_previous;
    QToolButton* m_next;
    QWidget* m_panelArea;
    QVBoxLayout* m_panels;
    RoundedShadowEffect* m_shadow;
};

// A work order as a white card of the slider.
QWidget* makeHeroStatCard(const HeroStatData& stat, std::function<void()> onPressed);
// A white card of the slider with a message and a body under it.
QWidget* makeHeroInfoCard(const QString& title, const QString& message, QWidget* body, const QColor& primary);
// The most urgent compliance checks, with a button that opens the compliance centre.
QWidget* makeRegelcenterPanel(const QList<ComplianceAlert>& alerts, const QColor& foreground, Timestamp now,
                              std::function<void()> onOpen);

} // namespace vemlok::dashboard
