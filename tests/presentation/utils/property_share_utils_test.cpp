/*
 * Checks three conversions of property data: an address into one line of text, a record into the
 * yes or no of being an apartment, and a fingerprint into a short code. The last two read the same
 * record type, which the tests build with just the fields that matter. Inputs and expected results
 * sit in tables, so a new rule usually means a new row.
 */
#include "presentation/utils/property_share_utils.h"
#include "shared/services/property/property_models.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

TEST(PropertyShareUtilsTest, FormatsAnAddressOnOneLine) {
    const PropertyAddress full{
        .street = " Storgatan 1 ", .postalCode = "111 22", .city = "Stockholm", .country = "Sverige"};
    const PropertyAddress cityOnly{.city = "Lund"};
    // Whitespace counts as empty, so this address must leave no stray commas or spaces even in the
    // full form.
    const PropertyAddress blank{.street = " ", .postalCode = "", .city = "  ", .region = " ", .country = ""};
    EXPECT_EQ(formatPropertyAddress(full, true), "Storgatan 1, 111 22 Stockholm, Sverige");
    EXPECT_EQ(formatPropertyAddress(full), "Storgatan 1");
    // The short form consists of the street alone and does not fall back to the city.
    EXPECT_EQ(formatPropertyAddress(cityOnly), "");
    EXPECT_EQ(formatPropertyAddress(cityOnly, true), "Lund");
    EXPECT_EQ(formatPropertyAddress(blank, true), "");
    EXPECT_EQ(formatPropertyAddress(std::nullopt, true), "");
}

TEST(PropertyShareUtilsTest, TellsApartmentsFromProperties) {
    struct Case {
        const char* name;
        QStringList aliases;
        const char* fingerprint;
        const char* payload;
        bool apartment;
    };
    // "Hus A" with fingerprint "fp", no aliases and no payload is the negative baseline. A null
    // type lets propertyType decide, whereas the number 2 blocks it and the answer stays false.
    const Case cases[] = {
        {"Kaptensgatan 3", {}, "fp", "", true},
        {"Hus A", {"Lgh 1101"}, "fp", "", true},
        {"Hus A", {}, "hus-a-lagenhet-2", "", true},
        {"Hus A", {}, "fp", R"({"type":"Lägenhet"})", true},
        {"Hus A", {}, "fp", R"({"type":null,"propertyType":"APARTMENT"})", true},
        {"Hus A", {}, "fp", R"({"type":2,"propertyType":"apartment"})", false},
        {"Hus A", {}, "fp", R"({"type":"villa"})", false},
        {"Hus A", {}, "fp", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.payload);
        // An empty payload becomes a null pointer because Json::parse throws on empty input.
        const PropertyWebsiteRecord record{.companyId = "c1",
                                           .fingerprint = c.fingerprint,
                                           .name = c.name,
                                           .aliases = c.aliases,
                                           .sourceUrl = "",
                                           .rawPayload =
                                               *c.payload ? makeRawPayload(Json::parse(c.payload)) : nullptr};
        EXPECT_EQ(isApartmentRecord(record), c.apartment);
    }
}

TEST(PropertyShareUtilsTest, TransferCodesHashTheFingerprintsUtf16Units) {
    // The codes for "", "a" and "abc" agree with a hash that starts at 5381, multiplies by 33 and
    // XORs in the next unit, written in base 36 and zero-padded to six: "a" gives (5381 * 33) ^ 97
    // = 177604, hence "003T1G".
    const std::pair<QString, QString> codes[] = {
        {"", "00045H"},       {"a", "003T1G"},
        {"abc", "375FUT"},    {"__company_regelcenter__", "A4RSA7"},
        {"Gärdet", "9FGQ5D"}, {QStringLiteral("Villa 🏠"), "26DZPJ"},
    };
    for (const auto& [fingerprint, code] : codes)
        EXPECT_EQ(propertyTransferCode(fingerprint), code) << fingerprint.toStdString();
    // The record overload must agree with the string overload for "abc", so the company id has no
    // part in the code.
    const PropertyWebsiteRecord record{.companyId = "c9", .fingerprint = "abc", .name = "", .sourceUrl = ""};
    EXPECT_EQ(propertyTransferCode(record), "375FUT");
}

} // namespace
} // namespace vemlok
