/*
 * Tests that AlertRanking answers a short list at once and ranks one of 5000 records on a worker,
 * with a callback when that result is in. Each test asks alertsOf() for the alerts of a list from
 * inventory(), drains the thread pool and the event loop, and then checks titles and the number of
 * callbacks. The last test destroys the ranking right after a long list was asked for.
 */
#include "presentation/features/dashboard/alert_ranking.h"
#include "shared/services/property/property_models.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace std::chrono_literals;

namespace vemlok::dashboard {
namespace {

using Json = nlohmann::ordered_json;
using Records = QList<PropertyWebsiteRecord>;

const Timestamp now = Timestamp::now();

// `count` records, the last with one check of the given title that was due yesterday.
Records inventory(qsizetype count, const char* overdueTitle) {
    Records records;
    for (qsizetype i = 0; i < count; ++i) {
        const bool last = i == count - 1;
        PropertyWebsiteRecord record{.companyId = QStringLiteral("c1"),
                                     .fingerprint = QStringLiteral("p%1").arg(i),
                                     .name = QStringLiteral("Hus %1").arg(i),
                                     .sourceUrl = QStringLiteral("https://example.se/p%1").arg(i)};
        Json entries = Json::array();
        // Just the last record holds a check, so its alert shows that the ranking reached the end
        // of the list.
        if (last)
            entries.push_back({{"title", overdueTitle}, {"nextDue", (now - 24h).toIso8601().toStdString()}});
        record.rawPayload = makeRawPayload(Json{{"complianceEntries", entries}});
        records.append(record);
    }
    return records;
}

QStringList titles(const QList<ComplianceAlert>& alerts) {
    QStringList list;
    for (const ComplianceAlert& alert : alerts)
        list.append(alert.title);
    return list;
}

class AlertRankingTest : public ::testing::Test {
protected:
    // Lets the workers finish and their results come back to this thread.
    void settle() {
        // The pool must be empty first: a result can be delivered here only after the worker has
        // posted it. Several rounds also catch events posted by other events.
        QThreadPool::globalInstance()->waitForDone();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    int rankedCalls = 0;
    // Declared after rankedCalls, which its callback changes, and so destroyed before it.
    AlertRanking ranking{[this] { ++rankedCalls; }};
};

TEST_F(AlertRankingTest, AShortListIsRankedAtOnceAndAgainOnlyWhenItChanges) {
    const Records records = inventory(3, "OVK");
    EXPECT_EQ(titles(ranking.alertsOf(records, std::nullopt, now)), QStringList{"OVK"});
    // The same records in another list object, to show that equal content gives the same answer.
    EXPECT_EQ(titles(ranking.alertsOf(Records(records), std::nullopt, now)), QStringList{"OVK"});
    // A caretaker sees the checks of their own work orders alone.
    EXPECT_TRUE(ranking.alertsOf(records, QSet<QString>{QStringLiteral("p0::ovk")}, now).isEmpty());
    settle();
    EXPECT_EQ(rankedCalls, 0);
}

TEST_F(AlertRankingTest, AListOfThousandsIsRankedOnAWorkerWhileTheAlertsBeforeStand) {
    const Records small = inventory(3, "Radon");
    const Records large = inventory(5000, "OVK");
    ranking.alertsOf(small, std::nullopt, now);
    // The worker's result cannot have been delivered yet, so the alerts of the small list are
    // still given.
    EXPECT_EQ(titles(ranking.alertsOf(large, std::nullopt, now)), QStringList{"Radon"});
    settle();
    EXPECT_EQ(rankedCalls, 1);
    EXPECT_EQ(titles(ranking.alertsOf(large, std::nullopt, now)), QStringList{"OVK"});
    // Asking again for a list already ranked must start no new ranking, so the count stays at 1.
    settle();
    EXPECT_EQ(rankedCalls, 1);
}

TEST_F(AlertRankingTest, AListAskedForWhileALargerOneIsRankedWins) {
    ranking.alertsOf(inventory(5000, "OVK"), std::nullopt, now);
    const Records later = inventory(3, "Hiss");
    EXPECT_EQ(titles(ranking.alertsOf(later, std::nullopt, now)), QStringList{"Hiss"});
    settle();
    // The ranking of the 5000 records was overtaken by the later list, so it neither calls back
    // nor replaces "Hiss".
    EXPECT_EQ(rankedCalls, 0);
    EXPECT_EQ(titles(ranking.alertsOf(later, std::nullopt, now)), QStringList{"Hiss"});
}

TEST(AlertRankingLifetime, ARankingThatOutlivesItsOwnerIsDropped) {
    int rankedCalls = 0;
    {
        AlertRanking ranking([&rankedCalls] { ++rankedCalls; });
        ranking.alertsOf(inventory(5000, "OVK"), std::nullopt, now);
    }
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(rankedCalls, 0);
}

} // namespace
} // namespace vemlok::dashboard
