#include "await.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "fake_backend/fake_backend.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using test::awaitResult;
using Json = nlohmann::ordered_json;

// An answer of about a megabyte, which the client decodes on a worker thread.
Json largeList() {
    Json list = Json::array();
    for (int i = 0; i < 5000; ++i)
        list.push_back(Json{{"id", i}, {"text", std::string(200, 'x')}});
    return list;
}

TEST(ApiClientLargeAnswerTest, ALargeAnswerArrivesDecoded) {
    test::FakeBackend backend;
    const Json list = largeList();
    backend.route("GET", "/big", [&list](const test::ReceivedRequest&) { return test::Reply::json(list); });
    const auto client = ApiClient::create({.baseUrl = backend.baseUrl()});

    const ApiResponse response = awaitResult(client->fetch(ApiRequest{.path = "/big"}));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.data, list);
}

TEST(ApiClientLargeAnswerTest, ALargeErrorAnswerKeepsItsBody) {
    test::FakeBackend backend;
    const Json list = largeList();
    backend.route("GET", "/big",
                  [&list](const test::ReceivedRequest&) { return test::Reply::json(list, 500); });
    const auto client = ApiClient::create({.baseUrl = backend.baseUrl()});
    try {
        awaitResult(client->fetch(ApiRequest{.path = "/big"}));
        FAIL() << "no error";
    } catch (const ApiError& error) {
        ASSERT_TRUE(error.response());
        EXPECT_EQ(error.response()->data, list);
    }
}

// A backend that sends a work order titled with fifty megabytes: the order is read with its title
// whole, as is a failure's text of a megabyte; only screens bound what they lay out.
TEST(ApiClientLargeAnswerTest, LongTextsAreReadWhole) {
    test::FakeBackend backend;
    const std::string title(50'000'000, 'x');
    const Json orders = Json::array({Json{{"id", "w1"}, {"title", title}, {"status", "open"}},
                                     Json{{"id", "w2"}, {"title", "Byt filter"}, {"status", "open"}}});
    backend.route("GET", "/api/workorders",
                  [&orders](const test::ReceivedRequest&) { return test::Reply::json(orders); });
    backend.route("GET", "/text", [](const test::ReceivedRequest&) {
        return test::Reply::raw(QByteArray(1'000'000, 'e'), "text/plain", 500);
    });
    const auto client = ApiClient::create({.baseUrl = backend.baseUrl()});

    // Fifty megabytes cross the loopback slowly on a loaded or instrumented build.
    const Json read =
        awaitResult(client->fetch(ApiRequest{.path = "/api/workorders"}), std::chrono::minutes(2)).data;
    EXPECT_EQ(read, orders);
    try {
        awaitResult(client->fetch(ApiRequest{.path = "/text"}));
        FAIL() << "no error";
    } catch (const ApiError& error) {
        ASSERT_TRUE(error.response());
        EXPECT_EQ(error.response()->data.get<std::string>(), std::string(1'000'000, 'e'));
    }
}

} // namespace
} // namespace vemlok
