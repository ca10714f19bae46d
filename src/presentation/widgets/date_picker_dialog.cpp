/*
 * Builds a dialog card around a QCalendarWidget and reports the outcome through signals. The
 * calendar holds the chosen date, and the dialog keeps no copy: selectedDate reads it,
 * setSelectedDate writes it, and selectionChanged leads to showSelection, which rewrites the
 * header. The buttons emit confirmed or cancelled and do not close anything here, so closing is up
 * to the listener.
 */
#include "presentation/widgets/date_picker_dialog.h"

#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/text_label.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTextCharFormat>
#include <QToolButton>

namespace vemlok {

DatePickerDialog::DatePickerDialog(const DatePickerOptions& options, QWidget* parent)
    : DialogFrame(options.helpText.value_or(QStringLiteral("Välj datum")), parent)
    , m_header(plainLabel({}, this))
    , m_calendar(new QCalendarWidget(this)) {
    setObjectName(QStringLiteral("datePicker"));
    m_header->setObjectName(QStringLiteral("datePickerSelection"));
    m_header->setFont(textStyleFont(TextStyle::headlineSmall));
    m_calendar->setObjectName(QStringLiteral("datePickerCalendar"));
    m_calendar->setLocale(QLocale(QLocale::Swedish, QLocale::Sweden));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(false);
    // The range goes in before the selection, since the selected date has to lie within it.
    m_calendar->setDateRange(options.firstDate, options.lastDate);
    m_calendar->setSelectedDate(options.initialDate);
    // Weekends look like every other day, and the month arrows are the theme's icons.
    const QColor text = palette().color(QPalette::Text);
    QTextCharFormat plain;
    plain.setForeground(text);
    m_calendar->setWeekdayTextFormat(Qt::Saturday, plain);
    m_calendar->setWeekdayTextFormat(Qt::Sunday, plain);
    QTextCharFormat header = plain;
    header.setBackground(Qt::transparent);
    m_calendar->setHeaderTextFormat(header);
    // The arrows are found by the object names Qt gives them inside the calendar; if a name is not
    // found, that button keeps its own icon.
    if (auto* previous = m_calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth")))
        previous->setIcon(materialIcon(QStringLiteral("chevron_left"), text));
    if (auto* next = m_calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")))
        next->setIcon(materialIcon(QStringLiteral("chevron_right"), text));
    addContent(m_header);
    addContent(m_calendar);
    QPushButton* cancel = addAction(options.cancelText.value_or(QStringLiteral("Avbryt")));
    cancel->setObjectName(QStringLiteral("datePickerCancel"));
    QPushButton* confirm = addAction(options.confirmText.value_or(QStringLiteral("OK")));
    confirm->setObjectName(QStringLiteral("datePickerConfirm"));
    connect(cancel, &QPushButton::clicked, this, &DatePickerDialog::cancelled);
    // The date is read at the click, so the signal carries the selection of that moment.
    connect(confirm, &QPushButton::clicked, this, [this] { emit confirmed(selectedDate()); });
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, &DatePickerDialog::showSelection);
    // The initial date was set before the connection above, so the header has to be filled once by
    // hand.
    showSelection();
}

QDate DatePickerDialog::selectedDate() const {
    return m_calendar->selectedDate();
}

void DatePickerDialog::setSelectedDate(QDate date) {
    m_calendar->setSelectedDate(date);
}

void DatePickerDialog::showSelection() {
    // Formats with the calendar's Swedish locale, not the application's: a Wednesday the 5th
    // begins "ons 5".
    m_header->setText(m_calendar->locale().toString(selectedDate(), QStringLiteral("ddd d MMM")));
}

} // namespace vemlok
