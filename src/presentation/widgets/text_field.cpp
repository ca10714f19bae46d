/*
 * Combines a line edit, a label that moves between the inside of the edit and its top border, and
 * an error line below. Changes of text, focus, error, label text and size all end in updateLabel,
 * which derives the style state and font from the current contents and then calls placeLabel. No
 * separate floating flag is stored, so labelFloats can be asked at any time.
 */
#include "presentation/widgets/text_field.h"

#include "presentation/theming/text_styles.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/text_label.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace vemlok {
namespace {

// Past a leading icon of the field, where its text starts.
int restingLabelStart(const QLineEdit& edit) {
    // Without an icon the text starts at 16. A visible child spanning x = 10 to 33 moves the start
    // to 33 + 8 = 41.
    int start = 16;
    for (const QWidget* side : edit.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        // A leading icon sits at the left edge, a trailing one (such as a clear button) far from it,
        // also before the field has its final width.
        if (!side->isHidden() && side->geometry().left() < 16)
            start = std::max(start, side->geometry().right() + 8);
    return start;
}

// Room above the field for the upper half of the floating label.
constexpr int labelOverhang = 8;

} // namespace

TextField::TextField(const QString& label, QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_label(plainLabel(label, this))
    , m_error(plainLabel({}, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, labelOverhang, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_edit);
    layout->addWidget(m_error);
    m_edit->setMinimumHeight(52);
    // QLineEdit has no signal for gaining focus, so focus changes are picked up through the event
    // filter.
    m_edit->installEventFilter(this);
    // The resting label lies over the edit, and a click on it has to reach the edit beneath.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->installEventFilter(this);
    m_error->setProperty("fieldMessage", QStringLiteral("error"));
    m_error->setFont(textStyleFont(TextStyle::bodySmall));
    m_error->setWordWrap(true);
    m_error->hide();
    // Giving focus to the TextField puts the cursor in the edit.
    setFocusProxy(m_edit);
    // textChanged also fires for a text set from code, so setText needs no label update of its
    // own. The label is brought up to date before listeners hear of the change.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        updateLabel();
        emit textChanged(text);
    });
    updateLabel();
}

QString TextField::text() const {
    return m_edit->text();
}

void TextField::setText(const QString& text) {
    m_edit->setText(text);
}

QString TextField::label() const {
    return m_label->text();
}

void TextField::setLabel(const QString& label) {
    m_label->setText(label);
    updateLabel();
}

QString TextField::errorText() const {
    return m_error->text();
}

void TextField::setErrorText(const QString& text) {
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
    setStyleProperty(m_edit, "error", !text.isEmpty());
    // Has to follow the new error text, because updateLabel reads it to choose the state.
    updateLabel();
}

bool TextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        updateLabel();
    // A new application style sheet (a theme or branding change) polishes the label again and
    // changes its padding.
    if (watched == m_label && event->type() == QEvent::StyleChange)
        placeLabel();
    return QWidget::eventFilter(watched, event);
}

void TextField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateLabel();
}

bool TextField::labelFloats() const {
    return m_edit->hasFocus() || !m_edit->text().isEmpty();
}

void TextField::updateLabel() {
    const bool focused = m_edit->hasFocus();
    const bool floating = labelFloats();
    const bool error = !m_error->text().isEmpty();
    // An error takes precedence over focus, and it gives the same state whether the label floats
    // or rests. The state therefore does not tell the position; placeLabel asks labelFloats for
    // that.
    QString state = QStringLiteral("resting");
    if (floating)
        state = error     ? QStringLiteral("error")
                : focused ? QStringLiteral("focused")
                          : QStringLiteral("floating");
    else if (error)
        state = QStringLiteral("error");
    setStyleProperty(m_label, "fieldLabel", state);
    // Set before placeLabel, whose adjustSize measures the label in this font.
    m_label->setFont(textStyleFont(floating ? TextStyle::bodySmall : TextStyle::bodyLarge));
    placeLabel();
}

void TextField::placeLabel() {
    // The label is not in the layout, so it gets its size and position by hand.
    m_label->adjustSize();
    const QRect field = m_edit->geometry();
    // With the edit's top at 8, a floating label 16 high lands at y = 8 - 8 = 0, its middle on the
    // border. A resting one is centred on the height of the edit.
    if (labelFloats())
        m_label->move(field.left() + 12, field.top() - m_label->height() / 2);
    else
        m_label->move(field.left() + restingLabelStart(*m_edit), field.center().y() - m_label->height() / 2);
    m_label->raise();
}

} // namespace vemlok
