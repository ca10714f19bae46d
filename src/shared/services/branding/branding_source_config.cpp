/*
 * Turns a company's branding into JSON and back. The palette goes through lowerCased both when
 * parsed and in copyWith, so "#1A2B3C" and "#1a2b3c" end up stored alike.
 */
#include "shared/services/branding/branding_source_config.h"

#include "core/json/json_reader.h"

#include <nlohmann/json.hpp>

namespace vemlok {

namespace {

QStringList lowerCased(QStringList palette) {
    for (QString& entry : palette)
        entry = entry.toLower();
    return palette;
}

} // namespace

BrandingSourceConfig BrandingSourceConfig::copyWith(QStringList newPaletteHex) const {
    BrandingSourceConfig copy = *this;
    copy.paletteHex = lowerCased(std::move(newPaletteHex));
    return copy;
}

BrandingSourceConfig BrandingSourceConfig::fromJson(const Json& json) {
    const QString companyId = requireString(json, "companyId");
    QStringList palette;
    if (const Json* entries = optionalArray(json, "paletteHex")) {
        // An entry that is not a text is kept as its JSON text, so the number 123 becomes "123"
        // and the palette keeps its order and its first colour.
        for (const Json& entry : *entries)
            palette += entry.is_string() ? asString(entry) : QString::fromUtf8(dumpJson(entry));
    }
    const std::optional<QString> lastFetched = optionalString(json, "lastFetched");
    // A record without a company name shows its id instead; only the id and the website are
    // required.
    return BrandingSourceConfig{
        .companyId = companyId,
        .companyName = optionalString(json, "companyName").value_or(companyId),
        .websiteUrl = requireString(json, "websiteUrl"),
        .paletteHex = lowerCased(palette),
        .logoUrl = optionalString(json, "logoUrl"),
        .lastFetched = lastFetched ? Timestamp::parse(*lastFetched) : std::nullopt,
    };
}

Json BrandingSourceConfig::toJson() const {
    // An absent logo or fetch time is written as an explicit null, so the object has the same keys
    // for every record.
    return Json{
        {"companyId", companyId.toStdString()},
        {"companyName", companyName.toStdString()},
        {"websiteUrl", websiteUrl.toStdString()},
        {"paletteHex", vemlok::toJson(paletteHex)},
        {"logoUrl", logoUrl ? Json(logoUrl->toStdString()) : Json(nullptr)},
        {"lastFetched", lastFetched ? Json(lastFetched->toLocal().toIso8601().toStdString()) : Json(nullptr)},
    };
}

} // namespace vemlok
