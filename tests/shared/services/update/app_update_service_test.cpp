/*
 * Checks the version comparison on its own and then the whole update check against a fake backend.
 * The fixture scripts the backend's answer, runs the asynchronous check through awaitResult and
 * compares complete status values, so a stray text fails a case as surely as a wrong severity. The
 * running version is fixed at 1.2.0+7, which keeps the results independent of the version being
 * built. Failed requests and unusable answers are expected to end in severity none, not in an
 * exception, which awaitResult would pass on.
 */
#include "await.h"
#include "core/network/api_client.h"
#include "fake_backend/app_version_routes.h"
#include "fake_backend/fake_backend.h"
#include "qt_printers.h"
#include "shared/services/update/app_update_service.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {

// Readable statuses in failure messages; outside the anonymous namespace so that lookup finds it.
void PrintTo(const AppUpdateStatus& status, std::ostream* out) {
    *out << toString(status.severity).toStdString() << " current=" << status.currentVersion.toStdString()
         << " latest=" << status.latestVersion.value_or("<none>").toStdString()
         << " url=" << status.downloadUrl.value_or("<none>").toStdString()
         << " notes=" << status.releaseNotes.value_or("<none>").toStdString();
}

namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Parts compare as numbers, so 1.10.0 is above 1.9.9, where a text comparison would put it below.
// The number after '+' decides only between equal parts: 1.2.0+7 is above 1.2.0 but below 1.3.0.
// An empty or non-numeric part counts as zero.
TEST(CompareAppVersions, OrdersByNumericPartsWithMissingPartsAsZero) {
    const struct {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"1.2", "1.2.0", 0},     {"1.2.3+5", "1.2.3", 1},
        {"1.2.0+7", "1.2.0", 1}, {"1.2.0+7", "1.3.0", -1},
        {"1.10.0", "1.9.9", 1},  {"2.0.0-beta", "2.0.0", 0},
        {"1.2.x", "1.2.0", 0},   {" 1.4.0 ", "1.4.0", 0},
        {"1..2", "1.0.2", 0},    {"", "0", 0},
        {"0.9", "1", -1},        {"1.0.0.1", "1.0.0", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareAppVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign. The exact comparison also ties the function
        // to -1, 0 and 1 instead of just any negative or positive number.
        EXPECT_EQ(compareAppVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(RunningAppVersion, JoinsTheProjectVersionAndTheBuildNumber) {
    // The literals are joined at compile time, so both macros must expand to string literals.
    EXPECT_EQ(runningAppVersion(), QStringLiteral(VEMLOK_VERSION "+" VEMLOK_BUILD_NUMBER));
}

class AppUpdateServiceTest : public ::testing::Test {
protected:
    AppUpdateStatus checkWith(Json answer) {
        backend.state<test::AppVersionState>().setAnswer(std::move(answer));
        return test::awaitResult(service.check());
    }

    // Must stay above the service: members are constructed in order, and the service's client
    // needs the backend's address.
    test::FakeBackend backend;
    AppUpdateService service{ApiClient::create({.baseUrl = backend.baseUrl(), .receiveTimeout = 5s}),
                             QStringLiteral("1.2.0+7")};
};

TEST_F(AppUpdateServiceTest, SeverityFollowsTheLatestAndTheOldestSupportedVersion) {
    const AppUpdateStatus none{.currentVersion = "1.2.0+7"};
    const struct {
        const char* name;
        Json answer;
        AppUpdateStatus expected;
    } cases[] = {
        {"the build number makes the running version newer", {{"latestVersion", "1.2.0"}}, none},
        {"newer version",
         {{"latestVersion", "1.3.0"},
          {"downloadUrl", " https://vemlok.se/ladda-ner "},
          {"releaseNotes", "Nytt"}},
         {UpdateSeverity::optional, "1.2.0+7", "1.3.0", "https://vemlok.se/ladda-ner", "Nytt"}},
        {"blanks around the latest version",
         {{"latestVersion", "  1.3.0 "}},
         {UpdateSeverity::optional, "1.2.0+7", "1.3.0", std::nullopt, std::nullopt}},
        {"minimum above the running version",
         {{"latestVersion", "1.3.0"}, {"minSupportedVersion", "1.2.1"}},
         {UpdateSeverity::required, "1.2.0+7", "1.3.0", std::nullopt, std::nullopt}},
        {"minimum equal to the running version",
         {{"latestVersion", "1.3.0"}, {"minSupportedVersion", "1.2.0+7"}},
         {UpdateSeverity::optional, "1.2.0+7", "1.3.0", std::nullopt, std::nullopt}},
        {"required even when the latest is not newer",
         {{"latestVersion", "1.2.0"}, {"minSupportedVersion", "1.2.1"}},
         {UpdateSeverity::required, "1.2.0+7", "1.2.0", std::nullopt, std::nullopt}},
        {"no latest version but a newer minimum", {{"minSupportedVersion", "9.0.0"}}, none},
        {"blank latest version", {{"latestVersion", "  "}, {"minSupportedVersion", "9.0.0"}}, none},
        {"a number where a text belongs", {{"latestVersion", "1.3.0"}, {"releaseNotes", 3}}, none},
        {"a list", Json::array({"1.3.0"}), none},
        {"a text", "1.3.0", none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checkWith(c.answer), c.expected);
    }
    // Looking at the last case is enough, since a request is sent before its answer is known.
    const auto request = backend.requests().constLast();
    EXPECT_EQ(request.path, QStringLiteral("/api/app/version"));
    EXPECT_EQ(request.query, (QList<std::pair<QString, QString>>{{"platform", "windows"}}));
}

TEST_F(AppUpdateServiceTest, AFailedRequestGivesNone) {
    // A newer version is on offer, so the lack of an update below can only come from the failure.
    backend.state<test::AppVersionState>().setAnswer({{"latestVersion", "9.0.0"}});
    backend.addFault("GET", "/api/app/version", test::Fault::withStatus(500));
    EXPECT_EQ(test::awaitResult(service.check()), AppUpdateStatus{.currentVersion = "1.2.0+7"});

    backend.addFault("GET", "/api/app/version", test::Fault::malformedBody());
    EXPECT_EQ(test::awaitResult(service.check()).severity, UpdateSeverity::none);

    // This client points away from the backend, at a port where no server is expected, so the
    // connection itself fails.
    AppUpdateService unreachable(ApiClient::create({.baseUrl = "http://127.0.0.1:1"}), "1.0.0+1");
    EXPECT_EQ(test::awaitResult(unreachable.check()), AppUpdateStatus{.currentVersion = "1.0.0+1"});
}

} // namespace
} // namespace vemlok
