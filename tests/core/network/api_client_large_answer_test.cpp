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

} // namespace
} // namespace vemlok
