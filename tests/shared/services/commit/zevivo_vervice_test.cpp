/*
 * Drives publishManual of ZevivoVerviceImpl against a fake backend and checks three places: the
 * returned Commit, the entry the backend holds and the notices shown. An entry goes from the
 * service through NotingRepository, which keeps a copy, to the remote repository and the backend;
 * the notice comes after a successful store. Later tests replace routes or add faults to see what
 * happens to results, ids and notices when a store fails, is repeated or has an unknown outcome.
 */
#include "await.h"
#include "backend_session.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "data/repositories/remote_commit_repository.h"
#include "domain/entities/commit.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/zevivov_routes.h"
#include "shared/services/commit/zevivo_vervice.h"
#include "shared/services/network/write_path.h"
#include "shared/services/notifications/notification_service.h"
#include "test_clock.h"
#include "value_printers.h"
#include "wait_until.h"

#include <QUuid>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using test::awaitResult;
using test::ReceivedRequest;
using test::Reply;
using Json = nlohmann::ordered_json;
using Notice = std::pair<QString, QString>;

// Collects notices in the order shown and completes at once, so a test can compare the whole list
// after a publish.
class RecordingNotifications final : public NotificationService {
public:
    Task<void> init() override { return makeReadyTask(); }
    Task<void> showLocal(const QString& title, const QString& body) override {
        shown.append({title, body});
        return makeReadyTask();
    }
    QList<Notice> shown;
};

// The backend's repository, noting each entry it is handed: the wire form leaves empty lists out.
class NotingRepository final : public CommitRepository {
public:
    explicit NotingRepository(std::shared_ptr<CommitRepository> inner)
        : m_inner(std::move(inner)) {}
    Task<QList<Commit>> searchFiltered(UniqueId companyId, QString query) override {
        return m_inner->searchFiltered(std::move(companyId), std::move(query));
    }
    Task<QList<Commit>> byProperty(UniqueId propertyId, UniqueId companyId) override {
        return m_inner->byProperty(std::move(propertyId), std::move(companyId));
    }
    Task<Commit> create(Commit entry) override {
        // The copy has to be taken before the next line moves the entry away; it is therefore
        // noted even when the create then fails.
        handed.append(entry);
        return m_inner->create(std::move(entry));
    }
    Task<Commit> update(Commit entry) override { return m_inner->update(std::move(entry)); }
    Task<void> remove(UniqueId id) override { return m_inner->remove(std::move(id)); }

    QList<Commit> handed;

private:
    std::shared_ptr<CommitRepository> m_inner;
};

class ZevivoVerviceTest : public ::testing::Test {
protected:
    // Publishes with fixed values for everything but title, related properties and date. The main
    // property is " A" with a leading space, which the test of related properties depends on.
    Commit publish(std::optional<QString> title, std::optional<QStringList> related = std::nullopt,
                   std::optional<Timestamp> date = std::nullopt) {
        return awaitResult(service.publishManual(
            QStringLiteral("acme"), QStringLiteral(" A"), QStringLiteral("Bytte filter i FTX-aggregatet."),
            QStringLiteral("ovk_inspection"), date, std::move(title), QStringLiteral("u1"),
            CommitDateContext::performed,
            QStringList{QStringLiteral("manual"), QStringLiteral("category:ovk")}, std::move(related)));
    }
    // The newest entry is last in the backend's list; at least one must have been stored before
    // this is called.
    Json storedEntry() { return backend.state<test::ZevivovState>().all().last(); }

    // Members are built in this order and destroyed in reverse: the repository needs the backend's
    // base URL, and the service needs the repository and the notifications.
    test::FakeBackend backend;
    std::shared_ptr<RecordingNotifications> notifications = std::make_shared<RecordingNotifications>();
    std::shared_ptr<NotingRepository> repository =
        std::make_shared<NotingRepository>(std::make_shared<RemoteCommitRepository>(
            ApiClient::create({.baseUrl = backend.baseUrl(), .headers = test::bearerHeaders(backend)})));
    ZevivoVerviceImpl service{repository, notifications};
};

TEST_F(ZevivoVerviceTest, RelatedPropertiesAreTrimmedWithoutBlanksRepeatsOrTheMainProperty) {
    // Tracing the list: " B " becomes B, the null string is dropped, A equals the trimmed main
    // property and goes, the second B is a repeat, and "C " becomes C.
    const Commit stored =
        publish(QStringLiteral("OVK"), QStringList{QStringLiteral(" B "), QString(), QStringLiteral("A"),
                                                   QStringLiteral("B"), QStringLiteral("C ")});

    const Json entry = storedEntry();
    // Trimming serves the comparison; the main property itself is stored as given, space included.
    EXPECT_EQ(entry["propertyId"], " A");
    EXPECT_EQ(entry["relatedPropertyIds"], Json::array({"B", "C"}));
    EXPECT_EQ(stored.relatedPropertyIds, QStringList({"B", "C"}));
    EXPECT_EQ(stored.propertyId, UniqueId(" A"));
}

TEST_F(ZevivoVerviceTest, TheEntryIsAManualOneWithAFreshIdAndNoUnit) {
    // Sets a known time, so the date filled in for a publish without one can be compared with
    // Timestamp::now() below.
    test::TestClock clock;
    clock.setNow(std::chrono::sys_days(std::chrono::year(2024) / 5 / 17) + std::chrono::hours(9));

    const Commit first = publish(std::nullopt);
    const Commit second = publish(std::nullopt, QStringList());

    EXPECT_NE(first.id, second.id);
    // A random UUID in lower case and without braces: 32 hex digits and 4 hyphens make 36
    // characters.
    EXPECT_TRUE(QUuid::fromString(first.id.value()).version() == QUuid::Random)
        << first.id.value().toStdString();
    EXPECT_EQ(first.id.value(), first.id.value().toLower());
    EXPECT_EQ(first.id.value().size(), 36);
    EXPECT_EQ(first.source, ZevivoVource::manual);
    EXPECT_EQ(first.unitId, std::nullopt);
    EXPECT_EQ(first.date, Timestamp::now());
    EXPECT_EQ(first.component, std::nullopt);
    // The first publish passed no related list and the second an empty one; both reach the
    // repository as an empty list.
    EXPECT_EQ(repository->handed[0].relatedPropertyIds, QStringList());
    EXPECT_EQ(repository->handed[1].relatedPropertyIds, QStringList());
    EXPECT_EQ(repository->handed[0].unitId, std::nullopt);
    EXPECT_EQ(first.tags, QStringList({"manual", "category:ovk"}));
    EXPECT_EQ(first.actionType, "ovk_inspection");
    EXPECT_EQ(first.dateContext, CommitDateContext::performed);
    EXPECT_EQ(first.transcript, "Bytte filter i FTX-aggregatet.");
    EXPECT_FALSE(storedEntry().contains("unitId"));

    const Timestamp given = Timestamp::local(2024, 3, 1, 14, 30);
    EXPECT_EQ(publish(std::nullopt, std::nullopt, given).date, given);
}

TEST_F(ZevivoVerviceTest, TheNoticeFollowsTheStoreAndNamesTheTitle) {
    publish(QStringLiteral("Filterbyte"));
    // A missing title falls back to "Åtgärd registrerad" in the notice, but an empty one counts as
    // given and leaves the notice body empty.
    publish(std::nullopt);
    const Commit untitled = publish(QString());
    EXPECT_EQ(untitled.component, "");
    EXPECT_EQ(
        notifications->shown,
        (QList<Notice>{{"Ny commit", "Filterbyte"}, {"Ny commit", "Åtgärd registrerad"}, {"Ny commit", ""}}));
}

TEST_F(ZevivoVerviceTest, TheResultIsTheStoredEntryAndAFailedStoreShowsNoNotice) {
    backend.route("POST", "/api/zevivov", [](const ReceivedRequest& request) {
        // The route echoes the request with another component, so a result built from the sent
        // entry instead of the answer would fail.
        Json answer = request.json();
        answer["component"] = "Ändrad av servern";
        return Reply::json(answer, 201);
    });
    EXPECT_EQ(publish(QStringLiteral("Filterbyte")).component, "Ändrad av servern");

    backend.route("POST", "/api/zevivov", [](const ReceivedRequest&) { return Reply::empty(500); });
    EXPECT_THROW(publish(QStringLiteral("Filterbyte")), ApiError);
    // The one notice is from the first publish; the failed one added none.
    EXPECT_EQ(notifications->shown.size(), 1);
}

// An entry published under the caller's id is the same entry on every try: the backend's 409 for
// that id means it holds the entry already. Without a given id a 409 stays a failure.
TEST_F(ZevivoVerviceTest, AGivenIdMakesARetryTheSameEntry) {
    // Holds the content constant and varies just the id, so a second call is a true repeat.
    const auto publishAs = [this](std::optional<QString> id) {
        return awaitResult(service.publishManual(QStringLiteral("acme"), QStringLiteral("A"),
                                                 QStringLiteral("Bytte filter."), std::nullopt, std::nullopt,
                                                 QStringLiteral("OVK"), QStringLiteral("u1"), std::nullopt,
                                                 {}, std::nullopt, std::move(id)));
    };
    EXPECT_EQ(publishAs(QStringLiteral("e-1")).id, UniqueId("e-1"));
    const Commit again = publishAs(QStringLiteral("e-1"));
    EXPECT_EQ(again.id, UniqueId("e-1"));
    EXPECT_EQ(again.transcript, "Bytte filter.");
    EXPECT_EQ(backend.state<test::ZevivovState>().all().size(), 1);
    // Both publishes show a notice, though the second stored nothing new.
    EXPECT_EQ(notifications->shown.size(), 2);

    backend.addFault("POST", "/api/zevivov", test::Fault::withStatus(409, R"({"error":"exists"})"));
    EXPECT_THROW(publishAs(std::nullopt), ApiError);
}

// The backend's answer was lost and the entry could not be looked for: its id is kept for that content
// alone. Publishing it again is the same entry; other content, or content published after a known outcome,
// gets an id of its own.
TEST_F(ZevivoVerviceTest, AnIdIsKeptForItsContentWhileItsOutcomeIsUnknown) {
    test::TestClock clock;
    const auto publishText = [&](const char* text) {
        return test::awaitAdvancing(clock, service.publishManual(QStringLiteral("acme"), QStringLiteral("A"),
                                                                 QString::fromUtf8(text), std::nullopt,
                                                                 std::nullopt, QStringLiteral("OVK"),
                                                                 QStringLiteral("u1"), std::nullopt, {}));
    };
    const auto unknownOutcome = [&](const char* text) {
        // The backend stores the entry but its answer never arrives, and the failing GET keeps the
        // service from finding out whether it did.
        backend.addFault("POST", "/api/zevivov", test::Fault::answerLost());
        backend.addFault("GET", "/api/zevivov", test::Fault::withStatus(503), 3);
        EXPECT_THROW(publishText(text), WriteOutcomeUnknown);
        backend.clearFaults();
    };
    const auto heldIds = [&] {
        QStringList ids;
        for (const Json& entry : backend.state<test::ZevivovState>().all())
            ids.append(QString::fromStdString(entry["id"].get<std::string>()));
        return ids;
    };

    unknownOutcome("Bytte filter.");
    ASSERT_EQ(heldIds().size(), 1);
    const QString first = heldIds()[0];
    // The kept id goes out again, the backend already has it, and the result is that entry. This
    // settles the outcome and releases the id, so the next publish of the same text creates a
    // second entry.
    EXPECT_EQ(publishText("Bytte filter.").id.value(), first) << "the same entry again";
    EXPECT_EQ(heldIds(), QStringList{first});
    EXPECT_NE(publishText("Bytte filter.").id.value(), first) << "its outcome is known: a new entry";

    // Starts the count from nothing, so two held entries mean the one with the unknown outcome and
    // the one with the other text.
    backend.state<test::ZevivovState>().clear();
    unknownOutcome("Bytte filter.");
    const Commit other = publishText("Bytte remmen.");
    EXPECT_EQ(heldIds().size(), 2);
    EXPECT_NE(other.id.value(), heldIds()[0]);
    EXPECT_EQ(backend.state<test::ZevivovState>().all()[0]["transcript"], "Bytte filter.")
        << "other content never takes the kept id";
    // Three publishes ended with a result: the repeat, the new entry and the other text. The two
    // unknown outcomes showed no notice.
    EXPECT_EQ(notifications->shown.size(), 3);
}

} // namespace
} // namespace vemlok
