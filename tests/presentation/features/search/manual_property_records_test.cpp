/*
 * Fixes the rules by which typed input becomes a property or apartment record, how an edit is
 * merged into a stored record, and which company, parents and picker rows are offered. All of it
 * is plain functions: the tests pass in records, input and a fixed time and compare the result.
 * Payloads are compared as dumped text, so ordered_json is needed here, as it keeps the keys in
 * the order of insertion.
 */
#include "presentation/features/search/manual_property_records.h"
#include "presentation/utils/property_share_utils.h"
#include "qt_printers.h"
#include "shared/rbac/rbac.h"
#include "shared/services/property/property_models.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;
// Passing the time in makes the generated ids predictable; these digits come back at the end of
// every generated fingerprint below.
constexpr qint64 now = 1700000000123;

PropertyWebsiteRecord property(const QString& name, std::optional<PropertyAddress> address = {},
                               const QString& fingerprint = "p1") {
    return PropertyWebsiteRecord{
        .companyId = "acme", .fingerprint = fingerprint, .name = name, .sourceUrl = "", .address = address};
}

// Reduces records to their names, so that one comparison checks both the selection and the order.
QStringList names(const QList<PropertyWebsiteRecord>& records) {
    QStringList list;
    for (const PropertyWebsiteRecord& r : records)
        list.append(r.name);
    return list;
}

TEST(ManualApartmentRecordTest, IsNamedAfterItsParentAndCarriesTheParsedFields) {
    const PropertyWebsiteRecord parent =
        property("Björken 3", PropertyAddress{.street = "Björkvägen 3", .city = "Umeå"}, "bj3");
    struct Case {
        const char* name;
        ManualApartmentInput input;
        Json payload;
    };
    // These keys come from the parent and stand first in every apartment payload.
    const Json always{{"type", "apartment"}, {"parentFingerprint", "bj3"}, {"parentName", "Björken 3"}};
    // Builds the expected payload in the order in which it is stored: parent keys, unit, the
    // optional fields of the case, then the two marks of origin. Assigning a new key to an
    // ordered_json appends it, so the order of these statements matters.
    auto payload = [&](Json fields) {
        Json result = always;
        result["unitIdentifier"] = "12";
        for (auto& [key, value] : fields.items())
            result[key] = value;
        result["createdManually"] = true;
        result["createdFromSearch"] = true;
        return result;
    };
    // Texts are trimmed and numbers parsed strictly. The rent takes a comma or a point, so
    // "950,50" becomes 950.5, but "9 500" with a blank inside is no number. The size must be
    // whole: " 64 " gives 64 and "64,5" gives nothing. What does not parse is left out of the
    // payload without an error, and so is "inf".
    const Case cases[] = {
        {"every field filled",
         {.unitNumber = " 12 ",
          .floor = "3",
          .sizeSqm = " 64 ",
          .rent = "950,50",
          .currency = "SEK",
          .notes = " Balkong "},
         payload({{"floor", 3},
                  {"sizeSqm", 64},
                  {"rentAmount", 950.5},
                  {"currency", "SEK"},
                  {"notes", "Balkong"}})},
        {"rent with a decimal point",
         {.unitNumber = "12", .rent = "1200.25"},
         payload({{"rentAmount", 1200.25}})},
        {"numbers that do not parse are left out",
         {.unitNumber = "12", .floor = "tre", .sizeSqm = "64,5", .rent = "9 500", .currency = "  "},
         payload(Json::object())},
        {"non-finite rent is no amount", {.unitNumber = "12", .rent = "inf"}, payload(Json::object())},
        {"blank notes write no key",
         {.unitNumber = "12", .currency = "EUR", .notes = "   "},
         payload({{"currency", "EUR"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PropertyWebsiteRecord apartment = buildManualApartmentRecord(parent, c.input, now);
        // The name joins parent and unit with an en dash, not a hyphen.
        EXPECT_EQ(apartment.name, QStringLiteral("Björken 3 \u2013 Lgh 12"));
        EXPECT_EQ(apartment.aliases, QStringList({"12", "Björken 3", "lägenhet"}));
        EXPECT_EQ(apartment.companyId, "acme");
        // Made of a prefix, the company and the time. The source address below repeats it after
        // the fingerprint of the parent.
        EXPECT_EQ(apartment.fingerprint, "manual_unit_acme_1700000000123");
        EXPECT_EQ(apartment.sourceUrl, "manual-unit://acme/bj3/manual_unit_acme_1700000000123");
        // The address is taken over from the parent, since the input has no address fields.
        EXPECT_EQ(apartment.address->street, "Björkvägen 3");
        EXPECT_EQ(apartment.address->city, "Umeå");
        EXPECT_FALSE(apartment.imageUrl);
        // The order of the keys is part of the stored form.
        EXPECT_EQ(apartment.rawPayload->dump(), c.payload.dump());
        // The finished record must be recognised as an apartment, or it could turn up later as a
        // possible parent.
        EXPECT_TRUE(isApartmentRecord(apartment));
    }
}

TEST(ManualPropertyRecordTest, GeneratesWhatTheUserLeftBlank) {
    struct Case {
        const char* name;
        ManualPropertyInput input;
        QString fingerprint;
        QString sourceUrl;
        std::optional<PropertyAddress> address;
        Json payload;
    };
    const Json created{{"createdManually", true}, {"createdFromSearch", true}};
    // A blank id or source is generated, a typed one is trimmed and kept. An address with nothing
    // but blanks becomes no address at all, while in the last case the blank street is dropped and
    // the city alone remains.
    const Case cases[] = {
        {"only a name",
         {.name = "  Ekhagen  "},
         "manual_acme_1700000000123",
         "manual://acme/manual_acme_1700000000123",
         std::nullopt,
         created},
        {"typed id and source",
         {.name = "Ekhagen", .sourceUrl = " https://x.se/ek ", .fingerprint = " ek-1 ", .notes = " Ny "},
         "ek-1",
         "https://x.se/ek",
         std::nullopt,
         Json{{"createdManually", true}, {"createdFromSearch", true}, {"notes", "Ny"}}},
        {"only the city",
         {.name = "Ekhagen", .address = {.street = "  ", .city = " Umeå "}, .notes = "  "},
         "manual_acme_1700000000123",
         "manual://acme/manual_acme_1700000000123",
         PropertyAddress{.city = "Umeå"},
         created},
    };
    // The console's record differs only in the mark of its origin and has no alias.
    const struct {
        ManualPropertyOrigin origin;
        QStringList aliases;
        std::string mark;
    } origins[] = {{ManualPropertyOrigin::searchScreen, {"Ekhagen"}, "createdFromSearch"},
                   {ManualPropertyOrigin::adminConsole, {}, "createdFromAdmin"}};
    for (const auto& origin : origins) {
        // Every case runs once per origin, so the texts of the rows apply to both and only aliases
        // and mark vary.
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " from " + origin.mark);
            const PropertyWebsiteRecord record =
                buildManualPropertyRecord("acme", c.input, now, origin.origin);
            EXPECT_EQ(record.name, "Ekhagen");
            EXPECT_EQ(record.aliases, origin.aliases);
            EXPECT_EQ(record.fingerprint, c.fingerprint);
            EXPECT_EQ(record.sourceUrl, c.sourceUrl);
            EXPECT_EQ(record.address.has_value(), c.address.has_value());
            // Comparing has_value() above does not end the test when it fails, so both sides are
            // checked again before they are dereferenced.
            if (record.address && c.address) {
                EXPECT_EQ(record.address->toJson(), c.address->toJson());
            }
            // The payloads in the table carry the mark of the search screen. The expected one is
            // therefore built anew with the mark of the current origin, and only the notes are
            // taken from the case.
            Json expected{{"createdManually", true}, {origin.mark, true}};
            // The case is const, and reading a missing key of a const Json with [] is undefined,
            // so contains() has to come first.
            if (c.payload.contains("notes"))
                expected["notes"] = c.payload["notes"];
            EXPECT_EQ(record.rawPayload->dump(), expected.dump());
        }
    }
}

TEST(EditedPropertyRecordTest, ChangesOnlyTheAddressAndThePicture) {
    PropertyWebsiteRecord record = property("Ekhagen", PropertyAddress{.street = "Gamla vägen 1"});
    record.imageUrl = "https://x.se/old.jpg";
    record.aliases = {"Ek"};
    record.rawPayload = makeRawPayload(Json{{"type", "villa"}});
    record.updatedAt = Timestamp::utc(2020, 1, 1);
    // The record serves both as the copy the user saw and as the latest one, so no foreign change
    // plays a part in this test.
    const auto edited = [&](AddressFields address, QString imageUrl) {
        return applyPropertyEdit({.shown = record, .address = address, .imageUrl = imageUrl}, record);
    };

    // The new street is trimmed and the blank region is left out. An image field of blanks removes
    // the picture.
    const PropertyWebsiteRecord moved = edited({.street = " Nya vägen 2 ", .region = "  "}, "   ");
    EXPECT_EQ(moved.address->toJson(), (PropertyAddress{.street = "Nya vägen 2"}).toJson());
    EXPECT_FALSE(moved.imageUrl);
    // The record was dated 2020 above, so any newly set time is later.
    EXPECT_GT(moved.updatedAt, record.updatedAt);
    EXPECT_EQ(moved.name, record.name);
    EXPECT_EQ(moved.aliases, record.aliases);
    EXPECT_EQ(moved.rawPayload, record.rawPayload);
    EXPECT_EQ(moved.discoveredAt, record.discoveredAt);

    // With every address field blank the address goes away as a whole, instead of staying as an
    // empty object.
    EXPECT_FALSE(edited({}, "https://x.se/new.jpg").address);
    EXPECT_EQ(edited({}, " https://x.se/new.jpg ").imageUrl, "https://x.se/new.jpg");
}

TEST(EditedPropertyRecordTest, WhatTheUserLeftAsShownKeepsTheLatestCopysValue) {
    // The edit is a merge of three sides: what the form showed, what the user typed and what is
    // stored now. A field whose trimmed input equals the shown value counts as untouched and keeps
    // the stored value.
    PropertyWebsiteRecord shown =
        property("Ekhagen", PropertyAddress{.street = "Gamla vägen 1", .city = "Umeå"});
    shown.imageUrl = "https://x.se/old.jpg";
    // Saved by someone else since the form opened.
    PropertyWebsiteRecord latest = property(
        "Ekhagen", PropertyAddress{.street = "Gamla vägen 1", .postalCode = "903 30", .city = "Umeå"});
    latest.imageUrl = "https://x.se/theirs.jpg";
    latest.rawPayload = makeRawPayload(Json{{"notes", "Nyckel i receptionen"}});
    // In the first case " Umeå " and the old picture address equal the shown values once trimmed,
    // so the picture of the other user stays. The postal code was blank in the form and still is,
    // so "903 30" stays as well. In the second case the city is blank although "Umeå" was shown,
    // which counts as a change and clears it.
    const struct Case {
        const char* name;
        AddressFields typed;
        const char* imageUrl;
        PropertyAddress address;
        std::optional<QString> image;
    } cases[] = {
        {"a changed street, the rest theirs",
         {.street = "Nya vägen 2", .city = " Umeå "},
         " https://x.se/old.jpg ",
         {.street = "Nya vägen 2", .postalCode = "903 30", .city = "Umeå"},
         "https://x.se/theirs.jpg"},
        {"a cleared city and a new picture win",
         {.street = "Gamla vägen 1"},
         "https://x.se/mine.jpg",
         {.street = "Gamla vägen 1", .postalCode = "903 30"},
         "https://x.se/mine.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PropertyWebsiteRecord edited = applyPropertyEdit(
            {.shown = shown, .address = c.typed, .imageUrl = QString::fromUtf8(c.imageUrl)}, latest);
        EXPECT_EQ(edited.address->toJson(), c.address.toJson());
        EXPECT_EQ(edited.imageUrl, c.image);
        // The form has no field for the payload, so the notes saved in the meantime must survive.
        EXPECT_EQ(edited.rawPayload, latest.rawPayload);
    }
}

TEST(ManualPropertyCompanyTest, IsTheActiveCompanyElseTheFirstPermittedOne) {
    struct Case {
        QString active;
        QStringList permitted;
        std::optional<QString> company;
    };
    // An active company wins even if it is not in the permitted list, as "gamma" shows. Otherwise
    // the first id in sorted order is taken, not the first in the list: "alpha" comes before
    // "beta". Capitals sort first, so "Zeta" comes before "alfa". Blank ids do not count.
    const Case cases[] = {
        {"", {"beta", "alpha"}, "alpha"}, {"gamma", {"beta", "alpha"}, "gamma"}, {"", {"", ""}, std::nullopt},
        {"", {}, std::nullopt},           {"", {"Zeta", "alfa"}, "Zeta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.permitted.join(QLatin1Char(',')).toStdString());
        EXPECT_EQ(manualPropertyCompany(
                      RbacContext{.role = Role::admin, .companyId = c.active, .companyIds = c.permitted}),
                  c.company);
    }
}

TEST(ApartmentParentCandidatesTest, KeepsEveryRecordThatIsNoApartmentByName) {
    PropertyWebsiteRecord regelcenter = property("Regelcenter", {}, "__company_regelcenter__");
    // "Lgh 4" drops out because of its name alone, as it has no payload. The rest is sorted by
    // character code, which puts the capitals B and R before the small e, and Ö after all of them.
    const QList<PropertyWebsiteRecord> records{property("ekhagen"), property("Lgh 4"), property("Björken"),
                                               regelcenter, property("Östra")};
    EXPECT_EQ(names(apartmentParentCandidates(records)),
              QStringList({"Björken", "Regelcenter", "ekhagen", "Östra"}));
    EXPECT_TRUE(apartmentParentCandidates({property("Lägenhet 1"), property("apt 2")}).isEmpty());
}

TEST(PropertyPickerFilterTest, MatchesNameAndFullAddressInAnyCase) {
    const QList<PropertyWebsiteRecord> records{
        property("Västra"), property("Östra Hamnen"),
        property("Bo", PropertyAddress{.street = "Storgatan 1", .postalCode = "90326", .city = "Umeå"}),
        property("Ekhagen", PropertyAddress{.region = "Östra län"})};
    // The query is trimmed and compared without regard to case. "Ekhagen" is found through its
    // region "Östra län", whereas "Västra" does not contain the query.
    EXPECT_EQ(names(filterPickerRecords(records, "  ÖSTRA ")), QStringList({"Östra Hamnen", "Ekhagen"}));
    // The query runs from the postal code into the city, so the address has to be searched as one
    // joined text and not field by field.
    EXPECT_EQ(names(filterPickerRecords(records, "90326 umeå")), QStringList({"Bo"}));
    // A blank query keeps all records in the order given.
    EXPECT_EQ(names(filterPickerRecords(records, "   ")), names(records));
    EXPECT_TRUE(filterPickerRecords(records, "malmö").isEmpty());
}

} // namespace
} // namespace vemlok
