#pragma once

#include <QTableView>

#include <utility>

namespace vemlok {

// Sample rows as a table: the columns are the first row's keys, in order; a row without a key
// leaves its cell empty.
class SampleTable final : public QTableView {
    Q_OBJECT

public:
    explicit SampleTable(const QList<QList<std::pair<QString, QString>>>& rows, QWidget* parent = nullptr);

    QSize sizeHint() const override;
};

} // namespace vemlok
