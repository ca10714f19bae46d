/*
 * Runs a FakeBackend and talks to it over HTTP through a QNetworkAccessManager, as a client would.
 * A test registers routes and faults first, then sends requests; a matching fault is used up
 * before the route's handler gets to answer. The fixture's helpers wait for each reply and reduce
 * it to an Answer, while the backend's own log shows what arrived. Further tests cover a port in
 * use, a stop during a delay, route precedence and the state that routes share.
 */
#include "await.h"
#include "core/async/network_reply.h"
#include "fake_backend/accounts_state.h"
#include "fake_backend/fake_backend.h"

#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace std::chrono_literals;
using nlohmann::ordered_json;

namespace vemlok::test {
namespace {

// A copy of what the tests read from a reply, since the reply itself is scheduled for deletion.
// The status is 0 when no HTTP status arrived, because an unset attribute converts to 0.
struct Answer {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
};

// Takes over the reply: it waits for the end, copies the error, status and body, then schedules
// the deletion. The caller must not use the pointer afterwards.
Answer finish(QNetworkReply* reply) {
    awaitResult(awaitFinished(reply));
    Answer answer{reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                  reply->readAll()};
    reply->deleteLater();
    return answer;
}

// Echoes the request path, so a test can tell the route's own answer from a fault's body.
Reply okReply(const ReceivedRequest& request) {
    return Reply::json({{"path", request.path.toStdString()}});
}

class FakeBackendTest : public ::testing::Test {
protected:
    // Returns without waiting, so a test can have several requests under way. The caller hands the
    // reply to finish.
    QNetworkReply* send(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body = {}) {
        QNetworkRequest request(QUrl(backend.baseUrl() + pathAndQuery));
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        return network.sendCustomRequest(request, method, body);
    }

    Answer call(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body = {}) {
        return finish(send(method, pathAndQuery, body));
    }

    // Declared before the network manager and so destroyed after it: the client and its remaining
    // replies go first, while the server still exists.
    FakeBackend backend;
    QNetworkAccessManager network;
};

using FakeBackendFaults = FakeBackendTest;

TEST_F(FakeBackendFaults, ScriptedFaultsComeInOrderThenTheRouteAnswers) {
    backend.route("GET", "/api/things", okReply);
    // The count makes this fault answer requests 1 and 2. The malformed body takes request 3, and
    // request 4 reaches okReply.
    backend.addFault("GET", "/api/things", Fault::withStatus(503, R"({"message":"busy"})"), 2);
    backend.addFault("GET", "/api/things", Fault::malformedBody());

    for (int i = 0; i < 2; ++i) {
        const Answer unavailable = call("GET", "/api/things");
        EXPECT_EQ(unavailable.status, 503);
        EXPECT_EQ(unavailable.body, R"({"message":"busy"})");
    }
    const Answer malformed = call("GET", "/api/things");
    // The transport succeeds and the status is 200, so the fault shows up when the body is parsed.
    EXPECT_EQ(malformed.error, QNetworkReply::NoError);
    EXPECT_EQ(malformed.status, 200);
    EXPECT_FALSE(ordered_json::accept(malformed.body.toStdString()));

    const Answer normal = call("GET", "/api/things");
    EXPECT_EQ(normal.status, 200);
    EXPECT_EQ(ordered_json::parse(normal.body.toStdString()), ordered_json({{"path", "/api/things"}}));
}

// One fault, one request, and whether the two meet.
struct FaultMatchCase {
    const char* name;
    const char* faultMethod;
    const char* faultPattern;
    const char* requestMethod;
    const char* requestPath;
    bool faulted;
};

// A failing case names itself in the test output.
void PrintTo(const FaultMatchCase& c, std::ostream* out) {
    *out << c.name;
}

class FakeBackendFaultMatching : public FakeBackendTest,
                                 public ::testing::WithParamInterface<FaultMatchCase> {};

TEST_P(FakeBackendFaultMatching, FaultMeetsOnlyRequestsOfItsMethodAndPattern) {
    const FaultMatchCase& c = GetParam();
    // Both methods have both routes, so a request that the fault misses gets 200 rather than 404.
    for (const char* method : {"GET", "DELETE"}) {
        backend.route(method, "/api/users", okReply);
        backend.route(method, "/api/users/:id", okReply);
    }
    backend.addFault(c.faultMethod, c.faultPattern, Fault::withStatus(418));

    EXPECT_EQ(call(c.requestMethod, c.requestPath).status, c.faulted ? 418 : 200);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FakeBackendFaultMatching,
    ::testing::Values(
        FaultMatchCase{"PatternMatchesSegment", "GET", "/api/users/:id", "GET", "/api/users/7", true},
        FaultMatchCase{"LiteralPath", "DELETE", "/api/users/7", "DELETE", "/api/users/7", true},
        FaultMatchCase{"QueryIsNotPartOfThePath", "GET", "/api/users", "GET", "/api/users?companyId=c1",
                       true},
        FaultMatchCase{"OtherMethod", "DELETE", "/api/users/:id", "GET", "/api/users/7", false},
        FaultMatchCase{"OtherLiteral", "GET", "/api/users/8", "GET", "/api/users/7", false},
        FaultMatchCase{"PatternNeedsItsSegment", "GET", "/api/users/:id", "GET", "/api/users", false}),
    [](const ::testing::TestParamInfo<FaultMatchCase>& info) { return std::string(info.param.name); });

TEST_F(FakeBackendFaults, DelayedAnswerDoesNotHoldBackOtherRequests) {
    backend.route("GET", "/slow", okReply);
    backend.route("GET", "/fast", okReply);
    backend.addFault("GET", "/slow", Fault::delayed(300ms));

    QElapsedTimer elapsed;
    // Started before the send, so the measured time covers the whole delay and 300 ms is a true
    // lower bound.
    elapsed.start();
    QNetworkReply* slow = send("GET", "/slow");
    // Makes sure the slow request has arrived and its delay has begun before the fast one is sent.
    // Otherwise the fast answer would prove nothing about waiting.
    ASSERT_TRUE(backend.waitForRequests(1));

    EXPECT_EQ(call("GET", "/fast").status, 200);
    EXPECT_FALSE(slow->isFinished());

    const Answer delayed = finish(slow);
    EXPECT_GE(elapsed.elapsed(), 300);
    EXPECT_EQ(delayed.status, 200);
    EXPECT_EQ(ordered_json::parse(delayed.body.toStdString()), ordered_json({{"path", "/slow"}}));
}

TEST_F(FakeBackendFaults, DroppedConnectionIsANetworkErrorForTheClient) {
    backend.route("GET", "/api/things", okReply);
    backend.addFault("GET", "/api/things", Fault::dropConnection());

    const Answer dropped = call("GET", "/api/things");
    EXPECT_EQ(dropped.error, QNetworkReply::RemoteHostClosedError);
    EXPECT_TRUE(dropped.body.isEmpty());
    // The client did not quietly send the request again.
    EXPECT_EQ(backend.requestCount(), 1);

    // The fault was used up by the first request, so the route answers the second one.
    EXPECT_EQ(call("GET", "/api/things").status, 200);
}

TEST(FakeBackendLifetime, PortInUseIsRefused) {
    // Must stay alive while the second backend is constructed, since it holds the port.
    const FakeBackend first;
    EXPECT_THROW(FakeBackend{first.port()}, std::runtime_error);
}

TEST(FakeBackendLifetime, StopsWithoutWaitingForAScriptedDelay) {
    auto backend = std::make_unique<FakeBackend>();
    backend->route("GET", "/slow", okReply);
    // The delay is far above the 5 second limit below, so a stop that waited for it would fail
    // clearly.
    backend->addFault("GET", "/slow", Fault::delayed(60s));
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(backend->baseUrl() + "/slow")));
    // The request has to be inside the delay when the backend goes; stopping earlier would test a
    // refused connection instead.
    ASSERT_TRUE(backend->waitForRequests(1));

    QElapsedTimer stopping;
    stopping.start();
    backend.reset();
    EXPECT_LT(stopping.elapsed(), 5000);

    // The pending request is answered with 503 as the backend stops, not left hanging, and the
    // client can still read that after the backend is gone.
    EXPECT_EQ(finish(reply).status, 503);
}

using FakeBackendRequestLog = FakeBackendTest;

TEST_F(FakeBackendRequestLog, KeepsWhatTheClientSent) {
    // The query is percent-encoded and repeats "tag". The log is expected to hold it decoded,
    // "c%201" as "c 1", with both tags in the order sent.
    QNetworkRequest request(
        QUrl(backend.baseUrl() + "/api/things?companyId=c%201&tag=a&tag=b&ort=G%C3%B6teborg"));
    request.setRawHeader("Authorization", "Bearer token-1");
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    finish(network.post(request, R"({"name":"Åsa","count":2})"));

    const QList<ReceivedRequest> log = backend.requests();
    ASSERT_EQ(log.size(), 1);
    const ReceivedRequest& received = log.front();
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.path, "/api/things");
    const QList<std::pair<QString, QString>> query{
        {"companyId", "c 1"}, {"tag", "a"}, {"tag", "b"}, {"ort", "Göteborg"}};
    EXPECT_EQ(received.query, query);
    // Sent as "Authorization" and looked up in lower case: header names are matched without regard
    // to case.
    EXPECT_EQ(received.header("authorization"), "Bearer token-1");
    EXPECT_EQ(received.header("Content-Type"), "application/json");
    EXPECT_EQ(received.json(), ordered_json({{"name", "Åsa"}, {"count", 2}}));

    backend.clearRequests();
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(FakeBackendRequestLog, KeepsThePartsOfAMultipartBody) {
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentTypeHeader, "application/pdf");
    file.setHeader(QNetworkRequest::ContentDispositionHeader,
                   R"(form-data; name="file"; filename="ovk.pdf")");
    file.setBody("%PDF-1.4 bytes");
    multipart->append(file);
    QNetworkReply* reply =
        network.post(QNetworkRequest(QUrl(backend.baseUrl() + "/api/zevivov/attachments/upload")), multipart);
    // The manager does not take ownership of the multipart, which must live until it has been
    // sent. As a child of the reply it is deleted together with it.
    multipart->setParent(reply);
    finish(reply);

    // An empty log yields a default request here, so the size check below fails instead of an
    // index going out of range.
    const ReceivedRequest received = backend.requests().value(0);
    EXPECT_TRUE(received.body.isEmpty());
    ASSERT_EQ(received.parts.size(), 1);
    EXPECT_EQ(received.parts[0].name, "file");
    EXPECT_EQ(received.parts[0].fileName, "ovk.pdf");
    EXPECT_EQ(received.parts[0].contentType, "application/pdf");
    EXPECT_EQ(received.parts[0].content, "%PDF-1.4 bytes");
}

using FakeBackendRouting = FakeBackendTest;

TEST_F(FakeBackendRouting, HandlerReadsPathParametersQueryAndBody) {
    // The path parameter arrives decoded, "u%2042" as "u 42", and the last argument of Reply::json
    // sets the status to 201.
    backend.route("PATCH", "/api/users/:id", [](const ReceivedRequest& request) {
        return Reply::json({{"id", request.pathParams.value("id").toStdString()},
                            {"companyId", request.queryValue("companyId").value_or("-").toStdString()},
                            {"email", request.json().at("email")}},
                           201);
    });

    const Answer answer = call("PATCH", "/api/users/u%2042?companyId=c1", R"({"email":"a@example.se"})");
    EXPECT_EQ(answer.status, 201);
    EXPECT_EQ(ordered_json::parse(answer.body.toStdString()),
              ordered_json({{"id", "u 42"}, {"companyId", "c1"}, {"email", "a@example.se"}}));
}

TEST_F(FakeBackendRouting, MoreSpecificRouteAnswersWhateverTheOrder) {
    // "/api/rules/all" fits both patterns; the differing statuses, 204 and 202, tell which handler
    // answered.
    backend.route("DELETE", "/api/rules/all", [](const ReceivedRequest&) { return Reply::empty(204); });
    backend.route("DELETE", "/api/rules/:id", [](const ReceivedRequest&) { return Reply::empty(202); });

    EXPECT_EQ(call("DELETE", "/api/rules/all").status, 204);
    EXPECT_EQ(call("DELETE", "/api/rules/r1").status, 202);
}

TEST_F(FakeBackendRouting, RouteAddedAgainReplacesTheEarlierOne) {
    backend.route("GET", "/api/things", [](const ReceivedRequest&) { return Reply::empty(204); });
    backend.route("GET", "/api/things", [](const ReceivedRequest&) { return Reply::empty(202); });

    EXPECT_EQ(call("GET", "/api/things").status, 202);
}

TEST_F(FakeBackendRouting, UnknownPathIs404AndFailingHandlerIs500) {
    backend.route("POST", "/api/things", [](const ReceivedRequest& request) {
        return Reply::json(request.json()); // the body below is not JSON
    });

    // The path is known for POST alone, and a GET to it counts as unknown.
    EXPECT_EQ(call("GET", "/api/things").status, 404);
    EXPECT_EQ(call("POST", "/api/things", "not json").status, 500);
}

TEST(FakeBackendState, AccountsStateIsSharedAndFindsAccountsByEmail) {
    FakeBackend backend;
    auto& accounts = backend.state<AccountsState>();
    // Compares addresses: asking again must give the same object, or routes and tests would see
    // different accounts.
    ASSERT_EQ(&accounts, &backend.state<AccountsState>());

    const Company company = accounts.addCompany({.name = "Demo Fastigheter AB"});
    const Account anna = accounts.addAccount(
        {.email = "anna@example.se", .password = "secret", .roleName = "admin", .companyId = company.id});
    // No user id is given for either account; the state assigns them, and they must differ.
    const Account erik = accounts.addAccount({.email = "erik@example.se", .companyId = company.id});

    EXPECT_FALSE(company.id.isEmpty());
    EXPECT_NE(anna.userId, erik.userId);
    EXPECT_EQ(accounts.accountByEmail("Anna@Example.se")->userId, anna.userId);
    EXPECT_EQ(accounts.company(company.id)->name, "Demo Fastigheter AB");
    EXPECT_THROW(accounts.addAccount({.email = "ERIK@example.se"}), std::invalid_argument);
}

} // namespace
} // namespace vemlok::test
