#pragma once

#include "auth/mobile_auth_api.h"
#include "commissary/commissary_records.h"
#include "shared/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class AsyncLock;
class Preferences;

// The device's local time now; injected so ids and creation times can be tested.
using CommissaryClock = std::function<QDateTime()>;

// One write queued while the workspace is offline.
struct CommissaryOfflineAction {
    QString id;   // "local_" + milliseconds since the epoch when it was queued
    QString type; // "manifest_dispatch", "pickup_transit", "receive_branch", "procurement",
                  // "prep_batch" or "daily_audit"
    Json payload = Json::object(); // the write's body as the sheet built it
    QDateTime createdAt;           // local time
    int createdAtMicroseconds = 0; // below the millisecond, 0 to 999

    // {"id", "type", "payload", "created_at"}; "created_at" is local time without a zone,
    // with milliseconds and, only when not zero, microseconds.
    Json toJson() const;
    // Raises TypeError for a value of the wrong kind; a missing or unreadable "created_at"
    // reads as `now`.
    static CommissaryOfflineAction fromJson(const Json& json, const QDateTime& now);
    static QString formatCreatedAt(const QDateTime& time, int microseconds);

    bool operator==(const CommissaryOfflineAction&) const = default;
};

struct CommissaryCachedCatalog {
    QList<CommissaryItem> items;
    QList<CommissaryLocation> locations;
};

// The commissary's catalog cache and offline outbox in the plain preferences.
//
// The three keys are shared by every user and store of the machine, so each queued action
// carries its owner (SHA-256 of [base address, store id, user id]) and the catalog the scope
// it was cached for ([base address, store id]): one store's custody records are never sent
// to another store or under another user's name, and another store's catalog reads as
// empty. An entry stored without an owner belongs to every user: it is listed, counted and sent
// by whoever syncs, and is never rewritten. Read-modify-write cycles run one after another
// under one lock per Preferences instance, shared by every store on it, and each is one
// write transaction of the preferences, so a second app process on the same folder loses none.
class CommissaryLocalStore {
public:
    // `preferences` is the app's one instance. Raises ArgumentError("A secure store origin
    // is required.") for an unacceptable base address. Without a clock the system's is used.
    CommissaryLocalStore(std::shared_ptr<Preferences> preferences, const QUrl& baseAddress,
                         const MobileSession& session, CommissaryClock clock = {});

    // Lowercase hex SHA-256 of the JSON [base address, store id, user id] (0 for an id the
    // session lacks).
    QString ownerId() const;
    // Lowercase hex SHA-256 of the JSON [base address, store id].
    QString catalogScope() const;

    // An action stamped with the clock: id "local_" + its milliseconds, created now.
    CommissaryOfflineAction newAction(const QString& type, Json payload) const;

    // Writes locations, then items, then the scope, in one transaction: a reader sees all of
    // one write or none of it. Failures of the preferences travel to the caller.
    QCoro::Task<> cacheCatalog(QList<CommissaryItem> items,
                               QList<CommissaryLocation> locations) const;
    // Empty unless cached for this store; otherwise what could be read of each list, up to
    // its first unreadable entry. The scope and the lists are read in one read transaction.
    QCoro::Task<CommissaryCachedCatalog> getCachedCatalog() const;

    // Appends the action for this owner and returns it as stored: an empty id is stamped
    // from the clock, a taken one moves to the next free millisecond. Entries that do not
    // read as actions stay in place; a text that is not a list is kept aside under
    // "commissary_offline_outbox_damaged" (or that key + "." + milliseconds when taken).
    QCoro::Task<CommissaryOfflineAction> enqueueAction(CommissaryOfflineAction action) const;
    // This owner's actions, oldest first; an unreadable outbox gives none.
    QCoro::Task<QList<CommissaryOfflineAction>> getPendingActions() const;
    QCoro::Task<int> getPendingCount() const;
    // Removes this owner's actions with these ids (the ones a sync sent); actions queued
    // meanwhile and other owners' actions stay.
    QCoro::Task<> removePendingActions(QStringList ids) const;
    // Removes every action of this owner.
    QCoro::Task<> clearPendingActions() const;

    struct State;

private:
    std::shared_ptr<const State> state_;
    std::shared_ptr<AsyncLock> lock_;
};
