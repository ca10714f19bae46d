#pragma once

namespace SQLite {
class Database;
}

namespace vemlok::schema {

// Brings a freshly opened file to the current schema version: a new file (version 0) gets every
// table, index table and trigger; an older one runs the upgrade steps it lacks; a newer one is
// only stamped. The work and the new version are one transaction, so a failure leaves the file as
// it was and the next start tries again.
void prepare(SQLite::Database& db);

} // namespace vemlok::schema
