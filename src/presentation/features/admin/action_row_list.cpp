/*
 * Paints rows of icon, text, chip and buttons, and turns mouse positions back into the button or
 * row beneath them. The view owns the rows; the model and the delegate only refer to them, so
 * setRows has to remeasure the fonts, reset the model and refit the height after each change.
 * Buttons are no widgets: actionRects computes their places anew for painting, tool tips and
 * clicks, which keeps the three in agreement. Likewise rowHeight serves both the size hint and the
 * fitted height, so a fitted list matches the sum of its rows.
 */
#include "presentation/features/admin/action_row_list.h"

#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/shown_text.h"
#include "presentation/widgets/text_label.h"

#include <QAbstractListModel>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolTip>

namespace vemlok {
namespace {

constexpr int padding = 12;
constexpr int leadingSize = 36;
constexpr int buttonSize = 32;
constexpr int gap = 8;

// The heights of the title and subtitle lines, measured once per change of the rows.
struct LineHeights {
    // The initialisers do the measuring, so constructing a LineHeights reads the current fonts.
    int title = QFontMetrics(textStyleFont(TextStyle::bodyLarge)).lineSpacing();
    int subtitle = QFontMetrics(textStyleFont(TextStyle::bodyMedium)).lineSpacing();
};

// Adds 12 pixels on each side of the text; a 50 pixel text gives 74. Chips use it too.
int textButtonWidth(const QString& text) {
    return QFontMetrics(textStyleFont(TextStyle::labelLarge)).horizontalAdvance(text) + 24;
}

int buttonWidth(const RowAction& action) {
    return action.text.isEmpty() ? buttonSize : textButtonWidth(action.text);
}

// The buttons from the right edge leftwards, in row order.
QList<QRect> actionRects(const ActionRow& row, const QRect& rect) {
    QList<QRect> rects;
    // QRect::right() is the last pixel inside, hence the + 1 below. In a row 400 wide from 0,
    // right starts at 387, so an icon button covers 356 to 387 and the one before it 320 to 351.
    int right = rect.right() - padding;
    for (auto it = row.actions.crbegin(); it != row.actions.crend(); ++it) {
        const int width = buttonWidth(*it);
        // Walking backwards but prepending keeps rects[i] matched to row.actions[i], which the
        // callers index by.
        rects.prepend(QRect(right - width + 1, rect.center().y() - buttonSize / 2, width, buttonSize));
        right -= width + 4;
    }
    return rects;
}

// Reserves all subtitleLines even when the subtitle is shorter. With lines of 24 and 20 pixels,
// two subtitle lines give 64 + 24 = 88; none gives 60, as the icon's 36 then decides.
int rowHeight(const ActionRow& row, const LineHeights& lines) {
    return std::max(lines.title + row.subtitleLines * lines.subtitle, leadingSize) + 2 * padding;
}

} // namespace

class ActionRowList::Model final : public QAbstractListModel {
public:
    explicit Model(const QList<ActionRow>& rows, QObject* parent)
        : QAbstractListModel(parent)
        , m_rows(rows) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        // A list has no children, so a valid parent has no rows.
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        return m_rows[index.row()].title;
    }
    // Tells the view that everything may have changed, so it drops its layout and asks for the
    // sizes again.
    void reset() {
        beginResetModel();
        endResetModel();
    }

private:
    const QList<ActionRow>& m_rows;
};

class ActionRowList::Delegate final : public QStyledItemDelegate {
public:
    Delegate(const QList<ActionRow>& rows, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_rows(rows) {}

    const LineHeights& lines() const { return m_lines; }
    void measure() { m_lines = LineHeights(); }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The height does not depend on the width, because the subtitle's line count is fixed per
        // row.
        return {option.rect.width(), rowHeight(m_rows[index.row()], m_lines)};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const ActionRow& row = m_rows[index.row()];
        const QPalette& palette = option.palette;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // A highlighted row keeps its colour under the mouse.
        if (row.highlighted)
            painter->fillRect(option.rect, palette.color(QPalette::Highlight).lighter(185));
        else if (option.state & QStyle::State_MouseOver)
            painter->fillRect(option.rect, palette.color(QPalette::Midlight));
        // The line is drawn at the top of each row but the first, so none appears above or below
        // the list.
        if (index.row() > 0) {
            painter->setPen(palette.color(QPalette::Mid));
            painter->drawLine(option.rect.topLeft(), option.rect.topRight());
        }
        int left = option.rect.left() + padding;
        if (!row.icon.isEmpty()) {
            const QRect iconRect(left, option.rect.center().y() - leadingSize / 2, leadingSize, leadingSize);
            painter->setPen(Qt::NoPen);
            painter->setBrush(palette.color(QPalette::AlternateBase));
            painter->drawEllipse(iconRect);
            materialIcon(row.icon, palette.color(QPalette::WindowText))
                .paint(painter, iconRect.adjusted(8, 8, -8, -8));
            left += leadingSize + padding;
        }
        const QList<QRect> buttons = actionRects(row, option.rect);
        // From here right is the last pixel free for the chip and then the text. With the two icon
        // buttons of the 400 pixel row it is 320 - 8 = 312.
        int right = buttons.isEmpty() ? option.rect.right() - padding : buttons.first().left() - gap;
        if (!row.chip.isEmpty()) {
            const int width = textButtonWidth(row.chip);
            const QRect chip(right - width + 1, option.rect.center().y() - 14, width, 28);
            painter->setPen(palette.color(QPalette::Mid));
            painter->setBrush(palette.color(QPalette::AlternateBase));
            painter->drawRoundedRect(chip, 8, 8);
            painter->setPen(palette.color(QPalette::WindowText));
            painter->setFont(textStyleFont(TextStyle::labelLarge));
            painter->drawText(chip, Qt::AlignCenter, row.chip);
            // A 74 pixel chip then starts at 239, which leaves the text up to 231.
            right = chip.left() - gap;
        }
        // In a narrow view the buttons and chip can reach past the left edge, which would make the
        // width negative.
        const int width = std::max(0, right - left);
        const int titleHeight = m_lines.title;
        const int subtitleHeight = row.subtitleLines * m_lines.subtitle;
        // Centres the title with the reserved subtitle lines, so a short subtitle does not move
        // the title.
        const int top = option.rect.center().y() - (titleHeight + subtitleHeight) / 2;
        painter->setPen(palette.color(QPalette::WindowText));
        painter->setFont(textStyleFont(TextStyle::bodyLarge));
        painter->drawText(QRect(left, top, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(shownText(row.title), Qt::ElideRight, width));
        painter->setPen(palette.color(QPalette::PlaceholderText));
        // Must come before drawLines, which wraps and measures with the painter's current font.
        painter->setFont(textStyleFont(TextStyle::bodyMedium));
        drawLines(painter, row.subtitle, QRect(left, top + titleHeight, width, subtitleHeight),
                  row.subtitleLines);
        for (qsizetype i = 0; i < buttons.size(); ++i)
            drawAction(painter, palette, row.actions[i], buttons[i]);
        painter->restore();
    }

private:
    // Wraps the text into at most `lines` lines, the last one cut with an ellipsis.
    static void drawLines(QPainter* painter, const QString& text, const QRect& rect, int lines) {
        const QFontMetrics metrics = painter->fontMetrics();
        QStringList shown;
        const QStringList paragraphs = text.split(u'\n');
        for (qsizetype p = 0; p < paragraphs.size() && shown.size() < lines; ++p) {
            QTextLayout layout(paragraphs[p], painter->font());
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // The line's length is known only after its width is set, so this precedes
                // textLength().
                line.setLineWidth(rect.width());
                // The last allowed line takes all the remaining text, so that elidedText sees the
                // overflow and adds the ellipsis. For "A\nB\nC" in two lines, the first is "A" and
                // the second "B C".
                if (shown.size() == lines - 1) {
                    QString rest = paragraphs[p].mid(line.textStart());
                    for (qsizetype q = p + 1; q < paragraphs.size(); ++q)
                        rest += QLatin1Char(' ') + paragraphs[q];
                    shown.append(metrics.elidedText(rest, Qt::ElideRight, rect.width()));
                    // Ends the outer loop as well; break alone leaves only this paragraph.
                    p = paragraphs.size();
                    break;
                }
                shown.append(paragraphs[p].mid(line.textStart(), line.textLength()));
            }
            layout.endLayout();
        }
        for (qsizetype i = 0; i < shown.size(); ++i)
            painter->drawText(QRect(rect.left(), rect.top() + int(i) * metrics.lineSpacing(), rect.width(),
                                    metrics.lineSpacing()),
                              Qt::AlignLeft | Qt::AlignVCenter, shown[i]);
    }

    static void drawAction(QPainter* painter, const QPalette& palette, const RowAction& action,
                           const QRect& rect) {
        // The action's own colour counts only while it is enabled, for icons and texts alike.
        // Otherwise the palette decides, with its disabled group greying the button.
        const QColor colour =
            action.enabled && action.colour.isValid()
                ? action.colour
                : palette.color(action.enabled ? QPalette::Active : QPalette::Disabled,
                                action.text.isEmpty() ? QPalette::WindowText : QPalette::Link);
        if (action.text.isEmpty()) {
            materialIcon(action.icon, colour).paint(painter, rect.adjusted(6, 6, -6, -6));
            return;
        }
        painter->setPen(colour);
        painter->setBrush(Qt::NoBrush);
        // A radius of half the height rounds the ends fully; the one pixel taken off keeps the
        // outline within the button.
        painter->drawRoundedRect(rect.adjusted(0, 0, -1, -1), rect.height() / 2, rect.height() / 2);
        painter->setFont(textStyleFont(TextStyle::labelLarge));
        painter->drawText(rect, Qt::AlignCenter, action.text);
    }

    const QList<ActionRow>& m_rows;
    LineHeights m_lines;
};

// Model and delegate get references to m_rows, so setRows must assign into that same list.
ActionRowList::ActionRowList(QWidget* parent)
    : QListView(parent)
    , m_model(new Model(m_rows, this))
    , m_delegate(new Delegate(m_rows, this)) {
    setModel(m_model);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    // Clicks are reported by signals instead of selecting, which leaves highlighted as a row's
    // lasting mark.
    setSelectionMode(QAbstractItemView::NoSelection);
    // Also makes the scroll bar's value a pixel offset, which setRows saves and restores.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void ActionRowList::setRows(QList<ActionRow> rows) {
    // Read before the reset and the new height can move it.
    const int scrolled = verticalScrollBar()->value();
    m_rows = std::move(rows);
    // Comes before the reset and fitHeight, which both lead to heights computed from these
    // measures.
    m_delegate->measure();
    m_model->reset();
    fitHeight();
    // The scroll bar clamps the value to its range, so a shorter list does not scroll past its
    // end.
    verticalScrollBar()->setValue(scrolled);
}

void ActionRowList::setFitsContents(bool fits, std::optional<int> maximumHeight) {
    m_fitsContents = fits;
    m_maximumHeight = maximumHeight;
    // Without a maximum every row is visible and a bar would only take up width; with one, the
    // rows beyond it need scrolling.
    setVerticalScrollBarPolicy(fits && !maximumHeight ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    fitHeight();
}

void ActionRowList::fitHeight() {
    if (!m_fitsContents)
        return;
    // Three rows of 88 pixels without a frame give 264; a maximum of 200 then fixes the height at
    // 200. No rows give 0.
    int height = 2 * frameWidth();
    for (const ActionRow& row : m_rows)
        height += rowHeight(row, m_delegate->lines());
    setFixedHeight(m_maximumHeight ? std::min(height, *m_maximumHeight) : height);
}

QRect ActionRowList::actionRect(int row, const QString& name) const {
    if (row < 0 || row >= m_rows.size())
        return {};
    // visualRect follows the scroll position, so the result holds only until the next scroll or
    // change of rows.
    const QList<QRect> rects = actionRects(m_rows[row], visualRect(m_model->index(row)));
    for (qsizetype i = 0; i < rects.size(); ++i)
        if (m_rows[row].actions[i].name == name)
            return rects[i];
    return {};
}

// Gives the row and the index into its actions. Disabled buttons count as hits, while the 4 pixel
// gaps between buttons do not.
std::optional<std::pair<int, int>> ActionRowList::actionAt(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return std::nullopt;
    const QList<QRect> rects = actionRects(m_rows[index.row()], visualRect(index));
    for (qsizetype i = 0; i < rects.size(); ++i)
        if (rects[i].contains(point))
            return std::pair(index.row(), int(i));
    return std::nullopt;
}

bool ActionRowList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // A disabled button still shows its tool tip.
        if (const auto hit = actionAt(help->pos())) {
            QToolTip::showText(help->globalPos(),
                               plainToolTip(m_rows[hit->first].actions[hit->second].toolTip), viewport());
            return true;
        }
        QToolTip::hideText();
        // Handled here even off the buttons, so the base view does not look for a tool tip of its
        // own.
        return true;
    }
    return QListView::viewportEvent(event);
}

void ActionRowList::mouseReleaseEvent(QMouseEvent* event) {
    // The base view goes first so that it can finish its own handling of the press.
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    if (const auto hit = actionAt(point)) {
        const RowAction& action = m_rows[hit->first].actions[hit->second];
        if (action.enabled)
            emit actionTriggered(hit->first, action.name);
        // A click on a disabled button ends here too, so it is not taken for a click on the row.
        return;
    }
    if (const QModelIndex index = indexAt(point); index.isValid())
        emit rowClicked(index.row());
}

} // namespace vemlok
