#include "answer_dropping_proxy.h"
#include "await.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/write_outcome.h"
#include "fake_backend/fake_backend.h"

#include <QBuffer>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

// Each method of a write, with each kind of body and without one.
struct WriteCase {
    const char* name;
    QByteArray method;
    ApiBody body;
};

std::vector<WriteCase> writeCases() {
    return {{"Post", "POST", Json{{"title", "Byt lampa"}}},
            {"Put", "PUT", Json{{"title", "Byt lampa"}}},
            {"Patch", "PATCH", Json{{"status", "in_progress"}}},
            {"Upload", "POST",
             MultipartBody{{.name = "companyId", .data = "c1"},
                           {.name = "file",
                            .data = QByteArray(200'000, 'x'),
                            .fileName = "foto.jpg",
                            .contentType = "image/jpeg"}}},
            {"PostWithoutBody", "POST", std::monostate()},
            {"Delete", "DELETE", std::monostate()}};
}

class WriteOnceTest : public ::testing::TestWithParam<WriteCase> {
protected:
    void SetUp() override {
        const QString method = QString::fromLatin1(GetParam().method);
        backend.route(method, "/api/records", [this](const test::ReceivedRequest&) {
            ++acted;
            return test::Reply::json(Json{{"id", "r1"}}, 201);
        });
    }

    // Sends the case's write through the client and gives its failure; none when it succeeded.
    std::optional<ApiError> send(const QString& baseUrl,
                                 std::optional<Clock::Duration> receiveTimeout = std::nullopt) {
        const auto client = ApiClient::create({.baseUrl = baseUrl, .receiveTimeout = receiveTimeout});
        ApiRequest request{.method = GetParam().method, .path = "/api/records", .body = GetParam().body};
        try {
            test::awaitResult(client->fetch(std::move(request)), std::chrono::seconds(20));
        } catch (const ApiError& error) {
            return error;
        }
        return std::nullopt;
    }

    test::FakeBackend backend;
    std::atomic<int> acted = 0;
};

// The backend acts on the write, and the connection breaks before any byte of its answer: the HTTP
// layer must not send it a second time, and the caller learns that the outcome is unknown.
TEST_P(WriteOnceTest, AnAnswerLostBeforeItBeganIsNeverSentAgain) {
    test::AnswerDroppingProxy proxy(backend.port());
    proxy.dropAnswers(GetParam().method, "/api/records");
    const std::optional<ApiError> failure = send(proxy.baseUrl());
    ASSERT_TRUE(failure) << "a lost answer is no success";
    EXPECT_EQ(acted.load(), 1) << "sent once";
    EXPECT_EQ(backend.requestCount(), 1);
    EXPECT_TRUE(failure->reachedServer());
    EXPECT_EQ(writeFailureOf(*failure), WriteFailure::Unknown);
}

TEST_P(WriteOnceTest, AnAnswerAfterTheTimeOutIsUnknownAndSentOnce) {
    backend.addFault(QString::fromLatin1(GetParam().method), "/api/records",
                     test::Fault::delayed(std::chrono::milliseconds(2500)));
    const std::optional<ApiError> failure = send(backend.baseUrl(), std::chrono::milliseconds(1000));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), ApiErrorKind::ReceiveTimeout);
    EXPECT_EQ(writeFailureOf(*failure), WriteFailure::Unknown);
    EXPECT_TRUE(QTest::qWaitFor([&] { return acted == 1; }, 5000)) << "the backend still acts on it";
    EXPECT_EQ(backend.requestCount(), 1);
}

TEST_P(WriteOnceTest, ARefusalOrNoConnectionIsRefused) {
    backend.addFault(QString::fromLatin1(GetParam().method), "/api/records", test::Fault::withStatus(503));
    std::optional<ApiError> failure = send(backend.baseUrl());
    ASSERT_TRUE(failure);
    EXPECT_EQ(writeFailureOf(*failure), WriteFailure::Refused);
    EXPECT_EQ(acted.load(), 0);

    // A port where nothing listens: the request never left.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString nowhere = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    failure = send(nowhere);
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->reachedServer());
    EXPECT_EQ(writeFailureOf(*failure), WriteFailure::Refused);
}

TEST_P(WriteOnceTest, AnAnsweredWriteSucceeds) {
    EXPECT_FALSE(send(backend.baseUrl()));
    EXPECT_EQ(acted.load(), 1);
}

// A write without a body shows no sign of going out before its answer comes: an answer later than the connect
// limit is awaited, and one later than both limits is late, never "no connection".
TEST(WriteWithoutBodyTest, IsLateNotUnconnected) {
    test::FakeBackend backend;
    std::atomic<int> acted = 0;
    backend.route("DELETE", "/api/records/r1", [&](const test::ReceivedRequest&) {
        ++acted;
        return test::Reply::empty(204);
    });
    const auto client = ApiClient::create({.baseUrl = backend.baseUrl(),
                                           .connectTimeout = std::chrono::milliseconds(300),
                                           .receiveTimeout = std::chrono::milliseconds(2000)});
    backend.addFault("DELETE", "/api/records/r1", test::Fault::answeredLate(std::chrono::milliseconds(800)));
    EXPECT_NO_THROW(test::awaitResult(client->fetch({.method = "DELETE", .path = "/api/records/r1"})));

    backend.addFault("DELETE", "/api/records/r1", test::Fault::answeredLate(std::chrono::milliseconds(4000)));
    try {
        test::awaitResult(client->fetch({.method = "DELETE", .path = "/api/records/r1"}));
        ADD_FAILURE() << "the answer came after both limits";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.kind(), ApiErrorKind::ReceiveTimeout);
        EXPECT_EQ(writeFailureOf(error), WriteFailure::Unknown);
    }
    EXPECT_EQ(acted.load(), 2);
}

// The form goes out whole, as the server reads it.
TEST(WriteOnceUploadTest, AnUploadArrivesWhole) {
    test::FakeBackend backend;
    QByteArray received;
    QString fileName;
    backend.route("POST", "/api/files", [&](const test::ReceivedRequest& request) {
        for (const auto& part : request.parts)
            if (part.name == "file") {
                received = part.content;
                fileName = part.fileName;
            }
        return test::Reply::json(Json{{"ok", true}}, 201);
    });
    const QByteArray photo(300'000, 'p');
    const auto client = ApiClient::create({.baseUrl = backend.baseUrl()});
    test::awaitResult(client->fetch(
        {.method = "POST",
         .path = "/api/files",
         .body = MultipartBody{
             {.name = "file", .fileName = "foto \"1\".jpg", .contentType = "image/jpeg", .openBody = [photo] {
                  auto buffer = std::make_unique<QBuffer>();
                  buffer->setData(photo);
                  buffer->open(QIODevice::ReadOnly);
                  return std::unique_ptr<QIODevice>(std::move(buffer));
              }}}}));
    EXPECT_EQ(received, photo);
    EXPECT_EQ(fileName, "foto %221%22.jpg");
}

INSTANTIATE_TEST_SUITE_P(EachMethod, WriteOnceTest, ::testing::ValuesIn(writeCases()),
                         [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

} // namespace
} // namespace vemlok
