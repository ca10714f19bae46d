/*
 * Turns a property's address into one line of text and judges from a property record's texts
 * whether it is an apartment. Both work on data that may be partly missing: absent or blank
 * address parts vanish without leaving stray separators, and the record's payload is consulted
 * only when its names and fingerprint say nothing.
 */
#include "presentation/utils/property_share_utils.h"

#include "core/json/json_reader.h"
#include "shared/services/property/property_models.h"

#include <nlohmann/json.hpp>

#include <array>

namespace vemlok {
namespace {

// Matches anywhere in the text, so "lägenheten" counts as well. The words are in lower case, and
// the caller must lower the text first.
bool mentionsApartment(const QString& lowerText) {
    static constexpr std::array<QStringView, 5> words{u"lägenhet", u"lagenhet", u"apartment", u"apt", u"lgh"};
    return std::ranges::any_of(words, [&](QStringView word) { return lowerText.contains(word); });
}

void addTrimmed(QStringList& parts, const std::optional<QString>& part) {
    if (const QString trimmed = part.value_or(QString()).trimmed(); !trimmed.isEmpty())
        parts.append(trimmed);
}

} // namespace

QString formatPropertyAddress(const std::optional<PropertyAddress>& address, bool includeLocality) {
    if (!address)
        return QString();
    QStringList parts;
    addTrimmed(parts, address->street);
    if (includeLocality) {
        QStringList locality;
        addTrimmed(locality, address->postalCode);
        addTrimmed(locality, address->city);
        // Postal code and city count as one part, joined by a space rather than a comma. With both
        // blank the joined text is empty and is dropped like any other blank part.
        addTrimmed(parts, locality.join(QLatin1Char(' ')));
        addTrimmed(parts, address->region);
        addTrimmed(parts, address->country);
    }
    return parts.join(QLatin1String(", "));
}

bool isApartmentRecord(const PropertyWebsiteRecord& record) {
    const QString names = record.name + QLatin1Char(' ') + record.aliases.join(QLatin1Char(' ')) +
                          QLatin1Char(' ') + record.fingerprint;
    if (mentionsApartment(names.toLower()))
        return true;
    if (!record.rawPayload || !record.rawPayload->is_object())
        return false;
    const Json& payload = *record.rawPayload;
    // A null "type" counts as absent and gives way to "propertyType"; a "type" of some other kind,
    // such as a number, does not, and the answer is then false.
    auto type = payload.find("type");
    if (type == payload.end() || type->is_null())
        type = payload.find("propertyType");
    return type != payload.end() && type->is_string() && mentionsApartment(asString(*type).toLower());
}

} // namespace vemlok
