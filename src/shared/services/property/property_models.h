#pragma once

#include "core/time/timestamp.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

namespace vemlok {

// An open JSON object (compliance entries and every other extra), shared by the copies of a record
// and never changed in place: a change is a new object. Null means the record has none.
using RawPayload = std::shared_ptr<const nlohmann::ordered_json>;

RawPayload makeRawPayload(nlohmann::ordered_json object);

// A postal address; every part may be absent.
struct PropertyAddress final {
    std::optional<QString> street;
    std::optional<QString> postalCode;
    std::optional<QString> city;
    std::optional<QString> region;
    std::optional<QString> country;

    // Each part is a string or null; any other value raises TypeError.
    static PropertyAddress fromJson(const nlohmann::ordered_json& json);
    // The five keys in order, absent parts left out.
    nlohmann::ordered_json toJson() const;
};

// One property or apartment of one company. Records have no equality of their own: they are
// matched by fingerprint within a company.
struct PropertyWebsiteRecord final {
    QString companyId;
    // The record's key within its company; names it in backend paths and gives its transfer code.
    QString fingerprint;
    QString name;
    QStringList aliases;
    // Where the record came from, and the base of relative picture addresses.
    QString sourceUrl;
    std::optional<QString> imageUrl;
    std::optional<PropertyAddress> address;
    std::optional<double> latitude;
    std::optional<double> longitude;
    RawPayload rawPayload;
    Timestamp discoveredAt = Timestamp::now();
    Timestamp updatedAt = Timestamp::now();

    // What copyWith changes; an absent value keeps the current one, so no field is ever cleared.
    struct Changes {
        std::optional<QString> name;
        std::optional<QStringList> aliases;
        std::optional<QString> sourceUrl;
        std::optional<QString> imageUrl;
        std::optional<PropertyAddress> address;
        std::optional<double> latitude;
        std::optional<double> longitude;
        RawPayload rawPayload;
        // None means now: every copy without one counts as a change made now.
        std::optional<Timestamp> updatedAt;
    };

    // companyId, fingerprint and discoveredAt are always kept.
    PropertyWebsiteRecord copyWith(Changes changes) const;

    // "companyId", "fingerprint", "name" and "sourceUrl" must be strings; any optional value of the
    // wrong type raises TypeError. Dates that do not parse become the current local time.
    static PropertyWebsiteRecord fromJson(const nlohmann::ordered_json& json);
    // The same, taking the payload over instead of copying it.
    static PropertyWebsiteRecord fromJson(nlohmann::ordered_json&& json);
    // The keys in declaration order, absent values left out, "aliases" always written.
    nlohmann::ordered_json toJson() const;
};

// One rentable unit of a company.
struct UnitInventoryRecordModel final {
    QString fingerprint;
    QString companyId;
    std::optional<QString> propertyFingerprint;
    std::optional<QString> propertyId;
    QString unitIdentifier;
    std::optional<QString> sourceUrl;
    std::optional<qint64> bedrooms;
    std::optional<qint64> bathrooms;
    std::optional<qint64> sizeSqm;
    std::optional<double> rentAmount;
    std::optional<QString> currency;
    std::optional<PropertyAddress> address;
    RawPayload rawPayload;
    Timestamp discoveredAt = Timestamp::now();
    Timestamp updatedAt = Timestamp::now();

    // "fingerprint", "companyId" and "unitIdentifier" must be strings. The counts accept numbers
    // (rounded half away from zero) and texts of whole numbers; the rent accepts numbers and texts
    // with a decimal comma or point; anything else there reads as none.
    static UnitInventoryRecordModel fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
};

} // namespace vemlok
