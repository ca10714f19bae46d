/*
 * Reads property and unit records from JSON and writes them back. Required keys and most optional
 * ones are checked strictly, while dates, unit counts and the rent fall back to a default or to
 * none instead of failing. Both property readers meet in recordOf and differ only in whether the
 * payload is copied or moved out of the source. Once wrapped, a payload is shared by the copies of
 * a record and duplicated again only when it is written out. Absent optionals are left out on
 * writing, so they read back as absent.
 */
#include "shared/services/property/property_models.h"

#include "core/json/json_reader.h"
#include "core/json/json_text.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace vemlok {
namespace {

// A missing key, a null, a value that is not a string and a text that does not parse all end as
// none, so callers cannot tell these cases apart.
std::optional<Timestamp> parseDate(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return Timestamp::parse(asString(*found));
}

// Each call reads the clock for itself, so a record without either date can get a discoveredAt
// slightly earlier than its updatedAt.
Timestamp dateOrNow(const Json& object, std::string_view key) {
    return parseDate(object, key).value_or(Timestamp::now());
}

// Elements are turned into their text form rather than required to be strings. A missing list and
// an empty one both give an empty list, which toJson then writes as an empty array.
QStringList aliasesOf(const Json& object) {
    const Json* list = optionalArray(object, "aliases");
    QStringList aliases;
    if (!list)
        return aliases;
    aliases.reserve(qsizetype(list->size()));
    for (const Json& alias : *list)
        aliases.append(jsonTextForm(alias));
    return aliases;
}

std::optional<PropertyAddress> addressOf(const Json& object) {
    if (const Json* address = optionalObject(object, "address"))
        return PropertyAddress::fromJson(*address);
    return std::nullopt;
}

RawPayload payloadOf(const Json& object) {
    if (const Json* payload = optionalObject(object, "rawPayload"))
        return makeRawPayload(*payload);
    return nullptr;
}

// The check has to come before the subscript: on a mutable object, operator[] would insert a null
// "rawPayload" when the key is missing.
RawPayload takePayload(Json& object) {
    if (optionalObject(object, "rawPayload"))
        return makeRawPayload(std::move(object["rawPayload"]));
    return nullptr;
}

// The payload is a parameter because the two fromJson overloads obtain it differently; nothing in
// here may read "rawPayload" from the object. The initialisers must follow the declaration order
// of the struct and run in that order, so the first bad key is the one that raises.
PropertyWebsiteRecord recordOf(const Json& json, RawPayload payload) {
    return PropertyWebsiteRecord{.companyId = requireString(json, "companyId"),
                                 .fingerprint = requireString(json, "fingerprint"),
                                 .name = requireString(json, "name"),
                                 .aliases = aliasesOf(json),
                                 .sourceUrl = requireString(json, "sourceUrl"),
                                 .imageUrl = optionalString(json, "imageUrl"),
                                 .address = addressOf(json),
                                 .latitude = optionalNumber(json, "latitude"),
                                 .longitude = optionalNumber(json, "longitude"),
                                 .rawPayload = std::move(payload),
                                 .discoveredAt = dateOrNow(json, "discoveredAt"),
                                 .updatedAt = dateOrNow(json, "updatedAt")};
}

// Reads a count without ever raising: JSON integers, floats and texts are tried in turn, and
// whatever does not fit a qint64 becomes none.
std::optional<qint64> maybeInt(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end())
        return std::nullopt;
    const Json& value = *found;
    if (value.is_number_integer() || value.is_number_unsigned()) {
        // Unsigned values need their own bound, since get would wrap them: 9223372036854775808 is
        // one above the largest qint64 and gives none.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            return std::nullopt;
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The limit lies just under 2^63 (about 9.223e18), so llround below cannot leave the range
        // of qint64. NaN and infinities are sorted out first.
        if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
            return std::nullopt;
        // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
        return qint64(std::llround(number));
    }
    if (value.is_string()) {
        bool ok = false;
        // Only whole numbers pass as text: " 3 " gives 3, while "3.5" and "" give none.
        const qint64 parsed = asString(value).trimmed().toLongLong(&ok);
        return ok ? std::optional(parsed) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<double> maybeDouble(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end())
        return std::nullopt;
    if (found->is_number())
        return found->get<double>();
    if (found->is_string()) {
        // The comma is turned into a point before parsing, so "1250,50" gives 1250.5. A text with
        // both, such as "1.250,50", ends up with two points and gives none.
        bool ok = false;
        const double parsed =
            asString(*found).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
        return ok ? std::optional(parsed) : std::nullopt;
    }
    return std::nullopt;
}

// Presence alone decides, so 0, an empty text and an address without parts are still written, the
// last as an empty object.
template <typename T>
void putIfPresent(Json& json, const char* key, const std::optional<T>& value) {
    if (!value)
        return;
    // The JSON library does not know QString, and an address has its own toJson, so both are
    // converted first. The branches must stay if constexpr, because the calls in them do not
    // compile for the number types.
    if constexpr (std::is_same_v<T, QString>)
        json[key] = value->toStdString();
    else if constexpr (std::is_same_v<T, PropertyAddress>)
        json[key] = value->toJson();
    else
        json[key] = *value;
}

// Dereferencing copies the whole object into the output; the shared one stays untouched for the
// other records that hold it.
void putPayload(Json& json, const RawPayload& payload) {
    if (payload)
        json["rawPayload"] = *payload;
}

} // namespace

// Taking the object by value lets the caller choose: payloadOf passes a reference and pays for a
// copy, takePayload moves its object in.
RawPayload makeRawPayload(Json object) {
    return std::make_shared<const Json>(std::move(object));
}

PropertyAddress PropertyAddress::fromJson(const Json& json) {
    return PropertyAddress{.street = optionalString(json, "street"),
                           .postalCode = optionalString(json, "postalCode"),
                           .city = optionalString(json, "city"),
                           .region = optionalString(json, "region"),
                           .country = optionalString(json, "country")};
}

Json PropertyAddress::toJson() const {
    Json json = Json::object();
    putIfPresent(json, "street", street);
    putIfPresent(json, "postalCode", postalCode);
    putIfPresent(json, "city", city);
    putIfPresent(json, "region", region);
    putIfPresent(json, "country", country);
    return json;
}

// Works on a full copy, so this record stays as it is. Changes comes by value, which lets the new
// texts and lists be moved out of it. An alias list that is present but empty does replace the old
// one.
PropertyWebsiteRecord PropertyWebsiteRecord::copyWith(Changes changes) const {
    PropertyWebsiteRecord copy = *this;
    if (changes.name)
        copy.name = std::move(*changes.name);
    if (changes.aliases)
        copy.aliases = std::move(*changes.aliases);
    if (changes.sourceUrl)
        copy.sourceUrl = std::move(*changes.sourceUrl);
    if (changes.imageUrl)
        copy.imageUrl = std::move(changes.imageUrl);
    if (changes.address)
        copy.address = std::move(changes.address);
    // This tests for presence, not for the value, so a latitude of 0.0 is applied.
    if (changes.latitude)
        copy.latitude = changes.latitude;
    if (changes.longitude)
        copy.longitude = changes.longitude;
    // A given payload replaces the old one whole, without merging keys. Without one, the copy
    // shares the same payload object as this record.
    if (changes.rawPayload)
        copy.rawPayload = std::move(changes.rawPayload);
    copy.updatedAt = changes.updatedAt.value_or(Timestamp::now());
    return copy;
}

PropertyWebsiteRecord PropertyWebsiteRecord::fromJson(const Json& json) {
    return recordOf(json, payloadOf(json));
}

PropertyWebsiteRecord PropertyWebsiteRecord::fromJson(Json&& json) {
    // The payload is taken over first: the other values do not depend on it.
    RawPayload payload = takePayload(json);
    // Being a named parameter, json is an lvalue here, so recordOf only reads from it. Its
    // "rawPayload" key may still exist but no longer holds the payload.
    return recordOf(json, std::move(payload));
}

Json PropertyWebsiteRecord::toJson() const {
    // The ordered JSON type keeps keys as inserted, so the order of the assignments below is the
    // order of the output.
    Json json = Json::object();
    json["companyId"] = companyId.toStdString();
    json["fingerprint"] = fingerprint.toStdString();
    json["name"] = name.toStdString();
    json["aliases"] = vemlok::toJson(aliases);
    json["sourceUrl"] = sourceUrl.toStdString();
    putIfPresent(json, "imageUrl", imageUrl);
    putIfPresent(json, "address", address);
    putIfPresent(json, "latitude", latitude);
    putIfPresent(json, "longitude", longitude);
    putPayload(json, rawPayload);
    json["discoveredAt"] = discoveredAt.toIso8601().toStdString();
    json["updatedAt"] = updatedAt.toIso8601().toStdString();
    return json;
}

// The counts and the rent use the lenient readers above, so a rent sent as "950,00" is accepted,
// whereas the coordinates of a property must be real numbers.
UnitInventoryRecordModel UnitInventoryRecordModel::fromJson(const Json& json) {
    return UnitInventoryRecordModel{.fingerprint = requireString(json, "fingerprint"),
                                    .companyId = requireString(json, "companyId"),
                                    .propertyFingerprint = optionalString(json, "propertyFingerprint"),
                                    .propertyId = optionalString(json, "propertyId"),
                                    .unitIdentifier = requireString(json, "unitIdentifier"),
                                    .sourceUrl = optionalString(json, "sourceUrl"),
                                    .bedrooms = maybeInt(json, "bedrooms"),
                                    .bathrooms = maybeInt(json, "bathrooms"),
                                    .sizeSqm = maybeInt(json, "sizeSqm"),
                                    .rentAmount = maybeDouble(json, "rentAmount"),
                                    .currency = optionalString(json, "currency"),
                                    .address = addressOf(json),
                                    .rawPayload = payloadOf(json),
                                    .discoveredAt = dateOrNow(json, "discoveredAt"),
                                    .updatedAt = dateOrNow(json, "updatedAt")};
}

// Counts and rent are written as numbers even if they arrived as texts. UnitInventoryStore caches
// this form and reads it back with fromJson, so a key changed here must change there too.
Json UnitInventoryRecordModel::toJson() const {
    Json json = Json::object();
    json["fingerprint"] = fingerprint.toStdString();
    json["companyId"] = companyId.toStdString();
    putIfPresent(json, "propertyFingerprint", propertyFingerprint);
    putIfPresent(json, "propertyId", propertyId);
    json["unitIdentifier"] = unitIdentifier.toStdString();
    putIfPresent(json, "sourceUrl", sourceUrl);
    putIfPresent(json, "bedrooms", bedrooms);
    putIfPresent(json, "bathrooms", bathrooms);
    putIfPresent(json, "sizeSqm", sizeSqm);
    putIfPresent(json, "rentAmount", rentAmount);
    putIfPresent(json, "currency", currency);
    putIfPresent(json, "address", address);
    putPayload(json, rawPayload);
    json["discoveredAt"] = discoveredAt.toIso8601().toStdString();
    json["updatedAt"] = updatedAt.toIso8601().toStdString();
    return json;
}

} // namespace vemlok
