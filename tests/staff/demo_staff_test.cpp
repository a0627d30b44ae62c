// The staff part of the demo service, through the staff client: every change shows in the
// next list.
#include "auth/mobile_auth_failure.h"
#include "platform/http_engine.h"
#include "staff/staff_api.h"
#include "support/demo_clock.h"
#include "support/demo_staff_routes.h"
#include "support/task_runner.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace {

std::vector<qint64> idsOf(const StaffDirectoryResponse& response) {
    std::vector<qint64> ids;
    for (const StaffMember& m : response.employees)
        ids.push_back(m.id);
    return ids;
}

// Looks only at the list it is given, so a member in the trash is not found in the default list.
bool contains(const StaffDirectoryResponse& response, qint64 id) {
    const auto ids = idsOf(response);
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

// Follows one new member through creation, a refused duplicate, the trash and back. Each step is
// checked with a fresh fetch, which proves that the service kept the change and did not just
// answer well.
TEST(StaffDemoRoutes, CreateTrashAndRestoreShowInTheNextList) {
    FakeService service;
    // Decides who a token stands for: "owner" gets the owner role, any other text the staff role,
    // and an empty token nobody. Both roles share the user id 13, which the last check of this
    // test relies on.
    installStaffDemo(service, [](const std::string& token) -> std::optional<DemoEmployee> {
        DemoEmployee who;
        who.userId = 13;
        who.role = token == "owner" ? "owner" : "staff";
        who.storeId = 1;
        who.stores = {{1, "Café"}, {2, "Kitchen"}};
        if (token.empty())
            return std::nullopt;
        return who;
    });
    const StaffApi owner(service.origin(), QStringLiteral("owner"));
    // The arguments are the store, the search text and the status filter. runTask runs the
    // coroutine to its end and returns its result, or lets its exception through.
    const StaffDirectoryResponse first = runTask(owner.fetchDirectory(1, {}, std::nullopt));
    EXPECT_GE(first.employees.size(), 5);
    EXPECT_EQ(first.stores.size(), 2);
    EXPECT_FALSE(first.roles.isEmpty());
    const StaffDirectoryResponse trash =
        runTask(owner.fetchDirectory(1, {}, QStringLiteral("trashed")));
    EXPECT_EQ(trash.employees.size(), 1);
    // The counts cover more than the list they come with: the default list leaves the trash out,
    // yet reports its one member. The total counts listed members only, so the trashed one is not
    // part of it.
    EXPECT_EQ(first.counts.trashed, 1);
    EXPECT_EQ(first.counts.total, qint64(first.employees.size()));
    // Without a store the filter spans both stores, which gives two trashed members where store 1
    // alone has one.
    const StaffDirectoryResponse everywhere =
        runTask(owner.fetchDirectory(std::nullopt, {}, QStringLiteral("trashed")));
    EXPECT_EQ(everywhere.employees.size(), 2) << "two in the trash across both stores";

    // Portraits are served under "/api/" to a known token.
    bool portraits = false;
    // Not every member needs a portrait, so those without one are skipped. The flag makes sure
    // that at least one was fetched; otherwise the loop could pass without checking anything.
    for (const StaffMember& m : first.employees) {
        if (!m.portrait_url)
            continue;
        portraits = true;
        EXPECT_TRUE(m.portrait_url->startsWith(QStringLiteral("/api/")));
        HttpRequest get;
        // The member carries only a path, which has to be resolved against the service before it
        // can be requested.
        get.url = service.origin().resolved(QUrl(*m.portrait_url));
        // This request goes around the staff client, so the token has to be added by hand.
        get.headers.emplaceBack("authorization", "Bearer owner");
        const HttpResponse answer = runTask(httpSend(std::move(get), HttpPolicy{}));
        EXPECT_EQ(answer.status, 200);
        EXPECT_FALSE(QImage::fromData(answer.body, "PNG").isNull());
    }
    EXPECT_TRUE(portraits);

    // Used twice: the first call creates the member, and the second sends the same e-mail again to
    // be refused.
    Json body = {{"name", "Demo New"},      {"email", "new@demo.test"}, {"role", "cashier"},
                 {"password", "password1"}, {"salary", 500000},         {"cafe_id", 1},
                 {"cafe_ids", {1}}};
    runTask(owner.createStaff(body));
    // The search is in lower case while the name is "Demo New", so this also shows that case is
    // ignored.
    const StaffDirectoryResponse found =
        runTask(owner.fetchDirectory(1, QStringLiteral("demo new"), std::nullopt));
    // Asserted, since the id of this single match drives the remaining steps.
    ASSERT_EQ(found.employees.size(), 1);
    const qint64 id = found.employees[0].id;
    EXPECT_EQ(found.employees[0].salary, 500000);
    EXPECT_EQ(found.employees[0].stores.size(), 1);
    // EXPECT_THROW would check only the type. Catching the failure allows its status and text to
    // be compared, and ADD_FAILURE reports the case where nothing is thrown.
    try {
        runTask(owner.createStaff(body));
        ADD_FAILURE() << "a taken e-mail is refused";
    } catch (const MobileAuthFailure& failure) {
        EXPECT_EQ(failure.statusCode(), 422);
        EXPECT_EQ(failure.text(), QStringLiteral("The given data was invalid."));
    }

    // Deleting moves the member from the default list to the trashed one, and restoring by the
    // same id brings it back.
    runTask(owner.deleteStaff(id));
    EXPECT_FALSE(contains(runTask(owner.fetchDirectory(1, {}, std::nullopt)), id));
    EXPECT_TRUE(contains(runTask(owner.fetchDirectory(1, {}, QStringLiteral("trashed"))), id));
    runTask(owner.restoreStaff(id));
    EXPECT_TRUE(contains(runTask(owner.fetchDirectory(1, {}, std::nullopt)), id));

    // The same user under the staff role: reading the directory is refused, not answered with an
    // empty list.
    const StaffApi staff(service.origin(), QStringLiteral("staff"));
    EXPECT_THROW(runTask(staff.fetchDirectory(1, {}, std::nullopt)), MobileAuthFailure);
    EXPECT_THROW(runTask(owner.deleteStaff(13)), MobileAuthFailure) << "not one's own account";
}

// Reads one member in full, edits it, then uploads a document and fetches it again by its address.
TEST(StaffDemoRoutes, DetailEditsAndUploadsWork) {
    FakeService service;
    // Ignores the token, so every request here counts as coming from an owner of both stores.
    installStaffDemo(service, [](const std::string&) -> std::optional<DemoEmployee> {
        DemoEmployee who;
        who.userId = 13;
        who.role = "owner";
        who.storeId = 1;
        who.stores = {{1, "Café"}, {2, "Kitchen"}};
        return who;
    });
    const StaffApi owner(service.origin(), QStringLiteral("owner"));
    // The demo data has a fixed member 31 with entries in each list checked below.
    const StaffDetailData detail = runTask(owner.fetchStaffDetail(31));
    EXPECT_EQ(detail.employee.name, QStringLiteral("Omar Haddad"));
    EXPECT_FALSE(detail.attendance.isEmpty());
    EXPECT_FALSE(detail.attendance[0].location_reviews.isEmpty());
    EXPECT_EQ(detail.schedules.size(), 2);
    EXPECT_FALSE(detail.requests.isEmpty());
    EXPECT_FALSE(detail.profile_requests.isEmpty());
    EXPECT_FALSE(detail.available_roles.isEmpty());
    EXPECT_EQ(detail.available_stores.size(), 2);

    Json body = {{"name", "Omar H."},    {"email", "omar@demo.kavlora.test"},
                 {"role", "supervisor"}, {"active", false},
                 {"salary", 1300000},    {"store_ids", {1, 2}}};
    const StaffDetailData updated = runTask(owner.updateStaff(31, body));
    EXPECT_EQ(updated.employee.name, QStringLiteral("Omar H."));
    EXPECT_FALSE(updated.employee.active);
    EXPECT_EQ(updated.employee.stores.size(), 2);
    // The answer to the update could merely repeat the request; the second fetch shows that the
    // new salary was stored.
    EXPECT_EQ(runTask(owner.fetchStaffDetail(31)).employee.salary, 1300000);

    // A small but real picture, encoded in memory: the buffer writes into png, whose bytes are
    // compared with the download later.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The client takes the picture as Base64 text. That is plain ASCII, so the Latin-1 conversion
    // loses nothing.
    const QString url = runTask(owner.uploadStaffDocument(31, QStringLiteral("id_front"),
                                                          QString::fromLatin1(png.toBase64())));
    // The address is made of the member id and the document name, here 31 and id_front.
    EXPECT_EQ(url, QStringLiteral("/api/v1/demo/staff/31/id_front.png"));
    const StaffMember after = runTask(owner.fetchStaffDetail(31)).employee;
    EXPECT_TRUE(after.has_id_front);
    EXPECT_EQ(after.id_front_url, url);
    HttpRequest get;
    get.url = service.origin().resolved(QUrl(url));
    get.headers.emplaceBack("authorization", "Bearer owner");
    // Equal bytes mean the service hands back the upload as it came, without encoding the picture
    // again.
    EXPECT_EQ(runTask(httpSend(std::move(get), HttpPolicy{})).body, png);
    // Same member and same document name as the accepted upload, so only the content can be the
    // reason for the refusal.
    EXPECT_THROW(runTask(owner.uploadStaffDocument(31, QStringLiteral("id_front"),
                                                   QStringLiteral("bm90IGFuIGltYWdl"))),
                 MobileAuthFailure);
}

// Takes one snapshot before and one after a series of decisions and edits, then compares them list
// by list.
TEST(StaffDemoRoutes, DetailListsChangeWithPunchesTogglesAndDecisions) {
    // The dates below are of the demo's days around that one.
    const DemoTodayPin today(QDate(2026, 12, 19));
    FakeService service;
    installStaffDemo(service, [](const std::string& token) -> std::optional<DemoEmployee> {
        if (token.empty())
            return std::nullopt;
        DemoEmployee who;
        who.userId = 13;
        who.role = "owner";
        who.storeId = 1;
        who.stores = {{1, "Café"}, {2, "Kitchen"}};
        return who;
    });
    const StaffApi owner(service.origin(), QStringLiteral("owner"));
    // Takes the first listed member instead of a fixed id, so the asserts below must first confirm
    // that this member has something to decide.
    const qint64 id = runTask(owner.fetchDirectory(1, {}, std::nullopt)).employees.front().id;
    const StaffDetailData before = runTask(owner.fetchStaffDetail(id));
    // Zero stands for no review found. The loop does not stop at a match, so the last day that has
    // a review supplies the id.
    qint64 reviewId = 0;
    for (const StaffAttendanceItem& day : before.attendance)
        if (!day.location_reviews.isEmpty())
            reviewId = day.location_reviews.front().id;
    ASSERT_NE(reviewId, 0) << "a day with a location review";
    ASSERT_FALSE(before.requests.isEmpty());
    ASSERT_FALSE(before.profile_requests.isEmpty());
    ASSERT_FALSE(before.schedules.isEmpty());
    // Only an undecided request can be rejected below, so its starting status is checked first.
    EXPECT_EQ(before.requests.front().status, QStringLiteral("pending"));

    // Location reviews and ordinary requests are decided through the same call, told apart by id
    // only; profile requests have their own.
    runTask(owner.reviewRequest(reviewId, QStringLiteral("approve"), {}));
    runTask(owner.reviewRequest(before.requests.front().id, QStringLiteral("reject"),
                                QStringLiteral("no")));
    runTask(owner.reviewProfileRequest(before.profile_requests.front().id,
                                       QStringLiteral("approve"), {}));
    // Flips the state, whatever it was. The check after the fetch therefore compares it with the
    // earlier state, not with a fixed one.
    runTask(owner.toggleSchedule(id, before.schedules.front().id));
    // Punches on the pinned day itself, which is why the entry is expected at the front of the
    // attendance list.
    runTask(owner.recordManualPunch(id, {{"date", "2026-12-19"},
                                         {"clock_in", "09:00"},
                                         {"clock_out", "17:00"},
                                         {"reason", "forgot the card"}}));
    runTask(owner.createSchedule(id, {{"branch_id", 1},
                                      {"start", "10:00"},
                                      {"end", "18:00"},
                                      {"days", {6}},
                                      {"grace_minutes", 5}}));
    const StaffDetailData after = runTask(owner.fetchStaffDetail(id));
    // A decided location review disappears from its day, while decided requests stay in their
    // lists under a new status.
    for (const StaffAttendanceItem& day : after.attendance)
        for (const ApprovalAttendanceItem& review : day.location_reviews)
            EXPECT_NE(review.id, reviewId) << "a decided review leaves its day";
    EXPECT_EQ(after.requests.front().status, QStringLiteral("rejected"));
    EXPECT_EQ(after.profile_requests.front().status, QStringLiteral("approved"));
    // Relies on the order of the list: the toggled schedule stays first although another has been
    // added.
    EXPECT_NE(after.schedules.front().state, before.schedules.front().state);
    EXPECT_EQ(after.schedules.size(), before.schedules.size() + 1);
    EXPECT_EQ(after.attendance.front().work_date, QStringLiteral("2026-12-19"));
    EXPECT_EQ(after.attendance.front().clock_out, QStringLiteral("17:00"));
    // A short reason is refused, and a decided request cannot be decided again.
    EXPECT_THROW(runTask(owner.recordManualPunch(
                     id, {{"date", "2026-12-19"}, {"clock_in", "09:00"}, {"reason", "abcd"}})),
                 MobileAuthFailure);
    // This request was rejected above; asking for the opposite decision does not reopen it.
    EXPECT_THROW(
        runTask(owner.reviewRequest(before.requests.front().id, QStringLiteral("approve"), {})),
        MobileAuthFailure);
}

// Creates a schedule for somebody without one, edits it, and reads the overview again after each
// change.
TEST(StaffDemoRoutes, TeamSchedulesCreateAndEditShowInTheNextOverview) {
    // The dates below are of the demo's days around that one.
    const DemoTodayPin today(QDate(2026, 12, 19));
    FakeService service;
    installStaffDemo(service, [](const std::string& token) -> std::optional<DemoEmployee> {
        if (token.empty())
            return std::nullopt;
        DemoEmployee who;
        who.userId = 13;
        who.role = "owner";
        who.storeId = 1;
        who.stores = {{1, "Café"}, {2, "Kitchen"}};
        return who;
    });
    const StaffApi owner(service.origin(), QStringLiteral("owner"));
    const StaffSchedulesOverview first = runTask(owner.fetchSchedulesOverview());
    EXPECT_TRUE(first.can_manage);
    ASSERT_EQ(first.branches.size(), 2);
    EXPECT_NE(first.branches[0].default_start, first.branches[1].default_start);
    // Collected over the whole list, since no single definition has to show all three: the demo
    // data must offer an active schedule, a stopped one and one with an effective date.
    bool active = false, stopped = false, effective = false;
    for (const StaffScheduleDefinition& d : first.schedules) {
        active = active || d.isActive();
        stopped = stopped || !d.isActive();
        effective = effective || d.effective_from.has_value();
    }
    EXPECT_TRUE(active && stopped && effective);
    ASSERT_FALSE(first.unscheduled_employees.isEmpty());
    EXPECT_EQ(first.counts.unscheduled, first.unscheduled_employees.size());

    // Somebody without a schedule is needed here, because the count of unscheduled members has to
    // drop by exactly one afterwards.
    const qint64 newcomer = first.unscheduled_employees.first().id;
    // One user in the list makes one new schedule. Branch 2 is the second in the overview, which
    // the check of the branch name relies on.
    Json body = {{"user_ids", {newcomer}}, {"branch_id", 2},
                 {"from", "2026-12-17"},   {"to", "2027-12-31"},
                 {"days", {0, 1, 2}},      {"start", "14:00"},
                 {"end", "23:00"},         {"grace_minutes", 15},
                 {"early_minutes", 20},    {"late_policy", "from_start"},
                 {"state", "active"}};
    runTask(owner.createTeamSchedules(body));
    const StaffSchedulesOverview second = runTask(owner.fetchSchedulesOverview());
    EXPECT_EQ(second.schedules.size(), first.schedules.size() + 1);
    EXPECT_EQ(second.counts.unscheduled, first.counts.unscheduled - 1);
    // New definitions go to the end of the list, and the edit below keeps them there, so last()
    // finds the same schedule both times.
    const StaffScheduleDefinition created = second.schedules.last();
    EXPECT_EQ(created.branch_name, first.branches[1].name);
    // The parentheses keep the macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(created.days, (QList<int>{0, 1, 2}));

    // Works on a copy, as body is needed unchanged for the last check. The users are left out
    // because an edit addresses one existing schedule by its id.
    Json edit = body;
    edit.erase("user_ids");
    edit["state"] = "cancelled";
    edit["effective_from"] = "2026-12-24";
    runTask(owner.updateTeamSchedule(created.id, edit));
    // The definition is copied within this statement, before the temporary overview it comes from
    // is destroyed.
    const StaffScheduleDefinition changed =
        runTask(owner.fetchSchedulesOverview()).schedules.last();
    EXPECT_EQ(changed.state, QStringLiteral("cancelled"));
    EXPECT_EQ(changed.effective_from, QStringLiteral("2026-12-24"));

    // The overview lists two branches, and 999 is not among the ids used here; the other fields
    // stay as they were.
    body["branch_id"] = 999;
    EXPECT_THROW(runTask(owner.createTeamSchedules(body)), MobileAuthFailure);
}
