#pragma once

#include "core/values/field_list.h"
#include "qt_printers.h"

#include <ostream>

namespace vemlok {

// Lets GoogleTest show entities, records and timestamps in their text form in failure messages.
template <FieldRecord Record>
void PrintTo(const Record& value, std::ostream* out) {
    *out << recordText(value).toStdString();
}

inline void PrintTo(const Timestamp& time, std::ostream* out) {
    *out << time.toIso8601().toStdString();
}

} // namespace vemlok
