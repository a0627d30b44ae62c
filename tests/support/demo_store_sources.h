#pragma once

#include <QDate>
#include <QDateTime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the demo's areas read of each other so that they tell one story: the directory's
// people and the team board's shifts. Each area owns its data; the others only read it.

// A store's person as the directory lists them now (the trash left out).
struct DemoStaffEntry {
    long id = 0;
    std::string name;
    bool active = true;
    // The record their staff card shows; empty or 0: none.
    std::string phone;
    std::string jobTitle;
    std::string joinedAt;
    long salary = 0;
};
using DemoStaffReader = std::function<std::vector<DemoStaffEntry>(long store)>;
// A shift as the store's team board shows it.
struct DemoBoardShift {
    long shiftId = 0;
    long userId = 0;
    std::string userName;
    long branchId = 0;
    QDate day;
    bool extra = false;
    std::string statusKey; // present, completed, late, incomplete, absent, review, ...
    QDateTime startsAt;
    QDateTime endsAt;
    std::optional<QDateTime> clockIn;
    std::optional<QDateTime> clockOut;
    int lateMinutes = 0;

    bool onDuty() const { return clockIn && !clockOut && statusKey != "cancelled"; }
};
struct DemoBoardReader {
    // The pending items of a store's board.
    std::function<long(long store)> pending;
    // A store's shifts of a day as its board shows them; an invalid day: the board's today.
    std::function<std::vector<DemoBoardShift>(long store, QDate day)> day;
};

// The directory and the boards together.
struct DemoStoreSources {
    DemoStaffReader staff;
    DemoBoardReader boards;
};

// `given`, with the demo's starting directory and boards in place of what it lacks (routes
// installed on their own).
DemoStoreSources demoSourcesOr(DemoStoreSources given);

// A store's figures of today as its screens show them: the directory's people, the board's
// shifts and the people on duty now (clocked in, not out).
struct DemoStoreFigures {
    long staff = 0;
    long shifts = 0;
    long onDuty = 0;
};
DemoStoreFigures demoStoreFigures(const DemoStoreSources& sources, long store);
