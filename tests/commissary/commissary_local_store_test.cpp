// The commissary's catalog cache and offline outbox in the plain preferences.
#include "commissary/commissary_api.h"
#include "commissary/commissary_local_store.h"
#include "platform/crypto.h"
#include "platform/preferences.h"
#include "shared/codecs.h"
#include "shared/errors.h"
#include "support/fake_service.h"
#include "support/forked_child.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <future>
#include <gtest/gtest.h>

namespace {

// The tests read and write this key directly, past the store, so it has to match the key the store
// uses. One key holds the entries of all owners as a single JSON list.
const QString kOutbox = "commissary_offline_outbox";
// Holds an outbox text that could not be read as a list. It is also the stem for further names, a
// dot and a number being added when the plain key is already taken.
const QString kDamaged = "commissary_offline_outbox_damaged";
const QUrl kOrigin("https://shop.example");

// The 123 milliseconds are there on purpose: a created_at written or read with whole seconds only
// would not match. Local time fits the zoneless texts that toJson writes.
const QDateTime kNow(QDate(2025, 1, 2), QTime(10, 0, 0, 123), Qt::LocalTime);

// Each call gives the same instant, so ids built from the clock collide on every new action and
// the store has to resolve the clash.
CommissaryClock fixedClock() {
    return [] { return kNow; };
}

// An id passed as nullopt stays unset in the session; the owner hash then counts it as 0.
MobileSession session(std::optional<qint64> storeId, std::optional<qint64> userId) {
    MobileSession s;
    s.token = "tok";
    s.cafeId = storeId;
    s.userId = userId;
    return s;
}

// Recomputes the expected owner and scope ids from their plain JSON text, so a change in spacing,
// order or number form of the hashed array shows up as a different digest.
QString sha256Hex(const char* text) {
    return codecs::encodeHex(crypto::sha256(QByteArray(text)));
}

// A missing key is parsed as the text null, which gives a JSON null of size 0. Text that is not
// JSON makes the parse throw, so call this only when the outbox is known to be well formed.
Json storedOutbox(const Preferences& preferences) {
    return Json::parse(preferences.getString(kOutbox).value_or("null").toStdString());
}

// Keeps order and duplicates, so comparing the result with a list checks the queueing order as
// well as the membership.
QStringList idsOf(const QList<CommissaryOfflineAction>& actions) {
    QStringList ids;
    for (const CommissaryOfflineAction& action : actions)
        ids.append(action.id);
    return ids;
}

// The store is built from the preferences member, so preferences must stay declared first. Tests
// add further stores over the same shared pointer to play other users, cafes or origins writing to
// the same keys.
struct CommissaryLocalStoreTest : ::testing::Test {
    std::shared_ptr<Preferences> preferences = Preferences::open(QString());
    CommissaryLocalStore store{preferences, kOrigin, session(3, 7), fixedClock()};

    // Returns what enqueueAction hands back rather than what newAction built, since enqueueAction
    // may still stamp an action. Tests should compare against this returned value.
    CommissaryOfflineAction enqueue(const CommissaryLocalStore& on, const QString& type) {
        return runTask(on.enqueueAction(on.newAction(type, Json{{"manifest_id", 9}})));
    }
};

} // namespace

// Runs stored forms through fromJson and back. A missing or unreadable time is replaced by the
// fallback, while a field of the wrong JSON type throws.
TEST(CommissaryOfflineActionForm, CreatedAtAndKinds) {
    // One stored text with the three results expected of it: the time to the millisecond, the
    // microseconds left over, and the text written back, where nullptr skips that check.
    struct Case {
        const char* createdAt; // as stored; nullptr: no key
        QDateTime time;
        int microseconds;
        const char* written;
    };
    // Noon UTC is moved to the machine's own zone, so its written text depends on where the test
    // runs; that case therefore has no expected text.
    const QDateTime utcNoon = QDateTime(QDate(2025, 1, 2), QTime(12, 0), Qt::UTC).toLocalTime();
    // A fraction is split in two: .123456 gives 123 ms in the time and 456 in the microseconds. A
    // seventh digit is cut, not rounded, and a remainder of 0 is written with three digits, so
    // .123000 returns as .123. The 30th of February falls back to kNow just like the word
    // yesterday.
    const Case cases[] = {
        {"2025-01-02T10:00:00.123", kNow, 0, "2025-01-02T10:00:00.123"},
        {"2025-01-02T10:00:00.123456", kNow, 456, "2025-01-02T10:00:00.123456"},
        {"2025-01-02T10:00:00.123000", kNow, 0, "2025-01-02T10:00:00.123"},
        {"2025-01-02T10:00:00.1234567", kNow, 456, "2025-01-02T10:00:00.123456"},
        {"2025-01-02T09:30", QDateTime(QDate(2025, 1, 2), QTime(9, 30), Qt::LocalTime), 0,
         "2025-01-02T09:30:00.000"},
        {"2025-01-02T12:00:00Z", utcNoon, 0, nullptr},
        {nullptr, kNow, 0, "2025-01-02T10:00:00.123"},
        {"yesterday", kNow, 0, "2025-01-02T10:00:00.123"},
        {"2025-02-30T10:00:00", kNow, 0, "2025-01-02T10:00:00.123"},
    };
    for (const Case& c : cases) {
        Json json = Json::parse(R"({"id":"local_1","type":"procurement","payload":{"b":1,"a":2}})");
        // The key is added only when the case has a text, so the nullptr case tests an absent
        // created_at rather than a null one.
        if (c.createdAt)
            json["created_at"] = c.createdAt;
        const CommissaryOfflineAction action = CommissaryOfflineAction::fromJson(json, kNow);
        const char* label = c.createdAt ? c.createdAt : "(none)";
        EXPECT_EQ(action.createdAt, c.time) << label;
        EXPECT_EQ(action.createdAtMicroseconds, c.microseconds) << label;
        // The payload must keep b before a; a JSON type that sorts its keys would give
        // {"a":2,"b":1} here.
        EXPECT_EQ(action.payload.dump(), R"({"b":1,"a":2})") << label;
        if (c.written)
            EXPECT_EQ(action.toJson()["created_at"], c.written) << label;
        // The fallback is an invalid time this time, so a created_at that toJson left out or wrote
        // unreadably could not pass as equal.
        EXPECT_EQ(CommissaryOfflineAction::fromJson(action.toJson(), QDateTime()), action) << label;
    }

    // An empty object is accepted: id and type become empty strings, payload an empty object, and
    // the time comes from the fallback. The dump also fixes the order of the four keys.
    const CommissaryOfflineAction empty = CommissaryOfflineAction::fromJson(Json::object(), kNow);
    EXPECT_EQ(empty.toJson().dump(),
              R"({"id":"","type":"","payload":{},"created_at":"2025-01-02T10:00:00.123"})");
    // Unlike a bad date, a wrong type is not replaced by a default: a list instead of an object, a
    // number as id, a list as type, and a list or string as payload each throw.
    for (const char* bad :
         {"[]", R"({"id":5})", R"({"type":[]})", R"({"payload":[1]})", R"({"payload":"x"})"})
        EXPECT_THROW(CommissaryOfflineAction::fromJson(Json::parse(bad), kNow), TypeError) << bad;
}

TEST_F(CommissaryLocalStoreTest, OwnersShareTheKeyButEachSeesOnlyItsOwn) {
    // Same store, other user; other store; the same store on another origin; no ids at all.
    const CommissaryLocalStore colleague(preferences, kOrigin, session(3, 8), fixedClock());
    const CommissaryLocalStore otherStore(preferences, kOrigin, session(4, 7), fixedClock());
    const CommissaryLocalStore otherOrigin(preferences, QUrl("https://other.example"),
                                           session(3, 7), fixedClock());
    const CommissaryLocalStore anonymous(preferences, kOrigin, session(std::nullopt, std::nullopt),
                                         fixedClock());
    // The owner is the hash of origin, store and user in that order, with 0 for a missing id. The
    // catalog scope leaves the user out, which is why two users of one store share a catalog but
    // not an outbox.
    EXPECT_EQ(store.ownerId(), sha256Hex(R"(["https://shop.example",3,7])"));
    EXPECT_EQ(anonymous.ownerId(), sha256Hex(R"(["https://shop.example",0,0])"));
    EXPECT_EQ(store.catalogScope(), sha256Hex(R"(["https://shop.example",3])"));
    EXPECT_EQ(colleague.catalogScope(), store.catalogScope());

    // The colleague's action is queued between the two of this user, so the reads below must skip
    // an entry in the middle and still keep the order.
    const CommissaryOfflineAction mine1 = enqueue(store, "pickup_transit");
    const CommissaryOfflineAction theirs = enqueue(colleague, "procurement");
    const CommissaryOfflineAction mine2 = enqueue(store, "daily_audit");
    enqueue(otherStore, "prep_batch");
    enqueue(otherOrigin, "receive_branch");
    enqueue(anonymous, "manifest_dispatch");

    EXPECT_EQ(idsOf(runTask(store.getPendingActions())), (QStringList{mine1.id, mine2.id}));
    // Read back, an action keeps its id, type, payload and creation time.
    EXPECT_EQ(runTask(store.getPendingActions()).front(), mine1);
    EXPECT_EQ(runTask(store.getPendingCount()), 2);
    EXPECT_EQ(idsOf(runTask(colleague.getPendingActions())), QStringList{theirs.id});
    for (const CommissaryLocalStore* other : {&otherStore, &otherOrigin, &anonymous})
        EXPECT_EQ(runTask(other->getPendingCount()), 1);

    // Each entry records its owner; what a sync sends carries only the four keys.
    const Json stored = storedOutbox(*preferences);
    // Two entries of this user, one of the colleague and one from each of the other three stores
    // make six in the one list.
    ASSERT_EQ(stored.size(), 6u);
    EXPECT_EQ(stored[0]["owner"], store.ownerId().toStdString());
    EXPECT_EQ(stored[1]["owner"], colleague.ownerId().toStdString());
    // The owner mark belongs to the stored entry only. The exact comparison of keys fails if it
    // leaks into toJson, or if the order of the four keys changes.
    for (const CommissaryOfflineAction& action : runTask(store.getPendingActions())) {
        const Json form = action.toJson();
        std::vector<std::string> keys;
        for (const auto& [key, value] : form.items())
            keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"id", "type", "payload", "created_at"}));
    }

    // Removing another owner's ids, or clearing, touches only one's own actions.
    runTask(colleague.removePendingActions({mine1.id, mine2.id}));
    EXPECT_EQ(runTask(store.getPendingCount()), 2);
    // The list mixes an own id with a foreign one: mine1 goes, while the colleague's entry stays
    // although its id was named.
    runTask(store.removePendingActions({mine1.id, theirs.id}));
    EXPECT_EQ(idsOf(runTask(store.getPendingActions())), QStringList{mine2.id});
    EXPECT_EQ(idsOf(runTask(colleague.getPendingActions())), QStringList{theirs.id});
    runTask(store.clearPendingActions());
    EXPECT_EQ(runTask(store.getPendingCount()), 0);
    EXPECT_EQ(runTask(colleague.getPendingCount()), 1);
    // Of six entries, mine1 was removed by id and mine2 by the clear, which leaves the four of the
    // other owners.
    EXPECT_EQ(storedOutbox(*preferences).size(), 4u);
    // Each owner can clear only its own entry, so all four have to do it before the list is empty
    // and the key itself disappears.
    for (const CommissaryLocalStore* other : {&colleague, &otherStore, &otherOrigin, &anonymous})
        runTask(other->clearPendingActions());
    EXPECT_FALSE(preferences->contains(kOutbox)) << "an outbox left empty is removed";
}

TEST_F(CommissaryLocalStoreTest, IdsStayUniqueWithinOneMillisecond) {
    // The fixed clock never moves, so every new action asks for the same id.
    const QString first = "local_" + QString::number(kNow.toMSecsSinceEpoch());
    const QString second = "local_" + QString::number(kNow.toMSecsSinceEpoch() + 1);
    const QString third = "local_" + QString::number(kNow.toMSecsSinceEpoch() + 2);
    // This action is never queued, so its id is not taken and the next line gets the same one.
    EXPECT_EQ(store.newAction("procurement", Json::object()).id, first);
    EXPECT_EQ(enqueue(store, "procurement").id, first);
    EXPECT_EQ(enqueue(store, "procurement").id, second);
    // Taken by another owner counts as taken too.
    const CommissaryLocalStore colleague(preferences, kOrigin, session(3, 8), fixedClock());
    // Uniqueness has to hold over the whole shared list, not just over the entries this owner can
    // see; otherwise the colleague would get the first id again.
    EXPECT_EQ(enqueue(colleague, "procurement").id, third);
    EXPECT_EQ(idsOf(runTask(store.getPendingActions())), (QStringList{first, second}));

    // An action without an id or time is stamped from the clock.
    CommissaryOfflineAction bare;
    // Only the type is set, which leaves id and time for enqueueAction to fill in. The offsets +0
    // to +2 are taken by now, so the id becomes +3.
    bare.type = "daily_audit";
    const CommissaryOfflineAction stamped = runTask(store.enqueueAction(bare));
    EXPECT_EQ(stamped.id, "local_" + QString::number(kNow.toMSecsSinceEpoch() + 3));
    EXPECT_EQ(stamped.createdAt, kNow);
}

TEST_F(CommissaryLocalStoreTest, RemovalAfterASyncKeepsWhatWasQueuedMeanwhile) {
    FakeService service;
    const CommissaryApi api(service.origin(), session(3, 7));
    // The flag is set by the request handler while the test polls it, hence the atomic.
    std::atomic<bool> arrived = false;
    std::promise<void> release;
    // A shared_future can be copied into the handler's lambda, which a plain future, being movable
    // only, cannot.
    std::shared_future<void> released = release.get_future().share();
    service.on(
        "POST", "/api/v1/commissary/offline-sync", [&arrived, released](const RecordedRequest&) {
            arrived = true;
            released.wait_for(std::chrono::seconds(30)); // held until the test has queued more
            return FakeResponse::text(200, R"({"synced":2})");
        });

    const CommissaryOfflineAction first = enqueue(store, "pickup_transit");
    const CommissaryOfflineAction second = enqueue(store, "procurement");
    // This snapshot fixes both what is sent and what may be removed afterwards; the same list must
    // serve for both.
    const QList<CommissaryOfflineAction> sent = runTask(store.getPendingActions());
    QCoro::Task<Json> sync = api.syncOfflineQueue(sent);
    // Without this wait the third action could be queued before the request was under way, and the
    // test would no longer cover the overlap.
    ASSERT_TRUE(waitUntil([&] { return arrived.load(); }, std::chrono::seconds(20)));

    const CommissaryOfflineAction meanwhile = enqueue(store, "daily_audit");
    // The reply is let go only after the third action is stored, so the removal below runs against
    // a list that has grown since the snapshot.
    release.set_value();
    EXPECT_EQ(runTask(std::move(sync)), Json::parse(R"({"synced":2})"));
    // Removal goes by the ids that were sent. Clearing the outbox here would also drop the action
    // queued during the request, which the server never received.
    runTask(store.removePendingActions(idsOf(sent)));

    EXPECT_EQ(idsOf(runTask(store.getPendingActions())), QStringList{meanwhile.id});
    const Json body = service.requests().back().json();
    ASSERT_EQ(body["actions"].size(), 2u);
    EXPECT_EQ(body["actions"][0]["id"], first.id.toStdString());
    EXPECT_EQ(body["actions"][1]["id"], second.id.toStdString());
    EXPECT_FALSE(body["actions"][0].contains("owner"));
}

TEST_F(CommissaryLocalStoreTest, UnreadableOutboxTextsAreCountedEmptyAndNeverLost) {
    // A text is kept aside when it is neither empty nor a JSON list. That includes valid JSON of
    // another kind, such as {} or null.
    struct Case {
        const char* stored; // nullptr: no key
        bool keptAside;
    };
    const Case cases[] = {
        {nullptr, false}, {"", false},     {"[]", false},  {"not json", true},
        {"{}", true},     {"\"x\"", true}, {"null", true}, {"[1", true},
    };
    for (const Case& c : cases) {
        // Wipes the damaged key too, so that each case finds the plain place free and its outcome
        // does not depend on the case before.
        for (const QString& key : preferences->keys())
            preferences->remove(key);
        if (c.stored)
            preferences->setString(kOutbox, c.stored);
        const char* label = c.stored ? c.stored : "(none)";
        EXPECT_EQ(runTask(store.getPendingCount()), 0) << label;
        // Counting must leave even a damaged text where it is; moving it aside is left to the next
        // write, here the enqueue below.
        EXPECT_EQ(preferences->getString(kOutbox),
                  c.stored ? std::optional<QString>(c.stored) : std::nullopt)
            << "a read writes nothing: " << label;

        const CommissaryOfflineAction action = enqueue(store, "procurement");
        EXPECT_EQ(idsOf(runTask(store.getPendingActions())), QStringList{action.id}) << label;
        // The new action starts a fresh list of one instead of being joined to the unreadable
        // text.
        EXPECT_EQ(storedOutbox(*preferences).size(), 1u) << label;
        if (c.keptAside)
            EXPECT_EQ(preferences->getString(kDamaged), QString(c.stored)) << label;
        else
            EXPECT_FALSE(preferences->contains(kDamaged)) << label;
    }

    // A taken place for the damaged text moves it to one named by the clock's milliseconds,
    // then to the next free one: nothing kept aside is ever overwritten.
    for (const QString& key : preferences->keys())
        preferences->remove(key);
    // The standing clock makes the fallback names predictable: the second text gets the suffix ms,
    // and the third finds that taken and gets ms + 1.
    const QString ms = QString::number(kNow.toMSecsSinceEpoch());
    const QString next = QString::number(kNow.toMSecsSinceEpoch() + 1);
    for (const char* damaged : {"first", "second", "third"}) {
        preferences->setString(kOutbox, damaged);
        enqueue(store, "procurement");
    }
    EXPECT_EQ(preferences->getString(kDamaged), "first");
    EXPECT_EQ(preferences->getString(kDamaged + "." + ms), "second");
    EXPECT_EQ(preferences->getString(kDamaged + "." + next), "third");
}

TEST_F(CommissaryLocalStoreTest, BrokenEntriesStayInPlaceAndAreNeverSent) {
    // The broken objects below carry this user's own mark, so it is their form, not their owner,
    // that keeps them from being sent.
    const std::string owner = store.ownerId().toStdString();
    Json entries = Json::array();
    entries.push_back(Json{
        {"id", "local_1"}, {"type", "procurement"}, {"payload", Json::array()}, {"owner", owner}});
    entries.push_back(5);
    entries.push_back(Json{
        {"id", "local_2"}, {"type", "procurement"}, {"payload", Json::object()}, {"owner", owner}});
    entries.push_back(Json{{"id", 3}, {"owner", owner}});
    preferences->setString(kOutbox, QString::fromStdString(entries.dump()));

    // Only the third entry is readable: the first has a list as payload, the second is a bare
    // number and the fourth has a number as id. A bad entry is skipped and does not end the
    // reading.
    EXPECT_EQ(idsOf(runTask(store.getPendingActions())), QStringList{"local_2"});
    const CommissaryOfflineAction added = enqueue(store, "daily_audit");
    EXPECT_EQ(idsOf(runTask(store.getPendingActions())), (QStringList{"local_2", added.id}));
    const Json afterAppend = storedOutbox(*preferences);
    ASSERT_EQ(afterAppend.size(), 5u);
    // The new action goes to index 4, behind the old ones; indexes 0 to 3 must come through the
    // rewrite unchanged.
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(afterAppend[i], entries[i]) << i;

    // Clearing takes out only the actions that can be read, local_2 and the added one, so five
    // entries become three and the last broken one moves from index 3 to 2.
    runTask(store.clearPendingActions());
    const Json afterClear = storedOutbox(*preferences);
    ASSERT_EQ(afterClear.size(), 3u);
    EXPECT_EQ(afterClear[0], entries[0]);
    EXPECT_EQ(afterClear[1], entries[1]);
    EXPECT_EQ(afterClear[2], entries[3]);
}

TEST_F(CommissaryLocalStoreTest, EntriesWithoutAnOwnerBelongToWhoeverSyncs) {
    // The outbox's plain form, as another writer leaves it: no "owner" at all.
    Json entries = Json::array();
    // The ids run from local_1000 to local_1149, and the payload number follows the index, so the
    // first and last entry can be recognised below.
    for (int i = 0; i < 150; ++i)
        entries.push_back(Json{{"id", "local_" + std::to_string(1000 + i)},
                               {"type", "pickup_transit"},
                               {"payload", Json{{"manifest_id", i}}},
                               {"created_at", "2025-01-01T08:00:00.000"}});
    const CommissaryLocalStore colleague(preferences, kOrigin, session(3, 8), fixedClock());
    // Queued through a real store to get an entry with a genuine owner mark, which is then placed
    // behind the 150 unmarked ones.
    const CommissaryOfflineAction theirs = enqueue(colleague, "procurement");
    Json stored = entries;
    stored.push_back(storedOutbox(*preferences)[0]);
    preferences->setString(kOutbox, QString::fromStdString(stored.dump()));

    const QList<CommissaryOfflineAction> pending = runTask(store.getPendingActions());
    ASSERT_EQ(pending.size(), 150);
    EXPECT_EQ(pending.front().id, "local_1000");
    EXPECT_EQ(pending.back().payload, (Json{{"manifest_id", 149}}));
    EXPECT_EQ(runTask(store.getPendingCount()), 150);
    // Both users see the 150 unmarked entries, and the colleague also sees the one marked as its
    // own.
    EXPECT_EQ(runTask(colleague.getPendingCount()), 151);

    // An append leaves them as they were stored.
    const CommissaryOfflineAction mine = enqueue(store, "daily_audit");
    const Json afterAppend = storedOutbox(*preferences);
    // The count is 150 unmarked entries, the colleague's one and the new one. The unmarked ones
    // must not gain an owner when the list is rewritten, or the other user would stop seeing them.
    ASSERT_EQ(afterAppend.size(), 152u);
    for (size_t i = 0; i < entries.size(); ++i)
        ASSERT_EQ(afterAppend[i], entries[i]) << i;

    // The removal after this user's sync takes them out with the user's own; the colleague's
    // action stays.
    QStringList sent = idsOf(runTask(store.getPendingActions()));
    ASSERT_EQ(sent.size(), 151);
    EXPECT_EQ(sent.back(), mine.id);
    runTask(store.removePendingActions(sent));
    EXPECT_EQ(runTask(store.getPendingCount()), 0);
    // The unmarked entries are gone for the colleague as well, because there was one shared copy
    // of each; only its marked action is left of the former 151.
    EXPECT_EQ(idsOf(runTask(colleague.getPendingActions())), QStringList{theirs.id});
}

// Two Preferences instances on one file stand for two app processes on one data folder.
TEST(CommissaryLocalStoreFile, TwoProcessesQueueingOnOneFolderLoseNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(Preferences::kFileName);
    std::shared_ptr<Preferences> firstPrefs = Preferences::open(file);
    std::shared_ptr<Preferences> secondPrefs = Preferences::open(file);
    const CommissaryLocalStore first(firstPrefs, kOrigin, session(3, 7), fixedClock());
    const CommissaryLocalStore second(secondPrefs, kOrigin, session(3, 7), fixedClock());
    // The two instances take turns, so each append has to build on what the other has just
    // written. Working from an older copy of the list would lose entries, or give out an id the
    // other had used.
    for (int i = 0; i < 20; ++i) {
        runTask(first.enqueueAction(first.newAction("procurement", Json{{"n", i}})));
        runTask(second.enqueueAction(second.newAction("daily_audit", Json{{"n", i}})));
    }
    EXPECT_EQ(runTask(first.getPendingCount()), 40);
    EXPECT_EQ(runTask(second.getPendingCount()), 40);
    QStringList ids = idsOf(runTask(first.getPendingActions()));
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), 40) << "ids stay unique across the two";

    // One syncs what it read; the other queues meanwhile; the removal keeps that one.
    const QStringList sent = idsOf(runTask(first.getPendingActions()));
    const CommissaryOfflineAction meanwhile =
        runTask(second.enqueueAction(second.newAction("pickup_transit", Json::object())));
    runTask(first.removePendingActions(sent));
    // A newly opened instance shows what the file holds, not what one of the two writers still has
    // in memory.
    const CommissaryLocalStore reopened(Preferences::open(file), kOrigin, session(3, 7),
                                        fixedClock());
    EXPECT_EQ(idsOf(runTask(reopened.getPendingActions())), QStringList{meanwhile.id});

    // A damaged outbox found by one is kept aside once, whoever reads it after.
    secondPrefs->setString(kOutbox, "not a list");
    // The first append moves the damaged text aside and starts a new list. The second must find
    // that list and add to it, which gives two entries.
    runTask(first.enqueueAction(first.newAction("procurement", Json::object())));
    runTask(second.enqueueAction(second.newAction("procurement", Json::object())));
    auto check = Preferences::open(file);
    EXPECT_EQ(check->getString(kDamaged), "not a list");
    EXPECT_EQ(Json::parse(check->getString(kOutbox)->toStdString()).size(), 2u);
}

TEST_F(CommissaryLocalStoreTest, CatalogIsReadOnlyForTheStoreItWasCachedFor) {
    // The stock is given as a string, as is_shared is below, so the equality checks also cover
    // values that are parsed from text before they are cached.
    const QList<CommissaryItem> items{
        CommissaryItem::fromJson(Json::parse(R"({"id":1,"name":"A","stocks":{"12":"3.5"}})")),
        CommissaryItem::fromJson(Json::parse(R"({"id":2,"name":"B","brand_name":"X"})"))};
    const QList<CommissaryLocation> locations{
        CommissaryLocation::fromJson(Json::parse(R"({"id":12,"name":"K","is_shared":"1"})"))};

    EXPECT_TRUE(runTask(store.getCachedCatalog()).items.isEmpty());
    runTask(store.cacheCatalog(items, locations));
    const CommissaryCachedCatalog cached = runTask(store.getCachedCatalog());
    EXPECT_EQ(cached.items, items);
    EXPECT_EQ(cached.locations, locations);

    // Another user of the same store shares it; another store or origin does not.
    const CommissaryLocalStore colleague(preferences, kOrigin, session(3, 8), fixedClock());
    EXPECT_EQ(runTask(colleague.getCachedCatalog()).items, items);
    for (const CommissaryLocalStore& other :
         {CommissaryLocalStore(preferences, kOrigin, session(4, 7), fixedClock()),
          CommissaryLocalStore(preferences, QUrl("https://other.example"), session(3, 7),
                               fixedClock())}) {
        const CommissaryCachedCatalog foreign = runTask(other.getCachedCatalog());
        EXPECT_TRUE(foreign.items.isEmpty());
        EXPECT_TRUE(foreign.locations.isEmpty());
    }

    // Without the scope (a write cut short before it) the lists belong to no store.
    preferences->remove("commissary_cached_scope");
    // The items and locations are still stored at this point; the missing scope alone must make
    // them unreadable, even for the store that cached them.
    EXPECT_TRUE(runTask(store.getCachedCatalog()).items.isEmpty());
}

TEST_F(CommissaryLocalStoreTest, CatalogReadsUpToTheFirstUnreadableEntry) {
    // Caching an empty catalog writes the scope of this store. Without it every read below would
    // be empty whatever the lists contained.
    runTask(store.cacheCatalog({}, {}));
    struct Case {
        const char* items;
        qsizetype count;
    };
    // Reading stops at the first entry that cannot be parsed and keeps those before it: with 1, 2,
    // 5, 4 the result is two, and the good entry behind the 5 is not picked up. A text that is not
    // a list gives none. The outbox differs, as it skips broken entries and reads on.
    const Case cases[] = {
        {R"([{"id":1},{"id":2},5,{"id":4}])", 2},
        {R"([{"id":1},{"name":[]},{"id":3}])", 1},
        {R"([{"id":1},{"id":2},{"id":3}])", 3},
        {R"({"id":1})", 0},
        {"not json", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        // One text serves for both lists, since an entry with just an id is readable as an item
        // and as a location.
        preferences->setString("commissary_cached_items", c.items);
        preferences->setString("commissary_cached_locations", c.items);
        const CommissaryCachedCatalog catalog = runTask(store.getCachedCatalog());
        EXPECT_EQ(catalog.items.size(), c.count) << c.items;
        EXPECT_EQ(catalog.locations.size(), c.count) << c.items;
    }
    preferences->remove("commissary_cached_items");
    EXPECT_TRUE(runTask(store.getCachedCatalog()).items.isEmpty());
}

#ifdef Q_OS_UNIX
// Changes how long a write waits for a held lock, in milliseconds, for the whole process, and sets
// 2000 when the scope ends, even if a test fails early. It does not remember an earlier value, so
// scopes should not be nested.
struct BusyWaitScope {
    explicit BusyWaitScope(int ms) { Preferences::setBusyWaitForTests(ms); }
    ~BusyWaitScope() { Preferences::setBusyWaitForTests(2000); }
};

// Another process holds the preferences' write lock (stopped inside a write): every write
// travels as a failure, and what was stored reads as before.
TEST(CommissaryLocalStoreFile, FailedWritesTravelAndLoseNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(Preferences::kFileName);
    const QList<CommissaryItem> items{CommissaryItem::fromJson(Json::parse(R"({"id":1})"))};
    CommissaryOfflineAction queued;
    {
        // This store ends with the block, before the child is forked, so the later checks read
        // through a fresh opening of the file.
        const CommissaryLocalStore store(Preferences::open(file), kOrigin, session(3, 7),
                                         fixedClock());
        runTask(store.cacheCatalog(items, {}));
        queued =
            runTask(store.enqueueAction(store.newAction("procurement", Json{{"location_id", 1}})));
    }
    ForkedChild writer(
        [&] {
            Preferences::open(file)->update(
                [](Preferences::Edit& edit) { edit.setString("other", "x"); });
        },
        "preferences-key-written", 1);
    // The report s means the child has stopped at the named point. Only from then on is the lock
    // certain to be held, so nothing below may run earlier.
    ASSERT_EQ(writer.nextReport(), 's');

    // The lock will not be released while the child is stopped, so a long wait would only slow
    // down each of the three failing writes.
    const BusyWaitScope shortWait(20);
    const CommissaryLocalStore store(Preferences::open(file), kOrigin, session(3, 7), fixedClock());
    // Had this write gone through even in part, the cached item would be missing from the reads
    // below.
    EXPECT_THROW(runTask(store.cacheCatalog({}, {})), StorageError);
    EXPECT_THROW(runTask(store.enqueueAction(store.newAction("daily_audit", Json::object()))),
                 StorageError);
    EXPECT_THROW(runTask(store.clearPendingActions()), StorageError);
    // Reading must work while the other process still holds the lock; only writes are refused.
    EXPECT_EQ(runTask(store.getCachedCatalog()).items, items);
    EXPECT_EQ(runTask(store.getPendingActions()), QList<CommissaryOfflineAction>{queued});
    // After the kill the same two reads are repeated, because the child's half-done write must not
    // damage what was stored before it.
    writer.kill();
    EXPECT_EQ(runTask(store.getCachedCatalog()).items, items);
    EXPECT_EQ(runTask(store.getPendingActions()), QList<CommissaryOfflineAction>{queued});
}

// A catalog that names its store and its generation in every record, so a read can tell
// whether it holds one write or pieces of several.
CommissaryCachedCatalog generation(const std::string& store, int n, int count = 30) {
    CommissaryCachedCatalog catalog;
    // For store3 and 7 the tag is store3.7. The dot ends the store's part, which the reader below
    // relies on when it tests the prefix.
    const std::string tag = store + "." + std::to_string(n);
    for (int i = 0; i < count; ++i)
        catalog.items.append(CommissaryItem::fromJson(
            Json{{"id", i + 1}, {"name", tag}, {"stocks", Json{{"12", i}}}}));
    for (int i = 0; i < 3; ++i)
        catalog.locations.append(CommissaryLocation::fromJson(Json{{"id", 12 + i}, {"name", tag}}));
    return catalog;
}

// The tag of a catalog read whole (empty for an empty read), or none when it is mixed.
std::optional<QString> wholeTag(const CommissaryCachedCatalog& read, int count = 30) {
    // Only a read with both lists empty counts as empty. If just one of them is, the size check
    // below reports it as mixed.
    if (read.items.isEmpty() && read.locations.isEmpty())
        return QString();
    // The sizes must match those that generation produces, so a list cut short is noticed even if
    // all its tags agree. A count other than 30 has to be passed to both functions, and has to be
    // above 0 for front() below.
    if (read.items.size() != count || read.locations.size() != 3)
        return std::nullopt;
    const QString tag = read.items.front().name;
    for (const CommissaryItem& item : read.items)
        if (item.name != tag)
            return std::nullopt;
    // The locations are held against the tag of the items, which catches a read that joins the
    // items of one write to the locations of another.
    for (const CommissaryLocation& location : read.locations)
        if (location.name != tag)
            return std::nullopt;
    return tag;
}

// A second process caches store 3 and store 4 in turn while this one reads store 3's
// catalog: every read is empty (store 4's is cached) or all of one of store 3's writes.
TEST(CommissaryLocalStoreFile, ACatalogReadIsAlwaysOfOneStoreWhileAnotherProcessCaches) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(Preferences::kFileName);
    const BusyWaitScope longWait(60000); // what counts is what is read, not how long writes wait
    // The child opens the file itself and alternates the two stores for 150 rounds, 300 catalog
    // writes in all, the last one for store 4.
    ForkedChild writer([&] {
        auto prefs = Preferences::open(file);
        const CommissaryLocalStore first(prefs, kOrigin, session(3, 7), fixedClock());
        const CommissaryLocalStore second(prefs, kOrigin, session(4, 7), fixedClock());
        for (int n = 0; n < 150; ++n) {
            const CommissaryCachedCatalog mine = generation("store3", n);
            runTask(first.cacheCatalog(mine.items, mine.locations));
            const CommissaryCachedCatalog theirs = generation("store4", n);
            runTask(second.cacheCatalog(theirs.items, theirs.locations));
        }
    });
    const CommissaryLocalStore reader(Preferences::open(file), kOrigin, session(3, 7),
                                      fixedClock());
    // Reads while the writer runs and once after it ended, but no more than a fixed number: a
    // slow writer is then waited for without reading on.
    constexpr int kMaxReads = 20000;
    int reads = 0;
    int mixed = 0;
    QStringList foreign;
    for (bool last = false; !last && reads < kMaxReads;) {
        // Asked before the read, not after it, so that once the writer has ended one more full
        // read still follows its last write.
        last = writer.hasEnded();
        const std::optional<QString> tag = wholeTag(runTask(reader.getCachedCatalog()));
        ++reads;
        // No tag means pieces of different writes. An empty tag is expected while store 4 is
        // cached, and a whole catalog of store 4 counts as foreign.
        if (!tag)
            ++mixed;
        else if (!tag->isEmpty() && !tag->startsWith("store3."))
            foreign.append(*tag);
    }
    EXPECT_TRUE(writer.finishedCleanly()) << "after " << reads << " reads";
    EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
    EXPECT_TRUE(foreign.isEmpty()) << foreign.join(' ').toStdString();
    // The writer's last round ends with store 4, so the scope no longer matches and store 3 must
    // read empty.
    EXPECT_EQ(wholeTag(runTask(reader.getCachedCatalog())), QString()) << "store 4 was cached last";
}

// A process killed between the keys of a catalog write leaves the catalog before it, whole;
// while it is stopped there, the catalog before it reads whole too.
TEST(CommissaryLocalStoreFile, AKilledCatalogWriteLeavesTheLastWholeCatalog) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(Preferences::kFileName);
    // Opens the file anew on each call, so the same lambda works in this process and inside a
    // forked child.
    const auto cache = [&](int n) {
        const CommissaryLocalStore store(Preferences::open(file), kOrigin, session(3, 7),
                                         fixedClock());
        const CommissaryCachedCatalog catalog = generation("store3", n);
        runTask(store.cacheCatalog(catalog.items, catalog.locations));
    };
    // A fresh opening each time means the tag comes from the file and not from what an earlier
    // instance had loaded.
    const auto readTag = [&] {
        const CommissaryLocalStore store(Preferences::open(file), kOrigin, session(3, 7),
                                         fixedClock());
        return wholeTag(runTask(store.getCachedCatalog()));
    };
    cache(1);
    // The child is stopped at the first, second and third key write in turn. Even at the third,
    // generation 1 must still be what is read: a new catalog counts only once its write has
    // finished as a whole.
    for (const int nth : {1, 2, 3}) {
        SCOPED_TRACE(nth);
        ForkedChild writer([&] { cache(2); }, "preferences-key-written", nth);
        ASSERT_EQ(writer.nextReport(), 's');
        EXPECT_EQ(readTag(), QStringLiteral("store3.1"));
        writer.kill();
        EXPECT_EQ(readTag(), QStringLiteral("store3.1"));
    }
    // The same write without a stopping point must succeed, which shows that the three killed
    // writers left nothing behind that blocks later ones, and that generation 2 does replace
    // generation 1 when completed.
    ForkedChild writer([&] { cache(2); });
    EXPECT_TRUE(writer.finishedCleanly());
    EXPECT_EQ(readTag(), QStringLiteral("store3.2"));
}
#endif
