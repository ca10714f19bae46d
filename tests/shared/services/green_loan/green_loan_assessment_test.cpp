/*
 * Checks how a building is judged for a green loan from its category, construction year, energy
 * class and energy figures. The inputs lead to a track, older or new construction, and that
 * track's rules give a status, the criterion met and, for a near miss, the gap in kWh. Further
 * tests cover reading inputs from free text, the round trip through JSON and the lines shown to
 * the user. The expected texts are exact, so a change of wording or rounding shows up here.
 */
#include "core/json/json_reader.h"
#include "shared/services/green_loan/green_loan_assessment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

// An empty {} argument means the value is unknown. The floor area is not a parameter and stays
// unset, so signatures built from these inputs end in an empty field.
GreenLoanInputs inputs(std::optional<QString> category, std::optional<int> year,
                       std::optional<QString> energyClass, std::optional<double> p,
                       std::optional<double> r = std::nullopt) {
    return {.buildingCategory = category,
            .constructionYear = year,
            .energyClass = energyClass,
            .primaryEnergy = p,
            .referenceEnergy = r};
}

// The year 2020 falls on the older track and 2021 on the new one. Offices on the older track have
// the limits 80 and 98, both inclusive: 80 is eligible, 98 is nearly there with a gap of 98 - 80 =
// 18, and 98.1 is out. On the new track the limit is 90 % of the requirement: with 100 that is 90,
// so 95 is nearly there with a gap of 5, and 101 is out. Class A is enough on either track or with
// no year.
TEST(GreenLoanAssessmentTest, RulesOfBothTracks) {
    const struct {
        const char* name;
        GreenLoanInputs in;
        GreenLoanStatus status;
        GreenLoanTrack track;
        const char* met; // "" for none
        std::optional<double> gap;
    } cases[] = {
        {"nothing to judge",
         inputs("Kontor", 2020, {}, {}, 90),
         GreenLoanStatus::unknown,
         GreenLoanTrack::older,
         "",
         {}},
        {"older B without category",
         inputs({}, 2020, "B", {}),
         GreenLoanStatus::eligible,
         GreenLoanTrack::older,
         "Energiklass B (räcker hos de flesta banker)",
         {}},
        {"older kontor P 98", inputs("Kontor", 2020, "C", 98), GreenLoanStatus::nearly, GreenLoanTrack::older,
         "", 18},
        {"older kontor P 98.1",
         inputs("Kontor", 2020, "C", 98.1),
         GreenLoanStatus::notEligible,
         GreenLoanTrack::older,
         "",
         {}},
        {"older kontor P 80",
         inputs("Kontor", 2020, "C", 80),
         GreenLoanStatus::eligible,
         GreenLoanTrack::older,
         "primärenergitalet 80 ligger i topp 15 % för Kontor och förvaltning (≤ 80)",
         {}},
        {"new, 10 % under",
         inputs({}, 2021, {}, 90, 100),
         GreenLoanStatus::eligible,
         GreenLoanTrack::newConstruction,
         "primärenergitalet ligger minst 10 % under nybyggnadskravet (90 ≤ 90 kWh/m²)",
         {}},
        {"new, nearly", inputs({}, 2021, "C", 95, 100), GreenLoanStatus::nearly,
         GreenLoanTrack::newConstruction, "", 5},
        {"new, over",
         inputs({}, 2021, "C", 101, 100),
         GreenLoanStatus::notEligible,
         GreenLoanTrack::newConstruction,
         "",
         {}},
        {"new, class A",
         inputs({}, 2021, "A", 101, 100),
         GreenLoanStatus::eligible,
         GreenLoanTrack::newConstruction,
         "Energiklass A (räcker hos de flesta banker)",
         {}},
        {"new, no requirement",
         inputs({}, 2021, "C", 80),
         GreenLoanStatus::notEligible,
         GreenLoanTrack::newConstruction,
         "",
         {}},
        {"no year, class A",
         inputs({}, {}, "A", {}),
         GreenLoanStatus::eligible,
         GreenLoanTrack::unknown,
         "Energiklass A (den strikta vägen)",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GreenLoanAssessment result = assessGreenLoan(c.in);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.track, c.track);
        // A missing criterion becomes a null QString, which Qt treats as equal to the empty text
        // in the table.
        EXPECT_EQ(result.metCriterion.value_or(QString()), QString::fromUtf8(c.met));
        // ASSERT rather than EXPECT, because the next lines dereference both values; if only the
        // table had a gap, going on would read an empty optional.
        ASSERT_EQ(result.gapKwh.has_value(), c.gap.has_value());
        if (c.gap) {
            EXPECT_NEAR(*result.gapKwh, *c.gap, 1e-9);
        }
    }
    const GreenLoanAssessment nearly = assessGreenLoan(inputs("Kontor", 2020, "C", 98));
    EXPECT_TRUE(nearly.message().endsWith("Primärenergitalet behöver sjunka ungefär 18 kWh/m² för att nå "
                                          "topp 15 %-tröskeln (80) för Kontor och förvaltning."));
    // The signature uses the category as entered, not its resolved id, and writes a whole number
    // with one decimal. Absent values keep their place between the bars, so even empty inputs give
    // five of them.
    EXPECT_EQ(nearly.inputsSignature, "Kontor|2020|C|98.0||");
    EXPECT_EQ(GreenLoanInputs().signature(), "|||||");
}

// A text may contain the words of several categories, and the outcome is fixed here:
// "Kontorshotell" is a hotel and not an office, and "Gymnasieskola" does not land among the
// schools. For the energy class only a letter standing by itself counts, so "Energiklass saknas"
// yields none.
TEST(GreenLoanAssessmentTest, CategoriesClassesAndNumbersFromText) {
    const auto category = [](const char* text) {
        const auto found = resolveGreenLoanCategory(QString::fromUtf8(text));
        return found ? found->id : QStringLiteral("none");
    };
    EXPECT_EQ(category("Förskola"), "skolor");
    EXPECT_EQ(category("Gymnasieskola"), "bad_sport");
    EXPECT_EQ(category("Kontorshotell"), "hotell");
    EXPECT_EQ(category("Livsmedelsbutik"), "butik_livsmedel");
    EXPECT_EQ(category("  "), "none");

    EXPECT_EQ(normalizeEnergyClass(QStringLiteral("Energiklass: C")), "C");
    EXPECT_EQ(normalizeEnergyClass(QStringLiteral("klass b")), "B");
    EXPECT_EQ(normalizeEnergyClass(QStringLiteral("A-klass")), "A");
    EXPECT_EQ(normalizeEnergyClass(QStringLiteral("Energiklass saknas")), std::nullopt);

    // The year is taken from the start of a date, a decimal comma is accepted and a unit after the
    // number is ignored. A space ends the number, so "1 234" reads as 1.
    const GreenLoanInputs read = GreenLoanInputs::fromMap(parseJson(QString(
        R"~({"buildingCategoryRaw":" Kontor ","constructionYear":"2015-06-01","energyClass":"klass c",
             "primaryEnergy":"92,5 kWh/m²","referenceEnergy":"1 234","atemp":1200})~")));
    EXPECT_EQ(read, (GreenLoanInputs{"Kontor", 2015, "C", 92.5, 1, 1200}));
}

TEST(GreenLoanAssessmentTest, StoredFormReadsBackAndDisplayLines) {
    const GreenLoanAssessment original = assessGreenLoan({"Kontor", 2020, "C", 84.97, {}, 1500});
    const GreenLoanAssessment back = GreenLoanAssessment::fromJson(original.toJson());
    EXPECT_EQ(back.status, original.status);
    EXPECT_EQ(back.track, original.track);
    EXPECT_EQ(back.category->id, "kontor");
    EXPECT_EQ(back.metCriterion, original.metCriterion);
    EXPECT_EQ(back.gapKwh, original.gapKwh);
    EXPECT_EQ(back.inputsSignature, original.inputsSignature);
    EXPECT_EQ(back.inputs, original.inputs);
    EXPECT_EQ(original.valueLines(),
              QStringList({"Byggnadskategori: Kontor (Kontor och förvaltning)", "Nybyggnadsår: 2020",
                           "Energiklass: C", "Primärenergital: 85 kWh/m²·år",
                           "Tröskelvärde: topp 15 % 80 / topp 30 % 98", "Atemp: 1500 m²"}));

    // A status text that is not recognised reads as unknown rather than failing, and a signature
    // absent from the JSON is rebuilt from the inputs, with 92.46 unrounded.
    const GreenLoanAssessment odd = GreenLoanAssessment::fromJson(
        parseJson(QString(R"~({"status":"maybe","inputs":{"primaryEnergy":92.46},"pdfRead":true})~")));
    EXPECT_EQ(odd.status, GreenLoanStatus::unknown);
    EXPECT_EQ(odd.inputsSignature, "|||92.46||");
    EXPECT_EQ(assessGreenLoan({.primaryEnergy = 92.46}).valueLines(),
              QStringList{"Primärenergital: 92.5 kWh/m²·år"});
}

// The last two values lie beyond a 64-bit integer, so dropping the decimals must not go through
// one. The digits for 1e30 are the exact value of the nearest double, hence not a plain row of
// zeros. -0.01 rounds to zero and must be shown without a minus sign.
TEST(GreenLoanAssessmentTest, NumbersBeyondAnyIntegerAreWrittenInFull) {
    const struct {
        double value;
        const char* written;
    } cases[] = {
        {85.02, "85"},
        {-0.01, "0"},
        {1e15, "1000000000000000"},
        {1e30, "1000000000000000019884624838656"},
        {-1e20, "-100000000000000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            assessGreenLoan({.primaryEnergy = c.value}).valueLines(),
            QStringList{QStringLiteral("Primärenergital: %1 kWh/m²·år").arg(QString::fromUtf8(c.written))})
            << c.value;
}

} // namespace
} // namespace vemlok
