/*
 * Sends creates, changes and removals through WritePath to a fake HTTP backend and checks what
 * becomes of each when its answer is lost, late, refused or never given. A test first plants a
 * fault or a record, then sends a write through the fixture, then looks at the answer or
 * exception, the records held and the number of requests. Records and requests are checked apart
 * because a lost answer can leave a stored record behind, and a needless second send may show only
 * in the count.
 */
#include "core/network/api_client.h"
#include "fake_backend/fake_backend.h"
#include "shared/services/network/write_path.h"
#include "shared/services/network/write_recognisers.h"
#include "test_clock.h"
#include "wait_until.h"

#include <QMutex>
#include <QTcpServer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

// A collection whose records carry an id of the client's, as a backend keeps it: a second create of an id
// it holds is a conflict.
class Items {
public:
    // The handlers capture this and share m_items with the test body, so each one holds the lock
    // while it touches the list.
    explicit Items(test::FakeBackend& backend) {
        backend.route("POST", "/api/items", [this](const test::ReceivedRequest& request) {
            const Json item = request.json();
            QMutexLocker lock(&m_mutex);
            for (const Json& held : m_items)
                if (held["id"] == item["id"])
                    return test::Reply::json({{"error", "exists"}}, 409);
            m_items.push_back(item);
            return test::Reply::json(item, 201);
        });
        backend.route("GET", "/api/items", [this](const test::ReceivedRequest&) {
            QMutexLocker lock(&m_mutex);
            return test::Reply::json(m_items);
        });
        backend.route("PATCH", "/api/items/:id", [this](const test::ReceivedRequest& request) {
            QMutexLocker lock(&m_mutex);
            for (Json& held : m_items)
                if (held["id"] == request.pathParams.value("id").toStdString()) {
                    // The merge goes key by key, so a body with only a title leaves the id in
                    // place and the record can still be found by it.
                    held.update(request.json());
                    return test::Reply::json(held);
                }
            return test::Reply::json({{"error", "not found"}}, 404);
        });
        backend.route("DELETE", "/api/items/:id", [this](const test::ReceivedRequest& request) {
            QMutexLocker lock(&m_mutex);
            for (auto it = m_items.begin(); it != m_items.end(); ++it)
                if ((*it)["id"] == request.pathParams.value("id").toStdString()) {
                    m_items.erase(it);
                    return test::Reply::empty(204);
                }
            return test::Reply::json({{"error", "not found"}}, 404);
        });
    }

    void add(Json item) {
        QMutexLocker lock(&m_mutex);
        m_items.push_back(std::move(item));
    }
    // Returns a copy made under the lock, so the caller can compare it without holding the mutex.
    Json all() const {
        QMutexLocker lock(&m_mutex);
        return m_items;
    }

private:
    mutable QMutex m_mutex;
    // Starts as an array because a default Json is null, and an empty collection would then be
    // listed as null instead of [].
    Json m_items = Json::array();
};

// A create in doubt is looked up in the listing of the whole collection. Id and title both count:
// with i1 "Byt lampa" held, the same pair is taken as done, while i1 "Byt fönster" stays a 409.
const WriteKind itemCreate{QStringLiteral("itemCreate"), "POST",
                           recogniseCreate(listedBy([](const ApiRequest&) {
                                               return ApiRequest{.path = QStringLiteral("/api/items")};
                                           }),
                                           {QStringLiteral("id")}, {QStringLiteral("title")})};
// No recogniser is given here or for the removal, so a lost answer is met by sending the write
// again.
const WriteKind itemChange{QStringLiteral("itemChange"), "PATCH", {}};
const WriteKind itemRemove{QStringLiteral("itemRemove"), "DELETE", {}};

class WritePathTest : public ::testing::Test {
protected:
    // WritePath is built from the current client on each call, so a test may swap client
    // beforehand. The temporary lives until the full expression ends, which covers the wait.
    ApiResponse send(const WriteKind& kind, ApiRequest request) {
        return test::awaitAdvancing(clock, WritePath(client).send(kind, std::move(request)));
    }
    ApiResponse create(Json item) {
        return send(itemCreate, {.path = QStringLiteral("/api/items"), .body = item});
    }

    // Faulted requests count too: a dropped POST and its repeat make 2.
    qsizetype sent(const QString& method) const {
        qsizetype count = 0;
        for (const auto& request : backend.requests())
            count += request.method == method ? 1 : 0;
        return count;
    }

    test::TestClock clock;
    test::FakeBackend backend;
    // Must come after backend, on which its constructor registers routes; client needs backend's
    // base URL in the same way.
    Items items{backend};
    std::shared_ptr<ApiClient> client = ApiClient::create({.baseUrl = backend.baseUrl(),
                                                           .connectTimeout = std::chrono::seconds(10),
                                                           .receiveTimeout = std::chrono::seconds(20)});
    const Json item{{"id", "i1"}, {"title", "Byt lampa"}};
};

TEST_F(WritePathTest, ACreateWhoseAnswerWasLostIsFoundAndDone) {
    backend.addFault("POST", "/api/items", test::Fault::answerLost());
    const ApiResponse response = create(item);
    EXPECT_EQ(response.data, item) << "the record read back stands for the lost answer";
    EXPECT_EQ(items.all().size(), 1u);
    EXPECT_EQ(sent("POST"), 1) << "found, so never sent again";
}

TEST_F(WritePathTest, ACreateAnsweredAfterTheReceiveLimitIsFoundAndDone) {
    backend.addFault("POST", "/api/items", test::Fault::answeredLate(std::chrono::seconds(2)));
    EXPECT_EQ(create(item).data, item);
    EXPECT_EQ(items.all().size(), 1u);
    EXPECT_EQ(sent("POST"), 1);
}

TEST_F(WritePathTest, ACreateThatNeverArrivedIsSentAgainWithTheSameIdentity) {
    // The dropped POST stores nothing, so the listing does not show the record and a second POST
    // cannot make a duplicate.
    backend.addFault("POST", "/api/items", test::Fault::dropConnection());
    EXPECT_EQ(create(item).data, item);
    EXPECT_EQ(items.all(), Json::array({item}));
    const auto requests = backend.requests();
    // Fatal, so the loop below cannot pass merely because it met no POST.
    ASSERT_EQ(sent("POST"), 2);
    for (const auto& request : requests) {
        if (request.method == QLatin1String("POST")) {
            EXPECT_EQ(request.json()["id"], "i1") << "one identity for every try";
        }
    }
}

// A conflict is resolved by reading: this very record (an earlier try) is done; another is never overwritten.
TEST_F(WritePathTest, AConflictIsDoneOnlyWhenTheHolderIsThisWrite) {
    // Put in directly, past the POST route, so the very first create meets a 409.
    items.add(item);
    EXPECT_EQ(create(item).data, item);

    const Json other{{"id", "i1"}, {"title", "Byt fönster"}};
    try {
        create(other);
        // Non-fatal, so the checks after the catch still run and show whether the held record was
        // changed.
        ADD_FAILURE() << "another record holds the id";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.statusCode(), 409);
    }
    EXPECT_EQ(items.all(), Json::array({item})) << "nothing overwritten";
    EXPECT_EQ(sent("PATCH"), 0);
}

TEST_F(WritePathTest, AnAnswerLostWhileTheRecordCannotBeReadEitherIsUnknown) {
    backend.addFault("POST", "/api/items", test::Fault::answerLost());
    backend.addFault("GET", "/api/items", test::Fault::withStatus(503), 3);
    EXPECT_THROW(create(item), WriteOutcomeUnknown);
    // The record was in fact stored, which is why the caller gets WriteOutcomeUnknown and not a
    // plain failure.
    EXPECT_EQ(items.all().size(), 1u);
    EXPECT_EQ(sent("POST"), 1) << "what cannot be looked up is never sent again";
}

TEST_F(WritePathTest, ARefusalIsToldAndNeverSentAgain) {
    backend.addFault("POST", "/api/items", test::Fault::withStatus(403));
    try {
        create(item);
        ADD_FAILURE() << "refused";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.statusCode(), 403);
    }
    EXPECT_TRUE(items.all().empty());
    EXPECT_EQ(sent("POST"), 1);
    // A 403 is a definite answer and leaves nothing to look up, unlike a 409, which is settled by
    // reading.
    EXPECT_EQ(sent("GET"), 0);
}

TEST_F(WritePathTest, NoConnectionIsRefusedWithoutALook) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Listening briefly and closing again yields a port that was free a moment ago, so the
    // connection is refused at once.
    const QString nowhere = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    client = ApiClient::create({.baseUrl = nowhere});
    try {
        create(item);
        ADD_FAILURE() << "nothing listens";
    } catch (const ApiError& error) {
        EXPECT_FALSE(error.reachedServer());
    }
}

// A change or a removal sent again does what the first would have done; a removal that finds its record gone
// was done by the first.
TEST_F(WritePathTest, ARepeatableWriteWhoseAnswerWasLostIsSentAgain) {
    items.add(item);
    backend.addFault("PATCH", "/api/items/i1", test::Fault::answerLost());
    send(itemChange, {.path = QStringLiteral("/api/items/i1"), .body = Json{{"title", "Byt fönster"}}});
    EXPECT_EQ(items.all()[0]["title"], "Byt fönster");
    // The first PATCH was applied and only its answer lost; the second merges the same title and
    // changes nothing more.
    EXPECT_EQ(sent("PATCH"), 2);

    backend.addFault("DELETE", "/api/items/i1", test::Fault::answerLost());
    EXPECT_NO_THROW(send(itemRemove, {.path = QStringLiteral("/api/items/i1")}));
    EXPECT_TRUE(items.all().empty());
    // The second DELETE gets a 404 from the route, since the first already erased i1, and that 404
    // counts as success.
    EXPECT_EQ(sent("DELETE"), 2);
}

// Here the 404 answers the first try, so no earlier send can explain the missing record and the
// error reaches the caller.
TEST_F(WritePathTest, ARemovalOfARecordNeverThereIsRefused) {
    try {
        send(itemRemove, {.path = QStringLiteral("/api/items/i9")});
        ADD_FAILURE() << "nothing to remove";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.statusCode(), 404);
    }
}

} // namespace
} // namespace vemlok
