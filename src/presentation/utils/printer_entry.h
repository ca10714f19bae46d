#pragma once

#include <QString>

namespace vemlok {

// A printer as the platform lists it.
struct PrinterEntry final {
    QString id;
    QString displayName;
    bool isDefault = false;

    bool operator==(const PrinterEntry&) const = default;
};

} // namespace vemlok
