#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace vemlok {

// What a date picker offers; an absent text is the picker's own Swedish text.
struct DatePickerOptions {
    QDate initialDate;
    QDate firstDate;
    QDate lastDate;
    std::optional<QString> helpText;
    std::optional<QString> cancelText;
    std::optional<QString> confirmText;
};

} // namespace vemlok
