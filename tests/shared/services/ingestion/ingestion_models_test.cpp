/*
 * Exercises how the ingestion models are read from JSON and written back, and how a readable
 * message is drawn from a server's error body. Most cases build a small document, pass it to a
 * model's fromJson and compare the fields or the written form. Together they fix where reading is
 * lenient, with a default, a truncated number or a skipped item, and where one wrong value makes
 * the whole model throw TypeError. They work on values in memory, with no backend or stored state.
 */
#include "core/json/json_errors.h"
#include "core/json/json_reader.h"
#include "shared/services/ingestion/ingestion_models.h"
#include "shared/services/network/server_message.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

// Holds the fields the tests treat as a minimal readable source. Because update overwrites keys
// that are already there, a test can add an optional field or swap a required one for a broken
// value, such as a number for the name.
Json source(Json extra = Json::object()) {
    Json json{{"id", "s1"},
              {"companyId", "c1"},
              {"name", "Webbplats"},
              {"baseUrl", "https://x.se"},
              {"parserConfig", Json::object()}};
    json.update(extra);
    return json;
}

TEST(IngestionModelsTest, ASourceReadsWithItsDefaultsAndWritesItsCacheForm) {
    const auto read = IngestionSourceRecordModel::fromJson(
        source({{"lastRunAt", "inte ett datum"}, {"createdAt", "2024-03-01T10:00:00.000Z"}}));
    // Fields absent from the input take defaults, while a lastRunAt that can't be parsed as a date
    // becomes nullopt instead of failing the model.
    EXPECT_EQ(read.crawlIntervalMinutes, 60);
    EXPECT_TRUE(read.enabled);
    EXPECT_EQ(read.lastRunAt, std::nullopt);
    EXPECT_EQ(read.parserConfig.mode, "html");
    EXPECT_EQ(read.parserConfig.propertyIdentifierField, "name");

    const Json map = read.toMap();
    // The text is compared whole, so the order of the keys counts as well as their values.
    EXPECT_EQ(dumpJson(map["parserConfig"]),
              R"({"mode":"html","fields":{},"propertyIdentifierField":"name"})");
    // Missing optional values are written as null instead of being left out, which keeps the set
    // of keys in the cache form constant.
    EXPECT_TRUE(map["lastRunAt"].is_null());
    EXPECT_TRUE(map["lastRunStatus"].is_null());
    EXPECT_EQ(map["createdAt"], "2024-03-01T10:00:00.000Z");
    // Json is ordered_json, which iterates in insertion order, so this checks the order toMap
    // writes in and not just which keys exist.
    QStringList keys;
    for (const auto& [key, value] : map.items())
        keys += QString::fromStdString(key);
    EXPECT_EQ(keys, QStringList({"id", "companyId", "name", "baseUrl", "parserConfig", "crawlIntervalMinutes",
                                 "enabled", "lastRunAt", "lastRunStatus", "lastRunError", "createdAt",
                                 "updatedAt"}));
}

TEST(IngestionModelsTest, NumbersAreTruncatedAndFieldRulesKeepTheirOrder) {
    const auto read = IngestionSourceRecordModel::fromJson(source(
        {{"crawlIntervalMinutes", 90.7},
         {"enabled", false},
         {"parserConfig",
          {{"fields",
            {{"title", {{"selector", "h2"}, {"attr", nullptr}}}, {"address", {{"regex", "\\d+"}}}}}}}}));
    // 90.7 loses its fraction and becomes 90; rounding would give 91.
    EXPECT_EQ(read.crawlIntervalMinutes, 90);
    EXPECT_FALSE(read.enabled);
    // The null attr is dropped when written, and title stays ahead of address as it was given,
    // although sorting would put address first.
    EXPECT_EQ(dumpJson(read.parserConfig.toJson()["fields"]),
              R"({"title":{"selector":"h2"},"address":{"regex":"\\d+"}})");
    EXPECT_EQ(read.toJson()["crawlIntervalMinutes"], 90);
}

TEST(IngestionModelsTest, NumbersBeyondTheIntegerRangeAreHeldAtItsEnds) {
    // Converting a double outside int's range is undefined in C++, so the limits must be applied
    // before the cast. 2147483647.9 lies just above the largest int and gives 2147483647, while
    // -7.9 is cut towards zero to -7, not down to -8.
    const struct {
        double given;
        int read;
    } cases[] = {{1e12, std::numeric_limits<int>::max()},
                 {-1e300, std::numeric_limits<int>::min()},
                 {2147483647.9, std::numeric_limits<int>::max()},
                 {-7.9, -7}};
    for (const auto& c : cases) {
        EXPECT_EQ(IngestionSourceRecordModel::fromJson(source({{"crawlIntervalMinutes", c.given}}))
                      .crawlIntervalMinutes,
                  c.read)
            << c.given;
        // The same rule holds for the three counters of an upload result, each read from the same
        // number.
        const auto upload = IngestionUploadResult::fromJson(
            Json{{"total", c.given}, {"propertyCount", c.given}, {"unitCount", c.given}});
        EXPECT_EQ(upload.total, c.read) << c.given;
        EXPECT_EQ(upload.propertyCount, c.read) << c.given;
        EXPECT_EQ(upload.unitCount, c.read) << c.given;
    }
}

TEST(IngestionModelsTest, ValuesOfTheWrongTypeFailTheWholeModel) {
    // The first four cases put a wrong type in one place, the fourth as deep as a single field
    // rule; the last leaves out baseUrl, which has no default.
    const Json broken[] = {
        source({{"name", 5}}),
        source({{"parserConfig", "html"}}),
        source({{"enabled", "ja"}}),
        source({{"parserConfig", {{"fields", {{"title", "h2"}}}}}}),
        Json{{"id", "s1"}, {"companyId", "c1"}, {"name", "n"}, {"parserConfig", Json::object()}},
    };
    for (const Json& json : broken)
        EXPECT_THROW(IngestionSourceRecordModel::fromJson(json), TypeError) << dumpJson(json).toStdString();
}

TEST(IngestionModelsTest, PreviewsNeedPropertyAndRawAndSkipItemsThatAreNoObjects) {
    const Json record{{"property", {{"fingerprint", "fp"}, {"name", "Eken"}}}, {"raw", {{"a", 1}}}};
    // Of the four items, 7 and null are passed over and the two objects are kept, so the size is
    // 2.
    const auto preview = IngestionUploadPreview::fromJson({{"previews", {record, 7, nullptr, record}}});
    ASSERT_EQ(preview.previews.size(), 2);
    EXPECT_EQ(preview.previews[0].property.name, "Eken");
    EXPECT_EQ(preview.previews[0].unit, std::nullopt);
    // A previews value that is no list reads as an empty one.
    EXPECT_EQ(IngestionUploadPreview::fromJson({{"previews", "ingen lista"}}).previews.size(), 0);

    // An object item is held to stricter rules than a skipped one: without raw here, or without
    // property below, it fails the whole answer.
    EXPECT_THROW(IngestionUploadPreview::fromJson({{"previews", {{{"property", {{"fingerprint", "fp"}}}}}}}),
                 TypeError);
    EXPECT_THROW(IngestionUploadPreview::fromJson({{"previews", {{{"raw", Json::object()}}}}}), TypeError);
}

TEST(IngestionModelsTest, AnswersWithoutOptionalPartsReadAsEmpty) {
    const auto config = IngestionAutoConfigResultModel::fromJson({{"parserConfig", Json::object()}});
    EXPECT_EQ(config.effectiveUrl, "");
    EXPECT_TRUE(config.preview.isEmpty());

    // A string where the list of records belongs reads as no records, and the absent counters as
    // 0.
    const auto upload = IngestionUploadResult::fromJson({{"records", "inga"}});
    EXPECT_TRUE(upload.records.isEmpty());
    EXPECT_EQ(upload.total, 0);
    EXPECT_EQ(upload.propertyCount, 0);
    EXPECT_EQ(upload.unitCount, 0);
}

TEST(ServerMessageTest, FindsTheServersWords) {
    // Nested keys are joined in front of the text, so K, F and T give "K: F: T". A blank candidate
    // is passed over for the next one, as with error and message, and numbers, booleans and nulls
    // give no message at all.
    const struct {
        const char* body;
        std::optional<QString> message;
    } cases[] = {
        {R"({"detail": " x "})", "x"},
        {R"({"K": {"F": ["T"]}})", "K: F: T"},
        {R"({"error": " ", "message": "m"})", "m"},
        {R"({"other": 1, "description": "d"})", "d"},
        {R"([null, 3, "   ", "andra"])", "andra"},
        {R"({"": "utan nyckel"})", "utan nyckel"},
        {R"("   ")", std::nullopt},
        {"42", std::nullopt},
        {R"({"a": true, "b": null})", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extractServerError(parseJson(QByteArray(c.body))), c.message) << c.body;
}

} // namespace
} // namespace vemlok
