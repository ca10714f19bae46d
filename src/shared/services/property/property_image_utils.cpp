#include "shared/services/property/property_image_utils.h"

#include "core/json/json_reader.h"
#include "shared/services/property/property_models.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include <array>

namespace vemlok {
namespace {

// Where publishing systems, galleries and imports keep a picture, most telling first.
constexpr std::array<const char*, 26> pictureKeys{"heroImage",
                                                  "mainImage",
                                                  "image",
                                                  "imageUrl",
                                                  "featuredImage",
                                                  "featured_image",
                                                  "featured_media",
                                                  "featured_media_url",
                                                  "jetpack_featured_media_url",
                                                  "better_featured_image",
                                                  "thumbnail",
                                                  "thumb",
                                                  "photo",
                                                  "logo",
                                                  "picture",
                                                  "gallery",
                                                  "images",
                                                  "media",
                                                  "mediaGallery",
                                                  "media_details",
                                                  "marketingObjectImageUris",
                                                  "acf",
                                                  "meta",
                                                  "_embedded",
                                                  "wp:featuredmedia",
                                                  "sizes"};

constexpr std::array<const char*, 12> addressKeys{"url",        "href",         "src",       "source",
                                                  "source_url", "sourceUrl",    "link",      "guid",
                                                  "rendered",   "mediaItemUrl", "media_url", "mediaUrl"};

constexpr std::array<const char*, 5> preferredSizes{"full", "large", "medium_large", "medium", "small"};

bool isWebScheme(const QString& scheme) {
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
           scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

std::optional<QString> normalizeImageUrl(const QString& text, const QString& baseUrl) {
    QString address = text.trimmed();
    // Inline image data is never taken.
    if (address.isEmpty() || address.startsWith(QLatin1String("data:")))
        return std::nullopt;
    if (address.startsWith(QLatin1String("//")))
        address.prepend(QLatin1String("https:"));
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    if (!url.scheme().isEmpty()) {
        if (!isWebScheme(url.scheme()))
            return std::nullopt;
        return url.toString(QUrl::FullyEncoded);
    }
    const QUrl base(baseUrl, QUrl::TolerantMode);
    if (!baseUrl.isEmpty() && !base.isValid())
        return std::nullopt;
    return base.resolved(url).toString(QUrl::FullyEncoded);
}

std::optional<QString> extractImageUrl(const Json& value, const QString& baseUrl);

std::optional<QString> extractFromMember(const Json& object, const char* key, const QString& baseUrl) {
    const auto found = object.find(key);
    return found == object.end() ? std::nullopt : extractImageUrl(*found, baseUrl);
}

std::optional<QString> extractFromObject(const Json& object, const QString& baseUrl) {
    for (const char* key : addressKeys)
        if (auto found = extractFromMember(object, key, baseUrl))
            return found;
    if (const auto sizes = object.find("sizes"); sizes != object.end() && sizes->is_object()) {
        for (const char* size : preferredSizes)
            if (auto found = extractFromMember(*sizes, size, baseUrl))
                return found;
        for (const Json& size : *sizes)
            if (auto found = extractImageUrl(size, baseUrl))
                return found;
    }
    return extractFromMember(object, "media_details", baseUrl);
}

std::optional<QString> extractImageUrl(const Json& value, const QString& baseUrl) {
    if (value.is_string())
        return normalizeImageUrl(asString(value), baseUrl);
    if (value.is_object())
        return extractFromObject(value, baseUrl);
    if (value.is_array()) {
        for (const Json& element : value)
            if (auto found = extractImageUrl(element, baseUrl))
                return found;
    }
    return std::nullopt;
}

} // namespace

PropertyWebsiteRecord withDerivedImage(const PropertyWebsiteRecord& record) {
    if (record.imageUrl && !record.imageUrl->isEmpty())
        return record;
    if (auto image = derivePropertyImage(record.rawPayload.get(), record.sourceUrl))
        return record.copyWith({.imageUrl = std::move(image)});
    return record;
}

std::optional<QString> derivePropertyImage(const Json* payload, const QString& baseUrl) {
    if (!payload)
        return std::nullopt;
    std::vector<const Json*> candidates;
    if (payload->is_object()) {
        for (const char* key : pictureKeys)
            if (const auto found = payload->find(key); found != payload->end())
                candidates.push_back(&*found);
    }
    candidates.push_back(payload);
    return extractPropertyImage(candidates, baseUrl);
}

std::optional<QString> extractPropertyImage(const std::vector<const Json*>& candidates,
                                            const QString& baseUrl) {
    for (const Json* candidate : candidates)
        if (candidate)
            if (auto found = extractImageUrl(*candidate, baseUrl))
                return found;
    return std::nullopt;
}

} // namespace vemlok
