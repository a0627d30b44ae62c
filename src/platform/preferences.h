#pragma once

#include "shared/json.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// The plain (unencrypted) preferences: a typed key-value store kept as one SQLite database in
// the application-support folder, one row per key, each value held as its JSON text (so 12
// and 12.0 stay apart and values of a kind this version does not know survive). Opened once
// at start and handed down. A value read with the wrong type reads as none.
//
class SqliteError;
class StorageError;

// A second app process may work on the same database. Every get reads its own key (served
// from memory while no other connection has written since it was read), every set writes
// its own key, and a read-modify-write is one write transaction, so no process writes back
// another's keys from a stale copy. A wait for another process's write is bounded (2 s);
// then the step raises StorageError. When the database cannot be read the last values read
// stand.
//
// A database found damaged (on opening or on any later step) is healed once: it is kept aside
// as "preferences.sqlite.corrupt" (or ".corrupt.N"), owner-only, and a new one takes its place
// with every entry that could still be read; the step that met the damage goes on with the new
// one. A connection whose file another process has replaced so opens the new one at its next
// step. Opens and heals of all processes take the lock "preferences.sqlite.lock" in turn.
//
// Every call made from inside one of the store's own updates or reads (from `change` or `look`)
// raises StorageError and changes nothing; the edit or reader handed in is the way in there.
//
// Earlier versions kept the values in one JSON file, "preferences.json", beside the
// database: it is imported once, on the first open, and then kept aside as
// "preferences.json.imported".
class Preferences {
public:
    static constexpr const char* kFileName = "preferences.sqlite";
    static constexpr const char* kLegacyFileName = "preferences.json";

    // The values of one moment: every read through it sees the same state of the store.
    class Reader {
    public:
        std::optional<QString> getString(const QString& key) const;
        std::optional<qint64> getInt(const QString& key) const;
        std::optional<bool> getBool(const QString& key) const;
        std::optional<double> getDouble(const QString& key) const;
        std::optional<QStringList> getStringList(const QString& key) const;
        bool contains(const QString& key) const;

    protected:
        friend class Preferences;
        explicit Reader(const Preferences& owner)
            : owner_(owner) {}
        virtual ~Reader() = default;
        virtual const std::optional<Json>& value(const QString& key) const;
        const Preferences& owner_;
    };

    // The values as the store holds them while an update holds its write transaction; what
    // the edit sets reads back at once.
    class Edit : public Reader {
    public:
        void setString(const QString& key, const QString& value);
        void setInt(const QString& key, qint64 value);
        void setBool(const QString& key, bool value);
        void setDouble(const QString& key, double value);
        void setStringList(const QString& key, const QStringList& value);
        void remove(const QString& key);

    private:
        friend class Preferences;
        explicit Edit(Preferences& owner)
            : Reader(owner) {}
        const std::optional<Json>& value(const QString& key) const override;
        void store(const QString& key, std::optional<Json> value);
        std::map<QString, std::optional<Json>> written_;
    };

    ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // One read-modify-write in one write transaction: `change` reads the values as they are
    // and its changes are committed together, or none of them. Raises StorageError when the
    // store is in use by another process for longer than the wait or cannot be written;
    // whatever `change` raises travels out. Either way nothing is written. A value the edit
    // cannot read raises too (it is never taken for none). When the change meets a damaged
    // database, that is healed and the change runs once more on the new one. `change` works on
    // the edit alone: a call back into the preferences from inside it raises StorageError
    // ("The preferences cannot be used from inside one of their own updates.") and changes
    // nothing.
    void update(const std::function<void(Edit&)>& change);
    // Several reads of one moment: a write of another process lands wholly before or after
    // them. Never raises for a failing read (it reads as none); `look` works on the reader
    // alone, as in update.
    void read(const std::function<void(const Reader&)>& look) const;

    // An empty path keeps the values in memory only (tests). A database that cannot be
    // opened or created leaves a store that reads nothing and raises StorageError on every
    // write until it can be opened; every write tries to open it again, reads at most once
    // every 5 s. A damaged one is healed as above.
    static std::shared_ptr<Preferences> open(const QString& filePath);

    std::optional<QString> getString(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    // Setters and remove raise StorageError when the value cannot be written; the value is
    // then left as it was.
    void setString(const QString& key, const QString& value);
    void setInt(const QString& key, qint64 value);
    void setBool(const QString& key, bool value);
    void setDouble(const QString& key, double value);
    void setStringList(const QString& key, const QStringList& value);
    void remove(const QString& key);

    bool contains(const QString& key) const;
    QStringList keys() const;
    QString filePath() const { return path_; }

    // How long a step waits for another process's write: 2 s unless a test shortens it.
    static void setBusyWaitForTests(int ms);
    // The milliseconds the spacing of new opening attempts is measured in (a steady clock
    // unless a test sets one; none puts it back).
    static void setClockForTests(std::function<qint64()> nowMs);

    struct Connection;

private:
    enum class Open { IfDue, Now };
    struct Inside;

    explicit Preferences(QString path);
    void store(const QString& key, std::optional<Json> value);
    // Raises when called from inside `change` or `look`.
    void refuseInside() const;
    // The connection, opened now when it is not yet and an attempt is due (always for `Now`);
    // none when it cannot be.
    Connection* connection(Open when = Open::IfDue) const;
    void noteOpenFailure(const StorageError& error) const;
    void forget() const;
    void dropConnection() const;
    // Whether the database's name now leads to another file than the connection's.
    bool replaced() const;
    void followReplacedFile() const;
    // Sets the damaged database aside and goes on with the new one (or with none).
    void heal(const SqliteError& error) const;
    void beginRead() const;
    void endRead() const;
    // Forgets remembered values when another connection has written since they were read.
    void checkVersion() const;
    void revalidate() const;
    // A failure of the store met inside an update's change, which the change may have caught.
    void noteFault(const SqliteError& error) const;
    // The remembered value of `key`, read from the database when not remembered.
    const std::optional<Json>& remembered(const QString& key) const;

    QString path_;
    mutable std::unique_ptr<Connection> connection_;
    mutable QString openError_;
    mutable std::optional<qint64> lastOpenAttempt_;
    mutable std::map<QString, std::optional<Json>> values_;
    mutable std::optional<qint64> valuesVersion_;
    mutable bool inside_ = false;
    mutable bool updating_ = false;
    mutable bool reading_ = false;
    mutable std::shared_ptr<const SqliteError> fault_;
};
