/*
 * Lists the records under review in a table that reads them straight from the DocumentImportState.
 * The model holds a reference and no copy, so the state has to outlive the table, and a change in
 * it shows reliably only after a refresh call. refreshAll is for a list that gained, lost or
 * reordered records, as it resets the model and fits the height again; refreshRecord announces a
 * change in one row. A click anywhere in a row emits the reviewId of its record.
 */
#include "presentation/features/admin/users/document_import/review_overview_table.h"

#include "presentation/features/admin/compliance_category_labels.h"
#include "presentation/features/admin/users/document_import/document_import_state.h"
#include "presentation/features/admin/users/document_import/review_status.h"
#include "presentation/features/compliance/compliance_icons.h"
#include "presentation/theming/text_styles.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace vemlok::document_import {
namespace {

// Has to hold the name and the street below it: RecordDelegate takes 4 px off at the top and
// bottom, which leaves 44 px for the two lines.
constexpr int overviewRowHeight = 52;
constexpr int overviewMaximumHeight = 480;
// The role that holds the street shown under a record's name.
constexpr int streetRole = Qt::UserRole;

QString orDash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("—") : text;
}

// Replaces the colour's own alpha with 12 %, so that a row can be tinted while its text stays
// readable.
QColor faint(const QColor& colour) {
    QColor tint = colour;
    tint.setAlphaF(0.12F);
    return tint;
}

} // namespace

// Row n is the record at position n of the state's list, looked up anew on each call.
class ReviewOverviewTable::Model final : public QAbstractTableModel {
public:
    Model(const DocumentImportState& state, QObject* parent)
        : QAbstractTableModel(parent)
        , m_state(state) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        // Read live from the state: once records are added or removed there, this differs from
        // what the view has laid out until resetAll is called.
        return parent.isValid() ? 0 : int(m_state.records().size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : ColumnCount;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        switch (section) {
        case Position:
            return QStringLiteral("#");
        case Record:
            return QStringLiteral("Post (från PDF)");
        case Type:
            return QStringLiteral("Typ");
        case Property:
            return QStringLiteral("Matchad fastighet");
        case Date:
            return QStringLiteral("Datum");
        // The status and edit columns show only icons and have a blank heading.
        default:
            return QString();
        }
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        const EditablePreviewRecord& record = m_state.records()[index.row()];
        const StatusLook look = lookOf(record.matchConfidence);
        // Answered before the column is looked at, so the tint covers the whole row. A perfect
        // match returns no brush and keeps the table's normal background.
        if (role == Qt::BackgroundRole)
            return record.matchConfidence == MatchConfidence::Perfect ? QVariant()
                                                                      : QVariant(faint(look.colour));
        switch (index.column()) {
        case Position:
            // Counted from 1 for the reader: row 0 shows "1".
            return role == Qt::DisplayRole ? QVariant(index.row() + 1) : QVariant();
        case Status:
            return role == Qt::DecorationRole ? QVariant(namedMaterialIcon(look.icon, look.colour))
                                              : QVariant();
        case Record:
            if (role == Qt::DisplayRole)
                return orDash(record.name);
            // The street travels under a role of its own, which Qt's default painting ignores;
            // RecordDelegate fetches it to draw the second line.
            return role == streetRole ? QVariant(record.street) : QVariant();
        case Type:
            // The category is optional and is read only when present; a record without one shows a
            // dash.
            return role == Qt::DisplayRole
                       ? QVariant(record.categoryId ? complianceCategoryLabel(*record.categoryId)
                                                    : QStringLiteral("—"))
                       : QVariant();
        case Property:
            return propertyData(record, role);
        case Date:
            return role == Qt::DisplayRole ? QVariant(orDash(record.inspectionDate)) : QVariant();
        // The pencil is mere decoration: a click on it does the same as one elsewhere in the row.
        case Edit:
            return role == Qt::DecorationRole
                       ? QVariant(namedMaterialIcon(QStringLiteral("edit"), review_colours::grey))
                       : QVariant();
        default:
            return {};
        }
    }

    // There is nothing to assign between the two calls, because the state has already changed by
    // then. The reset only makes the view read the row count and cells again.
    void resetAll() {
        beginResetModel();
        endResetModel();
    }
    // Announces the whole row, since a new match confidence changes the tint, the status icon and
    // the look of the property cell together. Without a list of roles, views treat all roles as
    // changed.
    void rowChanged(int row) { emit dataChanged(index(row, 0), index(row, ColumnCount - 1)); }

private:
    // Shows how sure the match is in the property cell: red text for no match, italics for a
    // partial one, the plain look for the others. A missing or empty property name becomes a dash,
    // which is red too when nothing matched.
    static QVariant propertyData(const EditablePreviewRecord& record, int role) {
        switch (role) {
        case Qt::DisplayRole:
            return orDash(record.propertyName.value_or(QString()));
        case Qt::ForegroundRole:
            return record.matchConfidence == MatchConfidence::None ? QVariant(review_colours::red)
                                                                   : QVariant();
        case Qt::FontRole: {
            if (record.matchConfidence != MatchConfidence::Partial)
                return {};
            QFont font = textStyleFont(TextStyle::bodyMedium);
            font.setItalic(true);
            return font;
        }
        default:
            return {};
        }
    }

    const DocumentImportState& m_state;
};

// The record's name and, below it in small grey print, its street.
class ReviewOverviewTable::RecordDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QString street = index.data(streetRole).toString();
        // Without a street the default painting does the job and shows the name as a single line.
        if (street.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem background = option;
        // Fills the copy with the model's values, among them the row's tint. The text is cleared
        // after this call, which would otherwise put it back, so that the style draws the
        // background alone and the name is not painted twice.
        initStyleOption(&background, index);
        background.text.clear();
        option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);
        const QRect area = option.rect.adjusted(4, 4, -4, -4);
        const QFont nameFont = textStyleFont(TextStyle::bodyMedium);
        const QFont streetFont = textStyleFont(TextStyle::bodySmall);
        // The name gets one line and the street what is left: with a line spacing of 20 px, 24 of
        // the 44 px.
        const int nameHeight = QFontMetrics(nameFont).lineSpacing();
        painter->save();
        painter->setFont(nameFont);
        painter->setPen(option.palette.color(QPalette::Text));
        // Text painted by hand is not shortened by the view, so both lines are elided here, each
        // measured with the font it is drawn in. index.data() gives the name, or the dash for an
        // empty one.
        painter->drawText(
            QRect(area.left(), area.top(), area.width(), nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(nameFont).elidedText(index.data().toString(), Qt::ElideRight, area.width()));
        painter->setFont(streetFont);
        painter->setPen(review_colours::grey);
        painter->drawText(
            QRect(area.left(), area.top() + nameHeight, area.width(), area.height() - nameHeight),
            Qt::AlignLeft | Qt::AlignTop,
            QFontMetrics(streetFont).elidedText(street, Qt::ElideRight, area.width()));
        painter->restore();
    }
};

// The model and the delegate are children of the table and are deleted with it; the state is only
// referred to. setModel comes before the header is set up, because the column settings need
// existing columns.
ReviewOverviewTable::ReviewOverviewTable(const DocumentImportState& state, QWidget* parent)
    : QTableView(parent)
    , m_state(state)
    , m_model(new Model(state, this)) {
    setModel(m_model);
    setItemDelegateForColumn(Record, new RecordDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setCursor(Qt::PointingHandCursor);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(overviewRowHeight);
    QHeaderView* header = horizontalHeader();
    header->setFont(textStyleFont(TextStyle::labelMedium));
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Makes all columns fixed first; the two Stretch calls below then make exceptions. The fixed
    // ones take 40 + 36 + 170 + 110 + 36 = 392 px, and the record and property columns share the
    // rest.
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->resizeSection(Position, 40);
    header->resizeSection(Status, 36);
    header->resizeSection(Type, 170);
    header->resizeSection(Date, 110);
    header->resizeSection(Edit, 36);
    header->setSectionResizeMode(Record, QHeaderView::Stretch);
    header->setSectionResizeMode(Property, QHeaderView::Stretch);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QTableView::clicked, this, [this](const QModelIndex& index) {
        // The state may have shrunk since the last refresh, so the clicked row is checked against
        // the current list before it is used. The signal carries the id rather than the row, the
        // same key refreshRecord takes.
        if (index.isValid() && index.row() < m_state.records().size())
            emit recordActivated(m_state.records()[index.row()].reviewId);
    });
    fitHeight();
}

// The height comes second, as it depends on the number of rows.
void ReviewOverviewTable::refreshAll() {
    m_model->resetAll();
    fitHeight();
}

// Finds the row by searching the list for the id and stops at the first hit; an unknown id changes
// nothing. The height is left alone, so this does not suffice after records were added or removed.
void ReviewOverviewTable::refreshRecord(quint64 reviewId) {
    const auto& records = m_state.records();
    for (qsizetype row = 0; row < records.size(); ++row) {
        if (records[row].reviewId == reviewId) {
            m_model->rowChanged(int(row));
            return;
        }
    }
}

// Shows every row inside the scrolling page, up to a height past which the table scrolls itself.
void ReviewOverviewTable::fitHeight() {
    // Five records give 260 px plus header and frame. Ten would need 520 px for the rows alone, so
    // the height stops at 480 and the table scrolls.
    const int content =
        horizontalHeader()->sizeHint().height() + overviewRowHeight * m_model->rowCount() + 2 * frameWidth();
    setFixedHeight(std::min(content, overviewMaximumHeight));
}

} // namespace vemlok::document_import
