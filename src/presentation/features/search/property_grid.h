#pragma once

#include "presentation/features/search/property_card.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <vector>

class QScrollArea;

namespace vemlok::search {

// A grid of property cards inside a page that scrolls: it takes the height of all its rows but
// makes cards only for the rows in view, and drops them when they scroll out.
class PropertyGrid final : public QWidget {
    Q_OBJECT

public:
    struct Item {
        PropertyWebsiteRecord record;
        PropertyCardState state;
    };
    using CardFactory = std::function<PropertyCard*(const Item& item, QWidget* parent)>;

    PropertyGrid(QScrollArea* page, CardFactory makeCard, QWidget* parent = nullptr);

    // Replaces the items; the cards in view are made again only when something they show changed.
    void setItems(std::vector<Item> items);
    int columns() const { return m_columns; }
    // The cards alive now, in item order.
    QList<PropertyCard*> cards() const;
    const std::vector<Item>& items() const { return m_items; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int cardWidth(int width) const;
    int cardHeight(int width) const;
    void updateColumns();
    void fillVisibleRows();
    void dropAllCards();

    QScrollArea* m_page;
    CardFactory m_makeCard;
    std::vector<Item> m_items;
    int m_columns = 3;
    // Index of the first item that has a card, and the cards from there on, one per item.
    qsizetype m_firstCard = 0;
    QList<PropertyCard*> m_cards;
};

} // namespace vemlok::search
