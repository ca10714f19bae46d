#include "presentation/features/admin/users/document_import/address_matching.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok::document_import {
namespace {

using Json = nlohmann::ordered_json;

PropertyWebsiteRecord property(const char* fingerprint, const char* name, const char* street = nullptr,
                               QStringList aliases = {}) {
    Json json{{"companyId", "c1"}, {"fingerprint", fingerprint}, {"name", name}, {"sourceUrl", "s"}};
    if (street)
        json["address"] = {{"street", street}};
    auto record = PropertyWebsiteRecord::fromJson(json);
    record.aliases = std::move(aliases);
    return record;
}

ImportMappingRule rule(const char* pattern, const char* type, const char* propertyId) {
    return ImportMappingRule{.id = "r",
                             .companyId = "c1",
                             .sourcePattern = pattern,
                             .sourceType = type,
                             .propertyId = propertyId,
                             .propertyName = "Regelns fastighet",
                             .autoImport = false};
}

const char* gradeName(MatchConfidence confidence) {
    switch (confidence) {
    case MatchConfidence::Perfect:
        return "perfect";
    case MatchConfidence::Partial:
        return "partial";
    case MatchConfidence::None:
        break;
    }
    return "none";
}

TEST(AddressMatchingTest, PairsRecordsWithTheRightPropertyAndGrade) {
    const struct {
        const char* what;
        RecordToMatch record;
        QList<PropertyWebsiteRecord> candidates;
        QList<ImportMappingRule> rules;
        const char* propertyId; // nullptr: no pairing
        MatchConfidence grade;
    } cases[] = {
        {"street joined on the record",
         {"", "Kungsgatan 5"},
         {property("p1", "Huset", "Kungs gatan 5")},
         {},
         "p1",
         MatchConfidence::Perfect},
        {"street split on the record",
         {"", "Kungs gatan 5"},
         {property("p1", "Huset", "Kungsgatan 5")},
         {},
         "p1",
         MatchConfidence::Perfect},
        {"number inside the range",
         {"", "Storgatan 7"},
         {property("p1", "Storgatan 1-15")},
         {},
         "p1",
         MatchConfidence::Perfect},
        {"number outside the range",
         {"", "Storgatan 17"},
         {property("p1", "Storgatan 1-15")},
         {},
         nullptr,
         MatchConfidence::None},
        {"abbreviated quarter",
         {"", "V Storgatan 3"},
         {property("p1", "Huset", "Västra Storgatan 3")},
         {},
         "p1",
         MatchConfidence::Perfect},
        {"a no-break space in the street",
         {"", QString::fromUtf8("Kungsgatan\u00A05")},
         {property("p1", "Huset", "Kungs gatan 5")},
         {},
         "p1",
         MatchConfidence::Perfect},
        {"name contained", {"Eken", ""}, {property("p1", "Kv. Eken 4")}, {}, "p1", MatchConfidence::Partial},
        {"street without number",
         {"", "Storgatan"},
         {property("p1", "Huset", "Storgatan 12")},
         {},
         "p1",
         MatchConfidence::Partial},
        {"perfect second fragment beats partial first",
         {"", QString::fromUtf8("Storgatan 1 – Lillgatan 2")},
         {property("p1", "Huset", "Storgatan 12"), property("p2", "Annat", "Lillgatan 2")},
         {},
         "p2",
         MatchConfidence::Perfect},
        {"a range with a hyphen stays one fragment",
         {"", "Storgatan 1-3"},
         {property("p1", "Huset", "Storgatan 1-3")},
         {},
         "p1",
         MatchConfidence::Perfect},
        {"by the fingerprint",
         {"fp-77", ""},
         {property("FP-77", "Huset")},
         {},
         "FP-77",
         MatchConfidence::Perfect},
        {"by an alias",
         {"Gamla posten", ""},
         {property("p1", "Huset", nullptr, {"Gamla Posten"})},
         {},
         "p1",
         MatchConfidence::Perfect},
        {"name rule ignoring case",
         {"  eken BRF ", ""},
         {property("p1", "Annat")},
         {rule("Eken brf", "name", "px")},
         "px",
         MatchConfidence::Perfect},
        {"rule pattern is not trimmed",
         {"Eken", ""},
         {},
         {rule(" Eken", "name", "px")},
         nullptr,
         MatchConfidence::None},
        {"address rule",
         {"", "Byvägen 1"},
         {},
         {rule("byvägen 1", "address", "px")},
         "px",
         MatchConfidence::Perfect},
        {"an empty rule never pairs an empty record",
         {"", ""},
         {property("p1", "Huset")},
         {rule("", "name", "px")},
         nullptr,
         MatchConfidence::None},
        {"word overlap: first of equals",
         {"Hagen Norr", ""},
         {property("p1", "Norr Hagen 1"), property("p2", "Norr Hagen 2")},
         {},
         "p1",
         MatchConfidence::Partial},
        {"word overlap: first of equals, other order",
         {"Hagen Norr", ""},
         {property("p2", "Norr Hagen 2"), property("p1", "Norr Hagen 1")},
         {},
         "p2",
         MatchConfidence::Partial},
        {"word overlap: the higher score wins",
         {"Hagen Norr Eken", ""},
         {property("p1", "Norr Hagen"), property("p2", "Norr Hagen Eken")},
         {},
         "p2",
         MatchConfidence::Partial},
        {"word overlap needs two words",
         {"Tallen", ""},
         {property("p1", "Granen")},
         {},
         nullptr,
         MatchConfidence::None},
    };
    for (const auto& c : cases) {
        const MatchingInputs inputs{.candidates = c.candidates, .rules = c.rules, .autoRules = true};
        const PropertyMatch match = resolvePropertyMatch(c.record, inputs);
        EXPECT_EQ(match.propertyId, c.propertyId ? std::optional<QString>(c.propertyId) : std::nullopt)
            << c.what;
        EXPECT_STREQ(gradeName(match.confidence), gradeName(c.grade)) << c.what;
        EXPECT_EQ(match.propertyName.has_value(), match.propertyId.has_value()) << c.what;
        EXPECT_EQ(match.byRule, !c.rules.isEmpty() && c.propertyId != nullptr) << c.what;
    }
}

// The same address as documents and exports write it: decomposed letters, zero-width and soft
// hyphen characters, no-break and thin spaces, capitals; on the record or on the property.
TEST(AddressMatchingTest, BothSidesAreNormalisedBeforeAnyPass) {
    const QList<PropertyWebsiteRecord> candidates{
        property("p1", "Huset", "Storgatan 3"),
        property("p2", "Västra Hagen", "Västra Storgatan 3"),
        property("p3", "Kv. Ekorren", "O\u0308stra Allén 1\u200B2"),
    };
    const struct {
        const char* what;
        RecordToMatch record;
        const char* propertyId;
    } cases[] = {
        {"decomposed letter", {"", "Va\u0308stra Storgatan 3"}, "p2"},
        {"decomposed capitals in the name", {"VA\u0308STRA HAGEN", ""}, "p2"},
        {"zero-width space", {"", "Västra Stor\u200Bgatan 3"}, "p2"},
        {"soft hyphen", {"", "Väs\u00ADtra Storgatan 3"}, "p2"},
        {"byte order mark", {"", "\uFEFFVästra Storgatan 3"}, "p2"},
        {"no-break spaces", {"", "Västra\u00A0Storgatan\u00A03"}, "p2"},
        {"thin and ideographic spaces", {"", "Västra\u2009Storgatan\u30003"}, "p2"},
        {"the property's own odd text", {"", "Östra Allén 12"}, "p3"},
    };
    for (const auto& c : cases) {
        const PropertyMatch match =
            resolvePropertyMatch(c.record, {.candidates = candidates, .rules = {}, .autoRules = true});
        EXPECT_EQ(match.propertyId, c.propertyId) << c.what;
        EXPECT_STREQ(gradeName(match.confidence), "perfect") << c.what;
    }

    const MatchingInputs byRule{.candidates = {},
                                .rules = {rule("va\u0308stra storgatan\u00A03", "address", "px")},
                                .autoRules = true};
    EXPECT_EQ(resolvePropertyMatch({"", "VÄSTRA STORGATAN 3"}, byRule).propertyId, "px");
}

// A flat's number is no house number: it must not put a flat of number 50 inside "1-15".
TEST(AddressMatchingTest, FlatDesignationsAreNoHouseNumbers) {
    const QList<PropertyWebsiteRecord> candidates{property("p1", "Storgatan 1-15")};
    const struct {
        const char* street;
        MatchConfidence grade;
    } cases[] = {
        {"Storgatan 50 lgh 3", MatchConfidence::None},
        {"Storgatan 50, lägenhet nr 12", MatchConfidence::None},
        {"Storgatan 50 Lgh. 1102", MatchConfidence::None},
        {"Storgatan 50 lgh nr 7", MatchConfidence::None},
        {"Storgatan 50 1102", MatchConfidence::None},
        {"Storgatan 5 lgh 1102", MatchConfidence::Perfect},
        {"Storgatan 7 1102", MatchConfidence::Perfect},
        {"Storgatan 7", MatchConfidence::Perfect},
    };
    for (const auto& c : cases) {
        const PropertyMatch match =
            resolvePropertyMatch({"", c.street}, {.candidates = candidates, .rules = {}, .autoRules = true});
        EXPECT_STREQ(gradeName(match.confidence), gradeName(c.grade)) << c.street;
    }
    EXPECT_EQ(matching::parseStreetAndNumber("Storgatan 50 lgh 3"),
              std::pair(QString("storgatan"), std::optional<qint64>(50)));
    EXPECT_TRUE(matching::streetMatch("Storgatan 50 lgh 3", "storgatan"));
}

// A street with a word in front is another street: a flat of "Östra Storgatan 5" belongs to the
// building on that street, never to the range "Storgatan 1-15" listed before it.
TEST(AddressMatchingTest, AStreetWithAPrefixWordIsNotTheStreetWithout) {
    const QList<PropertyWebsiteRecord> candidates{property("range-stor", "Storgatan 1-15"),
                                                  property("range-kungs", "Kungsgatan 2-10"),
                                                  property("eken", "Eken 4", "Östra Storgatan 5"),
                                                  property("ugglan", "Ugglan 9", "Lilla Kungsgatan 4")};
    const struct {
        const char* street;
        const char* propertyId;
        MatchConfidence grade;
    } cases[] = {
        {"Östra Storgatan 5 lgh 1101", "eken", MatchConfidence::Partial},
        {"Östra Storgatan 5, lgh 1101", "eken", MatchConfidence::Partial},
        {"Östra Storgatan 5 1101", "eken", MatchConfidence::Partial},
        {"Ö Storgatan 5", "eken", MatchConfidence::Perfect},
        {"Lilla Kungsgatan 4 lgh 1203", "ugglan", MatchConfidence::Partial},
        {"Storgatan 7 lgh 1101", "range-stor", MatchConfidence::Perfect},
        {"Kungsgatan 4", "range-kungs", MatchConfidence::Perfect},
    };
    for (const auto& c : cases) {
        const PropertyMatch match =
            resolvePropertyMatch({"", c.street}, {.candidates = candidates, .rules = {}, .autoRules = true});
        EXPECT_EQ(match.propertyId, QString(c.propertyId)) << c.street;
        EXPECT_STREQ(gradeName(match.confidence), gradeName(c.grade)) << c.street;
    }
    // The range's own text may hold more words before the street than a prefix.
    EXPECT_TRUE(matching::addressRangeMatch("storgatan 7", property("p", "Brf Eken Storgatan 1-15")));
    EXPECT_FALSE(matching::addressRangeMatch("storgatan 7", property("p", "Västra Storgatan 1-15")));
}

// A fragment longer than any address is still compared as the rules compare it: with its spaces
// made single and with its abbreviations.
TEST(AddressMatchingTest, AFragmentOfManyWordsIsComparedWithSingleSpacesAndAbbreviations) {
    const MatchingInputs inputs{
        .candidates = {property("p1", "Västra Storgatan 3")}, .rules = {}, .autoRules = true};
    const char* records[] = {
        "Protokoll  från  den  årliga  kontrollen  av  ventilationen  i  huset  på  Västra  Storgatan 3  i  "
        "staden",
        "Protokoll från den årliga kontrollen av ventilationen i huset på V Storgatan 3 i staden och omnejd",
    };
    for (const char* name : records) {
        const PropertyMatch match = resolvePropertyMatch({name, ""}, inputs);
        EXPECT_EQ(match.propertyId, QString("p1")) << name;
        EXPECT_STREQ(gradeName(match.confidence), "partial") << name;
    }
}

// Candidates are found through indexes of their texts; every pass must still give the first
// candidate in inventory order that it really pairs, and the passes keep their order.
TEST(AddressMatchingTest, IndexedPassesKeepTheFirstCandidateOfTheFirstPass) {
    const QList<PropertyWebsiteRecord> candidates{
        property("p1", "Abcd"),
        property("p2", "A B C D"),
        property("p3", "Kv. Eken 4", "Storgatan 12", {"Kvarteret Hagen"}),
        property("p4", "Eken", "Lillgatan 2"),
        property("p5", "Norr", nullptr, {"Kvarteret Hagen"}),
        property("p6", "Gamla Posten", "Västra Allén 3"),
        property("p7", "Kv. Ekorren", "Byvägen 7"),
    };
    const struct {
        const char* what;
        RecordToMatch record;
        const char* propertyId; // nullptr: no pairing
        MatchConfidence grade;
    } cases[] = {
        {"the same letters with other spaces are no variant",
         {"a b c d", ""},
         "p2",
         MatchConfidence::Perfect},
        {"an equal name beats an earlier containing one", {"Eken", ""}, "p4", MatchConfidence::Perfect},
        {"the first containing name", {"Eke", ""}, "p3", MatchConfidence::Partial},
        {"an alias two properties share", {"Kvarteret Hagen", ""}, "p3", MatchConfidence::Perfect},
        {"abbreviated quarter before a street word", {"", "V Allén 3"}, "p6", MatchConfidence::Perfect},
        {"the first similar street", {"", "Storgatan"}, "p3", MatchConfidence::Partial},
        {"a contained name on a record with a street",
         {"Ekorren", "Byvägen"},
         "p7",
         MatchConfidence::Partial},
        {"nothing alike", {"", "Bygatan 7"}, nullptr, MatchConfidence::None},
    };
    const QList<RecordToMatch> records = [&cases] {
        QList<RecordToMatch> all;
        for (const auto& c : cases)
            all += c.record;
        return all;
    }();
    const QList<PropertyMatch> matches =
        matchRecords(records, {.candidates = candidates, .rules = {}, .autoRules = true});
    ASSERT_EQ(matches.size(), records.size());
    for (qsizetype i = 0; i < matches.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(matches[i].propertyId, c.propertyId ? std::optional<QString>(c.propertyId) : std::nullopt)
            << c.what;
        EXPECT_STREQ(gradeName(matches[i].confidence), gradeName(c.grade)) << c.what;
    }
}

TEST(AddressMatchingTest, RulesAreSkippedWhileTheSwitchIsOff) {
    MatchingInputs inputs{
        .candidates = {property("p1", "Eken")}, .rules = {rule("eken", "name", "px")}, .autoRules = true};
    EXPECT_EQ(resolvePropertyMatch({"Eken", ""}, inputs).propertyId, "px");
    inputs.autoRules = false;
    EXPECT_EQ(resolvePropertyMatch({"Eken", ""}, inputs).propertyId, "p1");
}

TEST(AddressMatchingTest, TextFunctions) {
    using namespace matching;
    EXPECT_EQ(splitMultiAddress(" Storgatan 1 / Lillgatan 2 - Byvägen 3 "),
              QStringList({"Storgatan 1", "Lillgatan 2", "Byvägen 3"}));
    EXPECT_EQ(splitMultiAddress(" Storgatan 1-3 "), QStringList({"Storgatan 1-3"}));
    EXPECT_EQ(compoundVariants("Kungs gatan 5"),
              QStringList({"kungs gatan 5", "kungsgatan 5", "kungs gatan5"}));
    EXPECT_EQ(compoundVariants("kungsgatan"), QStringList({"kungsgatan", "kungs gatan"}));
    EXPECT_EQ(expandAbbreviations("v st 3"),
              QStringList({"v st 3", "västra st 3", "vägen st 3", "väg st 3", "v stora 3", "v stor 3"}));
    EXPECT_TRUE(streetMatch("12 Storgatan", "storgatan"));
    EXPECT_FALSE(streetMatch("12", "13"));
    EXPECT_EQ(parseStreetAndNumber(" Storgatan 12 "),
              std::pair(QString("storgatan"), std::optional<qint64>(12)));
    EXPECT_EQ(parseStreetAndNumber("Storgatan 99999999999999999999").second, std::nullopt);
    EXPECT_EQ(parseAddressRanges("Storgatan 9-3, Åsvägen 1 - 2"),
              QList<AddressRange>({{"storgatan", 3, 9}, {"åsvägen", 1, 2}}));
    EXPECT_EQ(words("Kv. Eken/4, a-b"), QSet<QString>({"kv", "eken"}));
}

} // namespace
} // namespace vemlok::document_import
