/*
 * Checks that a picture address is found in a property's raw payload and put on a record that has
 * none. Table rows run derivePropertyImage on small payloads, and withDerivedImage is checked for
 * what it changes on the record. The rest concerns very deep payloads: a record text is parsed and
 * searched on a thread of its own, so that an endless search fails the test instead of blocking
 * it.
 */
#include "core/json/json_reader.h"
#include "shared/services/property/property_image_utils.h"
#include "shared/services/property/property_models.h"
#include "test_clock.h"
#include "value_printers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <future>
#include <thread>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

struct ImageCase {
    const char* name;
    const char* payload;
    const char* sourceUrl;
    std::optional<QString> expected;
};

// Keys are tried in a fixed order and not as the payload lists them, so thumbnail wins although
// logo comes first in the text. A value without a usable address does not end the search:
// heroImage with inline data is passed over and logo is taken.
const ImageCase cases[] = {
    {"a number and an object without addresses give nothing, the media list does",
     R"({"featured_media":42,"_embedded":{"self":"https://x.se/api"},"wp:featuredmedia":[{"id":1,"source_url":"https://x.se/m.jpg"}]})",
     "https://x.se/hus", "https://x.se/m.jpg"},
    {"the large size before the medium one",
     R"({"sizes":{"medium":"https://x.se/m.jpg","large":"https://x.se/l.jpg"}})", "", "https://x.se/l.jpg"},
    {"a size outside the five", R"({"image":{"sizes":{"huge":{"src":"https://x.se/h.jpg"}}}})", "",
     "https://x.se/h.jpg"},
    {"two slashes take https", R"({"image":"//cdn.x.se/a.jpg"})", "", "https://cdn.x.se/a.jpg"},
    {"inline data is skipped for the next key",
     R"({"heroImage":"data:image/png;base64,AAAA","logo":"https://x.se/l.png"})", "", "https://x.se/l.png"},
    {"a key earlier in the list wins", R"({"logo":"https://x.se/l.png","thumbnail":"https://x.se/t.png"})",
     "", "https://x.se/t.png"},
    {"an absolute path resolves against the page", R"({"image":"/bilder/a.jpg"})",
     "https://hus.se/objekt/12?x=1", "https://hus.se/bilder/a.jpg"},
    {"a relative path stays relative without a page", R"({"image":"/bilder/a.jpg"})", "", "/bilder/a.jpg"},
    {"other schemes are skipped",
     R"({"image":"mailto:a@x.se","photo":"ftp://x.se/a.jpg","picture":{"url":"http://x.se/p.jpg"}})", "",
     "http://x.se/p.jpg"},
    {"a top-level link of the payload itself", R"({"title":"Hus","link":"https://x.se/hus"})", "",
     "https://x.se/hus"},
    {"a space is encoded", R"({"image":" https://x.se/a b.jpg "})", "", "https://x.se/a%20b.jpg"},
    {"gallery lists are searched in order",
     R"({"gallery":[null,{"href":""},{"guid":{"rendered":"https://x.se/g.jpg"}}]})", "",
     "https://x.se/g.jpg"},
    {"nothing to find", R"({"image":null,"count":3})", "https://x.se", std::nullopt},
};

TEST(PropertyImageUtilsTest, DerivesThePictureFromThePayload) {
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Json payload = Json::parse(c.payload);
        EXPECT_EQ(derivePropertyImage(&payload, QString::fromUtf8(c.sourceUrl)), c.expected);
    }
    EXPECT_EQ(derivePropertyImage(nullptr, QString()), std::nullopt);
}

TEST(PropertyImageUtilsTest, OnlyARecordWithoutAPictureGetsOneAndCountsAsChanged) {
    test::TestClock clock;
    const auto payload = makeRawPayload(Json{{"image", "https://x.se/a.jpg"}});
    PropertyWebsiteRecord record{
        .companyId = "c1", .fingerprint = "fp", .name = "Hus", .sourceUrl = "", .rawPayload = payload};
    // The record got its time before the clock moves, so a renewed updatedAt shows as one minute
    // later.
    clock.advance(1min);

    const PropertyWebsiteRecord derived = withDerivedImage(record);
    EXPECT_EQ(derived.imageUrl, "https://x.se/a.jpg");
    EXPECT_EQ(derived.updatedAt, record.updatedAt + 1min);

    // Three spaces count as a picture of the record's own and stay; an empty or absent address is
    // filled.
    for (const char* own : {"https://x.se/own.jpg", "   "}) {
        record.imageUrl = own;
        EXPECT_EQ(withDerivedImage(record).imageUrl, own);
        EXPECT_EQ(withDerivedImage(record).updatedAt, record.updatedAt);
    }
    record.imageUrl = "";
    EXPECT_EQ(withDerivedImage(record).imageUrl, "https://x.se/a.jpg");
}

// The record's picture as the inventory reads it from the backend or the cache, given up on after a
// minute (the walk would otherwise hold the test for ever); none when it did not finish.
std::optional<std::optional<QString>> pictureOfRecordText(const QByteArray& text) {
    // Shared, because the detached thread may outlive this call when the wait runs out and must
    // still have a promise to set.
    auto result = std::make_shared<std::promise<std::optional<QString>>>();
    auto done = result->get_future();
    std::thread([result, text] {
        try {
            result->set_value(withDerivedImage(PropertyWebsiteRecord::fromJson(parseJson(text))).imageUrl);
        } catch (...) {
            // An exception leaving the thread would end the whole program; this way get() throws
            // it in the test.
            result->set_exception(std::current_exception());
        }
    }).detach();
    if (done.wait_for(60s) != std::future_status::ready)
        return std::nullopt;
    return done.get();
}

// Joined as text and not built as Json, so that parseJson meets the full depth.
QByteArray recordWithPayload(const QByteArray& payload) {
    return R"({"companyId":"c","fingerprint":"f","name":"n","sourceUrl":"","rawPayload":)" + payload + "}";
}

// A search that went down twice at each of thirty levels would try 2^30, about a billion, paths.
// Sixty nested objects are still searched to the bottom, while an address inside 200 lists counts
// as absent.
TEST(PropertyImageUtilsTest, HostilePayloadsEndQuickly) {
    const struct {
        const char* name;
        QByteArray payload;
        std::optional<QString> expected;
    } cases[] = {
        {"thirty nested sizes without an address",
         QByteArray(R"({"sizes":{"full":)").repeated(30) + "1" + QByteArray("}}").repeated(30), std::nullopt},
        {"thirty nested sizes with the address at the bottom",
         QByteArray(R"({"sizes":{"full":)").repeated(30) + R"("https://x.se/a.jpg")" +
             QByteArray("}}").repeated(30),
         "https://x.se/a.jpg"},
        {"a hundred thousand nested lists",
         "{\"image\":" + QByteArray("[").repeated(100'000) + QByteArray("]").repeated(100'000) + "}",
         std::nullopt},
        {"deeper than any record: the address counts as absent",
         "{\"image\":" + QByteArray("[").repeated(200) + R"("https://x.se/a.jpg")" +
             QByteArray("]").repeated(200) + "}",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto picture = pictureOfRecordText(recordWithPayload(c.payload));
        // The outer optional is empty when time ran out, the inner one when no picture was found.
        ASSERT_TRUE(picture) << "still searching after a minute";
        EXPECT_EQ(*picture, c.expected);
    }
}

// The payload is built directly, so no parser can limit its depth and derivePropertyImage has to
// stop by itself.
TEST(PropertyImageUtilsTest, AnInMemoryPayloadDeeperThanTheLimitIsNotWalked) {
    Json payload = Json::array();
    // Follows the newest list. The pointer stays valid because a list is not touched again once
    // its one element was added.
    Json* innermost = &payload;
    for (int i = 0; i < 100'000; ++i)
        innermost = &innermost->emplace_back(Json::array());
    innermost->push_back("https://x.se/a.jpg");
    EXPECT_EQ(derivePropertyImage(&payload, QString()), std::nullopt);
}

} // namespace
} // namespace vemlok
