/*
 * Checks the rules behind the compliance screen without building a widget: filtering the cards,
 * role flags, summary counts, the timeline and the order of the private view. The small builders
 * at the top make entries and property models with due times given as offsets from one fixed noon,
 * so results do not depend on the day of the run. A table of filter cases runs over one shared set
 * of models, and the remaining tests build their own models around a boundary such as 120 days or
 * five entries.
 */
#include "core/json/json_reader.h"
#include "presentation/features/compliance/compliance_screen_rules.h"
#include "stockholm_zone.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vemlok {
namespace {

using namespace std::chrono_literals;

// Passed to the rules as the current time, which makes offsets such as 12 or 24 hours exact.
const Timestamp now = Timestamp::local(2025, 5, 1, 12);

// Without a due time the entry is undated, which the timeline and the private order treat as a
// case of its own.
ComplianceEntry entry(const char* id, const char* title, std::optional<Timestamp> nextDue = std::nullopt,
                      int warningDays = 30) {
    ComplianceEntry e;
    e.id = QString::fromUtf8(id);
    e.title = QString::fromUtf8(title);
    e.nextDue = nextDue;
    e.warningDays = warningDays;
    return e;
}

// The notes hold the energy facts as text lines, and the green loan cases differ in them alone.
ComplianceEntry energy(const char* id, const char* notes) {
    ComplianceEntry e = entry(id, "Energideklaration");
    e.categoryId = QStringLiteral("energideklaration");
    e.notes = QString::fromUtf8(notes);
    return e;
}

// The city matters for the property filter: "uppsala" picks the models in Uppsala and "enk" would
// pick the one in Enköping.
PropertyComplianceModel model(const char* fingerprint, QList<ComplianceEntry> entries,
                              const char* city = "") {
    PropertyComplianceModel m;
    m.record.companyId = QStringLiteral("c1");
    m.record.fingerprint = QString::fromUtf8(fingerprint);
    m.record.name = m.record.fingerprint;
    m.record.address = PropertyAddress{.street = QStringLiteral("Gatan 1"), .city = QString::fromUtf8(city)};
    m.entries = std::move(entries);
    return m;
}

// Carries both marks of the company-wide record, the reserved fingerprint and the payload flag.
PropertyComplianceModel companyWide(QList<ComplianceEntry> entries) {
    PropertyComplianceModel m = model(companyRegelcenterFingerprint, std::move(entries));
    m.record.name = QStringLiteral("Gäller samtliga fastigheter");
    m.record.rawPayload = makeRawPayload(parseJson(QStringLiteral(R"({"companyRegelcenter":true})")));
    return m;
}

// Gives "alfa:2" for a property shown with two entries. The number tells a narrowed property from
// a whole one: a query for ovk turns alfa:2 into alfa:1.
QStringList names(const ComplianceCardList& list) {
    QStringList result;
    for (const PropertyComplianceModel& m : list.properties)
        result.append(m.record.fingerprint + QLatin1Char(':') + QString::number(m.entries.size()));
    return result;
}

// The company-wide record, three properties: one overdue OVK, one OVK due in 12 hours with no
// warning window, one with an ok radon check only.
QList<PropertyComplianceModel> world() {
    // Each property stands for one situation, so a filter that goes wrong changes the list of
    // names. Alfa and gamma share a city, and beta is due so soon that it counts both as a
    // deviation and as upcoming.
    return {
        companyWide({entry("cw1", "OVK företag", now - 24h * 10)}),
        model("alfa", {entry("a1", "OVK", now - 24h * 3), entry("a2", "Hiss", now + 24h * 300)}, "Uppsala"),
        model("beta", {entry("b1", "OVK", now + 12h, 0)}, "Enköping"),
        model("gamma", {entry("g1", "Radon", now + 24h * 300)}, "Uppsala")};
}

// What one filter setting should give. The last two members default to false, so a case mentions
// them just when the empty card or its tip is expected.
struct ListCase {
    const char* name;
    ComplianceFilters filters;
    bool companyWideCard;
    QStringList cards;
    bool emptyCard = false;
    bool tip = false;
};

class ComplianceCardListTest : public ::testing::TestWithParam<ListCase> {
protected:
    test::StockholmZone zone;
};

// The world is built anew for each case, and the filters are the one input that changes.
TEST_P(ComplianceCardListTest, FiltersTheProperties) {
    const ListCase& c = GetParam();
    const ComplianceCardList list = buildComplianceCardList(world(), c.filters, now, "c1");
    EXPECT_EQ(list.companyWideCards, c.companyWideCard ? QStringList{"c1"} : QStringList());
    EXPECT_EQ(names(list), c.cards);
    EXPECT_EQ(list.showEmptyCard, c.emptyCard);
    EXPECT_EQ(list.showDeviationTip, c.tip);
    // The company-wide card is never narrowed.
    EXPECT_EQ(list.companyWideEntriesOf("c1").size(), 1);
}

// With both chips on, alfa drops out: a1 is overdue and a2 lies 300 days ahead, so nothing in it
// is upcoming. For "hiss" with deviations, a2 alone matches and is not a deviation, so no property
// is left, but the company-wide card still shows and no empty card is needed. Choosing gamma hides
// that card, so filtering gamma away leaves the empty card, with the tip if the deviations chip
// was the filter. The padded fingerprint shows that the selection is trimmed.
INSTANTIATE_TEST_SUITE_P(
    Filters, ComplianceCardListTest,
    ::testing::Values(
        ListCase{"NoFilter", {}, true, {"alfa:2", "beta:1", "gamma:1"}},
        ListCase{"CityFilter", {.propertyFilter = "uppsala"}, true, {"alfa:2", "gamma:1"}},
        ListCase{"Deviations", {.onlyDeviations = true}, true, {"alfa:2", "beta:1"}},
        // Due in 12 hours with warningDays 0 is inside the one-day window.
        ListCase{"Upcoming", {.onlyUpcoming = true}, true, {"beta:1"}},
        ListCase{
            "BothChipsEachByItsOwnEntry", {.onlyDeviations = true, .onlyUpcoming = true}, true, {"beta:1"}},
        ListCase{"QueryNarrowsEntries", {.controlQuery = "ovk"}, true, {"alfa:1", "beta:1"}},
        ListCase{"QueryWithDeviations", {.controlQuery = "hiss", .onlyDeviations = true}, true, {}},
        // Missing-control mode keeps whole properties without the check.
        ListCase{"MissingControl",
                 {.controlQuery = "hiss", .showMissingControl = true},
                 true,
                 {"beta:1", "gamma:1"}},
        ListCase{"SelectedProperty", {.selectedFingerprint = "gamma"}, false, {"gamma:1"}},
        ListCase{"CompanyWideChosen", {.selectedFingerprint = " __company_regelcenter__ "}, true, {}},
        ListCase{"SelectedFilteredAway",
                 {.selectedFingerprint = "gamma", .propertyFilter = "enk"},
                 false,
                 {},
                 true},
        ListCase{"SelectedFilteredAwayWithTip",
                 {.selectedFingerprint = "gamma", .onlyDeviations = true},
                 false,
                 {},
                 true,
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ComplianceGreenLoanFilter, EligibleComesBeforeNearlyAndNoneKeepsTheRest) {
    test::StockholmZone zone;
    // The models stand in the order nearly, none, eligible, so the expected list can't come from
    // their input order. The class A entry is the eligible one, the office with its figures is the
    // nearly one, and the model without an energy declaration has no bucket.
    const QList<PropertyComplianceModel> models = {
        model("nara", {energy("n", "Byggnadskategori: Kontor\nNybyggnadsår: 2000\nPrimärenergital: 90")}),
        model("utan", {entry("u", "OVK")}), model("kandidat", {energy("k", "Energiklass: A")})};
    const auto filtered = [&](QList<GreenLoanFilterBucket> buckets) {
        return names(buildComplianceCardList(models, {.greenLoan = buckets}, now, "c1"));
    };
    // The filter names nearly first and the result still starts with the eligible property, so the
    // order of the chosen buckets does not matter either.
    EXPECT_EQ(filtered({GreenLoanFilterBucket::nearly, GreenLoanFilterBucket::eligible}),
              QStringList({"kandidat:1", "nara:1"}));
    EXPECT_EQ(filtered({GreenLoanFilterBucket::none}), QStringList{"utan:1"});
}

TEST(ComplianceRoleFlags, ReadOnlyFollowsThePermissionTable) {
    // The role is the single thing that varies; the company is the same and is among the user's
    // own.
    const auto flags = [](Role role) {
        return complianceRoleFlags(RbacContext{.role = role, .companyId = "c1", .companyIds = {"c1"}});
    };
    EXPECT_TRUE(flags(Role::privatkund).privateView);
    EXPECT_FALSE(flags(Role::privatkund).readOnly);
    const ComplianceRoleFlags authority = flags(Role::myndighet);
    // A private customer may write and has the private view, whereas the authority has neither.
    EXPECT_TRUE(authority.authority && authority.readOnly && !authority.privateView);
    // Only roles that may write journal entries change checks; caretakers and the authority only look.
    for (const Role role : allRoles) {
        SCOPED_TRACE(roleName(role).toStdString());
        // Runs over all roles, so a new role counts as read-only here until it is added to this
        // list.
        const bool writes = role == Role::admin || role == Role::forvaltare || role == Role::drifttekniker ||
                            role == Role::privatkund;
        EXPECT_EQ(flags(role).readOnly, !writes);
    }
    // Nor in a company outside the user's.
    EXPECT_FALSE(mayChangeCompliance(RbacContext{.role = Role::forvaltare, .companyId = "c1"}, "c2"));
}

TEST(ComplianceSummaryCounts, CountPropertiesAndSkipTheCompanyWideRecord) {
    test::StockholmZone zone;
    // Due in 200 days with a 30-day warning, so these entries are neither overdue nor in warning
    // and affect just the counts by size.
    const auto entries = [](int count) {
        QList<ComplianceEntry> list;
        for (int i = 0; i < count; ++i)
            list.append(entry("e", "Hiss", now + 24h * 200));
        return list;
    };
    const QList<PropertyComplianceModel> models = {
        companyWide({entry("cw", "OVK", now - 24h)}), model("fyra", entries(4)), model("fem", entries(5)),
        model("tom", {}), model("sen", {entry("o", "OVK", now - 24h), entry("w", "Radon", now + 24h * 5)})};
    // The overdue count is 2 because the company-wide entry is included beside the one in "sen".
    // The property counts leave that record out: four properties, of which "tom" is empty, and
    // "fyra", "tom" and "sen" are thin with 4, 0 and 2 entries. Five entries, as in "fem", are
    // enough.
    EXPECT_EQ(complianceSummaryCounts(models, now),
              (ComplianceSummaryCounts{.overdue = 2, .warning = 1, .empty = 1, .thin = 3, .properties = 4}));
    EXPECT_EQ(complianceSummaryCounts({}, now), ComplianceSummaryCounts{});
}

TEST(ComplianceTimeline, TakesTheNextThreeWithinTheirWindowOr120Days) {
    test::StockholmZone zone;
    // With a warning window of 10 days, entries 100 and 119 days ahead are taken by the 120-day
    // limit and the one at 121 days is not. The far date in 9999 and the undated entry stay out
    // too.
    const QList<PropertyComplianceModel> models = {
        companyWide({entry("cw", "Brandskydd", now + 24h * 100, 10)}),
        model("p", {entry("in", "Hiss", now + 24h * 119, 10), entry("out", "Radon", now + 24h * 121, 10),
                    entry("permanent", "Klagomål", Timestamp::utc(9999, 12, 31)), entry("undated", "OVK")})};
    QStringList ids;
    for (const ComplianceTimelineEntry& row : complianceTimeline(models, now))
        ids.append(row.entry.id);
    EXPECT_EQ(ids, QStringList({"cw", "in"}));

    QList<ComplianceEntry> many;
    // The ids repeat the day offsets, unsorted, so the expected ids read as the three soonest days
    // and 50 is cut.
    for (int day : {50, 5, 1, 30})
        many.append(entry(std::to_string(day).c_str(), "X", now + 24h * day));
    ids.clear();
    for (const ComplianceTimelineEntry& row : complianceTimeline({model("p", many, "Uppsala")}, now))
        ids.append(row.entry.id);
    EXPECT_EQ(ids, QStringList({"1", "5", "30"}));
    // Checks due at the same time keep their order.
    ids.clear();
    // Entries a, c and d are due at the same moment, across two models. After b there is room for
    // two of them, and the earliest in input order, a and c, get the places.
    for (const ComplianceTimelineEntry& row :
         complianceTimeline({model("p", {entry("a", "X", now + 24h * 5), entry("b", "X", now + 24h)}),
                             model("q", {entry("c", "X", now + 24h * 5), entry("d", "X", now + 24h * 5)})},
                            now))
        ids.append(row.entry.id);
    EXPECT_EQ(ids, QStringList({"b", "a", "c"}));
    // The entry has neither a description nor a law reference, so both lines show their fallback
    // text.
    EXPECT_EQ(
        timelineSubtitle({"p", QStringLiteral("Uppsala"), entry("x", "X", Timestamp::local(2025, 6, 1))}),
        "Ingen beskrivning från källan • Uppsala\nIngen lagreferens angiven – nästa senast 2025-06-01");
}

TEST(CompliancePrivateOrder, UndatedEntriesSortAsTheFirstDayOf2100) {
    test::StockholmZone zone;
    const QList<ComplianceEntry> sorted = privateEntriesByDueDate(
        {entry("permanent", "A", Timestamp::utc(9999, 12, 31)), entry("undated", "B"),
         entry("late", "C", Timestamp::local(2099, 12, 31)), entry("soon", "D", now)});
    QStringList ids;
    for (const ComplianceEntry& e : sorted)
        ids.append(e.id);
    EXPECT_EQ(ids, QStringList({"soon", "late", "undated", "permanent"}));
}

} // namespace
} // namespace vemlok
