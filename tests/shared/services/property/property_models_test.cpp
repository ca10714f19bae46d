/*
 * Checks how property website records and unit inventory records are read from JSON, changed by
 * copying and written back. Most cases start from a small JSON object, alter the keys under test
 * and then compare fields, the dumped text or the error thrown. Dumps are compared as text, so key
 * order counts, which is why the JSON type used here is the ordered one. The test clock is not
 * passed to the records, yet it decides their default dates, so a test must set it before it reads
 * or builds one.
 */
#include "core/json/json_errors.h"
#include "shared/services/property/property_models.h"
#include "test_clock.h"
#include "value_printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Leaves out aliases and both dates so that reading has to fill them in. Each call returns a new
// object, which the tests are free to alter.
Json storedRecord() {
    return Json{
        {"companyId", "c1"}, {"fingerprint", "fp-1"}, {"name", "Hus A"}, {"sourceUrl", "https://x.se/a"}};
}

TEST(PropertyWebsiteRecordTest, AMinimalRecordReadsAndWritesBackWithAliasesAndDatesOnly) {
    test::TestClock clock;
    clock.setNow(Timestamp::local(2024, 5, 1, 8).toTimePoint());
    const PropertyWebsiteRecord record = PropertyWebsiteRecord::fromJson(storedRecord());

    EXPECT_THAT(record.aliases, ::testing::IsEmpty());
    EXPECT_EQ(record.updatedAt, Timestamp::local(2024, 5, 1, 8));
    // An empty alias list is still written, while the absent image, address, coordinates and
    // payload leave no key at all. Local times carry no zone suffix.
    EXPECT_EQ(
        record.toJson().dump(),
        R"({"companyId":"c1","fingerprint":"fp-1","name":"Hus A","aliases":[],"sourceUrl":"https://x.se/a",)"
        R"("discoveredAt":"2024-05-01T08:00:00.000","updatedAt":"2024-05-01T08:00:00.000"})");

    // The default date is taken anew at each reading: one second later the same input gives
    // 08:00:01.
    clock.advance(1s);
    EXPECT_EQ(PropertyWebsiteRecord::fromJson(storedRecord()).updatedAt,
              Timestamp::local(2024, 5, 1, 8, 0, 1));
}

TEST(PropertyWebsiteRecordTest, AFullRecordKeepsEveryValueAndKeyOrder) {
    // The two dates differ on purpose: one is UTC with milliseconds, the other local with
    // microseconds, and both must come back in the same form. In the payload "b" stands before
    // "a", so sorting the keys would fail the test.
    const char* text =
        R"({"companyId":"c1","fingerprint":"fp-1","name":"Hus A","aliases":["Gamla huset","7"],)"
        R"("sourceUrl":"https://x.se/a","imageUrl":"https://x.se/a.jpg",)"
        R"("address":{"street":"Storgatan 1","postalCode":"111 22","city":"Stockholm","country":"Sverige"},)"
        R"("latitude":59.5,"longitude":18.25,"rawPayload":{"b":1,"a":[true,null]},)"
        R"("discoveredAt":"2024-05-01T08:00:00.000Z","updatedAt":"2024-05-02T08:00:00.000250"})";
    EXPECT_EQ(PropertyWebsiteRecord::fromJson(Json::parse(text)).toJson().dump(), Json::parse(text).dump());
}

TEST(PropertyWebsiteRecordTest, ValuesOfTheWrongTypeFailTheReading) {
    // Optional keys are covered too: a wrong type there is an error and is not treated as an
    // absent value.
    const std::pair<const char*, Json> wrong[] = {
        {"companyId", 7},
        {"name", nullptr},
        {"sourceUrl", Json::array()},
        {"aliases", "Hus"},
        {"imageUrl", 3},
        {"address", "Storgatan 1"},
        {"latitude", "59.3"},
        {"rawPayload", Json::array()},
    };
    for (const auto& [key, value] : wrong) {
        SCOPED_TRACE(key);
        Json json = storedRecord();
        json[key] = value;
        EXPECT_THROW(PropertyWebsiteRecord::fromJson(json), TypeError);
    }
    // A missing required key, or a root that is not an object, gives the same error as a wrong
    // type.
    Json withoutFingerprint = storedRecord();
    withoutFingerprint.erase("fingerprint");
    EXPECT_THROW(PropertyWebsiteRecord::fromJson(withoutFingerprint), TypeError);
    EXPECT_THROW(PropertyWebsiteRecord::fromJson(Json::array()), TypeError);
}

TEST(PropertyWebsiteRecordTest, AliasesTakeTheTextOfEachElementAndDatesKeepTheirKind) {
    Json json = storedRecord();
    // The list must be an array, but its elements may be numbers, which become text.
    json["aliases"] = Json::array({"Hus", 7, 2.5});
    // A date without a time means local midnight. A time with an offset is converted to UTC: 10:00
    // at +02:00 becomes 08:00.
    json["discoveredAt"] = "2024-05-01";
    json["updatedAt"] = "2024-05-01T10:00:00+02:00";
    const PropertyWebsiteRecord record = PropertyWebsiteRecord::fromJson(json);
    EXPECT_EQ(record.aliases, (QStringList{"Hus", "7", "2.5"}));
    EXPECT_EQ(record.discoveredAt, Timestamp::local(2024, 5, 1));
    EXPECT_EQ(record.updatedAt, Timestamp::utc(2024, 5, 1, 8));
}

// A name of millions of characters is read whole: the record is what a change is written onto.
TEST(PropertyWebsiteRecordTest, TextsLongerThanAnyRealOneAreReadWhole) {
    const std::string huge(5'000'000, 'x');
    // The emoji takes two UTF-16 units in a QString, at positions 999 and 1000, so a cut after
    // 1000 units would split it.
    const std::string emoji = std::string(999, 'y') + "\xf0\x9f\x8f\xa0" + "rest";
    const Json json{{"companyId", "c1"}, {"fingerprint", "fp"},       {"name", huge},
                    {"sourceUrl", "s"},  {"aliases", {huge, "Eken"}}, {"address", {{"street", emoji}}}};
    const PropertyWebsiteRecord record = PropertyWebsiteRecord::fromJson(json);
    EXPECT_EQ(record.name, QString::fromStdString(huge));
    EXPECT_EQ(record.aliases, QStringList({QString::fromStdString(huge), "Eken"}));
    EXPECT_EQ(record.address->street, QString::fromStdString(emoji));
    EXPECT_EQ(record.toJson()["name"], huge);
}

TEST(PropertyWebsiteRecordTest, CopyWithKeepsWhatIsNotGivenAndCountsAsAChangeNow) {
    test::TestClock clock;
    clock.setNow(Timestamp::local(2024, 5, 1).toTimePoint());
    PropertyWebsiteRecord record{.companyId = "c1",
                                 .fingerprint = "fp-1",
                                 .name = "Hus A",
                                 .sourceUrl = "https://x.se/a",
                                 .imageUrl = "https://x.se/a.jpg",
                                 .rawPayload = makeRawPayload(Json{{"a", 1}})};
    clock.advance(1h);

    // An empty optional counts as not given, so the old image stays. The update time moves to
    // 01:00 with the clock, while the discovery time stays at midnight.
    const PropertyWebsiteRecord copy = record.copyWith({.name = "Hus B", .imageUrl = std::nullopt});
    EXPECT_EQ(copy.name, "Hus B");
    EXPECT_EQ(copy.imageUrl, "https://x.se/a.jpg");
    EXPECT_EQ(copy.rawPayload, record.rawPayload);
    EXPECT_EQ(copy.discoveredAt, Timestamp::local(2024, 5, 1));
    EXPECT_EQ(copy.updatedAt, Timestamp::local(2024, 5, 1, 1));
    // An update time passed in wins over the current time.
    EXPECT_EQ(record.copyWith({.updatedAt = Timestamp::utc(2020, 1, 1)}).updatedAt,
              Timestamp::utc(2020, 1, 1));
}

TEST(UnitInventoryRecordModelTest, CountsAndRentAreReadLeniently) {
    // An empty optional means that the field must be read as absent, which is not the same as
    // zero.
    struct Case {
        Json value;
        std::optional<qint64> count;
        std::optional<double> rent;
    };
    // Each value goes into both fields. Numeric counts round halves away from zero, so 2.5 gives 3
    // and -2.5 gives -3, but the text "2.5" gives no count. Rent also accepts a decimal comma.
    // Unusable values give nothing instead of an error.
    const Case cases[] = {
        {2.5, 3, 2.5},      {-2.5, -3, -2.5}, {7, 7, 7.0},       {"7", 7, 7.0},  {"2.5", {}, 2.5},
        {"12,5", {}, 12.5}, {"tre", {}, {}},  {nullptr, {}, {}}, {true, {}, {}}, {Json::array(), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        const Json json{{"fingerprint", "u1"},
                        {"companyId", "c1"},
                        {"unitIdentifier", "1001"},
                        {"bedrooms", c.value},
                        {"rentAmount", c.value}};
        const UnitInventoryRecordModel unit = UnitInventoryRecordModel::fromJson(json);
        EXPECT_EQ(unit.bedrooms, c.count);
        EXPECT_EQ(unit.rentAmount, c.rent);
    }
}

TEST(UnitInventoryRecordModelTest, WritesItsKeysInOrderWithoutAbsentValues) {
    const char* text =
        R"({"fingerprint":"u1","companyId":"c1","propertyFingerprint":"fp-1","unitIdentifier":"1001",)"
        R"("sizeSqm":54,"rentAmount":9800.5,"currency":"SEK","address":{"street":"Storgatan 1"},)"
        R"("discoveredAt":"2024-05-01T08:00:00.000Z","updatedAt":"2024-05-02T08:00:00.000Z"})";
    EXPECT_EQ(UnitInventoryRecordModel::fromJson(Json::parse(text)).toJson().dump(),
              Json::parse(text).dump());

    // The leniency for counts and rent does not extend to the unit's identifier, without which the
    // reading fails.
    Json missing = Json::parse(text);
    missing.erase("unitIdentifier");
    EXPECT_THROW(UnitInventoryRecordModel::fromJson(missing), TypeError);
}

} // namespace
} // namespace vemlok
