#pragma once

#include <QTableView>

#include <optional>

namespace vemlok::document_import {

class DocumentImportState;

// The review's overview: one row per record under review with its position, status, the record's
// name and street, its kind of check, the matched property and the date. Rows are tinted by their
// status; a click on a row asks for a property for that record.
class ReviewOverviewTable final : public QTableView {
    Q_OBJECT

public:
    enum Column { Position, Status, Record, Type, Property, Date, Edit, ColumnCount };

    explicit ReviewOverviewTable(const DocumentImportState& state, QWidget* parent = nullptr);

    // The records were replaced, added or removed.
    void refreshAll();
    // Only this record changed.
    void refreshRecord(quint64 reviewId);

signals:
    void recordActivated(quint64 reviewId);

private:
    class Model;
    class RecordDelegate;

    void fitHeight();

    const DocumentImportState& m_state;
    Model* m_model;
};

} // namespace vemlok::document_import
