/*
 * Shows the number of work orders and the controls that search, sort and filter them. The bar
 * filters nothing itself: user input leaves as signals, and the owner sets the state through the
 * setters. Controls that a setter also changes either listen to user picks only or mute their
 * signal meanwhile, so setting the sort, user or completed state is not reported back. The layout
 * is a row when the bar is wide enough and a column otherwise, and in a row the field widths are
 * recomputed whenever the available room may have changed.
 */
#include "presentation/features/workorders/workorder_filter_bar.h"

#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/combo_choices.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/progress_circle.h"
#include "presentation/widgets/text_label.h"
#include "shared/services/auth/user_records.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

namespace vemlok {
namespace {

// A search field with its icon in front and, while it holds more than blanks, a clear button.
QLineEdit* makeSearchField(const QString& objectName, const QString& hint, const QString& icon,
                           QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    const QColor muted = field->palette().color(QPalette::PlaceholderText);
    field->addAction(materialIcon(icon, muted), QLineEdit::LeadingPosition);
    QAction* clear =
        field->addAction(materialIcon(QStringLiteral("close"), muted), QLineEdit::TrailingPosition);
    clear->setObjectName(objectName + QStringLiteral("Clear"));
    clear->setToolTip(QStringLiteral("Rensa"));
    clear->setVisible(false);
    // The button follows the trimmed text, so a field holding only blanks shows none. With the
    // button as context object, the connection ends when the button is destroyed.
    QObject::connect(field, &QLineEdit::textChanged, clear,
                     [clear](const QString& text) { clear->setVisible(!text.trimmed().isEmpty()); });
    QObject::connect(clear, &QAction::triggered, field, &QLineEdit::clear);
    return field;
}

QWidget* labelled(const QString& label, QWidget* field) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(makeTextLabel(label, TextStyle::labelMedium));
    column->addWidget(field);
    return box;
}

} // namespace

WorkorderFilterBar::WorkorderFilterBar(QWidget* parent)
    : QFrame(parent)
    , m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
    setObjectName(QStringLiteral("workorderFilterBar"));
    setFrameShape(QFrame::StyledPanel);
    m_layout->setContentsMargins(12, 12, 12, 12);
    m_layout->setSpacing(12);

    m_count = new QWidget;
    auto* countRow = new QHBoxLayout(m_count);
    countRow->setContentsMargins(0, 0, 0, 0);
    auto* countIcon = new QLabel;
    countIcon->setPixmap(
        materialIcon(QStringLiteral("assignment"), palette().color(QPalette::WindowText)).pixmap(20, 20));
    countRow->addWidget(countIcon);
    m_countText = plainLabel();
    m_countText->setObjectName(QStringLiteral("workorderCount"));
    countRow->addWidget(m_countText, 1);

    m_titleSearch = makeSearchField(QStringLiteral("workorderTitleSearch"),
                                    QStringLiteral("Sök kontrolltyp…"), QStringLiteral("search"), this);
    m_propertySearch = makeSearchField(QStringLiteral("workorderPropertySearch"),
                                       QStringLiteral("Sök fastighet…"), QStringLiteral("apartment"), this);
    // The text goes out as typed, blanks included.
    connect(m_titleSearch, &QLineEdit::textChanged, this, &WorkorderFilterBar::titleQueryChanged);
    connect(m_propertySearch, &QLineEdit::textChanged, this, &WorkorderFilterBar::propertyQueryChanged);

    m_sort = new QComboBox;
    m_sort->setObjectName(QStringLiteral("workorderSort"));
    for (const WorkorderSort sort :
         {WorkorderSort::createdDesc, WorkorderSort::dueAsc, WorkorderSort::assignee})
        m_sort->addItem(workorderSortLabel(sort), int(sort));
    // `activated` is sent for the user's picks only, so setSort() does not cause a sortChanged.
    connect(m_sort, &QComboBox::activated, this,
            [this](int index) { emit sortChanged(WorkorderSort(m_sort->itemData(index).toInt())); });
    m_sortField = labelled(QStringLiteral("Sortering"), m_sort);

    m_users = new QComboBox;
    m_users->setObjectName(QStringLiteral("workorderUserFilter"));
    connect(m_users, &QComboBox::activated, this, [this](int index) {
        const QString id = m_users->itemData(index).toString();
        // Row 0 is "Alla användare" and is reported as no filter rather than as an empty id.
        emit assigneeFilterChanged(index == 0 ? std::nullopt : std::optional<QString>(id));
    });
    m_userStates = new QStackedWidget;
    auto* loading = new QWidget;
    auto* loadingRow = new QHBoxLayout(loading);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    loadingRow->addWidget(new ProgressCircle(18, 2), 0, Qt::AlignLeft);
    auto* failed = plainLabel(QStringLiteral("Kan inte hämta användare"));
    failed->setObjectName(QStringLiteral("workorderUsersFailed"));
    // The order of the pages matters: setUsersLoading() and setUsersFailed() select pages 0 and 1
    // by number.
    m_userStates->addWidget(loading);
    m_userStates->addWidget(failed);
    m_userStates->addWidget(m_users);
    m_userStates->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // All three pages get the height of the combo box, so the bar does not jump when the users
    // arrive or fail to load.
    m_userStates->setFixedHeight(m_users->sizeHint().height());
    m_userField = labelled(QStringLiteral("Användare"), m_userStates);
    // Hidden until setAdmin(true), since only administrators filter by user.
    m_userField->hide();

    m_showCompleted = makeChip(QStringLiteral("Visa klara"));
    m_showCompleted->setObjectName(QStringLiteral("workorderShowCompleted"));
    // `toggled` also fires when setShowCompleted() changes the chip. The icon must follow in that
    // case too, but the signal is held back by m_filling.
    connect(m_showCompleted, &QPushButton::toggled, this, [this](bool shown) {
        m_showCompleted->setIcon(materialIcon(QStringLiteral("check_circle"),
                                              palette().color(QPalette::WindowText),
                                              shown ? IconStyle::filled : IconStyle::outlined));
        if (!m_filling)
            emit showCompletedChanged(shown);
    });
    // The chip starts unchecked and has sent no `toggled` yet, so its first icon is set by hand.
    m_showCompleted->setIcon(materialIcon(QStringLiteral("check_circle"),
                                          palette().color(QPalette::WindowText), IconStyle::outlined));

    for (QWidget* control :
         {m_count, static_cast<QWidget*>(m_titleSearch), static_cast<QWidget*>(m_propertySearch), m_sortField,
          m_userField, static_cast<QWidget*>(m_showCompleted)})
        m_layout->addWidget(control);
    setCount(0);
    arrange();
}

void WorkorderFilterBar::setCount(int count) {
    m_countText->setText(QStringLiteral("Totalt: %1 arbetsuppgifter").arg(count));
    // A longer number widens the count and leaves less room for the fields. Before the first
    // arrange() the flag has no value, and nothing is fitted.
    if (m_arrangedAsRow.value_or(false))
        fitRowWidths();
}

void WorkorderFilterBar::setSort(WorkorderSort sort) {
    m_sort->setCurrentIndex(m_sort->findData(int(sort)));
}

void WorkorderFilterBar::setShowCompleted(bool shown) {
    m_filling = true;
    m_showCompleted->setChecked(shown);
    m_filling = false;
}

void WorkorderFilterBar::setAdmin(bool isAdmin) {
    m_userField->setVisible(isAdmin);
    // A field that appears or disappears changes how the room is shared.
    if (m_arrangedAsRow.value_or(false))
        fitRowWidths();
}

void WorkorderFilterBar::setUsersLoading() {
    m_userStates->setCurrentIndex(0);
}

void WorkorderFilterBar::setUsersFailed() {
    m_userStates->setCurrentIndex(1);
}

void WorkorderFilterBar::setUsers(const QList<AuthUserRecord>& users) {
    QList<ComboChoice> choices{{QStringLiteral("Alla användare"), QString()}};
    for (const AuthUserRecord& user : users) {
        const QString name = user.displayName().value_or(QString());
        choices.append({name.isEmpty() ? user.email() : name, user.id()});
    }
    setChoices(*m_users, choices);
    m_userStates->setCurrentWidget(m_users);
    // Refilling loses the selection, and the filter may have been set before the users were
    // loaded, so the remembered id is applied again.
    setAssigneeFilter(m_assigneeFilter);
}

void WorkorderFilterBar::setAssigneeFilter(const std::optional<QString>& userId) {
    // Remembered even when no listed user has the id, so that a later setUsers() can still select
    // it.
    m_assigneeFilter = userId;
    // An id that no listed user has shows no choice.
    m_users->setCurrentIndex(userId && !userId->isEmpty() ? m_users->findData(*userId) : 0);
}

void WorkorderFilterBar::clearSearches() {
    // Clearing a field that holds text sends its query signal, so the owner's filters are reset as
    // well.
    m_titleSearch->clear();
    m_propertySearch->clear();
}

bool WorkorderFilterBar::isRow() const {
    return m_layout->direction() == QBoxLayout::LeftToRight;
}

void WorkorderFilterBar::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    arrange();
}

void WorkorderFilterBar::arrange() {
    const bool row = contentsRect().width() >= rowWidth;
    // While m_arrangedAsRow has no value it differs from both true and false, so the first call
    // always sets up the layout.
    if (m_arrangedAsRow != row) {
        m_arrangedAsRow = row;
        m_layout->setDirection(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        if (!row)
            for (const FieldWidth& field : fieldWidths()) {
                // Lifts the fixed widths left from the row; otherwise the fields would not fill
                // the width of the column.
                field.control->setMinimumWidth(0);
                field.control->setMaximumWidth(QWIDGETSIZE_MAX);
            }
        m_layout->setStretchFactor(m_count, row ? 1 : 0);
        m_layout->setAlignment(m_showCompleted, row ? Qt::Alignment() : Qt::AlignLeft);
    }
    if (row)
        fitRowWidths();
}

std::array<WorkorderFilterBar::FieldWidth, 4> WorkorderFilterBar::fieldWidths() const {
    // The widths wanted in a full row: 860 pixels with the user field, 640 without it.
    return {{{m_titleSearch, 220}, {m_propertySearch, 220}, {m_sortField, 200}, {m_userField, 220}}};
}

// The fields keep their widths while the row has room and give up the shortfall in proportion when
// it has not, so that nothing reaches past the frame.
void WorkorderFilterBar::fitRowWidths() {
    int wanted = 0;
    int shown = 2; // the count and the chip
    for (const FieldWidth& field : fieldWidths())
        if (!field.control->isHidden()) {
            // isHidden() tells whether the field itself was hidden. isVisible() would also be
            // false for every field before the bar is first shown, and nothing would be counted.
            wanted += field.width;
            ++shown;
        }
    const QMargins margins = m_layout->contentsMargins();
    // What is left for the fields after margins, gaps, count and chip. Without the user field five
    // controls are shown, which makes four gaps of 12, or 48 pixels.
    const int room = contentsRect().width() - margins.left() - margins.right() -
                     m_layout->spacing() * (shown - 1) - m_count->minimumSizeHint().width() -
                     m_showCompleted->sizeHint().width();
    // With 548 pixels of room for 640 wanted, the scale is about 0.856: 220 becomes 188 and 200
    // becomes 171. Rounding down keeps the sum, 547, within the room. The clamp stops fields from
    // growing beyond their widths and turns negative room into 0.
    const double scale = std::clamp(double(room) / wanted, 0.0, 1.0);
    for (const FieldWidth& field : fieldWidths())
        field.control->setFixedWidth(int(field.width * scale));
}

} // namespace vemlok
