/*
 * Keeps one in-memory staff table behind the fake service, so that listing, creating, trashing and
 * restoring all act on the same rows. install() binds the four routes to handlers, and each
 * handler takes the store's mutex before it touches the rows. A list request may first be held at
 * a gate chosen by its search text and status, and it reads the rows only after the gate lets it
 * go. Trashing marks a row and restoring removes the mark, so an employee moves between the two
 * lists with its id unchanged.
 */
#pragma once

// A store's staff as the fake service keeps it for the directory tests: active and trashed
// employees, the directory answer with its query applied, trash, restore and create.
#include "support/fake_service.h"

#include <QUrlQuery>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace stafftest {

inline const std::string kStaff = "/api/v1/admin/staff";

// Holds a fake answer until the test lets it go (the fake answers on its own threads).
class Gate {
public:
    // The predicate lets a wait that starts after open() return at once and ignores spurious
    // wakeups. After 30 seconds the wait ends even with the gate shut, so a test that stops early
    // cannot hang an answering thread for good.
    void wait() {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::seconds(30), [&] { return open_; });
    }
    // Opening is final, as nothing sets the flag back. Every thread waiting on this gate is woken,
    // because several requests may share one key.
    void open() {
        {
            // The inner scope drops the lock before the notify, so woken threads do not run
            // straight into a held mutex.
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

struct StaffStoreFake {
    std::mutex mutex;
    std::vector<Json> employees; // each with "id"; "deleted_at" marks the trash
    Json roles = Json::array({{{"key", "manager"}, {"name", "Manager"}},
                              {{"key", "commissary_officer"}, {"name", "Commissary"}}});
    Json stores = Json::array({{{"id", 7}, {"name", "Main"}}});
    int failLoads = 0;     // status to answer loads with; 0: answer normally
    int failDecisions = 0; // the same for trash and restore
    // By search text, "|", status ("b|" holds the Active search for "b").
    std::map<std::string, std::shared_ptr<Gate>> holds;
    long nextId = 100;

    // Percent-encoding is undone before comparing. An absent parameter reads as an empty string,
    // so a request with neither search nor status looks up the hold "|".
    static std::string param(const RecordedRequest& r, const char* key) {
        const QUrlQuery query(QString::fromStdString(r.query));
        return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded).toStdString();
    }

    FakeResponse directory(const RecordedRequest& r) {
        std::shared_ptr<Gate> gate;
        {
            // This lock covers only the lookup. Waiting on the gate with it held would block every
            // other handler, and the copied shared_ptr keeps the gate alive meanwhile.
            std::lock_guard lock(mutex);
            const auto it = holds.find(param(r, "search") + "|" + param(r, "status"));
            if (it != holds.end())
                gate = it->second;
        }
        if (gate)
            gate->wait();
        // Locked anew after the wait, so the answer shows whatever the test changed while the
        // request was held.
        std::lock_guard lock(mutex);
        if (failLoads)
            return FakeResponse::json(failLoads, {{"message", "directory down"}});
        const bool trash = param(r, "status") == "trashed";
        const std::string search = param(r, "search");
        Json list = Json::array();
        long trashed = 0;
        long total = 0;
        for (const Json& e : employees) {
            const bool inTrash = e.contains("deleted_at");
            // Counted before both filters, so the counts describe the whole table whatever the
            // search or status.
            trashed += inTrash;
            total += !inTrash;
            if (inTrash != trash)
                continue;
            if (!search.empty() && e.value("name", "").find(search) == std::string::npos)
                continue;
            list.push_back(e);
        }
        return FakeResponse::json(200, {{"stores", stores},
                                        {"roles", roles},
                                        {"counts", {{"total", total}, {"trashed", trashed}}},
                                        {"employees", list}});
    }

    FakeResponse decide(const RecordedRequest& r, bool toTrash) {
        std::lock_guard lock(mutex);
        if (failDecisions)
            return FakeResponse::json(failDecisions, {{"message", "not allowed"}});
        // "/api/v1/admin/staff/12/restore" leaves "12/restore" and then 12. A delete path has no
        // further slash, so find gives npos and the whole rest is taken. The route patterns admit
        // digits only, which std::stol relies on.
        const std::string rest = r.path.substr(kStaff.size() + 1);
        const long id = std::stol(rest.substr(0, rest.find('/')));
        for (Json& e : employees) {
            if (e["id"] != id)
                continue;
            if (toTrash)
                e["deleted_at"] = "2026-12-19T10:00:00Z";
            else
                e.erase("deleted_at");
        }
        return FakeResponse::json(200, {{"ok", true}});
    }

    FakeResponse create(const RecordedRequest& r) {
        std::lock_guard lock(mutex);
        Json body = r.json();
        Json e = {
            {"id", nextId++}, {"name", body.value("name", "")}, {"email", body.value("email", "")}};
        employees.push_back(e);
        return FakeResponse::json(201, e);
    }

    // self must be the shared_ptr that owns this object: the handlers capture it, so the store
    // lives as long as any of them.
    void install(FakeService& service, const std::shared_ptr<StaffStoreFake>& self) {
        service.on("GET", kStaff, [self](const RecordedRequest& r) { return self->directory(r); });
        service.on("POST", kStaff, [self](const RecordedRequest& r) { return self->create(r); });
        service.onPattern("DELETE", kStaff + "/[0-9]+",
                          [self](const RecordedRequest& r) { return self->decide(r, true); });
        service.onPattern("POST", kStaff + "/[0-9]+/restore",
                          [self](const RecordedRequest& r) { return self->decide(r, false); });
    }
};

} // namespace stafftest
