#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace vemlok {

// The values read from one energy declaration; every one may be missing.
struct GreenLoanInputs final {
    std::optional<QString> buildingCategory;
    std::optional<int> constructionYear;
    std::optional<QString> energyClass;    // "A" to "G"
    std::optional<double> primaryEnergy;   // kWh per m² and year
    std::optional<double> referenceEnergy; // the new-building requirement, kWh per m² and year
    std::optional<double> atemp;           // heated floor area, m²

    // Reads "buildingCategory" (else "buildingCategoryRaw"), "constructionYear", "energyClass",
    // "primaryEnergy", "referenceEnergy" and "atemp" from numbers or texts such as "92,5 kWh/m²".
    static GreenLoanInputs fromMap(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;
    // The six values joined with "|", missing ones empty: "Kontor|2020|C|98.0||".
    QString signature() const;
    bool operator==(const GreenLoanInputs&) const = default;
};

// One building category with the primary energy numbers of its best 15 % and 30 %.
struct GreenLoanCategory final {
    QString id;
    QString label;
    int top15 = 0;
    int top30 = 0;
    QStringList keywords;
};

enum class GreenLoanStatus { eligible, nearly, notEligible, unknown };
enum class GreenLoanTrack { older, newConstruction, unknown };

QString nameOf(GreenLoanStatus status);
QString nameOf(GreenLoanTrack track);

// The indication for one energy declaration.
struct GreenLoanAssessment final {
    GreenLoanStatus status = GreenLoanStatus::unknown;
    GreenLoanTrack track = GreenLoanTrack::unknown;
    GreenLoanInputs inputs;
    QString inputsSignature;
    std::optional<GreenLoanCategory> category;
    std::optional<QString> metCriterion;
    std::optional<double> gapKwh;

    // The stored form; fromJson takes the stored verdict as it is and ignores the read marks.
    nlohmann::ordered_json toJson() const;
    static GreenLoanAssessment fromJson(const nlohmann::ordered_json& map);
    // The inputs as "Label: value" lines, which the notes reader reads back.
    QStringList valueLines() const;
    // The Swedish verdict.
    QString message() const;
};

const QList<GreenLoanCategory>& greenLoanCategories();
// The first category, in table order, one of whose keywords the lower-cased text contains.
std::optional<GreenLoanCategory> resolveGreenLoanCategory(const std::optional<QString>& text);
// "Energiklass: C" → "C", "A-klass" → "A"; none without a class letter standing alone.
std::optional<QString> normalizeEnergyClass(const std::optional<QString>& text);
GreenLoanAssessment assessGreenLoan(const GreenLoanInputs& inputs);

} // namespace vemlok
