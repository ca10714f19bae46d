#pragma once

#include "presentation/widgets/date_picker_options.h"
#include "presentation/widgets/dialog_frame.h"

class QCalendarWidget;

namespace vemlok {

// A month calendar in Swedish (weeks from Monday) limited to the selectable dates, under a header
// with the help text and the chosen date.
class DatePickerDialog final : public DialogFrame {
    Q_OBJECT

public:
    explicit DatePickerDialog(const DatePickerOptions& options, QWidget* parent = nullptr);

    QDate selectedDate() const;
    void setSelectedDate(QDate date);

signals:
    void confirmed(QDate date);
    void cancelled();

private:
    void showSelection();

    QLabel* m_header;
    QCalendarWidget* m_calendar;
};

} // namespace vemlok
