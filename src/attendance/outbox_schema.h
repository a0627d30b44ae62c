#pragma once

#include "platform/sqlite_database.h"

// The schema step of every opening: refuses any user_version but 0 and 1 with StateError
// "Unsupported outbox database version." before anything is written, then sets the busy
// time-out, write-ahead logging and full synchronous commits, creates the table and the
// index of unconfirmed rows ("attendance_outbox_open") and marks the file as version 1. An
// opening of a file that already has all of it writes nothing.
void initializeOutbox(SqliteDatabase& database);
