#pragma once

#include "support/demo_store_sources.h"
#include "support/fake_service.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Who a demo bearer token belongs to, as the workspace's routes need it.
struct DemoEmployee {
    long userId = 0;
    std::string name;
    std::string email;
    std::string role;
    long storeId = 0;
    bool platformAdmin = false;
    bool menuViewer = false; // sees the menu administration without managing the store
    std::vector<std::pair<long, std::string>> stores; // memberships: id and name
    // The store's attendance reviews still waiting, as managers' overviews report them.
    std::optional<long> pendingReviews;
    // The pending items of the store's team board, the managers' Attendance badge.
    std::optional<long> pendingAttendance;
    // The items of the store's approvals center, the managers' Pending Requests figure.
    std::optional<long> pendingApprovals;
};

using DemoEmployeeLookup = std::function<std::optional<DemoEmployee>(const std::string& token)>;

// A lookup that knows one account at store 1 (a test's own sign-in): its token, id, name and
// role.
inline DemoEmployeeLookup demoOnlyAccount(std::string token, long userId, std::string name,
                                          std::string role) {
    return [=](const std::string& given) -> std::optional<DemoEmployee> {
        if (given != token)
            return std::nullopt;
        DemoEmployee who;
        who.userId = userId;
        who.name = name;
        who.role = role;
        who.storeId = 1;
        return who;
    };
}

// The employee workspace for `make demo`: "employee/overview" for every store session
// (shifts, requests, a profile with documents and its requests, stores, counts, the three
// flags by role) and "employee/profile-request", whose pending request the next overview
// lists; "can_view_menu_admin" for managers and menu viewers. `lookup` names the store
// session behind a token; a token it does not know is refused with 401, unless `account`
// knows it as a signed-in session without a store, which gets 403 (its session stays valid).
// The user's record is the directory's, their shifts the board's, and the figures those of
// `sources` (the demo's starting directory and boards when not given): each store's own, the
// totals their sums over the user's stores.
void installEmployeeDemo(FakeService& service, DemoEmployeeLookup lookup,
                         DemoEmployeeLookup account = {}, DemoStoreSources sources = {});

// Account deletion for `make demo`, for every signed-in account with or without a store:
// "employee/account-deletion" (each account's own request, "none" until submitted, then
// "pending" with a due date 30 days on) and, for platform administrators, the queue
// "admin/account-deletions" in pages of five (seven requests at start, one of an erased
// account, plus those submitted meanwhile) with the completion of an erased account's
// request. `lookup` names the account behind a token, whether or not it has a store.
void installAccountDeletionDemo(FakeService& service, DemoEmployeeLookup lookup);
