/*
 * Checks how an imported record, with its name, street and town, is paired with a property, and
 * how sure the pairing is. Most tests are tables: a row goes with candidates and mapping rules
 * into resolvePropertyMatch, or a whole batch into matchRecords, and the returned id and grade are
 * compared with the row. The order of the candidates matters, because among equals the first one
 * wins, and the traps are therefore often listed before the right answer. A few tests call the
 * underlying text functions directly, to fix what they do with streets, numbers, ranges and
 * abbreviations.
 */
#include "presentation/features/admin/users/document_import/address_matching.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok::document_import {
namespace {

using Json = nlohmann::ordered_json;

// Builds the record through fromJson, as a stored one would be, and sets the aliases on the
// result. The name may itself hold an address: many tests write a range such as "Storgatan 1-15"
// there and give no street.
PropertyWebsiteRecord property(const char* fingerprint, const char* name, const char* street = nullptr,
                               QStringList aliases = {}) {
    Json json{{"companyId", "c1"}, {"fingerprint", fingerprint}, {"name", name}, {"sourceUrl", "s"}};
    // Without a street no address is written at all, so a caller that needs one has to add it, as
    // inTown does.
    if (street)
        json["address"] = {{"street", street}};
    auto record = PropertyWebsiteRecord::fromJson(json);
    record.aliases = std::move(aliases);
    return record;
}

// The property name is filled in because a rule may point to an id that is not among the
// candidates, as "px" does; the name of such a pairing can then come only from the rule.
ImportMappingRule rule(const char* pattern, const char* type, const char* propertyId) {
    return ImportMappingRule{.id = "r",
                             .companyId = "c1",
                             .sourcePattern = pattern,
                             .sourceType = type,
                             .propertyId = propertyId,
                             .propertyName = "Regelns fastighet",
                             .autoImport = false};
}

// Gives the grade as text, so that a failed comparison prints a word instead of a number. There is
// no default branch, which lets a compiler warn when a new grade is not handled here.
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
        // Name first, then street; the town, the third member, is left out in this table and stays
        // empty.
        RecordToMatch record;
        // Order and score decide between several candidates. "Hagen Norr" shares two words with
        // both "Norr Hagen 1" and "Norr Hagen 2", so the first listed wins, and the turned order
        // gives the other one. "Hagen Norr Eken" shares two words with p1 but three with p2, so p2
        // wins although it comes later. The grade is compared across fragments too: "Storgatan 1"
        // is only similar to p1's street, while "Lillgatan 2" equals p2's.
        QList<PropertyWebsiteRecord> candidates;
        // The record's text is trimmed and case is ignored, but the pattern is taken as it stands:
        // "  eken BRF " meets "Eken brf", while "Eken" does not meet " Eken". An empty pattern
        // must not meet an empty record, or each row without a name would go to that rule's
        // property.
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
        // An absent id is compared as nullopt, so a row without a pairing fails if any property
        // comes back, whatever its grade.
        EXPECT_EQ(match.propertyId, c.propertyId ? std::optional<QString>(c.propertyId) : std::nullopt)
            << c.what;
        EXPECT_STREQ(gradeName(match.confidence), gradeName(c.grade)) << c.what;
        // The id and the name come together or not at all, also for "px", which is no candidate.
        EXPECT_EQ(match.propertyName.has_value(), match.propertyId.has_value()) << c.what;
        // Holds for this table because a row that has rules pairs through its rule or not at all;
        // a row with a rule and a pairing found by other means would need an expectation of its
        // own.
        EXPECT_EQ(match.byRule, !c.rules.isEmpty() && c.propertyId != nullptr) << c.what;
    }
}

// The same address as documents and exports write it: decomposed letters, zero-width and soft
// hyphen characters, no-break and thin spaces, capitals; on the record or on the property.
TEST(AddressMatchingTest, BothSidesAreNormalisedBeforeAnyPass) {
    // p1 is the street of p2 without its first word and stands before it, so losing "Västra" while
    // cleaning the text would show as p1. The street of p3 carries the odd characters itself: once
    // the dots are composed and the zero-width space between 1 and 2 is gone, it reads "Östra
    // Allén 12".
    const QList<PropertyWebsiteRecord> candidates{
        property("p1", "Huset", "Storgatan 3"),
        property("p2", "Västra Hagen", "Västra Storgatan 3"),
        property("p3", "Kv. Ekorren", "O\u0308stra Allén 1\u200B2"),
    };
    // Two kinds of characters need opposite treatment. Zero-width space, soft hyphen and byte
    // order mark stand inside or before a word and must vanish, or "Stor" and "gatan" would fall
    // apart; no-break, thin and ideographic spaces separate words and must become plain spaces.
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

    // With no candidates the pairing can come only from the rule. Its pattern has a decomposed
    // letter and a no-break space, the record has capitals, so both texts have to be normalised
    // before they are compared.
    const MatchingInputs byRule{.candidates = {},
                                .rules = {rule("va\u0308stra storgatan\u00A03", "address", "px")},
                                .autoRules = true};
    EXPECT_EQ(resolvePropertyMatch({"", "VÄSTRA STORGATAN 3"}, byRule).propertyId, "px");
}

// A flat's number is no house number: it must not put a flat of number 50 inside "1-15".
TEST(AddressMatchingTest, FlatDesignationsAreNoHouseNumbers) {
    const QList<PropertyWebsiteRecord> candidates{property("p1", "Storgatan 1-15")};
    // In "Storgatan 50 lgh 3" the 3 lies inside 1-15 and the 50 does not, so None shows that the
    // 50 was read. "Storgatan 7 1102" shows the same for a flat's number without a word in front:
    // 7 is inside the range, 1102 is not, and the pairing is still perfect.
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
    // The designation is cut off before the number is read; otherwise the last number, 3, would be
    // taken and "storgatan 50 lgh" left as the street.
    EXPECT_EQ(matching::parseStreetAndNumber("Storgatan 50 lgh 3"),
              std::pair(QString("storgatan"), std::optional<qint64>(50)));
    // A street without a number is still similar to one with a number and a flat.
    EXPECT_TRUE(matching::streetMatch("Storgatan 50 lgh 3", "storgatan"));
}

// A street with a word in front is another street: a flat of "Östra Storgatan 5" belongs to the
// building on that street, never to the range "Storgatan 1-15" listed before it.
TEST(AddressMatchingTest, AStreetWithAPrefixWordIsNotTheStreetWithout) {
    // Both ranges stand first and would hold the numbers of the other two: 5 lies in 1-15 and 4 in
    // 2-10. Leaving out the word in front would therefore pair "Östra Storgatan 5" with
    // "range-stor" for certain.
    const QList<PropertyWebsiteRecord> candidates{property("range-stor", "Storgatan 1-15"),
                                                  property("range-kungs", "Kungsgatan 2-10"),
                                                  property("eken", "Eken 4", "Östra Storgatan 5"),
                                                  property("ugglan", "Ugglan 9", "Lilla Kungsgatan 4")};
    // "Ö Storgatan 5" is perfect because the abbreviation expands to the very street of "eken".
    // With a flat added, the text is more than that street and the grade drops to a suggestion. A
    // flat inside a range, as in "Storgatan 7 lgh 1101", stays perfect, since the range already
    // covers the whole building number.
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
    // A range is of the same street only by the same words; one street inside the other is a
    // suggestion, whether the words in front are a name or a prefix.
    const struct {
        // Written in small letters because it goes straight to addressRangeMatch, without the
        // preparation a record gets in resolvePropertyMatch.
        const char* variant;
        // Used as the property's name. A comma ends what stands before it: in "Brf Eken, Storgatan
        // 1-15" the street is "storgatan" and 7 pairs for certain, while without the comma the
        // name counts as part of the street and leaves only a suggestion. "nytorget" merely
        // contains "torget", so it is a suggestion too, and 17 lies outside 1-15 even though the
        // street is the same.
        const char* range;
        MatchConfidence grade;
    } ranges[] = {
        {"storgatan 7", "Storgatan 1-15", MatchConfidence::Perfect},
        {"storgatan 7", "Brf Eken, Storgatan 1-15", MatchConfidence::Perfect},
        {"storgatan 7", "Brf Eken Storgatan 1-15", MatchConfidence::Partial},
        {"storgatan 7", "Västra Storgatan 1-15", MatchConfidence::Partial},
        {"storgatan 7", "V. Storgatan 1-15", MatchConfidence::Partial},
        {"v. storgatan 7", "V. Storgatan 1-15", MatchConfidence::Perfect},
        {"eriksgatan 5", "S:t Eriksgatan 1-9", MatchConfidence::Partial},
        {"s:t eriksgatan 5", "S:t Eriksgatan 1-9", MatchConfidence::Perfect},
        {"nytorget 3", "Torget 1-5", MatchConfidence::Partial},
        {"storgatan 17", "Storgatan 1-15", MatchConfidence::None},
    };
    // One property at a time, so the grade shows the comparison itself and not a choice among
    // candidates.
    for (const auto& c : ranges) {
        EXPECT_STREQ(gradeName(matching::addressRangeMatch(c.variant, property("p", c.range))),
                     gradeName(c.grade))
            << c.variant << " / " << c.range;
    }
}

// The pairings that went to another building: a record is `perfect` with a property only when both
// name the street with the same words; a number that may be a flat's, a street inside another and
// a word in front present on one side only leave at most a suggestion.
TEST(AddressMatchingTest, OnlyTheSameStreetPairsForCertain) {
    // Each doubtful row has a candidate here that nearly fits: "Övre Storgatan 5" and the flat 3
    // of "Storgatan lägenhet 3" have numbers inside 1-15 of "linden", "Nytorget 3" ends in
    // "torget" with a number inside 1-5, and "Sankt Eriksgatan 5" falls inside 1-9 of "eriks".
    const QList<PropertyWebsiteRecord> candidates{
        property("linden", "Linden 2", "Storgatan 1-15"),   property("eken", "Eken 4", "Storgatan 25A"),
        property("hagen", "Hagen 1", "Västra Storgatan 5"), property("eriks", "Björken 3", "Eriksgatan 1-9"),
        property("torget", "Torghuset", "Torget 1-5"),
    };
    const struct {
        const char* street;
        const char* propertyId; // nullptr: any property, but not for certain
        MatchConfidence grade;
    } cases[] = {
        {"Storgatan 25A lgh 3", "eken", MatchConfidence::Partial},
        {"Storgatan lägenhet 3", nullptr, MatchConfidence::Partial},
        {"Storgatan lgh. nr 12", nullptr, MatchConfidence::Partial},
        {"Övre Storgatan 5", nullptr, MatchConfidence::Partial},
        {"Nedre Storgatan 5", nullptr, MatchConfidence::Partial},
        {"Mellersta Storgatan 5", nullptr, MatchConfidence::Partial},
        {"V. Storgatan 5", nullptr, MatchConfidence::Partial},
        {"Sankt Eriksgatan 5", nullptr, MatchConfidence::Partial},
        {"S:t Eriksgatan 5", nullptr, MatchConfidence::Partial},
        {"Nytorget 3", nullptr, MatchConfidence::Partial},
        {"Västra Storgatan 5", "hagen", MatchConfidence::Perfect},
        {"Storgatan 25A", "eken", MatchConfidence::Perfect},
        {"Storgatan 7 lgh 3", "linden", MatchConfidence::Perfect},
        {"Eriksgatan 5", "eriks", MatchConfidence::Perfect},
    };
    for (const auto& c : cases) {
        const PropertyMatch match =
            resolvePropertyMatch({"", c.street}, {.candidates = candidates, .rules = {}, .autoRules = true});
        // Where the row leaves the property open, any suggestion will do, and so will none; only
        // the certainty is tested.
        if (c.propertyId) {
            EXPECT_EQ(match.propertyId, QString(c.propertyId)) << c.street;
        }
        // Partial in this table stands for "not perfect": such a row also passes when nothing is
        // paired, so the exact grade is not fixed here.
        if (c.grade == MatchConfidence::Perfect) {
            EXPECT_STREQ(gradeName(match.confidence), "perfect") << c.street;
        } else {
            EXPECT_STRNE(gradeName(match.confidence), "perfect") << c.street;
        }
    }
}

// Over a table of streets, words in front, flat designations, names and towns: whatever is added to
// an address, a `perfect` pairing is always with a property on the same street by the same words, with
// the house number it holds, in the town the row names; a name (a flat's designation, another
// building's alias or name) never pairs a property on another street for certain; and an address that
// paired for certain keeps its property when a flat's designation is added.
TEST(AddressMatchingTest, AFlatDesignationAPrefixWordANameOrATownNeverPairsAnotherStreetForCertain) {
    // The parts below are combined in full: 4 streets, 12 prefixes, 3 house numbers, 5 names, 3
    // towns and 7 designations make 15120 rows. One more entry in any list multiplies that number.
    const QStringList streets{"Storgatan", "Eriksgatan", "Torget", "Kungsvägen"};
    // Written in front of the street; without a trailing space the word is joined to it.
    const QStringList prefixes{"",       "Övre ", "Nedre ", "Mellersta ", "V. ",    "Västra ",
                               "Sankt ", "S:t ",  "Ny",     "Gamla ",     "Lilla ", "Östra "};
    // No number at all, one that lies inside the ranges and equals the single addresses ending in
    // 5, and one with a letter that only an equal address can hold.
    const QStringList houseNumbers{"", " 5", " 25A"};
    // The empty designation has to stay first: the address without a flat is judged before its
    // variants, and they are compared with its result.
    const QStringList designations{"",           " lgh 3", " lägenhet 3", " lgh. nr 12",
                                   ", lgh 1102", " 1102",  " Lgh 1203"};
    // Row names: none, the designation of a flat that every street's 25A has, and an alias and the name
    // of a building on a street of its own.
    const QStringList names{"", "Lgh 3", "Lgh 1401", "Kvarnhuset", "Annangården"};
    // "Uppsala" is the town of the candidates unless they state another; "Stockholm" is the town
    // of a single candidate on each street.
    const QStringList towns{"", "Uppsala", "Stockholm"};
    // "Övre " and "Torget" give "Övre Torget", while "Ny" and "Torget" give "Nytorget", with the
    // street's capital lowered inside the joined word.
    const auto written = [](const QString& prefix, const QString& street) {
        return prefix.isEmpty() || prefix.endsWith(QLatin1Char(' ')) ? prefix + street
                                                                     : prefix + street.toLower();
    };
    // "V." stands for "Västra" and "S:t" for "Sankt": pairing them for certain would be right too.
    const auto samePrefix = [](QString a, QString b) {
        // Trims and lowers first, so "V. " and "Västra " both become "västra" and "S:t " and
        // "Sankt " both become "sankt"; other words are only equal to themselves.
        const auto canonical = [](QString prefix) {
            prefix = prefix.trimmed().toLower();
            return prefix == "v." ? QString("västra") : prefix == "s:t" ? QString("sankt") : prefix;
        };
        return canonical(a) == canonical(b);
    };
    // What a candidate stands for, stated separately from its written address, so that the checks
    // need not read the address with the code under test.
    struct Held {
        QString prefix;
        QString street;
        QString houseNumber; // empty for a range
        qint64 low = 0;
        qint64 high = 0;
        QString town;
        bool flat = false;
    };
    QList<PropertyWebsiteRecord> candidates;
    QList<Held> held;
    // Appends to candidates and held together, and must stay the only way in: the id is "p" and
    // the index the record is about to get, and the checks turn it back into an index for both
    // lists.
    const auto add = [&](const QString& street, const QString& numbers, Held what, QStringList aliases = {}) {
        const QString id = QString("p%1").arg(candidates.size());
        PropertyWebsiteRecord record =
            property(id.toUtf8().constData(), ("Fastighet " + id).toUtf8().constData(),
                     (street + numbers).toUtf8().constData(), std::move(aliases));
        // The address exists because each caller passes a street, which property() then writes.
        record.address->city = what.town;
        candidates += record;
        held += what;
    };
    for (const QString& street : streets) {
        // Fills in what candidates on the same street have in common, so the calls below state
        // only their numbers and what sets them apart.
        const auto onStreet = [&](const QString& prefix, const QString& numbers, Held what,
                                  QStringList aliases = {}) {
            what.prefix = prefix;
            what.street = street;
            if (what.town.isEmpty())
                what.town = "Uppsala";
            add(written(prefix, street), numbers, what, std::move(aliases));
        };
        // The range comes first on its street, ahead of the single addresses, so that a match
        // which drops a word in front or reads a flat's number as the house number would run into
        // it.
        onStreet("", " 1-15", {.low = 1, .high = 15});
        onStreet("", " 25A", {.houseNumber = "25A"});
        // Same street and number as the building before it; only the alias "Lgh 3" can choose this
        // one. The alias is repeated on all four streets, so the name alone does not tell which
        // flat is meant.
        onStreet("", " 25A", {.houseNumber = "25A", .flat = true}, {"Lgh 3"});
        // Differs from the first 25A only by its town, so a row that names Stockholm must end here
        // and not at the earlier one.
        onStreet("", " 25A", {.houseNumber = "25A", .town = "Stockholm"});
        for (const char* prefix : {"Västra ", "Övre ", "Ny"})
            onStreet(prefix, " 5", {.houseNumber = "5"});
        // "V. " stands beside the "Västra " candidate above, so a row for either spelling with
        // number 5 may pair with the range 1-9 or with the single address; both are right by
        // samePrefix.
        for (const char* prefix : {"S:t ", "V. "})
            onStreet(prefix, " 1-9", {.low = 1, .high = 9});
    }
    // Index of the first candidate that is on none of the streets in the table: each street adds
    // nine, so it is 36 here. Whatever is added from this point on must never be paired for
    // certain.
    const qsizetype elsewhere = candidates.size();
    add("Annangatan 1", "", {.street = "Annangatan", .houseNumber = "1", .town = "Uppsala"},
        {"Kvarnhuset", "Lgh 1401"});
    // Replaces the name that add() made up. Together with the two aliases, three of the row names
    // now belong to this building, whose street no row mentions.
    candidates.last().name = "Annangården";

    // Keeps the parts a record was put together from, so the checks can judge a pairing without
    // taking the written address apart again.
    struct Row {
        QString name;
        QString street;
        QString prefix;
        QString houseNumber;
        QString designation;
        QString town;
    };
    // Filled in step: rows[i] describes records[i], and matches[i] below is its result.
    QList<Row> rows;
    QList<RecordToMatch> records;
    for (const QString& street : streets) {
        for (const QString& prefix : prefixes) {
            for (const QString& houseNumber : houseNumbers) {
                for (const QString& name : names) {
                    for (const QString& town : towns) {
                        // Innermost on purpose: the seven designations of one address follow each
                        // other directly, starting with the empty one, which is what pairedWithout
                        // relies on.
                        for (const QString& designation : designations) {
                            rows += {name, street, prefix, houseNumber, designation, town};
                            records += {name, written(prefix, street) + houseNumber + designation, town};
                        }
                    }
                }
            }
        }
    }
    const QList<PropertyMatch> matches =
        matchRecords(records, {.candidates = candidates, .rules = {}, .autoRules = true});
    // Stops the test on a difference, since the loop reads matches with the index of the rows.
    ASSERT_EQ(matches.size(), records.size());
    int certain = 0;
    // Carries the result of an address without a flat to the rows right after it that add one.
    std::optional<QString> pairedWithout;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const PropertyMatch& match = matches[i];
        const std::string what =
            (records[i].name + " / " + records[i].street + " / " + records[i].city).toStdString();
        // Set anew, or emptied, at each address without a designation, so a result never reaches
        // the next address. If "Storgatan 5" pairs for certain with p0, then "Storgatan 5 lgh 3"
        // must give p0 as well. Only the property is compared, as the grade may drop; rows with a
        // name are left out, because the name may rightly point elsewhere.
        if (row.designation.isEmpty()) {
            pairedWithout = match.confidence == MatchConfidence::Perfect ? match.propertyId : std::nullopt;
        } else if (pairedWithout && row.name.isEmpty()) {
            EXPECT_EQ(match.propertyId, pairedWithout) << what;
        }
        // The flat's designation and its building's street agree on the flat.
        const bool flatRow = row.name == "Lgh 3" && row.prefix.isEmpty() && row.houseNumber == " 25A" &&
                             row.designation.isEmpty() && row.town != "Stockholm";
        // Guards against the opposite mistake, where nothing is certain any more: name, street and
        // number all point to the flat. Stockholm is excluded because the flat lies in Uppsala.
        if (flatRow) {
            EXPECT_STREQ(gradeName(match.confidence), "perfect") << what;
        }
        // A lower grade is only a suggestion and may name a property on another street; the checks
        // below apply to certain pairings.
        if (match.confidence != MatchConfidence::Perfect)
            continue;
        ++certain;
        // Undoes the id made by add(): "p12" without its first letter is index 12.
        const qsizetype index = match.propertyId->mid(1).toInt();
        // Ends the test instead of going on, since comparing streets and numbers with a building
        // from elsewhere would only add failures with the same cause.
        ASSERT_LT(index, elsewhere) << what << " paired for certain with a building on another street";
        const Held& property = held[index];
        // toLongLong gives 0 for text that is not a whole number, so "25A" and an empty number
        // become 0. The ranges start at 1 and thus never hold them.
        const qint64 number = row.houseNumber.trimmed().toLongLong();
        // A single address is compared as text, so that 25 and 25A stay different numbers.
        const bool numberHeld = property.houseNumber.isEmpty()
                                    ? property.low <= number && number <= property.high
                                    : property.houseNumber == row.houseNumber.trimmed();
        // A street without a house number can be at most a suggestion, which is why an empty
        // number fails here even when street and prefix agree.
        EXPECT_TRUE(property.street == row.street && samePrefix(property.prefix, row.prefix) &&
                    !row.houseNumber.isEmpty() && numberHeld)
            << what << " paired for certain with " << candidates[index].address->street->toStdString();
        // A row without a town says nothing about it and may pair in either one.
        EXPECT_TRUE(row.town.isEmpty() || property.town == row.town)
            << what << " paired for certain with a property in " << property.town.toStdString();
        // Works both ways: a flat row must not end at the building with the same address, and no
        // other row may be paired for certain with the flat.
        EXPECT_EQ(property.flat, flatRow) << what;
    }
    // The table pairs for certain where it should, so the checks above are not empty.
    EXPECT_GT(certain, 0);
}

// Takes the record by value, so the candidate passed in can be a temporary and the caller's own
// copy is not changed.
PropertyWebsiteRecord inTown(PropertyWebsiteRecord record, const char* town) {
    // A property made without a street has no address yet, and the town needs one to be stored in.
    if (!record.address)
        record.address = PropertyAddress{};
    record.address->city = town;
    return record;
}

// Text for readable failures, in the same way as gradeName.
const char* teachesName(Teaches teaches) {
    switch (teaches) {
    case Teaches::Street:
        return "street";
    case Teaches::NameAndStreet:
        return "name and street";
    case Teaches::Nothing:
        break;
    }
    return "nothing";
}

// A flat's designation or an alias names a property, the street a building: certain only when both
// name the same property, and only a street that pairs its property by itself may teach a rule.
TEST(AddressMatchingTest, NameAndStreetMustAgreeOnTheProperty) {
    // Each building stands before its flat on the same street, so the street alone gives the
    // building and the flat needs its name. "Lgh 3" belongs to two properties on different streets
    // and cannot choose between them by itself.
    const QList<PropertyWebsiteRecord> candidates{
        property("kvarnen", "Kvarnen 2", "Kvarngatan 12", {"Kvarnhuset", "Kvarngatan 12"}),
        property("kvarnen-1102", "Kvarnen 2 – lägenhet 1102", "Kvarngatan 12", {"Lgh 1102"}),
        property("gottsunda", "Gottsunda 6:12", "Valthornsvägen 5", {"Valthornsvägen 5"}),
        property("gottsunda-1401", "Gottsunda 6:12 – lägenhet 1401", "Valthornsvägen 5", {"Lgh 1401"}),
        property("hagen-a", "Hagen A", "Ågatan 1", {"Lgh 3"}),
        property("hagen-b", "Hagen B", "Ågatan 2", {"Lgh 3"}),
    };
    const struct {
        const char* what;
        RecordToMatch record;
        // A rule for a name does not outweigh the street. With "Lgh 1401" on Kvarngatan 12 the
        // rule's property is dropped for the building on that street, and only as a suggestion. On
        // Valthornsvägen 5 the rule points to "kvarnen", but the flat's own alias and street
        // agree, so that pair stands and is certain.
        QList<ImportMappingRule> rules;
        const char* propertyId; // nullptr: no pairing
        MatchConfidence grade;
        // A certain pairing is not enough to teach. "Lgh 1102" on Kvarngatan 12 is surely the
        // flat, but the street by itself gives "kvarnen"; a rule learned from this row would send
        // the whole building to one flat. "Lgh 3" on Ågatan 2 may teach its street, because that
        // street alone leads to "hagen-b". Where an address rule made the pairing there is nothing
        // new to learn.
        Teaches teaches;
    } cases[] = {
        {"a flat's name on another building's street",
         {"Lgh 1401", "Kvarngatan 12"},
         {},
         "kvarnen",
         MatchConfidence::Partial,
         Teaches::Nothing},
        {"a flat's name on its own street",
         {"Lgh 1401", "Valthornsvägen 5"},
         {},
         "gottsunda-1401",
         MatchConfidence::Perfect,
         Teaches::Nothing},
        {"a flat on the street its building pairs by itself",
         {"Lgh 1102", "Kvarngatan 12"},
         {},
         "kvarnen-1102",
         MatchConfidence::Perfect,
         Teaches::Nothing},
        {"a flat's name on a street of no property",
         {"Lgh 1401", "Okändgatan 3"},
         {},
         "gottsunda-1401",
         MatchConfidence::Partial,
         Teaches::Nothing},
        {"a flat's name alone",
         {"Lgh 1401", ""},
         {},
         "gottsunda-1401",
         MatchConfidence::Perfect,
         Teaches::Nothing},
        {"a designation two properties share, the street choosing",
         {"Lgh 3", "Ågatan 2"},
         {},
         "hagen-b",
         MatchConfidence::Perfect,
         Teaches::Street},
        {"the building's name and street",
         {"Kvarnen 2", "Kvarngatan 12"},
         {},
         "kvarnen",
         MatchConfidence::Perfect,
         Teaches::Street},
        {"part of the building's name",
         {"Kvarnen", "Kvarngatan 12"},
         {},
         "kvarnen",
         MatchConfidence::Perfect,
         Teaches::Street},
        {"a name of no property",
         {"Brf Okänd", "Kvarngatan 12"},
         {},
         "kvarnen",
         MatchConfidence::Perfect,
         Teaches::Street},
        {"the street alone", {"", "Kvarngatan 12"}, {}, "kvarnen", MatchConfidence::Perfect, Teaches::Street},
        {"a name rule against the street",
         {"Lgh 1401", "Kvarngatan 12"},
         {rule("lgh 1401", "name", "gottsunda-1401")},
         "kvarnen",
         MatchConfidence::Partial,
         Teaches::Nothing},
        {"a name rule the street disagrees with leaves the pair that agrees",
         {"Lgh 1401", "Valthornsvägen 5"},
         {rule("lgh 1401", "name", "kvarnen")},
         "gottsunda-1401",
         MatchConfidence::Perfect,
         Teaches::Nothing},
        {"a name rule the street agrees with",
         {"Kvarnhuset", "Kvarngatan 12"},
         {rule("kvarnhuset", "name", "kvarnen")},
         "kvarnen",
         MatchConfidence::Perfect,
         Teaches::Street},
        {"an address rule is known already",
         {"", "Kvarngatan 12"},
         {rule("kvarngatan 12", "address", "kvarnen")},
         "kvarnen",
         MatchConfidence::Perfect,
         Teaches::Nothing},
    };
    for (const auto& c : cases) {
        const PropertyMatch match =
            resolvePropertyMatch(c.record, {.candidates = candidates, .rules = c.rules, .autoRules = true});
        EXPECT_EQ(match.propertyId, c.propertyId ? std::optional<QString>(c.propertyId) : std::nullopt)
            << c.what;
        EXPECT_STREQ(gradeName(match.confidence), gradeName(c.grade)) << c.what;
        EXPECT_STREQ(teachesName(match.teaches), teachesName(c.teaches)) << c.what;
    }
}

// Equal streets in two towns: the row's town chooses; a property of another town is at most a
// suggestion, and a rule for it does not count.
TEST(AddressMatchingTest, TheRowsTownChoosesAmongEqualStreets) {
    // The first two differ only in name and town. "anywhere" has no town, so it cannot contradict
    // a row: Göteborg with Lillgatan 3 stays perfect, while Göteborg with Storgatan 5 gets the
    // first of the two as a suggestion.
    const QList<PropertyWebsiteRecord> candidates{
        inTown(property("uppsala", "Eken 1", "Storgatan 5"), "Uppsala"),
        inTown(property("stockholm", "Eken 2", "Storgatan 5"), "Stockholm"),
        property("anywhere", "Linden", "Lillgatan 3"),
    };
    const struct {
        // Compared without regard to case and outer spaces, as " STOCKHOLM " shows; an empty town
        // puts no condition on the property, and the first candidate wins.
        const char* town;
        const char* street;
        // A rule is bound by the town as well. The one for "uppsala" is passed over when the row
        // says Stockholm, where another property fits, and it does not make the pairing certain
        // when the row says Göteborg.
        QList<ImportMappingRule> rules;
        const char* propertyId;
        MatchConfidence grade;
    } cases[] = {
        {"Stockholm", "Storgatan 5", {}, "stockholm", MatchConfidence::Perfect},
        {" STOCKHOLM ", "Storgatan 5", {}, "stockholm", MatchConfidence::Perfect},
        {"Uppsala", "Storgatan 5", {}, "uppsala", MatchConfidence::Perfect},
        {"", "Storgatan 5", {}, "uppsala", MatchConfidence::Perfect},
        {"Göteborg", "Storgatan 5", {}, "uppsala", MatchConfidence::Partial},
        {"Göteborg", "Lillgatan 3", {}, "anywhere", MatchConfidence::Perfect},
        {"Stockholm",
         "Storgatan 5",
         {rule("storgatan 5", "address", "uppsala")},
         "stockholm",
         MatchConfidence::Perfect},
        {"Göteborg",
         "Storgatan 5",
         {rule("storgatan 5", "address", "uppsala")},
         "uppsala",
         MatchConfidence::Partial},
    };
    for (const auto& c : cases) {
        const PropertyMatch match = resolvePropertyMatch(
            {"", c.street, c.town}, {.candidates = candidates, .rules = c.rules, .autoRules = true});
        EXPECT_EQ(match.propertyId, QString(c.propertyId)) << c.town << " " << c.street;
        EXPECT_STREQ(gradeName(match.confidence), gradeName(c.grade)) << c.town << " " << c.street;
    }
}

// A flat of a street that is a property of its own is suggested as that property, not as a range of
// the same street listed before it.
TEST(AddressMatchingTest, AFlatIsSuggestedAsTheBuildingOnItsStreet) {
    // 40 is outside the range but the flat's 3 is inside it, and the street is the same, so the
    // range listed first would be an easy wrong suggestion.
    const MatchingInputs inputs{
        .candidates = {property("range", "Storgatan 1-15"), property("forty", "Huset", "Storgatan 40")},
        .rules = {},
        .autoRules = true};
    // The designation with a word, after a comma and as a bare number. Each leaves the address
    // longer than the property's own, hence a suggestion and not a certain pairing.
    for (const char* street : {"Storgatan 40 lägenhet 3", "Storgatan 40, lgh 1102", "Storgatan 40 1102"}) {
        const PropertyMatch match = resolvePropertyMatch({"", street}, inputs);
        EXPECT_EQ(match.propertyId, QString("forty")) << street;
        EXPECT_STREQ(gradeName(match.confidence), "partial") << street;
    }
}

// A fragment longer than any address is still compared as the rules compare it: with its spaces
// made single and with its abbreviations.
TEST(AddressMatchingTest, AFragmentOfManyWordsIsComparedWithSingleSpacesAndAbbreviations) {
    // The address stands in the property's name, and the records below carry theirs in the name
    // too, so this is a search for one name inside another.
    const MatchingInputs inputs{
        .candidates = {property("p1", "Västra Storgatan 3")}, .rules = {}, .autoRules = true};
    // The first text has double spaces, also between "Västra" and "Storgatan", and contains the
    // name only once they are made single. The second has "V" for "Västra" and contains it only
    // after the abbreviation is expanded. The words around the address keep the grade at partial.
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
    // Arranged so that a shortcut gives the wrong one: p1 and p2 have the same letters once spaces
    // are removed, p3 contains "Eken" ahead of p4 which equals it, and p3 and p5 share an alias.
    const QList<PropertyWebsiteRecord> candidates{
        property("p1", "Abcd"),
        property("p2", "A B C D"),
        property("p3", "Kv. Eken 4", "Storgatan 12", {"Kvarteret Hagen"}),
        property("p4", "Eken", "Lillgatan 2"),
        property("p5", "Norr", nullptr, {"Kvarteret Hagen"}),
        property("p6", "Gamla Posten", "Västra Allén 3"),
        property("p7", "Kv. Ekorren", "Byvägen 7"),
    };
    // "Eken" skips p3 because a pass for equal names comes before the one for contained names,
    // whereas "Eke" equals nothing and takes the first name that contains it, p3. "Bygatan 7" has
    // its first letters and its number in common with "Byvägen 7", which is not enough for even a
    // suggestion.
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
    // Copies the records out in the order of the table, so that matches[i] can be checked against
    // cases[i].
    const QList<RecordToMatch> records = [&cases] {
        QList<RecordToMatch> all;
        for (const auto& c : cases)
            all += c.record;
        return all;
    }();
    // All rows go through in one call, so whatever is prepared from the candidates serves several
    // records and must not carry anything from one to the next.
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
    // The name fits both the rule and the candidate, and they lead to different ids, so the id
    // tells which of them was used: "px" with the switch on, "p1" with it off.
    MatchingInputs inputs{
        .candidates = {property("p1", "Eken")}, .rules = {rule("eken", "name", "px")}, .autoRules = true};
    EXPECT_EQ(resolvePropertyMatch({"Eken", ""}, inputs).propertyId, "px");
    inputs.autoRules = false;
    EXPECT_EQ(resolvePropertyMatch({"Eken", ""}, inputs).propertyId, "p1");
}

TEST(AddressMatchingTest, TextFunctions) {
    using namespace matching;
    // A slash or a hyphen with spaces around it separates addresses, and the parts are trimmed.
    // The hyphen in "1-3" has no spaces and stays, or a range would be torn in two.
    EXPECT_EQ(splitMultiAddress(" Storgatan 1 / Lillgatan 2 - Byvägen 3 "),
              QStringList({"Storgatan 1", "Lillgatan 2", "Byvägen 3"}));
    EXPECT_EQ(splitMultiAddress(" Storgatan 1-3 "), QStringList({"Storgatan 1-3"}));
    // The text itself comes first, then one variant for each pair of neighbouring words joined; no
    // variant joins two pairs at once.
    EXPECT_EQ(compoundVariants("Kungs gatan 5"),
              QStringList({"kungs gatan 5", "kungsgatan 5", "kungs gatan5"}));
    // The other direction: a joined street is also split before its ending.
    EXPECT_EQ(compoundVariants("kungsgatan"), QStringList({"kungsgatan", "kungs gatan"}));
    // One word is replaced at a time: three readings of "v" and two of "st" with the text itself
    // make six, and none has both words replaced.
    EXPECT_EQ(expandAbbreviations("v st 3"),
              QStringList({"v st 3", "västra st 3", "vägen st 3", "väg st 3", "v stora 3", "v stor 3"}));
    // A number in front of the street does not disturb the comparison, but two texts with nothing
    // except numbers have no street to agree on.
    EXPECT_TRUE(streetMatch("12 Storgatan", "storgatan"));
    EXPECT_FALSE(streetMatch("12", "13"));
    EXPECT_EQ(parseStreetAndNumber(" Storgatan 12 "),
              std::pair(QString("storgatan"), std::optional<qint64>(12)));
    // The number is larger than a qint64 can hold and is reported as absent, not as a wrapped
    // value that could fall inside some range.
    EXPECT_EQ(parseStreetAndNumber("Storgatan 99999999999999999999").second, std::nullopt);
    // Limits written backwards are put in order, 9-3 becoming 3 to 9, so that a later test of low
    // and high need not think of it.
    EXPECT_EQ(parseAddressRanges("Storgatan 9-3, Åsvägen 1 - 2"),
              QList<AddressRange>({{"storgatan", 3, 9}, {"åsvägen", 1, 2}}));
    // The colon, the full stop and the hyphen inside a name belong to the street, and only the
    // hyphen between two numbers makes a range. The two spaces after "V." become one.
    EXPECT_EQ(
        parseAddressRanges("S:t Eriksgatan 1-9 / V.  Storgatan 2-4 / Karl-Johans gata 3-5"),
        QList<AddressRange>({{"s:t eriksgatan", 1, 9}, {"v. storgatan", 2, 4}, {"karl-johans gata", 3, 5}}));
    // Punctuation separates words, and parts of a single character are dropped: "4", "a" and "b"
    // would otherwise count as shared words between unrelated names.
    EXPECT_EQ(words("Kv. Eken/4, a-b"), QSet<QString>({"kv", "eken"}));
}

} // namespace
} // namespace vemlok::document_import
