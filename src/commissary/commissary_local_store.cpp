/*
 * Stores a cached catalogue and an outbox of queued actions in the preferences. The public methods
 * copy the shared state and lock, then run their work under that lock, while State does the
 * reading and writing inside preference transactions. The catalogue carries a scope digest and is
 * returned only to a store with the same one. Each queued action carries an owner digest, so users
 * sharing the preferences see only their own actions and those without an owner. Outbox entries
 * that belong to others or cannot be read are kept when the list is rewritten.
 */
#include "commissary/commissary_local_store.h"

#include "auth/async_lock.h"
#include "auth/store_origin.h"
#include "platform/crypto.h"
#include "platform/preferences.h"
#include "shared/codecs.h"
#include "shared/errors.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <utility>
#include <vector>

namespace {

// These names are the storage format. Renaming one leaves whatever is stored under the old name
// unread.
const QString kLocationsKey = QStringLiteral("commissary_cached_locations");
const QString kItemsKey = QStringLiteral("commissary_cached_items");
const QString kScopeKey = QStringLiteral("commissary_cached_scope");
const QString kOutboxKey = QStringLiteral("commissary_offline_outbox");
const QString kDamagedKey = QStringLiteral("commissary_offline_outbox_damaged");
const QString kInvalidAction = QStringLiteral("Invalid offline action");

void debugLine(const QString& line) {
    qDebug().noquote() << QStringLiteral("[CommissaryLocalStore] ") + line;
}

// Hashing the JSON array instead of joined text keeps the parts apart: ids 1 and 23 give
// [origin,1,23], ids 12 and 3 give [origin,12,3]. Changing the parts or their order changes every
// digest, and stored entries no longer match.
QString digest(const Json& parts) {
    return codecs::encodeHex(crypto::sha256(json::dumpUtf8(parts)));
}

// One lock per Preferences instance, shared by every store on it. Everything runs on the UI
// thread, so the table needs no mutex.
std::shared_ptr<AsyncLock> lockFor(const std::shared_ptr<Preferences>& preferences) {
    struct Entry {
        std::weak_ptr<Preferences> preferences;
        std::weak_ptr<AsyncLock> lock;
    };
    // Only weak pointers are held, so the table keeps neither the preferences nor the lock alive;
    // the stores own the lock. Expired entries are dropped first, so an entry that matches below
    // still has a lock to return.
    static std::vector<Entry> entries;
    std::erase_if(entries,
                  [](const Entry& e) { return e.preferences.expired() || e.lock.expired(); });
    for (const Entry& entry : entries) {
        if (entry.preferences.lock() == preferences)
            return entry.lock.lock();
    }
    auto lock = std::make_shared<AsyncLock>();
    entries.push_back({preferences, lock});
    return lock;
}

// "yyyy-MM-ddTHH:mm[:ss[.fraction]]" with an optional zone; without one it is local time.
std::optional<std::pair<QDateTime, int>> parseCreatedAt(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)"
        R"((Z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    // The fraction is padded or cut to six digits and split, because QDateTime holds no more than
    // milliseconds. "5" becomes 500 ms and 0 microseconds; "1234567" becomes 123 ms and 456
    // microseconds, its last digit dropped. Without a fraction both are 0.
    const QString fraction = (match.captured(7) + QStringLiteral("000000")).left(6);
    const int milliseconds = fraction.left(3).toInt();
    const int microseconds = fraction.mid(3, 3).toInt();
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(),
                     match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(),
                     match.captured(6).toInt(), milliseconds);
    // The pattern checks only the digits, so February 30 or hour 25 gets this far and is turned
    // away here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QString zone = match.captured(8);
    QDateTime moment;
    if (zone.isEmpty()) {
        moment = QDateTime(date, time, Qt::LocalTime);
    } else {
        int offset = 0;
        if (zone != QLatin1String("Z")) {
            // Without the colon the hours and minutes sit at fixed places. "+05:30" gives 5 * 3600
            // + 30 * 60 = 19800 seconds; "-03" has no minutes, which read as 0, and gives -10800.
            const QString digits = QString(zone).remove(QLatin1Char(':'));
            offset = digits.mid(1, 2).toInt() * 3600 + digits.mid(3, 2).toInt() * 60;
            if (digits.startsWith(QLatin1Char('-')))
                offset = -offset;
        }
        // Converted to local time so that both branches return the same kind of value.
        moment = QDateTime(date, time, QTimeZone(offset)).toLocalTime();
    }
    if (!moment.isValid())
        return std::nullopt;
    return std::make_pair(moment, microseconds);
}

// The outbox as stored: its entries, or the text when it is not a JSON array.
struct StoredOutbox {
    Json entries = Json::array();
    std::optional<QString> damagedText;
};

// `Store` is the preferences or a locked edit of them.
template <class Store> StoredOutbox readOutbox(const Store& preferences) {
    // Missing or empty text is an empty outbox. Text that does not parse, or parses to something
    // other than an array such as {}, comes back in damagedText with no entries. A caller that
    // writes must check damagedText first, or the stored text is lost.
    StoredOutbox outbox;
    const QString text = preferences.getString(kOutboxKey).value_or(QString());
    if (text.isEmpty())
        return outbox;
    try {
        Json parsed = json::parse(text);
        if (parsed.is_array()) {
            outbox.entries = std::move(parsed);
            return outbox;
        }
    } catch (const FormatError&) {
    }
    outbox.damagedText = text;
    return outbox;
}

qint64 nowMs(const CommissaryClock& clock) {
    return clock().toMSecsSinceEpoch();
}

} // namespace

// Held through a shared pointer that each operation copies, so work waiting for the lock does not
// depend on the store object still being there. The constructor fills it and the operations only
// read its fields.
struct CommissaryLocalStore::State {
    std::shared_ptr<Preferences> preferences;
    QString owner;
    QString scope;
    CommissaryClock clock;

    // The entry as an action of this owner, or none (another owner's, or unreadable). An
    // entry stored without an owner belongs to whoever syncs.
    std::optional<CommissaryOfflineAction> ownAction(const Json& entry) const {
        if (!entry.is_object())
            return std::nullopt;
        const auto stored = entry.find("owner");
        // A missing or null owner is accepted; any other has to equal this store's digest.
        if (stored != entry.end() && !stored->is_null() && json::text(entry, "owner") != owner)
            return std::nullopt;
        try {
            return CommissaryOfflineAction::fromJson(entry, clock());
        } catch (const AppError&) {
            return std::nullopt;
        }
    }

    // Unlike ownAction() this ignores the owner. append() uses it only to log unreadable entries,
    // whoever queued them.
    bool readsAsAction(const Json& entry) const {
        if (!entry.is_object())
            return false;
        try {
            CommissaryOfflineAction::fromJson(entry, clock());
            return true;
        } catch (const AppError&) {
            return false;
        }
    }

    // Returns actions in the order they were queued. A damaged outbox gives an empty list and is
    // left for append() to move aside.
    QList<CommissaryOfflineAction> pending() const {
        const StoredOutbox outbox = readOutbox(*preferences);
        QList<CommissaryOfflineAction> actions;
        for (const Json& entry : outbox.entries) {
            if (auto action = ownAction(entry))
                actions.append(std::move(*action));
        }
        return actions;
    }

    // Puts a text that is not a list where nothing else lies, so no damaged text is lost.
    void keepAside(Preferences::Edit& edit, const QString& text) const {
        // The plain key is tried first, then the key with the clock's milliseconds, counting up
        // until one is free: at 1000 with ".1000" taken, the text goes under ".1001".
        QString key = kDamagedKey;
        for (qint64 ms = nowMs(clock); edit.contains(key); ++ms)
            key = kDamagedKey + QStringLiteral(".") + QString::number(ms);
        edit.setString(key, text);
        debugLine(QStringLiteral("outbox is not a list, kept aside under ") + key);
    }

    static void writeEntries(Preferences::Edit& edit, const Json& entries) {
        // An empty list removes the key, which readOutbox() treats the same as an empty list.
        if (entries.empty())
            edit.remove(kOutboxKey);
        else
            edit.setString(kOutboxKey, json::dump(entries));
    }

    // Each cycle reads the outbox afresh under the preferences' lock, so an action another
    // app process queued meanwhile is never written over.
    CommissaryOfflineAction enqueue(CommissaryOfflineAction action) const {
        // append() changes the action in place, so what is returned carries the id and time that
        // were stored. Callers should go on with that copy, as the id may differ from the one
        // passed in.
        preferences->update([&](Preferences::Edit& edit) { append(edit, action); });
        return action;
    }

    void append(Preferences::Edit& edit, CommissaryOfflineAction& action) const {
        StoredOutbox outbox = readOutbox(edit);
        if (outbox.damagedText) {
            // Both the copy and the new outbox are written in the same edit, so the damaged text
            // is not replaced without having been kept.
            keepAside(edit, *outbox.damagedText);
            outbox.entries = Json::array();
        }
        // Ids are gathered from all entries, other owners' and unreadable ones included, so a new
        // id is unique in the whole outbox.
        QSet<QString> taken;
        for (const Json& entry : outbox.entries) {
            if (const auto id = json::text(entry, "id"))
                taken.insert(*id);
            if (!readsAsAction(entry))
                debugLine(QStringLiteral("outbox entry unreadable, kept in place"));
        }
        if (!action.createdAt.isValid()) {
            action.createdAt = clock();
            // Microseconds that came with an invalid time mean nothing next to the clock's, so
            // they are reset.
            action.createdAtMicroseconds = 0;
        }
        if (action.id.isEmpty() || taken.contains(action.id)) {
            // Ids keep their form and move on to the next free millisecond.
            static const QRegularExpression form(QStringLiteral("^local_(\\d{1,18})$"));
            const QRegularExpressionMatch match = form.match(action.id);
            // A taken id counts on from its own number: "local_1700" with 1700 and 1701 in use
            // becomes "local_1702". An empty id, or a taken one in another form, starts from the
            // clock. The pattern's limit of 18 digits keeps the number within qint64.
            qint64 ms = match.hasMatch() ? match.captured(1).toLongLong() : nowMs(clock);
            action.id = QStringLiteral("local_") + QString::number(ms);
            while (taken.contains(action.id))
                action.id = QStringLiteral("local_") + QString::number(++ms);
        }
        Json entry = action.toJson();
        // toJson() writes no owner, so it is added here; without it the entry would belong to
        // whoever syncs.
        entry["owner"] = owner.toStdString();
        outbox.entries.push_back(std::move(entry));
        writeEntries(edit, outbox.entries);
    }

    template <class Predicate> void removeOwn(Predicate remove) const {
        // The predicate is asked only about readable actions of this owner. All other entries are
        // moved to the kept list unchanged and in their order.
        preferences->update([&](Preferences::Edit& edit) {
            StoredOutbox outbox = readOutbox(edit);
            if (outbox.damagedText)
                return; // nothing of ours can be told apart in it; leave it as it is
            Json kept = Json::array();
            bool removed = false;
            for (Json& entry : outbox.entries) {
                const auto action = ownAction(entry);
                if (action && remove(*action)) {
                    removed = true;
                    continue;
                }
                kept.push_back(std::move(entry));
            }
            // When nothing matched, the stored text is left as it is and not rewritten.
            if (removed)
                writeEntries(edit, kept);
        });
    }

    template <class Record>
    static QList<Record> readList(const Preferences::Reader& preferences, const QString& key) {
        QList<Record> records;
        const QString text = preferences.getString(key).value_or(QString());
        if (text.isEmpty())
            return records;
        try {
            const Json list = json::parse(text);
            if (!list.is_array())
                return records;
            for (const Json& entry : list) {
                // An entry that is not an object ends the list just as an unreadable one does:
                // with a bad third entry of five, the first two are returned.
                if (!entry.is_object())
                    break;
                records.append(Record::fromJson(entry));
            }
        } catch (const AppError&) {
            // What was read before the first unreadable entry stays.
        }
        return records;
    }
};

Json CommissaryOfflineAction::toJson() const {
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["type"] = type.toStdString();
    // A payload that is not an object is stored as an empty one, since fromJson() refuses an entry
    // whose payload is present but not an object.
    json["payload"] = payload.is_object() ? payload : Json::object();
    json["created_at"] = formatCreatedAt(createdAt, createdAtMicroseconds).toStdString();
    return json;
}

QString CommissaryOfflineAction::formatCreatedAt(const QDateTime& time, int microseconds) {
    // Written in local time without a zone, which is how parseCreatedAt() reads text that has
    // none.
    QString text = time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // The microseconds follow the three millisecond digits, padded to three: 123 ms and 45
    // microseconds give ".123045", which parses back to the same pair. Zero or a value outside 1
    // to 999 adds nothing.
    if (microseconds > 0 && microseconds < 1000)
        text += QStringLiteral("%1").arg(microseconds, 3, 10, QLatin1Char('0'));
    return text;
}

// Lenient about what can be replaced: a missing id or type becomes empty text, and a missing
// payload keeps the action's default. An entry or payload of the wrong kind throws, and State then
// treats the entry as unreadable.
CommissaryOfflineAction CommissaryOfflineAction::fromJson(const Json& json, const QDateTime& now) {
    if (!json.is_object())
        throw TypeError(QStringLiteral("%1: not an object.").arg(kInvalidAction));
    CommissaryOfflineAction action;
    action.id = json::optionalText(json, "id", kInvalidAction).value_or(QString());
    action.type = json::optionalText(json, "type", kInvalidAction).value_or(QString());
    if (const Json* payload = json::present(json, "payload")) {
        if (!payload->is_object())
            throw TypeError(
                QStringLiteral("%1: \"payload\" is not an object.").arg(kInvalidAction));
        action.payload = *payload;
    }
    // `now` stands unless created_at can be parsed, so a bad time alone does not make an action
    // unreadable.
    action.createdAt = now;
    if (const auto text = json::text(json, "created_at")) {
        if (const auto parsed = parseCreatedAt(*text)) {
            action.createdAt = parsed->first;
            action.createdAtMicroseconds = parsed->second;
        }
    }
    return action;
}

CommissaryLocalStore::CommissaryLocalStore(std::shared_ptr<Preferences> preferences,
                                           const QUrl& baseAddress, const MobileSession& session,
                                           CommissaryClock clock) {
    if (!preferences)
        throw ArgumentError(QStringLiteral("The commissary store needs the preferences."));
    const std::string origin = originText(validateStoreOrigin(baseAddress)).toStdString();
    const qint64 storeId = session.cafeId.value_or(0);
    auto state = std::make_shared<State>();
    // The user is part of the owner but not of the scope: two users of one store share the cached
    // catalogue yet do not see each other's queued actions. A missing id counts as 0.
    state->owner = digest(Json::array({origin, storeId, session.userId.value_or(0)}));
    state->scope = digest(Json::array({origin, storeId}));
    state->clock =
        clock ? std::move(clock) : CommissaryClock([] { return QDateTime::currentDateTime(); });
    // The lock is looked up before the pointer is moved into the state, as the move leaves
    // `preferences` empty.
    lock_ = lockFor(preferences);
    state->preferences = std::move(preferences);
    state_ = std::move(state);
}

QString CommissaryLocalStore::ownerId() const {
    return state_->owner;
}

QString CommissaryLocalStore::catalogScope() const {
    return state_->scope;
}

// Only builds the action; nothing is stored until enqueueAction(). The id is provisional: two
// actions made in the same millisecond get the same one, and append() moves the second on to a
// free number.
CommissaryOfflineAction CommissaryLocalStore::newAction(const QString& type, Json payload) const {
    const QDateTime now = state_->clock();
    CommissaryOfflineAction action;
    action.id = QStringLiteral("local_") + QString::number(now.toMSecsSinceEpoch());
    action.type = type;
    action.payload = payload.is_object() ? std::move(payload) : Json::object();
    action.createdAt = now;
    return action;
}

// Every operation names its critical section before awaiting the lock: g++ 12 mishandles a
// temporary lambda made inside a co_await expression.
QCoro::Task<> CommissaryLocalStore::cacheCatalog(QList<CommissaryItem> items,
                                                 QList<CommissaryLocation> locations) const {
    // Local copies of the shared pointers go into the lambda, so the coroutine does not reach
    // through `this` after it has been suspended.
    const auto state = state_;
    const auto lock = lock_;
    auto work = [state, items = std::move(items),
                 locations = std::move(locations)]() -> QCoro::Task<> {
        // Both lists are built before the transaction opens, which keeps the edit itself down to
        // three writes. They replace the previous catalogue whatever scope it had, as only one is
        // kept.
        Json locationList = Json::array();
        for (const CommissaryLocation& location : locations)
            locationList.push_back(location.toJson());
        Json itemList = Json::array();
        for (const CommissaryItem& item : items)
            itemList.push_back(item.toJson());
        // One transaction, the scope last: a reader sees all of one write or none of it.
        state->preferences->update([&](Preferences::Edit& edit) {
            edit.setString(kLocationsKey, json::dump(locationList));
            edit.setString(kItemsKey, json::dump(itemList));
            edit.setString(kScopeKey, state->scope);
        });
        co_return;
    };
    co_await lock->run(std::move(work));
}

QCoro::Task<CommissaryCachedCatalog> CommissaryLocalStore::getCachedCatalog() const {
    const auto state = state_;
    const auto lock = lock_;
    auto work = [state]() -> QCoro::Task<CommissaryCachedCatalog> {
        CommissaryCachedCatalog catalog;
        // One read transaction: the scope and both lists come from the same write.
        state->preferences->read([&](const Preferences::Reader& reader) {
            // A missing scope differs from ours as well, so both cases return an empty catalogue
            // and not an error.
            if (reader.getString(kScopeKey) != state->scope)
                return;
            catalog.items = State::readList<CommissaryItem>(reader, kItemsKey);
            catalog.locations = State::readList<CommissaryLocation>(reader, kLocationsKey);
        });
        co_return catalog;
    };
    co_return co_await lock->run(std::move(work));
}

QCoro::Task<CommissaryOfflineAction>
CommissaryLocalStore::enqueueAction(CommissaryOfflineAction action) const {
    const auto state = state_;
    const auto lock = lock_;
    auto work = [state, action = std::move(action)]() -> QCoro::Task<CommissaryOfflineAction> {
        // The captured action is const inside the lambda, so enqueue() works on a copy of its own
        // and returns that one completed.
        co_return state->enqueue(action);
    };
    co_return co_await lock->run(std::move(work));
}

QCoro::Task<QList<CommissaryOfflineAction>> CommissaryLocalStore::getPendingActions() const {
    const auto state = state_;
    const auto lock = lock_;
    auto work = [state]() -> QCoro::Task<QList<CommissaryOfflineAction>> {
        co_return state->pending();
    };
    co_return co_await lock->run(std::move(work));
}

QCoro::Task<int> CommissaryLocalStore::getPendingCount() const {
    const auto state = state_;
    const auto lock = lock_;
    // Counts the readable actions instead of the stored entries, so the number agrees with what
    // getPendingActions() returns.
    auto work = [state]() -> QCoro::Task<int> { co_return int(state->pending().size()); };
    co_return co_await lock->run(std::move(work));
}

QCoro::Task<> CommissaryLocalStore::removePendingActions(QStringList ids) const {
    const auto state = state_;
    const auto lock = lock_;
    auto work = [state, ids = std::move(ids)]() -> QCoro::Task<> {
        // Ids that are unknown or belong to another owner are ignored. Capturing `ids` by
        // reference works because removeOwn() finishes before the coroutine ends.
        state->removeOwn(
            [&ids](const CommissaryOfflineAction& action) { return ids.contains(action.id); });
        co_return;
    };
    co_await lock->run(std::move(work));
}

QCoro::Task<> CommissaryLocalStore::clearPendingActions() const {
    const auto state = state_;
    const auto lock = lock_;
    auto work = [state]() -> QCoro::Task<> {
        // Accepts every action it is offered, which clears this owner's actions and those stored
        // without an owner. Other owners' and unreadable entries stay, and so does a damaged
        // outbox.
        state->removeOwn([](const CommissaryOfflineAction&) { return true; });
        co_return;
    };
    co_await lock->run(std::move(work));
}
