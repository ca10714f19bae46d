/*
 * Checks the dashboard's rules as plain functions, without a widget: which work orders become
 * cards, which compliance entries become alerts, how these are ranked and who sees them, and which
 * labels, icons, colours and pictures follow. Helpers build the orders, and records whose JSON
 * payload holds the compliance entries, and the tests compare the results with written-out values.
 * Due dates are mostly offsets from one fixed moment, which is passed in where a rule needs the
 * time. The last tests rank on a worker thread and must drain the pool and the event loop before
 * they count callbacks.
 */
#include "domain/entities/work_order.h"
#include "presentation/features/dashboard/alert_ranking.h"
#include "presentation/features/dashboard/dashboard_rules.h"
#include "shared/services/property/property_models.h"

#include <QCoreApplication>
#include <QDate>
#include <QThreadPool>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace std::chrono_literals;

namespace vemlok::dashboard {
namespace {

using Json = nlohmann::ordered_json;
using ::testing::ElementsAre;

// A fixed moment, so the expected severities and labels do not depend on the day the tests run.
const Timestamp now = Timestamp::local(2025, 6, 1, 12);

// The title doubles as the id, so two orders in one test need different titles to be different
// orders.
WorkOrder order(const QString& title, std::optional<QString> status, std::optional<Timestamp> due,
                const QString& propertyId = QStringLiteral("p1")) {
    return WorkOrder{.id = UniqueId(title),
                     .companyId = UniqueId(QStringLiteral("c1")),
                     .propertyId = UniqueId(propertyId),
                     .title = title,
                     .status = std::move(status),
                     .dueDate = due};
}

PropertyWebsiteRecord record(const QString& fingerprint, const QString& name, Json payload = Json::object()) {
    PropertyWebsiteRecord result{.companyId = QStringLiteral("c1"),
                                 .fingerprint = fingerprint,
                                 .name = name,
                                 .sourceUrl = QStringLiteral("https://example.se/") + fingerprint};
    result.rawPayload = makeRawPayload(std::move(payload));
    return result;
}

// A record whose compliance entries are the given objects.
PropertyWebsiteRecord withEntries(const QString& fingerprint, Json entries) {
    // The name follows from the fingerprint: "p1" becomes "Hus p1", which the tests expect back as
    // the property name of an alert.
    return record(fingerprint, QStringLiteral("Hus ") + fingerprint,
                  Json{{"complianceEntries", std::move(entries)}});
}

// Starts from the extra keys and then sets the title, which therefore wins over a title among
// them. Without a due date no nextDue is written, so the key is absent rather than null.
Json entry(const char* title, std::optional<Timestamp> due, Json extra = Json::object()) {
    Json result = extra;
    result["title"] = title;
    if (due)
        result["nextDue"] = due->toIso8601().toStdString();
    return result;
}

QStringList titles(const QList<ComplianceAlert>& alerts) {
    QStringList list;
    for (const ComplianceAlert& alert : alerts)
        list.append(alert.title);
    return list;
}

TEST(DashboardStatusRules, ClosedWordsAndLabels) {
    struct Case {
        std::optional<QString> status;
        bool closed;
        const char* label;
    };
    // Case and outer spaces do not matter, as " Completed " and "ÅTGÄRDAD" show. A missing or
    // blank status counts as open.
    const Case cases[] = {
        {QStringLiteral("in_progress"), false, "Håller på"},
        {QStringLiteral("done"), true, "Klar"},
        {QStringLiteral(" Completed "), true, "Klar"},
        {std::nullopt, false, "Ej klar"},
        {QStringLiteral("ej klar"), true, "Klar"},
        {QStringLiteral("Pågår"), false, "Håller på"},
        {QStringLiteral("ÅTGÄRDAD"), true, "Klar"},
        {QStringLiteral("open"), false, "Ej klar"},
        {QStringLiteral("  "), false, "Ej klar"},
    };
    for (const Case& c : cases) {
        const WorkOrder o = order(QStringLiteral("t"), c.status, std::nullopt);
        EXPECT_EQ(isWorkorderClosed(o), c.closed)
            << c.status.value_or(QStringLiteral("<none>")).toStdString();
        EXPECT_EQ(swedishStatusLabel(o), QString::fromUtf8(c.label))
            << c.status.value_or(QString()).toStdString();
    }
}

// Of twelve orders, eight are open and four closed. The open ones come first by due date, those
// without a date after them in the order given, which leaves two of the ten places for closed-1
// and closed-2. Thus closed-3 and closed-9 fall away.
TEST(DashboardStatCards, OpenByDueDateThenClosedAtMostTen) {
    QList<WorkOrder> orders;
    // Open ones out of order, two without a date; closed ones between them.
    orders << order("open-none-1", "open", std::nullopt) << order("closed-3", "done", now + 3 * 24h)
           << order("open-5", "open", now + 5 * 24h) << order("open-1", std::nullopt, now + 1 * 24h)
           << order("closed-1", "klar", now + 1 * 24h) << order("open-7", "open", now + 7 * 24h)
           << order("open-none-2", "open", std::nullopt) << order("open-2", "in_progress", now + 2 * 24h)
           << order("closed-9", "Completed", now + 9 * 24h) << order("open-3", "open", now + 3 * 24h)
           << order("open-4", "open", now + 4 * 24h) << order("closed-2", "done", now + 2 * 24h);

    QStringList shown;
    for (const HeroStatData& card : heroStatData(orders, {}))
        shown.append(card.title);
    EXPECT_EQ(shown, (QStringList{"open-1", "open-2", "open-3", "open-4", "open-5", "open-7", "open-none-1",
                                  "open-none-2", "closed-1", "closed-2"}));
}

TEST(DashboardStatCards, CardTexts) {
    // Two records share the fingerprint p1, and the name of the later one is shown. No record
    // matches "okänd", so that card falls back to a label made from the property id. A missing due
    // date gets a text of its own instead of an empty one.
    const QList<HeroStatData> cards =
        heroStatData({order("Byt filter", "in_progress", Timestamp::local(2025, 6, 20, 9)),
                      order("OVK", "done", std::nullopt, QStringLiteral("okänd"))},
                     {record(QStringLiteral("p1"), QStringLiteral("Första namnet")),
                      record(QStringLiteral("p1"), QStringLiteral("Storgatan 1"))});
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0], (HeroStatData{.propertyLabel = "Storgatan 1",
                                      .title = "Byt filter",
                                      .detailLine = "Håller på · Ska vara klar 2025-06-20",
                                      .icon = "construction",
                                      .accent = QColor(0xFFFF5252)}));
    EXPECT_EQ(cards[1], (HeroStatData{.propertyLabel = "Fastighet okänd",
                                      .title = "OVK",
                                      .detailLine = "Klar · Ingen deadline angiven",
                                      .icon = "fact_check",
                                      .accent = QColor(0xFF43A047)}));
}

TEST(DashboardComplianceAlerts, SeverityFollowsTheWarningWindow) {
    struct Case {
        const char* name;
        std::optional<Timestamp> due;
        // Null stands for no setting at all: the loop below then leaves the key out of the entry.
        Json warningDays;
        ComplianceSeverity severity;
    };
    // Without a usable warningDays the window is 90 days, and a number is held between 1 and 365.
    // So 0 acts as 1, with 12 hours inside and 36 hours outside, and 1000 acts as 365, with 300
    // days inside and 366 outside. The value 1.9 is cut to 1; rounded to 2 it would make 36 hours
    // a warning. The text "30" is not read as a number, or a check due in 60 days would be
    // upcoming.
    const Case cases[] = {
        {"no due date", std::nullopt, nullptr, ComplianceSeverity::warning},
        {"yesterday", now - 24h, nullptr, ComplianceSeverity::overdue},
        {"inside 90 days", now + 89 * 24h, nullptr, ComplianceSeverity::warning},
        {"after 90 days", now + 91 * 24h, nullptr, ComplianceSeverity::upcoming},
        {"0 is one day, inside", now + 12h, 0, ComplianceSeverity::warning},
        {"0 is one day, after", now + 36h, 0, ComplianceSeverity::upcoming},
        {"1000 is 365, inside", now + 300 * 24h, 1000, ComplianceSeverity::warning},
        {"1000 is 365, after", now + 366 * 24h, 1000, ComplianceSeverity::upcoming},
        {"fraction cut off", now + 36h, 1.9, ComplianceSeverity::upcoming},
        {"text counts as absent", now + 60 * 24h, "30", ComplianceSeverity::warning},
    };
    for (const Case& c : cases) {
        Json extra = Json::object();
        if (!c.warningDays.is_null())
            extra["warningDays"] = c.warningDays;
        const auto alerts = buildComplianceAlerts(
            {withEntries("p1", Json::array({entry("OVK", c.due, extra)}))}, std::nullopt, now);
        // Ends the test here if the alert is missing, since the next line indexes into the list.
        ASSERT_EQ(alerts.size(), 1) << c.name;
        EXPECT_EQ(alerts[0].severity, c.severity) << c.name;
    }
}

TEST(DashboardComplianceAlerts, AlertFields) {
    // Of the three entries only the object gives an alert; the text and the number are passed
    // over. A blank title becomes "Kontroll", the category is trimmed and put in lower case, and a
    // date that cannot be read counts as no date, which makes the alert a warning.
    PropertyWebsiteRecord house = withEntries(
        "p1", Json::array({Json{{"title", "  "}, {"categoryId", " OVK "}, {"nextDue", "not a date"}},
                           "not a map", 7}));
    // The address line is the trimmed street alone, without the city.
    house.address =
        PropertyAddress{.street = QStringLiteral(" Storgatan 1 "), .city = QStringLiteral("Umeå")};
    // Here complianceEntries is an object and not an array, so the record adds no alert, even
    // though the object has a title.
    const PropertyWebsiteRecord listless =
        record("p2", "Hus p2", Json{{"complianceEntries", Json{{"title", "x"}}}});

    EXPECT_THAT(buildComplianceAlerts({house, listless}, std::nullopt, now),
                ElementsAre(ComplianceAlert{.propertyName = "Hus p1",
                                            .addressLine = "Storgatan 1",
                                            .categoryId = "ovk",
                                            .title = "Kontroll",
                                            .nextDue = std::nullopt,
                                            .severity = ComplianceSeverity::warning}));
}

TEST(DashboardComplianceAlerts, FiveOverdueGiveTheFourEarliestAndThePanelTheFirstThree) {
    Json entries = Json::array();
    // Added out of order, so the result shows the sorting: 30, 10, 5 and 2 days late are kept, and
    // the one that is 1 day late is the fifth and dropped. The temporary UTF-8 bytes live until
    // the whole statement ends, so the pointer given to entry() stays valid during the call.
    for (int daysLate : {2, 10, 1, 30, 5})
        entries.push_back(
            entry(QStringLiteral("late %1").arg(daysLate).toUtf8().constData(), now - daysLate * 24h));
    const auto alerts = buildComplianceAlerts({withEntries("p1", entries)}, std::nullopt, now);
    EXPECT_EQ(titles(alerts), (QStringList{"late 30", "late 10", "late 5", "late 2"}));
    EXPECT_EQ(titles(focusPanelAlerts(alerts)), (QStringList{"late 30", "late 10", "late 5"}));
}

TEST(DashboardComplianceAlerts, AlertsOfTheSameRankKeepTheOrderOfTheirRecords) {
    QList<PropertyWebsiteRecord> records;
    for (const char* id : {"p1", "p2", "p3", "p4", "p5", "p6"})
        records.append(withEntries(id, Json::array({entry("OVK", now - 24h)})));
    // One day more overdue than the six around it, so it moves from the fourth place to the first.
    // The others tie and must keep their order, which a sort that is not stable would not promise.
    // With four places in all, p4 to p6 are left out.
    records.insert(3, withEntries("p0", Json::array({entry("OVK", now - 48h)})));
    QStringList names;
    for (const ComplianceAlert& alert : buildComplianceAlerts(records, std::nullopt, now))
        names.append(alert.propertyName);
    EXPECT_EQ(names, (QStringList{"Hus p0", "Hus p1", "Hus p2", "Hus p3"}));
}

TEST(DashboardComplianceAlerts, ThePanelLeavesOutTheUndatedOne) {
    const auto alerts = buildComplianceAlerts(
        {withEntries("p1",
                     Json::array({entry("upcoming far", now + 400 * 24h), entry("undated", std::nullopt),
                                  entry("upcoming near", now + 200 * 24h), entry("overdue", now - 24h)}))},
        std::nullopt, now);
    // The undated check is a warning, so it ranks after the overdue one and before the upcoming
    // ones. The panel then skips it and fills its three places with dated checks, the last of
    // which would otherwise have been the fourth.
    EXPECT_EQ(titles(alerts), (QStringList{"overdue", "undated", "upcoming near", "upcoming far"}));
    EXPECT_EQ(titles(focusPanelAlerts(alerts)), (QStringList{"overdue", "upcoming near", "upcoming far"}));
}

TEST(DashboardComplianceAlerts, CaretakersSeeOnlyChecksWithTheirWorkOrders) {
    // The key joins the property id with the check named after "Kontroll: ", in lower case:
    // "p1::ovk".
    const QList<WorkOrder> orders{order(QStringLiteral("Kontroll: OVK"), "open", std::nullopt)};
    // No value means that the role has no limit, which is different from a set that matches
    // nothing.
    EXPECT_EQ(caretakerKeys(Role::forvaltare, orders), std::nullopt);
    const auto keys = caretakerKeys(Role::fastighetsskotareSimpel, orders);
    ASSERT_TRUE(keys);
    EXPECT_EQ(*keys, (QSet<QString>{"p1::ovk"}));

    // Only the first check passes: " ovk " matches the key once trimmed, "Brandlarm" has no work
    // order, and the OVK check of p2 belongs to another property than the order. The title in the
    // alert is trimmed but keeps its small letters.
    const QList<PropertyWebsiteRecord> records{
        withEntries("p1", Json::array({entry(" ovk ", now + 24h), entry("Brandlarm", now + 24h)})),
        withEntries("p2", Json::array({entry("OVK", now + 24h)}))};
    const auto alerts = buildComplianceAlerts(records, keys, now);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].propertyName, "Hus p1");
    EXPECT_EQ(alerts[0].title, "ovk");
    // An admin is not limited by the orders, so both checks of p1 and the one of p2 come through.
    EXPECT_EQ(buildComplianceAlerts(records, caretakerKeys(Role::admin, orders), now).size(), 3);
}

TEST(DashboardComplianceTiles, StatusLabels) {
    // Counts whole periods of 24 hours, cut towards zero, and not calendar dates. At 36 hours that
    // is 1.5 days and gives "Om 1 d", while 25 hours ago gives "1 d sen". Since now is noon, 23
    // hours ahead is already the next date and still reads "Idag".
    const auto label = [](std::optional<Timestamp> due) {
        return complianceStatusLabel(ComplianceAlert{.nextDue = due}, now);
    };
    EXPECT_EQ(label(std::nullopt), "Datum saknas");
    EXPECT_EQ(label(now + 23h), "Idag");
    EXPECT_EQ(label(now + 36h), "Om 1 d");
    EXPECT_EQ(label(now + 12 * 24h + 1h), "Om 12 d");
    EXPECT_EQ(label(now - 10h), "Idag");
    EXPECT_EQ(label(now - 25h), "1 d sen");
    EXPECT_EQ(label(now - 2 * 24h - 3h), "2 d sen");
}

TEST(DashboardComplianceTiles, IconsAndColours) {
    struct Case {
        const char* title;
        std::optional<QString> category;
        ComplianceSeverity severity;
        const char* icon;
    };
    // A known category goes before the title: "Legionellaprovtagning" alone gets bolt_outlined,
    // but water_drop with the category legionella. An unknown category leaves the choice to the
    // title, as for "Hissbesiktning". If neither matches, as for "Takskottning", the icon follows
    // the severity.
    const Case cases[] = {
        {"Energideklaration", std::nullopt, ComplianceSeverity::upcoming, "energy_savings_leaf_outlined"},
        {"OVK-besiktning", std::nullopt, ComplianceSeverity::upcoming, "air"},
        {"Brandlarm", std::nullopt, ComplianceSeverity::upcoming, "local_fire_department_outlined"},
        {"Legionellaprovtagning", std::nullopt, ComplianceSeverity::upcoming, "bolt_outlined"},
        {"Legionellaprovtagning", QStringLiteral("legionella"), ComplianceSeverity::upcoming, "water_drop"},
        {"Hissbesiktning", QStringLiteral("okänd"), ComplianceSeverity::upcoming, "elevator"},
        {"Takskottning", std::nullopt, ComplianceSeverity::warning, "schedule"},
        {"Takskottning", std::nullopt, ComplianceSeverity::overdue, "error_outline"},
        {"Takskottning", std::nullopt, ComplianceSeverity::upcoming, "info_outline"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(complianceTileIcon(
                      ComplianceAlert{.categoryId = c.category, .title = c.title, .severity = c.severity}),
                  QString::fromUtf8(c.icon))
            << c.title;
    // No value tells the caller that no title rule applies, so that the severity can decide.
    EXPECT_EQ(alertIconForTitle(QStringLiteral("Takskottning")), std::nullopt);

    // The literals hold alpha, red, green and blue in that order; this QColor constructor ignores
    // the alpha and makes an opaque colour.
    EXPECT_EQ(severityColor(ComplianceSeverity::overdue), QColor(0xFFD32F2F));
    EXPECT_EQ(severityColor(ComplianceSeverity::warning), QColor(0xFFF57C00));
    EXPECT_EQ(severityColor(ComplianceSeverity::upcoming), QColor(0xFF78909C));
    EXPECT_EQ(severityColor(ComplianceSeverity::ok), QColor(0xFF4CAF50));
    EXPECT_EQ(severityFallbackIcon(ComplianceSeverity::ok), "check_circle_outline");
}

TEST(DashboardHighlights, PropertyImageCandidates) {
    struct Case {
        const char* name;
        std::optional<QString> imageUrl;
        Json payload;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"capital scheme", QStringLiteral("HTTPS://bild.se/a.jpg"), Json::object(),
         QStringLiteral("HTTPS://bild.se/a.jpg")},
        {"scheme-less falls through", QStringLiteral("//bild.se/a.jpg"),
         Json{{"cover", "http://bild.se/c.jpg"}}, QStringLiteral("http://bild.se/c.jpg")},
        {"payload key order", std::nullopt, Json{{"thumbnail", "https://t"}, {"image", "https://i"}},
         QStringLiteral("https://i")},
        {"list of maps", std::nullopt,
         Json{{"image", "/relativ.jpg"}, {"images", Json::array({"ftp://x", Json{{"url", "https://u"}}})}},
         QStringLiteral("https://u")},
        {"not trimmed", QStringLiteral(" https://a"), Json::object(), std::nullopt},
        {"nothing usable", std::nullopt, Json{{"images", "https://not-a-list"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The JSON type keeps keys in the order written, so choosing image over a thumbnail
        // written before it shows that the rule has its own order of keys.
        PropertyWebsiteRecord r = record("p", "Hus", c.payload);
        r.imageUrl = c.imageUrl;
        EXPECT_EQ(resolvePropertyImage(r), c.expected) << c.name;
    }
}

TEST(DashboardHighlights, NewestOrdinaryRecordsFirstAtMostSix) {
    QList<PropertyWebsiteRecord> records;
    // Odd houses are i days old and even ones 20 + i days. That puts p1, p3, p5, p7 and p9 first,
    // at 1 to 9 days, and then p2 at 22 days, which takes the sixth and last place.
    for (int i = 1; i <= 9; ++i) {
        PropertyWebsiteRecord r = record(QStringLiteral("p%1").arg(i), QStringLiteral("Hus %1").arg(i));
        r.updatedAt = now - (i % 2 ? i : 20 + i) * 24h;
        records.append(r);
    }
    // The company-wide record is both the newest and the first in the list, so it would lead the
    // result if it were not left out.
    PropertyWebsiteRecord company = record("__company_regelcenter__", "Regelcenter");
    company.sourceUrl = QStringLiteral("company://regelcenter");
    company.updatedAt = now;
    records.prepend(company);

    QStringList shown;
    for (const PropertyWebsiteRecord& r : highlightRecords(records))
        shown.append(r.fingerprint);
    EXPECT_EQ(shown, (QStringList{"p1", "p3", "p5", "p7", "p9", "p2"}));
    // The first four are the company-wide record and p1 to p3, so three remain.
    EXPECT_EQ(highlightRecords(records.mid(0, 4)).size(), 3);

    // Of equal times, the one listed first.
    QList<PropertyWebsiteRecord> sameTime;
    // Eight records with one time for six places: the first six must win, in the order given.
    for (const char* fingerprint : {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"}) {
        sameTime.append(record(fingerprint, "Hus"));
        sameTime.last().updatedAt = now;
    }
    shown.clear();
    for (const PropertyWebsiteRecord& r : highlightRecords(sameTime))
        shown.append(r.fingerprint);
    EXPECT_EQ(shown, (QStringList{"s1", "s2", "s3", "s4", "s5", "s6"}));

    // Company-wide records of several companies, the latest of all, take no place.
    QList<PropertyWebsiteRecord> manyCompanies = records;
    // With these eight, company-wide records outnumber the six places. If the list were cut to six
    // before they were taken out, no ordinary record would be left.
    for (int i = 0; i < 8; ++i) {
        PropertyWebsiteRecord companyWide = company;
        companyWide.companyId = QStringLiteral("c%1").arg(i);
        manyCompanies.prepend(companyWide);
    }
    shown.clear();
    for (const PropertyWebsiteRecord& r : highlightRecords(manyCompanies))
        shown.append(r.fingerprint);
    EXPECT_EQ(shown, (QStringList{"p1", "p3", "p5", "p7", "p9", "p2"}));
}

TEST(DashboardSlider, ViewportFractionByWidth) {
    // The expected values agree with 266 / width, held between 0.35 and 0.95. A width of 532 gives
    // 0.5 and 300 gives 0.8867, while 1000 would give 0.266 and is raised to 0.35, and 200 would
    // give 1.33 and is lowered to 0.95.
    EXPECT_DOUBLE_EQ(sliderViewportFraction(1000), 0.35);
    EXPECT_DOUBLE_EQ(sliderViewportFraction(760), 0.35);
    EXPECT_DOUBLE_EQ(sliderViewportFraction(532), 0.5);
    EXPECT_NEAR(sliderViewportFraction(300), 0.8867, 0.0001);
    EXPECT_DOUBLE_EQ(sliderViewportFraction(200), 0.95);

    // From 532 to 535 the fraction goes from 0.5 to about 0.497, too little to count as a change;
    // from 0.5 to 0.35 does count.
    EXPECT_FALSE(viewportFractionChanged(sliderViewportFraction(532), sliderViewportFraction(535)));
    EXPECT_TRUE(viewportFractionChanged(0.5, sliderViewportFraction(1000)));
}

TEST(DashboardLook, LightenAndDate) {
    // Black has lightness 0, so the result is the step itself, with some room for rounding. White
    // is at the upper limit and must stay as it is.
    EXPECT_NEAR(lighten(QColor(Qt::black)).lightnessF(), 0.08, 0.005);
    EXPECT_EQ(lighten(QColor(Qt::white)), QColor(Qt::white));
    const QColor blue = lighten(QColor(0xFF1565C0));
    // The hue is kept while the lightness rises, so the colour gets paler without turning into
    // another.
    EXPECT_NEAR(blue.hslHueF(), QColor(0xFF1565C0).hslHueF(), 0.01);
    EXPECT_GT(blue.lightnessF(), QColor(0xFF1565C0).lightnessF());

    EXPECT_EQ(overviewDateText(QDate(2025, 3, 3)), "3 mars 2025");
}

// `count` records, the last with one check of the given title that was due the day before.
QList<PropertyWebsiteRecord> inventoryWithOneOverdue(qsizetype count, const char* title) {
    QList<PropertyWebsiteRecord> records;
    // These records have an empty list of checks: they add length but no alerts. A count of 5000
    // gives 4999 of them before the one that matters.
    for (qsizetype i = 0; i < count - 1; ++i)
        records.append(withEntries(QStringLiteral("p%1").arg(i), Json::array()));
    records.append(withEntries(QStringLiteral("last"), Json::array({entry(title, now - 24h)})));
    return records;
}

class AlertRankingTest : public ::testing::Test {
protected:
    // Lets the workers finish and their results come back to this thread.
    static void settle() {
        // Workers post their results to this thread, so the pool is emptied before the events are
        // processed; the other way round a late result would be missed.
        QThreadPool::globalInstance()->waitForDone();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Must stay above ranking: members are destroyed in reverse order, and the callback changes
    // this counter.
    int rankedCalls = 0;
    AlertRanking ranking{[this] { ++rankedCalls; }};
};

TEST_F(AlertRankingTest, AShortListIsRankedAtOnceAndAgainOnlyWhenItChanges) {
    const QList<PropertyWebsiteRecord> records = inventoryWithOneOverdue(3, "OVK");
    EXPECT_EQ(titles(ranking.alertsOf(records, std::nullopt, now)), QStringList{"OVK"});
    // A second list object with the same records, which must not need a new ranking on a worker.
    EXPECT_EQ(titles(ranking.alertsOf(QList(records), std::nullopt, now)), QStringList{"OVK"});
    // A caretaker sees the checks of their own work orders alone.
    EXPECT_TRUE(ranking.alertsOf(records, QSet<QString>{QStringLiteral("p0::ovk")}, now).isEmpty());
    settle();
    // The answers came as return values, so there was nothing to call back about.
    EXPECT_EQ(rankedCalls, 0);
}

TEST_F(AlertRankingTest, AListOfThousandsIsRankedOnAWorkerWhileTheAlertsBeforeStand) {
    const QList<PropertyWebsiteRecord> small = inventoryWithOneOverdue(3, "Radon");
    const QList<PropertyWebsiteRecord> large = inventoryWithOneOverdue(5000, "OVK");
    ranking.alertsOf(small, std::nullopt, now);
    // The long list is still with the worker, so the caller gets the last finished alerts, here
    // those of the small list, and not an empty list.
    EXPECT_EQ(titles(ranking.alertsOf(large, std::nullopt, now)), QStringList{"Radon"});
    settle();
    EXPECT_EQ(rankedCalls, 1);
    // After the callback the same question gets the new alerts. The count is still 1 after another
    // settle(), so this call started no further ranking.
    EXPECT_EQ(titles(ranking.alertsOf(large, std::nullopt, now)), QStringList{"OVK"});
    settle();
    EXPECT_EQ(rankedCalls, 1);
}

TEST_F(AlertRankingTest, AListAskedForWhileALargerOneIsRankedWins) {
    ranking.alertsOf(inventoryWithOneOverdue(5000, "OVK"), std::nullopt, now);
    const QList<PropertyWebsiteRecord> later = inventoryWithOneOverdue(3, "Hiss");
    // The small list is answered at once although the long one was asked for first. Its answer
    // must also stand after settle(), when the older work has ended.
    EXPECT_EQ(titles(ranking.alertsOf(later, std::nullopt, now)), QStringList{"Hiss"});
    settle();
    EXPECT_EQ(rankedCalls, 0);
    EXPECT_EQ(titles(ranking.alertsOf(later, std::nullopt, now)), QStringList{"Hiss"});
}

TEST(AlertRankingLifetime, ARankingThatOutlivesItsOwnerIsDropped) {
    int rankedCalls = 0;
    {
        AlertRanking ranking([&rankedCalls] { ++rankedCalls; });
        // The return value does not matter here; the call just starts the work. The block then
        // ends and destroys the ranking, and a result that comes afterwards must not reach the
        // callback.
        ranking.alertsOf(inventoryWithOneOverdue(5000, "OVK"), std::nullopt, now);
    }
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(rankedCalls, 0);
}

} // namespace
} // namespace vemlok::dashboard
