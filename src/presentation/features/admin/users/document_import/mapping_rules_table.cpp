/*
 * Shows the import mapping rules as a table whose switch and delete icon are painted into their
 * cells rather than being widgets. A new list goes through setRules into the model, which resets
 * the view, and the table then fixes its own height to the new row count. A click in one of the
 * two control columns only emits a signal with the row. No rule is changed here, so the switch
 * shows a new state once the owner has passed the changed rules in again.
 */
#include "presentation/features/admin/users/document_import/mapping_rules_table.h"

#include "presentation/features/compliance/compliance_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/toggle_switch.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace vemlok::document_import {
namespace {

// Every row has this height, so fitHeight can multiply it by the row count. It leaves 12 px around
// the 32 px switch.
constexpr int rulesRowHeight = 44;
constexpr int rulesMaximumHeight = 360;
constexpr QSize switchSize(52, 32);
constexpr int deleteIconSize = 22;

} // namespace

// Keeps its own list of rules. Table row n is element n of the list last set, which is also the
// number the table's signals carry.
class MappingRulesTable::Model final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The rules form a flat table: a valid parent is a cell, and cells have no children.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_rules.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : ColumnCount;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        switch (section) {
        case Pattern:
            return QStringLiteral("Mönster (från PDF)");
        case Type:
            return QStringLiteral("Typ");
        case Property:
            return QStringLiteral("Mappad till fastighet");
        case AutoImport:
            return QStringLiteral("Auto-import");
        // The delete column lands here and gets a blank heading.
        default:
            return QString();
        }
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        // The row is not checked against the list, so an index must come from the current model
        // state, not from before a reset.
        const ImportMappingRule& rule = m_rules[index.row()];
        switch (index.column()) {
        case Pattern:
            return role == Qt::DisplayRole ? QVariant(rule.sourcePattern) : QVariant();
        case Type:
            return role == Qt::DisplayRole
                       ? QVariant(rule.isAddressRule() ? QStringLiteral("Adress") : QStringLiteral("Namn"))
                       : QVariant();
        case Property:
            return role == Qt::DisplayRole ? QVariant(rule.propertyName) : QVariant();
        case AutoImport:
            // The check state only carries the value to the delegate. The flags stay at Qt's
            // default, not checkable, so Qt does not flip it on a click.
            if (role == Qt::CheckStateRole)
                return rule.autoImport ? Qt::Checked : Qt::Unchecked;
            return role == Qt::ToolTipRole ? QVariant(QStringLiteral("Auto-import")) : QVariant();
        case Delete:
            return role == Qt::ToolTipRole ? QVariant(QStringLiteral("Ta bort regel")) : QVariant();
        default:
            return {};
        }
    }

    void setRules(QList<ImportMappingRule> rules) {
        beginResetModel();
        // The list may be swapped only between the two reset calls: they make the view drop its
        // old indexes and ask for the row count again.
        m_rules = std::move(rules);
        endResetModel();
    }

private:
    QList<ImportMappingRule> m_rules;
};

// The switch of the auto-import column and the delete button of the last one.
class MappingRulesTable::ControlDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The view paints its other cells with the same painter, so the antialiasing set here has
        // to be undone at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (index.column() == AutoImport) {
            // Placed 4 px from the left edge and centred vertically: in a row spanning y 0 to 43
            // the centre is 21, so the switch starts at 21 - 16 = 5.
            const QRect bounds(
                QPoint(option.rect.left() + 4, option.rect.center().y() - switchSize.height() / 2),
                switchSize);
            paintToggleSwitch(*painter, bounds, index.data(Qt::CheckStateRole).toInt() == Qt::Checked, true,
                              option.palette);
        } else {
            // QRect takes a top left corner, hence the step of half the icon size, 11 px, back
            // from the centre of the cell.
            const QRect icon(option.rect.center() - QPoint(deleteIconSize / 2, deleteIconSize / 2),
                             QSize(deleteIconSize, deleteIconSize));
            namedMaterialIcon(QStringLiteral("delete_outline"), option.palette.color(QPalette::WindowText))
                .paint(painter, icon);
        }
        painter->restore();
    }
};

MappingRulesTable::MappingRulesTable(QWidget* parent)
    : QTableView(parent)
    , m_model(new Model(this)) {
    setModel(m_model);
    // One delegate serves both columns and picks its drawing by the index. The view does not take
    // ownership of a column delegate, so the table is made its parent to have it deleted.
    auto* controls = new ControlDelegate(this);
    setItemDelegateForColumn(AutoImport, controls);
    setItemDelegateForColumn(Delete, controls);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(rulesRowHeight);
    QHeaderView* header = horizontalHeader();
    header->setFont(textStyleFont(TextStyle::labelMedium));
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // This sets the mode of all columns at once, so it has to come before the two Stretch calls.
    // The fixed columns take 90 + 100 + 48 = 238 px and the two stretched ones share the rest. The
    // calls for single columns need the model to be set already.
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->resizeSection(Type, 90);
    header->resizeSection(AutoImport, 100);
    header->resizeSection(Delete, 48);
    header->setSectionResizeMode(Pattern, QHeaderView::Stretch);
    header->setSectionResizeMode(Property, QHeaderView::Stretch);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The whole cell reacts, not just the painted control, and the text columns are ignored.
    connect(this, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == AutoImport)
            emit autoImportToggled(index.row());
        else if (index.column() == Delete)
            emit deleteRequested(index.row());
    });
    fitHeight();
}

void MappingRulesTable::setRules(QList<ImportMappingRule> rules) {
    m_model->setRules(std::move(rules));
    fitHeight();
}

// Shows every rule inside the scrolling page, up to a height past which the table scrolls itself.
void MappingRulesTable::fitHeight() {
    // The frame counts twice, for top and bottom. Three rules give 132 px plus header and frame;
    // nine would need 396 px for the rows alone, so the height stops at 360 and the table scrolls.
    // Without rules only the header is left.
    const int content =
        horizontalHeader()->sizeHint().height() + rulesRowHeight * m_model->rowCount() + 2 * frameWidth();
    setFixedHeight(std::min(content, rulesMaximumHeight));
}

} // namespace vemlok::document_import
