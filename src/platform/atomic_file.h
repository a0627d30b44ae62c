#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <memory>
#include <optional>

#ifdef Q_OS_WIN
class Win32Twin;
#endif

// Every file and folder of the app's data and cache folders is made here, owner-only from its
// first byte whatever the umask (files 0600, folders 0700 on Unix).
namespace atomicFile {

// Replaces `path` with `data` so that a reader sees either the old or the new content, never a
// mix: a temporary twin in the same folder is written, flushed to disk and renamed over the
// target. On Unix the file is owner-only (0600) from its first byte. The folder is created when
// missing. Twins that killed writers of `path` left behind are removed first. Raises
// StorageError naming `what` when anything fails; the old file is then intact. Windows refuses
// the rename while another handle holds `path` (a reader in another process, a virus scanner):
// it is tried again for up to about 1.5 s, which a call on the UI thread then waits.
void write(const QString& path, const QByteArray& data, const QString& what);

// What one open of a file read.
struct Contents {
    QByteArray bytes;
    // The opened file's size and last modification (UTC); `bytes` may hold less than `size`
    // when the read was capped.
    qint64 size = 0;
    QDateTime modified;
};

// Opens `path` and reads up to `maxBytes` of it (all of it when negative). None only when the
// open itself finds no such file: a separate existence check can miss a file that a writer is
// renaming over `path` at that moment, while an open reaches the old or the new file. Any other
// failure raises StorageError "<what> could not be read: <reason>".
std::optional<Contents> readIfPresent(const QString& path, const QString& what,
                                      qint64 maxBytes = -1);

// A file written piece by piece that appears under its name only whole: the pieces go to a
// twin beside `path`, created exclusively under a random name and owner-only from its first
// byte (a name planted by someone else is never followed), and commit() flushes the twin and
// renames it over `path` (on Windows tried again while `path` is held, as write() does). Until
// then `path` keeps what it held; a stream that is abandoned or destroyed uncommitted removes
// its twin, and twins of killed writers are removed when a stream opens. Failures raise
// StorageError naming `what`.
class Stream {
public:
    Stream(const QString& path, const QString& what);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    void append(QByteArrayView data);
    void commit();
    // Removes the twin; `path` stays as it was. Never fails.
    void abandon();
    QString twinPath() const;
    qint64 size() const { return size_; }

private:
    QString path_;
    QString what_;
    qint64 size_ = 0;
#ifdef Q_OS_WIN
    std::unique_ptr<Win32Twin> twin_;
#else
    QByteArray twin_;
    int fd_ = -1;
#endif
};

// Deletes the twins that writers of `path` killed mid-write left behind (write() and Stream do
// this themselves). A writer holds a lock on its twin until the twin is renamed or removed, and
// the system drops that lock when the writer ends in any way, so a twin still being written is
// never taken. Never fails.
void removeLeftTwins(const QString& path);

// What happens to a folder that exists already. One the user may have chosen (a folder named by
// an environment variable could be the home folder) is kept as it is; one that belongs to the
// app alone is narrowed to its owner.
enum class ExistingFolder { Keep, Narrow };

// Creates `folder` and its missing parents; every folder made here is owner-only, since it
// holds the user's stores. Raises StorageError naming `what` when it cannot.
void makeFolder(const QString& folder, const QString& what,
                ExistingFolder existing = ExistingFolder::Keep);

// Opens `path` in `mode` through `file`, creating it owner-only when missing and narrowing it
// to its owner when it exists wider. `mode` must include writing. Raises StorageError naming
// `what` when it cannot.
void openOwnerOnly(QFile& file, const QString& path, QIODevice::OpenMode mode, const QString& what);

// Creates `path` empty and owner-only when missing; narrows an existing file to its owner.
void makeOwnerOnlyFile(const QString& path, const QString& what);

// Narrows an existing file to owner-only access (0600 on Unix; a no-op elsewhere). Raises
// StorageError naming `what` when it cannot.
void restrictToOwner(const QString& path, const QString& what);
// The same for a file that may be gone by now (another process may remove it at any time):
// nothing is done when there is no such file.
void restrictToOwnerIfPresent(const QString& path, const QString& what);

#ifndef Q_OS_WIN
// Whether the open file `fd` is still the one `name` leads to (not removed or replaced since).
bool stillNamed(int fd, const QByteArray& name);
#endif

// Test seam: a hook called at named points of the stores' writes and locks ("lock-opened",
// "lock-taken", "twin-half-written"), so a crash test can stop a child process exactly there.
// None by default; while one is set, write() puts the twin's bytes down in two halves.
using StepHook = void (*)(const char* step);
void setStepHookForTests(StepHook hook);
void reachStep(const char* step);

} // namespace atomicFile
