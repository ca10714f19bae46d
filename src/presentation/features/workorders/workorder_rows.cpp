/*
 * Turns work orders into rows with finished labels and permissions, and draws them as table lines
 * or as cards. buildWorkorderRows filters, sorts and converts the orders; the list model holds the
 * result, and the delegates read it back through rowOf to paint and to handle clicks. Painting and
 * hit testing share the same rectangle functions, so a control is clicked where it is drawn.
 * Clicks change nothing here: they go out as signals with the row number. The table header uses
 * the column split of the table rows and follows the width of their viewport.
 */
#include "presentation/features/workorders/workorder_rows.h"

#include "core/async/background.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/shown_text.h"
#include "shared/services/property/property_models.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <array>
#include <numeric>

namespace vemlok {
namespace {

constexpr int tableRowHeight = 48;
// The height of a list row, with cardGap taken off above and below: the card drawn is 120 pixels
// high.
constexpr int cardHeight = 128;
constexpr int cardGap = 4;
constexpr int boxSize = 20;
constexpr int dotSize = 12;
constexpr int menuSize = 32;
// The weights add up to 14. Their order is that of the cells in WorkorderTableDelegate::paint and
// of the titles in WorkorderTableHeader::paintEvent, so a change here has to be made there too.
constexpr std::array<int, 7> columnWeights{3, 2, 2, 2, 2, 2, 1};

// The seven cells of a table line, by their weights.
std::array<QRect, 7> tableCells(const QRect& line) {
    const QRect inner = line.adjusted(12, 0, -12, 0);
    const int total = std::accumulate(columnWeights.begin(), columnWeights.end(), 0);
    std::array<QRect, 7> cells;
    int x = inner.left();
    int weightSoFar = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        weightSoFar += columnWeights[i];
        const int right = inner.left() + inner.width() * weightSoFar / total;
        cells[i] = QRect(x, inner.top(), right - x, inner.height()).adjusted(0, 0, -8, 0);
        x = right;
    }
    // Nothing follows the last cell, so it gets its 8 pixels back and the menu button can sit at
    // the inner edge.
    cells.back().adjust(0, 0, 8, 0);
    return cells;
}

void drawElided(QPainter* painter, const QRect& rect, const QString& text,
                int flags = Qt::AlignLeft | Qt::AlignVCenter) {
    painter->drawText(rect, flags,
                      painter->fontMetrics().elidedText(shownText(text), Qt::ElideRight, rect.width()));
}

// The text wrapped at words onto at most two lines, the second cut with an ellipsis.
void drawTwoLines(QPainter* painter, const QRect& rect, const QString& whole) {
    // The layout must see the text as it is drawn, since the length of its first line is used to
    // cut that same string.
    const QString text = shownText(whole);
    QTextLayout layout(text, painter->font());
    layout.beginLayout();
    // A single line is laid out, just to learn where the words break. Its width has to be set
    // before endLayout.
    QTextLine first = layout.createLine();
    first.setLineWidth(rect.width());
    layout.endLayout();
    const int lineHeight = painter->fontMetrics().height();
    // If the layout yields no line, the whole text goes on the first line and is elided there.
    const qsizetype firstLength = first.isValid() ? first.textLength() : text.size();
    drawElided(painter, QRect(rect.left(), rect.top(), rect.width(), lineHeight), text.left(firstLength));
    // The rest starts after the break; trimming removes the spaces around it, so the second line
    // isn't indented.
    if (firstLength < text.size())
        drawElided(painter, QRect(rect.left(), rect.top() + lineHeight, rect.width(), lineHeight),
                   text.mid(firstLength).trimmed());
}

QRect centredSquare(int x, int centreY, int size) {
    return {x, centreY - size / 2, size, size};
}

void paintDot(QPainter* painter, const QRect& rect, const std::optional<WorkorderComplianceState>& state) {
    if (!state)
        return;
    const QColor colour = complianceDotColor(*state);
    QColor border = colour;
    border.setAlphaF(0.4);
    painter->setPen(QPen(border, 1));
    painter->setBrush(colour);
    // The pen is centred on the outline, so half a pixel inwards keeps a 1 pixel border inside the
    // rectangle.
    painter->drawEllipse(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
}

// A rounded pill with an icon and a text, starting at `left`; returns its width.
int paintPill(QPainter* painter, int left, int centreY, const QString& icon, const QString& text,
              const QColor& fill, const QColor& outline, const QColor& foreground, int maxWidth) {
    // The font is set before measuring, as the width depends on it. Font, pen and brush stay
    // changed afterwards, so callers set their own again before drawing more text.
    painter->setFont(textStyleFont(TextStyle::labelMedium));
    const int textWidth = painter->fontMetrics().horizontalAdvance(text);
    // Left margin, icon, gap, text and right margin: a text of 60 pixels gives a pill of 98. The
    // text is later drawn in 98 - 28 - 8 = 62 pixels, which leaves 2 to spare before it is elided.
    // When maxWidth cuts the pill, the text is elided instead of running out of it.
    const int width = std::min(maxWidth, 8 + 16 + 4 + textWidth + 10);
    const QRect pill(left, centreY - 12, width, 24);
    // A default-constructed QColor is invalid, so callers pass {} for no outline or no fill.
    painter->setPen(outline.isValid() ? QPen(outline, 1) : Qt::NoPen);
    painter->setBrush(fill.isValid() ? QBrush(fill) : Qt::NoBrush);
    painter->drawRoundedRect(QRectF(pill).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    materialIcon(icon, foreground).paint(painter, QRect(left + 8, centreY - 8, 16, 16));
    painter->setPen(foreground);
    drawElided(painter, pill.adjusted(8 + 16 + 4, 0, -8, 0), text);
    return width;
}

// Done is asked before in progress, so it wins if both flags are set. The returned width lets the
// card place its second pill beside this one.
int paintStatusPill(QPainter* painter, int left, int centreY, const WorkorderRow& row,
                    const QStyleOptionViewItem& option, int maxWidth) {
    const QColor primary = option.palette.color(QPalette::Highlight);
    if (row.isDone)
        return paintPill(painter, left, centreY, QStringLiteral("check_circle"), row.statusLabel, primary, {},
                         option.palette.color(QPalette::HighlightedText), maxWidth);
    if (row.isProgress) {
        QColor tint = primary;
        tint.setAlphaF(0.12);
        return paintPill(painter, left, centreY, QStringLiteral("timelapse"), row.statusLabel, tint, {},
                         primary, maxWidth);
    }
    return paintPill(painter, left, centreY, QStringLiteral("radio_button_unchecked"), row.statusLabel, {},
                     option.palette.color(QPalette::Mid), option.palette.color(QPalette::WindowText),
                     maxWidth);
}

} // namespace

// Works out what painting and clicking need, so that the delegates look up neither users nor
// properties while they draw.
WorkorderRow makeWorkorderRow(const WorkOrder& order, const WorkorderViewer& viewer,
                              const PropertyIndex& properties, const UserLookup& users,
                              const Timestamp& now) {
    const auto record = properties.constFind(order.propertyId.value());
    // An empty assignee id counts as unassigned, the same rule as in filterWorkorders.
    const bool unassigned = !order.assigneeId || order.assigneeId->value().isEmpty();
    const bool isAssignee = viewer.userId && order.assigneeId && *viewer.userId == order.assigneeId->value();
    WorkorderRow row{.order = order,
                     .propertyLabel = workorderPropertyLabel(order, properties),
                     .assigneeLabel = assigneeName(order, users),
                     .statusLabel = swedishStatusLabel(order),
                     .dueLabel = dueDateLabel(order),
                     .createdLabel = createdDateLabel(order),
                     .isDone = isCompletionStatus(order.status),
                     .isProgress = isProgressStatus(order.status),
                     .canManage = viewer.rights.mayChange && (viewer.isAdmin || isAssignee),
                     .compliance = workorderComplianceState(
                         order, record == properties.constEnd() ? nullptr : &*record, now)};
    // An unassigned order can be ticked off by anyone who may change orders, but its menu stays
    // closed to them. For a viewer with mayChange who isn't an administrator it gives canToggle
    // true, canManage false and canDelete false.
    row.canToggle = row.canManage || (viewer.rights.mayChange && unassigned);
    row.canDelete = row.canManage && viewer.rights.mayDelete;
    return row;
}

// The property index comes first, because both the property search and the row labels read it.
// Filtering before sorting means that keys are worked out for the shown orders alone.
std::vector<WorkorderRow> buildWorkorderRows(const WorkorderListSource& source) {
    PropertyIndex properties;
    properties.reserve(source.properties.size());
    // Keyed by fingerprint, the value that makeWorkorderRow looks up with the order's property id.
    for (const PropertyWebsiteRecord& record : source.properties)
        properties.insert(record.fingerprint, record);
    QList<WorkOrder> shown = filterWorkorders(source.orders, source.filter, properties);
    sortWorkorders(shown, source.sort, source.users);
    // The viewer is taken from the filter, so the rows' permissions are judged for the same user
    // as the selection of orders.
    const WorkorderViewer viewer{
        .isAdmin = source.filter.isAdmin, .userId = source.filter.userId, .rights = source.rights};
    std::vector<WorkorderRow> rows;
    rows.reserve(size_t(shown.size()));
    for (const WorkOrder& order : shown)
        rows.push_back(makeWorkorderRow(order, viewer, properties, source.users, source.now));
    return rows;
}

// Fixed opaque colours, independent of the palette. The tooltip names them in words, so
// complianceDotToolTip has to change with them.
QColor complianceDotColor(WorkorderComplianceState state) {
    switch (state) {
    case WorkorderComplianceState::overdue:
        return QColor::fromRgba(0xFFE53935);
    case WorkorderComplianceState::warning:
        return QColor::fromRgba(0xFFF9A825);
    case WorkorderComplianceState::ok:
        return QColor::fromRgba(0xFF2E7D32);
    }
    return {};
}

QString complianceDotToolTip(WorkorderComplianceState state) {
    switch (state) {
    case WorkorderComplianceState::overdue:
        return QStringLiteral("Kopplad till försenad regelpunkt (röd)");
    case WorkorderComplianceState::warning:
        return QStringLiteral("Kopplad till regelpunkt som närmar sig (gul)");
    case WorkorderComplianceState::ok:
        return QStringLiteral("Kopplad till regelpunkt i fas (grön)");
    }
    return {};
}

// The swap happens between the two reset calls, so that attached views drop their old indexes
// before the row count changes. The pointer must not be null: rowCount reads the size without
// asking.
void WorkorderListModel::setRows(Rows rows) {
    beginResetModel();
    // Thousands of rows are freed on a worker, unless a worker still reads them and frees them itself.
    releaseInBackground(std::exchange(m_rows, std::move(rows)));
    endResetModel();
}

// A flat list: a valid parent is itself a row and has no children.
int WorkorderListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows->size());
}

// The delegates paint from row(), not from these roles. The display text is the title, which is
// what Qt's views search when the user types. The compliance tooltip belongs to the whole row, not
// just to the dot.
QVariant WorkorderListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const WorkorderRow& shown = row(index.row());
    if (role == Qt::DisplayRole)
        return shown.order.title;
    if (role == Qt::ToolTipRole && shown.compliance)
        return complianceDotToolTip(*shown.compliance);
    return {};
}

// The cast needs the view to use a WorkorderListModel directly. With a proxy model between them,
// index.model() would be the proxy and the cast would be invalid.
const WorkorderRow& WorkorderRowDelegate::rowOf(const QModelIndex& index) {
    return static_cast<const WorkorderListModel*>(index.model())->row(index.row());
}

// Acts on release of the left button. True tells the view that the click was used up, also when
// the user lacks the right, so a click on a disabled control isn't passed on as one on the row.
bool WorkorderRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const WorkorderRow& row = rowOf(index);
    const QPoint at = mouse->position().toPoint();
    // Six pixels more on each side make the 20 pixel box a 32 pixel target. That still ends short
    // of the compliance dot, which starts 8 pixels after the box.
    if (checkboxRect(option.rect).adjusted(-6, -6, 6, 6).contains(at)) {
        // The signal carries the state wanted, the opposite of the one shown now.
        if (row.canToggle)
            emit toggleRequested(index.row(), !row.isDone);
        return true;
    }
    if (menuButtonRect(option.rect).contains(at)) {
        // The global position goes along so that the receiver can place a menu on the screen.
        if (row.canManage)
            emit menuRequested(index.row(), mouse->globalPosition().toPoint());
        return true;
    }
    return false;
}

void WorkorderRowDelegate::paintCheckbox(QPainter* painter, const QRect& box, const WorkorderRow& row,
                                         const QStyleOptionViewItem& option) const {
    const QColor primary = option.palette.color(QPalette::Highlight);
    QColor edge = row.isDone ? primary : option.palette.color(QPalette::WindowText);
    // The fill below uses the same colour, so a ticked box that can't be changed is faded as a
    // whole.
    if (!row.canToggle)
        edge.setAlphaF(0.38);
    painter->setPen(QPen(edge, 2));
    painter->setBrush(row.isDone ? QBrush(edge) : Qt::NoBrush);
    // One pixel inwards is half the 2 pixel pen, which keeps the frame within the box.
    painter->drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), 3, 3);
    if (row.isDone)
        materialIcon(QStringLiteral("check"), option.palette.color(QPalette::HighlightedText))
            .paint(painter, box.adjusted(2, 2, -2, -2));
}

void WorkorderRowDelegate::paintMenuButton(QPainter* painter, const QRect& box, bool enabled,
                                           const QStyleOptionViewItem& option) const {
    QColor colour = option.palette.color(QPalette::WindowText);
    if (!enabled)
        colour.setAlphaF(0.38);
    materialIcon(QStringLiteral("more_vert"), colour).paint(painter, box.adjusted(6, 6, -6, -6));
}

// Called last by both delegates, so that nothing in the row is drawn over the frame.
void WorkorderRowDelegate::paintFocusFrame(QPainter* painter, const QRect& frame,
                                           const QStyleOptionViewItem& option) {
    if (!(option.state & QStyle::State_HasFocus))
        return;
    painter->setPen(QPen(option.palette.color(QPalette::Highlight), 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(frame).adjusted(1, 1, -1, -1), 8, 8);
}

QRect WorkorderTableDelegate::checkboxRect(const QRect& row) const {
    return centredSquare(tableCells(row)[0].left(), row.center().y(), boxSize);
}

// QRect::right() is the last pixel inside the cell, hence the + 1: the button's last pixel then
// falls on the cell's.
QRect WorkorderTableDelegate::menuButtonRect(const QRect& row) const {
    const QRect cell = tableCells(row)[6];
    return centredSquare(cell.right() - menuSize + 1, row.center().y(), menuSize);
}

// No width of its own: the list makes each row as wide as its viewport is now. A width taken from the
// row would be kept for every row and stay after the window narrowed.
QSize WorkorderTableDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {0, tableRowHeight};
}

void WorkorderTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    const WorkorderRow& row = rowOf(index);
    // The view draws its rows with one painter, so the changes made here must be undone before the
    // next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(option.rect, option.palette.color(QPalette::AlternateBase));
    painter->setPen(option.palette.color(QPalette::Midlight));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    const auto cells = tableCells(option.rect);
    const int centreY = option.rect.center().y();

    const QRect box = checkboxRect(option.rect);
    paintCheckbox(painter, box, row, option);
    // right() is the last pixel inside, so + 9 leaves a gap of 8. In a row starting at 0 the box
    // covers 12 to 31, the dot starts at 40 and the title at 60. The dot's place is kept when
    // there is no state, so the titles stay in line.
    const QRect dot = centredSquare(box.right() + 9, centreY, dotSize);
    paintDot(painter, dot, row.compliance);
    painter->setPen(option.palette.color(QPalette::WindowText));
    painter->setFont(textStyleFont(TextStyle::bodyMedium));
    drawElided(painter,
               QRect(dot.right() + 9, cells[0].top(), cells[0].right() - dot.right() - 8, cells[0].height()),
               row.order.title);
    drawElided(painter, cells[1], row.propertyLabel);
    drawElided(painter, cells[2], row.assigneeLabel);
    // The column width is the limit, so a long label is elided and doesn't reach the next column.
    paintStatusPill(painter, cells[3].left(), centreY, row, option, cells[3].width());
    paintPill(painter, cells[4].left(), centreY, QStringLiteral("event"), row.dueLabel, {},
              option.palette.color(QPalette::Mid), option.palette.color(QPalette::WindowText),
              cells[4].width());
    // The pills have left their own font and pen in the painter.
    painter->setFont(textStyleFont(TextStyle::bodyMedium));
    painter->setPen(option.palette.color(QPalette::WindowText));
    drawElided(painter, cells[5], row.createdLabel);
    paintMenuButton(painter, menuButtonRect(option.rect), row.canManage, option);
    paintFocusFrame(painter, option.rect, option);
    painter->restore();
}

// Box and menu button share a centre line: 4 + 14 + 10 and 4 + 8 + 16 both give 28 pixels below
// the top of the row.
QRect WorkorderCardDelegate::checkboxRect(const QRect& row) const {
    return {row.left() + 16, row.top() + cardGap + 14, boxSize, boxSize};
}

QRect WorkorderCardDelegate::menuButtonRect(const QRect& row) const {
    return {row.right() - 8 - menuSize, row.top() + cardGap + 8, menuSize, menuSize};
}

QSize WorkorderCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {0, cardHeight};
}

void WorkorderCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const WorkorderRow& row = rowOf(index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(0, cardGap, 0, -cardGap);
    painter->setPen(QPen(option.palette.color(QPalette::Midlight), 1));
    painter->setBrush(option.palette.color(QPalette::Base));
    painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    const QRect box = checkboxRect(option.rect);
    paintCheckbox(painter, box, row, option);
    const QRect dot = centredSquare(box.right() + 9, box.center().y(), dotSize);
    paintDot(painter, dot, row.compliance);
    const QRect menu = menuButtonRect(option.rect);
    paintMenuButton(painter, menu, row.canManage, option);

    const int textLeft = dot.right() + 9;
    painter->setPen(option.palette.color(QPalette::WindowText));
    QFont titleFont = textStyleFont(TextStyle::titleSmall);
    titleFont.setWeight(QFont::Bold);
    painter->setFont(titleFont);
    // The title starts 8 pixels into the card and the property line at 50, so its two lines have
    // 42 pixels. On the right it stops short of the menu button.
    const QRect titleRect(textLeft, card.top() + 8, menu.left() - textLeft - 4,
                          2 * painter->fontMetrics().height());
    drawTwoLines(painter, titleRect, row.order.title);

    // The two text lines below are placed from the card's top and the pills from its bottom, so a
    // smaller cardHeight would push the pills up into the assignee line.
    const int left = card.left() + 16;
    const int width = card.width() - 32;
    painter->setFont(textStyleFont(TextStyle::bodyMedium));
    drawElided(painter, QRect(left, card.top() + 50, width, 20), row.propertyLabel);
    painter->setFont(textStyleFont(TextStyle::bodySmall));
    painter->setPen(option.palette.color(QPalette::PlaceholderText));
    drawElided(painter, QRect(left, card.top() + 70, width, 18), row.assigneeLabel);
    const int pillsY = card.bottom() - 20;
    // The status takes at most half the width and the deadline gets what is left after a gap of 8:
    // with 300 pixels that is at most 150 and at least 142.
    const int statusWidth = paintStatusPill(painter, left, pillsY, row, option, width / 2);
    // The card has no column titles, so the pill itself says that the date is a deadline, unlike
    // dueLabel in the table.
    const QString due = row.order.dueDate ? QStringLiteral("Deadline ") + fmtDate(*row.order.dueDate)
                                          : QStringLiteral("Ingen deadline");
    paintPill(painter, left + statusWidth + 8, pillsY, QStringLiteral("calendar_today"), due, {},
              option.palette.color(QPalette::Mid), option.palette.color(QPalette::WindowText),
              width - statusWidth - 8);
    paintFocusFrame(painter, card, option);
    painter->restore();
}

WorkorderTableHeader::WorkorderTableHeader(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("workorderTableHeader"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize WorkorderTableHeader::sizeHint() const {
    return {640, 36};
}

// The header watches one viewport at a time, so the filter leaves the old one before the new one
// gets it. With null the header goes back to its own width.
void WorkorderTableHeader::alignWith(QWidget* rowsViewport) {
    if (m_rows)
        m_rows->removeEventFilter(this);
    m_rows = rowsViewport;
    if (m_rows)
        m_rows->installEventFilter(this);
    update();
}

// The viewport can be narrower than the header, for instance beside a scroll bar, so the columns
// are split over its width. Both left edges are measured in the window, which must be the same for
// the two: a header at 20 and a viewport at 21 give cells starting from 1.
std::array<QRect, 7> WorkorderTableHeader::titleCells() const {
    if (!m_rows)
        return tableCells(rect());
    const int left = m_rows->mapTo(window(), QPoint()).x() - mapTo(window(), QPoint()).x();
    return tableCells(QRect(left, 0, m_rows->width(), height()));
}

// A resized or moved viewport shifts the columns without the header itself changing, so it has to
// be repainted. The event is passed on to the base class and still reaches the viewport.
bool WorkorderTableHeader::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_rows && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        update();
    return QWidget::eventFilter(watched, event);
}

void WorkorderTableHeader::paintEvent(QPaintEvent*) {
    static const std::array<const char*, 7> titles{"Titel",         "Fastighet", "Tilldelad", "Status",
                                                   "Ska vara klar", "Skapad",    "Åtgärd"};
    QPainter painter(this);
    QFont font = textStyleFont(TextStyle::labelLarge);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    const auto cells = titleCells();
    // The last title is aligned right, above the menu buttons at the end of the rows. The titles
    // hold Swedish letters, so their bytes are read as UTF-8.
    for (size_t i = 0; i < cells.size(); ++i)
        drawElided(&painter, cells[i], QString::fromUtf8(titles[i]),
                   (i + 1 == cells.size() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(rect().bottomLeft(), rect().bottomRight());
}

} // namespace vemlok
