/*
 * Turns one previewed record of an analysed document into the editable form used in the review,
 * and interprets two of its free texts: the document type as a category id and the interval as a
 * number of days. fromPreview collects known values into fields, keeps the remaining filled ones
 * as extra fields and infers the category from the type. Later edits reach the texts through
 * text(), and a pairing with a property is replaced as a whole by applyMatch.
 */
#include "presentation/features/admin/users/document_import/editable_preview_record.h"

#include "core/json/json_reader.h"
#include "shared/services/ingestion/ingestion_models.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace vemlok::document_import {
namespace {

// Keys of the answer that are read into fields of their own or say nothing to the reviewer.
const std::array<const char*, 29> excludedKeys{"name",
                                               "title",
                                               "headline",
                                               "label",
                                               "addressStreet",
                                               "street",
                                               "adress",
                                               "addressPostalCode",
                                               "postalCode",
                                               "postnummer",
                                               "addressCity",
                                               "city",
                                               "stad",
                                               "kommun",
                                               "documentType",
                                               "inspectionResult",
                                               "inspectionDate",
                                               "inspector",
                                               "validUntil",
                                               "interval",
                                               "sourceFilename",
                                               "pdfTextExcerpt",
                                               "__rowIndex",
                                               "energyClass",
                                               "primaryEnergy",
                                               "referenceEnergy",
                                               "constructionYear",
                                               "atemp",
                                               "buildingCategory"};

// Keys must be in lower case, as inferCategoryId lowers the type but not the rows. Row order
// matters in its second pass, where the first row that overlaps wins. Keep the array size equal to
// the number of rows: an unfilled row would hold null pointers, which read as an empty key, and
// every type contains that.
const std::array<std::pair<const char*, const char*>, 32> categoryTable{{
    {"ovk", "ovk"},
    {"ovk ventilation", "ovk"},
    {"ventilationskontroll", "ovk"},
    {"obligatorisk ventilationskontroll", "ovk"},
    {"elrevision", "elanlaggning"},
    {"elanläggningsbesiktning", "elanlaggning_besiktning"},
    {"elbesiktning", "elanlaggning_besiktning"},
    {"brandbesiktning", "brand_tekniskt"},
    {"brandskyddsbesiktning", "brand_tekniskt"},
    {"brandskyddskontroll", "brand_tekniskt"},
    {"sba", "sba"},
    {"systematiskt brandskyddsarbete", "sba"},
    {"brandlarm", "brand_larm_besiktning"},
    {"sprinkler", "brand_sprinkler_besiktning"},
    {"sprinklerbesiktning", "brand_sprinkler_besiktning"},
    {"sotning", "brand_sotning"},
    {"hissbesiktning", "hissar_motordrivna"},
    {"hiss", "hissar_motordrivna"},
    {"energideklaration", "energideklaration"},
    {"energi", "energi"},
    {"radon", "radon"},
    {"radonmätning", "radon"},
    {"legionella", "legionella"},
    {"legionellakontroll", "legionella"},
    {"kyla", "kyla_fgaser"},
    {"köldmedie", "kyla_fgaser"},
    {"köldmediekontroll", "kyla_fgaser"},
    {"cistern", "cisterner"},
    {"cisternkontroll", "cisterner"},
    {"tryckbärande", "tryckkarl"},
    {"tryckkärl", "tryckkarl"},
    {"tryckkärlsbesiktning", "tryckkarl_besiktning"},
}};

// Both a null object and an absent value end as an empty text, so the fields filled from here need
// no separate state for missing.
QString textIn(const Json* object, std::string_view key) {
    return object ? optionalString(*object, key).value_or(QString()).trimmed() : QString();
}

// The comparison is exact and case-sensitive, so a key in another spelling is kept as an extra
// field.
bool isExcluded(const std::string& key) {
    for (const char* excluded : excludedKeys) {
        if (key == excluded)
            return true;
    }
    return false;
}

// The value as a text the way the answer would write it: texts themselves, anything else its JSON.
QString valueText(const Json& value) {
    return value.is_string() ? asString(value) : QString::fromUtf8(dumpJson(value));
}

// The first count written before the unit, 0 for none; a longer count than any interval reads as
// just beyond the longest one.
qint64 firstCount(const QString& text, const QString& unit) {
    // The unit goes into the pattern unescaped and must hold no regex characters. Nothing is
    // required after it, so "mån" also matches "månader". The Unicode option lets the gap be a
    // non-breaking space, and case is ignored for "ÅR" too.
    const QRegularExpression pattern(QStringLiteral("([0-9]+)\\s*") + unit,
                                     QRegularExpression::CaseInsensitiveOption |
                                         QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const qulonglong count = match.captured(1).toULongLong(&ok);
    // A number too long for 64 bits fails to convert and is treated like an oversized one. The cap
    // keeps the caller's multiplication by 365 or 30 from overflowing while still ending above the
    // limit.
    return ok ? qint64(std::min<qulonglong>(count, longestIntervalDays + 1)) : longestIntervalDays + 1;
}

} // namespace

// The four values are replaced together, so a confidence or a right to teach from an earlier
// pairing cannot linger beside a new property. Automatic matches and the user's own choice both
// come this way.
void EditablePreviewRecord::applyMatch(const PropertyMatch& match) {
    propertyId = match.propertyId;
    propertyName = match.propertyName;
    matchConfidence = match.confidence;
    teaches = match.teaches;
}

// Returns a reference to the field itself, so callers can write through it. Writing the document
// type this way does not infer the category again.
QString& EditablePreviewRecord::text(RecordField field) {
    switch (field) {
    case RecordField::Name:
        return name;
    case RecordField::Street:
        return street;
    case RecordField::PostalCode:
        return postalCode;
    case RecordField::City:
        return city;
    case RecordField::DocumentType:
        return documentType;
    case RecordField::InspectionResult:
        return inspectionResult;
    case RecordField::InspectionDate:
        return inspectionDate;
    case RecordField::ValidUntil:
        return validUntil;
    case RecordField::Interval:
        return interval;
    // Leaves the switch for the final return, which gives the function a value on every path.
    // Without a default label, compilers can warn when a new field is not handled.
    case RecordField::Inspector:
        break;
    }
    return inspector;
}

EditablePreviewRecord EditablePreviewRecord::fromPreview(const IngestionPreviewRecordModel& preview) {
    // Static because `raw` and `address` may refer to it: a preview lacking either part is then
    // read like one with no keys, with no special case below.
    static const Json emptyObject = Json::object();
    const Json& raw = preview.raw ? *preview.raw : emptyObject;
    const Json* address = preview.property.address ? preview.property.address.get() : &emptyObject;
    EditablePreviewRecord record;
    record.name = preview.property.name.value_or(QString()).trimmed();
    record.street = textIn(address, "street");
    record.postalCode = textIn(address, "postalCode");
    record.city = textIn(address, "city");
    record.documentType = textIn(&raw, "documentType");
    record.inspectionResult = textIn(&raw, "inspectionResult");
    record.inspectionDate = textIn(&raw, "inspectionDate");
    record.inspector = textIn(&raw, "inspector");
    record.validUntil = textIn(&raw, "validUntil");
    record.interval = textIn(&raw, "interval");
    record.fingerprint = preview.property.fingerprint;
    record.energyClass = textIn(&raw, "energyClass");
    record.primaryEnergy = textIn(&raw, "primaryEnergy");
    record.referenceEnergy = textIn(&raw, "referenceEnergy");
    record.constructionYear = textIn(&raw, "constructionYear");
    record.atemp = textIn(&raw, "atemp");
    record.buildingCategory = textIn(&raw, "buildingCategory");
    for (const auto& [key, value] : raw.items()) {
        // Nulls and blank texts are dropped, but a number 0 or a false stays, since its JSON text
        // is not empty. The value is stored as it came, untrimmed and with its JSON type.
        if (!isExcluded(key) && !value.is_null() && !valueText(value).trimmed().isEmpty())
            record.extraFields += {QString::fromStdString(key), value};
    }
    // Has to follow the reading of documentType, from which the category is derived.
    record.categoryId = inferCategoryId(record.documentType);
    return record;
}

std::optional<QString> EditablePreviewRecord::inferCategoryId(const QString& documentType) {
    if (documentType.isEmpty())
        return std::nullopt;
    const QString type = documentType.toLower().trimmed();
    if (type.isEmpty())
        return std::nullopt;
    // Exact matches go first, because the looser pass would stop at an earlier row: "energi" would
    // hit "energideklaration", and "tryckkärlsbesiktning" would hit "tryckkärl".
    for (const auto& [key, id] : categoryTable) {
        if (type == QString::fromUtf8(key))
            return QString::fromUtf8(id);
    }
    for (const auto& [key, id] : categoryTable) {
        const QString row = QString::fromUtf8(key);
        // Overlap counts in both directions: "hissbesiktning 2024" contains the row
        // "hissbesiktning", and "ventilation" is contained in the row "ovk ventilation", which
        // gives "ovk".
        if (type.contains(row) || row.contains(type))
            return QString::fromUtf8(id);
    }
    return std::nullopt;
}

// Years are taken as 365 days and months as 30, so "3 år" gives 1095 and "6 mån" gives 180, as
// long as longestIntervalDays allows it. No usable count, or a longer interval, gives nullopt.
std::optional<int> EditablePreviewRecord::parseIntervalToDays(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    const qint64 years = firstCount(text, QStringLiteral("år"));
    // Months are read only when no years were found: "1 år 6 mån" counts as 365 days, whereas "0
    // år 6 mån" falls through to 180.
    const qint64 days = years > 0 ? years * 365 : firstCount(text, QStringLiteral("mån")) * 30;
    if (days <= 0 || days > longestIntervalDays)
        return std::nullopt;
    // The range test above comes first, on the 64-bit value, so an oversized interval is turned
    // away before the narrowing.
    return int(days);
}

} // namespace vemlok::document_import
