#pragma once

#include <QString>
#include <QUrl>

// The owner of a set of offline punches: one user of one store under one store origin. Its
// id keys every piece of per-owner attendance state (outbox rows and key, the cipher's
// associated data, the device record), so it must come out the same on every run and
// machine.
class AttendanceOutboxScope {
public:
    // The origin passes validateStoreOrigin first (its ArgumentError "A secure store origin
    // is required." passes through); then ArgumentError "Invalid outbox owner." unless both
    // ids are greater than 0.
    AttendanceOutboxScope(const QUrl& origin, qint64 cafeId, qint64 userId);

    const QUrl& origin() const { return origin_; }
    qint64 cafeId() const { return cafeId_; }
    qint64 userId() const { return userId_; }
    // 64 lowercase hex digits: SHA-256 of the compact JSON [origin text, cafeId, userId].
    const QString& id() const { return id_; }

    bool operator==(const AttendanceOutboxScope& other) const { return id_ == other.id_; }

private:
    QUrl origin_;
    qint64 cafeId_;
    qint64 userId_;
    QString id_; // derived from the three fields once; nothing else is kept
};
