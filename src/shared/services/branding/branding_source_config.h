#pragma once

#include "core/time/timestamp.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace vemlok {

// A company's stored branding.
struct BrandingSourceConfig final {
    QString companyId;
    QString companyName;
    QString websiteUrl;
    // Colour texts such as "#1a2b3c", held in lower case; the first is the primary colour.
    QStringList paletteHex;
    std::optional<QString> logoUrl;
    std::optional<Timestamp> lastFetched;

    BrandingSourceConfig copyWith(QStringList newPaletteHex) const;

    // Raises TypeError when "companyId" or "websiteUrl" is missing or not a text.
    static BrandingSourceConfig fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
};

} // namespace vemlok
