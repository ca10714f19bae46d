#pragma once

#include "presentation/widgets/scaffold_with_nav_rules.h"

#include <QWidget>

class QAbstractButton;

namespace vemlok {

// The bar of navigation items at the bottom of the shell. Every label is shown at all times, in
// its short form when it does not fit the item's width.
class NavigationBar final : public QWidget {
    Q_OBJECT

public:
    explicit NavigationBar(QWidget* parent = nullptr);

    void setItems(const QList<NavItemConfig>& items, int selectedIndex);
    int selectedIndex() const { return m_selected; }
    // The label an item shows at the current width.
    QString shownLabel(int index) const;

signals:
    void itemTapped(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitLabels();

    QList<NavItemConfig> m_items;
    QList<QAbstractButton*> m_buttons;
    int m_selected = 0;
};

} // namespace vemlok
