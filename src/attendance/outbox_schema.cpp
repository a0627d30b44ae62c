#include "attendance/outbox_schema.h"

void initializeOutbox(SqliteDatabase& database) {
    SqliteStatement version(database.handle(), "PRAGMA user_version");
    const qint64 current = version.step() ? version.integer(0) : 0;
    version = SqliteStatement();
    if (current != 0 && current != 1)
        throw StateError(QStringLiteral("Unsupported outbox database version."));

    database.exec("PRAGMA busy_timeout = 5000");
    database.exec("PRAGMA journal_mode = WAL");
    database.exec("PRAGMA synchronous = FULL");
    database.exec("CREATE TABLE IF NOT EXISTS attendance_outbox ("
                  "scope TEXT NOT NULL, "
                  "id TEXT NOT NULL, "
                  "payload BLOB NOT NULL, "
                  "fingerprint TEXT NOT NULL, "
                  "status TEXT NOT NULL DEFAULT 'pending' "
                  "CHECK(status IN ('pending', 'sending', 'failed', 'confirmed')), "
                  "retries INTEGER NOT NULL DEFAULT 0 CHECK(retries >= 0), "
                  "lease TEXT, "
                  "lease_until INTEGER NOT NULL DEFAULT 0, "
                  "not_before INTEGER NOT NULL DEFAULT 0, "
                  "receipt TEXT, "
                  "PRIMARY KEY (scope, id))");
    // Confirmed rows stay for good, so claims and lease releases would otherwise step over
    // every one of them. This index holds only the rows still in play, in insertion order
    // within a scope; a file made before it simply gains it here, and IF NOT EXISTS keeps a
    // later opening free of writes.
    database.exec("CREATE INDEX IF NOT EXISTS attendance_outbox_open "
                  "ON attendance_outbox (scope) WHERE status <> 'confirmed'");
    // Written only when it changes: a second opening then takes no write lock at all.
    if (current != 1)
        database.exec("PRAGMA user_version = 1");
}
