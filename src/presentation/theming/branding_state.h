#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace vemlok {

// The branding in force. The empty state (no colours, no logo, no company) is the initial one.
struct BrandingState final {
    // The brand colours; the first is the primary colour.
    QList<QColor> palette;
    std::optional<QString> logoUrl;
    // The company whose branding this is.
    std::optional<QString> companyId;

    bool operator==(const BrandingState&) const = default;
};

} // namespace vemlok
