/*
 * Searches entries and documents by building one SQL statement per tier, binding its parameters
 * and mapping the rows. A search trims its input; a blank query becomes a plain listing, and other
 * queries go through the shared tier runner, which decides from errors and empty results which
 * statement to try next. The SQL builders and the binding code both branch on tier and company
 * filter, so a parameter added to one must be added to the other. The index rebuild at the end
 * empties and refills what the full-text tiers read.
 */
#include "data/datasources/local/ranked_search.h"

#include "data/datasources/local/schema.h"
#include "data/datasources/local/sql.h"
#include "data/datasources/local/tables.h"

#include <algorithm>
#include <exception>

namespace vemlok::search {

namespace {

// The LIKE pattern of the scored tier: the query without its double quotes, between wildcards.
QString scorePattern(const QString& query) {
    // A quoted phrase such as "heat pump" becomes %heat pump%, because the quotes are full-text
    // query syntax and rarely stand in the stored text.
    QString unquoted = query;
    unquoted.remove(QLatin1Char('"'));
    return QLatin1Char('%') + unquoted + QLatin1Char('%');
}

// A company id without a letter or digit gives the index no term to match.
bool hasIndexTerms(const QString& companyId) {
    return std::ranges::any_of(companyId, [](QChar c) { return c.isLetterOrNumber(); });
}

// The company id as one phrase of the index's company column.
QString companyTerms(const QString& companyId) {
    // Doubling a quote is how FTS5 escapes it inside a phrase: a"b gives company_id : "a""b". Left
    // single, it would end the phrase early and the rest would be read as query syntax.
    QString quoted = companyId;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1String("company_id : \"") + quoted + QLatin1Char('"');
}

// Unlike the scored tier's pattern, this one keeps double quotes, so they must occur in the text
// itself.
QString substringPattern(const QString& query) {
    return QLatin1Char('%') + query + QLatin1Char('%');
}

// Only the full-text statements carry these bounds; the substring tier and the blank-query
// listings also return rows dated outside them.
const std::string dateBounds =
    " BETWEEN " + std::to_string(earliestDate) + " AND " + std::to_string(latestDate);

// Scores use CASE so that a NULL column adds 0 instead of making the sum NULL.
const std::string entryScore =
    "(CASE WHEN lower(zevivov.component) LIKE lower(:pattern) THEN 3.5999999999999996 "
    "ELSE 0 END"
    " + CASE WHEN lower(zevivov.action_type) LIKE lower(:pattern) THEN 2.0 ELSE 0 END"
    " + CASE WHEN lower(zevivov.tags) LIKE lower(:pattern) THEN 1.2000000000000002 "
    "ELSE 0 END"
    " + CASE WHEN lower(commit_fts.transcript) LIKE lower(:pattern) THEN 1.0 ELSE 0 END"
    " + CASE WHEN (:now - zevivov.date) / 86400.0 < 7 THEN 1.5"
    " WHEN (:now - zevivov.date) / 86400.0 < 30 THEN 1.0"
    " WHEN (:now - zevivov.date) / 86400.0 < 90 THEN 0.5 ELSE 0 END)";

// TableOnly is for an id such as "--", which the index cannot match: the company is then compared
// on the table alone.
enum class CompanyFilter { None, TableOnly, IndexAndTable };

CompanyFilter companyFilter(const QString& companyId) {
    if (companyId.isEmpty())
        return CompanyFilter::None;
    return hasIndexTerms(companyId) ? CompanyFilter::IndexAndTable : CompanyFilter::TableOnly;
}

// The company is matched inside the index where it can be, so that the other companies' entries are
// never read or scored; the exact comparison on the table keeps ids apart that differ only in case or
// punctuation.
std::string zevivovSql(Tier tier, CompanyFilter filter) {
    std::string company;
    // The substring tier does not join the index, so a MATCH there would name a table missing from
    // its FROM clause.
    if (filter == CompanyFilter::IndexAndTable && tier != Tier::Substring)
        company = " AND commit_fts MATCH :companyTerms";
    if (filter != CompanyFilter::None)
        company += " AND zevivov.company_id = :company";
    // Both full-text tiers share this text and therefore select the same rows; they differ only in
    // how they order them. The index holds no text of its own, so rows are joined by rowid.
    const std::string fullText = " FROM commit_fts JOIN zevivov ON zevivov.rowid = commit_fts.rowid"
                                 " WHERE commit_fts MATCH :query AND zevivov.deleted_at IS NULL" +
                                 company + " AND zevivov.date" + dateBounds;
    // bm25 gives better matches smaller numbers, hence ASC for the ranked tier, while the
    // hand-made score grows with quality and sorts DESC.
    switch (tier) {
    case Tier::Ranked:
        // Weights in column order: the id (no effect), the four texts, and the company, which adds
        // nothing to a score.
        return "SELECT zevivov.*" + fullText +
               " ORDER BY bm25(commit_fts, 1.0, 1.2, 1.0, 0.8, 1.0, 0.0) ASC, zevivov.date DESC";
    case Tier::Scored:
        // A component match in an entry 10 days old scores about 3.6 + 1.0 = 4.6; a transcript
        // match from 2 days ago scores 1.0 + 1.5 = 2.5. A date in the future gives a negative age
        // and so takes the highest recency bonus.
        return "SELECT zevivov.*, " + entryScore + " AS score" + fullText +
               " ORDER BY score DESC, zevivov.date DESC";
    case Tier::Substring:
        break;
    }
    return "SELECT * FROM zevivov WHERE transcript LIKE :like AND deleted_at IS NULL" + company +
           " ORDER BY date DESC";
}

std::string documentsSql(Tier tier) {
    // This index stores its own copy of the text under its own rowids, so it is joined by document
    // id rather than by rowid.
    const std::string fullText = " FROM documents JOIN document_ocr_fts ON document_ocr_fts.id = documents.id"
                                 " WHERE document_ocr_fts MATCH :query AND documents.deleted_at IS NULL"
                                 " AND documents.created_at" +
                                 dateBounds;
    switch (tier) {
    case Tier::Ranked:
        return "SELECT documents.*" + fullText +
               " ORDER BY bm25(document_ocr_fts, 1.0, 0.5) ASC, documents.created_at DESC";
    case Tier::Scored:
        // A match in both columns scores 1.25, one in the metadata alone 0.25; ties go to the
        // newer document.
        return "SELECT documents.*, (CASE WHEN lower(document_ocr_fts.ocrText) LIKE lower(:pattern) THEN 1.0 "
               "ELSE 0 "
               "END + CASE WHEN lower(document_ocr_fts.metadata) LIKE lower(:pattern) THEN 0.25 ELSE 0 END) "
               "AS "
               "score" +
               fullText + " ORDER BY score DESC, documents.created_at DESC";
    case Tier::Substring:
        break;
    }
    return "SELECT * FROM documents WHERE ocr_text LIKE :like AND deleted_at IS NULL ORDER BY created_at "
           "DESC";
}

// Binds just the names that the tier's SQL contains, since SQLiteCpp raises an error for a name
// the statement does not have.
void bindQuery(SQLite::Statement& statement, Tier tier, const QString& query) {
    switch (tier) {
    case Tier::Ranked:
        statement.bind(":query", query.toStdString());
        break;
    case Tier::Scored:
        statement.bind(":query", query.toStdString());
        statement.bind(":pattern", scorePattern(query).toStdString());
        break;
    case Tier::Substring:
        statement.bind(":like", substringPattern(query).toStdString());
        break;
    }
}

// Tier 1; tier 2 only when tier 1 failed; tier 3 when neither gave rows.
template <typename Row, typename RunTier>
QList<Row> tiered(RunTier runTier) {
    // An empty ranked result is kept apart from a failure: the scored tier matches the same rows,
    // so after an empty result it could add nothing and is skipped.
    bool rankedFailed = false;
    try {
        QList<Row> rows = runTier(Tier::Ranked);
        if (!rows.isEmpty())
            return rows;
    } catch (const std::exception&) {
        rankedFailed = true;
    }
    if (rankedFailed) {
        // A query that FTS5 cannot parse, such as one with an unclosed quote, fails here as well.
        // The error is dropped so that the substring tier, which reads the query as plain text,
        // still gets its turn.
        try {
            QList<Row> rows = runTier(Tier::Scored);
            if (!rows.isEmpty())
                return rows;
        } catch (const std::exception&) {
        }
    }
    // Nothing catches an error here, so a failure of the last tier reaches the caller.
    return runTier(Tier::Substring);
}

} // namespace

QList<CommitRow> zevivovTier(SQLite::Database& db, Tier tier, const QString& query, const QString& companyId,
                             double nowSeconds) {
    const CompanyFilter filter = companyFilter(companyId);
    SQLite::Statement statement(db, zevivovSql(tier, filter));
    bindQuery(statement, tier, query);
    if (filter != CompanyFilter::None)
        statement.bind(":company", companyId.toStdString());
    // This condition must stay the same as the one that adds :companyTerms to the SQL.
    if (filter == CompanyFilter::IndexAndTable && tier != Tier::Substring)
        statement.bind(":companyTerms", companyTerms(companyId).toStdString());
    if (tier == Tier::Scored)
        statement.bind(":now", nowSeconds);
    return readRecords<db::Commit>(statement, &db::mapData);
}

QList<DocumentRow> documentsTier(SQLite::Database& db, Tier tier, const QString& query) {
    SQLite::Statement statement(db, documentsSql(tier));
    bindQuery(statement, tier, query);
    return readRecords<db::Document>(statement, &db::mapDocumentData);
}

QList<CommitRow> searchZevivov(SQLite::Database& db, const QString& query, const QString& companyId,
                               double nowSeconds) {
    const QString trimmedQuery = query.trimmed();
    const QString company = companyId.trimmed();
    if (trimmedQuery.isEmpty()) {
        // The company condition is added only when there is an id to bind; without it the listing
        // covers every company.
        SQLite::Statement statement(db, std::string("SELECT * FROM zevivov WHERE deleted_at IS NULL") +
                                            (company.isEmpty() ? "" : " AND company_id = :company") +
                                            " ORDER BY date DESC");
        if (!company.isEmpty())
            statement.bind(":company", company.toStdString());
        return readRecords<db::Commit>(statement, &db::mapData);
    }
    return tiered<CommitRow>(
        [&](Tier tier) { return zevivovTier(db, tier, trimmedQuery, company, nowSeconds); });
}

QList<DocumentRow> searchDocuments(SQLite::Database& db, const QString& query) {
    const QString trimmedQuery = query.trimmed();
    if (trimmedQuery.isEmpty()) {
        SQLite::Statement statement(
            db, "SELECT * FROM documents WHERE deleted_at IS NULL ORDER BY created_at DESC");
        return readRecords<db::Document>(statement, &db::mapDocumentData);
    }
    return tiered<DocumentRow>([&](Tier tier) { return documentsTier(db, tier, trimmedQuery); });
}

void rebuildIndexes(SQLite::Database& db) {
    inTransaction(db, [&] {
        // The fills for these two tables only insert, so rows left in place would be indexed twice
        // and a document would come back twice from the join. The index of entries needs no
        // DELETE, because its rebuild command discards the old content itself.
        db.exec("DELETE FROM document_ocr_fts;");
        db.exec("DELETE FROM draft_commit_fts;");
        for (std::string_view statement : schema::indexFillStatements())
            db.exec(std::string(statement));
    });
}

} // namespace vemlok::search
