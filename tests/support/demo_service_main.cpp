// The demo web service that `make demo` points the app at: the loopback fake with a demo
// store and four accounts. Prints "listening on <origin>" once it accepts connections, then
// one "demo account:" line per account, and runs until SIGINT or SIGTERM. "--port" picks the
// port (0: a free one), "--today" pins the business day (tests), else the machine's date counts.
#include "support/demo_approvals_routes.h"
#include "support/demo_attendance_export_routes.h"
#include "support/demo_catalog_routes.h"
#include "support/demo_clock.h"
#include "support/demo_commissary_routes.h"
#include "support/demo_employee_routes.h"
#include "support/demo_menu_routes.h"
#include "support/demo_release_routes.h"
#include "support/demo_route_shapes.h"
#include "support/demo_staff_routes.h"
#include "support/demo_station_routes.h"
#include "support/fake_service.h"

#include <QDate>
#include <QUrl>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/demo_attendance.h"
#include "support/demo_team_attendance_routes.h"

namespace {

// A sign-in the demo accepts. `user` must hold a string "role", because login and the start-up
// listing read it without a check.
struct Account {
    std::string email;
    std::string password;
    Json user;                  // the answer's "user" object
    std::optional<long> cafeId; // the store the session starts in
    std::vector<long> memberOf; // stores besides cafeId that it may switch to
};

// What a token stands for. `account` points into the static list of accounts(), which is never
// changed, so the pointer stays valid for the whole run. The role is held here and not read from
// the account, since switchStore may hand out a session with another one.
struct SessionEntry {
    const Account* account;
    std::optional<long> cafeId;
    std::string role;
};

// Built on the first call and constant afterwards, which is why it is read without the lock. An
// account with no cafeId signs in to a session without a store, and has to go through switchStore
// before the store views such as employee() answer for it.
const std::vector<Account>& accounts() {
    static const std::vector<Account> list = {
        {"staff@demo.kavlora.test",
         "demo-staff-2026",
         {{"id", 11}, {"name", "سلمى الموظفة"}, {"role", "staff"}, {"can_view_menu", true}},
         1,
         {}},
        {"manager@demo.kavlora.test",
         "demo-manager-2026",
         {{"id", 12}, {"name", "Omar Manager"}, {"role", "manager"}},
         std::nullopt,
         {}},
        {"admin@demo.kavlora.test",
         "demo-admin-2026",
         {{"id", 1}, {"name", "Platform Admin"}, {"role", "owner"}, {"is_platform_admin", true}},
         std::nullopt,
         {}},
        {"kiosk@demo.kavlora.test", "demo-kiosk-2026", demoKioskUser(), 1, {}},
        {"owner@demo.kavlora.test",
         "demo-owner-2026",
         {{"id", 13}, {"name", "ليلى المالكة"}, {"role", "owner"}},
         1,
         {2}},
        {"commissary@demo.kavlora.test",
         "demo-commissary-2026",
         {{"id", 14}, {"name", "كرار مسؤول العهدة"}, {"role", "commissary_officer"}},
         1,
         {}},
        {"driver@demo.kavlora.test",
         "demo-driver-2026",
         {{"id", 15}, {"name", "حيدر السائق"}, {"role", "driver"}},
         1,
         {}},
        {"lead@demo.kavlora.test",
         "demo-lead-2026",
         {{"id", 16}, {"name", "حسن مدير الفرع"}, {"role", "manager"}},
         1,
         {}},
    };
    return list;
}

// The stores that exist in the demo. The ids in Account::cafeId and memberOf refer to this list,
// and switchStore refuses an id that is not in it, even for the platform administrator.
const Json kStores =
    Json::parse(R"([{"id":1,"name":"Kavlora Demo Café"},{"id":2,"name":"Kavlora Demo Kitchen"}])");

// Holds the sessions and store applications, and answers the session, onboarding and security
// routes itself. The other route groups reach the sessions through lookups that turn a token into
// the view they need. Handlers and lookups capture `this`, so the service has to be stopped before
// this object goes away.
class DemoState {
public:
    explicit DemoState(std::string origin)
        : origin_(std::move(origin)) {}

    // Order matters: the team boards and the staff reader are made first because `sources` bundles
    // them for the employee and export routes further down.
    void install(FakeService& service) {
        route(service, "POST", "/api/v1/auth/login", &DemoState::login);
        route(service, "GET", "/api/v1/auth/session", &DemoState::current);
        route(service, "DELETE", "/api/v1/auth/session", &DemoState::signOut);
        route(service, "GET", "/api/v1/auth/stores", &DemoState::stores);
        route(service, "POST", "/api/v1/employee/switch-store", &DemoState::switchStore);
        installOnboarding(service);
        route(service, "GET", "/api/v1/security/alerts", &DemoState::securityAlerts);
        installDemoAttendance(service,
                              [this](const std::string& token) { return attendanceUser(token); });
        const DemoBoardReader boards = installTeamAttendanceDemo(
            service, [this](const std::string& token) { return employee(token); });
        teamPending_ = boards.pending;
        installCatalogDemo(service);
        installStationDemo(service);
        // Ahead of the approvals center: the staff details answer their own review ids.
        const DemoStaffReader staff = installStaffDemo(
            service, [this](const std::string& token) { return staffUser(token); });
        const DemoStoreSources sources{staff, boards};
        const DemoApprovalsReader approvals = installApprovalsDemo(
            service,
            [this](const std::string& token) -> std::optional<long> {
                // Gives the user id for a session with or without a store; the lambda after it
                // gives the store.
                std::lock_guard lock(mutex_);
                const auto it = sessions_.find(token);
                if (it == sessions_.end())
                    return std::nullopt;
                return it->second.account->user.value("id", 0L);
            },
            [this](const std::string& token) -> long {
                std::lock_guard lock(mutex_);
                const auto it = sessions_.find(token);
                // 0 stands both for an unknown token and for a session without a store.
                return it == sessions_.end() ? 0 : it->second.cafeId.value_or(0);
            });
        // Kept for employee(), which asks both readers for the session's store each time it builds
        // a view.
        pendingReviews_ = approvals.reviews;
        pendingApprovals_ = approvals.center;
        installEmployeeDemo(
            service, [this](const std::string& token) { return employee(token); },
            [this](const std::string& token) { return account(token); }, sources);
        installAccountDeletionDemo(service,
                                   [this](const std::string& token) { return account(token); });
        installReleaseDemo(
            service,
            [this](const std::string& token) {
                std::lock_guard lock(mutex_);
                const auto it = sessions_.find(token);
                // An unknown token and an ordinary account both give false, so the release routes
                // cannot tell them apart.
                return it != sessions_.end() &&
                       it->second.account->user.value("is_platform_admin", false);
            },
            QUrl(QString::fromStdString(origin_)).host().toStdString());
        installMenuDemo(service, [this](const std::string& token) { return menuUser(token); });
        installCommissaryDemo(service,
                              [this](const std::string& token) { return employee(token); });
        installAttendanceExportDemo(
            service, [this](const std::string& token) { return employee(token); }, sources);
    }

private:
    void route(FakeService& service, const char* method, const char* path,
               FakeResponse (DemoState::*handler)(const RecordedRequest&)) {
        // Adapts a member function to the callback the service takes. The handler runs without the
        // lock, so each one locks for itself.
        service.on(method, path,
                   [this, handler](const RecordedRequest& r) { return (this->*handler)(r); });
    }

    // Store applications. Applicants are known by their tracking value (the bearer); the
    // e-mailed code of every approved application is kDemoCode. One application waits for
    // review from the start, so the administrators' list is never empty at first.
    struct Application {
        long id = 0;
        // The 64-character bearer the applicant chose. It is the applicant's key to status, code
        // and activation.
        std::string tracking;
        // The submitted body as it came, including "consent", which the administrators' list
        // leaves out.
        Json fields;
        std::string status; // pending, rejected, approved, activated
        std::string reason;
        // Empty until activation, and sent only from then on.
        std::string storeUrl;
        // Activation refuses even the right code until this is set by a request for the code.
        bool codeSent = false;
    };
    static constexpr const char* kDemoCode = "246810";

    void installOnboarding(FakeService& service) {
        // Has to be set before addApplication below, which registers a route through it.
        service_ = &service;
        route(service, "POST", "/api/v1/store-applications", &DemoState::submitApplication);
        route(service, "GET", "/api/v1/store-applications/status", &DemoState::applicationStatus);
        route(service, "POST", "/api/v1/store-applications/code", &DemoState::sendApplicationCode);
        route(service, "POST", "/api/v1/store-applications/activate",
              &DemoState::activateApplication);
        route(service, "GET", "/api/v1/admin/store-applications", &DemoState::listApplications);
        Json seeded = {{"name", "Layla Hassan"},
                       {"email", "layla@example.test"},
                       {"phone", "+964 770 123 4567"},
                       {"store_name", "Dijla Roastery"},
                       {"province", "Baghdad"},
                       {"address", "Karrada, street 62"},
                       {"kind", "cafe"},
                       {"consent", "yes"}};
        // Goes in the same way as a submitted application, so it gets id 1 and its own decision
        // route.
        addApplication(std::string(64, '0'), std::move(seeded));
    }

    // Called with the lock held or before the service runs.
    long addApplication(std::string tracking, Json fields) {
        // Ids count up and are not reused, since each one becomes part of a route path.
        const long id = nextApplicationId_++;
        Application application;
        application.id = id;
        application.tracking = std::move(tracking);
        application.fields = std::move(fields);
        application.status = "pending";
        applications_.push_back(std::move(application));
        // Each application gets its own path, such as "/api/v1/admin/store-applications/2". The id
        // is captured rather than a pointer, because a later push_back may move the entries of
        // applications_.
        service_->on("POST", "/api/v1/admin/store-applications/" + std::to_string(id),
                     [this, id](const RecordedRequest& r) { return decideApplication(r, id); });
        return id;
    }

    // Finds an application by its tracking value; an empty one matches nothing, so a request
    // without a bearer finds no application. Hold the lock while using the result, and do not keep
    // it across addApplication, which may move the entries.
    Application* applicationOf(const std::string& tracking) {
        for (Application& application : applications_)
            if (!tracking.empty() && application.tracking == tracking)
                return &application;
        return nullptr;
    }

    // The applicant's view: the status, plus the reason after a refusal or the address after
    // activation. An approved application shows neither.
    static Json statusAnswer(const Application& application) {
        Json answer = {{"status", application.status}};
        if (application.status == "rejected" && !application.reason.empty())
            answer["reason"] = application.reason;
        if (application.status == "activated")
            answer["store_url"] = application.storeUrl;
        return answer;
    }

    FakeResponse submitApplication(const RecordedRequest& request) {
        const std::string tracking = demoBearer(request);
        // Checks the length only; the characters may be anything.
        if (tracking.size() != 64)
            return demoUnauthenticated();
        // With exceptions turned off, malformed JSON gives a discarded value. It is not an object,
        // so it ends in the 422 below instead of throwing.
        const Json body = Json::parse(request.body, nullptr, false);
        if (!body.is_object())
            return FakeResponse::json(422, {{"message", "The request is invalid."}});
        // Stops at the first field that is absent, not a string or empty, and names it in the
        // answer. "phone" is not in the list and so stays optional.
        for (const char* key : {"name", "email", "store_name", "province", "address", "kind"}) {
            if (!body.contains(key) || !body[key].is_string() ||
                body[key].get<std::string>().empty())
                return FakeResponse::json(
                    422, {{"message", std::string("The ") + key + " field is required."}});
        }
        if (body.value("consent", "") != "yes")
            return FakeResponse::json(422, {{"message", "Accept the privacy policy and terms."}});
        // Held from the lookup to the insertion, so two submits with the same tracking value
        // arriving together cannot both add an application. The checks above touch no shared state
        // and run without it.
        std::lock_guard lock(mutex_);
        if (Application* existing = applicationOf(tracking)) {
            // A retry of a submit whose answer was lost: the same application.
            if (existing->status == "pending")
                return FakeResponse::json(200, statusAnswer(*existing));
            // A rejected, approved or activated application blocks its tracking value, so applying
            // again takes a new one.
            return FakeResponse::json(409, {{"message", "An application already exists."}});
        }
        addApplication(tracking, body);
        return FakeResponse::json(201, {{"status", "pending"}});
    }

    FakeResponse applicationStatus(const RecordedRequest& request) {
        std::lock_guard lock(mutex_);
        const Application* application = applicationOf(demoBearer(request));
        if (!application)
            return FakeResponse::json(404, {{"message", "No application found."}});
        return FakeResponse::json(200, statusAnswer(*application));
    }

    // Marks the code as sent for an approved application. It may be asked for again until
    // activation, after which the status check answers 409.
    FakeResponse sendApplicationCode(const RecordedRequest& request) {
        std::lock_guard lock(mutex_);
        Application* application = applicationOf(demoBearer(request));
        if (!application)
            return FakeResponse::json(404, {{"message", "No application found."}});
        if (application->status != "approved")
            return FakeResponse::json(409, {{"message", "The application is not approved."}});
        application->codeSent = true;
        // No mail goes out here; whoever runs the demo reads the code from this output. The flush
        // makes it show at once when stdout is a pipe or a file, where it would otherwise wait in
        // the buffer.
        std::printf("store application %ld: code %s sent to %s\n", application->id, kDemoCode,
                    application->fields.value("email", "").c_str());
        std::fflush(stdout);
        return FakeResponse::json(200, {{"sent", true}});
    }

    // Turns an approved application into an activated one. The checks run from the application to
    // its status, the code and then the password, so a wrong code is reported before a short
    // password. The password itself is not stored, and no account is added.
    FakeResponse activateApplication(const RecordedRequest& request) {
        const Json body = Json::parse(request.body, nullptr, false);
        std::lock_guard lock(mutex_);
        Application* application = applicationOf(demoBearer(request));
        if (!application)
            return FakeResponse::json(404, {{"message", "No application found."}});
        if (application->status != "approved")
            return FakeResponse::json(409, {{"message", "The application is not approved."}});
        // is_object() has to come first, because value() throws on anything but an object.
        if (!body.is_object() || body.value("code", "") != kDemoCode || !application->codeSent)
            return FakeResponse::json(422, {{"message", "The verification code is invalid."}});
        const std::string password = body.value("password", "");
        // size() counts bytes, so the limit of 14 is in UTF-8 bytes: seven two-byte letters
        // already reach it.
        if (password.size() < 14 || body.value("password_confirmation", "") != password)
            return FakeResponse::json(
                422, {{"message", "The password is too short or does not match."}});
        // Activation works once, since a second request fails the "approved" check and gets 409.
        application->status = "activated";
        application->storeUrl = "store-" + std::to_string(application->id) + "." + host();
        return FakeResponse::json(200, statusAnswer(*application));
    }

    FakeResponse listApplications(const RecordedRequest& request) {
        std::lock_guard lock(mutex_);
        // Tested under the lock, because platformAdminRefusal reads sessions_ without taking it.
        if (const std::optional<FakeResponse> refusal = platformAdminRefusal(request))
            return *refusal;
        Json items = Json::array();
        for (const Application& application : applications_) {
            // Decided applications drop out of the list, though they stay in applications_ for the
            // applicant's status requests.
            if (application.status != "pending")
                continue;
            Json item = {{"id", application.id}};
            for (const auto& [key, value] : application.fields.items())
                if (key != "consent")
                    item[key] = value;
            // An application keeps no time of its own, so all items carry the same computed stamp.
            item["created_at"] = demoIsoAt(-1, 12, 30);
            items.push_back(item);
        }
        return FakeResponse::json(200, {{"items", items}});
    }

    // Answers the route that addApplication registered for `id`. Only a pending application can be
    // decided, and an invalid decision leaves it pending, so the administrator can send another.
    FakeResponse decideApplication(const RecordedRequest& request, long id) {
        const Json body = Json::parse(request.body, nullptr, false);
        std::lock_guard lock(mutex_);
        if (const std::optional<FakeResponse> refusal = platformAdminRefusal(request))
            return *refusal;
        for (Application& application : applications_) {
            if (application.id != id)
                continue;
            if (application.status != "pending")
                return FakeResponse::json(409,
                                          {{"message", "The application was already decided."}});
            // A body that is not an object becomes an empty decision. That also protects the
            // value() calls on "reason" below, which are reached only when the decision was read
            // from an object.
            const std::string decision = body.is_object() ? body.value("decision", "") : "";
            if (decision == "approved") {
                application.status = "approved";
            } else if (decision == "rejected" && !body.value("reason", "").empty()) {
                application.status = "rejected";
                application.reason = body.value("reason", "");
            } else {
                return FakeResponse::json(
                    422, {{"message", "A decision (and a reason to decline) is required."}});
            }
            return FakeResponse::json(200, {{"status", application.status}});
        }
        // Applications are never erased, so a route registered for an id finds its entry and does
        // not get here.
        return FakeResponse::json(404, {{"message", "Not found"}});
    }

    // The security center: a manager or the platform administrator sees the policy and two
    // alerts; everyone else is refused, as the service does.
    FakeResponse securityAlerts(const RecordedRequest& request) {
        std::lock_guard lock(mutex_);
        const auto it = sessions_.find(demoBearer(request));
        if (it == sessions_.end())
            return demoUnauthenticated();
        const std::string role = it->second.role;
        // Owners pass as well as managers. The role is the session's, while the administrator flag
        // comes from the account.
        if (!isPlatformAdmin(*it->second.account) && role != "owner" && role != "manager")
            return FakeResponse::json(403, {{"message", "Forbidden."}});
        // Parsed anew for each request so the times can be filled in on a private copy. The
        // assignments below go by position, so the station alert must stay first and the clock
        // alert second.
        Json answer = Json::parse(R"({
            "cafe_id": 1,
            "policy": {"offline_grace_period_hours": 72, "independent_upload_allowed": true,
                       "blocking_attendance_on_alert": false},
            "alerts": [
                {"type": "station_offline", "severity": "warning",
                 "title": "محطة الكاشير غير متصلة",
                 "description": "لم تُرسل المحطة أي رمز منذ ساعتين.",
                 "detected_at": ""},
                {"type": "clock_drift", "severity": "info",
                 "title": "فرق في توقيت جهاز",
                 "description": "ساعة أحد الأجهزة متأخرة دقيقتين.",
                 "detected_at": ""}
            ]})");
        // The station went quiet two hours ago; the drift was seen an hour ago.
        answer["alerts"][0]["detected_at"] = demoIso(demoNow().addSecs(-2 * 3600));
        answer["alerts"][1]["detected_at"] = demoIso(demoNow().addSecs(-3600));
        return FakeResponse::json(200, answer);
    }

    // The user and store that attendance belongs to. A session without a store gives none, the
    // same as an unknown token.
    std::optional<DemoAttendanceUser> attendanceUser(const std::string& token) {
        std::lock_guard lock(mutex_);
        const auto it = sessions_.find(token);
        if (it == sessions_.end() || !it->second.cafeId)
            return std::nullopt;
        return DemoAttendanceUser{it->second.account->user.value("id", 0L), *it->second.cafeId};
    }

    // The host of the demo origin, under which activated stores get their address.
    std::string host() const {
        const auto start = origin_.find("://");
        std::string rest = start == std::string::npos ? origin_ : origin_.substr(start + 3);
        return rest.substr(0, rest.find(':'));
    }

    // Malformed bodies and wrong credentials get the same empty 422. A match opens a new session
    // and leaves the account's earlier ones alone. The lock must not be held here: issue() and
    // sessionAnswer() each take it themselves.
    FakeResponse login(const RecordedRequest& request) {
        Json body = Json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("email") || !body.contains("password") ||
            !body["email"].is_string() || !body["password"].is_string())
            return FakeResponse::json(422, Json::object());
        for (const Account& account : accounts()) {
            if (account.email == body["email"].get<std::string>() &&
                account.password == body["password"].get<std::string>()) {
                const std::string token = issue(SessionEntry{
                    &account, account.cafeId, account.user["role"].get<std::string>()});
                return FakeResponse::json(200, sessionAnswer(token, true));
            }
        }
        return FakeResponse::json(422, Json::object());
    }

    // Describes the session behind the bearer without repeating its token. The check and the
    // answer share one lock, so a sign-out cannot remove the entry in between and make the lookup
    // throw.
    FakeResponse current(const RecordedRequest& request) {
        const std::string token = demoBearer(request);
        std::lock_guard lock(mutex_);
        if (!sessions_.count(token))
            return demoUnauthenticated();
        return FakeResponse::json(200, sessionAnswerLocked(token, false));
    }

    FakeResponse signOut(const RecordedRequest& request) {
        std::lock_guard lock(mutex_);
        // erase returns how many entries went, so an unknown token, or a second sign-out with the
        // same one, gets 401. Other sessions of the account stay open.
        if (sessions_.erase(demoBearer(request)) == 0)
            return demoUnauthenticated();
        FakeResponse response;
        response.status = 204;
        return response;
    }

    // The full store list is for platform administrators; an owner of two stores finds them in the
    // `stores` that employee() fills.
    FakeResponse stores(const RecordedRequest& request) {
        std::lock_guard lock(mutex_);
        if (const std::optional<FakeResponse> refusal = platformAdminRefusal(request))
            return *refusal;
        return FakeResponse::json(200, {{"stores", kStores}});
    }

    // Opens a further session in another store and answers with its token. The session asking is
    // not changed, so its token keeps working for the store it had.
    FakeResponse switchStore(const RecordedRequest& request) {
        const Json body = Json::parse(request.body, nullptr, false);
        std::optional<SessionEntry> base;
        {
            std::lock_guard lock(mutex_);
            const auto it = sessions_.find(demoBearer(request));
            if (it == sessions_.end())
                return demoUnauthenticated();
            // Copied so the lock can be released before issue() takes it again; the mutex is not
            // recursive. The copy also stays usable if the session is signed out meanwhile.
            base = it->second;
        }
        if (!body.is_object() || !body.contains("store_id") ||
            !body["store_id"].is_number_integer())
            return FakeResponse::json(422, {{"message", "store_id is required."}});
        const long storeId = body["store_id"].get<long>();
        bool known = false;
        for (const Json& store : kStores)
            known = known || store["id"].get<long>() == storeId;
        // The owner account starts in store 1 with memberOf {2}, so it may ask for store 2, while
        // the staff account asking for 2 gets 403. An id outside kStores gets the same 403 for
        // everyone.
        if (!known || (!isPlatformAdmin(*base->account) && !belongsTo(*base, storeId)))
            return FakeResponse::json(403, {{"message", "Store not available."}});
        // A platform administrator acts as owner in the chosen store; others take their role
        // along.
        const std::string role = isPlatformAdmin(*base->account) ? "owner" : base->role;
        const std::string token = issue(SessionEntry{base->account, storeId, role});
        return FakeResponse::json(200, {{"origin", origin_},
                                        {"token", token},
                                        {"cafe_id", storeId},
                                        {"role", role},
                                        {"is_platform_admin", isPlatformAdmin(*base->account)}});
    }

    // True for the session's current store, the account's starting store and its further ones. The
    // starting store is what lets the owner go back to 1 after switching to 2. An empty cafeId
    // equals no id.
    static bool belongsTo(const SessionEntry& entry, long storeId) {
        if (entry.cafeId == storeId || entry.account->cafeId == storeId)
            return true;
        for (long id : entry.account->memberOf)
            if (id == storeId)
                return true;
        return false;
    }

    // The workspace's view of a store session; none without a store.
    std::optional<DemoEmployee> employee(const std::string& token) {
        std::lock_guard lock(mutex_);
        const auto it = sessions_.find(token);
        if (it == sessions_.end() || !it->second.cafeId)
            return std::nullopt;
        // This reference into sessions_ is valid only while the lock is held, which is until the
        // method returns.
        const SessionEntry& entry = it->second;
        DemoEmployee who = whoOf(entry);
        // The readers are empty until install() sets them, and a missing one leaves its figure at
        // the default. They run with mutex_ held, so they must not call back into a session lookup
        // of this class, which would wait for the same lock.
        if (pendingReviews_)
            who.pendingReviews = pendingReviews_(who.storeId);
        if (pendingApprovals_)
            who.pendingApprovals = pendingApprovals_(who.storeId);
        // Unlike the two figures above, this one is filled only for those who manage the store.
        if (teamPending_ && demoManagesStore(who))
            who.pendingAttendance = teamPending_(who.storeId);
        who.menuViewer = entry.account->user.value("can_view_menu", false) ||
                         entry.account->user.value("can_manage_menu", false);
        // The platform administrator gets both stores, others those they belong to, in the order
        // of kStores.
        for (const Json& store : kStores) {
            const long id = store["id"].get<long>();
            if (who.platformAdmin || belongsTo(entry, id))
                who.stores.emplace_back(id, store["name"].get<std::string>());
        }
        return who;
    }

    // Who a session belongs to, with or without a store (account deletion).
    std::optional<DemoEmployee> account(const std::string& token) {
        std::lock_guard lock(mutex_);
        const auto it = sessions_.find(token);
        if (it == sessions_.end())
            return std::nullopt;
        // Carries only what whoOf fills in: no pending figures and no store list, and store id 0
        // when the session has no store.
        return whoOf(it->second);
    }

    // Managers, owners, the administrator and the kiosk change the menu; other store
    // sessions see it.
    std::optional<DemoMenuUser> menuUser(const std::string& token) {
        std::lock_guard lock(mutex_);
        const auto it = sessions_.find(token);
        if (it == sessions_.end() || !it->second.cafeId)
            return std::nullopt;
        const std::string& role = it->second.role;
        // The session's role decides: the driver account gets store 1 without the right to change,
        // the lead account store 1 with it.
        const bool manage = isPlatformAdmin(*it->second.account) || role == "owner" ||
                            role == "admin" || role == "manager" || role == "kiosk";
        return DemoMenuUser{*it->second.cafeId, manage};
    }

    // The staff directory's view of a session: a store session as the workspace sees it; a
    // session without a store (the hub) has store id 0 and the stores it belongs to.
    std::optional<DemoEmployee> staffUser(const std::string& token) {
        // employee() takes and releases the lock itself, so it has to be called before the lock
        // below.
        if (std::optional<DemoEmployee> who = employee(token))
            return who;
        std::lock_guard lock(mutex_);
        const auto it = sessions_.find(token);
        // Checked again, since the session may have been signed out between the two locks.
        if (it == sessions_.end())
            return std::nullopt;
        DemoEmployee who;
        who.userId = it->second.account->user.value("id", 0L);
        who.role = it->second.role;
        who.platformAdmin = isPlatformAdmin(*it->second.account);
        for (const Json& store : kStores) {
            const long id = store["id"].get<long>();
            // Without a current store, this leaves what the account lists. The manager account has
            // neither a starting store nor others and gets an empty list; the platform
            // administrator gets both stores.
            if (who.platformAdmin || belongsTo(it->second, id))
                who.stores.emplace_back(id, store["name"].get<std::string>());
        }
        return who;
    }

    // An account without the flag counts as not an administrator, so only the exception has to
    // carry it.
    static bool isPlatformAdmin(const Account& account) {
        return account.user.value("is_platform_admin", false);
    }

    // 401 without a session, 403 for everyone but platform administrators, none for them.
    // The lock is held.
    std::optional<FakeResponse> platformAdminRefusal(const RecordedRequest& request) const {
        const auto it = sessions_.find(demoBearer(request));
        if (it == sessions_.end())
            return demoUnauthenticated();
        if (!isPlatformAdmin(*it->second.account))
            return demoForbidden("Platform administrators only.");
        return std::nullopt;
    }

    // Who a session belongs to, as the workspace's routes see it.
    static DemoEmployee whoOf(const SessionEntry& entry) {
        // The part of the view that needs nothing but the entry. The pending figures and the
        // stores are left for employee() to add. The entry lives in sessions_, so callers hold the
        // lock.
        DemoEmployee who;
        who.userId = entry.account->user.value("id", 0L);
        who.name = entry.account->user.value("name", std::string());
        who.email = entry.account->email;
        who.role = entry.role;
        who.storeId = entry.cafeId.value_or(0);
        who.platformAdmin = isPlatformAdmin(*entry.account);
        return who;
    }

    // Stores the session under a new random token of 64 hexadecimal digits and returns it. Call it
    // without the lock.
    std::string issue(SessionEntry entry) {
        static const char digits[] = "0123456789abcdef";
        // Covers random_ as well as sessions_, because drawing a number changes the generator's
        // state.
        std::lock_guard lock(mutex_);
        std::string token;
        // Both bounds are included, which matches the indexes 0 to 15 of `digits`.
        std::uniform_int_distribution<int> pick(0, 15);
        for (int i = 0; i < 64; ++i)
            token += digits[pick(random_)];
        sessions_[token] = entry;
        return token;
    }

    // For callers that do not hold the lock; those that do use sessionAnswerLocked directly.
    Json sessionAnswer(const std::string& token, bool withToken) {
        std::lock_guard lock(mutex_);
        Json answer = sessionAnswerLocked(token, withToken);
        return answer;
    }

    // The lock is held and the token is known: at() throws for one that is not in sessions_.
    Json sessionAnswerLocked(const std::string& token, bool withToken) const {
        const SessionEntry& entry = sessions_.at(token);
        // A copy, so that writing the session's role leaves the shared account as it is.
        Json user = entry.account->user;
        user["role"] = entry.role;
        Json answer = Json::object();
        if (withToken)
            answer["token"] = token;
        // A session without a store has no "cafe_id" at all, rather than a null or 0.
        if (entry.cafeId)
            answer["cafe_id"] = *entry.cafeId;
        answer["user"] = user;
        return answer;
    }

    // Not changed after construction, so it is read without the lock.
    std::string origin_;
    // Not owned; set by installOnboarding and used to add a route for each new application.
    FakeService* service_ = nullptr;
    std::vector<Application> applications_;
    long nextApplicationId_ = 1;
    // Guards applications_, nextApplicationId_, sessions_ and random_ once requests arrive. It is
    // not recursive, so a method that holds it must not call one that locks, such as issue(),
    // employee() or sessionAnswer().
    std::mutex mutex_;
    // Sessions by token. They do not expire: an entry goes only when its token signs out.
    std::map<std::string, SessionEntry> sessions_;
    // Seeded from the system on each start, so tokens differ from run to run.
    std::mt19937_64 random_{std::random_device{}()};
    // How many attendance reviews of a store still wait, for the managers' overviews.
    std::function<long(long store)> pendingReviews_;
    // How many items of a store's approvals center wait, for the managers' Home figure.
    std::function<long(long store)> pendingApprovals_;
    // The pending items of a store's team board, for the managers' Attendance badge.
    std::function<long(long store)> teamPending_;
};

} // namespace

int main(int argc, char** argv) {
    int port = 0;
    // Stops one short of the end so argv[i + 1] exists; an option given last without a value is
    // ignored.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0)
            port = std::atoi(argv[i + 1]);
        // The business day the demo tells of (YYYY-MM-DD); without it, the machine's.
        if (std::strcmp(argv[i], "--today") == 0) {
            // A date that does not parse, such as "2026-13-01", ends the program with status 2
            // before the service is created.
            const QDate day = QDate::fromString(QString::fromLatin1(argv[i + 1]), Qt::ISODate);
            if (!day.isValid()) {
                std::fprintf(stderr, "--today wants a date as YYYY-MM-DD\n");
                return 2;
            }
            setDemoToday(day);
        }
    }

    // Blocked before the server's threads start, so only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit the mask of the thread that starts them, so this has to come before the
    // service is created.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    FakeService service(port);
    // Asked of the service rather than built from `port`, which may be 0 for a free one.
    const std::string origin = service.origin().toString().toStdString();
    DemoState state(origin);
    state.install(service);
    // Printed after install(), so whoever waits for this line finds the routes in place.
    std::printf("listening on %s\n", origin.c_str());
    for (const Account& account : accounts()) {
        // The administrator's own role is "owner", which would hide what the account is for.
        std::string what = account.user.value("is_platform_admin", false)
                               ? std::string("platform administrator")
                               : account.user["role"].get<std::string>();
        if (account.cafeId)
            what += ", store " + std::to_string(*account.cafeId);
        std::printf("demo account: %-26s %-18s %s\n", account.email.c_str(),
                    account.password.c_str(), what.c_str());
    }
    // With stdout as a pipe, the lines above would stay in the buffer while the program waits
    // below, and a script watching for them would hang.
    std::fflush(stdout);

    int received = 0;
    // Blocks the main thread until one of the two signals arrives; requests are answered on the
    // server's threads meanwhile.
    sigwait(&stopSignals, &received);
    // `state` is declared after `service` and so is destroyed before it. Stopping first keeps a
    // late request from reaching a handler whose DemoState is gone.
    service.stop();
    return 0;
}
