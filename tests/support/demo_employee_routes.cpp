/*
 * Answers the demo's employee calls from memory: the user's overview, profile change requests,
 * stored document pictures and account deletion with its administrators' queue. Each handler first
 * turns the request's bearer into an employee through the lookup it was given and refuses the call
 * if that fails. The overview is worked out anew per request from the store sources, plus the
 * profile requests posted so far. The two installers keep separate state, each behind its own
 * mutex and held by shared pointers in the handlers, so it lives as long as they do.
 */
#include "support/demo_employee_routes.h"

#include "support/demo_clock.h"
#include "support/demo_people.h"
#include "support/demo_route_shapes.h"

#include <QBuffer>
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Passed to demoCaller as the permission test of both administrator routes.
bool platformAdmin(const DemoEmployee& who) {
    return who.platformAdmin;
}

// Shared by the overview and profile-request handlers, which take the mutex before touching the
// map. Ids start at 500, clear of the fixed 401 that the overview adds to the same list.
struct ProfileRequests {
    std::mutex mutex;
    long nextId = 500;
    // Each list is newest first. With the store in the key, a request sent while one store is
    // current does not show under another.
    std::map<std::pair<long, long>, std::vector<Json>> byOwner; // (store, user)
};

// A shift of the board as the user's own overview tells it, in business clock times.
Json shift(const DemoBoardShift& s) {
    // The order of the tests decides the state: a cancellation wins over any clock times, and
    // clock-out is tested before clock-in because a finished shift has both. Testing clock-in
    // first would report it as "in_progress".
    const char* state = s.statusKey == "cancelled" ? "cancelled"
                        : s.clockOut               ? "completed"
                        : s.clockIn                ? "in_progress"
                                                   : "scheduled";
    // "status" is the same for every shift; what happened to the shift is told by "state".
    Json j = {{"id", s.shiftId},
              {"branch_name", demoBranchName(s.branchId)},
              {"work_date", s.day.toString(Qt::ISODate).toStdString()},
              {"status", "active"},
              {"state", state},
              {"starts_at", demoClockText(s.startsAt)},
              {"ends_at", demoClockText(s.endsAt)}};
    // The clock keys are left out, not sent as null, until the time exists.
    if (s.clockIn)
        j["clock_in"] = demoClockText(*s.clockIn);
    if (s.clockOut)
        j["clock_out"] = demoClockText(*s.clockOut);
    j["late_minutes"] = s.lateMinutes;
    return j;
}

// The user's shifts on their store's board of a day (invalid: the board's today).
Json shiftsOf(const DemoStoreSources& sources, const DemoEmployee& who, QDate day) {
    // Made an array explicitly, so a day without shifts is sent as [] and not as null.
    Json list = Json::array();
    if (who.storeId <= 0)
        return list;
    for (const DemoBoardShift& s : sources.boards.day(who.storeId, day))
        if (s.userId == who.userId)
            list.push_back(shift(s));
    return list;
}

// Builds the whole reply without locking, so the caller hands in its own copy of the submitted
// requests.
Json overviewFor(const DemoEmployee& who, const std::vector<Json>& submitted,
                 const DemoStoreSources& sources) {
    // Stays as the name when the current store is not among the user's stores.
    std::string storeName = "Kavlora";
    Json stores = Json::array();
    DemoStoreFigures totals;
    for (const auto& [id, name] : who.stores) {
        if (id == who.storeId)
            storeName = name;
        stores.push_back({{"id", id},
                          {"name", name},
                          {"slug", "store-" + std::to_string(id)},
                          {"role", who.role},
                          {"is_current", id == who.storeId}});
        // The totals add up all the user's stores, while the store_ counts further down cover the
        // current one alone. With 4 staff in the current store and 3 in another, total_employees
        // is 7 and store_employees_count is 4.
        const DemoStoreFigures figures = demoStoreFigures(sources, id);
        totals.staff += figures.staff;
        totals.shifts += figures.shifts;
        totals.onDuty += figures.onDuty;
    }
    const DemoStoreFigures store =
        who.storeId > 0 ? demoStoreFigures(sources, who.storeId) : DemoStoreFigures{};
    const bool manager = demoManagesStore(who);
    // The directory's record of the user, as it stands now; accounts outside the stores'
    // people (a test's own sign-in, the administrator) get a stand-in.
    std::optional<DemoStaffEntry> record;
    // The entry is copied into the optional, so it outlives the list it was found in.
    if (who.storeId > 0)
        for (const DemoStaffEntry& entry : sources.staff(who.storeId))
            if (entry.id == who.userId)
                record = entry;
    // Empty text turns into null here, and the erase loops below then drop the key from the reply.
    const auto text = [](const std::string& value) {
        return value.empty() ? Json(nullptr) : Json(value);
    };
    const Json phone = record ? text(record->phone) : Json("0790000001");
    const Json jobTitle =
        record ? text(record->jobTitle) : Json(manager ? "مدير المتجر" : "باريستا");
    const Json joined = record ? text(record->joinedAt) : Json("2025-03-01");
    // A recorded salary that tests false becomes null and is likewise left out.
    const Json salary = record ? (record->salary ? Json(record->salary) : Json(nullptr))
                               : Json(manager ? 1250000 : 750000);
    Json profileRequests = Json::array();
    long pending = 0;
    for (const Json& request : submitted) {
        profileRequests.push_back(request);
        // Every submitted request counts as pending, since nothing here changes its status. The
        // approved entry is added after the count: two submitted requests give pending_requests 2
        // and, with the approved one, three entries in the list.
        ++pending;
    }
    // The approved change that gave the user the phone they started the demo with.
    const DemoPerson* person = demoPerson(who.userId);
    // Three cases: a user outside the demo people takes the phone worked out above, a person with
    // a phone takes that one, and a person whose phone is empty gives null, which leaves the
    // approved entry out.
    const Json approvedPhone = !person ? phone : *person->phone ? Json(person->phone) : Json();
    if (!approvedPhone.is_null())
        profileRequests.push_back({{"id", 401},
                                   {"status", "approved"},
                                   {"phone", approvedPhone},
                                   {"review_note", "تمت المراجعة"},
                                   {"reviewed_at", demoIsoAt(-18, 13)},
                                   {"created_at", demoIsoAt(-19, 11)}});
    Json user = {{"id", who.userId},
                 {"name", who.name},
                 {"email", who.email},
                 {"role", who.role},
                 {"phone", phone},
                 {"job_title", jobTitle},
                 {"joined_at", joined},
                 {"salary", salary},
                 {"is_platform_admin", who.platformAdmin},
                 {"portrait_url", "/api/v1/employee/documents/portrait"}};
    // The keys were all set above, so indexing them adds nothing; those holding null are removed
    // and the client sees them as absent.
    for (const char* key : {"phone", "job_title", "joined_at", "salary"})
        if (user[key].is_null())
            user.erase(key);
    Json profile = {{"phone", phone},
                    {"job_title", jobTitle},
                    {"joined_at", joined},
                    {"has_portrait", true},
                    {"has_id_front", true},
                    {"has_id_back", false},
                    {"portrait_url", "/api/v1/employee/documents/portrait"},
                    {"id_front_url", "/api/v1/employee/documents/id_front"},
                    {"pending_requests", pending},
                    {"requests", profileRequests}};
    for (const char* key : {"phone", "job_title", "joined_at"})
        if (profile[key].is_null())
            profile.erase(key);
    // Goes back one day at a time, so yesterday's shifts come before those of the day before.
    Json recent = Json::array();
    for (int back = 1; back <= 2; ++back)
        for (const Json& s : shiftsOf(sources, who, demoToday().addDays(-back)))
            recent.push_back(s);
    // The single leave request is wrapped in Json::array to remain a list of one. The invalid
    // QDate asks for the board's own today.
    Json overview = {
        {"store", {{"id", who.storeId}, {"name", storeName}}},
        {"user", user},
        {"today_shifts", shiftsOf(sources, who, QDate())},
        {"recent_shifts", recent},
        {"requests", Json::array({{{"id", 301},
                                   {"kind", "leave"},
                                   {"reason", "موعد طبي"},
                                   {"status", "pending"},
                                   {"created_at", demoIsoAt(-4, 12)}}})},
        {"profile", profile},
        {"stores", stores},
        {"aggregated",
         {{"total_stores", long(who.stores.size())},
          {"total_employees", totals.staff},
          {"today_shifts_count", totals.shifts},
          {"pending_approvals_count", manager ? who.pendingApprovals.value_or(3) : 0},
          {"on_duty_count", totals.onDuty},
          {"store_employees_count", store.staff},
          {"store_today_shifts_count", store.shifts},
          {"store_on_duty_count", store.onDuty}}},
        {"can_view_menu_admin", manager || who.menuViewer},
        // The demo serves the export to the store owner and the administrator alone.
        {"can_export_attendance", who.platformAdmin || who.role == "owner" || who.role == "admin"},
        {"can_view_team_attendance", manager},
    };
    // Users who manage no store do not get these two keys at all, whereas pending_approvals_count
    // is sent to them as 0.
    if (manager) {
        overview["pending_attendance_reviews"] = who.pendingReviews.value_or(2);
        // The team board's count; without one handed in, the board's count at start.
        overview["pending_attendance_count"] = who.pendingAttendance.value_or(3);
    }
    return overview;
}

// The stored documents: a portrait and the front of an ID card, drawn once.
const std::map<std::string, std::string>& documentImages() {
    // A function-local static is initialised once even if several threads arrive together, and the
    // map is not changed afterwards, so the returned reference can be read without a lock.
    static const std::map<std::string, std::string> images = [] {
        std::map<std::string, std::string> out;
        for (const char* kind : {"portrait", "id_front"}) {
            const bool portrait = std::string(kind) == "portrait";
            QImage image(portrait ? 240 : 420, portrait ? 240 : 260, QImage::Format_ARGB32);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            QLinearGradient ground(0, 0, image.width(), image.height());
            ground.setColorAt(0, QColor::fromRgba(portrait ? 0xFFFBD38D : 0xFFBEE3F8));
            ground.setColorAt(1, QColor::fromRgba(portrait ? 0xFFDD6B20 : 0xFF2B6CB0));
            painter.fillRect(image.rect(), ground);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, 220));
            if (portrait) {
                // The head spans y 45 to 145. The shoulders are centred on the bottom edge at y
                // 240 with a vertical radius of 85, so only their upper half shows, from y 155
                // down.
                painter.drawEllipse(QPointF(120, 95), 50, 50);
                painter.drawEllipse(QPointF(120, 240), 95, 85);
            } else {
                painter.drawRoundedRect(QRectF(24, 40, 120, 150), 12, 12);
                // Four text bars, each 36 lower and 30 shorter than the last: y 60, 96, 132, 168
                // with widths 220, 190, 160, 130.
                for (int line = 0; line < 4; ++line)
                    painter.drawRoundedRect(QRectF(170, 60 + line * 36, 220 - line * 30, 14), 7, 7);
            }
            // Painting must be finished before the image is read for saving.
            painter.end();
            QByteArray bytes;
            QBuffer buffer(&bytes);
            // The buffer writes straight into bytes and has to be open for writing before the
            // image is saved to it.
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            out[kind] = bytes.toStdString();
        }
        return out;
    }();
    return images;
}

// One mutex covers both views, because a user's new request enters both together. New ids start at
// 120, above the seeded 101 to 107.
struct DeletionRequests {
    std::mutex mutex;
    long nextId = 120;
    std::map<long, Json> ownByUser; // user id: the user's own request as the user sees it
    std::vector<Json> queue;        // the administrators' view, oldest first
};

// A negative count gives a time already past.
std::string inDays(int days) {
    return demoNow().addDays(days).toString(Qt::ISODate).toStdString();
}

// Fills the queue before any handler can reach it, so no lock is needed here.
std::shared_ptr<DeletionRequests> seededDeletions() {
    auto state = std::make_shared<DeletionRequests>();
    const char* names[] = {"Hassan Ali",   "Noor Kareem", "Zainab Saad",
                           "Mustafa Adel", "Rana Fadhil", "Ali Jabbar"};
    long id = 101;
    // Gives ids 101 to 106, users 300 to 305 and due times 3, 7, 11, 15, 19 and 23 days ahead. It
    // leaves id at 107 for the erased account that follows.
    for (int i = 0; i < 6; ++i, ++id)
        state->queue.push_back({{"id", id},
                                {"user_id", 300 + i},
                                {"name", names[i]},
                                {"status", "pending"},
                                {"due_at", inDays(3 + i * 4)}});
    // Erased already: the service has cleared the account, the confirmation is due.
    state->queue.push_back({{"id", id},
                            {"user_id", nullptr},
                            {"name", nullptr},
                            {"status", "pending"},
                            {"due_at", inDays(-1)}});
    return state;
}

} // namespace

// lookup decides whether a call is served; account is asked only after lookup has failed, to
// choose between the two refusals. It may be empty, and then each refusal is a 401.
void installEmployeeDemo(FakeService& service, DemoEmployeeLookup lookup,
                         DemoEmployeeLookup account, DemoStoreSources given) {
    auto requests = std::make_shared<ProfileRequests>();
    const DemoStoreSources sources = demoSourcesOr(std::move(given));
    // A 401 ends the session in the client: a signed-in session without a store is refused
    // as the service refuses it, with 403.
    const auto refusal = [account](const RecordedRequest& request) {
        if (account && account(demoBearer(request)))
            return demoForbidden("No store is selected.");
        return demoUnauthenticated();
    };
    service.on("GET", "/api/v1/employee/overview",
               [lookup, requests, refusal, sources](const RecordedRequest& request) {
                   const std::optional<DemoEmployee> who = lookup(demoBearer(request));
                   if (!who)
                       return refusal(request);
                   std::vector<Json> submitted;
                   {
                       // Held only while the list is copied; the overview is built after it is
                       // released. Indexing makes an empty list for a user who has sent nothing.
                       std::lock_guard lock(requests->mutex);
                       submitted = requests->byOwner[{who->storeId, who->userId}];
                   }
                   return FakeResponse::json(200, overviewFor(*who, submitted, sources));
               });
    service.on("POST", "/api/v1/employee/profile-request",
               [lookup, requests, refusal](const RecordedRequest& request) {
                   const std::optional<DemoEmployee> who = lookup(demoBearer(request));
                   if (!who)
                       return refusal(request);
                   // Parsing with exceptions off turns malformed text into a discarded value,
                   // which is not an object and so gets the success false reply.
                   const Json body = Json::parse(request.body, nullptr, false);
                   if (!body.is_object() || body.empty())
                       return FakeResponse::json(200, {{"success", false}});
                   std::lock_guard lock(requests->mutex);
                   Json item = {{"id", requests->nextId++}, {"status", "pending"}};
                   // Only a text phone is carried over. A body with other fields alone is still
                   // recorded, as a pending request without a phone.
                   if (body.contains("phone") && body["phone"].is_string())
                       item["phone"] = body["phone"];
                   item["created_at"] = demoIso(demoNow());
                   // Put in front to keep newest first: after ids 500 and 501 the overview lists
                   // 501, 500, then the approved 401.
                   requests->byOwner[{who->storeId, who->userId}].insert(
                       requests->byOwner[{who->storeId, who->userId}].begin(), item);
                   return FakeResponse::json(200, {{"success", true}});
               });
    service.onPattern("GET", "/api/v1/employee/documents/(portrait|id_front)",
                      [lookup, refusal](const RecordedRequest& request) {
                          // The session is checked but the employee is not used: everyone signed
                          // in gets the same pictures.
                          if (!lookup(demoBearer(request)))
                              return refusal(request);
                          // The route pattern admits just the two kinds that the image map holds,
                          // so at() finds its key.
                          const std::string kind = request.path.substr(request.path.rfind('/') + 1);
                          FakeResponse image;
                          image.body = documentImages().at(kind);
                          image.contentType = "image/png";
                          return image;
                      });
}

// Serves the user's own request and the administrators' queue from one state, so a request posted
// by a user appears in the queue at once.
void installAccountDeletionDemo(FakeService& service, DemoEmployeeLookup lookup) {
    auto state = seededDeletions();
    // One handler serves both methods: GET returns before the body is looked at, and anything else
    // goes on to create a request.
    const auto own = [lookup, state](const RecordedRequest& request) {
        const std::optional<DemoEmployee> who = lookup(demoBearer(request));
        if (!who)
            return demoUnauthenticated();
        // Held from the search to the last write, so two posts at the same moment cannot both
        // create a request.
        std::lock_guard lock(state->mutex);
        const auto it = state->ownByUser.find(who->userId);
        if (request.method == "GET")
            return FakeResponse::json(200, it == state->ownByUser.end() ? Json{{"status", "none"}}
                                                                        : it->second);
        const Json body = Json::parse(request.body, nullptr, false);
        // The object test must come first, since value() throws on other types. A missing
        // "confirm" takes the empty default and is refused.
        if (!body.is_object() || body.value("confirm", std::string()) != "yes")
            return FakeResponse::json(422, {{"message", "Confirmation required."}});
        // Posting again changes nothing: it returns the first request with its original due time
        // and 200, where the first post got 201.
        if (it != state->ownByUser.end())
            return FakeResponse::json(200, it->second);
        // Worked out once, so the user and the administrators see the same due time.
        const std::string due = inDays(30);
        const Json mine = {{"status", "pending"}, {"due_at", due}};
        state->ownByUser[who->userId] = mine;
        // Added at the end, which keeps the queue oldest first.
        state->queue.push_back({{"id", state->nextId++},
                                {"user_id", who->userId},
                                {"name", who->name},
                                {"status", "pending"},
                                {"due_at", due}});
        return FakeResponse::json(201, mine);
    };
    service.on("GET", "/api/v1/employee/account-deletion", own);
    service.on("POST", "/api/v1/employee/account-deletion", own);

    service.on(
        "GET", "/api/v1/admin/account-deletions", [lookup, state](const RecordedRequest& request) {
            const DemoCaller caller =
                demoCaller(lookup, request, platformAdmin, "Platform administrators only.");
            // A refusal is a finished response and is returned before the queue is touched.
            if (caller.refusal)
                return *caller.refusal;
            const long page = demoPageOf(request);
            std::lock_guard lock(state->mutex);
            // The slice is taken from the size under the same lock as the reads below, so its
            // bounds still fit. The end index is exclusive.
            const DemoPageSlice slice = demoPageSlice(state->queue.size(), page, 5);
            Json items = Json::array();
            for (size_t i = slice.from; i < slice.to; ++i)
                items.push_back(state->queue[i]);
            return FakeResponse::json(
                200, {{"items", items}, {"current_page", page}, {"last_page", slice.lastPage}});
        });
    // At most nine digits are accepted, so the id fits a long even where that has 32 bits.
    service.onPattern(
        "POST", "/api/v1/admin/account-deletions/[0-9]{1,9}/complete",
        [lookup, state](const RecordedRequest& request) {
            const DemoCaller caller =
                demoCaller(lookup, request, platformAdmin, "Platform administrators only.");
            if (caller.refusal)
                return *caller.refusal;
            const std::string prefix = "/api/v1/admin/account-deletions/";
            // std::stol stops at the first character that is not a digit: "104/complete" gives
            // 104.
            const long id = std::stol(request.path.substr(prefix.size()));
            std::lock_guard lock(state->mutex);
            const auto it = std::find_if(state->queue.begin(), state->queue.end(),
                                         [id](const Json& item) { return item["id"] == id; });
            if (it == state->queue.end())
                return FakeResponse::json(404, {{"message", "Request not found."}});
            // Only a request whose account is already cleared, shown by a null user_id, can be
            // completed. Of the seeded ones, 107 succeeds while 101 gets 422.
            if (!(*it)["user_id"].is_null())
                return FakeResponse::json(422, {{"message", "The account is not erased yet."}});
            // Completed requests leave the queue, so completing the same id again gets 404. The
            // iterator is invalid from here on, and the reply uses the id parsed earlier.
            state->queue.erase(it);
            return FakeResponse::json(200, {{"status", "completed"}, {"id", id}});
        });
}
