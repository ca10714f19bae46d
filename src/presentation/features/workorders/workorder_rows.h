#pragma once

#include "domain/entities/work_order.h"
#include "presentation/features/workorders/workorder_list_rules.h"
#include "shared/rbac/workorder_rights.h"
#include "shared/services/property/property_models.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

namespace vemlok {

// What one row shows of a work order, worked out once when the list is built.
struct WorkorderRow final {
    WorkOrder order;
    QString propertyLabel;
    QString assigneeLabel;
    QString statusLabel;
    QString dueLabel;
    QString createdLabel;
    // A completion status however it was typed ("klar", "Completed"): the box is ticked, as the
    // completion itself counts the order done and would refuse to complete it again.
    bool isDone = false;
    bool isProgress = false;
    bool canToggle = false;
    bool canManage = false;
    // The menu offers "Ta bort".
    bool canDelete = false;
    std::optional<WorkorderComplianceState> compliance;

    bool operator==(const WorkorderRow&) const = default;
};

// Who looks at the list, for what each row lets them do.
struct WorkorderViewer final {
    bool isAdmin = false;
    std::optional<QString> userId;
    WorkorderRights rights;
};

WorkorderRow makeWorkorderRow(const WorkOrder& order, const WorkorderViewer& viewer,
                              const PropertyIndex& properties, const UserLookup& users, const Timestamp& now);

// Everything the list is made from, held by value so that it can be worked out away from the UI
// thread.
struct WorkorderListSource final {
    QList<WorkOrder> orders;
    QList<PropertyWebsiteRecord> properties;
    UserLookup users;
    WorkorderFilter filter;
    WorkorderSort sort = WorkorderSort::createdDesc;
    Timestamp now;
    WorkorderRights rights;
};

// The rows of the list: the orders filtered, sorted and labelled for the viewer of the filter.
std::vector<WorkorderRow> buildWorkorderRows(const WorkorderListSource& source);

// The dot's colour and tool tip.
QColor complianceDotColor(WorkorderComplianceState state);
QString complianceDotToolTip(WorkorderComplianceState state);

class WorkorderListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    using Rows = std::shared_ptr<const std::vector<WorkorderRow>>;

    // The rows are shared, never changed in place: a worker may read them while the list shows them.
    void setRows(Rows rows);
    const Rows& rows() const { return m_rows; }
    const WorkorderRow& row(int index) const { return (*m_rows)[size_t(index)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    // The title as display text, the dot's tool tip as tool tip.
    QVariant data(const QModelIndex& index, int role) const override;

private:
    Rows m_rows = std::make_shared<const std::vector<WorkorderRow>>();
};

// Paints rows of a WorkorderListModel and turns clicks on a row's box and menu button into signals.
class WorkorderRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    virtual QRect checkboxRect(const QRect& row) const = 0;
    virtual QRect menuButtonRect(const QRect& row) const = 0;

signals:
    void toggleRequested(int row, bool checked);
    void menuRequested(int row, const QPoint& globalPosition);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    static const WorkorderRow& rowOf(const QModelIndex& index);
    void paintCheckbox(QPainter* painter, const QRect& box, const WorkorderRow& row,
                       const QStyleOptionViewItem& option) const;
    void paintMenuButton(QPainter* painter, const QRect& box, bool enabled,
                         const QStyleOptionViewItem& option) const;
    // A frame around the row that has the keyboard.
    static void paintFocusFrame(QPainter* painter, const QRect& frame, const QStyleOptionViewItem& option);
};

// Wide windows: one line in the seven columns of the table.
class WorkorderTableDelegate final : public WorkorderRowDelegate {
    Q_OBJECT

public:
    using WorkorderRowDelegate::WorkorderRowDelegate;

    QRect checkboxRect(const QRect& row) const override;
    QRect menuButtonRect(const QRect& row) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// Narrow windows: a compact card per order.
class WorkorderCardDelegate final : public WorkorderRowDelegate {
    Q_OBJECT

public:
    using WorkorderRowDelegate::WorkorderRowDelegate;

    QRect checkboxRect(const QRect& row) const override;
    QRect menuButtonRect(const QRect& row) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// The column titles above the table's rows, laid over the columns the rows paint: when the rows
// show a scroll bar, their lines are that much narrower and the titles follow.
class WorkorderTableHeader final : public QWidget {
    Q_OBJECT

public:
    explicit WorkorderTableHeader(QWidget* parent = nullptr);
    QSize sizeHint() const override;

    // The viewport the rows are painted in; until one is given, the header's own width.
    void alignWith(QWidget* rowsViewport);
    // The seven cells of the titles, in the header's coordinates.
    std::array<QRect, 7> titleCells() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_rows;
};

} // namespace vemlok
