/*
 * Paints a row of equally tall destination buttons and keeps their labels fitted to the bar's
 * width. A tap only emits the item's index; the highlight moves when the owner calls setItems
 * again, which replaces all the buttons, since each one gets its selected state at construction.
 * Items and buttons are parallel lists, and labels are fitted again after every rebuild and
 * resize.
 */
#include "presentation/widgets/navigation_bar.h"

#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/snack_bar.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <utility>

namespace vemlok {
namespace {

constexpr int barHeight = 80;
constexpr QSize indicatorSize(64, 32);

// One destination: the icon on its indicator pill, the label below.
class NavDestination final : public QAbstractButton {
public:
    NavDestination(NavItemConfig item, bool selected, QWidget* parent)
        : QAbstractButton(parent)
        , m_item(std::move(item))
        , m_selected(selected) {
        setObjectName(QStringLiteral("navItem") + m_item.path);
        setCursor(Qt::PointingHandCursor);
        setToolTip(m_item.label);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(barHeight);
    }

    QSize sizeHint() const override { return QSize(indicatorSize.width(), barHeight); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& colors = palette();
        // The pill is centred across the item, 12 pixels from the top: in an item 100 wide it
        // starts at (100 - 64) / 2 = 18.
        const QRect indicator(QPoint((width() - indicatorSize.width()) / 2, 12), indicatorSize);
        if (m_selected) {
            QColor pill = colors.color(QPalette::Highlight);
            pill.setAlphaF(0.10);
            painter.setPen(Qt::NoPen);
            painter.setBrush(pill);
            painter.drawRoundedRect(indicator, 16, 16);
        }
        QColor content = colors.color(QPalette::Text);
        if (!m_selected)
            content.setAlphaF(0.72);
        const bool outlined = !m_selected && m_item.outlinedWhenUnselected;
        // QRect::center rounds down for an even size, hence 11 and not 12. Across a pill from 0 to
        // 63 the centre is 31, the icon starts at 20 and ends at 43, with 20 pixels free on both
        // sides.
        const QRect iconBox(indicator.center() - QPoint(11, 11), QSize(24, 24));
        materialIcon(m_item.icon, content, outlined ? IconStyle::outlined : IconStyle::filled)
            .paint(&painter, iconBox);
        QFont font = textStyleFont(TextStyle::labelMedium);
        if (m_selected)
            font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(content);
        // QRect::bottom is the last row inside the pill, 43 here, so the label box starts at 48
        // and its 18 rows fit the height of 80.
        const QRect labelBox(0, indicator.bottom() + 5, width(), 18);
        painter.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop, text());
    }

private:
    NavItemConfig m_item;
    bool m_selected;
};

} // namespace

NavigationBar::NavigationBar(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("navigationBar"));
    // A subclass of QWidget does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(barHeight);
    setProperty(keepClearProperty, true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

// The selected index is not checked against the list: one outside it highlights no item.
void NavigationBar::setItems(const QList<NavItemConfig>& items, int selectedIndex) {
    // The old buttons may be in the middle of reporting the tap that led here.
    for (QAbstractButton* button : std::exchange(m_buttons, {})) {
        // Hiding takes the button out of the layout at once, so the old row claims no room while
        // it waits for deletion.
        button->hide();
        button->deleteLater();
    }
    m_items = items;
    m_selected = selectedIndex;
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new NavDestination(items[i], i == selectedIndex, this);
        connect(button, &QAbstractButton::clicked, this, [this, i] { emit itemTapped(i); });
        layout()->addWidget(button);
        m_buttons.append(button);
    }
    // The buttons have no text until this call, and it reads m_items and m_buttons by the same
    // index, so both must be filled first.
    fitLabels();
}

QString NavigationBar::shownLabel(int index) const {
    // value() gives null for an index out of range, which leads to an empty string.
    return m_buttons.value(index) ? m_buttons[index]->text() : QString();
}

void NavigationBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitLabels();
}

// Works from the bar's width and the number of items, not from a button's own width, because new
// buttons have not been laid out yet when setItems calls this.
void NavigationBar::fitLabels() {
    const QFontMetricsF metrics(textStyleFont(TextStyle::labelSmall));
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setText(fittedNavLabel(m_items[i].label, metrics, width(), int(m_items.size())));
}

} // namespace vemlok
