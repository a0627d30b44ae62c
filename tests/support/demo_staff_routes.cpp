/*
 * Answers the staff directory, employee detail, approval and team shift endpoints of the fake
 * service from one in-memory StaffDemo that is seeded from the demo roster. installStaffDemo
 * creates that store, and the routes resolve the caller before they touch it; methods take the
 * mutex before they read or change shared data. The presence of deleted_at is what puts an
 * employee in the trash. An employee's days, schedules and requests are built on first use and
 * then kept, so a decision finds nothing before that. The returned reader sees the live data,
 * while demoSeededStaff reads the roster alone.
 */
#include "support/demo_staff_routes.h"

#include "support/demo_clock.h"
#include "support/demo_people.h"
#include "support/demo_route_shapes.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace {

// idOf and decide cut request paths at this prefix's length plus one slash, so they work only for
// routes built from it.
const std::string kStaff = "/api/v1/admin/staff";

std::string roleLabel(const std::string& key) {
    return demoRoleLabel(key);
}

// The last day that a new team shift runs to unless told otherwise.
std::string endOfNextYear() {
    // The year follows demoToday, so a demo day in 2026 gives 2027-12-31. schedulesOverview sends
    // the result as default_to.
    return QDate(demoToday().year() + 1, 12, 31).toString(Qt::ISODate).toStdString();
}

std::string lower(std::string text) {
    // The parameter is unsigned char because tolower is undefined for negative values, which the
    // bytes of non-ASCII UTF-8 text would be where char is signed. In the default C locale those
    // bytes pass through unchanged, so Arabic text is compared as it stands and only ASCII letters
    // lose their case.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// A small portrait: a head and shoulders on a coloured disc.
std::string portraitPng(QRgb colour) {
    QImage image(96, 96, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared first; the area outside the disc stays
    // transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(colour));
    painter.drawEllipse(0, 0, 96, 96);
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawEllipse(QPointF(48, 38), 17, 17);
    QPainterPath shoulders;
    // The ellipse is centred on the bottom edge, so only its upper half, from y 66 to 96, lands in
    // the image and reads as shoulders; the rest is clipped.
    shoulders.addEllipse(QPointF(48, 96), 32, 30);
    painter.drawPath(shoulders);
    // Painting must be finished before the image is read back for saving.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The copy goes by size rather than up to a terminator, so the zero bytes inside a PNG survive
    // in the string.
    return bytes.toStdString();
}

// The route handlers share one signature, the resolved caller and the request, so that
// installStaffDemo can register them through a single member pointer type. The caller is expected
// to have at least one store, which the manager check there ensures.
struct StaffDemo {
    // Guards the containers and id counters below. It is not recursive: personOf, find, listsOf
    // and detailOf therefore do not lock and must be called with it held, while entries and the
    // handlers take it themselves and must not be called from under it. The constructor needs no
    // lock, since nothing shares the object yet.
    std::mutex mutex;
    // Roster people come first, then created ones. Nobody is ever removed from here: deleting only
    // sets deleted_at, so a trashed employee still blocks a reuse of the email and can be
    // restored.
    std::vector<Json> employees;
    // Image bytes by employee and document type ("portrait", "id_front",
    // "id_back").
    std::map<std::pair<long, std::string>, std::string> documents;
    // Ids for employees added by create. The seeded review and request ids leave room for employee
    // ids up to 999 only, see seededLists.
    long nextId = 200;
    // Each employee's days, schedules and requests once first shown; punches, toggles and
    // decisions change them here.
    std::map<long, Json> lists;
    // Ids for schedules added to a single employee. toggle searches within one employee's list, so
    // an id has to be unique only there.
    long nextScheduleId = 5000;

    static Json member(long id, const char* name, const char* email, const char* role,
                       std::vector<long> stores, Json extra = Json::object()) {
        // The base record with the keys that other methods read without asking, such as active,
        // email and store_ids. A new key that is read through a const Json without a contains
        // check has to be set here as well.
        Json e = {{"id", id},
                  {"name", name},
                  {"email", email},
                  {"role", role},
                  {"role_label", roleLabel(role)},
                  {"active", true},
                  {"created_at", "2025-06-01T09:00:00Z"},
                  {"store_ids", stores}};
        // Extras are applied last and replace base values, which is how a roster person becomes
        // inactive although the base says active.
        for (auto& [key, value] : extra.items())
            e[key] = value;
        return e;
    }

    StaffDemo() {
        // Does two things at once: it stores the drawn image under the employee and returns the
        // address for portrait_url. Building the extras table below therefore also fills
        // documents.
        const auto portrait = [this](long id, QRgb colour) {
            documents[{id, "portrait"}] = portraitPng(colour);
            return documentUrl(id, "portrait");
        };
        // What the directory knows of the demo's people beyond their roster records.
        const std::map<long, Json> extras = {
            {13, {{"portrait_url", portrait(13, 0xFFF59E0B)}}},
            {31, {{"portrait_url", portrait(31, 0xFF8B5CF6)}}},
            {34, {{"portrait_url", portrait(34, 0xFF10B981)}}},
            {35, {{"commissary_scope", "food"}, {"commissary_actions", {"dispatch", "procure"}}}},
            {14,
             {{"commissary_scope", "all"},
              {"commissary_actions", {"dispatch", "procure", "items_manage"}}}},
            {37, {{"portrait_url", portrait(37, 0xFF06B6D4)}}},
        };
        // Turns each roster entry into a stored employee. Optional facts are added only when
        // present, because later code asks with contains whether a person has a job title or is in
        // the trash.
        for (const DemoPerson& person : demoPeople()) {
            Json extra = Json::object();
            // The roster's text fields are tested by their first character, so they must point to
            // a string, if only an empty one. trashedAt is different: there a null pointer means
            // not trashed.
            if (*person.jobTitle)
                extra["job_title"] = person.jobTitle;
            if (!person.active)
                extra["active"] = false;
            if (person.trashedAt)
                extra["deleted_at"] = person.trashedAt;
            if (*person.phone)
                extra["phone"] = person.phone;
            if (person.salary)
                extra["salary"] = person.salary;
            if (*person.joinedAt)
                extra["joined_at"] = person.joinedAt;
            // Merged after the roster fields, so an entry in extras wins over the roster for the
            // same key.
            if (const auto it = extras.find(person.id); it != extras.end())
                for (auto& [key, value] : it->second.items())
                    extra[key] = value;
            employees.push_back(
                member(person.id, person.name, person.email, person.role, person.stores, extra));
        }
        // definitions and nextDefinition are declared further down, yet they are ready here, since
        // all members are initialised before the constructor body runs.
        seedDefinitions();
    }

    // Team shift definitions by store; branches with their defaults.
    std::map<long, std::vector<Json>> definitions;
    // Shared by the seeds and createSchedules across the stores. The four seeded shifts take 500
    // to 503, so the first one created gets 504.
    long nextDefinition = 500;

    static Json branchesOf(long store) {
        // Store 2 has its own single branch and any other store id gets the two branches below.
        // The result is built from constants, so it can be called without the lock.
        if (store == 2)
            return Json::array({{{"id", 21},
                                 {"name", "فرع الكرادة"},
                                 {"default_start", "10:00"},
                                 {"default_end", "18:00"},
                                 {"grace_minutes", 10},
                                 {"early_minutes", 30},
                                 {"late_policy", "after_grace"}}});
        return Json::array({{{"id", 1},
                             {"name", "الفرع الرئيسي"},
                             {"default_start", "09:00"},
                             {"default_end", "17:00"},
                             {"grace_minutes", 10},
                             {"early_minutes", 30},
                             {"late_policy", "after_grace"}},
                            {{"id", 2},
                             {"name", "فرع المنصور"},
                             {"default_start", "14:00"},
                             {"default_end", "23:00"},
                             {"grace_minutes", 15},
                             {"early_minutes", 20},
                             {"late_policy", "from_start"}}});
    }

    void seedDefinitions() {
        // Builds one definition and draws the next id as it goes. The keys are the stored names,
        // which differ from those in a request body; copyShift maps between the two.
        const auto def = [this](long user, long branch, const std::string& from,
                                const std::string& to, Json days, const char* start,
                                const char* end, const char* state, Json extra = Json::object()) {
            Json d = {{"id", nextDefinition++},
                      {"user_id", user},
                      {"branch_id", branch},
                      {"date_from", from},
                      {"date_to", to},
                      {"days", days},
                      {"start_time", start},
                      {"end_time", end},
                      {"grace_minutes", 10},
                      {"early_minutes", 30},
                      {"late_policy", "after_grace"},
                      {"state", state}};
            // Replaces defaults such as the 10 minutes of grace, or adds keys that only some
            // definitions have, such as effective_from.
            for (auto& [key, value] : extra.items())
                d[key] = value;
            return d;
        };
        // List elements are evaluated in order, so these get ids 500, 501 and 502. They cover an
        // ordinary day shift, a shift on all seven days with its own late rule, and a cancelled
        // night shift that runs past midnight. Dates are offsets from the demo's day, so the data
        // does not age.
        definitions[1] = {
            def(11, 1, demoDay(-352), demoDay(12), {0, 1, 2, 3, 4}, "08:00", "16:00", "active"),
            def(32, 2, demoDay(-293), demoDay(71), {0, 1, 2, 3, 4, 5, 6}, "14:00", "23:00",
                "active", {{"grace_minutes", 15}, {"late_policy", "from_start"}}),
            def(33, 1, demoDay(-201), demoDay(12), {5, 6}, "22:00", "06:00", "cancelled",
                {{"effective_from", demoDay(1)}}),
        };
        definitions[2] = {
            def(36, 21, demoDay(-321), demoDay(12), {0, 2, 4}, "10:00", "18:00", "active")};
    }

    // The store the session works in: its own, else its first membership.
    static long storeOf(const DemoEmployee& who) {
        // A storeId of zero or less counts as not set. The result 0 would mean no store at all,
        // which the manager check turns away before a handler runs.
        if (who.storeId > 0)
            return who.storeId;
        return who.stores.empty() ? 0 : who.stores.front().first;
    }

    Json personOf(long id) const {
        // Returns a copy, or a null Json for an unknown id, so callers test is_object before
        // reading keys. Trashed employees are found too, which keeps the name on a shift whose
        // holder was deleted.
        for (const Json& e : employees)
            if (e["id"] == id)
                return e;
        return Json();
    }

    FakeResponse schedulesOverview(const DemoEmployee& who, const RecordedRequest&) {
        const long store = storeOf(who);
        std::lock_guard lock(mutex);
        // These are the branches offered now. A shift on a branch that is not among them is still
        // listed, with a dash for the branch name.
        const Json branches = branchesOf(store);
        std::map<long, std::string> branchNames;
        for (const Json& b : branches)
            branchNames[b["id"].get<long>()] = b["name"].get<std::string>();
        // Two sets, because a shift in any state counts as scheduled while only an active one
        // counts for has_active_schedule. Employee 33 starts with just a cancelled shift: absent
        // from the unscheduled list, but eligible with has_active_schedule false.
        std::set<long> scheduled;
        std::set<long> activeScheduled;
        Json schedules = Json::array();
        long active = 0;
        // Indexing creates an empty list for a store without shifts, so such a store gives an
        // empty board rather than an error. Each definition is copied before names are added, so
        // the stored one keeps only ids.
        for (const Json& d : definitions[store]) {
            Json out = d;
            // An employee that cannot be found leaves a dash as the name and null as the job title
            // instead of dropping the row.
            const Json e = personOf(d["user_id"].get<long>());
            out["user_name"] = e.is_object() ? e["name"] : Json("—");
            out["job_title"] = e.is_object() && e.contains("job_title") ? e["job_title"] : Json();
            const auto b = branchNames.find(d["branch_id"].get<long>());
            out["branch_name"] = b == branchNames.end() ? "—" : b->second;
            schedules.push_back(out);
            scheduled.insert(d["user_id"].get<long>());
            if (d["state"] == "active") {
                ++active;
                activeScheduled.insert(d["user_id"].get<long>());
            }
        }
        Json unscheduled = Json::array();
        Json eligible = Json::array();
        for (const Json& e : employees) {
            // Trashed and inactive people cannot be given a shift, so they are in neither list,
            // though an existing shift of theirs stays among the schedules.
            if (!inStores(e, {store}) || e.contains("deleted_at") || e["active"] != true)
                continue;
            const long id = e["id"].get<long>();
            Json person = {{"id", id},
                           {"name", e["name"]},
                           {"email", e["email"]},
                           {"role", e["role"]},
                           {"role_label", e["role_label"]},
                           {"job_title", e.contains("job_title") ? e["job_title"] : Json()},
                           {"has_active_schedule", activeScheduled.count(id) > 0}};
            eligible.push_back(person);
            if (!scheduled.count(id))
                unscheduled.push_back(person);
        }
        return FakeResponse::json(200, {{"today", demoDay()},
                                        {"default_to", endOfNextYear()},
                                        {"can_manage", true},
                                        {"branches", branches},
                                        {"schedules", schedules},
                                        {"unscheduled_employees", unscheduled},
                                        {"eligible_employees", eligible},
                                        {"counts",
                                         {{"schedules", long(schedules.size())},
                                          {"active_schedules", active},
                                          {"unscheduled", long(unscheduled.size())}}}});
    }

    // A body's shift fields, or the refusal.
    static std::optional<FakeResponse> checkShift(const Json& body, const Json& branches) {
        // Stays false when branch_id is missing, is not an integer or belongs to another store, so
        // the three cases share one refusal. An empty optional at the end means the shift may be
        // stored.
        bool branchKnown = false;
        if (body.contains("branch_id") && body["branch_id"].is_number_integer())
            for (const Json& b : branches)
                branchKnown = branchKnown || b["id"] == body["branch_id"];
        if (!branchKnown)
            return FakeResponse::json(
                422, {{"message", "The selected branch is invalid."},
                      {"errors", {{"branch_id", {"The selected branch is invalid."}}}}});
        if (!body.contains("days") || !body["days"].is_array() || body["days"].empty())
            return FakeResponse::json(422, {{"message", "Pick at least one work day."}});
        return std::nullopt;
    }

    static void copyShift(const Json& body, Json& d) {
        // Maps request names to stored names, so from becomes date_from and start becomes
        // start_time. A key missing from the body leaves the stored value alone, which lets an
        // update send only part of a shift. user_id is not in the table, so an edit cannot hand a
        // shift to another employee.
        static const std::pair<const char*, const char*> keys[] = {
            {"branch_id", "branch_id"},
            {"from", "date_from"},
            {"to", "date_to"},
            {"days", "days"},
            {"start", "start_time"},
            {"end", "end_time"},
            {"grace_minutes", "grace_minutes"},
            {"early_minutes", "early_minutes"},
            {"late_policy", "late_policy"},
            {"state", "state"}};
        for (const auto& [from, to] : keys)
            if (body.contains(from))
                d[to] = body[from];
    }

    FakeResponse createSchedules(const DemoEmployee& who, const RecordedRequest& r) {
        const long store = storeOf(who);
        const Json body = r.json();
        if (!body.is_object() || !body.contains("user_ids") || !body["user_ids"].is_array() ||
            body["user_ids"].empty())
            return FakeResponse::json(422, {{"message", "Select at least one employee."}});
        // Runs before the lock is taken, since it looks only at the body and at constant branch
        // data.
        if (auto refusal = checkShift(body, branchesOf(store)))
            return *refusal;
        std::lock_guard lock(mutex);
        Json created = Json::array();
        // The whole list is checked before anything is created, so a request succeeds or fails as
        // one. With user_ids [11, 999] and no employee 999, the answer is 422 and 11 gets no shift
        // either. An unknown id is given an empty store list because inStores needs store_ids to
        // exist.
        for (const Json& id : body["user_ids"]) {
            if (!id.is_number_integer() ||
                !inStores(personOf(id.get<long>()).is_object() ? personOf(id.get<long>())
                                                               : Json{{"store_ids", Json::array()}},
                          {store}))
                return FakeResponse::json(422, {{"message", "An employee is not in this store."}});
        }
        // Each entry gets its own definition and id, so an id that appears twice in the list gets
        // two shifts.
        for (const Json& id : body["user_ids"]) {
            Json d = {{"id", nextDefinition++}, {"user_id", id}};
            copyShift(body, d);
            definitions[store].push_back(d);
            created.push_back(d["id"]);
        }
        return FakeResponse::json(201, {{"message", "Created."}, {"ids", created}});
    }

    FakeResponse updateSchedule(const DemoEmployee& who, const RecordedRequest& r) {
        const long store = storeOf(who);
        // The id is whatever follows the last slash: a path ending in /staff-schedules/501 gives
        // 501.
        const long id = std::atol(r.path.substr(r.path.rfind('/') + 1).c_str());
        const Json body = r.json();
        if (!body.is_object())
            return FakeResponse::json(422, {{"message", "Invalid body."}});
        std::lock_guard lock(mutex);
        // Only the definitions of the caller's current store are searched, so an id from another
        // store ends in the 404 below.
        for (Json& d : definitions[store]) {
            if (d["id"] != id)
                continue;
            // A branch no longer offered may stay as it is.
            if (body.value("branch_id", Json()) != d["branch_id"])
                if (auto refusal = checkShift(body, branchesOf(store)))
                    return *refusal;
            // From here on nothing can be refused, so a rejected update leaves the definition as
            // it was. A body without branch_id does not get this far: it reads as null, differs
            // from the stored branch and is refused by checkShift.
            copyShift(body, d);
            // Only a date after today is kept; today, a past date or no date removes the key,
            // meaning nothing is waiting to take effect. The dates are compared as text, which
            // gives date order only for the fixed-width year-month-day form. With today
            // 2026-03-10, 2026-03-11 stays and 2026-03-10 is dropped.
            if (body.contains("effective_from") && body["effective_from"].is_string() &&
                body["effective_from"].get<std::string>() > demoDay())
                d["effective_from"] = body["effective_from"];
            else
                d.erase("effective_from");
            return FakeResponse::json(200, {{"message", "Updated."}});
        }
        return FakeResponse::json(404, {{"message", "Schedule not found."}});
    }

    static std::string documentUrl(long id, const std::string& type) {
        // The address depends on the employee and type alone and ends in .png even for a stored
        // JPEG; the route that serves it sets the content type from the bytes.
        return "/api/v1/demo/staff/" + std::to_string(id) + "/" + type + ".png";
    }

    std::vector<DemoStaffEntry> entries(long store) {
        // Takes the lock itself and returns plain values, so the reader's callers hold nothing
        // that points into the shared data. Inactive people are included with their flag, trashed
        // ones are left out.
        std::lock_guard lock(mutex);
        std::vector<DemoStaffEntry> out;
        for (const Json& e : employees)
            if (inStores(e, {store}) && !e.contains("deleted_at"))
                out.push_back({e["id"].get<long>(), e["name"].get<std::string>(),
                               e.value("active", true), e.value("phone", ""),
                               e.value("job_title", ""), e.value("joined_at", ""),
                               e.value("salary", 0L)});
        return out;
    }

    static bool inStores(const Json& e, const std::set<long>& stores) {
        // True as soon as one store is shared; an empty scope or an empty store list gives false.
        // The key store_ids must exist, since reading a missing key of a const Json is undefined.
        for (const Json& id : e["store_ids"])
            if (stores.count(id.get<long>()))
                return true;
        return false;
    }

    // An employee as the directory sends it: the stores by name, no internal
    // keys.
    static Json wire(const Json& e, const std::map<long, std::string>& names) {
        // Works on a copy, so the stored employee keeps its store_ids. The loop below reads them
        // from the original because the copy has already lost them.
        Json out = e;
        out.erase("store_ids");
        Json stores = Json::array();
        for (const Json& id : e["store_ids"]) {
            // The names are those of the caller's stores. An employee may also belong to a store
            // the caller does not have, which is then sent under the plain name Store.
            const auto it = names.find(id.get<long>());
            stores.push_back(
                {{"id", id}, {"name", it == names.end() ? "Store" : it->second}, {"active", true}});
        }
        out["stores"] = stores;
        return out;
    }

    FakeResponse list(const DemoEmployee& who, const RecordedRequest& request) {
        std::map<long, std::string> names(who.stores.begin(), who.stores.end());
        std::set<long> scope;
        const std::string cafe = demoQueryValue(request.query, "cafe_id");
        // With a cafe_id the list covers that store, which must be one of the caller's; without
        // one it covers all of the caller's stores. Text that is not a number converts to 0, so it
        // is refused like any other id the caller does not have.
        if (!cafe.empty()) {
            const long id = std::atol(cafe.c_str());
            if (!names.count(id))
                return FakeResponse::json(403, {{"message", "Store not available."}});
            scope.insert(id);
        } else {
            for (const auto& [id, name] : names)
                scope.insert(id);
        }
        const bool trash = demoQueryValue(request.query, "status") == "trashed";
        const std::string search = lower(demoQueryValue(request.query, "search"));
        Json list = Json::array();
        // Counted for the whole scope before the status and search filters, so the figures stay
        // the same while the user searches. With three active, one inactive and two trashed
        // people, total is 4 and trashed is 2.
        long total = 0, trashed = 0, active = 0, inactive = 0;
        std::lock_guard lock(mutex);
        for (const Json& e : employees) {
            if (!inStores(e, scope))
                continue;
            const bool inTrash = e.contains("deleted_at");
            if (inTrash) {
                ++trashed;
            } else {
                ++total;
                (e.value("active", true) ? active : inactive)++;
            }
            // Trash and directory are two separate views: a person shows up in exactly one of
            // them.
            if (inTrash != trash)
                continue;
            // One matching field is enough, and any part of it may match. Optional fields are
            // asked for with contains first, as an employee may have no phone or job title.
            if (!search.empty()) {
                bool hit = false;
                for (const char* key : {"name", "email", "phone", "job_title"})
                    if (e.contains(key) &&
                        lower(e[key].get<std::string>()).find(search) != std::string::npos)
                        hit = true;
                if (!hit)
                    continue;
            }
            list.push_back(wire(e, names));
        }
        Json stores = Json::array();
        for (const auto& [id, name] : names)
            stores.push_back({{"id", id}, {"name", name}, {"slug", "store-" + std::to_string(id)}});
        Json roles = Json::array();
        for (const DemoRole& role : demoRoles())
            roles.push_back({{"key", role.key}, {"name", role.name}});
        return FakeResponse::json(200, {{"stores", stores},
                                        {"roles", roles},
                                        {"counts",
                                         {{"total", total},
                                          {"trashed", trashed},
                                          {"active", active},
                                          {"inactive", inactive},
                                          {"platform_admins", 0}}},
                                        {"employees", list}});
    }

    FakeResponse create(const DemoEmployee& who, const RecordedRequest& request) {
        // The last argument turns exceptions off: broken JSON gives a discarded value, which is
        // not an object and so gets the same 422 as an array or a bare number.
        const Json body = Json::parse(request.body, nullptr, false);
        if (!body.is_object())
            return FakeResponse::json(422, {{"message", "The request is invalid."}});
        // Problems are gathered by field and sent together, so that a form can mark every wrong
        // field after one attempt.
        Json errors = Json::object();
        // A missing key and a value that is not text both read as empty, so the checks below need
        // not tell them apart.
        const auto text = [&](const char* key) {
            return body.contains(key) && body[key].is_string() ? body[key].get<std::string>()
                                                               : std::string();
        };
        if (text("name").empty())
            errors["name"] = {"The name field is required."};
        if (text("email").find('@') == std::string::npos)
            errors["email"] = {"The email must be a valid email address."};
        if (text("password").size() < 8)
            errors["password"] = {"The password must be at least 8 characters."};
        std::vector<long> stores;
        // Entries that are not integers are skipped, so [1, "x"] counts as store 1 alone. One
        // store the caller does not have refuses the whole request, unlike update, which drops
        // such ids.
        if (body.contains("cafe_ids") && body["cafe_ids"].is_array())
            for (const Json& id : body["cafe_ids"])
                if (id.is_number_integer())
                    stores.push_back(id.get<long>());
        std::map<long, std::string> names(who.stores.begin(), who.stores.end());
        if (stores.empty() ||
            std::any_of(stores.begin(), stores.end(), [&](long id) { return !names.count(id); }))
            errors["cafe_ids"] = {"The selected stores are not available."};
        // Held from the email check to the insertion, so two requests with the same address at the
        // same time cannot both pass. The comparison ignores ASCII case and covers the trash and
        // other stores.
        std::lock_guard lock(mutex);
        for (const Json& e : employees)
            if (lower(e["email"].get<std::string>()) == lower(text("email")))
                errors["email"] = {"The email has already been taken."};
        if (!errors.empty())
            return FakeResponse::json(
                422, {{"message", "The given data was invalid."}, {"errors", errors}});
        const std::string role = text("role").empty() ? "staff" : text("role");
        // Reached only after all the checks, so a refused request uses up no id. The empty name
        // and email and the fixed created_at of the base record are overwritten right after.
        Json e = member(nextId++, "", "", role.c_str(), stores);
        e["name"] = text("name");
        e["email"] = text("email");
        e["created_at"] = demoIso(demoNow());
        for (const char* key : {"phone", "job_title", "commissary_scope"})
            if (!text(key).empty())
                e[key] = text(key);
        if (body.contains("commissary_actions") && body["commissary_actions"].is_array())
            e["commissary_actions"] = body["commissary_actions"];
        if (body.contains("salary") && body["salary"].is_number_integer())
            e["salary"] = body["salary"];
        // This may move the vector's elements, so a pointer from find is good only as long as the
        // lock it was found under is held.
        employees.push_back(e);
        return FakeResponse::json(201, {{"employee", wire(e, names)}});
    }

    // The employee of `id` within the manager's stores, or none.
    Json* find(const DemoEmployee& who, long id) {
        // An employee outside the caller's stores looks the same as one that does not exist, so
        // handlers answer 404 for both. Trashed employees are found as well.
        std::set<long> scope;
        for (const auto& [storeId, name] : who.stores)
            scope.insert(storeId);
        for (Json& e : employees)
            if (e["id"] == id && inStores(e, scope))
                return &e;
        return nullptr;
    }

    static long idOf(const RecordedRequest& request) {
        // Takes the first segment after the prefix: /api/v1/admin/staff/13/schedules/131/toggle
        // leaves 13/schedules/131/toggle and gives 13. Without a further slash the whole rest is
        // used.
        const std::string rest = request.path.substr(kStaff.size() + 1);
        return std::atol(rest.substr(0, rest.find('/')).c_str());
    }

    // A believable start: a week of days (two held for location reviews), the weekly
    // schedules, two shift and leave requests and a phone change. Review and request ids
    // start with 9 so that the approvals routes can tell them from the approvals center's.
    // The branch an employee works at: their shift's on the board, else the first of their
    // first store.
    static long homeBranch(const Json& e) {
        // A roster person with a branch set uses it. Anyone else, such as an employee added
        // through create, falls back to their first store, with store 1 for an empty list and
        // branch 1 if the store has no branch.
        if (const DemoPerson* person = demoPerson(e["id"].get<long>()); person && person->branch)
            return person->branch;
        const long store = e["store_ids"].empty() ? 1 : e["store_ids"][0].get<long>();
        for (const DemoBranch& b : demoBranches())
            if (b.store == store)
                return b.id;
        return 1;
    }

    static Json seededLists(const Json& e) {
        // Ids are computed from the employee's id, so they differ between employees without a
        // counter. Employee 13 gets days 1301 to 1306, schedules 131 and 132, reviews 900131 and
        // 900133, requests 910137 and 910136 and phone change 920138. The route patterns expect
        // 90, 91 or 92 and four more digits, which holds for employee ids up to 999.
        const long id = e["id"].get<long>();
        const long branchId = homeBranch(e);
        const std::string branch = demoBranchName(branchId);
        Json attendance = Json::array();
        // Goes from yesterday back, so the newest day is first. Day 2 is late by 12 minutes and
        // day 4 is an absence; the others are ordinary.
        for (int back = 1; back <= 6; ++back) {
            Json day = {{"id", id * 100 + back},
                        {"work_date", demoDay(-back)},
                        {"branch_name", branch},
                        {"status", back == 4 ? "غياب" : (back == 2 ? "تأخير" : "حاضر")},
                        {"late_minutes", back == 2 ? 12 : 0}};
            // An absence has no times at all, and yesterday has no clock_out, so the view gets
            // both a day without punches and one still open.
            if (back != 4) {
                day["clock_in"] = back == 2 ? "08:12" : "07:58";
                if (back != 1)
                    day["clock_out"] = "16:03";
            }
            if (back == 1 || back == 3) {
                // The clock-in of that day, taken 240 m and more from the branch (radius 100 m).
                const std::string date = day["work_date"].get<std::string>();
                const int radius = 100;
                // Gives 241 and 243 metres on the two days, both beyond the radius of 100, so
                // outside_radius comes out true.
                const int distance = 240 + back;
                day["location_reviews"] = Json::array({{{"id", 900000 + id * 10 + back},
                                                        {"user_id", id},
                                                        {"user_name", e["name"]},
                                                        {"shift_id", id * 100 + back},
                                                        {"kind", "location"},
                                                        {"kind_label", "مراجعة موقع"},
                                                        {"status", "pending"},
                                                        {"work_date", date},
                                                        {"branch_name", branch},
                                                        {"branch_radius_m", radius},
                                                        {"device_enrolled", true},
                                                        {"action", "in"},
                                                        {"occurred_at", date + "T07:58:00+03:00"},
                                                        {"location_status", "available"},
                                                        {"latitude", 33.3047},
                                                        {"longitude", 44.4189},
                                                        {"location_accuracy", 11.0},
                                                        {"location_distance_m", distance},
                                                        {"outside_radius", distance > radius},
                                                        {"reason", "البصمة خارج نطاق الفرع"},
                                                        {"created_at", date + "T07:58:00+03:00"}}});
            }
            attendance.push_back(day);
        }
        Json schedules = Json::array({{{"id", id * 10 + 1},
                                       {"branch_id", branchId},
                                       {"branch_name", branch},
                                       {"start_time", "08:00"},
                                       {"end_time", "16:00"},
                                       {"days", {0, 1, 2, 3, 4}},
                                       {"grace_minutes", 15},
                                       {"state", "active"}},
                                      {{"id", id * 10 + 2},
                                       {"branch_id", branchId},
                                       {"branch_name", branch},
                                       {"start_time", "18:00"},
                                       {"end_time", "02:00"},
                                       {"days", {5}},
                                       {"grace_minutes", 10},
                                       {"state", "paused"}}});
        // The last digits 7 and 6 keep the two apart within the ten ids each employee has. Only
        // the first is pending; a decision on the second is answered with 409.
        Json requests = Json::array({{{"id", 910000 + id * 10 + 7},
                                      {"kind", "إجازة"},
                                      {"reason", "موعد طبي"},
                                      {"status", "pending"},
                                      {"created_at", demoIsoAt(-4, 12)}},
                                     {{"id", 910000 + id * 10 + 6},
                                      {"kind", "تبديل وردية"},
                                      {"reason", "ظرف عائلي"},
                                      {"status", "approved"},
                                      {"created_at", demoIsoAt(-9, 12)}}});
        Json profileRequests = Json::array({{{"id", 920000 + id * 10 + 8},
                                             {"status", "pending"},
                                             {"phone", "0790 000 " + std::to_string(1000 + id)},
                                             {"created_at", demoIsoAt(-3, 13)}}});
        return {{"attendance", attendance},
                {"schedules", schedules},
                {"requests", requests},
                {"profile_requests", profileRequests}};
    }

    Json& listsOf(const Json& e) {
        const long id = e["id"].get<long>();
        // Builds the lists the first time an employee is asked for and returns the stored ones
        // afterwards, so changes persist. The reference stays valid when others are added, because
        // a std::map does not move its elements.
        auto it = lists.find(id);
        if (it == lists.end())
            it = lists.emplace(id, seededLists(e)).first;
        return it->second;
    }

    // The branches of the employee's stores.
    static Json branchesOfEmployee(const Json& e) {
        Json branches = Json::array();
        // Goes by the employee's stores, not the caller's, so it may differ from the stores
        // offered next to it.
        for (const DemoBranch& b : demoBranches())
            if (inStores(e, {b.store}))
                branches.push_back({{"id", b.id}, {"name", b.name}});
        return branches;
    }

    Json detailOf(const Json& e, const std::map<long, std::string>& names) {
        // May seed the lists, which is why this method is not const and needs the lock even for a
        // plain GET. seededLists sets all four keys, so they can be read without a check.
        const Json& kept = listsOf(e);
        const Json& attendance = kept["attendance"];
        const Json& schedules = kept["schedules"];
        const Json& requests = kept["requests"];
        const Json& profileRequests = kept["profile_requests"];
        Json roles = Json::array();
        for (const DemoRole& role : demoRoles())
            roles.push_back({{"key", role.key}, {"name", role.name}});
        // The stores the caller may assign, not those the employee is in; these are inside the
        // employee object.
        Json stores = Json::array();
        for (const auto& [storeId, name] : names)
            stores.push_back({{"id", storeId}, {"name", name}});
        return {{"employee", wire(e, names)},
                {"attendance", attendance},
                {"schedules", schedules},
                {"requests", requests},
                {"profile_requests", profileRequests},
                {"available_roles", roles},
                {"available_stores", stores},
                {"available_branches", branchesOfEmployee(e)}};
    }

    FakeResponse detail(const DemoEmployee& who, const RecordedRequest& request) {
        std::map<long, std::string> names(who.stores.begin(), who.stores.end());
        std::lock_guard lock(mutex);
        // The pointer leads into the shared vector; the response is built from it before the lock
        // is released.
        const Json* e = find(who, idOf(request));
        if (!e)
            return FakeResponse::json(404, {{"message", "Employee not found."}});
        return FakeResponse::json(200, detailOf(*e, names));
    }

    FakeResponse update(const DemoEmployee& who, const RecordedRequest& request) {
        const Json body = Json::parse(request.body, nullptr, false);
        if (!body.is_object())
            return FakeResponse::json(422, {{"message", "The request is invalid."}});
        std::map<long, std::string> names(who.stores.begin(), who.stores.end());
        std::lock_guard lock(mutex);
        Json* e = find(who, idOf(request));
        if (!e)
            return FakeResponse::json(404, {{"message", "Employee not found."}});
        // Name and email are required in each update, and both are checked before the first write,
        // so a refusal changes nothing.
        for (const char* key : {"name", "email"})
            if (!body.contains(key) || !body[key].is_string() ||
                body[key].get<std::string>().empty())
                return FakeResponse::json(422, {{"message", "The given data was invalid."},
                                                {"errors", {{key, {"This field is required."}}}}});
        // Keys that are missing or not text are ignored. An empty string is written, which is how
        // a phone or job title can be cleared.
        for (const char* key : {"name", "email", "role", "phone", "job_title", "joined_at", "notes",
                                "commissary_scope"})
            if (body.contains(key) && body[key].is_string())
                (*e)[key] = body[key];
        // The label is stored beside the role, so it has to be renewed with it or the directory
        // would show the old one.
        if (body.contains("role") && body["role"].is_string())
            (*e)["role_label"] = roleLabel(body["role"].get<std::string>());
        if (body.contains("active") && body["active"].is_boolean())
            (*e)["active"] = body["active"];
        if (body.contains("salary") && body["salary"].is_number_integer())
            (*e)["salary"] = body["salary"];
        if (body.contains("commissary_actions") && body["commissary_actions"].is_array())
            (*e)["commissary_actions"] = body["commissary_actions"];
        if (body.contains("store_ids") && body["store_ids"].is_array()) {
            std::vector<long> ids;
            // Ids outside the caller's stores are dropped, and if none is left the old list stays,
            // so an employee cannot end up without a store. For a caller with stores 1 and 2, [2,
            // 9] is stored as [2] and [9] changes nothing.
            for (const Json& id : body["store_ids"])
                if (id.is_number_integer() && names.count(id.get<long>()))
                    ids.push_back(id.get<long>());
            if (!ids.empty())
                (*e)["store_ids"] = ids;
        }
        // Answers with the full detail in the form a GET gives, so the client can show the result
        // without asking again.
        return FakeResponse::json(200, detailOf(*e, names));
    }

    FakeResponse upload(const DemoEmployee& who, const RecordedRequest& request) {
        const Json body = Json::parse(request.body, nullptr, false);
        const std::string type = body.is_object() ? body.value("type", "") : "";
        // Also turns away a body that is not an object, since its type reads as empty. The
        // body.value call below relies on that, because it throws for anything but an object.
        if (type != "portrait" && type != "id_front" && type != "id_back")
            return FakeResponse::json(422, {{"message", "The selected type is invalid."}});
        // With this option a malformed text gives an empty array instead of a partly decoded one,
        // so the test below catches it. Decoding happens before the lock, which keeps slow image
        // work out of it.
        const QByteArray bytes =
            QByteArray::fromBase64(QByteArray::fromStdString(body.value("image", "")),
                                   QByteArray::AbortOnBase64DecodingErrors);
        if (bytes.isEmpty() || QImage::fromData(bytes).isNull())
            return FakeResponse::json(422, {{"message", "The image could not be read."}});
        std::lock_guard lock(mutex);
        Json* e = find(who, idOf(request));
        if (!e)
            return FakeResponse::json(404, {{"message", "Employee not found."}});
        const long id = (*e)["id"].get<long>();
        // The uploaded bytes are kept as they came, without conversion to PNG. A second upload of
        // the same type replaces the first.
        documents[{id, type}] = bytes.toStdString();
        // A replacement keeps its address.
        (*e)[type + "_url"] = documentUrl(id, type);
        (*e)["has_" + type] = true;
        return FakeResponse::json(200, {{"url", documentUrl(id, type)}});
    }

    static FakeResponse invalid(const char* key, const char* message) {
        // The shape of a validation refusal with one field: a general message, and under errors
        // the field with a list of its messages.
        return FakeResponse::json(
            422, {{"message", "The given data was invalid."}, {"errors", {{key, {message}}}}});
    }

    // A manual punch writes or replaces the day of its date.
    FakeResponse punch(const DemoEmployee& who, const RecordedRequest& request) {
        const Json body = Json::parse(request.body, nullptr, false);
        if (!body.is_object())
            return FakeResponse::json(422, {{"message", "The request is invalid."}});
        const auto text = [&](const char* key) {
            return body.contains(key) && body[key].is_string() ? body[key].get<std::string>()
                                                               : std::string();
        };
        if (text("date").size() != 10)
            return invalid("date", "The date is required.");
        if (text("clock_in").empty())
            return invalid("clock_in", "The clock in time is required.");
        // Counted on a trimmed QString rather than on the UTF-8 bytes: three Arabic letters take
        // six bytes, yet are too short here. Blanks around the text do not count either.
        if (QString::fromStdString(text("reason")).trimmed().size() < 5)
            return invalid("reason", "The reason must be at least 5 characters.");
        std::lock_guard lock(mutex);
        Json* e = find(who, idOf(request));
        if (!e)
            return FakeResponse::json(404, {{"message", "Employee not found."}});
        // A reference into the kept lists, so the punch shows in the next detail. Asking for it
        // seeds the lists if this is the first use.
        Json& days = listsOf(*e)["attendance"];
        Json day = {{"work_date", text("date")},
                    {"branch_name", demoBranchName(homeBranch(*e))},
                    {"status", "حاضر"},
                    {"state", "manual"},
                    {"clock_in", text("clock_in")},
                    {"late_minutes", 0}};
        if (!text("clock_out").empty())
            day["clock_out"] = text("clock_out");
        for (Json& existing : days) {
            if (existing["work_date"] == day["work_date"]) {
                // The day is replaced as a whole, not merged. Its id, its lateness and any pending
                // location reviews go with it, so a later decision on such a review gets 404.
                existing = day;
                return FakeResponse::json(200, {{"success", true}});
            }
        }
        // A day with no entry yet goes to the front whatever its date; the list is not sorted
        // again.
        days.insert(days.begin(), day);
        return FakeResponse::json(200, {{"success", true}});
    }

    FakeResponse addSchedule(const DemoEmployee& who, const RecordedRequest& request) {
        const Json body = Json::parse(request.body, nullptr, false);
        if (!body.is_object())
            return FakeResponse::json(422, {{"message", "The request is invalid."}});
        if (!body.contains("branch_id") || !body["branch_id"].is_number_integer())
            return invalid("branch_id", "The branch is required.");
        if (!body.contains("days") || !body["days"].is_array() || body["days"].empty())
            return invalid("days", "Pick at least one day.");
        // Without a whole number the grace is 15 minutes, the same as in the seeded active
        // schedule.
        const long grace =
            body.contains("grace_minutes") && body["grace_minutes"].is_number_integer()
                ? body["grace_minutes"].get<long>()
                : 15;
        std::lock_guard lock(mutex);
        Json* e = find(who, idOf(request));
        if (!e)
            return FakeResponse::json(404, {{"message", "Employee not found."}});
        // The branch name is looked up now and stored with the schedule, as in the seeded ones, so
        // the detail can send the list as it is.
        listsOf(*e)["schedules"].push_back(
            {{"id", nextScheduleId++},
             {"branch_id", body["branch_id"]},
             {"branch_name", demoBranchName(body["branch_id"].get<long>())},
             {"start_time", body.value("start", "")},
             {"end_time", body.value("end", "")},
             {"days", body["days"]},
             {"grace_minutes", grace},
             {"state", "active"}});
        return FakeResponse::json(200, {{"success", true}});
    }

    FakeResponse toggle(const DemoEmployee& who, const RecordedRequest& request) {
        const std::string marker = "/schedules/";
        // Conversion stops at the first character that is not a digit, so 131/toggle after the
        // marker gives 131. idOf reads the employee from the same path.
        const long scheduleId =
            std::atol(request.path.substr(request.path.find(marker) + marker.size()).c_str());
        std::lock_guard lock(mutex);
        Json* e = find(who, idOf(request));
        if (!e)
            return FakeResponse::json(404, {{"message", "Employee not found."}});
        for (Json& schedule : listsOf(*e)["schedules"]) {
            if (schedule["id"] == scheduleId) {
                // Any state other than active becomes active, so two calls bring an active or
                // paused schedule back to where it was. The answer carries the new state.
                schedule["state"] = schedule["state"] == "active" ? "paused" : "active";
                return FakeResponse::json(200, {{"state", schedule["state"]}});
            }
        }
        return FakeResponse::json(404, {{"message", "Schedule not found."}});
    }

    // A decision on one of the details' location reviews or requests: a review leaves its
    // day, a request takes the decided status.
    FakeResponse review(const RecordedRequest& request, const std::string& listKey) {
        const Json body = Json::parse(request.body, nullptr, false);
        const std::string decision = body.is_object() ? body.value("decision", "") : "";
        if (decision != "approve" && decision != "reject")
            return invalid("decision", "The decision must be approve or reject.");
        const long id = std::atol(request.path.substr(request.path.rfind('/') + 1).c_str());
        const std::string status = decision == "approve" ? "approved" : "rejected";
        std::lock_guard lock(mutex);
        // The path names no employee, so the kept lists are searched for the id. Only lists that
        // were built before are here: until a detail or another use has seeded them, the answer is
        // 404.
        for (auto& [employeeId, kept] : lists) {
            // One route serves both location reviews (90) and requests (91), so for this key the
            // days are searched first. Phone changes come with the other key and skip this part.
            if (listKey == "requests") {
                for (Json& day : kept["attendance"]) {
                    if (!day.contains("location_reviews"))
                        continue;
                    Json& reviews = day["location_reviews"];
                    for (auto it = reviews.begin(); it != reviews.end(); ++it) {
                        if ((*it)["id"] == id) {
                            // Erasing invalidates the iterator, so the method returns at once. The
                            // review is gone afterwards, and a second decision on it gets 404.
                            reviews.erase(it);
                            return FakeResponse::json(200, {{"status", status}});
                        }
                    }
                }
            }
            for (Json& item : kept[listKey]) {
                if (item["id"] != id)
                    continue;
                // Requests stay in the list with their status, so a second decision is told apart
                // from an unknown id: 409 here, 404 at the end.
                if (item["status"] != "pending")
                    return FakeResponse::json(409,
                                              {{"message", "This request is no longer pending."}});
                item["status"] = status;
                return FakeResponse::json(200, {{"status", status}});
            }
        }
        return FakeResponse::json(404, {{"message", "This request is no longer pending."}});
    }

    FakeResponse trash(const DemoEmployee& who, const RecordedRequest& request) {
        return decide(who, request, true);
    }
    FakeResponse restore(const DemoEmployee& who, const RecordedRequest& request) {
        return decide(who, request, false);
    }

    FakeResponse decide(const DemoEmployee& who, const RecordedRequest& request, bool toTrash) {
        // Deleting and restoring differ only in the last step. The lookup follows the rule of
        // find, so an employee outside the caller's stores gets 404.
        const std::string rest = request.path.substr(kStaff.size() + 1);
        const long id = std::atol(rest.substr(0, rest.find('/')).c_str());
        std::set<long> scope;
        for (const auto& [storeId, name] : who.stores)
            scope.insert(storeId);
        std::lock_guard lock(mutex);
        for (Json& e : employees) {
            if (e["id"] != id || !inStores(e, scope))
                continue;
            if (toTrash) {
                if (id == who.userId)
                    return FakeResponse::json(422,
                                              {{"message", "You cannot delete your own account."}});
                // Only marks the record; its documents and lists stay for a restore. Deleting
                // again renews the time, and restoring someone who is not in the trash succeeds
                // without a change.
                e["deleted_at"] = demoIso(demoNow());
            } else {
                e.erase("deleted_at");
            }
            return FakeResponse::json(200, {{"success", true}});
        }
        return FakeResponse::json(404, {{"message", "Employee not found."}});
    }
};

} // namespace

DemoStaffReader demoSeededStaff() {
    // Reads the roster on each call and holds no state, so what the staff routes change does not
    // show here. Trashed people are left out and inactive ones kept, as in StaffDemo::entries.
    return [](long store) {
        std::vector<DemoStaffEntry> out;
        for (const DemoPerson& p : demoPeople())
            if (demoPersonIn(p, store) && !p.trashedAt)
                out.push_back({p.id, p.name, p.active, p.phone, p.jobTitle, p.joinedAt, p.salary});
        return out;
    };
}

DemoStaffReader installStaffDemo(FakeService& service, DemoEmployeeLookup lookup) {
    // Shared by the handlers and the returned reader, so the data lives as long as any of them
    // does.
    auto demo = std::make_shared<StaffDemo>();
    // Who may use the directory, or the refusal to answer with.
    const auto manager = [lookup](const RecordedRequest& request) {
        DemoCaller caller =
            demoCaller(lookup, request, &demoManagesStore, "This action is unauthorized.");
        // The refusal is tested first because who is read only when the caller was accepted.
        // Handlers can then count on a caller with at least one store.
        if (!caller.refusal && caller.who->stores.empty())
            caller.refusal = demoForbidden("No store is assigned to this account.");
        return caller;
    };
    using Handler = FakeResponse (StaffDemo::*)(const DemoEmployee&, const RecordedRequest&);
    // A path without a pattern stays an exact route, which tests can still script over.
    const auto route = [&service, demo, manager](const char* method, const std::string& path,
                                                 Handler handler) {
        // Wraps the handler so that it runs only for an accepted caller. The captures are copies,
        // so the function can outlive this call.
        const auto serve = [demo, manager, handler](const RecordedRequest& r) {
            const DemoCaller caller = manager(r);
            return caller.refusal ? *caller.refusal : ((*demo).*handler)(*caller.who, r);
        };
        // Any character with a meaning in regular expressions makes the path a pattern; the plain
        // directory path and the staff-schedules path therefore stay exact.
        if (path.find_first_of("[]()*+?{}|\\") == std::string::npos)
            service.on(method, path, serve);
        else
            service.onPattern(method, path, serve);
    };
    // For the same method, the patterns differ in what follows the employee id, so a document or
    // punch request is not meant for the plain update route.
    route("GET", kStaff, &StaffDemo::list);
    route("POST", kStaff, &StaffDemo::create);
    route("DELETE", kStaff + "/[0-9]+", &StaffDemo::trash);
    route("POST", kStaff + "/[0-9]+/restore", &StaffDemo::restore);
    route("GET", kStaff + "/[0-9]+", &StaffDemo::detail);
    route("POST", kStaff + "/[0-9]+", &StaffDemo::update);
    route("POST", kStaff + "/[0-9]+/document", &StaffDemo::upload);
    route("POST", kStaff + "/[0-9]+/manual-punch", &StaffDemo::punch);
    route("POST", kStaff + "/[0-9]+/schedules", &StaffDemo::addSchedule);
    route("POST", kStaff + "/[0-9]+/schedules/[0-9]+/toggle", &StaffDemo::toggle);
    // The details' own review and request ids; these routes must come before the approvals
    // center's, which answer every other id.
    for (const auto& [pattern, listKey] :
         {std::pair<std::string, std::string>{
              "/api/v1/admin/approvals/attendance-request/9[01][0-9]{4}", "requests"},
          {"/api/v1/admin/approvals/profile-request/92[0-9]{4}", "profile_requests"}}) {
        // For employee 13 the first pattern takes 900131 and 910137, the second 920138. The
        // capture is written as listKey = listKey because C++17 does not let a lambda capture a
        // structured binding by its bare name.
        service.onPattern("POST", pattern,
                          [demo, manager, listKey = listKey](const RecordedRequest& r) {
                              // Registered by hand rather than through route, since review takes a
                              // list key instead of the caller; the manager check is the same.
                              const DemoCaller caller = manager(r);
                              return caller.refusal ? *caller.refusal : demo->review(r, listKey);
                          });
    }
    const std::string schedules = "/api/v1/admin/staff-schedules";
    route("GET", schedules, &StaffDemo::schedulesOverview);
    route("POST", schedules, &StaffDemo::createSchedules);
    route("PUT", schedules + "/[0-9]+", &StaffDemo::updateSchedule);
    // Serves the addresses made by documentUrl. The dot is escaped to match only itself, and the
    // types are the three that upload accepts.
    service.onPattern(
        "GET", "/api/v1/demo/staff/[0-9]+/(portrait|id_front|id_back)\\.png",
        [demo, lookup](const RecordedRequest& r) {
            // A known bearer is enough here: images are shown to signed-in people in general, so
            // the manager check does not run.
            if (!lookup(demoBearer(r)))
                return demoUnauthenticated();
            const std::string rest = r.path.substr(std::string("/api/v1/demo/staff/").size());
            const long id = std::atol(rest.c_str());
            // Cuts out what lies between the slash and the last dot. In 13/id_front.png these are
            // at 2 and 11, so 8 characters from position 3 give id_front.
            const std::string type =
                rest.substr(rest.find('/') + 1, rest.rfind('.') - rest.find('/') - 1);
            // Taken here because this route reads documents directly while an upload may be
            // replacing an entry.
            std::lock_guard lock(demo->mutex);
            const auto it = demo->documents.find({id, type});
            if (it == demo->documents.end())
                return FakeResponse::json(404, {{"message", "Not found."}});
            // Every JPEG begins with the bytes FF D8. Searching backwards from position 0 tests
            // only the start of the data, so large images are not scanned. Anything else is sent
            // as PNG.
            const bool jpeg = it->second.rfind("\xFF\xD8", 0) == 0;
            return FakeResponse::text(200, it->second, jpeg ? "image/jpeg" : "image/png");
        });
    // Unlike demoSeededStaff, this reader follows changes: people created, edited, trashed or
    // restored through the routes show in the next call.
    return [demo](long store) { return demo->entries(store); };
}
