#include "presentation/features/compliance/lazy_card_column.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace vemlok::compliance {
namespace {

constexpr int gap = 12;
// The time the cards around the view may take in one turn of their own.
constexpr qint64 sliceMs = 2;

} // namespace

LazyCardColumn::LazyCardColumn(QScrollArea* page, CardFactory makeCard, QWidget* parent)
    : QWidget(parent)
    , m_viewport(page->viewport())
    , m_makeCard(std::move(makeCard)) {
    setObjectName(QStringLiteral("complianceCardColumn"));
    // A timer, not a posted call: the event loop paints and handles input before the next slice.
    m_aroundFill.setSingleShot(true);
    m_aroundFill.setInterval(0);
    connect(&m_aroundFill, &QTimer::timeout, this, [this] { fill(FillScope::AroundTheView); });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(page->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fill(FillScope::View); });
    m_viewport->installEventFilter(this);
}

void LazyCardColumn::setItems(std::vector<Item> items) {
    QHash<QString, Slot> previous;
    for (Slot& slot : m_items)
        previous.insert(slot.item.key, slot);
    std::vector<Slot> next;
    next.reserve(items.size());
    for (Item& item : items) {
        Slot slot;
        const auto found = previous.find(item.key);
        if (found != previous.end() && !item.changed) {
            slot = *found;
            previous.erase(found);
        } else {
            slot.height = item.estimatedHeight;
        }
        slot.item = std::move(item);
        next.push_back(slot);
    }
    for (const Slot& gone : previous)
        delete gone.card;
    m_items = std::move(next);
    place();
    fill(FillScope::View);
}

QList<QWidget*> LazyCardColumn::cards() const {
    QList<QWidget*> cards;
    for (const Slot& slot : m_items)
        if (slot.card)
            cards.append(slot.card);
    return cards;
}

QSize LazyCardColumn::sizeHint() const {
    return {width(), totalHeight()};
}

bool LazyCardColumn::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_viewport && event->type() == QEvent::Resize)
        fill(FillScope::View);
    // A card grew or shrank (a tile opened): measure it again.
    if (event->type() == QEvent::LayoutRequest && !m_filling)
        for (Slot& slot : m_items)
            if (slot.card == watched) {
                slot.height = measure(slot.card);
                place();
                break;
            }
    return QWidget::eventFilter(watched, event);
}

void LazyCardColumn::resizeEvent(QResizeEvent*) {
    for (Slot& slot : m_items)
        if (slot.card)
            slot.height = measure(slot.card);
    place();
    fill(FillScope::View);
}

void LazyCardColumn::showEvent(QShowEvent*) {
    fill(FillScope::View);
}

int LazyCardColumn::totalHeight() const {
    int total = 0;
    for (const Slot& slot : m_items)
        total += slot.height + gap;
    return std::max(0, total - gap);
}

int LazyCardColumn::measure(QWidget* card) const {
    const int w = std::max(1, width());
    return card->hasHeightForWidth() ? card->heightForWidth(w) : card->sizeHint().height();
}

void LazyCardColumn::place() {
    int y = 0;
    for (Slot& slot : m_items) {
        if (slot.card)
            slot.card->setGeometry(0, y, width(), slot.height);
        y += slot.height + gap;
    }
    if (height() != totalHeight())
        setFixedHeight(totalHeight());
}

void LazyCardColumn::fill(FillScope scope) {
    if (m_filling || !isVisible() || width() <= 0)
        return;
    m_filling = true;
    QElapsedTimer spent;
    spent.start();
    bool deferred = false;
    // A card made taller or shorter than its estimate moves the others: look again.
    while (fillPass(scope, spent, deferred))
        place();
    place();
    m_filling = false;
    if (deferred)
        m_aroundFill.start();
}

bool LazyCardColumn::fillPass(FillScope scope, const QElapsedTimer& spent, bool& deferred) {
    const QRect viewport = m_viewport->rect();
    const int top = mapFrom(m_viewport, viewport.topLeft()).y();
    const int bottom = top + viewport.height();
    // A screen's height of cards above and below the view, so that scrolling meets made cards.
    const int from = top - viewport.height();
    const int to = top + 2 * viewport.height();
    bool grew = false;
    int y = 0;
    for (Slot& slot : m_items) {
        const bool inRange = y + slot.height >= from && y <= to;
        if (inRange && !slot.card) {
            // The cards in view come at once; those around it in slices, a few per turn of their own,
            // so that a turn which made cards in view makes no more.
            const bool inView = y + slot.height >= top && y <= bottom;
            if (inView || (scope == FillScope::AroundTheView && spent.elapsed() < sliceMs)) {
                slot.card = m_makeCard(&slot - m_items.data(), this);
                slot.card->installEventFilter(this);
                const int measured = measure(slot.card);
                grew |= measured != slot.height;
                slot.height = measured;
                slot.card->setGeometry(0, y, width(), slot.height);
                slot.card->show();
            } else {
                deferred = true;
            }
        } else if (!inRange && slot.card) {
            delete slot.card;
            slot.card = nullptr;
        }
        y += slot.height + gap;
    }
    return grew;
}

} // namespace vemlok::compliance
