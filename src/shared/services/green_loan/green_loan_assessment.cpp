/*
 * Judges from the values of an energy declaration whether a building may qualify for a green loan,
 * and puts the verdict into Swedish text. GreenLoanInputs::fromMap reads loosely typed values into
 * typed ones, assessGreenLoan picks the category and track and then the status, and valueLines and
 * message present the result. toJson and fromJson store and restore an assessment without judging
 * it again. The signature is a text of the input values that travels with the result.
 */
#include "shared/services/green_loan/green_loan_assessment.h"

#include "core/json/json_reader.h"
#include "core/json/json_text.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

namespace vemlok {
namespace {

// The position of each name is the number of its enumerator: nameOf indexes by it and fromJson
// casts the position back. A change in the order or number of the enumerators has to be made here
// and in the loop bounds of fromJson too.
const char* const statusNames[] = {"eligible", "nearly", "notEligible", "unknown"};
const char* const trackNames[] = {"older", "newConstruction", "unknown"};

// Treats null like an absent key, so callers test one thing only. The pointer leads into `map` and
// must not outlive it.
const Json* memberOf(const Json& map, const char* key) {
    const auto found = map.find(key);
    return found == map.end() || found->is_null() ? nullptr : &*found;
}

// Takes the first number in a text, with a decimal comma read as a point: "95,4 kWh/m²" gives
// 95.4. Text without digits gives none, not 0.
std::optional<double> parseNumber(const Json* value) {
    if (!value)
        return std::nullopt;
    if (value->is_number())
        return value->get<double>();
    const QString text = jsonTextForm(*value).trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    if (text.isEmpty())
        return std::nullopt;
    thread_local const QRegularExpression number(QStringLiteral(R"(-?\d+(?:\.\d+)?)"));
    const auto match = number.match(text);
    return match.hasMatch() ? std::optional<double>(match.captured().toDouble()) : std::nullopt;
}

// Finds a year from 1900 to 2099 anywhere in the text, so "Byggår 1987" gives 1987. An older year
// such as 1890 gives none, and the assessment then has the track unknown.
std::optional<int> parseYear(const Json* value) {
    if (!value)
        return std::nullopt;
    thread_local const QRegularExpression year(QStringLiteral(R"((19|20)\d{2})"));
    const auto match = year.match(jsonTextForm(*value));
    return match.hasMatch() ? std::optional<int>(match.captured().toInt()) : std::nullopt;
}

// The shortest text that reads back to the same value, with ".0" for whole values.
QString shortestReal(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // 78 is written as "78" and gets ".0", while "95.4" and "1e+20" already read as real numbers
    // and stay as they are.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(u"inf") &&
        !text.contains(u"nan"))
        text += QStringLiteral(".0");
    return text;
}

QString formatNumber(double x) {
    const double rounded = std::round(x);
    if (std::abs(x - rounded) < 0.05)
        // A document may give a value beyond any integer type.
        return std::abs(rounded) < 1e15 ? QString::number(qint64(rounded)) : QString::number(rounded, 'f', 0);
    return QString::number(x, 'f', 1);
}

QString classCriterion(const QString& energyClass) {
    return QStringLiteral("Energiklass ") + energyClass + QStringLiteral(" (räcker hos de flesta banker)");
}

} // namespace

QString nameOf(GreenLoanStatus status) {
    return QLatin1String(statusNames[int(status)]);
}

QString nameOf(GreenLoanTrack track) {
    return QLatin1String(trackNames[int(track)]);
}

// Each row holds id, label, the top 15 % limit, the top 30 % limit and the keywords. The order of
// the rows matters, because the first keyword found decides: "enbostad" stands before
// "bostadshus", so "Enbostadshus" becomes småhus, and "livsmedel" stands before "butik". General
// words such as "lokal" belong in the last row. The first limit has to stay below the second, or
// the nearly status could not be reached.
const QList<GreenLoanCategory>& greenLoanCategories() {
    static const QList<GreenLoanCategory> categories{
        {"smahus", "Småhus", 78, 96, {"småhus", "enbostad", "villa", "radhus", "parhus", "kedjehus"}},
        {"flerbostadshus",
         "Flerbostadshus",
         81,
         93,
         {"flerbostad", "bostadshus", "bostäder", "bostad", "lägenhet", "hyreshus", "brf"}},
        {"hotell",
         "Hotell, pensionat och elevhem",
         91,
         114,
         {"hotell", "pensionat", "elevhem", "vandrarhem"}},
        {"restaurang", "Restaurang", 100, 124, {"restaurang", "café", "cafe", "servering"}},
        {"vard_dygnet",
         "Vård dygnet runt",
         86,
         103,
         {"vård dygnet", "dygnet runt", "sjukhus", "äldreboende", "boende vård", "vårdboende", "lss"}},
        {"vard_dagtid", "Vård dagtid", 84, 100, {"vård dagtid", "vårdcentral", "tandvård", "vård"}},
        {"kopcentrum", "Köpcentrum", 87, 110, {"köpcentrum", "galleria", "shopping"}},
        {"butik_livsmedel",
         "Butik/lager livsmedel",
         75,
         101,
         {"livsmedel", "matbutik", "mataffär", "dagligvar"}},
        {"butik_ovrig", "Butik/lager övrig handel", 67, 85, {"butik", "lager", "handel", "detaljhandel"}},
        {"bad_sport",
         "Bad-, sport-, idrottsanläggningar",
         78,
         100,
         {"bad", "sport", "idrott", "gym", "simhall", "arena"}},
        {"teater",
         "Teater/konsert/samlingslokaler",
         85,
         104,
         {"teater", "konsert", "samlingslokal", "bibliotek", "museum", "kyrka", "församling"}},
        {"skolor", "Skolor", 89, 108, {"skola", "förskola", "gymnasium", "utbildning", "dagis"}},
        {"kontor", "Kontor och förvaltning", 80, 98, {"kontor", "förvaltning", "tjänstelokal"}},
        {"ovriga_lokaler", "Övriga lokaler", 77, 98, {"lokal", "övrig"}},
    };
    return categories;
}

// Keywords are matched as parts of the lower-cased text, so new keywords in the table have to be
// in lower case. Absent, blank or unmatched text gives none.
std::optional<GreenLoanCategory> resolveGreenLoanCategory(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    const QString lower = text->toLower().trimmed();
    if (lower.isEmpty())
        return std::nullopt;
    for (const GreenLoanCategory& category : greenLoanCategories())
        for (const QString& keyword : category.keywords)
            if (lower.contains(keyword))
                return category;
    return std::nullopt;
}

// "Energiklass c" and "C" both give "C"; a lone "H" is outside the scale and gives none.
std::optional<QString> normalizeEnergyClass(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    thread_local const QRegularExpression pattern(QStringLiteral(R"((?:klass\s*)?([A-Ga-g])\b)"));
    const auto match = pattern.match(text->trimmed());
    return match.hasMatch() ? std::optional<QString>(match.captured(1).toUpper()) : std::nullopt;
}

GreenLoanInputs GreenLoanInputs::fromMap(const Json& map) {
    GreenLoanInputs inputs;
    const Json* category = memberOf(map, "buildingCategory");
    // The raw category is read only when the first key is absent or null; an empty text under the
    // first key is kept and blocks it.
    if (!category)
        category = memberOf(map, "buildingCategoryRaw");
    if (category)
        inputs.buildingCategory = jsonTextForm(*category).trimmed();
    inputs.constructionYear = parseYear(memberOf(map, "constructionYear"));
    if (const Json* energyClass = memberOf(map, "energyClass"))
        inputs.energyClass = normalizeEnergyClass(jsonTextForm(*energyClass));
    inputs.primaryEnergy = parseNumber(memberOf(map, "primaryEnergy"));
    inputs.referenceEnergy = parseNumber(memberOf(map, "referenceEnergy"));
    inputs.atemp = parseNumber(memberOf(map, "atemp"));
    return inputs;
}

// Writes the key names that fromMap reads first, and leaves absent values out instead of storing
// null.
Json GreenLoanInputs::toJson() const {
    Json json = Json::object();
    if (buildingCategory && !buildingCategory->isEmpty())
        json["buildingCategory"] = buildingCategory->toStdString();
    if (constructionYear)
        json["constructionYear"] = *constructionYear;
    if (energyClass)
        json["energyClass"] = energyClass->toStdString();
    if (primaryEnergy)
        json["primaryEnergy"] = *primaryEnergy;
    if (referenceEnergy)
        json["referenceEnergy"] = *referenceEnergy;
    if (atemp)
        json["atemp"] = *atemp;
    return json;
}

// Absent values leave their place empty, so a value can't be taken for its neighbour: category
// "Kontor", year 1987, class C, primary energy 95.4, no reference and atemp 1200 give
// "Kontor|1987|C|95.4||1200.0". A change in the order or the number format gives other texts than
// those already stored.
QString GreenLoanInputs::signature() const {
    const auto real = [](const std::optional<double>& value) {
        return value ? shortestReal(*value) : QString();
    };
    return QStringList{buildingCategory.value_or(QString()),
                       constructionYear ? QString::number(*constructionYear) : QString(),
                       energyClass.value_or(QString()),
                       real(primaryEnergy),
                       real(referenceEnergy),
                       real(atemp)}
        .join(QLatin1Char('|'));
}

// Buildings from 2021 on are measured against the new-building requirement, all others against the
// limits of their category. An unknown year takes the second way too, though the track still says
// unknown.
GreenLoanAssessment assessGreenLoan(const GreenLoanInputs& inputs) {
    GreenLoanAssessment result{.inputs = inputs,
                               .inputsSignature = inputs.signature(),
                               .category = resolveGreenLoanCategory(inputs.buildingCategory)};
    result.track = !inputs.constructionYear          ? GreenLoanTrack::unknown
                   : *inputs.constructionYear < 2021 ? GreenLoanTrack::older
                                                     : GreenLoanTrack::newConstruction;
    // One of these two values is needed for a verdict; a reference value alone is not enough. The
    // status is left as it was initialised, but category, track and signature are already filled
    // in.
    if (!inputs.energyClass && !inputs.primaryEnergy)
        return result;
    const QString energyClass = inputs.energyClass.value_or(QString());
    const bool aOrB = energyClass == u"A" || energyClass == u"B";
    const auto& p = inputs.primaryEnergy;
    const auto& category = result.category;
    // The defaults clear the criterion and the gap, so each branch names only what belongs to its
    // status.
    const auto set = [&](GreenLoanStatus status, std::optional<QString> met = {},
                         std::optional<double> gap = {}) {
        result.status = status;
        result.metCriterion = std::move(met);
        result.gapKwh = gap;
    };

    if (result.track == GreenLoanTrack::newConstruction) {
        // With a requirement of 100 the limit is 90. A primary energy of 88 is eligible, 95 is
        // nearly with a gap of 5, and 105 is not eligible; with class A or B both 95 and 105 are
        // eligible through the class. The energy value is tested first, so it is the criterion
        // named when both hold.
        if (p && inputs.referenceEnergy) {
            const double r = *inputs.referenceEnergy;
            const double l = 0.9 * r;
            if (*p <= l)
                set(GreenLoanStatus::eligible,
                    QStringLiteral("primärenergitalet ligger minst 10 % under nybyggnadskravet (") +
                        formatNumber(*p) + QStringLiteral(" ≤ ") + formatNumber(l) +
                        QStringLiteral(" kWh/m²)"));
            else if (aOrB)
                set(GreenLoanStatus::eligible, classCriterion(energyClass));
            else if (*p <= r)
                set(GreenLoanStatus::nearly, std::nullopt, *p - l);
            else
                set(GreenLoanStatus::notEligible);
        } else if (aOrB) {
            set(GreenLoanStatus::eligible, classCriterion(energyClass));
        } else {
            set(GreenLoanStatus::notEligible);
        }
        return result;
    }
    // The order decides both status and wording. For a småhus with limits 78 and 96 and an energy
    // of 85, class B is eligible through its class, while class C is nearly with a gap of 85 - 78
    // = 7. Class B has to be tested before the top 30 % limit, or that building would only be
    // nearly. Without a category there are no limits, so a class from C to G ends as not eligible.
    if (energyClass == u"A")
        set(GreenLoanStatus::eligible, QStringLiteral("Energiklass A (den strikta vägen)"));
    else if (category && p && *p <= category->top15)
        set(GreenLoanStatus::eligible, QStringLiteral("primärenergitalet ") + formatNumber(*p) +
                                           QStringLiteral(" ligger i topp 15 % för ") + category->label +
                                           QStringLiteral(" (≤ ") + QString::number(category->top15) +
                                           QLatin1Char(')'));
    else if (energyClass == u"B")
        set(GreenLoanStatus::eligible, classCriterion(QStringLiteral("B")));
    else if (category && p && *p <= category->top30)
        set(GreenLoanStatus::nearly, std::nullopt, *p - category->top15);
    else
        set(GreenLoanStatus::notEligible);
    return result;
}

Json GreenLoanAssessment::toJson() const {
    Json json = Json::object();
    // Status and track are stored by name, not by number, and fromJson looks the names up again.
    json["status"] = nameOf(status).toStdString();
    json["track"] = nameOf(track).toStdString();
    if (category)
        json["categoryId"] = category->id.toStdString();
    if (metCriterion)
        json["metCriterion"] = metCriterion->toStdString();
    if (gapKwh)
        json["gapKwh"] = *gapKwh;
    json["inputsSignature"] = inputsSignature.toStdString();
    json["inputs"] = inputs.toJson();
    return json;
}

// Takes the stored verdict as it is and does not call assessGreenLoan. A status, track or category
// id that is absent or not recognised leaves the initial value of the field.
GreenLoanAssessment GreenLoanAssessment::fromJson(const Json& map) {
    GreenLoanAssessment result;
    const Json* inputs = memberOf(map, "inputs");
    // Stored objects always carry an object here; anything else reads as no values.
    result.inputs = GreenLoanInputs::fromMap(inputs && inputs->is_object() ? *inputs : Json::object());
    // Only the id is stored, so the label and the limits come from the table as it stands now,
    // while the status may rest on earlier limits.
    if (const Json* id = memberOf(map, "categoryId"))
        for (const GreenLoanCategory& category : greenLoanCategories())
            if (category.id == jsonTextForm(*id))
                result.category = category;
    if (const Json* status = memberOf(map, "status"))
        for (int i = 0; i < 4; ++i)
            if (jsonTextForm(*status) == QLatin1String(statusNames[i]))
                result.status = GreenLoanStatus(i);
    if (const Json* track = memberOf(map, "track"))
        for (int i = 0; i < 3; ++i)
            if (jsonTextForm(*track) == QLatin1String(trackNames[i]))
                result.track = GreenLoanTrack(i);
    if (const Json* met = memberOf(map, "metCriterion"))
        result.metCriterion = jsonTextForm(*met);
    result.gapKwh = parseNumber(memberOf(map, "gapKwh"));
    const Json* signature = memberOf(map, "inputsSignature");
    // The stored signature is kept even when the inputs would now give another text; it is
    // computed only when none was stored.
    result.inputsSignature = signature ? jsonTextForm(*signature) : result.inputs.signature();
    return result;
}

// One line for each value that is present, in a fixed order. The category line shows the text as
// read with the label it was resolved to, as in "Byggnadskategori: Kontor (Kontor och
// förvaltning)", or the label alone when there is no text.
QStringList GreenLoanAssessment::valueLines() const {
    QStringList lines;
    if (inputs.buildingCategory && !inputs.buildingCategory->isEmpty())
        lines.append(QStringLiteral("Byggnadskategori: ") + *inputs.buildingCategory +
                     (category ? QStringLiteral(" (") + category->label + QLatin1Char(')') : QString()));
    else if (category)
        lines.append(QStringLiteral("Byggnadskategori: ") + category->label);
    if (inputs.constructionYear)
        lines.append(QStringLiteral("Nybyggnadsår: ") + QString::number(*inputs.constructionYear));
    if (inputs.energyClass)
        lines.append(QStringLiteral("Energiklass: ") + *inputs.energyClass);
    if (inputs.primaryEnergy)
        lines.append(QStringLiteral("Primärenergital: ") + formatNumber(*inputs.primaryEnergy) +
                     QStringLiteral(" kWh/m²·år"));
    if (inputs.referenceEnergy)
        lines.append(QStringLiteral("Nybyggnadskrav: ") + formatNumber(*inputs.referenceEnergy) +
                     QStringLiteral(" kWh/m²·år"));
    // The limits are shown whenever a category was found, also for a new building, whose status
    // does not depend on them.
    if (category)
        lines.append(QStringLiteral("Tröskelvärde: topp 15 % %1 / topp 30 % %2")
                         .arg(category->top15)
                         .arg(category->top30));
    if (inputs.atemp)
        lines.append(QStringLiteral("Atemp: ") + formatNumber(*inputs.atemp) + QStringLiteral(" m²"));
    return lines;
}

QString GreenLoanAssessment::message() const {
    switch (status) {
    case GreenLoanStatus::eligible:
        // The fallback wording serves an assessment restored without a stored criterion.
        return QStringLiteral("Den här byggnaden ser ut att kunna kvalificera för grönt lån: ") +
               metCriterion.value_or(QStringLiteral("ett av kriterierna uppfylls")) +
               QStringLiteral(". Värt att kolla med banken.");
    case GreenLoanStatus::nearly: {
        QString text =
            QStringLiteral("Nästan – byggnaden klarar den lägre klimatanpassningsnivån (topp 30 %) men inte "
                           "huvudkriteriet (topp 15 %).");
        // A restored assessment may lack the gap; the text then ends after its first sentence. The
        // limit in parentheses is added only when the category is known.
        if (gapKwh) {
            text += QStringLiteral(" Primärenergitalet behöver sjunka ungefär ") + formatNumber(*gapKwh) +
                    QStringLiteral(" kWh/m² för att nå topp 15 %-tröskeln");
            if (category)
                text += QStringLiteral(" (") + QString::number(category->top15) + QStringLiteral(") för ") +
                        category->label;
            text += QLatin1Char('.');
        }
        return text;
    }
    case GreenLoanStatus::notEligible:
        return QStringLiteral(
            "Byggnaden ser i nuläget inte ut att klara grönt lån-kriterierna utifrån de inlästa värdena.");
    // Leaves the switch for the return below, which also catches a value outside the enumerators,
    // so the method returns a text in every case.
    case GreenLoanStatus::unknown:
        break;
    }
    return QStringLiteral("Det saknas tillräckliga värden i energideklarationen för att bedöma grönt lån.");
}

} // namespace vemlok
