#pragma once

#include "presentation/features/admin/users/document_import/address_matching.h"

#include <QList>
#include <QPair>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace vemlok {
struct IngestionPreviewRecordModel;
}

namespace vemlok::document_import {

// No inspection recurs more rarely than this; a longer interval is a misread and counts as none.
inline constexpr int longestIntervalDays = 100 * 365;

// The texts of a record that the review edits.
enum class RecordField {
    Name,
    Street,
    PostalCode,
    City,
    DocumentType,
    InspectionResult,
    InspectionDate,
    ValidUntil,
    Interval,
    Inspector
};

// One analysed record under review: its texts are edited in the review and the matching writes
// its pairing into it.
struct EditablePreviewRecord final {
    // Tells the record apart from the others of its review, whatever its position.
    quint64 reviewId = 0;
    QString name;
    QString street;
    QString postalCode;
    QString city;
    QString documentType;
    QString inspectionResult;
    QString inspectionDate;
    QString inspector;
    QString validUntil;
    QString interval;
    QString fingerprint;
    QString energyClass;
    QString primaryEnergy;
    QString referenceEnergy;
    QString constructionYear;
    QString atemp;
    QString buildingCategory;
    // The other source values that have something to say, in the order of the answer.
    QList<QPair<QString, nlohmann::ordered_json>> extraFields;
    std::optional<QString> propertyId;
    std::optional<QString> propertyName;
    MatchConfidence matchConfidence = MatchConfidence::None;
    // The saved rules an import of the pairing may teach.
    Teaches teaches = Teaches::Nothing;
    std::optional<QString> categoryId;
    // The id its journal entry is written under, kept from the first try on: a retry after a lost
    // answer is then the same entry.
    std::optional<QString> journalEntryId;

    bool operator==(const EditablePreviewRecord&) const = default;

    void applyMatch(const PropertyMatch& match);
    QString& text(RecordField field);
    const QString& text(RecordField field) const {
        return const_cast<EditablePreviewRecord*>(this)->text(field);
    }
    RecordToMatch toMatch() const { return {name, street, city}; }

    // Texts trimmed (the fingerprint as given); a text field of another JSON type raises TypeError.
    static EditablePreviewRecord fromPreview(const IngestionPreviewRecordModel& preview);
    // The compliance category of a document type: an exact row of the table, else the first row
    // whose type contains it or is contained in it.
    static std::optional<QString> inferCategoryId(const QString& documentType);
    // "3 år" is 1095 days, "18 mån" 540; none without a positive count of years or months, or
    // for an interval of more than a hundred years.
    static std::optional<int> parseIntervalToDays(const QString& text);
};

} // namespace vemlok::document_import
