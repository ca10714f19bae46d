#pragma once

#include <QList>
#include <QString>

namespace SQLite {
class Database;
}

namespace vemlok {

struct CommitRow;
struct DocumentRow;

// The ranked searches of entries and documents, run on the database connection. Each answers from
// the first tier that gives rows: ranked full-text, then (only when that failed) scored
// full-text, then a plain substring search of the text.
namespace search {

enum class Tier { Ranked, Scored, Substring };

// The earliest and latest stored dates (1970-01-01 and 2100-01-01 UTC) the full-text tiers accept.
inline constexpr qint64 earliestDate = 0;
inline constexpr qint64 latestDate = 4102444800;

// An empty or blank query lists every entry, newest first; a blank company searches all companies.
// `nowSeconds` is the current time that the recency bonus of the scored tier measures from.
QList<CommitRow> searchZevivov(SQLite::Database& db, const QString& query, const QString& companyId,
                               double nowSeconds);
QList<DocumentRow> searchDocuments(SQLite::Database& db, const QString& query);

// One tier alone, for a trimmed query and company; raises what SQLite raises.
QList<CommitRow> zevivovTier(SQLite::Database& db, Tier tier, const QString& query, const QString& companyId,
                             double nowSeconds);
QList<DocumentRow> documentsTier(SQLite::Database& db, Tier tier, const QString& query);

// Empties and refills the three index tables, in one transaction.
void rebuildIndexes(SQLite::Database& db);

} // namespace search

} // namespace vemlok
