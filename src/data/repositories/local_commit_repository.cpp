/*
 * Converts journal entries to rows of zevivov and back, and runs the SQL around that. Writing goes
 * through toCompanion, or through a partly filled companion when just some columns may change;
 * reading goes through toCommit, whether the row came from the ranked search or from the property
 * query. Lists are stored as one comma-separated text, which byProperty relies on when it looks
 * for a property inside it. The database jobs own copies of their values, since the repository
 * call may have returned before they run.
 */
#include "data/repositories/local_commit_repository.h"

#include "data/datasources/local/tables.h"
#include "data/repositories/local_rows.h"
#include "domain/entities/commit.h"

namespace vemlok {

namespace {

// None stays none, while an empty list becomes an empty text. {"p1", "p2"} becomes "p1,p2"; a
// comma inside an item is not escaped, so items must not contain one.
std::optional<QString> joined(const std::optional<QStringList>& list) {
    return list ? std::optional(list->join(QLatin1Char(','))) : std::nullopt;
}

std::optional<QString> nameOf(const std::optional<CommitDateContext>& context) {
    return context ? std::optional(enumName(*context)) : std::nullopt;
}

// Each tag trimmed, empty ones dropped, in order.
std::optional<QStringList> normalizeTags(const std::optional<QStringList>& tags) {
    if (!tags)
        return std::nullopt;
    // {" a ", "", "b"} gives {"a", "b"}, and a list holding nothing but blanks gives an empty list
    // rather than none.
    QStringList normalized;
    for (const QString& tag : *tags)
        if (const QString trimmed = tag.trimmed(); !trimmed.isEmpty())
            normalized.append(trimmed);
    return normalized;
}

std::optional<CommitDateContext> parseDateContext(const std::optional<QString>& text) {
    return text ? commitDateContextFromName(*text) : std::nullopt;
}

// The row form of an entry, without the creation time and the deletion mark.
ZevivovCompanion toCompanion(const Commit& entry, const Timestamp& now) {
    auto set = ZevivovCompanion::insert(entry.id.value(), entry.companyId.value(), entry.propertyId.value(),
                                        enumName(entry.source), entry.date);
    set.createdBy = entry.createdBy.value();
    set.relatedPropertyIds = joined(entry.relatedPropertyIds);
    set.unitId = idText(entry.unitId);
    set.dateContext = nameOf(entry.dateContext);
    set.actionType = entry.actionType;
    set.component = entry.component;
    set.cost = entry.cost;
    set.vendor = entry.vendor;
    set.warrantyUntil = entry.warrantyUntil;
    set.tags = joined(entry.tags);
    set.transcript = entry.transcript;
    // The time is passed in so that a batch can share one value; create clears it again.
    set.updatedAt = std::optional(now);
    return set;
}

Commit toCommit(const CommitRow& row) {
    return Commit{.id = UniqueId(row.id),
                  .companyId = UniqueId(row.companyId),
                  .createdBy = UniqueId(row.createdBy),
                  .propertyId = UniqueId(row.propertyId),
                  .relatedPropertyIds = row.relatedPropertyIds,
                  .unitId = idOf(row.unitId),
                  .source = zevivoVourceFromName(row.source),
                  .dateContext = parseDateContext(row.dateContext),
                  .date = row.date,
                  .actionType = row.actionType,
                  .component = row.component,
                  .cost = row.cost,
                  .vendor = row.vendor,
                  .warrantyUntil = row.warrantyUntil,
                  .tags = normalizeTags(row.tags),
                  .transcript = row.transcript};
}

} // namespace

LocalCommitRepository::LocalCommitRepository(std::shared_ptr<AppDatabase> database)
    : m_database(std::move(database)) {}

Task<QList<Commit>> LocalCommitRepository::searchFiltered(UniqueId companyId, QString query) {
    const QList<CommitRow> rows = co_await m_database->searchZevivovRanked(query, companyId.value());
    QList<Commit> entries;
    entries.reserve(rows.size());
    for (const CommitRow& row : rows)
        entries.append(toCommit(row));
    co_return entries;
}

Task<QList<Commit>> LocalCommitRepository::byProperty(UniqueId propertyId, UniqueId companyId) {
    return m_database->run([propertyId = propertyId.value(),
                            companyId = companyId.value().trimmed()](SQLite::Database& db) {
        // The stored list is wrapped in commas so that "p1" never matches inside "p10".
        SQLite::Statement statement(db, "SELECT * FROM zevivov WHERE deleted_at IS NULL"
                                        " AND (property_id = ?"
                                        " OR instr(',' || related_property_ids || ',', ',' || ? || ',') > 0)"
                                        " AND (? IS NULL OR company_id = ?)");
        // One value per placeholder, in order: the property for the main column and again for the
        // related list, then the company for the null test and the comparison. For "p1" the stored
        // list "p2,p1" becomes ",p2,p1," and matches on ",p1,". A NULL list makes the
        // concatenation NULL, so such a row can match through its main property only.
        const SqlValue values[] = {toSqlValue(propertyId), toSqlValue(propertyId), toSqlValue(companyId),
                                   toSqlValue(companyId)};
        bindValues(statement, values);
        // mapData brings the raw record to the CommitRow form that the ranked search also yields,
        // so both reads share toCommit.
        return readRecords<db::Commit>(statement,
                                       [](const db::Commit& row) { return toCommit(db::mapData(row)); });
    });
}

Task<Commit> LocalCommitRepository::create(Commit entry) {
    ZevivovCompanion set = toCompanion(entry, Timestamp::now());
    // toCompanion has set an update time, which a newly created row does not carry.
    set.updatedAt = {};
    auto inserted = m_database->run([set = std::move(set)](SQLite::Database& db) { insertRow(db, set); });
    co_await std::move(inserted);
    co_return entry;
}

Task<Commit> LocalCommitRepository::update(Commit entry) {
    // Starts empty rather than from toCompanion: columns left unset, such as cost, vendor and
    // company, keep their stored values.
    ZevivovCompanion set;
    set.actionType = entry.actionType;
    set.component = entry.component;
    set.date = entry.date;
    set.dateContext = nameOf(entry.dateContext);
    set.tags = joined(entry.tags);
    set.transcript = entry.transcript;
    set.updatedAt = std::optional(Timestamp::now());
    auto updated = m_database->run([set = std::move(set), id = entry.id.value()](SQLite::Database& db) {
        const SqlValue where[] = {toSqlValue(id)};
        updateRows(db, set, "id = ?", where);
    });
    co_await std::move(updated);
    co_return entry;
}

Task<void> LocalCommitRepository::remove(UniqueId id) {
    return m_database->run([id = id.value()](SQLite::Database& db) {
        // byProperty skips rows with a deletion mark, but this sets no mark and deletes the row
        // itself. An unknown id deletes nothing and is no error.
        SQLite::Statement statement(db, "DELETE FROM zevivov WHERE id = ?");
        bindValue(statement, 1, toSqlValue(id));
        statement.exec();
    });
}

Task<void> LocalCommitRepository::upsertAll(QList<Commit> entries) {
    if (entries.isEmpty())
        return makeReadyTask();
    // Read once for the whole batch: 50 entries copied together get the same update time.
    const Timestamp now = Timestamp::now();
    std::vector<ZevivovCompanion> sets;
    sets.reserve(std::size_t(entries.size()));
    for (const Commit& entry : entries)
        sets.push_back(toCompanion(entry, now));
    return m_database->run([sets = std::move(sets)](SQLite::Database& db) {
        insertRows<ZevivovCompanion>(db, sets, OnConflict::Update);
    });
}

Task<void> LocalCommitRepository::reassignPropertyCompany(UniqueId propertyId, UniqueId newCompanyId) {
    ZevivovCompanion set;
    // The update time is left as it was, and rows that merely list the property as related keep
    // their company.
    set.companyId = newCompanyId.value();
    return m_database->run([set = std::move(set), propertyId = propertyId.value()](SQLite::Database& db) {
        const SqlValue where[] = {toSqlValue(propertyId)};
        updateRows(db, set, "property_id = ?", where);
    });
}

} // namespace vemlok
