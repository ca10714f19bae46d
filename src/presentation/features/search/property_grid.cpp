/*
 * Lays out property cards in rows and columns for the part of a scrolling page that is in view.
 * Scrolling, resizing, showing and new items all lead to fillVisibleRows, which turns the
 * viewport's position into a range of item indexes and reuses cards through m_firstCard and
 * m_cards. A reused card is neither moved nor refreshed, so a change to its size, place or content
 * must go through dropAllCards first.
 */
#include "presentation/features/search/property_grid.h"

#include "presentation/features/search/hero_image.h"
#include "presentation/features/search/search_screen_rules.h"
#include "presentation/utils/property_share_utils.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace vemlok::search {
namespace {

constexpr int spacing = 16;

// Everything a card shows, to tell whether a new list would look different.
bool looksTheSame(const PropertyGrid::Item& a, const PropertyGrid::Item& b) {
    // A field that cards begin to show must be compared here too, or setItems will keep cards with
    // its old value.
    return a.record.fingerprint == b.record.fingerprint && a.record.name == b.record.name &&
           a.record.updatedAt == b.record.updatedAt &&
           formatPropertyAddress(a.record.address) == formatPropertyAddress(b.record.address) &&
           isApartmentRecord(a.record) == isApartmentRecord(b.record) &&
           propertyImageUrl(a.record) == propertyImageUrl(b.record) && a.state.selected == b.state.selected &&
           a.state.locked == b.state.locked && a.state.lockHint == b.state.lockHint;
}

} // namespace

PropertyGrid::PropertyGrid(QScrollArea* page, CardFactory makeCard, QWidget* parent)
    : QWidget(parent)
    , m_page(page)
    , m_makeCard(std::move(makeCard)) {
    setObjectName(QStringLiteral("propertyGrid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(m_page->verticalScrollBar(), &QScrollBar::valueChanged, this, &PropertyGrid::fillVisibleRows);
    m_page->viewport()->installEventFilter(this);
}

void PropertyGrid::setItems(std::vector<Item> items) {
    const bool same = items.size() == m_items.size() &&
                      std::equal(items.begin(), items.end(), m_items.begin(), looksTheSame);
    // Stored even when the cards look the same, so that items() and cards made by later scrolling
    // use the new records.
    m_items = std::move(items);
    if (same)
        return;
    // The old cards go first, because fillVisibleRows matches cards by index alone and would keep
    // them for the new items.
    dropAllCards();
    setFixedHeight(heightForWidth(width()));
    updateGeometry();
    fillVisibleRows();
}

QList<PropertyCard*> PropertyGrid::cards() const {
    return m_cards;
}

int PropertyGrid::heightForWidth(int width) const {
    // Rounds up: 7 items in 3 columns give (7 + 2) / 3 = 3 rows, with 2 gaps between them.
    const auto rows = int((qsizetype(m_items.size()) + m_columns - 1) / m_columns);
    if (rows == 0)
        return 0;
    return rows * cardHeight(width) + (rows - 1) * spacing;
}

QSize PropertyGrid::sizeHint() const {
    return {width(), heightForWidth(width())};
}

bool PropertyGrid::eventFilter(QObject* watched, QEvent* event) {
    // The page's viewport follows the window, whose size sets the columns.
    if (watched == m_page->viewport() && event->type() == QEvent::Resize) {
        updateColumns();
        fillVisibleRows();
    }
    return QWidget::eventFilter(watched, event);
}

void PropertyGrid::resizeEvent(QResizeEvent*) {
    if (const int height = heightForWidth(width()); height != this->height()) {
        setFixedHeight(height);
        return; // the new height resizes the grid again
    }
    dropAllCards();
    fillVisibleRows();
}

// Items set while the page was hidden got no cards; a page shown at the same size gets no resize.
void PropertyGrid::showEvent(QShowEvent*) {
    fillVisibleRows();
}

int PropertyGrid::cardWidth(int width) const {
    // Rounds down to whole pixels: a width of 1000 in 3 columns gives (1000 - 32) / 3 = 322.
    return std::max(1, (width - (m_columns - 1) * spacing) / m_columns);
}

int PropertyGrid::cardHeight(int width) const {
    return int(std::lround(cardWidth(width) / propertyCardAspectRatio(m_columns)));
}

void PropertyGrid::updateColumns() {
    const int columns = propertyGridColumns(window()->size());
    if (columns == m_columns)
        return;
    m_columns = columns;
    dropAllCards();
    setFixedHeight(heightForWidth(width()));
    fillVisibleRows();
}

void PropertyGrid::fillVisibleRows() {
    if (m_items.empty() || width() <= 0 || !isVisible()) {
        dropAllCards();
        return;
    }
    // The part of the grid that the page shows.
    const QRect viewport = m_page->viewport()->rect();
    // mapFrom needs the viewport to be an ancestor of the grid. The top is negative while the grid
    // starts below the viewport's upper edge.
    const QRect inGrid(mapFrom(m_page->viewport(), viewport.topLeft()), viewport.size());
    const int rowPitch = cardHeight(width()) + spacing;
    // With a pitch of 300 and a view from 500 to 1299, rows 1 to 4 are in view; in 3 columns these
    // are items 3 to 14.
    const int firstRow = std::max(0, inGrid.top() / rowPitch);
    // Once the grid has scrolled out above the view, lastRow becomes firstRow - 1, which makes the
    // range below empty.
    const int lastRow = std::max(
        firstRow - 1, std::min(int((qsizetype(m_items.size()) - 1) / m_columns), inGrid.bottom() / rowPitch));
    const qsizetype first = qsizetype(firstRow) * m_columns;
    const qsizetype end = std::min(qsizetype(m_items.size()), qsizetype(lastRow + 1) * m_columns);
    // The bottom needs its own test: division truncates towards zero, so -50 / 300 would count row
    // 0 as visible.
    if (first >= end || inGrid.bottom() < 0) {
        dropAllCards();
        return;
    }
    // Keep the cards still in view, drop the others, make the missing ones.
    QList<PropertyCard*> cards;
    cards.reserve(end - first);
    for (qsizetype index = first; index < end; ++index) {
        const qsizetype held = index - m_firstCard;
        // Taking a card leaves null in the old list, so qDeleteAll below deletes only the cards no
        // longer in view.
        PropertyCard* card =
            held >= 0 && held < m_cards.size() ? std::exchange(m_cards[held], nullptr) : nullptr;
        if (!card) {
            card = m_makeCard(m_items[std::size_t(index)], this);
            const auto column = int(index % m_columns);
            const auto row = int(index / m_columns);
            card->setGeometry(column * (cardWidth(width()) + spacing), row * rowPitch, cardWidth(width()),
                              cardHeight(width()));
            // A child added to a parent that is already visible stays hidden until shown.
            card->show();
        }
        cards.append(card);
    }
    qDeleteAll(m_cards);
    m_cards = std::move(cards);
    m_firstCard = first;
}

void PropertyGrid::dropAllCards() {
    qDeleteAll(m_cards);
    m_cards.clear();
    m_firstCard = 0;
}

} // namespace vemlok::search
