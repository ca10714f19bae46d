/*
 * Turns rows of key and value pairs into a read-only table model and gives the view the height of
 * all its rows.
 */
#include "presentation/features/onboarding/sample_table.h"

#include <QHash>
#include <QHeaderView>
#include <QStandardItemModel>

namespace vemlok {

SampleTable::SampleTable(const QList<QList<std::pair<QString, QString>>>& rows, QWidget* parent)
    : QTableView(parent) {
    QStringList keys;
    QHash<QString, int> columnOf;
    if (!rows.isEmpty()) {
        for (const auto& [key, value] : rows.first()) {
            // The index is the number of keys gathered so far, so the first-row keys a, b give a 0
            // and b 1.
            if (!columnOf.contains(key))
                columnOf.insert(key, int(keys.size()));
            keys += key;
        }
    }
    auto* model = new QStandardItemModel(int(rows.size()), int(keys.size()), this);
    model->setHorizontalHeaderLabels(keys);
    for (int r = 0; r < rows.size(); ++r) {
        for (const auto& [key, value] : rows[r]) {
            // A key that the first row lacks has no column, so its value is dropped. Looking up by
            // key lets later rows list their pairs in another order.
            if (const auto column = columnOf.constFind(key); column != columnOf.cend()) {
                auto* item = new QStandardItem(value);
                item->setEditable(false);
                model->setItem(r, *column, item);
            }
        }
    }
    setModel(model);
    resizeColumnsToContents();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    verticalHeader()->hide();
    QFont bold = horizontalHeader()->font();
    bold.setBold(true);
    horizontalHeader()->setFont(bold);
    horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section { background: #eeeeee; }"));
    horizontalHeader()->setStretchLastSection(true);
    setFrameShape(QFrame::Box);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
}

// Adds the header, the summed row heights and both frame edges: 24 + 3 rows of 30 + 2 * 1 = 116.
// With the fixed vertical policy a layout keeps to this height.
QSize SampleTable::sizeHint() const {
    const int height = horizontalHeader()->height() + verticalHeader()->length() + 2 * frameWidth();
    return {QTableView::sizeHint().width(), height};
}

} // namespace vemlok
