#pragma once

#include "shared/json.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <map>
#include <memory>
#include <optional>

// The plain (unencrypted) preferences: a typed key-value store kept as one JSON file in the
// application-support folder and rewritten atomically on every change. Opened once at start
// and handed down. A value read with the wrong type reads as none.
class Preferences {
public:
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
    explicit Preferences(QString path);
    // Values are kept as JSON so that entries of a kind this version does not know survive a
    // rewrite, and so that 12 and 12.0 stay apart.
    void store(const QString& key, std::optional<Json> value);
    void load();
    void save(const std::map<QString, Json>& values) const;

    QString path_;
    std::map<QString, Json> values_;
    // Set when the file could neither be read nor moved aside: writing would destroy it.
    QString blockedReason_;
};
