/*
 * Searches a property record's JSON payload for the address of a picture and gives records without
 * one a copy that has it. The payload's usual picture keys become candidates in a fixed order,
 * with the payload itself last, and one PictureSearch goes through them until a text turns into a
 * usable address. The search descends through strings, objects and arrays and remembers the values
 * it has visited, so the candidates may overlap. The payload is only read and must stay unchanged
 * meanwhile.
 */
#include "shared/services/property/property_image_utils.h"

#include "core/json/json_reader.h"
#include "shared/services/property/property_models.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include <array>
#include <unordered_set>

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

// Tried in this order in each object searched. A value may be an object itself: for {"guid":
// {"rendered": "a.jpg"}} the search enters guid, finds rendered there and takes a.jpg.
constexpr std::array<const char*, 12> addressKeys{"url",        "href",         "src",       "source",
                                                  "source_url", "sourceUrl",    "link",      "guid",
                                                  "rendered",   "mediaItemUrl", "media_url", "mediaUrl"};

constexpr std::array<const char*, 5> preferredSizes{"full", "large", "medium_large", "medium", "small"};

bool isWebScheme(const QString& scheme) {
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
           scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// Gives the address percent-encoded, and a relative one completed from the base: with a base page
// /homes/7 on some host, "img/a b.jpg" becomes /homes/img/a%20b.jpg on that host.
std::optional<QString> normalizeImageUrl(const QString& text, const QString& baseUrl) {
    QString address = text.trimmed();
    // Inline image data is never taken.
    if (address.isEmpty() || address.startsWith(QLatin1String("data:")))
        return std::nullopt;
    // An address like //host/a.png names no scheme; https is put before it, whatever scheme the
    // base has.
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
    // An empty base passes; only one that is given and does not parse refuses a relative address.
    const QUrl base(baseUrl, QUrl::TolerantMode);
    if (!baseUrl.isEmpty() && !base.isValid())
        return std::nullopt;
    return base.resolved(url).toString(QUrl::FullyEncoded);
}

// One search for a picture address. A value already searched found nothing then and would find
// nothing again, so each value is searched at most once and the work stays linear in the payload;
// values nested deeper than any real record count as absent.
class PictureSearch final {
public:
    explicit PictureSearch(const QString& baseUrl)
        : m_baseUrl(baseUrl) {}

    std::optional<QString> in(const Json& value, int depth = 0) {
        // The depth is tested first, so a value turned away for its depth is not marked and can
        // still be searched when a shorter path leads to it. Values are told apart by their place
        // in memory, not by their content.
        if (depth > maxJsonDepth || !m_searched.insert(&value).second)
            return std::nullopt;
        if (value.is_string())
            return normalizeImageUrl(asString(value), m_baseUrl);
        if (value.is_object())
            return inObject(value, depth);
        if (value.is_array()) {
            for (const Json& element : value)
                if (auto found = in(element, depth + 1))
                    return found;
        }
        return std::nullopt;
    }

private:
    std::optional<QString> inMember(const Json& object, const char* key, int depth) {
        const auto found = object.find(key);
        return found == object.end() ? std::nullopt : in(*found, depth + 1);
    }

    std::optional<QString> inObject(const Json& object, int depth) {
        for (const char* key : addressKeys)
            if (auto found = inMember(object, key, depth))
                return found;
        if (const auto sizes = object.find("sizes"); sizes != object.end() && sizes->is_object()) {
            for (const char* size : preferredSizes)
                if (auto found = inMember(*sizes, size, depth + 1))
                    return found;
            // Sizes with other names follow; the preferred ones met again here stop at the visited
            // check. The depth is raised by two, as in the loop above, for the sizes object and
            // the entry within it.
            for (const Json& size : *sizes)
                if (auto found = in(size, depth + 2))
                    return found;
        }
        return inMember(object, "media_details", depth);
    }

    // Held by reference: the caller's text must outlive the search.
    const QString& m_baseUrl;
    std::unordered_set<const Json*> m_searched;
};

} // namespace

PropertyWebsiteRecord withDerivedImage(const PropertyWebsiteRecord& record) {
    if (record.imageUrl && !record.imageUrl->isEmpty())
        return record;
    if (auto image = derivePropertyImage(record.rawPayload.get(), record.sourceUrl))
        return record.copyWith({.imageUrl = std::move(image)});
    return record;
}

// The order of pictureKeys decides, not that of the payload: in {"logo": "a.png", "image":
// "b.png"} image comes first and gives b.png.
std::optional<QString> derivePropertyImage(const Json* payload, const QString& baseUrl) {
    if (!payload)
        return std::nullopt;
    std::vector<const Json*> candidates;
    if (payload->is_object()) {
        for (const char* key : pictureKeys)
            if (const auto found = payload->find(key); found != payload->end())
                candidates.push_back(&*found);
    }
    // The payload's own url or link may lead to a page, so such keys count only after the picture
    // keys gave nothing.
    candidates.push_back(payload);
    return extractPropertyImage(candidates, baseUrl);
}

std::optional<QString> extractPropertyImage(const std::vector<const Json*>& candidates,
                                            const QString& baseUrl) {
    PictureSearch search(baseUrl);
    for (const Json* candidate : candidates)
        if (candidate)
            if (auto found = search.in(*candidate))
                return found;
    return std::nullopt;
}

} // namespace vemlok
