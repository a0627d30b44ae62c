// The demo web service that `make demo` points the app at: the loopback fake with a demo
// store and four accounts. Prints "listening on <origin>" once it accepts connections and
// runs until SIGINT or SIGTERM.
#include "support/fake_service.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>

namespace {

struct Account {
    std::string email;
    std::string password;
    Json user;                  // the answer's "user" object
    std::optional<long> cafeId; // the store the session starts in
};

struct SessionEntry {
    const Account* account;
    std::optional<long> cafeId;
    std::string role;
};

const std::vector<Account>& accounts() {
    static const std::vector<Account> list = {
        {"staff@demo.kavlora.test",
         "demo-staff-2026",
         {{"id", 11}, {"name", "سلمى الموظفة"}, {"role", "staff"}, {"can_view_menu", true}},
         1},
        {"manager@demo.kavlora.test",
         "demo-manager-2026",
         {{"id", 12}, {"name", "Omar Manager"}, {"role", "manager"}},
         std::nullopt},
        {"admin@demo.kavlora.test",
         "demo-admin-2026",
         {{"id", 1}, {"name", "Platform Admin"}, {"role", "owner"}, {"is_platform_admin", true}},
         std::nullopt},
        {"kiosk@demo.kavlora.test",
         "demo-kiosk-2026",
         {{"id", 21}, {"name", "Front counter kiosk"}, {"role", "kiosk"}, {"is_kiosk", true}},
         1},
    };
    return list;
}

const Json kStores =
    Json::parse(R"([{"id":1,"name":"Kavlora Demo Café"},{"id":2,"name":"Kavlora Demo Kitchen"}])");

class DemoState {
public:
    explicit DemoState(std::string origin)
        : origin_(std::move(origin)) {}

    void install(FakeService& service) {
        service.on("POST", "/api/v1/auth/login",
                   [this](const RecordedRequest& r) { return login(r); });
        service.on("GET", "/api/v1/auth/session",
                   [this](const RecordedRequest& r) { return current(r); });
        service.on("DELETE", "/api/v1/auth/session",
                   [this](const RecordedRequest& r) { return signOut(r); });
        service.on("GET", "/api/v1/auth/stores",
                   [this](const RecordedRequest& r) { return stores(r); });
        service.on("POST", "/api/v1/employee/switch-store",
                   [this](const RecordedRequest& r) { return switchStore(r); });
    }

private:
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

    FakeResponse current(const RecordedRequest& request) {
        const std::string token = bearer(request);
        std::lock_guard lock(mutex_);
        if (!sessions_.count(token))
            return FakeResponse::json(401, {{"message", "Unauthenticated."}});
        return FakeResponse::json(200, sessionAnswerLocked(token, false));
    }

    FakeResponse signOut(const RecordedRequest& request) {
        std::lock_guard lock(mutex_);
        if (sessions_.erase(bearer(request)) == 0)
            return FakeResponse::json(401, {{"message", "Unauthenticated."}});
        FakeResponse response;
        response.status = 204;
        return response;
    }

    FakeResponse stores(const RecordedRequest& request) {
        std::lock_guard lock(mutex_);
        const auto it = sessions_.find(bearer(request));
        if (it == sessions_.end())
            return FakeResponse::json(401, {{"message", "Unauthenticated."}});
        if (!isPlatformAdmin(*it->second.account))
            return FakeResponse::json(403, {{"message", "Platform administrators only."}});
        return FakeResponse::json(200, {{"stores", kStores}});
    }

    FakeResponse switchStore(const RecordedRequest& request) {
        const Json body = Json::parse(request.body, nullptr, false);
        std::optional<SessionEntry> base;
        {
            std::lock_guard lock(mutex_);
            const auto it = sessions_.find(bearer(request));
            if (it == sessions_.end())
                return FakeResponse::json(401, {{"message", "Unauthenticated."}});
            base = it->second;
        }
        if (!body.is_object() || !body.contains("store_id") ||
            !body["store_id"].is_number_integer())
            return FakeResponse::json(422, {{"message", "store_id is required."}});
        const long storeId = body["store_id"].get<long>();
        bool known = false;
        for (const Json& store : kStores)
            known = known || store["id"].get<long>() == storeId;
        if (!known || (!isPlatformAdmin(*base->account) && base->cafeId != storeId))
            return FakeResponse::json(403, {{"message", "Store not available."}});
        const std::string role = isPlatformAdmin(*base->account) ? "owner" : base->role;
        const std::string token = issue(SessionEntry{base->account, storeId, role});
        return FakeResponse::json(200, {{"origin", origin_},
                                        {"token", token},
                                        {"cafe_id", storeId},
                                        {"role", role},
                                        {"is_platform_admin", isPlatformAdmin(*base->account)}});
    }

    static bool isPlatformAdmin(const Account& account) {
        return account.user.value("is_platform_admin", false);
    }

    static std::string bearer(const RecordedRequest& request) {
        const std::string header = request.header("authorization");
        const std::string prefix = "Bearer ";
        return header.rfind(prefix, 0) == 0 ? header.substr(prefix.size()) : std::string();
    }

    std::string issue(SessionEntry entry) {
        static const char digits[] = "0123456789abcdef";
        std::lock_guard lock(mutex_);
        std::string token;
        std::uniform_int_distribution<int> pick(0, 15);
        for (int i = 0; i < 64; ++i)
            token += digits[pick(random_)];
        sessions_[token] = entry;
        return token;
    }

    Json sessionAnswer(const std::string& token, bool withToken) {
        std::lock_guard lock(mutex_);
        Json answer = sessionAnswerLocked(token, withToken);
        return answer;
    }

    Json sessionAnswerLocked(const std::string& token, bool withToken) const {
        const SessionEntry& entry = sessions_.at(token);
        Json user = entry.account->user;
        user["role"] = entry.role;
        Json answer = Json::object();
        if (withToken)
            answer["token"] = token;
        if (entry.cafeId)
            answer["cafe_id"] = *entry.cafeId;
        answer["user"] = user;
        return answer;
    }

    std::string origin_;
    std::mutex mutex_;
    std::map<std::string, SessionEntry> sessions_;
    std::mt19937_64 random_{std::random_device{}()};
};

} // namespace

int main(int argc, char** argv) {
    int port = 0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--port") == 0)
            port = std::atoi(argv[i + 1]);

    // Blocked before the server's threads start, so only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    FakeService service(port);
    const std::string origin = service.origin().toString().toStdString();
    DemoState state(origin);
    state.install(service);
    std::printf("listening on %s\n", origin.c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    service.stop();
    return 0;
}
