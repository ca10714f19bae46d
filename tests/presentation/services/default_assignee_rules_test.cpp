/*
 * Checks how default assignee rules are read from a JSON payload, looked up and written back. The
 * rules sit in two ordered maps, one by category and one by property fingerprint, and the tests
 * pin how keys and ids are normalised, which members are dropped and which map answers first.
 * Payloads are built as ordered_json, so the order in which members are written here is the order
 * the key expectations compare against.
 */
#include "presentation/services/default_assignee_rules.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

// Wraps the value under the payload key, so a case states just the rules, including values that
// are no object at all.
DefaultAssigneeRules read(Json rules) {
    return DefaultAssigneeRules::fromPayload(
        makeRawPayload(Json{{"defaultAssigneeRules", std::move(rules)}}));
}

struct PayloadCase {
    // Becomes part of the generated test name, so it must be unique in the list and made of
    // letters, digits or underscores.
    const char* name;
    Json rules;
    QStringList categoryKeys;
    QStringList propertyKeys;
};

class DefaultAssigneeRulesReading : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(DefaultAssigneeRulesReading, KeepsUsableMembersNormalisedAndInOrder) {
    const DefaultAssigneeRules rules = read(GetParam().rules);
    EXPECT_EQ(rules.byCategory().keys(), GetParam().categoryKeys);
    EXPECT_EQ(rules.byProperty().keys(), GetParam().propertyKeys);
    EXPECT_EQ(rules.isEmpty(), GetParam().categoryKeys.isEmpty() && GetParam().propertyKeys.isEmpty());
}

// Category keys are trimmed and lower-cased, so " OVK " reads as ovk, while property keys are just
// trimmed and FP-A keeps its capitals. A member is dropped when its key is blank, its value is no
// object, or its id is missing, null or blank; the number 42 is a usable id. A byCategory of the
// wrong type costs that map alone: fp-1 is still read.
INSTANTIATE_TEST_SUITE_P(
    Payloads, DefaultAssigneeRulesReading,
    ::testing::Values(
        PayloadCase{"NotAnObject", Json::array({1}), {}, {}}, PayloadCase{"Text", Json("x"), {}, {}},
        PayloadCase{"CategoriesAsListPropertiesRead",
                    Json{{"byCategory", Json::array()}, {"byProperty", {{"fp-1", {{"id", "u1"}}}}}},
                    {},
                    {"fp-1"}},
        PayloadCase{"CapitalsAndBlanksInKeys",
                    Json{{"byCategory", {{" OVK ", {{"id", "u1"}}}, {"Radon", {{"id", "u2"}}}}},
                         {"byProperty", {{" FP-A ", {{"id", "u3"}}}}}},
                    {"ovk", "radon"},
                    {"FP-A"}},
        PayloadCase{"UnusableMembersDropped",
                    Json{{"byCategory",
                          {{"  ", {{"id", "u1"}}},
                           {"radon", "u2"},
                           {"pcb", {{"name", "Ann"}}},
                           {"buller", {{"id", nullptr}}},
                           {"lukt", {{"id", "  "}}},
                           {"avfall", {{"id", 42}}}}}},
                    {"avfall"},
                    {}},
        PayloadCase{
            "SameKeyInOtherCaseKeepsOneRuleInItsPlace",
            Json{{"byCategory", {{"ovk", {{"id", "u1"}}}, {"pcb", {{"id", "u2"}}}, {"OVK", {{"id", "u3"}}}}}},
            {"ovk", "pcb"},
            {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DefaultAssigneeRules, ReadsNumericIdsBlankNamesAndTheLaterOfTwoEqualKeys) {
    const DefaultAssigneeRules rules = read(Json{
        {"byCategory", {{"ovk", {{"id", "u1"}, {"name", "Ann"}}}, {" OVK", {{"id", 7}, {"name", "  "}}}}},
        {"byProperty", {{"fp", {{"id", " u2 "}, {"name", 12}}}}}});
    // "ovk" and " OVK" meet in one key and the later rule replaces the earlier one whole: its
    // blank name reads as no name instead of leaving Ann in place.
    EXPECT_EQ(rules.resolveCategory(QStringLiteral("ovk")), (DefaultAssignee{"7", std::nullopt}));
    EXPECT_EQ(rules.resolveProperty(QStringLiteral("fp")), (DefaultAssignee{"u2", QStringLiteral("12")}));
    EXPECT_TRUE(DefaultAssigneeRules::fromPayload(nullptr).isEmpty());
}

TEST(DefaultAssigneeRules, ResolvesTheCategoryFirstAndComparesFingerprintsWithTheirCase) {
    const DefaultAssigneeRules rules =
        read(Json{{"byCategory", {{"ovk", {{"id", "c"}}}}}, {"byProperty", {{"FP-1", {{"id", "p"}}}}}});
    // The category is normalised before the lookup, so " OVK " finds ovk and wins over FP-1. An
    // unknown, absent or blank category falls through to the property rule.
    EXPECT_EQ(rules.resolve(QStringLiteral(" OVK "), QStringLiteral("FP-1"))->id, "c");
    EXPECT_EQ(rules.resolve(QStringLiteral("radon"), QStringLiteral("FP-1"))->id, "p");
    EXPECT_EQ(rules.resolve(std::nullopt, QStringLiteral(" FP-1 "))->id, "p");
    EXPECT_EQ(rules.resolve(QStringLiteral(" "), QStringLiteral("FP-1"))->id, "p");
    EXPECT_FALSE(rules.resolve(QStringLiteral("radon"), QStringLiteral("fp-1")));
    EXPECT_FALSE(rules.resolveProperty(QStringLiteral("  ")));
}

TEST(DefaultAssigneeRules, ToJsonWritesTheMapsInOrderAndReadsBackEqual) {
    DefaultAssigneeMap byCategory;
    // Both maps are filled against alphabetical order, so output with sorted keys would fail the
    // text comparison. A missing name is left out of the JSON, not written as null.
    byCategory.set(QStringLiteral("radon"), {QStringLiteral("u2"), QStringLiteral("Bo")});
    byCategory.set(QStringLiteral("avfall"), {QStringLiteral("u1"), std::nullopt});
    DefaultAssigneeMap byProperty;
    byProperty.set(QStringLiteral("Z-1"), {QStringLiteral("u1"), QStringLiteral("Ann")});
    byProperty.set(QStringLiteral("A-1"), {QStringLiteral("u3"), std::nullopt});
    const DefaultAssigneeRules rules(byCategory, byProperty);

    const Json json = rules.toJson();
    EXPECT_EQ(json.dump(), R"({"byCategory":{"radon":{"id":"u2","name":"Bo"},"avfall":{"id":"u1"}},)"
                           R"("byProperty":{"Z-1":{"id":"u1","name":"Ann"},"A-1":{"id":"u3"}}})");
    EXPECT_EQ(read(json), rules);
}

TEST(DefaultAssigneeRules, AMapKeepsThePlaceOfAReplacedKeyAndForgetsARemovedOne) {
    DefaultAssigneeMap map;
    map.set(QStringLiteral("a"), {QStringLiteral("1"), std::nullopt});
    map.set(QStringLiteral("b"), {QStringLiteral("2"), std::nullopt});
    map.set(QStringLiteral("a"), {QStringLiteral("3"), std::nullopt});
    EXPECT_EQ(map.keys(), (QStringList{"a", "b"}));
    EXPECT_EQ(map.find(QStringLiteral("a"))->id, "3");
    map.remove(QStringLiteral("a"));
    EXPECT_EQ(map.keys(), QStringList{"b"});
    EXPECT_EQ(map.find(QStringLiteral("a")), nullptr);
}

} // namespace
} // namespace vemlok
