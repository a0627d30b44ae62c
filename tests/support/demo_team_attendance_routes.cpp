/*
 * Keeps one in-memory attendance board per store and answers the team board's routes from it. A
 * board is seeded on first use from the demo's people and a fixed table of courses; the cancel,
 * manual and review routes then change its shifts, while other days are computed anew for each
 * read. The routes that change something resolve the caller to a board, check the body, and only
 * then lock the board and look for the shift or review. Routes and reader share the boards, so a
 * change made by a request shows in the next read.
 */
#include "support/demo_team_attendance_routes.h"

#include "support/demo_clock.h"
#include "support/demo_people.h"
#include "support/demo_route_shapes.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Each board numbers its reviews from here, so an id names a review only within one store. The
// decision routes cover the eight ids from here; seeding more reviews than that needs a longer
// range there.
constexpr long kFirstReviewId = 901;

// The board's view of one of the demo's people: their shift of every day.
struct Member {
    long userId;
    const char* name;
    std::string role; // the role's label
    const char* job;  // may be empty
    long branch;
    int start; // business clock hour
    int end;
};

// The store's people with a shift on its board, in the directory's order.
std::vector<Member> teamOf(long store) {
    std::vector<Member> team;
    for (const DemoPerson& p : demoPeople()) {
        // People without a branch, inactive or in the trash get no shift. The store is found
        // through the branch, as the person is matched to it by branch id alone.
        if (!p.branch || !p.active || p.trashedAt)
            continue;
        for (const DemoBranch& b : demoBranches())
            if (b.id == p.branch && b.store == store)
                team.push_back(
                    {p.id, p.name, demoRoleLabel(p.role), p.jobTitle, p.branch, p.start, p.end});
    }
    return team;
}

std::string isoOf(const QDateTime& utc) {
    return demoIso(utc);
}

QDateTime businessTime(QDate day, int hour, int minute = 0) {
    return demoBusinessTime(day, hour, minute);
}

// Maps a status key to the Arabic label the board shows; a key that is not in the table gets the
// label of "scheduled".
const char* statusLabel(const std::string& key) {
    static const std::map<std::string, const char*> labels = {
        {"present", "حاضر"},           {"completed", "مكتمل"}, {"late", "متأخر"},
        {"incomplete", "انصراف ناقص"}, {"absent", "غائب"},     {"review", "قيد المراجعة"},
        {"excused", "إجازة"},          {"cancelled", "ملغاة"}, {"scheduled", "مجدول"},
    };
    const auto it = labels.find(key);
    return it == labels.end() ? "مجدول" : it->second;
}

// One person's shift of one day. `member` points into the team of the board, so a shift, or a copy
// of it, must not outlive that board.
struct Shift {
    long id;
    const Member* member;
    QDate day;
    bool extra = false;
    // Only "scheduled" or "cancelled"; how the shift went is in `statusKey`. The manual route
    // tests this field to refuse a cancelled shift.
    std::string state = "scheduled";
    std::string statusKey = "scheduled";
    std::optional<QDateTime> in;
    std::optional<QDateTime> out;
    int lateMinutes = 0;
    std::vector<Json> requests; // pending location reviews of its punches
};

// Changes the key alone: the label is looked up when the shift is written as JSON, so the two
// cannot disagree. `state` stays as it is, so cancelling has to set it as well.
void setStatus(Shift& shift, const std::string& key) {
    shift.statusKey = key;
}

// Writes a shift as the board's rows carry it. The planned times come from the member's hours on
// the shift's day; missing punches and an empty job title become null.
Json shiftJson(const Shift& s) {
    Json j = {{"shift_id", s.id},
              {"user_id", s.member->userId},
              {"user_name", s.member->name},
              {"user_role", "staff"},
              {"user_role_label", s.member->role},
              {"job_title", *s.member->job ? Json(s.member->job) : Json(nullptr)},
              {"branch_id", s.member->branch},
              {"branch_name", demoBranchName(s.member->branch)},
              {"work_date", s.day.toString(Qt::ISODate).toStdString()},
              {"is_extra", s.extra},
              {"state", s.state},
              {"starts_at", isoOf(businessTime(s.day, s.member->start))},
              {"ends_at", isoOf(businessTime(s.day, s.member->end))},
              {"clock_in", s.in ? Json(isoOf(*s.in)) : Json(nullptr)},
              {"clock_out", s.out ? Json(isoOf(*s.out)) : Json(nullptr)},
              {"late_minutes", s.lateMinutes},
              {"early_leave_minutes", 0},
              {"status", statusLabel(s.statusKey)},
              {"status_key", s.statusKey},
              {"has_pending_request", !s.requests.empty()},
              {"pending_requests", s.requests},
              {"source", "schedule"}};
    // Shift 3 gets schedule id 5003. findShift() uses the same offset to get back to the shift, so
    // both must change together. An extra shift belongs to no schedule and has no such id.
    if (!s.extra)
        j["schedule_id"] = 5000 + s.id;
    return j;
}

// Builds a pending review from the shift's person and day, which must be set already. The values
// are copied, so later changes of the shift do not reach the review.
Json locationReview(long id, const Shift& shift, const std::string& action, const QDateTime& at,
                    int distance, bool enrolled) {
    const int radius = 100;
    // A distance equal to the radius still counts as inside: 240 m is outside, 100 m or 35 m is
    // not. The reason text follows from this.
    const bool outside = distance > radius;
    return {{"id", id},
            {"user_id", shift.member->userId},
            {"user_name", shift.member->name},
            {"shift_id", shift.id},
            {"kind", "location"},
            {"kind_label", "مراجعة موقع"},
            {"status", "pending"},
            {"work_date", shift.day.toString(Qt::ISODate).toStdString()},
            {"branch_name", demoBranchName(shift.member->branch)},
            {"branch_radius_m", radius},
            {"device_enrolled", enrolled},
            {"device_name", enrolled ? Json("iPhone 13") : Json(nullptr)},
            {"action", action},
            {"occurred_at", isoOf(at)},
            {"location_status", "available"},
            {"latitude", shift.member->branch == 1 ? 33.3025 : 33.3152},
            {"longitude", shift.member->branch == 1 ? 44.4211 : 44.3661},
            {"location_accuracy", 9.0},
            {"location_distance_m", distance},
            {"outside_radius", outside},
            {"reason", outside ? "الموقع خارج نطاق الفرع" : "مراجعة موقع البصمة"}};
}

// One store's team: the business day that changes, and the review ids it answers.
struct Board {
    // Guards the shifts and reviews once the board is handed out. Seeding runs without it, because
    // no other thread can reach the board yet.
    std::mutex mutex;
    long store = 0;
    // Set once when the board is made; it does not move on when the date changes while the service
    // runs.
    QDate today;
    std::vector<Member> team; // fixed once seeded: shifts point into it
    std::vector<Shift> shifts;
    std::vector<Json> loose; // reviews of shifts that are not on today's board
    std::vector<long> reviewIds;
};

// How each person's shift of today goes: store 1 shows every status, store 2 a quiet day.
// Clock times in minutes of the business day; -1: not punched.
struct Course {
    long userId;
    const char* status;
    int in = -1;
    int out = -1;
    int late = 0;
};
// Rows are matched by user id, so their order does not matter. A person without a row keeps the
// defaults of Shift: scheduled and not punched. Punches are independent of each other: person 35
// has a check-out at 16:01 but no check-in.
const Course kToday[] = {
    {11, "late", 8 * 60 + 7, -1, 7}, // as her own Home tells it: clocked in, 7 min late
    {31, "present", 8 * 60 + 55},
    {33, "absent"},
    {34, "completed", 6 * 60 + 52, 15 * 60 + 3},
    {32, "review", 14 * 60 + 2},
    {35, "incomplete", -1, 16 * 60 + 1},
    {14, "excused"},
    {15, "scheduled"},
    {16, "cancelled"},
    {36, "present", 9 * 60 + 58},
    {37, "completed", 7 * 60 + 55, 16 * 60 + 2},
};
constexpr long kCalledIn = 34; // back for the evening rush, not from the schedule
constexpr long kYesterdaysReview = 35;

// Fills an empty board: the team first, then one shift for each person, the extra shift, and last
// the review that belongs to yesterday. Shift and review ids are handed out in that order, so
// reordering the steps renumbers them.
void seedToday(Board& board) {
    const QDate d = board.today;
    long next = 1;
    long review = kFirstReviewId;
    board.team = teamOf(board.store);
    // One shift for each person, plus one for the extra shift of kCalledIn. Seeding further shifts
    // needs more room here.
    board.shifts.reserve(board.team.size() + 1); // the references below stay valid
    const auto add = [&](const Member& m) -> Shift& {
        Shift s;
        s.id = next++;
        s.member = &m;
        s.day = d;
        board.shifts.push_back(s);
        return board.shifts.back();
    };
    // Splits minutes of the day into hour and minute: 8 * 60 + 7 is 487, which gives 487 / 60 = 8
    // and 487 % 60 = 7, so 08:07.
    const auto at = [d](int minutes) { return businessTime(d, minutes / 60, minutes % 60); };
    for (const Member& m : board.team) {
        Shift& shift = add(m);
        for (const Course& c : kToday) {
            if (c.userId != m.userId)
                continue;
            shift.statusKey = c.status;
            // Zero would be a real punch at midnight, so only negative values mean none.
            if (c.in >= 0)
                shift.in = at(c.in);
            if (c.out >= 0)
                shift.out = at(c.out);
            shift.lateMinutes = c.late;
            if (shift.statusKey == "cancelled")
                shift.state = "cancelled";
            // Clocked in 240 m from the branch on a phone that is not enrolled.
            if (shift.statusKey == "review" && shift.in)
                shift.requests.push_back(
                    locationReview(review++, shift, "in", *shift.in, 240, false));
        }
    }
    // A second pass, so the extra shift comes after all the regular ones and takes the last id. A
    // store without this person gets no extra shift.
    for (const Member& m : board.team) {
        if (m.userId != kCalledIn)
            continue;
        Shift& extra = add(m);
        extra.extra = true;
        extra.in = businessTime(d, 17, 30);
        extra.statusKey = "present";
        extra.requests.push_back(locationReview(review++, extra, "in", *extra.in, 35, true));
    }
    for (const Shift& s : board.shifts)
        for (const Json& r : s.requests)
            board.reviewIds.push_back(r["id"].get<long>());
    // Yesterday's check-out of a colleague, still waiting: no shift of today's board has it.
    for (const Member& m : board.team) {
        if (m.userId != kYesterdaysReview)
            continue;
        // A temporary that only lends its person and day to the review. It never joins the board's
        // shifts, so findShift() cannot reach it.
        Shift yesterday;
        yesterday.id = 77;
        yesterday.member = &m;
        yesterday.day = d.addDays(-1);
        board.loose.push_back(locationReview(review, yesterday, "out",
                                             businessTime(d.addDays(-1), 16, 4), 180, true));
        board.reviewIds.push_back(review++);
    }
}

// Another day than the business day: finished or still to come, never changed.
std::vector<Shift> otherDay(const Board& board, QDate day) {
    // Builds the day from the team alone, the same way for each call, so repeated loads of a day
    // agree although nothing is stored.
    std::vector<Shift> shifts;
    // For Julian day 2461042 the remainder is 42 and the ids start at 1000 + 420 = 1420. Today's
    // ids count up from 1, so a cancel or manual entry that sends such an id finds no shift.
    long id = 1000 + (day.toJulianDay() % 1000) * 10;
    for (const Member& m : board.team) {
        Shift s;
        s.id = id++;
        s.member = &m;
        s.day = day;
        // Coming days skip this block and keep the defaults: scheduled, without punches.
        if (day < board.today) {
            if (m.userId == 33) {
                s.statusKey = "absent";
            } else {
                // The remainders spread the punches a little without randomness: person 31 clocks
                // in 31 % 7 = 3 minutes after the start and out 31 % 5 = 1 minute after the end.
                // The late minutes stay 0.
                s.in = businessTime(day, m.start, m.userId % 7);
                s.out = businessTime(day, m.end, m.userId % 5);
                s.statusKey = "completed";
            }
        }
        shifts.push_back(s);
    }
    return shifts;
}

// Counts the pending reviews of the whole store, those without a shift on today's board included.
// The caller holds the board's mutex.
long pendingOf(const Board& board) {
    long n = long(board.loose.size());
    for (const Shift& s : board.shifts)
        n += long(s.requests.size());
    return n;
}

// Answers one day of the board; a `branch` of 0 or less means all branches. The filter applies to
// the shifts and their reviews, while `pending_count` stays the store's number for today whatever
// day or branch is asked. The caller holds the board's mutex.
Json dayAnswer(const Board& board, QDate day, long branch) {
    const std::vector<Shift> shifts = day == board.today ? board.shifts : otherDay(board, day);
    Json list = Json::array();
    long total = 0, present = 0, late = 0, absent = 0, incomplete = 0;
    for (const Shift& s : shifts) {
        if (branch > 0 && s.member->branch != branch)
            continue;
        list.push_back(shiftJson(s));
        ++total;
        present += s.statusKey == "present" || s.statusKey == "completed";
        // Tested apart from the status, so a completed shift with late minutes counts as both
        // present and late.
        late += s.statusKey == "late" || s.lateMinutes > 0;
        absent += s.statusKey == "absent";
        incomplete += s.statusKey == "incomplete";
    }
    Json reviews = Json::array();
    // Reviews are listed with today only. The loose ones come along for each branch asked, since
    // they have no shift here to filter by.
    if (day == board.today) {
        for (const Shift& s : board.shifts)
            if (branch <= 0 || s.member->branch == branch)
                for (const Json& r : s.requests)
                    reviews.push_back(r);
        for (const Json& r : board.loose)
            reviews.push_back(r);
    }
    Json branches = Json::array();
    for (const DemoBranch& b : demoBranches())
        if (b.store == board.store)
            branches.push_back({{"id", b.id}, {"name", b.name}});
    return {{"date", day.toString(Qt::ISODate).toStdString()},
            {"today", board.today.toString(Qt::ISODate).toStdString()},
            {"pending_count", pendingOf(board)},
            {"summary",
             {{"total", total},
              {"present", present},
              {"late", late},
              {"absent", absent},
              {"incomplete", incomplete},
              {"active_now", present},
              {"under_review", long(reviews.size())},
              {"completed", 0},
              {"upcoming", 0}}},
            {"permissions",
             {{"can_manual", true},
              {"can_review", true},
              {"can_cancel", true},
              {"can_view_staff", true}}},
            {"branches", branches},
            {"pending_reviews", reviews},
            {"shifts", list}};
}

// Shapes a 422 answer with the message in a list under the name of the field it concerns.
FakeResponse invalid(const char* field, const std::string& message) {
    return FakeResponse::json(
        422, {{"message", "The given data was invalid."}, {"errors", {{field, {message}}}}});
}

// Gives nothing for a missing key, a value that is not a string and a text that is no time. A
// caller that must tell missing from wrong has to test for the key itself.
std::optional<QTime> clockOf(const Json& body, const char* key) {
    if (!body.contains(key) || !body[key].is_string())
        return std::nullopt;
    const QTime t = QTime::fromString(QString::fromStdString(body[key].get<std::string>()),
                                      QStringLiteral("H:mm"));
    return t.isValid() ? std::optional<QTime>(t) : std::nullopt;
}

// Finds one of today's shifts by `shift_id` or `schedule_id`; the first match in board order wins.
// The pointer leads into the board, so the caller must hold its mutex for as long as it uses it.
Shift* findShift(Board& board, const Json& body) {
    for (Shift& s : board.shifts) {
        if (body.contains("shift_id") && body["shift_id"].is_number_integer() &&
            body["shift_id"].get<long>() == s.id)
            return &s;
        // Extra shifts are sent without a schedule id, so they answer to their shift id only.
        if (!s.extra && body.contains("schedule_id") && body["schedule_id"].is_number_integer() &&
            body["schedule_id"].get<long>() == 5000 + s.id)
            return &s;
    }
    return nullptr;
}

// All stores' boards. This mutex guards the map alone and is released before a board's own mutex
// is taken, so the two are never held together.
struct Boards {
    std::mutex mutex;
    std::map<long, std::shared_ptr<Board>> byStore;
};

// The store's board, made on first use.
std::shared_ptr<Board> boardIn(Boards& boards, long store) {
    // Held through the seeding as well, so two first requests for a store cannot each make a
    // board.
    std::lock_guard lock(boards.mutex);
    std::shared_ptr<Board>& board = boards.byStore[store];
    if (!board) {
        board = std::make_shared<Board>();
        board->store = store;
        board->today = demoToday();
        seedToday(*board);
    }
    return board;
}

// Both functions hold the shared pointer, so the boards live as long as any copy of the reader.
// Each locks the board while it reads.
DemoBoardReader readerOf(const std::shared_ptr<Boards>& boards) {
    DemoBoardReader reader;
    reader.pending = [boards](long store) {
        const std::shared_ptr<Board> board = boardIn(*boards, store);
        std::lock_guard lock(board->mutex);
        return pendingOf(*board);
    };
    reader.day = [boards](long store, QDate day) {
        const std::shared_ptr<Board> board = boardIn(*boards, store);
        std::lock_guard lock(board->mutex);
        if (!day.isValid())
            day = board->today;
        // A copy for either day, but its member pointers still lead into the board's team, which
        // `board` keeps alive here.
        const std::vector<Shift> shifts =
            day == board->today ? board->shifts : otherDay(*board, day);
        std::vector<DemoBoardShift> out;
        for (const Shift& s : shifts) {
            DemoBoardShift row;
            row.shiftId = s.id;
            row.userId = s.member->userId;
            row.userName = s.member->name;
            row.branchId = s.member->branch;
            row.day = s.day;
            row.extra = s.extra;
            row.statusKey = s.statusKey;
            row.startsAt = businessTime(s.day, s.member->start);
            row.endsAt = businessTime(s.day, s.member->end);
            row.clockIn = s.in;
            row.clockOut = s.out;
            row.lateMinutes = s.lateMinutes;
            out.push_back(row);
        }
        return out;
    };
    return reader;
}

} // namespace

// Each call makes boards of its own, and no route changes them: such a reader keeps showing the
// seeded day.
DemoBoardReader demoSeededBoards() {
    return readerOf(std::make_shared<Boards>());
}

DemoBoardReader installTeamAttendanceDemo(FakeService& service, DemoEmployeeLookup lookup) {
    auto boards = std::make_shared<Boards>();
    const auto boardFor = [boards](long store) { return boardIn(*boards, store); };
    // The board of the caller's store; none with the refusal to send.
    const auto boardOf =
        [lookup, boardFor](const RecordedRequest& request,
                           std::optional<FakeResponse>& refusal) -> std::shared_ptr<Board> {
        // The role check is passed in here, so all the routes below admit the same callers. On a
        // refusal the board is null and `refusal` is set; handlers test the board before they read
        // the refusal.
        const DemoCaller caller =
            demoCaller(lookup, request, &demoManagesStore, "This action is unauthorized.");
        if (caller.refusal) {
            refusal = caller.refusal;
            return nullptr;
        }
        return boardFor(caller.who->storeId);
    };

    service.on("GET", "/api/v1/admin/attendance/team", [boardOf](const RecordedRequest& request) {
        std::optional<FakeResponse> refusal;
        const std::shared_ptr<Board> board = boardOf(request, refusal);
        if (!board)
            return *refusal;
        // Held until the answer is built, since dayAnswer() reads the shifts and reviews.
        std::lock_guard lock(board->mutex);
        const std::string asked = demoQueryValue(request.query, "date");
        QDate day = asked.empty() ? board->today
                                  : QDate::fromString(QString::fromStdString(asked), Qt::ISODate);
        if (!day.isValid())
            return invalid("date", "The date is not a valid date.");
        // Exactly seven days ahead is still answered; past days have no limit.
        if (day > board->today.addDays(7))
            return invalid("date", "The date may be at most a week ahead.");
        const std::string branch = demoQueryValue(request.query, "branch_id");
        return FakeResponse::json(200,
                                  dayAnswer(*board, day, branch.empty() ? 0 : std::stol(branch)));
    });

    service.on(
        "POST", "/api/v1/admin/attendance/team/cancel-shift",
        [boardOf](const RecordedRequest& request) {
            std::optional<FakeResponse> refusal;
            const std::shared_ptr<Board> board = boardOf(request, refusal);
            if (!board)
                return *refusal;
            // With exceptions turned off, a malformed body gives a discarded value, which fails
            // the object test below like any other body that is no object.
            const Json body = Json::parse(request.body, nullptr, false);
            if (!body.is_object() || !body.contains("reason") || !body["reason"].is_string() ||
                QString::fromStdString(body["reason"].get<std::string>()).trimmed().size() < 5)
                return invalid("reason", "The reason must be at least 5 characters.");
            std::lock_guard lock(board->mutex);
            Shift* shift = findShift(*board, body);
            if (!shift)
                return FakeResponse::json(404, {{"message", "Shift not found for this day."}});
            // One punch of either kind is enough to refuse, so a shift under review for its
            // check-in cannot be cancelled either.
            if (shift->in || shift->out)
                return FakeResponse::json(
                    409, {{"message", "A shift with recorded punches cannot be cancelled."}});
            // Both fields are needed: the manual route goes by `state`, the labels and counts by
            // the status key.
            shift->state = "cancelled";
            setStatus(*shift, "cancelled");
            return FakeResponse::json(200, {{"status", "cancelled"}});
        });

    service.on(
        "POST", "/api/v1/admin/attendance/team/manual", [boardOf](const RecordedRequest& request) {
            std::optional<FakeResponse> refusal;
            const std::shared_ptr<Board> board = boardOf(request, refusal);
            if (!board)
                return *refusal;
            const Json body = Json::parse(request.body, nullptr, false);
            if (!body.is_object())
                return FakeResponse::json(422, {{"message", "The given data was invalid."}});
            const std::optional<QTime> in = clockOf(body, "clock_in");
            if (!in)
                return invalid("clock_in", "The clock in must be a time of day (HH:MM).");
            const std::optional<QTime> out = clockOf(body, "clock_out");
            // A missing clock-out is allowed and leaves the shift open; one that is present but
            // unreadable is refused rather than ignored.
            if (body.contains("clock_out") && !out)
                return invalid("clock_out", "The clock out must be a time of day (HH:MM).");
            if (!body.contains("reason") || !body["reason"].is_string() ||
                QString::fromStdString(body["reason"].get<std::string>()).size() < 5)
                return invalid("reason", "The reason must be at least 5 characters.");
            std::lock_guard lock(board->mutex);
            Shift* shift = findShift(*board, body);
            if (!shift)
                return FakeResponse::json(404, {{"message", "Shift not found for this day."}});
            if (shift->state == "cancelled")
                return FakeResponse::json(409, {{"message", "The shift was cancelled."}});
            // The entry replaces both punches: without a clock-out, a completed shift is open
            // again.
            shift->in = businessTime(shift->day, in->hour(), in->minute());
            shift->out.reset();
            if (out) {
                // In at 18:00 and out at 02:00 puts the end on the next day, eight hours later.
                // Equal times make a shift of 24 hours.
                QDateTime end = businessTime(shift->day, out->hour(), out->minute());
                if (end <= *shift->in)
                    end = end.addDays(1); // a shift that ends the next day
                shift->out = end;
            }
            // Whole minutes after the planned start, negative when early. Up to five count as on
            // time; beyond that the full number is kept: for a start at 08:00, 08:05 gives 0 and
            // 08:07 gives 7.
            const int late =
                int((shift->in->toSecsSinceEpoch() -
                     businessTime(shift->day, shift->member->start).toSecsSinceEpoch()) /
                    60);
            shift->lateMinutes = late > 5 ? late : 0;
            setStatus(*shift, out ? "completed" : shift->lateMinutes > 0 ? "late" : "present");
            // The entry settles the shift's pending reviews: the pending count falls, and a later
            // decision on one of them answers 404.
            shift->requests.clear();
            return FakeResponse::json(200, {{"status", "saved"}});
        });

    // Decisions on the board's own reviews; those of the approvals pages go on to its routes.
    for (long id = kFirstReviewId; id < kFirstReviewId + 8; ++id) {
        // The ids are registered for all stores alike; whether the caller's own board holds the
        // review is settled in the handler.
        service.on(
            "POST", "/api/v1/admin/approvals/attendance-request/" + std::to_string(id),
            [boardOf, id](const RecordedRequest& request) {
                std::optional<FakeResponse> refusal;
                const std::shared_ptr<Board> board = boardOf(request, refusal);
                if (!board)
                    return *refusal;
                const Json body = Json::parse(request.body, nullptr, false);
                const std::string decision = body.is_object() ? body.value("decision", "") : "";
                if (decision != "approve" && decision != "reject")
                    return invalid("decision", "The decision must be approve or reject.");
                std::lock_guard lock(board->mutex);
                // Reviews without a shift on the board are just removed: there is no status to
                // change. Returning right after the erase matters, as it invalidates the iterator.
                for (auto it = board->loose.begin(); it != board->loose.end(); ++it) {
                    if ((*it)["id"].get<long>() == id) {
                        board->loose.erase(it);
                        return FakeResponse::json(
                            200, {{"status", decision == "approve" ? "approved" : "rejected"}});
                    }
                }
                for (Shift& s : board->shifts) {
                    for (auto it = s.requests.begin(); it != s.requests.end(); ++it) {
                        if ((*it)["id"].get<long>() != id)
                            continue;
                        s.requests.erase(it);
                        // Rejecting withdraws the check-in, so the person counts as absent.
                        // Approving keeps it and takes the status from the late minutes: person
                        // 32, in at 14:02 with 0 late minutes, becomes present.
                        if (decision == "reject") {
                            s.in.reset();
                            setStatus(s, "absent");
                        } else {
                            setStatus(s, s.lateMinutes > 0 ? "late" : "present");
                        }
                        return FakeResponse::json(
                            200, {{"status", decision == "approve" ? "approved" : "rejected"}});
                    }
                }
                // Also the answer to a second decision on the same review, since the first one
                // removed it.
                return FakeResponse::json(404, {{"message", "This request is no longer pending."}});
            });
    }
    // The reader shares these boards with the routes above, so it sees their changes.
    return readerOf(boards);
}
