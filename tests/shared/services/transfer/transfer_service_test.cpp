/*
 * Exercises two transfer services: one that keeps requests in memory and handles signatures,
 * bundles and delivery itself, and one that talks to a fake backend over HTTP. The in-memory tests
 * follow a request through its statuses and open the exported archive with the external unzip
 * program, which must be installed. The HTTP tests check bodies, escaped paths, the reading of
 * lists, and the operations that throw or do nothing without a request. The last fixture gives two
 * companies a client each and checks that a write whose reply is lost is sent once and still
 * reported correctly.
 */
#include "await.h"
#include "backend_session.h"
#include "core/json/json_errors.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "domain/entities/signature.h"
#include "domain/entities/transfer_bundle.h"
#include "domain/entities/transfer_request.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/transfers_routes.h"
#include "shared/services/transfer/http_transfer_service.h"
#include "shared/services/transfer/in_memory_transfer_service.h"
#include "test_clock.h"
#include "value_printers.h"
#include "wait_until.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace std::chrono_literals;

namespace vemlok {
namespace {

using test::awaitResult;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using Json = nlohmann::ordered_json;

UniqueId id(const char* value) {
    return UniqueId(QString::fromUtf8(value));
}

// A waiting request from "old" to "new" with that id, as a list would give it.
TransferRequest waitingRequest(const char* value) {
    // The request is only built, not stored with a service, so the tests also use it for ids that
    // a service does not know.
    return TransferRequest{.id = id(value),
                           .propertyId = id("p1"),
                           .fromCompanyId = id("old"),
                           .toCompanyId = id("new"),
                           .status = TransferStatus::pendingSign};
}

QList<TransferStatus> statuses(const QList<TransferRequest>& requests) {
    QList<TransferStatus> list;
    for (const TransferRequest& r : requests)
        list.append(r.status);
    return list;
}

// What unzip makes of an archive: its test verdict, its entries in order, and one entry's text.
class Unzipped final {
public:
    // Writes the archive to a folder of its own. The file object is closed at the end of the
    // constructor, so the bytes are on disk before unzip is first started.
    explicit Unzipped(const QByteArray& archive) {
        QFile file(m_folder.filePath("bundle.zip"));
        file.open(QIODevice::WriteOnly);
        file.write(archive);
    }
    // With -t unzip checks the entries against their checksums, and exit code 0 means that it
    // found no error.
    bool tests() const { return run({"-t", path()}).first == 0; }
    QStringList entries() const {
        // -Z1 prints one bare name per line, in archive order. The newline after the last name
        // would yield an empty entry, hence the skipping.
        return QString::fromUtf8(run({"-Z1", path()}).second).split('\n', Qt::SkipEmptyParts);
    }
    // -p writes just the entry's content to standard output, with no messages mixed in, so the
    // bytes can be compared directly.
    QByteArray entry(const QString& name) const { return run({"-p", path(), name}).second; }

private:
    QString path() const { return m_folder.filePath("bundle.zip"); }
    // Starts a new process for each call and blocks until it ends or Qt's default wait of 30
    // seconds has passed.
    std::pair<int, QByteArray> run(const QStringList& arguments) const {
        QProcess unzip;
        unzip.start("unzip", arguments);
        unzip.waitForFinished();
        return {unzip.exitCode(), unzip.readAllStandardOutput()};
    }

    // Removes the archive together with this object, so the paths hold only during its lifetime.
    QTemporaryDir m_folder;
};

class InMemoryTransferServiceTest : public ::testing::Test {
protected:
    TransferRequest create(const char* from = "old", const char* to = "new") {
        return awaitResult(service.createTransfer(id("p1"), id(from), id(to)));
    }
    // Reads the status through the sending company's list, because the request a test holds is a
    // copy that keeps the status it was created with. Throws when the service has no such request,
    // which fails the test.
    TransferStatus storedStatus(const TransferRequest& request) {
        for (const TransferRequest& stored : awaitResult(service.listForCompany(request.fromCompanyId)))
            if (stored.id == request.id)
                return stored.status;
        throw std::logic_error("not stored");
    }

    test::TestClock clock;
    InMemoryTransferService service;
};

TEST_F(InMemoryTransferServiceTest, RequestsMadeInOneMillisecondGetIdsOfTheirOwn) {
    // The id is the clock's time in milliseconds. A second request at the same instant would get
    // the same one, so it takes the next number: ...000, then ...001.
    clock.setNow(std::chrono::system_clock::time_point(1'717'000'000'000ms));
    EXPECT_EQ(create().id.value(), "1717000000000");
    EXPECT_EQ(create().id.value(), "1717000000001");
    clock.advance(5ms);
    // Once the clock has passed the last id given, the time is used again: ...005, not ...002.
    EXPECT_EQ(create().id.value(), "1717000000005");
}

TEST_F(InMemoryTransferServiceTest, AnswersSignaturesAndDeliveryMoveTheStatus) {
    const TransferRequest request = create();
    EXPECT_EQ(request.status, TransferStatus::pendingSign);
    // Delivery demands a verified request; one still waiting for signatures is refused with this
    // message.
    EXPECT_THAT([&] { awaitResult(service.deliver(request)); },
                ThrowsMessage<TransferStateError>(StrEq("Transfer not verified")));

    awaitResult(service.sign(request, id("old")));
    // One signature is not enough to move the status.
    EXPECT_EQ(storedStatus(request), TransferStatus::pendingSign);
    awaitResult(service.respond(request, false));
    const Signature second = awaitResult(service.sign(request, id("old")));
    EXPECT_EQ(second.id.value(), "s_" + request.id.value() + "_old");
    // The second signature verifies the request, although it was rejected in between and both
    // signatures name the same company.
    EXPECT_EQ(storedStatus(request), TransferStatus::verified);

    // The copy passed in still says pendingSign, so delivery goes by the status the service has
    // stored, not by the argument's.
    awaitResult(service.deliver(request));
    EXPECT_EQ(storedStatus(request), TransferStatus::delivered);
    // An answer is accepted even after delivery: yes takes the request back to verified, from
    // where it can be delivered again, and no cancels it.
    EXPECT_EQ(awaitResult(service.respond(request, true)).status, TransferStatus::verified);
    awaitResult(service.deliver(request));
    EXPECT_EQ(awaitResult(service.respond(request, false)).status, TransferStatus::cancelled);

    EXPECT_THAT([&] { awaitResult(service.respond(waitingRequest("unknown"), true)); },
                ThrowsMessage<TransferStateError>(StrEq("Transfer request not found")));
}

TEST_F(InMemoryTransferServiceTest, BothCompaniesSeeARequestAndNoOtherDoes) {
    // Company "b" receives the first request and sends the second, so it sees two; "a" takes part
    // in one and "d" in none.
    create("a", "b");
    create("b", "c");
    EXPECT_EQ(awaitResult(service.listForCompany(id("a"))).size(), 1);
    EXPECT_EQ(awaitResult(service.listForCompany(id("b"))).size(), 2);
    EXPECT_TRUE(awaitResult(service.listForCompany(id("d"))).isEmpty());
}

TEST_F(InMemoryTransferServiceTest, TheBundleArchiveOpensAndReadsBackAsWritten) {
    // A fixed local time makes createdAt predictable: the request is made at 10:00 and the bundle
    // an hour later, which gives the 11:00 expected below.
    clock.setNow(Timestamp::local(2024, 5, 1, 10).toTimePoint());
    const TransferRequest request = create();
    const QString transferId = request.id.value();
    awaitResult(service.setMaskedFields(request.id, {{"cost", {"*"}}}));
    clock.advance(1h);

    const Unzipped first(awaitResult(service.exportBundleZip(request)));
    EXPECT_TRUE(first.tests());
    EXPECT_EQ(first.entries(), QStringList({"metadata.json", "zevivov.json"}));
    // The text is compared byte for byte, so the order of the keys, the absence of spaces and the
    // time with milliseconds but no zone are all part of the format.
    EXPECT_EQ(first.entry("metadata.json"),
              R"({"transferId":")" + transferId.toUtf8() +
                  R"(","propertyId":"p1","fromCompanyId":"old",)"
                  R"("toCompanyId":"new","status":"pendingSign","bundleId":"b_)" +
                  transferId.toUtf8() +
                  R"(","createdAt":"2024-05-01T11:00:00.000","maskedFields":{"cost":["*"]},)"
                  R"("includedCommitIds":[],"schema":"vemlok.transfer.v1"})");
    EXPECT_EQ(first.entry("zevivov.json"), R"({"zevivov":[]})");

    // A bundle built before is the one exported; the status is that of the request as passed in.
    const TransferBundle built = awaitResult(service.buildBundle(request));
    // Moves the stored status on while "request" keeps pendingSign, so the export shows which of
    // the two it uses.
    awaitResult(service.respond(request, true));
    awaitResult(service.setMaskedFields(request.id, {}));
    // The clock moves on so that a bundle built anew during the export would carry a later
    // createdAt than the one kept.
    clock.advance(1h);
    const Json metadata =
        Json::parse(Unzipped(awaitResult(service.exportBundleZip(request))).entry("metadata.json"));
    EXPECT_EQ(metadata["createdAt"], built.createdAt.toIso8601().toStdString());
    EXPECT_EQ(metadata["status"], "pendingSign");
    // The masks were emptied after the bundle was built and still show as empty, so they are read
    // at export and not frozen with the bundle.
    EXPECT_EQ(metadata["maskedFields"], Json::object());
}

class HttpTransferServiceTest : public ::testing::Test {
protected:
    test::FakeBackend backend;
    // Takes its address and headers from the backend, which therefore has to be declared first.
    HttpTransferService service{
        ApiClient::create({.baseUrl = backend.baseUrl(), .headers = test::bearerHeaders(backend)})};
};

TEST_F(HttpTransferServiceTest, CreatesListsAndAnswersThroughTheBackend) {
    const TransferRequest created = awaitResult(service.createTransfer(id("p1"), id("old"), id("new")));
    // Only the three ids are sent; the status in the reply is the backend's choice.
    EXPECT_EQ(backend.requests().last().json(),
              (Json{{"propertyId", "p1"}, {"fromCompanyId", "old"}, {"toCompanyId", "new"}}));
    EXPECT_EQ(created.status, TransferStatus::pendingSign);

    EXPECT_EQ(statuses(awaitResult(service.listForCompany(id("new")))), QList({TransferStatus::pendingSign}));
    const TransferRequest answered = awaitResult(service.respond(created, true));
    EXPECT_EQ(backend.requests().last().json(), (Json{{"accept", true}}));
    // Over HTTP an approval leads straight to delivered, whereas the in-memory service answers it
    // with verified.
    EXPECT_EQ(answered.status, TransferStatus::delivered);

    // The backend holds no such request, so the call fails, but its path can still be checked: "/"
    // and "?" are sent as %2F and %3F and do not cut the id short.
    EXPECT_THROW(awaitResult(service.respond(waitingRequest("t/1?x"), false)), ApiError);
    EXPECT_EQ(backend.requests().last().rawPath, "/api/transfers/t%2F1%3Fx/respond");
}

TEST_F(HttpTransferServiceTest, ListsOnlyTheObjectsOfAListAnswer) {
    const Json transfer{{"id", "t1"},
                        {"propertyId", "p1"},
                        {"fromCompanyId", "a"},
                        {"toCompanyId", "b"},
                        {"status", "verified"}};
    Json answer = Json::array({transfer, 7});
    // The handler refers to the variable instead of copying it, so each later assignment to
    // "answer" changes the next reply without a new route. The variable has to outlive the
    // requests.
    backend.route("GET", "/api/transfers",
                  [&answer](const test::ReceivedRequest&) { return test::Reply::json(answer); });
    // The 7 in the list is passed over, and the one proper transfer still comes back.
    EXPECT_EQ(statuses(awaitResult(service.listForCompany(id("a")))), QList({TransferStatus::verified}));

    answer = Json{{"transfers", Json::array({transfer})}};
    // A list wrapped in an object is read as no transfers, not unwrapped and not treated as an
    // error.
    EXPECT_TRUE(awaitResult(service.listForCompany(id("a"))).isEmpty());

    // An object that lacks its property and companies is handled more strictly than a stray
    // number: it fails the whole list, and the valid t1 is not returned either.
    answer = Json::array({transfer, Json{{"id", "t2"}, {"status", "verified"}}});
    EXPECT_THROW(awaitResult(service.listForCompany(id("a"))), TypeError);
}

TEST_F(HttpTransferServiceTest, TheLocalOnlyOperationsAreNotOffered) {
    const TransferRequest request{.id = id("t1"),
                                  .propertyId = id("p1"),
                                  .fromCompanyId = id("a"),
                                  .toCompanyId = id("b"),
                                  .status = TransferStatus::verified};
    // Signing, building and exporting throw, each with its own message, so a caller can tell which
    // operation is missing.
    EXPECT_THAT([&] { awaitResult(service.sign(request, id("a"))); },
                ThrowsMessage<UnsupportedOperationError>(
                    StrEq("Transfer signatures are not supported in remote mode yet.")));
    EXPECT_THAT([&] { awaitResult(service.buildBundle(request)); },
                ThrowsMessage<UnsupportedOperationError>(
                    StrEq("Transfer bundles are not supported in remote mode yet.")));
    EXPECT_THAT([&] { awaitResult(service.exportBundleZip(request)); },
                ThrowsMessage<UnsupportedOperationError>(
                    StrEq("Transfer bundle export is not supported in remote mode yet.")));
    // These two finish without an exception and without any effect on the backend, so a caller
    // cannot tell from the result that nothing was sent.
    awaitResult(service.deliver(request));
    awaitResult(service.setMaskedFields(request.id, {{"vendor", {"*"}}}));
    // Covers all five calls above: neither the throwing ones nor the silent ones may reach the
    // backend.
    EXPECT_EQ(backend.requestCount(), 0);
}

// The keepers of two companies, with the run's time limits: one asks for a property that the other owns.
class HttpTransferWritesTest : public ::testing::Test {
protected:
    // Builds a client signed in as a user of the given company, for example "keeper-new" of "new",
    // so that the two services below act for opposite sides of one transfer.
    std::shared_ptr<ApiClient> keeperOf(const QString& company) {
        return ApiClient::create(
            {.baseUrl = backend.baseUrl(),
             .headers = test::bearerHeaders(
                 backend, {.userId = "keeper-" + company, .roleName = "forvaltare", .companyId = company}),
             .connectTimeout = 10s,
             .receiveTimeout = 20s});
    }
    qsizetype posted() const {
        return std::ranges::count(backend.requests(), QStringLiteral("POST"), &test::ReceivedRequest::method);
    }

    test::TestClock clock;
    test::FakeBackend backend;
    // A reference into the backend's own state: what a test puts or clears here is what the next
    // request meets.
    test::TransfersState& transfers = backend.state<test::TransfersState>();
    HttpTransferService asking{keeperOf("new")};
    HttpTransferService owning{keeperOf("old")};
};

// A request stored by the backend whose answer never arrives is found among the asking company's own
// transfers and told done; sent once, it makes one request. A refusal makes none.
TEST_F(HttpTransferWritesTest, ARequestIsMadeOnceAndToldAsItEnded) {
    // "stored" is the number of requests the backend must hold in the end; "refusal" is the
    // expected error status, empty where the call must succeed.
    struct Case {
        const char* name;
        test::Fault fault;
        qsizetype stored;
        std::optional<int> refusal;
    };
    const Case cases[] = {
        {"answer lost", test::Fault::answerLost(), 1, std::nullopt},
        {"answered after the receive limit", test::Fault::answeredLate(2s), 1, std::nullopt},
        {"refused", test::Fault::withStatus(403), 0, 403},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rounds ask for the same property between the same companies, so one left over from
        // an earlier round could be taken for the new one.
        transfers.clear();
        backend.addFault("POST", "/api/transfers", c.fault);
        const qsizetype postedBefore = posted();
        try {
            const TransferRequest created =
                test::awaitAdvancing(clock, asking.createTransfer(id("p1"), id("old"), id("new")));
            EXPECT_FALSE(c.refusal) << "told done";
            ASSERT_EQ(transfers.all().size(), 1);
            // Compares the whole request with the stored one, id included, which shows that it was
            // read from the backend and not pieced together from the arguments.
            EXPECT_EQ(created, TransferRequest::fromJson(transfers.all().first()));
        } catch (const ApiError& error) {
            // A refusal must carry its own status, and an error where none was expected fails too,
            // since an empty optional equals no number.
            EXPECT_EQ(error.statusCode(), c.refusal);
        }
        EXPECT_EQ(transfers.all().size(), c.stored);
        EXPECT_EQ(posted() - postedBefore, 1) << "never sent a second time";
    }
}

// The owner's answer, carried out by the backend but its reply lost, is read back from the owner's transfers
// with the status it led to; a refused one leaves the request waiting.
TEST_F(HttpTransferWritesTest, AnAnswerIsGivenOnceAndToldAsItEnded) {
    // "after" is the status expected in the returned request, if one is returned, and in the
    // backend's record in every case.
    struct Case {
        const char* name;
        bool accept;
        test::Fault fault;
        TransferStatus after;
        std::optional<int> refusal;
    };
    const Case cases[] = {
        {"approval, answer lost", true, test::Fault::answerLost(), TransferStatus::delivered, std::nullopt},
        {"rejection, answer lost", false, test::Fault::answerLost(), TransferStatus::cancelled, std::nullopt},
        {"refused", true, test::Fault::withStatus(403), TransferStatus::pendingSign, 403},
    };
    // The slash in the id also puts the escaping to the test, both when the answer is sent and
    // when the request is found again.
    const Json waiting{{"id", "t/1"},
                       {"propertyId", "p1"},
                       {"fromCompanyId", "old"},
                       {"toCompanyId", "new"},
                       {"status", "pendingSign"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the same id back to pendingSign, because the round before may have left it
        // delivered or cancelled.
        transfers.put(waiting);
        // The fault is tied to the route's pattern, so it applies whatever id is in the path.
        backend.addFault("POST", "/api/transfers/:id/respond", c.fault);
        const qsizetype postedBefore = posted();
        try {
            const TransferRequest answered =
                test::awaitAdvancing(clock, owning.respond(TransferRequest::fromJson(waiting), c.accept));
            EXPECT_FALSE(c.refusal) << "told done";
            // The request passed in was still waiting, so a status of delivered or cancelled has
            // to come from the backend even though the reply to the POST was lost.
            EXPECT_EQ(answered.status, c.after);
        } catch (const ApiError& error) {
            EXPECT_EQ(error.statusCode(), c.refusal);
        }
        // Stands outside the try block so that the refused case is checked as well: there the
        // record must still say pendingSign.
        EXPECT_EQ(TransferRequest::fromJson(*transfers.find("t/1")).status, c.after);
        EXPECT_EQ(posted() - postedBefore, 1) << "never sent a second time";
    }
}

} // namespace
} // namespace vemlok
