// The demo service that `make demo` runs tells one story: its areas name the same people, the
// Attendance badge of the overview follows the team board, a location review reads as its
// distance says, each store shows its own people and figures whose sums are the totals, the
// owner has one record, the export tells the board's days, and its days are the clock's.
#include "approvals/approvals_api.h"
#include "attendance/team/team_attendance_api.h"
#include "auth/mobile_auth_api.h"
#include "auth/mobile_json_request.h"
#include "employee/attendance_export_client.h"
#include "employee/attendance_export_sheet.h"
#include "employee/employee_api.h"
#include "staff/staff_api.h"
#include "support/demo_process.h"
#include "support/stored_zip.h"
#include "support/task_runner.h"

#include <QDate>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

// Not the day the demo's data was first written for: its days must follow the clock.
const QDate kToday(2027, 3, 9);

// GoogleTest constructs a new fixture object for each test, so each one has its own DemoProcess,
// begun with "--today 2027-03-09". Tests here approve reviews, edit the owner and trash a staff
// member, so sharing one demo between them would make their counts and names depend on the order
// in which they run.
struct DemoStoryTest : ::testing::Test {
    DemoProcess demo{{"--today", kToday.toString(Qt::ISODate)}};

    // Blocks in runTask until the sign-in has finished and hands back the session whose token the
    // other clients need. The arguments go through fromLatin1, which suits the plain ASCII
    // accounts used here; the Arabic names elsewhere in these tests need fromUtf8 instead.
    MobileSession signIn(const char* email, const char* password) {
        const MobileAuthApi auth(demo.origin());
        return runTask(
            auth.signIn(QString(), QString::fromLatin1(email), QString::fromLatin1(password)));
    }
};

} // namespace

TEST_F(DemoStoryTest, TheOverviewsBadgeCountsTheBoardsPendingItems) {
    // A demo that was not built skips the test, while one that was built but has no valid origin
    // fails it on the next check and prints its output. The order matters: asking for the origin
    // first would turn a missing build into a failure.
    if (!demo.built())
        GTEST_SKIP() << "kavelora_demo_service is not built next to this test";
    ASSERT_TRUE(demo.origin().isValid()) << demo.output().toStdString();
    const MobileSession lead = signIn("lead@demo.kavlora.test", "demo-lead-2026");
    const EmployeeApi employees(demo.origin());
    const TeamAttendanceApi team(demo.origin(), lead.token);

    TeamAttendanceResponse day = runTask(team.fetchTeam(std::nullopt, std::nullopt));
    // The loop below decides two items, so fewer than two would leave its second round with
    // nothing to review. With exactly 2 the expected counts are 1 and then 0.
    ASSERT_GE(day.pendingCount, 2);
    EXPECT_EQ(runTask(employees.fetchOverview(lead.token)).pending_attendance_count,
              day.pendingCount);
    // Kept apart from day, which is replaced in each round, so that every expectation is measured
    // from the same start: from 5 pending, 4 after the approval and 3 after the rejection.
    const qint64 before = day.pendingCount;
    for (int decided = 1; decided <= 2; ++decided) {
        // The list is checked before first() because taking the first element of an empty QList is
        // not allowed. A count above zero does not by itself prove that the list has items.
        ASSERT_FALSE(day.pendingReviews.isEmpty());
        runTask(team.reviewRequest(
            day.pendingReviews.first().id,
            decided == 1 ? QStringLiteral("approve") : QStringLiteral("reject"), std::nullopt));
        // The board is read again before the next round so that first() gives an item still
        // pending, not the one just decided. The badge is then compared with the same expected
        // number, which shows that a rejection lowers it just as an approval does.
        day = runTask(team.fetchTeam(std::nullopt, std::nullopt));
        EXPECT_EQ(day.pendingCount, before - decided);
        EXPECT_EQ(runTask(employees.fetchOverview(lead.token)).pending_attendance_count,
                  before - decided)
            << "the overview's count after a reload";
    }
}

TEST_F(DemoStoryTest, EveryAreaNamesTheDirectorysPeople) {
    if (!demo.built())
        GTEST_SKIP() << "kavelora_demo_service is not built next to this test";
    ASSERT_TRUE(demo.origin().isValid()) << demo.output().toStdString();
    const MobileSession lead = signIn("lead@demo.kavlora.test", "demo-lead-2026");
    const MobileSession owner = signIn("owner@demo.kavlora.test", "demo-owner-2026");

    const StaffDirectoryResponse directory =
        runTask(StaffApi(demo.origin(), owner.token).fetchDirectory(1, QString(), std::nullopt));
    // Names are the common key of this test, because the board, the devices, the profile requests
    // and the reviews are all compared by the text they display. A different spelling of the same
    // person therefore fails.
    QSet<QString> people;
    for (const StaffMember& member : directory.employees)
        people.insert(member.name);
    for (const char* account :
         {"سلمى الموظفة", "ليلى المالكة", "كرار مسؤول العهدة", "حيدر السائق", "حسن مدير الفرع"})
        EXPECT_TRUE(people.contains(QString::fromUtf8(account))) << account;

    // Each member of the board opens in the staff detail, as the board's profile icon does.
    const TeamAttendanceResponse day =
        runTask(TeamAttendanceApi(demo.origin(), lead.token).fetchTeam(std::nullopt, std::nullopt));
    // Without a lower bound an empty board would pass, since the loop below would have nothing to
    // check.
    ASSERT_GE(day.shifts.size(), 9);
    const StaffApi staff(demo.origin(), lead.token);
    for (const TeamAttendanceShift& shift : day.shifts) {
        SCOPED_TRACE(shift.userName.toStdString());
        EXPECT_TRUE(people.contains(shift.userName));
        // The id comes from the board and the detail is fetched with the lead's token, so this
        // checks two things at once: that the lead can open each person on the board, and that the
        // id leads to the same person the board names.
        const StaffDetailData detail = runTask(staff.fetchStaffDetail(shift.userId));
        EXPECT_EQ(detail.employee.id, shift.userId);
        EXPECT_EQ(detail.employee.name, shift.userName);
    }
    for (const ApprovalAttendanceItem& item : day.pendingReviews)
        EXPECT_TRUE(people.contains(item.userName)) << item.userName.toStdString();

    // The approvals center and the reviews: the store's people. The hub's manager, who has no
    // store, asks for a change of his own profile there.
    const ApprovalsApi approvals(demo.origin());
    const ApprovalsData center = runTask(approvals.fetchApprovals(owner.token));
    // Names from the devices, the profile requests and the review pages are gathered first and
    // checked together at the end, after the size check has shown that there are enough of them to
    // mean something.
    QStringList named;
    for (const ApprovalDeviceItem& device : center.devices)
        named << device.userName;
    for (const ApprovalProfileItem& profile : center.profileRequests)
        if (profile.userName != QLatin1String("Omar Manager"))
            named << profile.userName;
    // Every page, up to a fixed number: the demo's reviews fill far fewer.
    bool more = true;
    // Starting with more set to true makes page 1 load unconditionally; after that each answer's
    // hasMore decides. With three pages the loop runs for 1, 2 and 3 and stops on the false of the
    // third. Should hasMore stay true, the limit ends the loop after page 20 and the assertion
    // below fails instead of the test running forever.
    for (int page = 1; more && page <= 20; ++page) {
        const ApprovalsData reviews = runTask(approvals.fetchAttendanceReviews(owner.token, page));
        for (const ApprovalAttendanceItem& item : reviews.attendanceRequests)
            named << item.userName;
        more = reviews.hasMore;
    }
    ASSERT_FALSE(more) << "the reviews still go on after 20 pages";
    ASSERT_GE(named.size(), 12);
    for (const QString& name : named)
        EXPECT_TRUE(people.contains(name)) << name.toStdString();
}

// A clock-in held for review because it lies outside the branch's radius says so: its kind,
// its action and the flag agree with the distance.
TEST_F(DemoStoryTest, TheStaffDetailsLocationReviewsReadAsTheirDistances) {
    if (!demo.built())
        GTEST_SKIP() << "kavelora_demo_service is not built next to this test";
    ASSERT_TRUE(demo.origin().isValid()) << demo.output().toStdString();
    const MobileSession owner = signIn("owner@demo.kavlora.test", "demo-owner-2026");
    const StaffDetailData detail =
        runTask(StaffApi(demo.origin(), owner.token).fetchStaffDetail(31));
    // Counted across all days because the checks sit in nested loops that would pass silently on
    // empty lists. The final comparison demands exactly two reviews for staff member 31, so a
    // change to that person's demo attendance has to be matched here.
    int reviews = 0;
    for (const StaffAttendanceItem& day : detail.attendance) {
        for (const ApprovalAttendanceItem& review : day.location_reviews) {
            SCOPED_TRACE(review.id);
            ++reviews;
            EXPECT_EQ(review.kind, QStringLiteral("location"));
            EXPECT_EQ(review.userName, detail.employee.name);
            EXPECT_EQ(review.action.value_or(QString()), QStringLiteral("in"));
            EXPECT_EQ(review.workDate.value_or(QString()), day.work_date);
            // Both optionals must hold a value before the next line dereferences them, so this is
            // an assertion that leaves the test rather than an expectation that carries on.
            ASSERT_TRUE(review.locationDistanceM && review.branchRadiusM);
            EXPECT_GT(*review.locationDistanceM, *review.branchRadiusM);
            // Comparing with a filled optional tells three states apart: only a flag that is
            // present and true passes, while an unset flag and a false one both fail.
            EXPECT_EQ(review.outsideRadius, std::optional<bool>(true));
            EXPECT_EQ(review.locationStatus.value_or(QString()), QStringLiteral("available"));
        }
    }
    EXPECT_EQ(reviews, 2);
}

namespace {

// A business clock time (UTC+03:00) of a service instant, HH:MM; empty for none.
QString businessClock(const std::optional<QString>& iso) {
    if (!iso)
        return {};
    // The text is parsed as an ISO instant, moved to an offset of 10800 seconds and cut to hours
    // and minutes on a 24-hour clock. For example, 2027-03-09T05:30:00Z becomes 08:30.
    return QDateTime::fromString(*iso, Qt::ISODate)
        .toOffsetFromUtc(3 * 3600)
        .toString(QStringLiteral("HH:mm"));
}

// The store's people as its directory lists them (the trash left out).
std::map<qint64, StaffMember> directoryOf(const QUrl& origin, const QString& token, qint64 store) {
    std::map<qint64, StaffMember> people;
    const StaffDirectoryResponse directory =
        runTask(StaffApi(origin, token).fetchDirectory(store, QString(), std::nullopt));
    for (const StaffMember& member : directory.employees)
        people[member.id] = member;
    // The map is keyed by id, so a person listed twice collapses into one entry and the size falls
    // below the total the service reports; a list that holds only part of the people is caught the
    // same way. It is an EXPECT because the fatal ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_EQ(qint64(people.size()), directory.counts.total);
    return people;
}

// The people on duty on a board: clocked in, not out, their shift not cancelled.
qint64 onDuty(const TeamAttendanceResponse& board) {
    // A set of ids counts people and not shifts. If person 5 has two open shifts and person 7 has
    // one, the result is 2.
    std::set<qint64> people;
    for (const TeamAttendanceShift& shift : board.shifts)
        if (shift.clockIn && !shift.clockOut && shift.statusKey != QLatin1String("cancelled"))
            people.insert(shift.userId);
    return qint64(people.size());
}

// The workbook's sheets by name, in order, each as rows of texts.
std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>>
workbookAt(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const auto entries = stored_zip::entriesOf(file.readAll().toStdString());
    std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>> sheets;
    // A file that has no workbook part gives an empty list, which the callers catch with their
    // check that there are two sheets; without this return, entries.at below would throw.
    if (!entries.count("xl/workbook.xml"))
        return sheets;
    const std::vector<std::string> names = stored_zip::sheetNames(entries.at("xl/workbook.xml"));
    for (size_t i = 0; i < names.size(); ++i) {
        // Sheet parts are numbered from 1 while the names are indexed from 0, so names[0] is read
        // from sheet1.xml. When a part is absent a failure is recorded and the sheet is still
        // added with no rows, which keeps the later sheets at their positions.
        const std::string part = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
        EXPECT_EQ(entries.count(part), 1u) << part;
        sheets.emplace_back(names[i], entries.count(part)
                                          ? stored_zip::sheetRows(entries.at(part))
                                          : std::vector<std::vector<std::string>>{});
    }
    return sheets;
}

} // namespace

// Store 2 is not store 1 again: each store's directory, board and reviews hold its own
// people, the Home figures of each store are what its directory and board show, and the
// managed-store totals of My Account are their sums, the same from either store.
TEST_F(DemoStoryTest, EachStoreShowsItsOwnPeopleAndFiguresAndTheTotalsAreTheirSums) {
    if (!demo.built())
        GTEST_SKIP() << "kavelora_demo_service is not built next to this test";
    ASSERT_TRUE(demo.origin().isValid()) << demo.output().toStdString();
    const MobileSession owner = signIn("owner@demo.kavlora.test", "demo-owner-2026");
    const EmployeeApi employees(demo.origin());
    // Switching returns a token for store 2, and the token from the sign-in goes on being used for
    // store 1. Holding both lets the test read the two stores side by side without switching back.
    // A reply without a token becomes an empty string, which the assertion below rejects.
    const Json switched = runTask(employees.switchStore(owner.token, 2));
    const std::map<qint64, QString> tokens = {
        {1, owner.token}, {2, QString::fromStdString(switched.value("token", ""))}};
    ASSERT_FALSE(tokens.at(2).isEmpty());

    std::map<qint64, EmployeeOverview> overviews;
    std::map<qint64, std::map<qint64, StaffMember>> directories;
    std::map<qint64, QSet<QString>> boardNames;
    std::map<qint64, QSet<QString>> branchesOf; // by store, as its board offers them
    // Filled store by store from the directories and boards themselves, not from the overviews,
    // and compared with the reported totals only after the loop, when both stores have been added.
    EmployeeAggregated sums;
    for (const auto& [store, token] : tokens) {
        SCOPED_TRACE(store);
        const EmployeeOverview overview = runTask(employees.fetchOverview(token));
        EXPECT_EQ(overview.store.id, store);
        ASSERT_TRUE(overview.aggregated);
        const auto directory = directoryOf(demo.origin(), token, store);
        const TeamAttendanceResponse board =
            runTask(TeamAttendanceApi(demo.origin(), token).fetchTeam(std::nullopt, std::nullopt));
        EXPECT_EQ(overview.aggregated->store_employees_count, qint64(directory.size()));
        EXPECT_EQ(overview.aggregated->store_today_shifts_count, qint64(board.shifts.size()));
        EXPECT_EQ(overview.aggregated->store_on_duty_count, onDuty(board));
        sums.total_employees += qint64(directory.size());
        sums.today_shifts_count += qint64(board.shifts.size());
        sums.on_duty_count += onDuty(board);
        for (const TeamAttendanceShift& shift : board.shifts) {
            // Membership is tested by id, so a namesake from the other store would not be
            // accepted. The names are kept as well for the comparison between the boards further
            // down.
            EXPECT_TRUE(directory.count(shift.userId)) << shift.userName.toStdString();
            boardNames[store].insert(shift.userName);
        }
        for (const TeamBranchOption& branch : board.branches)
            branchesOf[store].insert(branch.name);
        // Each shift carries both a branch id and a branch name. Where its id matches an offered
        // branch, the two names must agree, or the board would show one branch under two names.
        for (const TeamBranchOption& branch : board.branches)
            for (const TeamAttendanceShift& shift : board.shifts)
                if (shift.branchId == branch.id)
                    EXPECT_EQ(shift.branchName, branch.name);

        // The reviews and the approvals center: the store's own people.
        const ApprovalsApi approvals(demo.origin());
        QStringList named;
        const ApprovalsData reviews = runTask(approvals.fetchAttendanceReviews(token, 1));
        const ApprovalsData center = runTask(approvals.fetchApprovals(token));
        for (const ApprovalAttendanceItem& item : reviews.attendanceRequests)
            named << item.userName;
        for (const ApprovalDeviceItem& device : center.devices)
            named << device.userName;
        for (const ApprovalProfileItem& profile : center.profileRequests)
            if (profile.userName != QLatin1String("Omar Manager"))
                named << profile.userName;
        // The names above come from the first page of reviews alone, so this makes sure that page
        // contributed some. The people check would otherwise say nothing about the reviews.
        EXPECT_FALSE(reviews.attendanceRequests.isEmpty());
        // The figure is the sum of three counts: 2 devices, 1 profile request and 4 attendance
        // items, for example, must show as 7.
        EXPECT_EQ(overview.aggregated->pending_approvals_count,
                  center.pendingDevices + center.pendingProfiles + center.pendingAttendance)
            << "the Pending Requests figure counts the approvals center it opens";
        QSet<QString> people;
        for (const auto& [id, member] : directory)
            people.insert(member.name);
        for (const QString& name : named)
            EXPECT_TRUE(people.contains(name)) << name.toStdString();
        overviews[store] = overview;
        directories[store] = directory;
    }
    // A staff card names only branches of the person's own stores.
    for (const auto& [store, directory] : directories) {
        const StaffApi staff(demo.origin(), tokens.at(store));
        for (const auto& [id, member] : directory) {
            SCOPED_TRACE(member.name.toStdString());
            // A person may belong to both stores, so the allowed branches are the union over all
            // affiliations. This is why the check runs in a second loop: while store 1 was being
            // read, the branches of store 2 were not yet in branchesOf.
            QSet<QString> own;
            for (const StaffStoreAffiliation& affiliation : member.stores)
                own += branchesOf[affiliation.id];
            const StaffDetailData detail = runTask(staff.fetchStaffDetail(id));
            for (const StaffAttendanceItem& day : detail.attendance)
                EXPECT_TRUE(own.contains(day.branch_name)) << day.branch_name.toStdString();
            for (const StaffScheduleItem& schedule : detail.schedules)
                EXPECT_TRUE(own.contains(schedule.branch_name))
                    << schedule.branch_name.toStdString();
            for (const StaffBranch& branch : detail.available_branches)
                EXPECT_TRUE(own.contains(branch.name)) << branch.name.toStdString();
        }
    }
    // Store 1's own people are nowhere in store 2.
    for (const char* name : {"Omar Haddad", "زينب عباس", "سلمى الموظفة"}) {
        // The name must be on the first board as well as off the second. Checking its absence
        // alone would also pass if the name were misspelled here or had left the demo.
        EXPECT_TRUE(boardNames[1].contains(QString::fromUtf8(name))) << name;
        EXPECT_FALSE(boardNames[2].contains(QString::fromUtf8(name))) << name;
    }
    // Two stores that returned the same data would satisfy every check on sums above, so their
    // head counts are required to differ.
    EXPECT_NE(overviews[1].aggregated->store_employees_count,
              overviews[2].aggregated->store_employees_count);
    // The same totals are expected under either token: directories of 12 and 5 people must give 17
    // in both overviews, whichever store is current.
    for (const auto& [store, overview] : overviews) {
        SCOPED_TRACE(store);
        EXPECT_EQ(overview.aggregated->total_stores, 2);
        EXPECT_EQ(overview.aggregated->total_employees, sums.total_employees);
        EXPECT_EQ(overview.aggregated->today_shifts_count, sums.today_shifts_count);
        EXPECT_EQ(overview.aggregated->on_duty_count, sums.on_duty_count);
    }
}

// The owner's phone and job title are one on every screen that shows them: My Account, her
// approved change request, her staff card and her entry in the directory, in both stores.
TEST_F(DemoStoryTest, TheOwnerHasOnePhoneAndOneJobTitle) {
    if (!demo.built())
        GTEST_SKIP() << "kavelora_demo_service is not built next to this test";
    ASSERT_TRUE(demo.origin().isValid()) << demo.output().toStdString();
    const MobileSession owner = signIn("owner@demo.kavlora.test", "demo-owner-2026");
    const EmployeeApi employees(demo.origin());
    const QString second =
        QString::fromStdString(runTask(employees.switchStore(owner.token, 2)).value("token", ""));
    const StaffDetailData card =
        runTask(StaffApi(demo.origin(), owner.token).fetchStaffDetail(owner.userId.value_or(0)));
    // Her staff card is the reference for every comparison that follows, so both fields must be
    // set before they are dereferenced.
    ASSERT_TRUE(card.employee.phone && card.employee.job_title);
    const QString phone = *card.employee.phone;
    const QString title = *card.employee.job_title;
    for (const QString& token : {owner.token, second}) {
        const EmployeeOverview overview = runTask(employees.fetchOverview(token));
        SCOPED_TRACE(overview.store.id);
        EXPECT_EQ(overview.user.phone.value_or(QString()), phone);
        EXPECT_EQ(overview.user.job_title.value_or(QString()), title);
        ASSERT_TRUE(overview.profile);
        EXPECT_EQ(overview.profile->phone.value_or(QString()), phone);
        EXPECT_EQ(overview.profile->job_title.value_or(QString()), title);
        // Requests in any other state are passed over, since a change that was not approved may
        // carry another number. The counter then requires exactly one approved request, so the
        // phone check inside the loop cannot be skipped unnoticed.
        int approved = 0;
        for (const EmployeeProfileRequestItem& request : overview.profile->requests) {
            if (request.status != QLatin1String("approved"))
                continue;
            ++approved;
            EXPECT_EQ(request.phone.value_or(QString()), phone) << "the change that gave it";
        }
        EXPECT_EQ(approved, 1);
        const auto directory = directoryOf(demo.origin(), token, overview.store.id);
        const qint64 id = owner.userId.value_or(0);
        ASSERT_TRUE(directory.count(id));
        EXPECT_EQ(directory.at(id).phone.value_or(QString()), phone);
        EXPECT_EQ(directory.at(id).job_title.value_or(QString()), title);
    }

    // An edit of her record in the directory is what My Account shows next.
    Json edit = {{"name", card.employee.name.toStdString()},
                 {"email", card.employee.email.toStdString()},
                 {"phone", "0791234567"},
                 {"job_title", "المالكة والمديرة"}};
    // Name and email are sent back unchanged and only the phone and job title differ. The update
    // goes through store 1's token but is read back under both tokens, which shows that the stores
    // share one record of her and do not keep a copy each.
    runTask(StaffApi(demo.origin(), owner.token).updateStaff(owner.userId.value_or(0), edit));
    for (const QString& token : {owner.token, second}) {
        const EmployeeOverview overview = runTask(employees.fetchOverview(token));
        SCOPED_TRACE(overview.store.id);
        EXPECT_EQ(overview.user.phone.value_or(QString()), QStringLiteral("0791234567"));
        EXPECT_EQ(overview.user.job_title.value_or(QString()),
                  QString::fromUtf8("المالكة والمديرة"));
    }
}

// "Today" is the clock's day everywhere: the board's, the staff member's own shift, and the
// creation and trash dates of a staff member changed today.
TEST_F(DemoStoryTest, TheDemosDaysFollowItsClock) {
    if (!demo.built())
        GTEST_SKIP() << "kavelora_demo_service is not built next to this test";
    ASSERT_TRUE(demo.origin().isValid()) << demo.output().toStdString();
    const QString today = kToday.toString(Qt::ISODate);
    const MobileSession staff = signIn("staff@demo.kavlora.test", "demo-staff-2026");
    const EmployeeOverview own = runTask(EmployeeApi(demo.origin()).fetchOverview(staff.token));
    // Exactly one shift is required because the lines below, down to the comparison with the
    // board, take first() as the shift of the day.
    ASSERT_EQ(own.today_shifts.size(), 1);
    EXPECT_EQ(own.today_shifts.first().work_date, today);
    ASSERT_FALSE(own.recent_shifts.isEmpty());
    // Dates are compared as text, which works because ISO dates with padded fields sort in
    // calendar order: "2027-03-08" is less than "2027-03-09".
    for (const EmployeeShift& shift : own.recent_shifts)
        EXPECT_LT(shift.work_date, today);

    const MobileSession owner = signIn("owner@demo.kavlora.test", "demo-owner-2026");
    const TeamAttendanceResponse board = runTask(
        TeamAttendanceApi(demo.origin(), owner.token).fetchTeam(std::nullopt, std::nullopt));
    EXPECT_EQ(board.today, today);
    EXPECT_EQ(board.date, today);
    // Her shift on the board is the one her Home shows.
    bool found = false;
    for (const TeamAttendanceShift& shift : board.shifts) {
        if (shift.userId != staff.userId.value_or(0))
            continue;
        found = true;
        // The board gives an instant and Home gives a clock time, so the instant is converted
        // before they are compared; if neither has a clock-in, both sides are empty and agree. For
        // the clock-out only its presence is compared.
        EXPECT_EQ(businessClock(shift.clockIn), own.today_shifts.first().clock_in.value_or(""));
        EXPECT_EQ(shift.clockOut.has_value(), own.today_shifts.first().clock_out.has_value());
    }
    EXPECT_TRUE(found);

    const StaffApi directory(demo.origin(), owner.token);
    const Json created = runTask(directory.createStaff({{"name", "Test Newcomer"},
                                                        {"email", "newcomer@demo.kavlora.test"},
                                                        {"password", "newcomer-2026"},
                                                        {"role", "cashier"},
                                                        {"cafe_ids", {1}}}));
    const qint64 id = created["employee"]["id"].get<qint64>();
    // The offset is applied before the date is taken, because the two days differ near midnight:
    // 2027-03-08T22:00:00Z is already 01:00 on 9 March in business time. An unset instant gives a
    // null date, which never equals kToday.
    const auto businessDay = [](const std::optional<QString>& iso) {
        return iso ? QDateTime::fromString(*iso, Qt::ISODate).toOffsetFromUtc(3 * 3600).date()
                   : QDate();
    };
    // The creation date is read before the deletion, while the person is still in the directory.
    // Afterwards the record is looked for in the trashed list, where the search word narrows the
    // result to this one person.
    EXPECT_EQ(businessDay(runTask(directory.fetchStaffDetail(id)).employee.created_at), kToday);
    runTask(directory.deleteStaff(id));
    const StaffDirectoryResponse trash =
        runTask(directory.fetchDirectory(1, QStringLiteral("Newcomer"), QStringLiteral("trashed")));
    ASSERT_EQ(trash.employees.size(), 1);
    EXPECT_EQ(businessDay(trash.employees.first().deleted_at), kToday);
}

// The export offers the directory's people and the store's branches, its rows are the board's
// shifts of the chosen days, and its sheets and columns are the ones asked for.
TEST_F(DemoStoryTest, TheExportTellsTheBoardsDaysWithTheSheetsAndColumnsAskedFor) {
    if (!demo.built())
        GTEST_SKIP() << "kavelora_demo_service is not built next to this test";
    ASSERT_TRUE(demo.origin().isValid()) << demo.output().toStdString();
    const MobileSession owner = signIn("owner@demo.kavlora.test", "demo-owner-2026");
    const EmployeeApi employees(demo.origin());
    const std::map<qint64, QString> tokens = {
        {1, owner.token},
        {2, QString::fromStdString(
                runTask(employees.switchStore(owner.token, 2)).value("token", ""))}};
    QTemporaryDir folder;
    // Every download in this test writes to this one path, so each workbook has to be read before
    // the next export replaces it. The folder and its contents are removed when the test ends.
    const QString path = folder.filePath(QStringLiteral("attendance.xlsx"));
    const QDate yesterday = kToday.addDays(-1);

    for (const auto& [store, token] : tokens) {
        SCOPED_TRACE(store);
        const auto directory = directoryOf(demo.origin(), token, store);
        const TeamAttendanceApi team(demo.origin(), token);
        // Keyed by ISO date, one board for each exported day. Together they are the source from
        // which the expected rows, people and counts are worked out below.
        std::map<QString, TeamAttendanceResponse> boards;
        for (const QDate day : {yesterday, kToday})
            boards[day.toString(Qt::ISODate)] =
                runTask(team.fetchTeam(std::nullopt, day.toString(Qt::ISODate)));
        const TeamAttendanceResponse& board = boards[kToday.toString(Qt::ISODate)];

        const Json meta = Json::parse(
            runTask(mobileJsonRequest(demo.origin(), QStringLiteral("GET"),
                                      QStringLiteral("admin/attendance/export-meta"), token))
                .toStdString());
        // Each offered id must be in the directory, and the number of distinct ids must equal the
        // directory's size. The two conditions together mean that the sets are the same, with
        // nobody extra and nobody left out.
        std::set<qint64> offered;
        for (const Json& user : meta["users"]) {
            const qint64 id = user["id"].get<qint64>();
            offered.insert(id);
            ASSERT_TRUE(directory.count(id)) << id;
            EXPECT_EQ(QString::fromStdString(user["name"].get<std::string>()),
                      directory.at(id).name);
        }
        EXPECT_EQ(offered.size(), directory.size());
        std::map<qint64, QString> branches;
        for (const TeamBranchOption& branch : board.branches)
            branches[branch.id] = branch.name;
        std::map<qint64, QString> exportBranches;
        for (const Json& branch : meta["branches"])
            exportBranches[branch["id"].get<qint64>()] =
                QString::fromStdString(branch["name"].get<std::string>());
        EXPECT_EQ(exportBranches, branches);

        // Two days, two columns beyond the basic ones and one left out, the employee summary
        // without the branch summary, no totals.
        AttendanceExportSheetState asked;
        asked.from = QDateTime(yesterday, QTime(12, 0));
        asked.to = QDateTime(kToday, QTime(12, 0));
        // The row indexes used below depend on this choice: reference is 0, user 1, branch 2, date
        // 3, weekday 4, status 5, clock_in 6 and clock_out 7. Adding or removing a column here
        // means renumbering them.
        asked.columns = {QStringLiteral("reference"), QStringLiteral("user"),
                         QStringLiteral("branch"),    QStringLiteral("date"),
                         QStringLiteral("weekday"),   QStringLiteral("status"),
                         QStringLiteral("clock_in"),  QStringLiteral("clock_out")};
        asked.includeBranchSummary = false;
        asked.includeTotals = false;
        runTask(downloadAttendanceExport(demo.origin(), token, attendanceExportQuery(asked), path));
        const auto sheets = workbookAt(path);
        ASSERT_EQ(sheets.size(), 2u);
        EXPECT_EQ(sheets[1].first, "ملخص الموظفين");
        const auto& rows = sheets[0].second;
        // The first three rows come before the data, with the column headings at index 2, so the
        // shifts start at index 3.
        ASSERT_GE(rows.size(), 3u);
        // Built by walking the full column table and keeping what was asked for, so the expected
        // order is the table's and does not depend on the order in which the request lists its
        // columns.
        std::vector<std::string> heading;
        for (const AttendanceExportColumn& column : attendanceExportColumns())
            if (asked.columns.contains(QString::fromLatin1(column.key)))
                heading.push_back(column.label.toStdString());
        EXPECT_EQ(rows[2], heading) << "the columns asked for, in the table's order";

        // Each board shift of the two days is one row, as the board tells it.
        std::multiset<std::vector<std::string>> fromBoard;
        std::set<std::string> people;
        for (const auto& [day, dayBoard] : boards) {
            for (const TeamAttendanceShift& shift : dayBoard.shifts) {
                fromBoard.insert({shift.userName.toStdString(), shift.branchName.toStdString(),
                                  shift.workDate.toStdString(),
                                  businessClock(shift.clockIn).toStdString(),
                                  businessClock(shift.clockOut).toStdString()});
                people.insert(shift.userName.toStdString());
            }
        }
        // Multisets ignore the order of the rows but keep their number, so a shift exported twice
        // or dropped is noticed even when two rows have equal cells.
        std::multiset<std::vector<std::string>> exported;
        for (size_t r = 3; r < rows.size(); ++r) {
            ASSERT_EQ(rows[r].size(), heading.size()) << r;
            // user, branch, date, clock in, clock out
            exported.insert({rows[r][1], rows[r][2], rows[r][3], rows[r][6], rows[r][7]});
        }
        EXPECT_EQ(exported, fromBoard);
        // Row 0 of the summary is its heading, so the names start at row 1. Comparing sets of
        // names means that a person with shifts on both days is expected in the summary but not
        // counted twice.
        std::set<std::string> summarised;
        for (size_t r = 1; r < sheets[1].second.size(); ++r)
            summarised.insert(sheets[1].second[r].at(0));
        EXPECT_EQ(summarised, people);

        // The checks from here on rest on a person and a branch of store 1, so the round for store
        // 2 ends at this point.
        if (store != 1)
            continue;
        // Salma is on duty on today's board, and so in the workbook: in, not out.
        for (size_t r = 3; r < rows.size(); ++r) {
            // The name alone is not enough, because the export also covers yesterday, when her row
            // may well have a clock-out.
            if (rows[r][1] != "سلمى الموظفة" ||
                rows[r][3] != kToday.toString(Qt::ISODate).toStdString())
                continue;
            EXPECT_FALSE(rows[r][6].empty());
            EXPECT_TRUE(rows[r][7].empty());
        }

        // One branch, one status and the totals: only such rows, the branch summary of that
        // branch alone, and the totals row last.
        AttendanceExportSheetState narrow = asked;
        // The copy keeps the two days of the first export and narrows the rest. With these columns
        // the user is at index 0, the branch at 1, the status at 2 and the late minutes at 3, so
        // the indexes of the wider export no longer apply.
        narrow.branchId = 1;
        narrow.statuses = {QStringLiteral("حاضر")};
        narrow.columns = {QStringLiteral("user"), QStringLiteral("branch"),
                          QStringLiteral("status"), QStringLiteral("late_minutes")};
        narrow.includeEmployeeSummary = false;
        narrow.includeBranchSummary = true;
        narrow.includeTotals = true;
        runTask(
            downloadAttendanceExport(demo.origin(), token, attendanceExportQuery(narrow), path));
        const auto narrowSheets = workbookAt(path);
        ASSERT_EQ(narrowSheets.size(), 2u);
        EXPECT_EQ(narrowSheets[1].first, "ملخص الفروع");
        ASSERT_EQ(narrowSheets[1].second.size(), 2u) << "a heading and the one branch";
        EXPECT_EQ(narrowSheets[1].second[1].at(0), branches.at(1).toStdString());
        const auto& narrowRows = narrowSheets[0].second;
        // Counted from the boards with the same two conditions as the export. The filter is given
        // the Arabic label while the board is matched by its key "present", so this also checks
        // that the two mean the same status.
        qint64 present = 0;
        for (const auto& [day, dayBoard] : boards)
            for (const TeamAttendanceShift& shift : dayBoard.shifts)
                present += shift.branchId == 1 && shift.statusKey == QLatin1String("present");
        ASSERT_GE(present, 1);
        // Three rows before the data, one for each matching shift and one for the totals. With 5
        // present shifts that makes 9 rows: the shifts at indexes 3 to 7 and the totals at 8,
        // which the loop below leaves out by stopping at r + 1 < size.
        ASSERT_EQ(qint64(narrowRows.size()), 3 + present + 1);
        for (size_t r = 3; r + 1 < narrowRows.size(); ++r) {
            EXPECT_EQ(narrowRows[r][1], branches.at(1).toStdString());
            EXPECT_EQ(narrowRows[r][2], "حاضر");
        }
        EXPECT_EQ(narrowRows.back().at(0), "الإجمالي");
    }
}
