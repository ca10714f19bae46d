/*
 * Checks the texts an inventory import shows and the address handling beneath them, from
 * normalizing a typed URL to the subtitle of a previewed row. Most tests run a table of inputs
 * through one helper and print the input when a row fails. Records are either filled in field by
 * field or parsed from JSON, so the preview expectations also depend on how the model reads absent
 * keys. No state is shared between the tests.
 */
#include "core/json/json_reader.h"
#include "presentation/features/admin/users/inventory_import/inventory_import_texts.h"
#include "presentation/features/admin/users/inventory_import/property_address_line.h"
#include "shared/services/ingestion/ingestion_models.h"

#include <gtest/gtest.h>

namespace vemlok::inventory_import {
namespace {

// Goes through the real parser and model, so a case leaves out a unit or an address simply by
// omitting its key.
IngestionPreviewRecordModel previewFrom(const char* json) {
    return IngestionPreviewRecordModel::fromJson(parseJson(QByteArray(json)));
}

// Each pair compares two normalized results instead of a fixed string, so the table states which
// spellings count as one page: letter case in scheme and host, one trailing slash, a default port,
// query and fragment, outer spaces, and a missing scheme, which is taken as https.
TEST(InventoryImportTextsTest, AddressesOfOnePageNormalizeAlike) {
    const struct {
        const char* stored;
        const char* typed;
    } samePage[] = {
        {"https://www.example.se/lediga-objekt", "HTTPS://WWW.Example.SE/lediga-objekt"},
        {"https://www.example.se/lediga-objekt", "https://www.example.se/lediga-objekt/"},
        {"https://www.example.se/lediga-objekt", "https://www.example.se:443/lediga-objekt"},
        {"http://example.se/objekt", "http://example.se:80/objekt"},
        {"https://www.example.se/lediga-objekt", "https://www.example.se/lediga-objekt?sida=2#lista"},
        {"https://www.example.se/lediga-objekt", "  www.example.se/lediga-objekt  "},
        {"https://example.se", "https://example.se/"},
    };
    for (const auto& [stored, typed] : samePage)
        EXPECT_EQ(normalizeUrl(stored), normalizeUrl(typed)) << stored << " | " << typed;

    // These differences must survive normalizing: the scheme, a port that is not the default,
    // letter case in the path, a doubled trailing slash and the host.
    const struct {
        const char* first;
        const char* second;
    } otherPages[] = {
        {"https://example.se/objekt", "http://example.se/objekt"},
        {"https://example.se/objekt", "https://example.se:8443/objekt"},
        {"https://example.se/Objekt", "https://example.se/objekt"},
        {"https://example.se/objekt", "https://example.se/objekt//"},
        {"https://example.se/a", "https://annat.se/a"},
    };
    for (const auto& [first, second] : otherPages)
        EXPECT_NE(normalizeUrl(first), normalizeUrl(second)) << first << " | " << second;

    // Several rules at once: scheme and host are lowercased while the path keeps its capital O,
    // port 8443 stays, and the trailing slash and the query go.
    EXPECT_EQ(normalizeUrl("HTTPS://Example.se:8443/Objekt/?q=1"), "https://example.se:8443/Objekt");
    EXPECT_EQ(normalizeUrl("   "), "");
    // Text with another scheme is only trimmed; it does not get the https prefix that a bare www
    // address gets.
    EXPECT_EQ(normalizeUrl(" mailto:info "), "mailto:info");
}

TEST(InventoryImportTextsTest, NewSourcesAreNamedAfterTheHost) {
    const struct {
        const char* address;
        const char* name;
    } cases[] = {
        {"https://www.example.se/lediga-objekt", "Webbimport example"},
        {"www.example.se", "Webbimport example"},
        {"https://WWW.Bostader.Example.se", "Webbimport bostader"},
        {"http://localhost:8080/objekt", "Webbimport localhost"},
        {"https://www.se", "Webbimport se"},
        {"mailto:info@example.se", "Webbimport"},
        {"https://exa mple.se", "Webbimport"},
        {"", "Webbimport"},
    };
    for (const auto& [address, name] : cases)
        EXPECT_EQ(deriveSourceName(address), name) << address;
}

// What follows the last dot decides, so arkiv.tar.json is json. An unsupported ending, a name
// without a dot and a name that ends in one all give nullopt, not an empty string.
TEST(InventoryImportTextsTest, TheUploadFormatComesFromTheNameInLowerCase) {
    const struct {
        const char* fileName;
        std::optional<QString> format;
    } cases[] = {
        {"hus.csv", "csv"},         {"HUS.CSV", "csv"},    {"Data.Json", "json"},  {"arkiv.tar.json", "json"},
        {"hus.xlsx", std::nullopt}, {"csv", std::nullopt}, {"hus.", std::nullopt},
    };
    for (const auto& [fileName, format] : cases)
        EXPECT_EQ(uploadFormatOf(fileName), format) << fileName;
}

TEST(InventoryImportTextsTest, SummariesAndCountLines) {
    IngestionUploadResult result;
    result.propertyCount = 12;
    result.unitCount = 40;
    result.total = 52;
    EXPECT_EQ(formatUploadSummary(result), "Importerade 12 fastigheter och 40 lägenheter (totalt 52 rader).");

    // An absent count drops its part, while 0 is a known count and is printed. The bullet appears
    // only when both parts do.
    EXPECT_EQ(linkCountLine(3, std::nullopt), "3 fastigheter");
    EXPECT_EQ(linkCountLine(std::nullopt, 7), "7 lägenheter");
    EXPECT_EQ(linkCountLine(3, 0), "3 fastigheter • 0 lägenheter");
    EXPECT_EQ(linkCountLine(std::nullopt, std::nullopt), "");

    // Just the host is named; text without one is repeated as given.
    EXPECT_EQ(importFinishedMessage("https://www.example.se/lediga-objekt?x=1"),
              "Import klar från www.example.se.");
    EXPECT_EQ(importFinishedMessage("lediga-objekt"), "Import klar från lediga-objekt.");
}

// The halves pin down the rounding mode: rounding to even would turn 12.5 into 12 and 0.5 into 0,
// and rounding halves upward would turn -2.5 into -2.
TEST(InventoryImportTextsTest, RentsAreWholeNumbersWithHalvesAwayFromZero) {
    const struct {
        double amount;
        const char* text;
    } cases[] = {{12.5, "13"}, {12.49, "12"}, {6450, "6450"}, {-2.5, "-3"}, {0.5, "1"}, {9845.5, "9846"}};
    for (const auto& [amount, text] : cases)
        EXPECT_EQ(formatRent(amount), text) << amount;

    // One record is stripped step by step, so the order matters: each expectation relies on the
    // resets before it.
    UnitInventoryRecordModel unit;
    unit.rentAmount = 12.5;
    unit.currency = QStringLiteral("SEK");
    unit.sourceUrl = QStringLiteral("https://example.se/1101");
    EXPECT_EQ(unitSubtitle(unit), "Hyra: 13 SEK\nKälla: https://example.se/1101");
    unit.currency.reset();
    unit.sourceUrl.reset();
    // The space after the amount remains without a currency and is part of the expected text.
    EXPECT_EQ(unitSubtitle(unit), "Hyra: 13 ");
    unit.rentAmount.reset();
    EXPECT_EQ(unitSubtitle(unit), "");
}

TEST(InventoryImportTextsTest, PropertyAndPreviewLines) {
    PropertyWebsiteRecord record;
    record.sourceUrl = QStringLiteral("upload://hus.csv");
    EXPECT_EQ(formatPropertyAddress(record), "");
    EXPECT_EQ(propertySubtitle(record), "Källa: upload://hus.csv");
    // Parts are trimmed and blank ones skipped, so the empty postal code leaves no doubled comma.
    record.address = PropertyAddress{.street = " Storgatan 1 ", .postalCode = "", .city = "Umeå"};
    EXPECT_EQ(formatPropertyAddress(record), "Storgatan 1, Umeå");
    record.address->postalCode = QStringLiteral("903 26");
    EXPECT_EQ(propertySubtitle(record), "Storgatan 1, 903 26, Umeå\nKälla: upload://hus.csv");

    // A name of only spaces counts as missing, and the title falls back to the fingerprint. Unlike
    // the property line above, a preview joins postal code and city with a space, not a comma.
    const auto full = previewFrom(R"({"property": {"fingerprint": "fp1", "name": "  ",
        "address": {"street": " Storgatan 1 ", "postalCode": "903 26", "city": " Umeå "}},
        "unit": {"fingerprint": "u1", "unitIdentifier": "1101"}, "raw": {}})");
    EXPECT_EQ(previewTitle(full), "fp1");
    EXPECT_EQ(formatPreviewAddress(full), "Storgatan 1, 903 26 Umeå");
    EXPECT_EQ(previewSubtitle(full), "Storgatan 1, 903 26 Umeå\nLgh: 1101");

    // With neither street, city nor unit, the postal code stands alone, without separators or an
    // apartment line.
    const auto bare = previewFrom(
        R"({"property": {"fingerprint": "fp2", "name": " Eken 4 ", "address": {"postalCode": "903 26"}}, "raw": {}})");
    EXPECT_EQ(previewTitle(bare), "Eken 4");
    EXPECT_EQ(previewSubtitle(bare), "903 26");
    EXPECT_EQ(previewSubtitle(previewFrom(R"({"property": {"fingerprint": "fp3"}, "raw": {}})")), "");
}

} // namespace
} // namespace vemlok::inventory_import
