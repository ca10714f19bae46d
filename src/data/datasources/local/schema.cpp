/*
 * Holds the layout of the local database as constant tables and turns it into SQL. Column helpers
 * build the column arrays, the table list ties each array to a name and a primary key, and
 * createStatement() renders one entry as CREATE TABLE text. Full-text tables, triggers and fill
 * statements are kept as ready SQL, because they do not fit that pattern. Tables have to exist
 * before the triggers on them, and the column names inside the SQL strings must be kept equal to
 * those in the arrays by hand.
 */
#include "data/datasources/local/schema.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace vemlok::schema {

namespace {

// Whole seconds since 1970 in UTC; the CAST is there because strftime returns text. The outer
// parentheses are part of the syntax: SQLite accepts an expression after DEFAULT only inside them.
constexpr std::string_view now = "(CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER))";

// NOT NULL and without a default, so requiredOnInsert() is true for such a column. The same holds
// for date() and real().
constexpr ColumnSchema text(std::string_view name) {
    return {name, SqlType::Text, false};
}
constexpr ColumnSchema optionalText(std::string_view name) {
    return {name, SqlType::Text, true};
}
// Dates are stored as integers in seconds, the unit that the search bounds and the recency score
// calculate in.
constexpr ColumnSchema date(std::string_view name) {
    return {name, SqlType::Integer, false};
}
constexpr ColumnSchema optionalDate(std::string_view name) {
    return {name, SqlType::Integer, true};
}
constexpr ColumnSchema real(std::string_view name) {
    return {name, SqlType::Real, false};
}
constexpr ColumnSchema optionalReal(std::string_view name) {
    return {name, SqlType::Real, true};
}
// NOT NULL but with a default, so an insert may leave it out and gets the time of the insert.
constexpr ColumnSchema createdAt() {
    return {"created_at", SqlType::Integer, false, now};
}

// Defaults are copied into the SQL as they stand, so the text default of created_by carries its
// own single quotes. Rows with deleted_at set stay in the table, and each reader has to filter
// them out.
constexpr std::array zevivovColumns{
    text("id"),
    text("company_id"),
    ColumnSchema{"created_by", SqlType::Text, false, "'legacy_admin'"},
    text("property_id"),
    optionalText("related_property_ids"),
    optionalText("unit_id"),
    text("source"),
    date("date"),
    optionalText("action_type"),
    optionalText("component"),
    optionalText("date_context"),
    optionalReal("cost"),
    optionalText("vendor"),
    optionalDate("warranty_until"),
    optionalText("tags"),
    optionalText("transcript"),
    createdAt(),
    optionalDate("updated_at"),
    optionalDate("deleted_at"),
};

constexpr std::array documentsColumns{
    text("id"),   text("company_id"),         optionalText("property_id"), optionalText("unit_id"),
    text("type"), text("file_path"),          optionalText("ocr_text"),    optionalText("metadata"),
    createdAt(),  optionalDate("updated_at"), optionalDate("deleted_at"),
};

// The hash is the primary key, so one hash can point to only one document, while a document may
// have several hashes.
constexpr std::array documentHashesColumns{text("hash"), text("document_id"), createdAt()};

// A draft may lack a property, which a finished entry may not. There is no deleted_at, so removing
// a draft means deleting its row.
constexpr std::array draftZevivovColumns{
    text("id"),
    text("company_id"),
    optionalText("property_id"),
    optionalText("unit_id"),
    text("source"),
    createdAt(),
    optionalText("transcript"),
    optionalText("extracted_component"),
    optionalText("extracted_action"),
    optionalText("tags"),
};

constexpr std::array workOrdersColumns{
    text("id"),
    text("company_id"),
    text("property_id"),
    optionalText("unit_id"),
    text("title"),
    optionalText("description"),
    ColumnSchema{"status", SqlType::Text, false, "'open'"},
    optionalText("assignee_id"),
    optionalText("assignee_name"),
    optionalDate("due_date"),
    createdAt(),
};

// Writes a user started whose steps are not all stored on the backend yet: kept until they are.
constexpr std::array pendingWritesColumns{
    text("kind"), text("owner_id"), text("record_key"), text("state"), createdAt(),
};

constexpr std::array equipmentsColumns{
    text("id"),    text("company_id"),       text("property_id"),           optionalText("unit_id"),
    text("label"), optionalText("category"), optionalText("serial_number"), optionalDate("installed_at"),
};

constexpr std::array energyMetersColumns{text("id"), text("company_id"), text("property_id"),
                                         optionalText("label"), optionalText("type")};

constexpr std::array energyReadingsColumns{text("id"), text("meter_id"), date("timestamp"), real("value"),
                                           optionalText("unit")};

constexpr std::array projectsColumns{
    text("id"),
    text("company_id"),
    text("property_id"),
    text("name"),
    optionalReal("budget"),
    optionalDate("starts_at"),
    optionalDate("ends_at"),
};

// The order is the creation order that tables() hands out. The last field is pasted between the
// parentheses of PRIMARY KEY, so a key of several columns is written as a comma-separated list, as
// for pending_writes.
constexpr std::array tableList{
    TableSchema{"zevivov", zevivovColumns, "id"},
    TableSchema{"documents", documentsColumns, "id"},
    TableSchema{"document_hashes", documentHashesColumns, "hash"},
    TableSchema{"draft_zevivov", draftZevivovColumns, "id"},
    TableSchema{"work_orders", workOrdersColumns, "id"},
    TableSchema{"equipments", equipmentsColumns, "id"},
    TableSchema{"energy_meters", energyMetersColumns, "id"},
    TableSchema{"energy_readings", energyReadingsColumns, "id"},
    TableSchema{"projects", projectsColumns, "id"},
    TableSchema{"pending_writes", pendingWritesColumns, "kind, owner_id, record_key"},
};

// With content='zevivov' FTS5 reads column values from that table by name, so the first index must
// use its exact column names. The other two store their own copy and can use names such as ocrText
// for ocr_text.
constexpr std::array<std::string_view, 3> indexes{
    // Entries are indexed over their own table (no second copy of the text) and joined back by
    // rowid; the company is indexed too, so that a search of one company scores only its entries.
    "CREATE VIRTUAL TABLE IF NOT EXISTS commit_fts USING fts5(id UNINDEXED, transcript, component, "
    "action_type, tags, company_id, content='zevivov');",
    "CREATE VIRTUAL TABLE IF NOT EXISTS document_ocr_fts USING fts5(id UNINDEXED, ocrText, metadata);",
    "CREATE VIRTUAL TABLE IF NOT EXISTS draft_commit_fts USING fts5(id UNINDEXED, transcript, "
    "extractedComponent, "
    "extractedAction, tags);",
};

// An update of an entry first removes the old terms and then adds the new ones. The values given
// to 'delete' must be exactly those that were indexed, or stale terms stay behind. The document
// and draft indexes keep their own text, so ordinary UPDATE and DELETE by id are enough for them.
constexpr std::array<std::string_view, 9> triggers{
    // An index over another table is told the old values of a row to drop its terms.
    "CREATE TRIGGER IF NOT EXISTS zevivov_ai AFTER INSERT ON zevivov BEGIN INSERT INTO commit_fts (rowid, "
    "id, "
    "transcript, component, action_type, tags, company_id) VALUES (new.rowid, new.id, new.transcript, "
    "new.component, new.action_type, new.tags, new.company_id); END;",
    "CREATE TRIGGER IF NOT EXISTS zevivov_au AFTER UPDATE ON zevivov BEGIN INSERT INTO commit_fts "
    "(commit_fts, "
    "rowid, id, transcript, component, action_type, tags, company_id) VALUES ('delete', old.rowid, old.id, "
    "old.transcript, old.component, old.action_type, old.tags, old.company_id); INSERT INTO commit_fts "
    "(rowid, id, transcript, component, action_type, tags, company_id) VALUES (new.rowid, new.id, "
    "new.transcript, new.component, new.action_type, new.tags, new.company_id); END;",
    "CREATE TRIGGER IF NOT EXISTS zevivov_ad AFTER DELETE ON zevivov BEGIN INSERT INTO commit_fts "
    "(commit_fts, "
    "rowid, id, transcript, component, action_type, tags, company_id) VALUES ('delete', old.rowid, old.id, "
    "old.transcript, old.component, old.action_type, old.tags, old.company_id); END;",
    "CREATE TRIGGER IF NOT EXISTS documents_ai AFTER INSERT ON documents BEGIN INSERT INTO document_ocr_fts "
    "(id, "
    "ocrText, metadata) VALUES (new.id, new.ocr_text, new.metadata); END;",
    "CREATE TRIGGER IF NOT EXISTS documents_au AFTER UPDATE ON documents BEGIN UPDATE document_ocr_fts SET "
    "ocrText = "
    "new.ocr_text, metadata = new.metadata WHERE id = new.id; END;",
    "CREATE TRIGGER IF NOT EXISTS documents_ad AFTER DELETE ON documents BEGIN DELETE FROM document_ocr_fts "
    "WHERE id = "
    "old.id; END;",
    "CREATE TRIGGER IF NOT EXISTS draft_zevivov_ai AFTER INSERT ON draft_zevivov BEGIN INSERT INTO "
    "draft_commit_fts "
    "(id, transcript, extractedComponent, extractedAction, tags) VALUES (new.id, new.transcript, "
    "new.extracted_component, new.extracted_action, new.tags); END;",
    "CREATE TRIGGER IF NOT EXISTS draft_zevivov_au AFTER UPDATE ON draft_zevivov BEGIN UPDATE "
    "draft_commit_fts SET "
    "transcript=new.transcript, extractedComponent=new.extracted_component, "
    "extractedAction=new.extracted_action, "
    "tags=new.tags WHERE id=new.id; END;",
    "CREATE TRIGGER IF NOT EXISTS draft_zevivov_ad AFTER DELETE ON draft_zevivov BEGIN DELETE FROM "
    "draft_commit_fts "
    "WHERE id=old.id; END;",
};

// The first statement replaces its whole index, whereas the other two only add rows and need an
// empty table. Entries marked as deleted are indexed too and left out by the search itself;
// documents marked as deleted are not filled in at all.
constexpr std::array<std::string_view, 3> indexFills{
    entryIndexRebuild,
    "INSERT INTO document_ocr_fts (id, ocrText, metadata) SELECT id, ocr_text, metadata FROM documents WHERE "
    "deleted_at IS NULL;",
    "INSERT INTO draft_commit_fts (id, transcript, extractedComponent, extractedAction, tags) SELECT id, "
    "transcript, "
    "extracted_component, extracted_action, tags FROM draft_zevivov;",
};

} // namespace

// The span points at constant data that lives as long as the program, so callers may keep it. The
// same is true of the other accessors.
std::span<const TableSchema> tables() {
    return tableList;
}

// Names are compared exactly, including case. An unknown one is treated as a programming error and
// throws, so the returned reference is always valid.
const TableSchema& table(std::string_view name) {
    const auto found = std::ranges::find(tableList, name, &TableSchema::name);
    if (found == tableList.end())
        throw std::logic_error("unknown table");
    return *found;
}

std::span<const std::string_view> indexStatements() {
    return indexes;
}

std::span<const std::string_view> triggerStatements() {
    return triggers;
}

std::span<const std::string_view> indexFillStatements() {
    return indexFills;
}

} // namespace vemlok::schema

namespace vemlok {

namespace {

// The length is passed on because a string_view need not end in a zero byte. Each byte becomes one
// character, which suits the ASCII names and SQL used here.
QString latin1(std::string_view text) {
    return QLatin1StringView(text.data(), qsizetype(text.size()));
}

QString sqlTypeName(SqlType type) {
    switch (type) {
    case SqlType::Text:
        return QStringLiteral("TEXT");
    case SqlType::Integer:
        return QStringLiteral("INTEGER");
    case SqlType::Real:
        return QStringLiteral("REAL");
    }
    // Not reached for the three listed types; it gives the function a result on every path.
    return {};
}

} // namespace

// For created_at this yields created_at INTEGER NOT NULL DEFAULT followed by the parenthesised
// time expression.
QString ColumnSchema::definition() const {
    QString text = latin1(name) + QLatin1Char(' ') + sqlTypeName(type) +
                   (nullable ? QLatin1String(" NULL") : QLatin1String(" NOT NULL"));
    if (!defaultExpression.empty())
        text += QLatin1String(" DEFAULT ") + latin1(defaultExpression);
    return text;
}

QString TableSchema::createStatement() const {
    QStringList parts;
    for (const ColumnSchema& column : columns)
        parts.append(column.definition());
    // The key is a table constraint after the columns rather than part of one column, so single
    // and composite keys take the same path: PRIMARY KEY (hash) or PRIMARY KEY (kind, owner_id,
    // record_key).
    parts.append(QLatin1String("PRIMARY KEY (") + latin1(primaryKey) + QLatin1Char(')'));
    // IF NOT EXISTS leaves an existing table untouched, so running this again does not bring an
    // older table to a changed column list.
    return QLatin1String("CREATE TABLE IF NOT EXISTS ") + latin1(name) + QLatin1String(" (") +
           parts.join(QLatin1String(", ")) + QLatin1String(");");
}

// Returns nullptr for an unknown column, unlike table(), which throws; callers must check before
// using the result. The pointer leads into the array behind the span and is valid as long as that
// array.
const ColumnSchema* TableSchema::column(std::string_view columnName) const {
    const auto found = std::ranges::find(columns, columnName, &ColumnSchema::name);
    return found == columns.end() ? nullptr : &*found;
}

} // namespace vemlok
