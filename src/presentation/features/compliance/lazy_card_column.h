#pragma once

#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

class QElapsedTimer;
class QScrollArea;

namespace vemlok::compliance {

// A column of cards of different heights inside a page that scrolls: it takes the height of all of
// them but makes only the cards in view (and a screen's height around it), and drops the others.
// A card's height is measured once it is made; until then the estimate stands for it.
class LazyCardColumn final : public QWidget {
    Q_OBJECT

public:
    struct Item {
        // Stays the same across reloads for the same card.
        QString key;
        // False when the card would show the same as the one made for the key before.
        bool changed = true;
        int estimatedHeight = 200;
    };
    using CardFactory = std::function<QWidget*(qsizetype index, QWidget* parent)>;

    LazyCardColumn(QScrollArea* page, CardFactory makeCard, QWidget* parent = nullptr);

    // Cards of unchanged items stay as they are, with their place and measured height.
    void setItems(std::vector<Item> items);
    // The cards alive now, in item order.
    QList<QWidget*> cards() const;
    qsizetype itemCount() const { return qsizetype(m_items.size()); }

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Slot {
        Item item;
        int height = 0;
        bool measured = false;
        QWidget* card = nullptr;
    };
    // The cards in view are made at once; those around it only by the deferred fill.
    enum class FillScope { View, AroundTheView };

    int totalHeight() const;
    void fill(FillScope scope);
    // Makes and drops cards for the view as it stands; true when a made card moved the others.
    bool fillPass(FillScope scope, const QElapsedTimer& spent, bool& deferred);
    void place();
    int measure(QWidget* card) const;

    // Kept rather than asked of the page: events reach the filter while the page is being destroyed.
    QWidget* m_viewport;
    CardFactory m_makeCard;
    std::vector<Slot> m_items;
    QTimer m_aroundFill;
    bool m_filling = false;
};

} // namespace vemlok::compliance
