#pragma once

#include "shared/json.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// The plain (unencrypted) preferences: a typed key-value store kept as one JSON file in the
// application-support folder and rewritten atomically on every change. Opened once at start
// and handed down. A value read with the wrong type reads as none.
//
// A second app process may work on the same file, so every read takes the file afresh and
// every write is a read-modify-write under the store's OS lock (a lock file beside it): no
// process writes back another's keys from a stale copy. While the file is missing or cannot
// be read, the last values read stand.
class Preferences {
public:
    // The values as the file holds them while an update holds the lock.
    class Edit {
    public:
        std::optional<QString> getString(const QString& key) const;
        bool contains(const QString& key) const;
        void setString(const QString& key, const QString& value);
        void remove(const QString& key);

    private:
        friend class Preferences;
        explicit Edit(std::map<QString, Json>& values)
            : values_(values) {}
        std::map<QString, Json>& values_;
    };

    // One read-modify-write: under the lock the file is read afresh, `change` edits its
    // values and the result is written before the lock is let go. Raises StorageError when the
    // lock cannot be taken or the file cannot be written; whatever `change` raises travels
    // out. Either way nothing is written and the values stay as they were. `change` works on
    // the edit alone: a call back into the preferences would wait for the lock it holds.
    void update(const std::function<void(Edit&)>& change);

    // An empty path keeps the values in memory only (tests).
    static std::shared_ptr<Preferences> open(const QString& filePath);

    std::optional<QString> getString(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    // Setters and remove raise StorageError when the file cannot be written; the value in
    // memory is then left as it was.
    void setString(const QString& key, const QString& value);
    void setInt(const QString& key, qint64 value);
    void setBool(const QString& key, bool value);
    void setDouble(const QString& key, double value);
    void setStringList(const QString& key, const QStringList& value);
    void remove(const QString& key);

    bool contains(const QString& key) const;
    QStringList keys() const;
    QString filePath() const { return path_; }

private:
    using Values = std::map<QString, Json>;
    explicit Preferences(QString path);
    // Values are kept as JSON so that entries of a kind this version does not know survive a
    // rewrite, and so that 12 and 12.0 stay apart.
    void store(const QString& key, std::optional<Json> value);
    void load();
    // Takes the file's values when it reads as a JSON object.
    void refresh() const;
    void save(const Values& values) const;
    const Values& current() const;

    QString path_;
    mutable Values values_;
};
