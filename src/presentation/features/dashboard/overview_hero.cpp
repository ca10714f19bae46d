/*
 * Draws the dashboard's hero: a title and date on a gradient, a slider of cards with two arrow
 * buttons, and panels below it. OverviewHero::setContent takes over ready-made pages and panels,
 * deletes the former ones and hides an area that has nothing to show. HeroSlider keeps a page
 * index and a pixel offset: the index changes at once, while an animation moves the offset and
 * lays out the pages at each step. Index changes reach the arrow buttons through the callback set
 * in the hero's constructor. The make functions at the end build the cards and the panel that can
 * be passed in.
 */
#include "presentation/features/dashboard/overview_hero.h"

#include "presentation/features/dashboard/dashboard_rules.h"
#include "presentation/features/dashboard/dashboard_widgets.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/rounded_shadow_effect.h"
#include "presentation/widgets/text_label.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace vemlok::dashboard {
namespace {

constexpr int sliderHeight = 260;
// Part of each page's step: a page is laid out this much narrower than the step, apart from the
// last one.
constexpr int pageGap = 16;
constexpr int cardRadius = 20;
constexpr int heroRadius = 28;

QFont weighted(TextStyle style, QFont::Weight weight) {
    QFont font = textStyleFont(style);
    font.setWeight(weight);
    return font;
}

// The text is not shortened, so the label asks for its full width; makeElided is for texts that
// may be cut.
QLabel* makeText(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr) {
    auto* label = plainLabel(text, parent);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

ElidedLabel* makeElided(const QString& text, int lines, const QFont& font, const QColor& color) {
    auto* label = new ElidedLabel(text, lines);
    label->setFont(font);
    label->setColor(color);
    return label;
}

// The card must have its object name before this call, because the style sheet selects by it. The
// name also keeps the white background off the labels inside, which are QFrames as well.
QFrame* makeWhiteCard(QFrame* card) {
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border-radius: %2px; }")
                            .arg(card->objectName())
                            .arg(cardRadius));
    return card;
}

QToolButton* makeControlButton(const QString& name) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setFixedSize(40, 40);
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The icon and border are coloured here rather than on creation, so that a new colour scheme can
// repaint the same buttons. The border fades from alpha 140 to 50 when the button is disabled.
void paintControlButton(QToolButton* button, const QString& icon, const QColor& color) {
    button->setIcon(materialIcon(icon, color));
    button->setStyleSheet(
        QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 12px; background: transparent; }"
                       "QToolButton:disabled { border-color: %2; }")
            .arg(cssColor(QColor(color.red(), color.green(), color.blue(), 140)))
            .arg(cssColor(QColor(color.red(), color.green(), color.blue(), 50))));
}

// One row with badge, texts and status. The severity colour marks the badge and the status, while
// the texts use the panel's foreground. The status is worked out for the given time and does not
// change afterwards.
QWidget* makeComplianceTile(const ComplianceAlert& alert, const QColor& foreground, Timestamp now) {
    const QColor accent = severityColor(alert.severity);
    auto* tile = new QWidget;
    tile->setObjectName(QStringLiteral("complianceTile"));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);
    row->addWidget(makeIconBadge(complianceTileIcon(alert), accent, QColor(255, 255, 255, 235), 40, false));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(makeElided(alert.title, 1, weighted(TextStyle::bodyLarge, QFont::Bold), foreground));
    texts->addWidget(makeElided(alert.propertyName, 1, textStyleFont(TextStyle::bodyMedium), foreground));
    // The address is optional; without it the tile has two text lines instead of an empty third.
    if (alert.addressLine)
        texts->addWidget(makeElided(*alert.addressLine, 1, textStyleFont(TextStyle::bodySmall), foreground));
    row->addLayout(texts, 1);

    // The status is a plain label that keeps its width, while the elided texts beside it can
    // shrink, so a long title is cut before the status is.
    QLabel* status =
        makeText(complianceStatusLabel(alert, now), weighted(TextStyle::labelLarge, QFont::DemiBold), accent);
    status->setObjectName(QStringLiteral("complianceStatus"));
    // The status sits on a light chip so that the severity colour reads on the gradient.
    status->setStyleSheet(
        QStringLiteral("color: %1; background: rgba(255, 255, 255, 235); border-radius: 10px;"
                       " padding: 3px 8px;")
            .arg(cssColor(accent)));
    row->addWidget(status, 0, Qt::AlignVCenter);
    return tile;
}

} // namespace

HeroSlider::HeroSlider(QWidget* parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("heroSlider"));
    setFixedHeight(sliderHeight);
    m_animation->setDuration(320);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step stores the offset and moves the pages, so m_offset is also right when a
    // slide is stopped halfway.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_offset = value.toDouble();
        layoutPages();
    });
}

// Takes over the pages and deletes the former ones, so the list must not contain a page that is
// already in the slider. With an unchanged number of pages the user stays on the same index;
// otherwise the slider returns to the first page.
void HeroSlider::setPages(const QList<QWidget*>& pages) {
    const int before = pageCount();
    qDeleteAll(m_pages);
    m_pages = pages;
    for (QWidget* page : m_pages) {
        page->setParent(this);
        // A child added to a parent that is already visible stays hidden until it is shown.
        page->show();
    }
    const int count = pageCount();
    // Keeps the index within the new list: index 4 with three pages becomes 2, and an empty list
    // gives 0. This bypasses setIndex, so the callback does not run and the caller must refresh
    // the buttons itself.
    m_index = qBound(0, m_index, qMax(count - 1, 0));
    m_offset = qMin(m_index * pageWidth(), maxOffset());
    ensureViewportFraction(count, width());
    layoutPages();
    // Runs on the next turn of the event loop, and not at all if the slider is destroyed first,
    // since it is the timer's context object.
    if (count != before && count > 0)
        QTimer::singleShot(0, this, [this] {
            m_animation->stop();
            m_offset = 0;
            setIndex(0);
            layoutPages();
        });
}

// An index out of range is ignored, which lets the buttons and the wheel ask for the next or
// previous page without checking the ends.
void HeroSlider::goToPage(int index) {
    if (width() <= 0 || index < 0 || index >= pageCount())
        return;
    // The index moves to the target before the slide starts, so the buttons update at once and a
    // second click counts from the new page.
    setIndex(index);
    m_animation->stop();
    // Starts from where the pages are now, so a click during a slide carries on without a jump.
    m_animation->setStartValue(m_offset);
    m_animation->setEndValue(qMin(index * pageWidth(), maxOffset()));
    m_animation->start();
}

// Places the pages for the new size at once with the current fraction; if the fraction has to
// change, the pages are laid out again a moment later.
void HeroSlider::resizeEvent(QResizeEvent*) {
    ensureViewportFraction(pageCount(), width());
    m_offset = qMin(m_index * pageWidth(), maxOffset());
    layoutPages();
}

// Reacts to sideways scrolling. A purely vertical turn is ignored so that it reaches the parent
// and can scroll the page around the hero.
void HeroSlider::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().x();
    if (delta == 0) {
        event->ignore();
        return;
    }
    goToPage(m_index + (delta < 0 ? 1 : -1));
}

void HeroSlider::ensureViewportFraction(int count, int width) {
    if (width <= 0 || count == 0)
        return;
    const double fraction = sliderViewportFraction(width);
    if (!viewportFractionChanged(m_fraction, fraction))
        return;
    // The position is kept in pages, not pixels, because pixels lose their meaning when the page
    // width changes. During a slide it is what is in view that counts: an offset of 840 with pages
    // of 600 px is 1.4, which rounds to page 1.
    const double position =
        m_animation->state() == QAbstractAnimation::Running ? m_offset / pageWidth() : double(m_index);
    // The new page width takes effect after this layout, keeping the page the user was on.
    QTimer::singleShot(0, this, [this, fraction, position] {
        // A running slide has an end value worked out from the old page width, so it must stop
        // before the fraction changes.
        m_animation->stop();
        m_fraction = fraction;
        // The number of pages may have changed since the timer was set, so the index is bounded by
        // the current count.
        setIndex(qBound(0, static_cast<int>(std::lround(position)), qMax(pageCount() - 1, 0)));
        m_offset = qMin(m_index * pageWidth(), maxOffset());
        layoutPages();
    });
}

// Reports just real changes, and works without a callback. The index is stored first, so the
// callback reads the new value.
void HeroSlider::setIndex(int index) {
    if (index == m_index)
        return;
    m_index = index;
    if (m_indexChanged)
        m_indexChanged();
}

// Not below zero, so pages that take less than the slider's width stay at its left edge.
double HeroSlider::maxOffset() const {
    return qMax(0.0, pageCount() * pageWidth() - pageGap - width());
}

// Places each page from its index and the shared offset: with a step of 600 px and an offset of
// 100, page 1 of three starts at 500 and is 584 px wide.
void HeroSlider::layoutPages() {
    const double page = pageWidth();
    for (int i = 0; i < pageCount(); ++i) {
        const int gap = i < pageCount() - 1 ? pageGap : 0;
        const int left = static_cast<int>(std::lround(i * page - m_offset));
        // The bound at 0 prevents a negative width when the slider is narrower than the gap, as
        // before its first layout.
        m_pages[i]->setGeometry(left, 0, qMax(0, static_cast<int>(std::lround(page)) - gap), sliderHeight);
    }
}

// Builds the fixed frame once. The date stays empty until setDateText, and the slider and panels
// until setContent.
OverviewHero::OverviewHero(const QString& title, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("overviewHero"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(0);
    m_title = makeText(title, weighted(TextStyle::headlineSmall, QFont::ExtraBold), Qt::white);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    column->addWidget(m_title);
    m_date = makeText(QString(), textStyleFont(TextStyle::bodyLarge), Qt::white);
    m_date->setObjectName(QStringLiteral("overviewDate"));
    column->addSpacing(4);
    column->addWidget(m_date);

    m_sliderArea = new QWidget;
    auto* sliderColumn = new QVBoxLayout(m_sliderArea);
    sliderColumn->setContentsMargins(0, 20, 0, 0);
    sliderColumn->setSpacing(16);
    m_slider = new HeroSlider;
    // The callback uses the two buttons created further down, so nothing may change the slider's
    // index before they exist.
    m_slider->setIndexChanged([this] { updateControls(); });
    sliderColumn->addWidget(m_slider);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    controls->addStretch();
    m_previous = makeControlButton(QStringLiteral("heroPreviousButton"));
    m_next = makeControlButton(QStringLiteral("heroNextButton"));
    connect(m_previous, &QToolButton::clicked, this,
            [this] { m_slider->goToPage(m_slider->currentIndex() - 1); });
    connect(m_next, &QToolButton::clicked, this,
            [this] { m_slider->goToPage(m_slider->currentIndex() + 1); });
    controls->addWidget(m_previous);
    controls->addWidget(m_next);
    sliderColumn->addLayout(controls);
    column->addWidget(m_sliderArea);

    m_panelArea = new QWidget;
    m_panels = new QVBoxLayout(m_panelArea);
    m_panels->setContentsMargins(0, 24, 0, 0);
    m_panels->setSpacing(16);
    column->addWidget(m_panelArea);

    m_shadow = new RoundedShadowEffect(heroRadius, 32, QPointF(0, 12), this);
    setGraphicsEffect(m_shadow);
}

// Recolours the parts the hero owns itself. Pages and panels keep the colours they were built
// with, so a new scheme also needs new content through setContent.
void OverviewHero::setColors(const QColor& primary, const QColor& onPrimary) {
    m_primary = primary;
    setTextColor(m_title, onPrimary);
    setTextColor(m_date, onPrimary);
    paintControlButton(m_previous, QStringLiteral("chevron_left"), onPrimary);
    paintControlButton(m_next, QStringLiteral("chevron_right"), onPrimary);
    m_shadow->setColor(QColor(primary.red(), primary.green(), primary.blue(), 70));
    update();
}

void OverviewHero::setDateText(const QString& text) {
    m_date->setText(text);
}

// Takes over the given widgets. Both areas hide when their list is empty, so their margins leave
// no gap in the hero.
void OverviewHero::setContent(const QList<QWidget*>& pages, const QList<QWidget*>& panels) {
    m_slider->setPages(pages);
    m_sliderArea->setVisible(!pages.isEmpty());
    // takeAt hands over the layout item, and deleting that does not delete its widget, so both are
    // deleted here.
    while (QLayoutItem* item = m_panels->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (QWidget* panel : panels)
        m_panels->addWidget(panel);
    m_panelArea->setVisible(!panels.isEmpty());
    // Needed besides the callback: setPages can change the number of pages, or bound the index,
    // without calling it.
    updateControls();
}

void OverviewHero::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, m_primary);
    gradient.setColorAt(1, lighten(m_primary));
    QPainterPath shape;
    shape.addRoundedRect(rect(), heroRadius, heroRadius);
    painter.fillPath(shape, gradient);
}

// Of three pages, index 0 disables the left button and index 2 the right one. With no pages the
// last index is -1, so both are disabled.
void OverviewHero::updateControls() {
    m_previous->setEnabled(m_slider->currentIndex() >= 1);
    m_next->setEnabled(m_slider->currentIndex() < m_slider->pageCount() - 1);
}

// The whole card is the click target: its texts don't handle the mouse, so a press on them passes
// up to the PressableFrame.
QWidget* makeHeroStatCard(const HeroStatData& stat, std::function<void()> onPressed) {
    auto* card = new PressableFrame(std::move(onPressed));
    card->setObjectName(QStringLiteral("heroStatCard"));
    makeWhiteCard(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    QColor tint = stat.accent;
    // The badge gets the accent colour at alpha 30 of 255, a faint tint behind the icon in the
    // full colour.
    tint.setAlpha(30);
    column->addWidget(makeIconBadge(stat.icon, stat.accent, tint, 48, true));
    column->addSpacing(6);
    column->addWidget(
        makeElided(stat.title, 2, weighted(TextStyle::titleLarge, QFont::ExtraBold), QColor(0x1F1F1F)));
    column->addWidget(
        makeElided(stat.propertyLabel, 1, weighted(TextStyle::bodyLarge, QFont::Medium), QColor(0x424242)));
    column->addWidget(makeElided(stat.detailLine, 2, textStyleFont(TextStyle::bodyMedium), QColor(0x616161)));
    // Slider pages have a fixed height, so the stretch gathers spare room at the bottom and keeps
    // the texts together at the top.
    column->addStretch();
    return card;
}

// Unlike the stat card this one has no action of its own. It takes over the body, which must not
// be null.
QWidget* makeHeroInfoCard(const QString& title, const QString& message, QWidget* body,
                          const QColor& primary) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("heroInfoCard"));
    makeWhiteCard(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    QColor tint = primary;
    tint.setAlpha(30);
    column->addWidget(makeIconBadge(QStringLiteral("assignment_turned_in"), primary, tint, 48, true));
    QLabel* heading = makeText(title, weighted(TextStyle::titleMedium, QFont::Bold), QColor(0x1F1F1F));
    heading->setObjectName(QStringLiteral("heroInfoTitle"));
    // These labels wrap without a line limit, unlike the elided texts of the stat card, so the
    // message is shown in full.
    heading->setWordWrap(true);
    column->addWidget(heading);
    QLabel* text = makeText(message, textStyleFont(TextStyle::bodyMedium), QColor(0x616161));
    text->setObjectName(QStringLiteral("heroInfoMessage"));
    text->setWordWrap(true);
    column->addWidget(text);
    // The stretch gives the body all the height the texts above leave over.
    column->addWidget(body, 1);
    return card;
}

// Builds a snapshot for the given time and colour: the tiles don't follow later changes, so a new
// panel is needed when the alerts change.
QWidget* makeRegelcenterPanel(const QList<ComplianceAlert>& alerts, const QColor& foreground, Timestamp now,
                              std::function<void()> onOpen) {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("regelcenterPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(
        QStringLiteral("QFrame#regelcenterPanel { background: rgba(255, 255, 255, 36);"
                       " border: 1px solid rgba(255, 255, 255, 60); border-radius: 20px; }"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(20, 16, 16, 16);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    auto* headings = new QVBoxLayout;
    headings->setSpacing(2);
    headings->addWidget(makeElided(QStringLiteral("Zezavovazar – fokus"), 1,
                                   weighted(TextStyle::titleMedium, QFont::Bold), foreground));
    headings->addWidget(makeElided(QStringLiteral("Kontroller att hålla koll på"), 1,
                                   textStyleFont(TextStyle::bodyMedium), foreground));
    header->addLayout(headings, 1);
    auto* open = new QPushButton(QStringLiteral("Öppna"));
    open->setObjectName(QStringLiteral("regelcenterOpenButton"));
    open->setIcon(materialIcon(QStringLiteral("chevron_right"), foreground));
    open->setLayoutDirection(Qt::RightToLeft);
    open->setCursor(Qt::PointingHandCursor);
    open->setFont(weighted(TextStyle::labelLarge, QFont::DemiBold));
    open->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                       " padding: 4px 8px; }")
                            .arg(cssColor(foreground)));
    // The function is called unchecked, so it must be set. The panel is the connection's context,
    // so the link ends with the panel.
    QObject::connect(open, &QPushButton::clicked, panel, [onOpen = std::move(onOpen)] { onOpen(); });
    header->addWidget(open, 0, Qt::AlignTop);
    column->addLayout(header);

    // focusPanelAlerts decides which alerts are shown and in what order; if it returns none, the
    // header stands alone.
    for (const ComplianceAlert& alert : focusPanelAlerts(alerts))
        column->addWidget(makeComplianceTile(alert, foreground, now));
    return panel;
}

} // namespace vemlok::dashboard
