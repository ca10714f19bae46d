/*
 * Asks the fake backend for a company's counts and checks when the service returns them and when
 * it falls back to the counts of the local database. The local tables hold other numbers than the
 * backend gives, so the result itself shows which source was used. A captured log confirms it: it
 * stays empty after successful remote calls and gets one line for a fallback.
 */
#include "backend_session.h"
#include "../repositories/local_database_test.h"
#include "await.h"
#include "core/log/log.h"
#include "core/network/api_client.h"
#include "data/services/local_data_stats_service.h"
#include "data/services/remote_data_stats_service.h"
#include "data_stats_printer.h"
#include "domain/entities/data_stats.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/zevivov_routes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using test::awaitResult;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Json = nlohmann::ordered_json;
using Query = QList<std::pair<QString, QString>>;

// Collects the lines of the application's log while it lives.
class LogCapture final {
public:
    // A Qt message handler is a plain function pointer, so the lambda cannot capture an object and
    // the lines must be static. All captures therefore share one list, and creating another one
    // empties it.
    LogCapture() {
        s_lines.clear();
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& line) {
            s_lines.push_back(line.toStdString());
        });
    }
    // Puts back the handler found at construction, so nested captures must end in reverse order;
    // the one inside the failure loop hands over to the fixture's.
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static std::vector<std::string> lines() { return s_lines; }

private:
    static inline std::vector<std::string> s_lines;
    QtMessageHandler m_previous;
};

// Mirrors the rows that SetUp() inserts: one in zevivov and two in work_orders.
const DataStats localCounts{.zevivov = 1, .documents = 0, .workorders = 2};

class RemoteDataStatsServiceTest : public test::LocalDatabaseTest {
protected:
    void SetUp() override {
        exec("INSERT INTO zevivov (id, company_id, property_id, source, date) VALUES ('z1', 'c1', 'p', "
             "'manual', 0)");
        exec("INSERT INTO work_orders (id, company_id, property_id, title) VALUES ('w1', 'c1', 'p', 't'), "
             "('w2', 'c1', 'p', 't')");
    }
    // Replacing the service with one for another address changes only the remote side; the local
    // counts still come from the fixture's database.
    RemoteDataStatsService over(const QString& baseUrl) {
        return RemoteDataStatsService(ApiClient::create({.baseUrl = baseUrl, .headers = test::bearerHeaders(backend)}),
                                      std::make_shared<LocalDataStatsService>(sharedDatabase()));
    }
    void answer(Json counts) {
        // The counts are captured by value because the route is called after answer() has
        // returned.
        backend.route("GET", "/api/stats/overview",
                      [counts](const test::ReceivedRequest&) { return test::Reply::json(counts); });
    }
    DataStats stats(const char* companyId = "c1") {
        return awaitResult(service.getStats(QString::fromUtf8(companyId)));
    }

    test::FakeBackend backend;
    RemoteDataStatsService service = over(backend.baseUrl());
    LogCapture log;
};

TEST_F(RemoteDataStatsServiceTest, TheCompanyIsSentTrimmedOrNotAtAll) {
    backend.state<test::ZevivovState>().put({{"id", "e1"}, {"companyId", "c1"}});
    backend.state<test::ZevivovState>().put({{"id", "e2"}, {"companyId", "c2"}});

    // A fallback would report two work orders, so these results can only come from the backend.
    // With c1 and c2 holding one record each, the trimmed company gives 1, while no company and a
    // blank one both give 2.
    EXPECT_EQ(stats(" c1 "), DataStats{.zevivov = 1});
    EXPECT_EQ(awaitResult(service.getStats(std::nullopt)), DataStats{.zevivov = 2});
    EXPECT_EQ(stats("  "), DataStats{.zevivov = 2});

    const auto requests = backend.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].path, QStringLiteral("/api/stats/overview"));
    EXPECT_EQ(requests[0].query, (Query{{"companyId", "c1"}}));
    EXPECT_EQ(requests[1].query, Query());
    EXPECT_EQ(requests[2].query, Query());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(RemoteDataStatsServiceTest, CountsAreReadAsWholeNumbersWhateverTheirForm) {
    answer({{"zevivov", "42"},
            {"workorders", "many"},
            {"equipments", nullptr},
            {"projects", 3.9},
            {"energyReadings", -2.7}});
    // Numeric text is parsed, and unusable text and null leave the default. Fractions are cut
    // towards zero, so 3.9 gives 3 and -2.7 gives -2, not -3.
    EXPECT_EQ(stats(), (DataStats{.zevivov = 42, .projects = 3, .energyReadings = -2}));
}

TEST_F(RemoteDataStatsServiceTest, AnyFailureGivesTheLocalCountsAndOneLogLine) {
    const struct {
        const char* name;
        std::function<void()> breakBackend;
        const char* logged;
    } cases[] = {
        {"status 500", [&] { backend.addFault("GET", "/api/stats/overview", test::Fault::withStatus(500)); },
         "Remote stats failed (500); falling back to local counts."},
        {"an array",
         [&] {
             answer(Json::array({1, 2}));
         },
         "Unexpected stats error; falling back to local counts."},
        {"no connection", [&] { service = over(QStringLiteral("http://127.0.0.1:1")); },
         "Remote stats failed (connectionError); falling back to local counts."},
    };
    // Nothing is undone between the cases. The one that replaces the service comes last, since a
    // later case would no longer reach the backend.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.breakBackend();
        // Created inside the loop to empty the shared list, so each case sees just its own lines.
        LogCapture captured;
        EXPECT_EQ(stats(" c1 "), localCounts);
        // ElementsAre with one matcher also fails on a second line, which holds the fallback to a
        // single log entry.
        EXPECT_THAT(captured.lines(),
                    ElementsAre(AllOf(HasSubstr("[RemoteDataStatsService]"), HasSubstr(c.logged))));
    }
}

TEST_F(RemoteDataStatsServiceTest, AFailureOfTheLocalCountsReachesTheCaller) {
    // The remote call fails first, and the dropped table then makes the fallback fail too, leaving
    // no counts to return.
    service = over(QStringLiteral("http://127.0.0.1:1"));
    exec("DROP TABLE projects");
    EXPECT_ANY_THROW(stats());
}

} // namespace
} // namespace vemlok
