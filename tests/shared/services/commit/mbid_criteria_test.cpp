/*
 * Checks the fixed table from mbidCriteria() against itself and against the lookup
 * mbidControlIntervals(). The first test pins size, order and the link from id to interval; later
 * ones rely on that link when they read an interval, and compare totals, titles, one full row and
 * the levels named in requirement texts. The totals here have to be edited together with the
 * table.
 */
#include "shared/services/commit/mbid_criteria.h"

#include <QRegularExpression>
#include <QSet>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vemlok {
namespace {

// Ids whose requirement text has one marker per level; the trailing letter gives the highest
// level.
const QStringList multiLevelIds = {
    "MBiD:2.0:03:V:2b", "MBiD:2.0:03:V:3c", "MBiD:2.0:04:V:1c", "MBiD:2.0:05:V:2c", "MBiD:2.0:05:V:6c",
    "MBiD:2.0:06:V:3b", "MBiD:2.0:06:V:4b", "MBiD:2.0:07:V:3b", "MBiD:2.0:09:V:2b", "MBiD:2.0:10:V:4b",
    "MBiD:2.0:11:V:2e", "MBiD:2.0:12:V:2b", "MBiD:2.0:12:V:3b", "MBiD:2.0:12:V:4b", "MBiD:2.0:13:V:2b",
    "MBiD:2.0:14:V:1b", "MBiD:2.0:14:V:2b", "MBiD:2.0:15:V:3b"};

// Scans from the start and returns a copy of the first row whose id matches exactly, or nullopt
// when none does.
std::optional<MbIdCriterion> criterion(const QString& id) {
    for (const MbIdCriterion& c : mbidCriteria())
        if (c.id == id)
            return c;
    return std::nullopt;
}

TEST(MbIdCriteria, TheTableHoldsNinetyCriteriaInIdOrderWithTheirIntervals) {
    const QList<MbIdCriterion>& criteria = mbidCriteria();
    ASSERT_EQ(criteria.size(), 90);
    EXPECT_EQ(criteria.first().id, "MBiD:2.0:01:O:1");
    EXPECT_EQ(criteria.first().title, "Digital felanmälan");
    EXPECT_EQ(criteria.last().id, "MBiD:2.0:15:V:7");
    EXPECT_EQ(criteria.last().title, "Grönområde");

    QStringList ids;
    for (const MbIdCriterion& c : criteria) {
        ids.append(c.id);
        EXPECT_EQ(c.controlInterval, mbidControlIntervals().value(c.id)) << c.id.toStdString();
        EXPECT_TRUE(c.controlInterval.has_value()) << c.id.toStdString();
    }
    // Comparing the whole key list, order included, catches an interval without a criterion as
    // well as the reverse.
    EXPECT_EQ(mbidControlIntervals().keys(), ids);
    QStringList sorted = ids;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        // Indicator, then obligatory before optional, then the running number.
        const auto key = [](const QString& id) {
            // "MBiD:2.0:03:V:2b" splits into MBiD, 2.0, 03, V and 2b, which gives the key (03,
            // true, 2, 2b). False sorts before true, so O rows precede V rows within an indicator.
            const QStringList parts = id.split(':');
            return std::tuple(parts[2], parts[3] == "V", parts[4].first(1).toInt(), parts[4]);
        };
        return key(a) < key(b);
    });
    EXPECT_EQ(ids, sorted);
    // Sorting would not reveal duplicates; the set drops them, so 90 means that no id occurs
    // twice.
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 90);
}

TEST(MbIdCriteria, CountsByLevelAreaScopeAndRecurrence) {
    QMap<QString, int> byArea;
    int obligatory = 0, companyWide = 0, recurring = 0, oneOffs = 0;
    for (const MbIdCriterion& c : mbidCriteria()) {
        ++byArea[c.area];
        const bool isObligatory = c.id.split(':')[3] == "O";
        obligatory += isObligatory;
        EXPECT_EQ(c.level, isObligatory ? "Obligatorisk" : "Valfri") << c.id.toStdString();
        EXPECT_EQ(c.kind, isObligatory ? 0 : 1) << c.id.toStdString();
        companyWide += c.controlInterval->scope == MbIdScope::company;
        if (c.controlInterval->repeatable) {
            ++recurring;
            EXPECT_LT(c.controlInterval->cycleDays, 3650) << c.id.toStdString();
        } else {
            ++oneOffs;
            EXPECT_EQ(c.controlInterval->cycleDays, 3650) << c.id.toStdString();
        }
    }
    // The totals have to add up to the 90 rows: 60 recurring and 30 one-off, and 13 + 32 + 19 + 14
    // + 12 over the areas.
    EXPECT_EQ(obligatory, 15);
    EXPECT_EQ(companyWide, 10);
    EXPECT_EQ(recurring, 60);
    EXPECT_EQ(oneOffs, 30);
    EXPECT_EQ(byArea, (QMap<QString, int>{{"Resurser", 13},
                                          {"Inomhusmiljö", 32},
                                          {"Skick", 19},
                                          {"Klimatpåverkan", 14},
                                          {"Utomhusmiljö", 12}}));
}

TEST(MbIdCriteria, TitlesIdentifyTheirCriterion) {
    QSet<QString> normalized;
    // Case and spacing are evened out first, so two titles that differ just in those count as one
    // and bring the size below 90.
    for (const MbIdCriterion& c : mbidCriteria())
        normalized.insert(c.title.trimmed().toLower().simplified());
    EXPECT_EQ(normalized.size(), 90);
    EXPECT_EQ(criterion("MBiD:2.0:06:O:1")->title, "Termiskt komfort");
    // The two radon rows share a symbol, so the level in brackets is what keeps their titles
    // apart.
    EXPECT_EQ(criterion("MBiD:2.0:06:O:2")->symbol, criterion("MBiD:2.0:06:V:2")->symbol);
    EXPECT_EQ(criterion("MBiD:2.0:06:O:2")->title, "Radon (Obligatorisk)");
    EXPECT_EQ(criterion("MBiD:2.0:06:V:2")->title, "Radon (Valfri)");
}

TEST(MbIdCriteria, TheOvkRowReadsAsQuoted) {
    EXPECT_EQ(criterion("MBiD:2.0:05:O:1"),
              (MbIdCriterion{.id = "MBiD:2.0:05:O:1",
                             .symbol = "Checklista",
                             .indicator = "Ventilation",
                             .area = "Inomhusmiljö",
                             .title = "OVK",
                             .level = "Obligatorisk",
                             .kind = 0,
                             .requirement =
                                 "Resultatet från senaste lagstadgade ventilationsbesiktningen (OVK) ska "
                                 "vara godkänt utan kvarstående anmärkningar.",
                             .evidence = "Besiktningsprotokoll med godkänt utlåtande.",
                             .controlInterval = MbIdControlInterval{MbIdScope::property, true, 1095}}));
}

TEST(MbIdCriteria, ExactlyTheScoredCriteriaStateEachLevel) {
    // Finds a marker such as "2 p:" with loose spacing and case. The lookbehind rejects the 2 in
    // "12 p:", so a two-digit number is not taken for a level.
    static const QRegularExpression marker(QStringLiteral("(?<!\\d)([1-9])\\s*p\\s*:"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (const MbIdCriterion& c : mbidCriteria()) {
        SCOPED_TRACE(c.id.toStdString());
        QStringList levels;
        // captured(0) is the marker as written, so "2P:" is found by the pattern yet fails the
        // comparison with "2 p:" below.
        for (const QRegularExpressionMatch& match : marker.globalMatch(c.requirement))
            levels.append(match.captured(0));
        if (!multiLevelIds.contains(c.id)) {
            EXPECT_TRUE(levels.isEmpty());
        } else {
            // The leading space puts a at position 1: an id ending in 2b gives 2 and expects "1
            // p:" and "2 p:", in that order and without repeats.
            const int highest = QStringLiteral(" abcde").indexOf(c.id.back());
            QStringList expected;
            for (int level = 1; level <= highest; ++level)
                expected.append(QStringLiteral("%1 p:").arg(level));
            EXPECT_EQ(levels, expected);
        }
        EXPECT_GE(c.requirement.size(), 65);
        EXPECT_LE(c.requirement.size(), 356);
        EXPECT_GE(c.evidence.size(), 43);
        EXPECT_LE(c.evidence.size(), 203);
    }
}

TEST(MbIdCriteria, IdsAreMatchedExactly) {
    EXPECT_EQ(mbidControlIntervals().value("MBiD:2.0:01:O:1"),
              (MbIdControlInterval{MbIdScope::company, false, 3650}));
    EXPECT_EQ(mbidControlIntervals().value("MBiD:2.0:03:V:4"),
              (MbIdControlInterval{MbIdScope::company, true, 182}));
    // Lookup is case-sensitive: the same id in lower case finds nothing in the intervals or in the
    // table.
    EXPECT_EQ(mbidControlIntervals().value("mbid:2.0:01:o:1"), std::nullopt);
    EXPECT_EQ(criterion("mbid:2.0:01:o:1"), std::nullopt);
}

} // namespace
} // namespace vemlok
