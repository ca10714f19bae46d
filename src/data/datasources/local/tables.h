/*
 * Describes the zevivov, documents and document_hashes tables to the typed SQL layer, in separate
 * shapes for reading and for writing. The types in db mirror stored rows and are filled by
 * RecordReader, which derives column names from their fields() lists; mapData and mapDocumentData
 * then turn them into the plain result rows. The companion sets go the other way: columnEntries
 * walks their fields() and hands the present values to writeRows or writeColumns. A column added
 * to a table therefore has to be added both as a member and in fields() of each type that should
 * carry it.
 */
#pragma once

#include "core/values/field_list.h"
#include "data/datasources/local/column_value.h"

namespace vemlok {

// Rows as the tables zevivov and documents store them. Distinct from the domain entities of the
// same names: texts and dates exactly as stored, lists still comma-joined.
namespace db {

// An optional member accepts NULL, while NULL in any other column makes readColumn raise
// TypeError, so the optionals here have to agree with what the table can hold.
struct Commit final : FieldValue<Commit> {
    QString id;
    QString companyId;
    QString createdBy;
    QString propertyId;
    // Kept as one text because readColumn has no reader for lists; mapData splits it.
    std::optional<QString> relatedPropertyIds;
    std::optional<QString> unitId;
    QString source;
    Timestamp date;
    std::optional<QString> actionType;
    std::optional<QString> component;
    std::optional<QString> dateContext;
    // An integer stored in this column is accepted too and read as a double.
    std::optional<double> cost;
    std::optional<QString> vendor;
    // Dates have to be stored as integers; a text or real value raises TypeError.
    std::optional<Timestamp> warrantyUntil;
    std::optional<QString> tags;
    std::optional<QString> transcript;
    Timestamp createdAt;
    std::optional<Timestamp> updatedAt;
    std::optional<Timestamp> deletedAt;

    static constexpr std::string_view typeName = "Commit";
    // The order must be that of the member declarations: RecordReader initialises the record by
    // position from this list. If companyId and createdBy were swapped here, both being texts, the
    // code would still compile and each would receive the other's column. The quoted names matter
    // as well, since "relatedPropertyIds" is looked up as related_property_ids.
    static constexpr auto fields() {
        return std::tuple{field("id", &Commit::id),
                          field("companyId", &Commit::companyId),
                          field("createdBy", &Commit::createdBy),
                          field("propertyId", &Commit::propertyId),
                          field("relatedPropertyIds", &Commit::relatedPropertyIds),
                          field("unitId", &Commit::unitId),
                          field("source", &Commit::source),
                          field("date", &Commit::date),
                          field("actionType", &Commit::actionType),
                          field("component", &Commit::component),
                          field("dateContext", &Commit::dateContext),
                          field("cost", &Commit::cost),
                          field("vendor", &Commit::vendor),
                          field("warrantyUntil", &Commit::warrantyUntil),
                          field("tags", &Commit::tags),
                          field("transcript", &Commit::transcript),
                          field("createdAt", &Commit::createdAt),
                          field("updatedAt", &Commit::updatedAt),
                          field("deletedAt", &Commit::deletedAt)};
    }
    bool operator==(const Commit&) const = default;
};

// Unlike a Commit, a document may belong to no property, so propertyId is optional here.
struct Document final : FieldValue<Document> {
    QString id;
    QString companyId;
    std::optional<QString> propertyId;
    std::optional<QString> unitId;
    QString type;
    QString filePath;
    std::optional<QString> ocrText;
    // The JSON text as stored.
    std::optional<QString> metadata;
    Timestamp createdAt;
    std::optional<Timestamp> updatedAt;
    std::optional<Timestamp> deletedAt;

    static constexpr std::string_view typeName = "Document";
    // Lists the members in declaration order, as RecordReader fills them by position.
    static constexpr auto fields() {
        return std::tuple{field("id", &Document::id),
                          field("companyId", &Document::companyId),
                          field("propertyId", &Document::propertyId),
                          field("unitId", &Document::unitId),
                          field("type", &Document::type),
                          field("filePath", &Document::filePath),
                          field("ocrText", &Document::ocrText),
                          field("metadata", &Document::metadata),
                          field("createdAt", &Document::createdAt),
                          field("updatedAt", &Document::updatedAt),
                          field("deletedAt", &Document::deletedAt)};
    }
    bool operator==(const Document&) const = default;
};

} // namespace db

// Column-value sets: each column present (possibly NULL) or absent. An insert writes the present
// columns and leaves the others to their defaults; an update writes only the present columns.
struct ZevivovCompanion final : FieldValue<ZevivovCompanion> {
    // A plain Value is either absent or holds a value; NULL cannot be expressed for such a column.
    Value<QString> id;
    Value<QString> companyId;
    Value<QString> createdBy;
    Value<QString> propertyId;
    // Value around an optional has three states. In an update, absent leaves the column out of the
    // statement, present without a value writes NULL, and present with a value writes that value.
    Value<std::optional<QString>> relatedPropertyIds;
    Value<std::optional<QString>> unitId;
    Value<QString> source;
    Value<Timestamp> date;
    Value<std::optional<QString>> actionType;
    Value<std::optional<QString>> component;
    Value<std::optional<QString>> dateContext;
    Value<std::optional<double>> cost;
    Value<std::optional<QString>> vendor;
    Value<std::optional<Timestamp>> warrantyUntil;
    Value<std::optional<QString>> tags;
    Value<std::optional<QString>> transcript;
    Value<Timestamp> createdAt;
    Value<std::optional<Timestamp>> updatedAt;
    Value<std::optional<Timestamp>> deletedAt;
    // SQLite's own row number, which the row type does not read. An insert with OnConflict::Update
    // leaves it out of the columns it overwrites, but updateRows does write it when present.
    Value<qint64> rowid;

    // The insert form: the columns every insert needs; the others stay absent unless set.
    static ZevivovCompanion insert(QString id, QString companyId, QString propertyId, QString source,
                                   Timestamp date);

    // Names the set in the error raised when a required column is absent.
    static constexpr std::string_view typeName = "ZevivovCompanion";
    // Goes into the SQL text and is also the key under which writeRows finds the table schema, so
    // it has to match both.
    static constexpr std::string_view tableName = "zevivov";
    // columnEntries takes names and values from this list, so a member missing here would never be
    // written, even when set. The order decides only the order of columns in the SQL, as text and
    // bindings follow the same entries.
    static constexpr auto fields() {
        using C = ZevivovCompanion;
        return std::tuple{field("id", &C::id),
                          field("companyId", &C::companyId),
                          field("createdBy", &C::createdBy),
                          field("propertyId", &C::propertyId),
                          field("relatedPropertyIds", &C::relatedPropertyIds),
                          field("unitId", &C::unitId),
                          field("source", &C::source),
                          field("date", &C::date),
                          field("actionType", &C::actionType),
                          field("component", &C::component),
                          field("dateContext", &C::dateContext),
                          field("cost", &C::cost),
                          field("vendor", &C::vendor),
                          field("warrantyUntil", &C::warrantyUntil),
                          field("tags", &C::tags),
                          field("transcript", &C::transcript),
                          field("createdAt", &C::createdAt),
                          field("updatedAt", &C::updatedAt),
                          field("deletedAt", &C::deletedAt),
                          field("rowid", &C::rowid)};
    }
    bool operator==(const ZevivovCompanion&) const = default;
};

// Has no insert helper, so the caller sets each column itself, and writeRows raises
// InvalidDataError if one the schema requires is left absent.
struct DocumentsCompanion final : FieldValue<DocumentsCompanion> {
    Value<QString> id;
    Value<QString> companyId;
    Value<std::optional<QString>> propertyId;
    Value<std::optional<QString>> unitId;
    Value<QString> type;
    Value<QString> filePath;
    Value<std::optional<QString>> ocrText;
    // Bound as the text given; nothing here checks that it is JSON.
    Value<std::optional<QString>> metadata;
    Value<Timestamp> createdAt;
    Value<std::optional<Timestamp>> updatedAt;
    Value<std::optional<Timestamp>> deletedAt;
    Value<qint64> rowid;

    static constexpr std::string_view typeName = "DocumentsCompanion";
    static constexpr std::string_view tableName = "documents";
    // Covers the columns of db::Document plus rowid, which can be written but is not read back.
    static constexpr auto fields() {
        using C = DocumentsCompanion;
        return std::tuple{field("id", &C::id),
                          field("companyId", &C::companyId),
                          field("propertyId", &C::propertyId),
                          field("unitId", &C::unitId),
                          field("type", &C::type),
                          field("filePath", &C::filePath),
                          field("ocrText", &C::ocrText),
                          field("metadata", &C::metadata),
                          field("createdAt", &C::createdAt),
                          field("updatedAt", &C::updatedAt),
                          field("deletedAt", &C::deletedAt),
                          field("rowid", &C::rowid)};
    }
    bool operator==(const DocumentsCompanion&) const = default;
};

// Links a hash to a document. There is no matching row type here, and none of its columns can be
// set to NULL.
struct DocumentHashesCompanion final : FieldValue<DocumentHashesCompanion> {
    Value<QString> hash;
    Value<QString> documentId;
    Value<Timestamp> createdAt;
    Value<qint64> rowid;

    static constexpr std::string_view typeName = "DocumentHashesCompanion";
    static constexpr std::string_view tableName = "document_hashes";
    // documentId is written to document_id, while hash and rowid contain no capitals and keep
    // their names.
    static constexpr auto fields() {
        using C = DocumentHashesCompanion;
        return std::tuple{field("hash", &C::hash), field("documentId", &C::documentId),
                          field("createdAt", &C::createdAt), field("rowid", &C::rowid)};
    }
    bool operator==(const DocumentHashesCompanion&) const = default;
};

// An entry found by the entry search, its lists parsed.
struct CommitRow {
    // Not a field record: it has no fields() and cannot be read from a statement directly. It is
    // made from a db::Commit by mapData.
    QString id;
    QString companyId;
    QString createdBy;
    QString propertyId;
    // No list means the column was NULL; an empty list means the text held no non-empty piece.
    std::optional<QStringList> relatedPropertyIds;
    std::optional<QString> unitId;
    QString source;
    Timestamp date;
    std::optional<QString> actionType;
    std::optional<QString> component;
    std::optional<QString> dateContext;
    std::optional<double> cost;
    std::optional<QString> vendor;
    std::optional<Timestamp> warrantyUntil;
    std::optional<QStringList> tags;
    std::optional<QString> transcript;
};

// A document found by the document search.
struct DocumentRow {
    // Has the same columns as db::Document, but without a field list, so it cannot be read by
    // RecordReader.
    QString id;
    QString companyId;
    std::optional<QString> propertyId;
    std::optional<QString> unitId;
    QString type;
    QString filePath;
    std::optional<QString> ocrText;
    // Still the stored JSON text.
    std::optional<QString> metadata;
    Timestamp createdAt;
    std::optional<Timestamp> updatedAt;
    std::optional<Timestamp> deletedAt;
};

namespace db {

// A stored comma-joined list: split at every ",", empty pieces dropped, pieces not trimmed. NULL
// gives no list and the empty text an empty list.
std::optional<QStringList> parseStringList(const std::optional<QString>& value);
// Splits the two list columns and leaves out the created, updated and deleted times.
CommitRow mapData(Commit row);
// Keeps deletedAt, so a caller can still tell whether that column was set.
DocumentRow mapDocumentData(Document row);

} // namespace db

} // namespace vemlok
