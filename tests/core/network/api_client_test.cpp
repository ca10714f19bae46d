#include "await.h"
#include "core/async/task.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/api_interceptor.h"
#include "fake_backend/fake_backend.h"
#include "test_clock.h"
#include "wait_until.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using namespace std::chrono_literals;
using test::Fault;
using test::ReceivedRequest;
using test::Reply;
using Json = nlohmann::ordered_json;

bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s) {
    const QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(2);
    }
    return true;
}

ApiError failureOf(Task<ApiResponse> task) {
    try {
        test::awaitResult(std::move(task));
    } catch (const ApiError& error) {
        return error;
    }
    throw std::logic_error("the request did not fail");
}

// A self-signed certificate for "localhost", made for this test only.
constexpr char selfSignedKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgUvEAqjfk+v0g2asb
XY8ylfrrdx65Tw9KqtVWsy2LGrWhRANCAASXqS91JklXQecNNjB5iQPqaIG2Kh0P
ko1c6KHDHSVbENzojS0tD4a2NEZJJocpTa18AUJiWhG4ZS/7v1YBEdeE
-----END PRIVATE KEY-----
)";
constexpr char selfSignedCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBfjCCASWgAwIBAgIUXEwmBQznuhg1fu1u6eIC9cArfDkwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJbG9jYWxob3N0MCAXDTI2MTIxNDEzNDMyOVoYDzIxMjYxMTIw
MTM0MzI5WjAUMRIwEAYDVQQDDAlsb2NhbGhvc3QwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAASXqS91JklXQecNNjB5iQPqaIG2Kh0Pko1c6KHDHSVbENzojS0tD4a2
NEZJJocpTa18AUJiWhG4ZS/7v1YBEdeEo1MwUTAdBgNVHQ4EFgQU/QIUlJN23MAc
NDnEy8KjtWJEJIIwHwYDVR0jBBgwFoAU/QIUlJN23MAcNDnEy8KjtWJEJIIwDwYD
VR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNHADBEAiBNVA90q7/fSWidh1Cvv8c7
AoUmxGJW4wOZ+f/nFe60SAIgYF31aTBW6CeePDkOZuIl9Bmo0mMDAKqJ4jfgRxPy
iok=
-----END CERTIFICATE-----
)";

// A server on the test's own thread for what the fake backend cannot do: never answering the TLS
// handshake, presenting a self-signed certificate, or answering with a fixed raw head.
class RawServer final {
public:
    enum class Mode { Silent, SelfSigned, CannedAnswer };

    explicit RawServer(Mode mode, QByteArray answer = {}) {
        if (mode == Mode::SelfSigned) {
            auto* tls = new QSslServer;
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificate(QSslCertificate(selfSignedCertificate));
            configuration.setPrivateKey(QSslKey(selfSignedKey, QSsl::Ec));
            tls->setSslConfiguration(configuration);
            m_server.reset(tls);
        } else {
            m_server = std::make_unique<QTcpServer>();
        }
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, [this, mode, answer] {
            while (QTcpSocket* socket = m_server->nextPendingConnection())
                if (mode == Mode::CannedAnswer)
                    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, answer] {
                        if (socket->readAll().contains("\r\n\r\n"))
                            socket->write(answer);
                    });
        });
        m_server->listen(QHostAddress::LocalHost);
    }

    QString url(const QString& scheme) const {
        return QStringLiteral("%1://localhost:%2").arg(scheme).arg(m_server->serverPort());
    }

private:
    std::unique_ptr<QTcpServer> m_server;
};

class ApiClientTest : public ::testing::Test {
protected:
    std::shared_ptr<ApiClient> makeClient(ApiClientOptions options = {}) {
        if (options.baseUrl.isEmpty())
            options.baseUrl = backend.baseUrl();
        return ApiClient::create(std::move(options));
    }

    test::FakeBackend backend;
};

TEST_F(ApiClientTest, SendsJsonWithQueryAndHeadersAndDecodesTheAnswer) {
    backend.route("POST", "/api/things", [](const ReceivedRequest& request) {
        return Reply::json({{"received", request.json()}}, 201);
    });
    auto client = makeClient({.headers = {{"Accept", "application/json"}, {"X-Client", "default"}}});

    const ApiResponse response = test::awaitResult(client->fetch({
        .method = "POST",
        .path = QStringLiteral("/api/things"),
        .query = {{QStringLiteral("companyId"), QStringLiteral("a+b &c=d")}},
        .headers = {{"x-client", "own"}},
        .body = Json{{"name", "Åsa"}, {"tags", {"x"}}},
        .extras = {{QStringLiteral("note"), 7}},
    }));

    EXPECT_EQ(response.statusCode, 201);
    EXPECT_EQ(response.data, (Json{{"received", {{"name", "Åsa"}, {"tags", {"x"}}}}}));
    EXPECT_EQ(response.request.extras.value(QStringLiteral("note")), 7);
    const auto sent = backend.requests().at(0);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/api/things");
    EXPECT_EQ(sent.queryValue(QStringLiteral("companyId")), QStringLiteral("a+b &c=d"));
    EXPECT_EQ(sent.header("Accept"), "application/json");
    EXPECT_EQ(sent.header("X-Client"), "own");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
}

TEST_F(ApiClientTest, AnswersAreDecodedAndOnlySuccessStatusesSucceed) {
    struct Case {
        const char* name;
        Reply reply;
        int status;
        Json data;
        bool fails;
    };
    const Case cases[] = {
        {"json object", Reply::json({{"a", 1}}), 200, Json{{"a", 1}}, false},
        {"json list", Reply::json(Json::array({1, "x"})), 200, Json::array({1, "x"}), false},
        {"empty body", Reply::empty(204), 204, nullptr, false},
        {"text body", Reply::raw("plain words", "text/plain"), 200, "plain words", false},
        {"broken json kept as text", Reply::raw(R"({"a": )", "application/json"), 200, R"({"a": )", false},
        {"not found", Reply::json({{"message", "gone"}}, 404), 404, Json{{"message", "gone"}}, true},
        {"server error", Reply::json({{"message", "boom"}}, 500), 500, Json{{"message", "boom"}}, true},
        {"unauthorised", Reply::empty(401), 401, nullptr, true},
    };
    auto client = makeClient();
    // Left undecoded, a success keeps its bytes as they came; a failure is decoded all the same.
    for (const bool decode : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (decode ? "" : ", undecoded"));
            backend.route("GET", "/api/answer", [reply = c.reply](const ReceivedRequest&) { return reply; });
            ApiRequest request{.path = QStringLiteral("/api/answer")};
            request.decodeAnswer = decode;
            auto task = client->fetch(std::move(request));
            if (!c.fails) {
                const ApiResponse response = test::awaitResult(std::move(task));
                EXPECT_EQ(response.statusCode, c.status);
                EXPECT_EQ(response.data, decode ? c.data : Json(nullptr));
                EXPECT_EQ(response.body, decode ? QByteArray() : c.reply.body);
                continue;
            }
            const ApiError error = failureOf(std::move(task));
            EXPECT_EQ(error.kind(), ApiErrorKind::BadResponse);
            EXPECT_EQ(error.statusCode(), c.status);
            ASSERT_TRUE(error.response());
            EXPECT_EQ(error.response()->data, c.data);
            EXPECT_EQ(error.description(),
                      QStringLiteral("servern svarade med ett fel (status %1)").arg(c.status));
            EXPECT_EQ(QString::fromUtf8(error.what()),
                      QStringLiteral("bad response: status %1").arg(c.status));
        }
}

TEST_F(ApiClientTest, OurReceiveTimerAbortsAsReceiveTimeoutNotAsCancelled) {
    test::TestClock clock;
    backend.addFault("GET", "/api/slow", Fault::delayed(60s));
    auto client = makeClient({.receiveTimeout = 2s});

    auto task = client->fetch({.path = QStringLiteral("/api/slow")});
    // The receive time starts once the request is out.
    ASSERT_TRUE(spinUntil([&] { return clock.pendingTimers() == 1; }));
    clock.advance(1999ms);
    EXPECT_FALSE(task.isReady());
    clock.advance(1ms);

    const ApiError error = failureOf(std::move(task));
    EXPECT_EQ(error.kind(), ApiErrorKind::ReceiveTimeout);
    EXPECT_FALSE(error.response());
}

TEST_F(ApiClientTest, OurConnectTimerAbortsAsConnectionTimeout) {
    test::TestClock clock;
    RawServer silent(RawServer::Mode::Silent); // accepts, but never completes the TLS handshake
    auto client = makeClient({.baseUrl = silent.url(QStringLiteral("https")), .connectTimeout = 10s});

    auto task = client->fetch({.path = QStringLiteral("/api/x")});
    // The connection has begun once its timer runs.
    ASSERT_TRUE(test::waitUntil([&] { return clock.pendingTimers() > 0; }));
    clock.advance(9999ms);
    EXPECT_FALSE(task.isReady());
    clock.advance(1ms);

    EXPECT_EQ(failureOf(std::move(task)).kind(), ApiErrorKind::ConnectionTimeout);
}

TEST_F(ApiClientTest, TransportFailuresHaveTheirKinds) {
    backend.addFault("GET", "/api/dropped", Fault::dropConnection());
    RawServer selfSigned(RawServer::Mode::SelfSigned);
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const QString refusedUrl = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();

    struct Case {
        const char* name;
        QString url;
        ApiErrorKind kind;
    };
    const Case cases[] = {
        {"connection dropped mid-answer", backend.baseUrl() + "/api/dropped", ApiErrorKind::ConnectionError},
        {"connection refused", refusedUrl + "/api/x", ApiErrorKind::ConnectionError},
        {"certificate not trusted", selfSigned.url(QStringLiteral("https")) + "/api/x",
         ApiErrorKind::BadCertificate},
    };
    auto client = makeClient();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf(client->fetch({.path = c.url})).kind(), c.kind);
    }
}

TEST_F(ApiClientTest, ARedirectToAnotherOriginIsNotFollowed) {
    const QByteArray elsewhere = (backend.baseUrl() + QStringLiteral("/api/steal")).toUtf8();
    RawServer redirecting(RawServer::Mode::CannedAnswer,
                          "HTTP/1.1 302 Found\r\nLocation: " + elsewhere + "\r\nContent-Length: 0\r\n\r\n");
    auto client = makeClient({.baseUrl = redirecting.url(QStringLiteral("http"))});

    const ApiError error = failureOf(
        client->fetch({.path = QStringLiteral("/api/x"), .headers = {{"Authorization", "Bearer secret"}}}));

    EXPECT_EQ(error.statusCode(), 302);
    EXPECT_EQ(backend.requestCount(), 0);
}

TEST_F(ApiClientTest, APathWithADotSegmentIsRefusedBeforeAnythingIsSent) {
    backend.route("DELETE", "/api/properties/:fingerprint",
                  [](const ReceivedRequest&) { return Reply::empty(204); });
    backend.route("DELETE", "/api", [](const ReceivedRequest&) { return Reply::empty(204); });
    auto client = makeClient();
    const struct {
        const char* id;
        bool refused;
    } cases[] = {
        {"..", true},  {".", true},    {"%2e%2E", true}, {".%2E", true},
        {"%2E", true}, {"...", false}, {"..a", false},   {".hidden", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        backend.clearRequests();
        auto task = client->fetch({.method = "DELETE",
                                   .path = QStringLiteral("/api/properties/") + QString::fromUtf8(c.id),
                                   .headers = {{"Authorization", "Bearer secret"}}});
        if (c.refused) {
            EXPECT_EQ(failureOf(std::move(task)).kind(), ApiErrorKind::Unknown);
            EXPECT_EQ(backend.requestCount(), 0);
        } else {
            EXPECT_EQ(test::awaitResult(std::move(task)).statusCode, 204);
            EXPECT_EQ(backend.requests().at(0).path,
                      QStringLiteral("/api/properties/") + QString::fromUtf8(c.id));
        }
    }
    // A path segment made from an id goes through pathSegment, which leaves dots as they are.
    backend.clearRequests();
    EXPECT_THROW(test::awaitResult(client->fetch(
                     {.method = "DELETE",
                      .path = QStringLiteral("/api/properties/") + pathSegment(QStringLiteral(".."))})),
                 ApiError);
    EXPECT_EQ(backend.requestCount(), 0);
}

TEST_F(ApiClientTest, MultipartPartsArriveWithNamesTypesAndContent) {
    backend.route("POST", "/api/upload", [](const ReceivedRequest&) { return Reply::json({{"ok", true}}); });
    auto client = makeClient();

    test::awaitResult(client->fetch({
        .method = "POST",
        .path = QStringLiteral("/api/upload"),
        .body =
            MultipartBody{
                {.name = "companyId", .data = "c1"},
                {.name = "file",
                 .data = QByteArray("%PDF-1.7\0binary", 15),
                 .fileName = QStringLiteral("rapport \"2024\"\r\nX-Injected: 1.pdf"),
                 .contentType = "application/pdf"},
            },
    }));

    const auto parts = backend.requests().at(0).parts;
    ASSERT_EQ(parts.size(), 2);
    const auto byName = [&](const QString& name) {
        return *std::find_if(parts.begin(), parts.end(), [&](const auto& part) { return part.name == name; });
    };
    EXPECT_EQ(byName("companyId").content, "c1");
    const auto file = byName("file");
    EXPECT_EQ(file.content, QByteArray("%PDF-1.7\0binary", 15));
    EXPECT_EQ(file.contentType, "application/pdf");
    EXPECT_EQ(file.fileName, "rapport %222024%22%0D%0AX-Injected: 1.pdf");
}

TEST_F(ApiClientTest, AStreamedPartArrivesWholeAndItsOpenerCanFailTheRequest) {
    backend.route("POST", "/api/upload", [](const ReceivedRequest&) { return Reply::json({{"ok", true}}); });
    auto client = makeClient();
    QByteArray content(3 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 31 % 251);
    const auto streamed = [](std::function<std::unique_ptr<QIODevice>()> open) {
        return ApiRequest{
            .method = "POST",
            .path = QStringLiteral("/api/upload"),
            .body = MultipartBody{{.name = "file", .fileName = "a.bin", .openBody = std::move(open)}}};
    };

    test::awaitResult(client->fetch(streamed([&content] {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(content);
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    })));
    ASSERT_EQ(backend.requestCount(), 1);
    EXPECT_TRUE(backend.requests().at(0).parts.at(0).content == content);

    EXPECT_THROW(test::awaitResult(client->fetch(streamed(
                     []() -> std::unique_ptr<QIODevice> { throw std::runtime_error("unreadable"); }))),
                 std::runtime_error);
    EXPECT_EQ(backend.requestCount(), 1);
}

// Records what it saw in a shared log and decides as it was told.
class ScriptedInterceptor final : public ApiInterceptor {
public:
    enum class Decision { Next, Resolve, Reject, ResendElsewhere };

    ScriptedInterceptor(QString name, QStringList& log, Decision onRequest = Decision::Next,
                        Decision onError = Decision::Next)
        : m_name(std::move(name))
        , m_log(log)
        , m_onRequest(onRequest)
        , m_onError(onError) {}

    Task<Intercepted<ApiRequest>> onRequest(ApiRequest request, ApiClient&) override {
        m_log.append(m_name + ":request");
        if (m_onRequest == Decision::Resolve)
            return makeReadyTask(Intercepted<ApiRequest>::resolve(
                {.statusCode = 299, .data = "from " + m_name.toStdString()}));
        if (m_onRequest == Decision::Reject)
            return makeReadyTask(Intercepted<ApiRequest>::reject(ApiError(
                ApiErrorKind::Cancelled, std::move(request), QStringLiteral("stopped by ") + m_name)));
        return makeReadyTask(Intercepted<ApiRequest>::next(std::move(request)));
    }

    Task<Intercepted<ApiResponse>> onResponse(ApiResponse response, ApiClient&) override {
        m_log.append(m_name + ":response");
        return makeReadyTask(Intercepted<ApiResponse>::next(std::move(response)));
    }

    Task<Intercepted<ApiError>> onError(ApiError error, ApiClient& client) override {
        m_log.append(m_name + ":error");
        if (m_onError != Decision::ResendElsewhere)
            co_return Intercepted<ApiError>::next(std::move(error));
        ApiRequest again = error.request();
        again.path = QStringLiteral("/api/fallback");
        again.extras.insert(QStringLiteral("resent"), true);
        ApiResponse response = co_await client.fetch(std::move(again));
        co_return Intercepted<ApiError>::resolve(std::move(response));
    }

private:
    QString m_name;
    QStringList& m_log;
    Decision m_onRequest;
    Decision m_onError;
};

TEST_F(ApiClientTest, InterceptorsRunInOrderAndMayPassResolveRejectOrResend) {
    using Decision = ScriptedInterceptor::Decision;
    backend.route("GET", "/api/ok", [](const ReceivedRequest&) { return Reply::json({{"from", "ok"}}); });
    backend.route("GET", "/api/fallback", [](const ReceivedRequest&) {
        return Reply::json({{"from", "fallback"}});
    });
    backend.route("GET", "/api/failing", [](const ReceivedRequest&) { return Reply::empty(500); });

    struct Case {
        const char* name;
        const char* path;
        Decision firstOnRequest;
        Decision firstOnError;
        QStringList expectedLog;
        Json expectedData; // null: the call fails
        qsizetype expectedRequests;
    };
    const Case cases[] = {
        {"both pass an answer",
         "/api/ok",
         Decision::Next,
         Decision::Next,
         {"A:request", "B:request", "A:response", "B:response"},
         Json{{"from", "ok"}},
         1},
        {"both pass an error",
         "/api/failing",
         Decision::Next,
         Decision::Next,
         {"A:request", "B:request", "A:error", "B:error"},
         nullptr,
         1},
        {"first resolves the request",
         "/api/ok",
         Decision::Resolve,
         Decision::Next,
         {"A:request"},
         "from A",
         0},
        {"first rejects the request", "/api/ok", Decision::Reject, Decision::Next, {"A:request"}, nullptr, 0},
        {"first resends a failed request",
         "/api/failing",
         Decision::Next,
         Decision::ResendElsewhere,
         {"A:request", "B:request", "A:error", "A:request", "B:request", "A:response", "B:response"},
         Json{{"from", "fallback"}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        QStringList log;
        auto client = makeClient();
        client->addInterceptor(
            std::make_shared<ScriptedInterceptor>("A", log, c.firstOnRequest, c.firstOnError));
        client->addInterceptor(std::make_shared<ScriptedInterceptor>("B", log));

        auto task = client->fetch({.path = QString::fromLatin1(c.path)});
        if (c.expectedData.is_null()) {
            failureOf(std::move(task));
        } else {
            const ApiResponse response = test::awaitResult(std::move(task));
            EXPECT_EQ(response.data, c.expectedData);
        }
        EXPECT_EQ(log, c.expectedLog);
        EXPECT_EQ(backend.requestCount(), c.expectedRequests);
    }
}

} // namespace
} // namespace vemlok
