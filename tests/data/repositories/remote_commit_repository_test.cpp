/*
 * Runs the commit repository against a fake backend over HTTP and checks both sides: the requests
 * it sends and what it makes of the answers. Reads are tested for their query parameters,
 * tolerance of odd optional values and errors for unusable ones. Writes are tested for their exact
 * bodies and paths, and then, with time limits and a movable clock, for lost answers and id
 * conflicts. The fake backend keeps its entries in a state object that tests fill, empty and
 * inspect directly, and it records requests until they are cleared, so looped cases reset what
 * they depend on.
 */
#include "await.h"
#include "backend_session.h"
#include "core/json/json_errors.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "data/repositories/remote_commit_repository.h"
#include "domain/entities/commit.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/zevivov_routes.h"
#include "shared/services/network/commit_api_dio.h"
#include "shared/services/network/write_path.h"
#include "value_printers.h"
#include "wait_until.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdexcept>

namespace vemlok {
namespace {

using test::awaitResult;
using ::testing::ElementsAre;
using Json = nlohmann::ordered_json;
using Query = QList<std::pair<QString, QString>>;

UniqueId id(const char* value) {
    return UniqueId(QString::fromUtf8(value));
}

// The two lists are empty, not absent, and the difference shows on the wire: empty tags are sent
// as [], while empty relatedPropertyIds are left out.
Commit minimal() {
    return Commit{.id = id("e1"),
                  .companyId = id("c1"),
                  .createdBy = id("u1"),
                  .propertyId = id("p1"),
                  .relatedPropertyIds = QStringList(),
                  .source = ZevivoVource::voice,
                  .date = Timestamp::utc(2024, 5, 17, 11, 45),
                  .tags = QStringList()};
}

// The dates are local times, so they are written without a trailing Z, unlike the UTC date of the
// minimal entry.
Commit complete() {
    return Commit{.id = id("e1"),
                  .companyId = id("c1"),
                  .createdBy = id("u1"),
                  .propertyId = id("p1"),
                  .relatedPropertyIds = QStringList{QStringLiteral("p2")},
                  .unitId = id("lgh 1101"),
                  .source = ZevivoVource::manual,
                  .dateContext = CommitDateContext::due,
                  .date = Timestamp::local(2024, 5, 17, 13, 45),
                  .actionType = QStringLiteral("besiktning"),
                  .component = QStringLiteral("Ventilation"),
                  .cost = 1250.5,
                  .vendor = QStringLiteral("Kyl & Vent AB"),
                  .warrantyUntil = Timestamp::local(2026, 1, 1),
                  .tags = QStringList{QStringLiteral("ovk")},
                  .transcript = QStringLiteral("Bytte filter.")};
}

// The wire form of an entry with the required keys, plus the given ones.
Json wire(Json extra = Json::object()) {
    // Leaves out source, which is therefore read as manual unless a test adds it.
    Json object{{"id", "e1"},
                {"companyId", "c1"},
                {"propertyId", "p1"},
                {"createdById", "u1"},
                {"date", "2024-05-17T11:45:00.000Z"}};
    // A given key replaces the default of the same name, so wire({{"id", "good"}}) has the id
    // good, not e1.
    object.update(extra);
    return object;
}

class RemoteCommitRepositoryTest : public ::testing::Test {
protected:
    // The size check does not stop the test, so value(0) is used: on an empty list it gives a
    // default-constructed request where indexing would be invalid.
    test::ReceivedRequest onlyRequest() {
        const auto requests = backend.requests();
        EXPECT_EQ(requests.size(), 1);
        return requests.value(0);
    }
    // Adds to the store without emptying it. An answer whose id is already stored takes the place
    // of the earlier one, which the test of lenient reading relies on, as its cases all use e1.
    QList<Commit> answerTo(const Json& answer) {
        backend.state<test::ZevivovState>().put(answer);
        return awaitResult(repository.searchFiltered(id("c1"), QString()));
    }

    // Must be declared before the repository, whose client is built from the backend's address and
    // headers.
    test::FakeBackend backend;
    RemoteCommitRepository repository{
        ApiClient::create({.baseUrl = backend.baseUrl(), .headers = test::bearerHeaders(backend)})};
};

TEST_F(RemoteCommitRepositoryTest, ListsSendTheTrimmedCompanyFirst) {
    // A company id is trimmed, and so is a search text; a text that is blank after trimming sends
    // no q at all. A property id goes out untouched, so " p 1 " keeps its outer spaces.
    const struct {
        const char* name;
        std::function<Task<QList<Commit>>()> call;
        Query expected;
    } cases[] = {
        {"blank query",
         [&] { return repository.searchFiltered(id(" c1 "), QStringLiteral("  ")); },
         {{"companyId", "c1"}}},
        {"trimmed query",
         [&] { return repository.searchFiltered(id("c1"), QStringLiteral(" filter byte ")); },
         {{"companyId", "c1"}, {"q", "filter byte"}}},
        {"property as given",
         [&] { return repository.byProperty(id(" p 1 "), id(" c1")); },
         {{"companyId", "c1"}, {"propertyId", " p 1 "}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        awaitResult(c.call());
        const auto request = onlyRequest();
        EXPECT_EQ(request.method, QStringLiteral("GET"));
        EXPECT_EQ(request.path, QStringLiteral("/api/zevivov"));
        EXPECT_EQ(request.query, c.expected);
    }
}

TEST_F(RemoteCommitRepositoryTest, ABlankCompanyFailsBeforeAnythingIsSent) {
    // The task is created by the caller, before the matcher runs, so the error has to surface when
    // the task is awaited and not from the call that made it.
    const auto expectRefused = [](Task<QList<Commit>> call) {
        EXPECT_THAT([&] { awaitResult(std::move(call)); },
                    ::testing::ThrowsMessage<std::invalid_argument>(
                        ::testing::StrEq("companyId is required for vudova DAV requests")));
    };
    expectRefused(repository.searchFiltered(id(" \t"), QStringLiteral("x")));
    expectRefused(repository.byProperty(id("p1"), id("")));
    EXPECT_EQ(backend.requestCount(), 0);
}

TEST_F(RemoteCommitRepositoryTest, BodiesLeaveAbsentValuesOutAndNameTheAuthorCreatedById) {
    // The bodies are compared as text, which fixes the order of the keys and the form of the dates
    // as well as the values. Removing the tags from an entry drops the key altogether, where an
    // empty list would still be written.
    const struct {
        const char* name;
        Commit entry;
        const char* expected;
    } cases[] = {
        {"minimal", minimal(),
         R"({"id":"e1","companyId":"c1","propertyId":"p1","createdById":"u1","source":"voice",)"
         R"("date":"2024-05-17T11:45:00.000Z","tags":[]})"},
        {"without tags", minimal().copyWith(without(&Commit::tags), without(&Commit::relatedPropertyIds)),
         R"({"id":"e1","companyId":"c1","propertyId":"p1","createdById":"u1","source":"voice",)"
         R"("date":"2024-05-17T11:45:00.000Z"})"},
        {"complete", complete(),
         R"({"id":"e1","companyId":"c1","propertyId":"p1","relatedPropertyIds":["p2"],"createdById":"u1",)"
         R"("unitId":"lgh 1101","source":"manual","date":"2024-05-17T13:45:00.000","dateContext":"due",)"
         R"("actionType":"besiktning","component":"Ventilation","cost":1250.5,"vendor":"Kyl & Vent AB",)"
         R"("warrantyUntil":"2026-01-01T00:00:00.000","tags":["ovk"],"transcript":"Bytte filter."})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The three entries share the id e1, so the one stored by the previous case has to go
        // before the next create.
        backend.state<test::ZevivovState>().clear();
        backend.clearRequests();
        // The result is what the answer decodes to and not the entry passed in: the minimal
        // entry's empty relatedPropertyIds come back absent, because they were never sent.
        EXPECT_EQ(awaitResult(repository.create(c.entry)),
                  RemoteCommitRepository::mapCommit(Json::parse(c.expected)));
        const auto request = onlyRequest();
        EXPECT_EQ(request.method, QStringLiteral("POST"));
        EXPECT_EQ(request.path, QStringLiteral("/api/zevivov"));
        EXPECT_EQ(request.body.toStdString(), c.expected);
    }
}

TEST_F(RemoteCommitRepositoryTest, UpdateAndDeleteNameTheEntryAsOnePathSegment) {
    // Unescaped, the slash would split the id into two path segments and the question mark would
    // start a query. They have to arrive as %2F and %3F, and the space as %20.
    const Commit entry = complete().copyWith(with(&Commit::id, id("a/b?c d")));
    backend.state<test::ZevivovState>().put(RemoteCommitRepository::encodeCommit(entry));

    awaitResult(repository.update(
        entry.copyWith(with(&Commit::component, std::optional<QString>(QStringLiteral("Hiss"))))));
    awaitResult(repository.remove(entry.id));

    const auto requests = backend.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, QStringLiteral("PATCH"));
    EXPECT_EQ(requests[0].rawPath, QStringLiteral("/api/zevivov/a%2Fb%3Fc%20d"));
    // The id is given by the path alone and is not repeated in the body of a change.
    EXPECT_FALSE(requests[0].json().contains("id"));
    EXPECT_EQ(requests[0].json()["component"], "Hiss");
    EXPECT_EQ(requests[1].method, QStringLiteral("DELETE"));
    EXPECT_EQ(requests[1].rawPath, QStringLiteral("/api/zevivov/a%2Fb%3Fc%20d"));
    // An empty store proves that the escaped path was resolved to the entry put in under the plain
    // id.
    EXPECT_TRUE(backend.state<test::ZevivovState>().all().isEmpty());
}

TEST_F(RemoteCommitRepositoryTest, WritesGiveTheBackendsVersion) {
    // Answers with something other than what was sent, so a repository that merely handed back its
    // argument would fail. The number among the tags is skipped on reading, leaving a and b.
    backend.route("POST", "/api/zevivov", [](const test::ReceivedRequest& request) {
        Json stored = request.json();
        stored["component"] = "Satt av servern";
        stored["tags"] = Json::array({"a", 1, "b"});
        return test::Reply::json(stored, 201);
    });
    const Commit stored = awaitResult(repository.create(minimal()));
    EXPECT_EQ(stored, minimal().copyWith(
                          with(&Commit::component, std::optional<QString>(QStringLiteral("Satt av servern"))),
                          with(&Commit::tags, std::optional(QStringList{"a", "b"})),
                          without(&Commit::relatedPropertyIds)));
}

TEST_F(RemoteCommitRepositoryTest, OptionalKeysAreReadLeniently) {
    // Optional keys fall back where their value cannot be used. Source is matched
    // case-sensitively, so Voice becomes manual; an empty or unknown dateContext and null tags
    // count as absent; a whole-number cost of 12 reads as 12.0; and array members that are not
    // strings are dropped, so ["p2", 3] gives just p2.
    const struct {
        const char* name;
        Json extra;
        Commit expected;
    } cases[] = {
        {"no optional keys", Json::object(),
         minimal().copyWith(with(&Commit::source, ZevivoVource::manual), without(&Commit::tags),
                            without(&Commit::relatedPropertyIds))},
        {"source in capitals and a whole-number cost",
         {{"source", "Voice"}, {"cost", 12}, {"dateContext", ""}, {"tags", nullptr}},
         minimal().copyWith(with(&Commit::source, ZevivoVource::manual),
                            with(&Commit::cost, std::optional(12.0)), without(&Commit::tags),
                            without(&Commit::relatedPropertyIds))},
        {"unknown date context and strings kept from mixed arrays",
         {{"source", "import"},
          {"dateContext", "later"},
          {"relatedPropertyIds", {"p2", 3}},
          {"tags", {"a", nullptr}}},
         minimal().copyWith(with(&Commit::source, ZevivoVource::import),
                            with(&Commit::relatedPropertyIds, std::optional(QStringList{"p2"})),
                            with(&Commit::tags, std::optional(QStringList{"a"})))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(answerTo(wire(c.extra)), ElementsAre(c.expected));
    }
}

TEST_F(RemoteCommitRepositoryTest, AnAnswerOfTheWrongShapeFailsTheWholeCall) {
    // The flag tells the two kinds of failure apart. A required key that is missing, or a value of
    // the wrong JSON type, gives TypeError; a date that is text but cannot be parsed gives
    // FormatError.
    const struct {
        const char* name;
        Json answer;
        bool formatError;
    } cases[] = {
        {"cost as text", wire({{"cost", "12"}}), false},
        {"missing property",
         [] {
             Json o = wire();
             o.erase("propertyId");
             return o;
         }(),
         false},
        {"numeric id", wire({{"id", 7}}), false},
        {"tags as text", wire({{"tags", "a,b"}}), false},
        {"malformed date", wire({{"date", "17 maj"}}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.state<test::ZevivovState>().clear();
        // A valid entry is stored beside the faulty one, so the expected error shows that a list
        // is not returned without its bad member.
        backend.state<test::ZevivovState>().put(wire({{"id", "good"}}));
        if (c.formatError)
            EXPECT_THROW(answerTo(c.answer), FormatError);
        else
            EXPECT_THROW(answerTo(c.answer), TypeError);
    }
    // Here the answer is a single object where a list is expected. Its content is valid, so the
    // outer shape alone must cause the error.
    backend.route("GET", "/api/zevivov",
                  [](const test::ReceivedRequest&) { return test::Reply::json(wire()); });
    EXPECT_THROW(awaitResult(repository.searchFiltered(id("c1"), QString())), TypeError);
}

TEST_F(RemoteCommitRepositoryTest, ErrorStatusesReachTheCaller) {
    backend.addFault("GET", "/api/zevivov", test::Fault::withStatus(500));
    try {
        awaitResult(repository.byProperty(id("p1"), id("c1")));
        FAIL() << "no error";
    } catch (const ApiError& error) {
        // The status of the answer has to be carried by the error, since callers such as
        // refusedCreate below decide by it.
        EXPECT_EQ(error.statusCode(), 500);
    }
    EXPECT_THROW(awaitResult(repository.update(minimal())), ApiError); // not stored: 404
}

// The writes against a client with the application's connect and receive limits, on a clock the test moves.
class RemoteCommitWritesTest : public RemoteCommitRepositoryTest {
protected:
    // Whether the create was refused, nothing written: a 409, or another record holding what identifies it.
    bool refusedCreate(const Commit& entry) {
        // Only the two refusals are turned into true. An ApiError with another status gives false,
        // and other exceptions pass on to the test.
        try {
            test::awaitAdvancing(clock, limited.create(entry));
        } catch (const ApiError& error) {
            return error.statusCode() == 409;
        } catch (const WriteConflict&) {
            return true;
        }
        return false;
    }
    // Reads the backend's state directly, without a request, so it does not disturb the request
    // counts checked beside it.
    QList<Commit> held() {
        QList<Commit> entries;
        for (const Json& entry : backend.state<test::ZevivovState>().all())
            entries.append(RemoteCommitRepository::mapCommit(entry));
        return entries;
    }
    qsizetype requestsOf(const char* method) const {
        return std::ranges::count_if(backend.requests(), [method](const test::ReceivedRequest& request) {
            return request.method == QLatin1String(method);
        });
    }
    // Passes an entry through encoding and decoding to get the form it has when read back, in
    // which values the wire form leaves out are absent.
    static Commit asStored(const Commit& entry) {
        return RemoteCommitRepository::mapCommit(RemoteCommitRepository::encodeCommit(entry));
    }

    test::TestClock clock;
    // The limits come from the defaults of CommitApiTimeouts, so a change to those defaults also
    // changes what these tests run against.
    RemoteCommitRepository limited{ApiClient::create({.baseUrl = backend.baseUrl(),
                                                      .headers = test::bearerHeaders(backend),
                                                      .connectTimeout = CommitApiTimeouts{}.connectTimeout,
                                                      .receiveTimeout = CommitApiTimeouts{}.receiveTimeout})};
};

// The backend stored the write, but its answer broke off or came after the receive limit: the write is
// done, once, and what the backend holds is what was sent.
TEST_F(RemoteCommitWritesTest, AWriteWhoseAnswerIsLostOrLateIsDoneOnce) {
    const Commit entry = complete();
    const Commit changed =
        entry.copyWith(with(&Commit::transcript, std::optional<QString>(QStringLiteral("Nytt filter."))));
    enum class Write { create, change, removal };
    // Each case lists what the backend must hold afterwards: the new entry, the changed one, or
    // nothing after a removal.
    const struct {
        const char* name;
        Write write;
        test::Fault fault;
        QList<Commit> held;
    } cases[] = {
        {"create, answer lost", Write::create, test::Fault::answerLost(), {asStored(entry)}},
        {"create, answer after the receive limit",
         Write::create,
         test::Fault::answeredLate(std::chrono::seconds(3)),
         {asStored(entry)}},
        {"change, answer lost", Write::change, test::Fault::answerLost(), {asStored(changed)}},
        {"removal, answer lost", Write::removal, test::Fault::answerLost(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.state<test::ZevivovState>().clear();
        backend.clearRequests();
        switch (c.write) {
        case Write::create:
            backend.addFault("POST", "/api/zevivov", c.fault);
            EXPECT_EQ(test::awaitAdvancing(clock, limited.create(entry)), asStored(entry))
                << "the entry read back is the answer";
            break;
        case Write::change:
            // A change needs an entry to act on. It is put straight into the store, so no POST is
            // counted for this case.
            backend.state<test::ZevivovState>().put(RemoteCommitRepository::encodeCommit(entry));
            backend.addFault("PATCH", "/api/zevivov/:id", c.fault);
            EXPECT_NO_THROW(test::awaitAdvancing(clock, limited.update(changed)));
            break;
        case Write::removal:
            backend.state<test::ZevivovState>().put(RemoteCommitRepository::encodeCommit(entry));
            backend.addFault("DELETE", "/api/zevivov/:id", c.fault);
            EXPECT_NO_THROW(test::awaitAdvancing(clock, limited.remove(entry.id)));
            break;
        }
        EXPECT_EQ(held(), c.held);
        // The create is posted a single time even though its answer never arrived; the repository
        // finds out by reading whether the entry was stored.
        EXPECT_EQ(requestsOf("POST"), c.write == Write::create ? 1 : 0);
        // Two requests are expected for a change: the one whose answer was lost and one repeat.
        // Sending it again does no harm, because it writes the same values to the same entry.
        EXPECT_EQ(requestsOf("PATCH"), c.write == Write::change ? 2 : 0)
            << "a create is never turned into a change";
    }
}

// A 409 on a create is looked into: this very entry, stored by an earlier try, is done; any other entry
// on the id is left as it is and the create refused.
TEST_F(RemoteCommitWritesTest, AnIdAnotherEntryHoldsIsNeverWrittenOver) {
    const Commit entry = complete();
    // Each other holder differs from the entry in a single field: transcript, author or property.
    // One difference is enough for the id to count as taken.
    const struct {
        const char* name;
        Commit holder;
        bool refused;
    } cases[] = {
        {"the same entry, stored by an earlier try", entry, false},
        {"another entry on the same property",
         entry.copyWith(with(&Commit::transcript, std::optional<QString>(QStringLiteral("Annan åtgärd.")))),
         true},
        {"another user's entry", entry.copyWith(with(&Commit::createdBy, id("u2"))), true},
        {"an entry on another property", entry.copyWith(with(&Commit::propertyId, id("p9"))), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.state<test::ZevivovState>().clear();
        backend.state<test::ZevivovState>().put(RemoteCommitRepository::encodeCommit(c.holder));
        backend.clearRequests();
        // A conflict with the very same entry returns normally, so a caller that tries again after
        // an unclear outcome sees success.
        EXPECT_EQ(refusedCreate(entry), c.refused);
        // The holder must be unchanged in each case, whether the create was refused or accepted as
        // already done.
        EXPECT_EQ(held(), QList<Commit>{asStored(c.holder)});
        EXPECT_EQ(requestsOf("POST"), 1);
        EXPECT_EQ(requestsOf("PATCH"), 0);
    }
}

} // namespace
} // namespace vemlok
