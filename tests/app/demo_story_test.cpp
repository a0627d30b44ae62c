// The demo service that `make demo` runs tells one story: its areas name the same people, the
// Attendance badge of the overview follows the team board, and a location review reads as its
// distance says.
#include "approvals/approvals_api.h"
#include "attendance/team/team_attendance_api.h"
#include "auth/mobile_auth_api.h"
#include "employee/employee_api.h"
#include "staff/staff_api.h"
#include "support/demo_process.h"
#include "support/task_runner.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

struct DemoStoryTest : ::testing::Test {
    DemoProcess demo;

    MobileSession signIn(const char* email, const char* password) {
        const MobileAuthApi auth(demo.origin());
        return runTask(
            auth.signIn(QString(), QString::fromLatin1(email), QString::fromLatin1(password)));
    }
};

} // namespace

TEST_F(DemoStoryTest, TheOverviewsBadgeCountsTheBoardsPendingItems) {
    if (!demo.built())
        GTEST_SKIP() << "kavelora_demo_service is not built next to this test";
    ASSERT_TRUE(demo.origin().isValid()) << demo.output().toStdString();
    const MobileSession lead = signIn("lead@demo.kavlora.test", "demo-lead-2026");
    const EmployeeApi employees(demo.origin());
    const TeamAttendanceApi team(demo.origin(), lead.token);

    TeamAttendanceResponse day = runTask(team.fetchTeam(std::nullopt, std::nullopt));
    ASSERT_GE(day.pendingCount, 2);
    EXPECT_EQ(runTask(employees.fetchOverview(lead.token)).pending_attendance_count,
              day.pendingCount);
    const qint64 before = day.pendingCount;
    for (int decided = 1; decided <= 2; ++decided) {
        ASSERT_FALSE(day.pendingReviews.isEmpty());
        runTask(team.reviewRequest(
            day.pendingReviews.first().id,
            decided == 1 ? QStringLiteral("approve") : QStringLiteral("reject"), std::nullopt));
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
    QSet<QString> people;
    for (const StaffMember& member : directory.employees)
        people.insert(member.name);
    for (const char* account :
         {"سلمى الموظفة", "ليلى المالكة", "كرار مسؤول العهدة", "حيدر السائق", "حسن مدير الفرع"})
        EXPECT_TRUE(people.contains(QString::fromUtf8(account))) << account;

    // Each member of the board opens in the staff detail, as the board's profile icon does.
    const TeamAttendanceResponse day =
        runTask(TeamAttendanceApi(demo.origin(), lead.token).fetchTeam(std::nullopt, std::nullopt));
    ASSERT_GE(day.shifts.size(), 9);
    const StaffApi staff(demo.origin(), lead.token);
    for (const TeamAttendanceShift& shift : day.shifts) {
        SCOPED_TRACE(shift.userName.toStdString());
        EXPECT_TRUE(people.contains(shift.userName));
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
    QStringList named;
    for (const ApprovalDeviceItem& device : center.devices)
        named << device.userName;
    for (const ApprovalProfileItem& profile : center.profileRequests)
        if (profile.userName != QLatin1String("Omar Manager"))
            named << profile.userName;
    // Every page, up to a fixed number: the demo's reviews fill far fewer.
    bool more = true;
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
    int reviews = 0;
    for (const StaffAttendanceItem& day : detail.attendance) {
        for (const ApprovalAttendanceItem& review : day.location_reviews) {
            SCOPED_TRACE(review.id);
            ++reviews;
            EXPECT_EQ(review.kind, QStringLiteral("location"));
            EXPECT_EQ(review.userName, detail.employee.name);
            EXPECT_EQ(review.action.value_or(QString()), QStringLiteral("in"));
            EXPECT_EQ(review.workDate.value_or(QString()), day.work_date);
            ASSERT_TRUE(review.locationDistanceM && review.branchRadiusM);
            EXPECT_GT(*review.locationDistanceM, *review.branchRadiusM);
            EXPECT_EQ(review.outsideRadius, std::optional<bool>(true));
            EXPECT_EQ(review.locationStatus.value_or(QString()), QStringLiteral("available"));
        }
    }
    EXPECT_EQ(reviews, 2);
}
