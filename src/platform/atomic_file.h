#pragma once

#include <QByteArray>
#include <QString>

namespace atomicFile {

// Replaces `path` with `data` so that a reader sees either the old or the new content, never a
// mix: a temporary twin in the same folder is written, flushed to disk and renamed over the
// target. On Unix the file is owner-only (0600) from its first byte. The folder is created when
// missing. Raises StorageError naming `what` when anything fails; the old file is then intact.
void write(const QString& path, const QByteArray& data, const QString& what);

// Creates `folder` (and its parents) when missing; a folder made here is owner-only, since it
// holds the user's stores. Raises StorageError naming `what` when it cannot.
void makeFolder(const QString& folder, const QString& what);

// Narrows an existing file to owner-only access (0600 on Unix; a no-op elsewhere). Raises
// StorageError naming `what` when it cannot.
void restrictToOwner(const QString& path, const QString& what);

} // namespace atomicFile
