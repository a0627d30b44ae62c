// How the record lists scale: each screen is built offscreen over the loopback fake service
// from generated answers in the demo service's shapes, at 100, 1,000 and 10,000 records.
// Everything is driven from outside: the screens' public constructors and load signals, the
// fake service and widgets found by object name, so the same source measures any list code
// behind them.
//
// Open: from starting the screen (or its load) until the list shows and a grab() of the
// screen has completed. Search: one keystroke into the screen's search field until the
// result is painted. The time that counts is the UI thread's CPU time (Google Benchmark's
// "cpu_time"); "real_time" adds the waits for the service. Counters after opening: `widgets`
// (live QWidget count), `rss_mb` (resident memory) and `rss_growth_mb` (resident memory the
// open added, measured after the previous screen was freed and the heap trimmed).
//
// Where a client's byte cap refuses an answer of 10,000 records, the largest size is the
// largest multiple of 100 whose answer still fits; it is the benchmark's argument.
//
// The commissary and kiosk screens keep their offline copies in preferences on disk, opened
// as the app opens them, so their opens include what those writes and reads cost.
//
// On a shared machine run it under `nice` and read the ratios more than the times; compare
// two builds side by side in one sitting.
#include "approvals/approvals_api.h"
#include "approvals/approvals_screen.h"
#include "attendance/team/team_attendance_api.h"
#include "attendance/team/team_attendance_tab.h"
#include "catalog/catalog_api.h"
#include "catalog/catalog_local_store.h"
#include "catalog/catalog_models.h"
#include "catalog/kiosk_menu_screen.h"
#include "commissary/commissary_screen.h"
#include "design_system/kavelora_theme.h"
#include "design_system/local_image_cache.h"
#include "main.h"
#include "menu/menu_admin_api.h"
#include "menu/menu_products_tab.h"
#include "platform/location.h"
#include "platform/preferences.h"
#include "platform/settings.h"
#include "staff/staff_api.h"
#include "staff/staff_directory_screen.h"
#include "support/fake_service.h"
#include "run_benchmarks.h"
#include "support/task_runner.h"

#include <QAbstractEventDispatcher>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr QSize kWindow(1280, 800);

// ---- waiting and measuring ---------------------------------------------------------------

// Runs the event loop until `done` holds, blocking between events (no sleeping, no spinning:
// a spinning wait would count as UI-thread time). A slow tick wakes the loop now and then for
// conditions that change without an event of ours. False when `limit` ran out.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 15min) {
    const QDeadlineTimer deadline(limit);
    QTimer tick;
    tick.start(50);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

// Lets the zero-time timers and posted work queued so far run, a few rounds deep (a page
// that pulls the next one, a layout that posts its request).
void settle() {
    for (int round = 0; round < 3; ++round) {
        bool fired = false;
        QTimer::singleShot(0, [&fired] { fired = true; });
        waitFor([&fired] { return fired; });
    }
}

// The first paint is done when a grab of the whole screen has been rendered.
void paint(QWidget* screen) {
    settle();
    const QPixmap picture = screen->grab();
    benchmark::DoNotOptimize(picture.cacheKey());
}

double residentMb() {
    long pages = 0, resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Frees what the previous screen left and gives the heap back, so that growth is the open's.
double trimmedResidentMb() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    malloc_trim(0);
    return residentMb();
}

void countAfterOpening(benchmark::State& state, double residentBefore) {
    state.counters["widgets"] = double(QApplication::allWidgets().size());
    const double resident = residentMb();
    state.counters["rss_mb"] = resident;
    state.counters["rss_growth_mb"] = resident - residentBefore;
    state.counters["records"] = double(state.range(0));
}

void closeScreen(QWidget* screen) {
    delete screen;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void showScreen(QWidget* screen) {
    screen->resize(kWindow);
    screen->show();
}

// The line edit of the search field named `name` (the field itself or one inside it).
QLineEdit* searchLine(QWidget* screen, const char* name) {
    QObject* field = screen->findChild<QObject*>(QString::fromLatin1(name));
    if (auto* line = qobject_cast<QLineEdit*>(field))
        return line;
    return field ? field->findChild<QLineEdit*>() : nullptr;
}

// Types `text` key by key with the characters as the keys' text (QTest::keyClicks drops
// what is not Latin-1).
void typeInto(QLineEdit* line, const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, line, Qt::Key(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
}

// ---- generated answers in the demo service's shapes ----------------------------------------

std::string numbered(const char* name, long n) {
    return std::string(name) + " " + std::to_string(n);
}

// Half of these carry "ج", the daily count search's keystroke.
const char* const kStockNames[] = {"صدر دجاج",    "أفخاذ دجاج", "لحم غنم",     "بطاطا مجمدة",
                                   "طحين",        "زيت قلي",    "أرز بسمتي",   "جبن موزاريلا",
                                   "خبز صمون",    "دجاج مسحب"};
const QString kStockKey = QStringLiteral("ج");

// Half of these carry "ع", the people searches' keystroke.
const char* const kPeople[] = {"علي حسن",  "سارة محمد", "عمر خالد",  "زينب علي", "حيدر كريم",
                               "مريم جاسم", "يوسف عباس", "نور الهدى", "كرار عادل", "هدى سالم"};
const QString kPeopleKey = QStringLiteral("ع");

// Six in ten carry "ك", the menu searches' keystroke.
const char* const kDrinks[] = {"لاتيه مثلج", "موكا",    "كابتشينو", "شاي كرك",  "عصير برتقال",
                               "كيك شوكولاتة", "كرواسان", "قهوة عربية", "موهيتو", "تشيز كيك"};
const QString kDrinksKey = QStringLiteral("ك");

const Json kLocations = Json::parse(R"([
  {"id":1,"name":"المطبخ المركزي","code":"CK","type":"commissary"},
  {"id":2,"name":"المستودع الرئيسي","code":"WH","type":"warehouse"},
  {"id":3,"name":"فرع المنصور","code":"BR-M","type":"branch","cafe_id":1,"cafe_name":"Kavlora Demo Café"},
  {"id":4,"name":"فرع الكرادة","code":"BR-K","type":"branch","cafe_id":1,"cafe_name":"Kavlora Demo Café"}
])");

Json stockItem(long n) {
    static const char* const categories[] = {"food_raw", "prepared_food", "packaging", "other"};
    const bool weighed = n % 3 != 0;
    const double factor = weighed ? 10 : 50;
    const double central = double(5 + (n * 7) % 23);
    const double warehouse = double(10 + (n * 11) % 31);
    Json item = {{"id", 100 + n},
                 {"name", numbered(kStockNames[n % 10], n + 1)},
                 {"category", categories[n % 4]},
                 {"base_unit", weighed ? "kg" : "piece"},
                 {"purchase_unit", "carton"},
                 {"conversion_factor", factor},
                 {"cost_per_purchase_unit", 20000 + (n % 50) * 1000},
                 {"stocks", {{"1", central}, {"2", warehouse}}},
                 {"base_stocks", {{"1", central * factor}, {"2", warehouse * factor}}},
                 {"units",
                  Json::array({{{"unit_name", weighed ? "kg" : "piece"}, {"multiplier_to_base", 1}},
                               {{"unit_name", "carton"}, {"multiplier_to_base", factor}}})}};
    if (n % 2 == 0)
        item["brand_name"] = "الكفيل";
    return item;
}

Json manifest(long n) {
    static const char* const statuses[] = {"dispatched", "in_transit", "received_clean",
                                           "received_with_variance", "completed"};
    const std::string status = statuses[n % 5];
    const bool received = status != "dispatched" && status != "in_transit";
    const long source = 1 + n % 2;
    const long destination = 3 + n % 2;
    Json lines = Json::array();
    for (long l = 0; l < 2; ++l) {
        const long itemId = 100 + (n + l) % 20;
        lines.push_back({{"id", n * 2 + l + 1},
                         {"item_id", itemId},
                         {"item_name", kStockNames[(n + l) % 10]},
                         {"quantity_dispatched", 4 + l},
                         {"quantity_damaged", 0},
                         {"variance", received && status == "received_with_variance" ? -1 : 0}});
    }
    char number[32];
    std::snprintf(number, sizeof number, "MF-2026-%05ld", 5000 + n);
    Json entry = {{"id", 5000 + n},
                  {"manifest_no", number},
                  {"status", status},
                  {"source_location", kLocations[source - 1]},
                  {"dest_location", kLocations[destination - 1]},
                  {"created_at", "2026-12-18T09:30:00Z"},
                  {"items", lines}};
    if (status != "dispatched")
        entry["driver"] = {{"name", "حيدر السائق"}};
    return entry;
}

// The dashboard with `items` stock items and `manifests` manifests.
Json commissaryDashboard(long items, long manifests) {
    Json itemList = Json::array();
    for (long n = 0; n < items; ++n)
        itemList.push_back(stockItem(n));
    Json manifestList = Json::array();
    long dispatched = 0, inTransit = 0, variance = 0;
    for (long n = 0; n < manifests; ++n) {
        Json m = manifest(n);
        dispatched += m["status"] == "dispatched";
        inTransit += m["status"] == "in_transit";
        variance += m["status"] == "received_with_variance";
        manifestList.push_back(std::move(m));
    }
    return {{"user",
             {{"name", "كرار مسؤول العهدة"},
              {"commissary_actions", Json::array({"dispatch", "procure", "items_manage"})},
              {"can_prep", true}}},
            {"stats",
             {{"dispatched_count", dispatched},
              {"in_transit_count", inTransit},
              {"variance_count", variance},
              {"items_count", items}}},
            {"active_manifests", manifestList},
            {"locations", kLocations},
            {"items", itemList}};
}

Json menuProduct(long n) {
    static const char* const categories[] = {"قهوة", "مشروبات باردة", "حلويات", "معجنات", "شاي"};
    return {{"id", n + 1},
            {"name", numbered(kDrinks[n % 10], n + 1)},
            {"price", 2500 + (n % 8) * 250},
            {"published", n % 7 != 0},
            {"available", true},
            {"media", nullptr},
            {"category", {{"name", categories[n % 5]}}}};
}

Json kioskCatalog(long count) {
    Json categories = Json::parse(R"([{"id":1,"name":"قهوة","slug":"coffee"},
      {"id":2,"name":"مشروبات باردة","slug":"cold"},{"id":3,"name":"حلويات","slug":"sweets"},
      {"id":4,"name":"معجنات","slug":"bakery"},{"id":5,"name":"شاي","slug":"tea"}])");
    Json items = Json::array();
    for (long n = 0; n < count; ++n) {
        Json item = {{"id", n + 1},
                     {"category_id", 1 + n % 5},
                     {"name", numbered(kDrinks[n % 10], n + 1)},
                     {"price", 2500 + (n % 8) * 250}};
        if (n % 4 == 0)
            item["variants"] = Json::array({{{"id", 1}, {"name", "كبير"}, {"price", 4000}},
                                            {{"id", 2}, {"name", "وسط"}, {"price", 3500}}});
        items.push_back(std::move(item));
    }
    return {{"cafe_id", 1},       {"cafe_name", "مقهى الواحة"},   {"version", 3},
            {"synced_at", "2026-12-01T08:00:00Z"}, {"categories", categories}, {"items", items}};
}

Json teamDay(long count) {
    static const char* const keys[] = {"present", "late", "absent", "scheduled", "completed"};
    static const char* const labels[] = {"حاضر", "متأخر", "غائب", "مجدول", "مكتمل"};
    Json shifts = Json::array();
    long present = 0, late = 0, absent = 0;
    for (long n = 0; n < count; ++n) {
        const int k = int(n % 5);
        present += k == 0 || k == 4;
        late += k == 1;
        absent += k == 2;
        shifts.push_back({{"shift_id", n + 1},
                          {"schedule_id", 5000 + n},
                          {"user_id", 1000 + n},
                          {"user_name", numbered(kPeople[n % 10], n + 1)},
                          {"user_role", "staff"},
                          {"user_role_label", "موظف"},
                          {"job_title", "باريستا"},
                          {"branch_id", 1},
                          {"branch_name", "المنصور"},
                          {"work_date", "2025-01-31"},
                          {"is_extra", false},
                          {"state", k == 3 ? "scheduled" : "started"},
                          {"starts_at", "2025-01-31T06:00:00Z"},
                          {"ends_at", "2025-01-31T14:00:00Z"},
                          {"clock_in", k == 2 || k == 3 ? Json(nullptr) : Json("2025-01-31T06:04:00Z")},
                          {"clock_out", k == 4 ? Json("2025-01-31T14:01:00Z") : Json(nullptr)},
                          {"late_minutes", k == 1 ? 12 : 0},
                          {"early_leave_minutes", 0},
                          {"status", labels[k]},
                          {"status_key", keys[k]},
                          {"has_pending_request", false},
                          {"pending_requests", Json::array()},
                          {"source", "schedule"}});
    }
    return {{"date", "2025-01-31"},
            {"today", "2025-01-31"},
            {"pending_count", 0},
            {"summary",
             {{"total", count},
              {"present", present},
              {"late", late},
              {"absent", absent},
              {"incomplete", 0},
              {"active_now", present},
              {"under_review", 0},
              {"completed", 0},
              {"upcoming", 0}}},
            {"permissions",
             {{"can_manual", true},
              {"can_review", true},
              {"can_cancel", true},
              {"can_view_staff", true}}},
            {"branches", Json::array({{{"id", 1}, {"name", "المنصور"}}})},
            {"pending_reviews", Json::array()},
            {"shifts", shifts}};
}

Json staffMember(long n) {
    return {{"id", n + 1},
            {"name", numbered(kPeople[n % 10], n + 1)},
            {"email", "staff" + std::to_string(n + 1) + "@demo.kavlora.test"},
            {"role", "employee"},
            {"role_label", "موظف"},
            {"active", n % 9 != 0},
            {"created_at", "2025-06-01T09:00:00Z"},
            {"store_ids", Json::array({7})},
            {"job_title", "باريستا"}};
}

// The directory as the demo answers it; `search` filters by name like the service.
Json staffDirectory(long count, const std::string& search = {}) {
    Json list = Json::array();
    for (long n = 0; n < count; ++n) {
        Json member = staffMember(n);
        if (!search.empty() &&
            member["name"].get<std::string>().find(search) == std::string::npos)
            continue;
        list.push_back(std::move(member));
    }
    return {{"stores", Json::array({{{"id", 7}, {"name", "Main"}, {"slug", "store-7"}}})},
            {"roles", Json::array({{{"key", "employee"}, {"name", "موظف"}}})},
            {"counts",
             {{"total", count},
              {"trashed", 0},
              {"active", count},
              {"inactive", 0},
              {"platform_admins", 0}}},
            {"employees", list}};
}

Json approvals(long count) {
    Json devices = Json::array();
    for (long n = 0; n < count; ++n)
        devices.push_back({{"id", n + 1},
                           {"user_id", 1000 + n},
                           {"name", "Galaxy A54"},
                           {"user_name", numbered(kPeople[n % 10], n + 1)},
                           {"status", "pending"},
                           {"created_at", "2026-12-18T07:40:00Z"}});
    return {{"devices", devices},
            {"profile_requests", Json::array()},
            {"attendance_requests", Json::array()},
            {"counts",
             {{"pending_devices", count}, {"pending_profiles", 0}, {"pending_attendance", 0}}}};
}

// The largest of 100, 200, ... 10,000 records whose answer fits in `cap` bytes.
long largestAdmitted(qint64 cap, const std::function<Json(long)>& answer) {
    long fits = 0;
    long low = 1, high = 100;
    while (low <= high) {
        const long mid = (low + high) / 2;
        if (qint64(answer(mid * 100).dump().size()) <= cap) {
            fits = mid * 100;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    return fits;
}

// The fake service compresses "application/json" answers when the client accepts it, and at
// thousands of records its compression alone outlasts the clients' time limits; with a
// charset the body goes out as it is, as the service sends it.
FakeResponse answer(const Json& body) {
    return FakeResponse::text(200, body.dump(), "application/json; charset=utf-8");
}

std::string queryValue(const RecordedRequest& request, const char* key) {
    return QUrlQuery(QString::fromStdString(request.query))
        .queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded)
        .toStdString();
}

// ---- sessions ------------------------------------------------------------------------------

MobileSession managerSession(const FakeService& service, qint64 store) {
    MobileSession s;
    s.token = QStringLiteral("bench-token");
    s.userId = 7;
    s.cafeId = store;
    s.role = QStringLiteral("manager");
    s.origin = service.origin();
    return s;
}

MobileSession commissarySession(const FakeService& service) {
    MobileSession s = managerSession(service, 1);
    s.role = QStringLiteral("commissary_officer");
    return s;
}

MobileSession kioskSession(const FakeService& service) {
    MobileSession s = managerSession(service, 1);
    s.role.reset();
    s.isKiosk = true;
    s.canViewMenu = true;
    return s;
}

// ---- the screens -----------------------------------------------------------------------------

// A screen as the benchmarks drive it: `open` builds and shows it and returns once its list
// is shown (not yet painted); `type` enters one keystroke and returns once its result is in.
struct Screen {
    QPointer<QWidget> widget;
    std::function<bool()> loaded;       // the first load has ended
    std::function<bool(QString)> type;  // one keystroke, until its result is in
    std::function<bool()> clearSearch;  // back to the full list (not measured)
    std::function<bool()> failed;       // the load ended in an error (nothing to measure)
};

// The preferences on disk, as the app opens them once at start (not timed): the screens'
// writes and reads of their offline copies cost what they cost in the app.
std::shared_ptr<Preferences> filePreferences(const QTemporaryDir& folder) {
    return Preferences::open(folder.filePath(QStringLiteral("preferences")));
}

struct CommissaryBench {
    QTemporaryDir data;
    std::shared_ptr<Preferences> preferences = filePreferences(data);
    FakeService service;
    int tab;
    explicit CommissaryBench(long items, long manifests, int tab) : tab(tab) {
        service.on("GET", "/api/v1/commissary/dashboard",
                   answer(commissaryDashboard(items, manifests)));
    }
    Screen open() {
        auto* screen = new CommissaryScreen(commissarySession(service), service.origin(), false,
                                            preferences);
        screen->selectTab(tab);
        showScreen(screen);
        Screen s;
        s.widget = screen;
        QPointer<CommissaryScreen> guard(screen);
        s.loaded = [guard] { return guard && !guard->isLoading(); };
        // A failed load still shows a dashboard (an empty one), and says why.
        s.failed = [guard] { return !guard->dashboard() || guard->dashboard()->items.isEmpty(); };
        s.type = [guard](QString key) {
            QLineEdit* line = guard ? searchLine(guard, "AuditSearch") : nullptr;
            if (!line)
                return false;
            typeInto(line, key);
            return true;
        };
        s.clearSearch = [guard] {
            QLineEdit* line = guard ? searchLine(guard, "AuditSearch") : nullptr;
            if (!line)
                return false;
            QTest::keyClick(line, Qt::Key_Backspace);
            return true;
        };
        return s;
    }
};

// Every page of `pageSize` products from `total`, the search filtering by name. Each product's
// name and its text in the answer are made once, before anything is timed: what a keystroke
// measures is the app's request, reading, list and paint, not the fake service building its
// rows. The answers are the same bytes the service's dump of them would be.
struct MenuBench {
    std::atomic<int> highestPage{0};
    long total;
    long pageSize;
    std::vector<std::string> names;
    std::vector<std::string> rowTexts;
    FakeService service; // after what its handler reads, so that it stops first
    std::unique_ptr<MenuAdminApi> api;
    MenuBench(long total, long pageSize)
        : total(total)
        , pageSize(pageSize) {
        names.reserve(std::size_t(total));
        rowTexts.reserve(std::size_t(total));
        for (long n = 0; n < total; ++n) {
            const Json row = menuProduct(n);
            names.push_back(row["name"].get<std::string>());
            rowTexts.push_back(row.dump());
        }
        api = std::make_unique<MenuAdminApi>(service.origin(), managerSession(service, 1));
        service.on("GET", "/api/v1/admin/menu/products", [this](const RecordedRequest& r) {
            const int page = std::max(1, std::atoi(queryValue(r, "page").c_str()));
            int seen = highestPage.load();
            while (page > seen && !highestPage.compare_exchange_weak(seen, page)) {
            }
            return FakeResponse::text(200, pageText(queryValue(r, "q"), page),
                                      "application/json; charset=utf-8");
        });
    }
    // {"items":[...],"last_page":..,"page":..} from the rows made beforehand.
    std::string pageText(const std::string& q, int page) const {
        std::vector<std::size_t> rows;
        long matched = 0;
        std::size_t bytes = 64;
        for (long n = 0; n < total; ++n) {
            if (!q.empty() && names[std::size_t(n)].find(q) == std::string::npos)
                continue;
            if (matched++ / pageSize != page - 1)
                continue;
            rows.push_back(std::size_t(n));
            bytes += rowTexts[std::size_t(n)].size() + 1;
        }
        const long last = std::max(1L, (matched + pageSize - 1) / pageSize);
        std::string text;
        text.reserve(bytes);
        text += "{\"items\":[";
        for (const std::size_t n : rows) {
            if (text.back() != '[')
                text += ',';
            text += rowTexts[n];
        }
        text += "],\"last_page\":" + std::to_string(last) + ",\"page\":" + std::to_string(page) +
                "}";
        return text;
    }
    Screen open() {
        auto settled = std::make_shared<int>(0);
        auto* tab =
            new MenuProductsTab(api.get(), Json::parse(R"({"categories":[{"id":3,"name":"قهوة"}]})"),
                                {QStringLiteral("products.view"), QStringLiteral("products.create"),
                                 QStringLiteral("products.update"),
                                 QStringLiteral("products.archive")});
        QObject::connect(tab, &MenuProductsTab::settled, tab, [settled] { ++*settled; });
        showScreen(tab);
        Screen s;
        s.widget = tab;
        QPointer<MenuProductsTab> guard(tab);
        s.loaded = [guard, settled] { return guard && *settled > 0 && !guard->isLoading(); };
        s.failed = [guard] { return !guard->errorText().isEmpty(); };
        // The products search asks the service on Enter: the keystroke is the key and Enter.
        const auto enter = [guard, settled](const std::function<void(QLineEdit*)>& edit) {
            QLineEdit* line = guard ? searchLine(guard, "MenuProductsSearch") : nullptr;
            if (!line)
                return false;
            const int before = *settled;
            edit(line);
            QTest::keyClick(line, Qt::Key_Return);
            return waitFor([&] { return *settled > before && !guard->isLoading(); });
        };
        s.type = [enter](QString key) {
            return enter([key](QLineEdit* line) { typeInto(line, key); });
        };
        s.clearSearch = [enter] {
            return enter([](QLineEdit* line) { QTest::keyClick(line, Qt::Key_Backspace); });
        };
        return s;
    }
};

// The saved catalog shown while the service is down: the kiosk is offline.
struct KioskBench {
    QTemporaryDir images;
    QTemporaryDir data;
    FakeService service;
    std::shared_ptr<Preferences> preferences = filePreferences(data);
    explicit KioskBench(long count) {
        LocalImageCache::configure({images.filePath(QStringLiteral("images")), {}});
        Settings settings = appSettings();
        settings.serviceOrigin = service.origin();
        setAppSettings(settings);
        service.on("GET", "/api/v1/catalog/download",
                   FakeResponse::json(503, {{"message", "down"}}));
        runTask(SharedPrefsCatalogStore(preferences)
                    .saveCatalog(OfflineCatalogData::fromJson(kioskCatalog(count))));
    }
    ~KioskBench() { LocalImageCache::configure({}); }
    Screen open() {
        auto finished = std::make_shared<int>(0);
        auto* screen = new KioskMenuScreen(kioskSession(service), preferences, false);
        QObject::connect(screen, &KioskMenuScreen::loadFinished, screen,
                         [finished] { ++*finished; });
        showScreen(screen);
        Screen s;
        s.widget = screen;
        QPointer<KioskMenuScreen> guard(screen);
        s.loaded = [guard, finished] {
            return guard && *finished > 0 && !guard->isLoadRunning() && guard->catalog();
        };
        s.type = [guard](QString key) {
            QLineEdit* line = guard ? searchLine(guard, "KioskMenuSearch") : nullptr;
            if (!line)
                return false;
            typeInto(line, key);
            return true;
        };
        s.clearSearch = [guard] {
            QLineEdit* line = guard ? searchLine(guard, "KioskMenuSearch") : nullptr;
            if (!line)
                return false;
            QTest::keyClick(line, Qt::Key_Backspace);
            return true;
        };
        return s;
    }
};

struct TeamBench {
    FakeService service;
    explicit TeamBench(long count) {
        service.on("GET", "/api/v1/admin/attendance/team", answer(teamDay(count)));
    }
    Screen open() {
        auto* board = new TeamAttendanceTab(managerSession(service, 1), service.origin(), false,
                                            [](std::optional<qint64>) {});
        showScreen(board);
        Screen s;
        s.widget = board;
        QPointer<TeamAttendanceTab> guard(board);
        s.loaded = [guard] { return guard && !guard->isLoading(); };
        s.failed = [guard] { return !guard->answer(); };
        s.type = [guard](QString key) {
            QLineEdit* line = guard ? searchLine(guard, "TeamAttendanceSearch") : nullptr;
            if (!line)
                return false;
            typeInto(line, key);
            return true;
        };
        s.clearSearch = [guard] {
            QLineEdit* line = guard ? searchLine(guard, "TeamAttendanceSearch") : nullptr;
            if (!line)
                return false;
            QTest::keyClick(line, Qt::Key_Backspace);
            return true;
        };
        return s;
    }
};

// The directory's search asks the service at every change; the answer is filtered there.
struct StaffBench {
    std::string full;
    long count;
    FakeService service; // after what its handler reads, so that it stops first
    explicit StaffBench(long count) : full(staffDirectory(count).dump()), count(count) {
        service.on("GET", "/api/v1/admin/staff", [this](const RecordedRequest& r) {
            const std::string search = queryValue(r, "search");
            if (search.empty())
                return FakeResponse::text(200, full, "application/json; charset=utf-8");
            return answer(staffDirectory(this->count, search));
        });
    }
    Screen open() {
        auto shown = std::make_shared<int>(0);
        auto* screen = new StaffDirectoryScreen(managerSession(service, 7), service.origin(), false);
        QObject::connect(screen, &StaffDirectoryScreen::fetchEnded, screen,
                         [shown](bool applied) { *shown += applied ? 1 : 0; });
        showScreen(screen);
        Screen s;
        s.widget = screen;
        QPointer<StaffDirectoryScreen> guard(screen);
        s.loaded = [guard] { return guard && !guard->isLoading(); };
        s.failed = [guard, shown] { return *shown == 0 || !guard->response(); };
        const auto change = [guard, shown](const std::function<void(QLineEdit*)>& edit) {
            QLineEdit* line = guard ? searchLine(guard, "StaffSearch") : nullptr;
            if (!line)
                return false;
            const int before = *shown;
            edit(line);
            return waitFor([&] { return *shown > before && !guard->isLoading(); });
        };
        s.type = [change](QString key) {
            return change([key](QLineEdit* line) { typeInto(line, key); });
        };
        s.clearSearch = [change] {
            return change([](QLineEdit* line) { QTest::keyClick(line, Qt::Key_Backspace); });
        };
        return s;
    }
};

struct ApprovalsBench {
    FakeService service;
    explicit ApprovalsBench(long count) {
        service.on("GET", "/api/v1/admin/approvals", answer(approvals(count)));
    }
    Screen open() {
        auto* screen = new ApprovalsScreen(managerSession(service, 1), service.origin());
        showScreen(screen);
        Screen s;
        s.widget = screen;
        QPointer<ApprovalsScreen> guard(screen);
        s.loaded = [guard] { return guard && !guard->isLoading(); };
        s.failed = [guard] { return !guard->data(); };
        return s;
    }
};

// ---- the benchmarks ------------------------------------------------------------------------

// Opens a screen per iteration; only the open and its first paint are timed.
template <class Bench, class... Args>
void openBench(benchmark::State& state, std::function<Screen(Bench&)> start, Args... args) {
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<Bench>(args...);
        const double before = trimmedResidentMb();
        state.ResumeTiming();
        Screen screen = start(*bench);
        const bool shown = waitFor(screen.loaded);
        if (shown && screen.widget)
            paint(screen.widget);
        state.PauseTiming();
        if (!shown || !screen.widget || (screen.failed && screen.failed())) {
            closeScreen(screen.widget);
            state.SkipWithError(shown ? "the load failed" : "the screen did not finish loading");
            break;
        }
        countAfterOpening(state, before);
        closeScreen(screen.widget);
        bench.reset();
        state.ResumeTiming();
    }
}

// Opens a screen once, then times one keystroke per iteration until its result is painted;
// the field is cleared again between iterations.
template <class Bench, class... Args>
void searchBench(benchmark::State& state, QString key, std::function<Screen(Bench&)> start,
                 Args... args) {
    auto bench = std::make_unique<Bench>(args...);
    const double before = trimmedResidentMb();
    Screen screen = start(*bench);
    if (!waitFor(screen.loaded) || !screen.widget || (screen.failed && screen.failed())) {
        closeScreen(screen.widget);
        state.SkipWithError("the screen did not load");
        return;
    }
    paint(screen.widget);
    countAfterOpening(state, before);
    bool first = true;
    for (auto _ : state) {
        if (!first) {
            // Back to the full list first; at the old code this costs as much as the key.
            state.PauseTiming();
            const bool cleared = screen.clearSearch();
            if (cleared)
                paint(screen.widget);
            state.ResumeTiming();
            if (!cleared) {
                state.SkipWithError("the search could not be cleared");
                break;
            }
        }
        first = false;
        if (!screen.type(key)) {
            state.SkipWithError("no search field, or its result never came");
            break;
        }
        paint(screen.widget);
        state.PauseTiming();
        state.counters["widgets_after_search"] = double(QApplication::allWidgets().size());
        state.ResumeTiming();
    }
    closeScreen(screen.widget);
}

// Opens the products tab over ten pages of 100 and scrolls to the end until every page is
// loaded and painted; the whole scroll is timed.
void menuScroll(benchmark::State& state) {
    const long total = state.range(0);
    const long pageSize = 100;
    const int pages = int((total + pageSize - 1) / pageSize);
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<MenuBench>(total, pageSize);
        const double before = trimmedResidentMb();
        Screen screen = bench->open();
        bool ok = waitFor(screen.loaded);
        if (ok)
            paint(screen.widget);
        state.ResumeTiming();
        QAbstractScrollArea* area =
            screen.widget ? screen.widget->findChild<QAbstractScrollArea*>(
                                QStringLiteral("MenuProductsScroll"))
                          : nullptr;
        if (!area && screen.widget)
            area = screen.widget->findChild<QAbstractScrollArea*>();
        ok = ok && area;
        while (ok && !(bench->highestPage.load() >= pages && !static_cast<MenuProductsTab*>(
                                                                 screen.widget.data())
                                                                 ->isLoading())) {
            // To the end, as a user drags the bar down; the tab pulls the next page.
            QScrollBar* bar = area->verticalScrollBar();
            const int page = bench->highestPage.load();
            bar->setValue(bar->maximum());
            ok = waitFor([&] {
                return !screen.widget ||
                       (bench->highestPage.load() > page &&
                        !static_cast<MenuProductsTab*>(screen.widget.data())->isLoading());
            }, 5min);
            if (ok && screen.widget)
                paint(screen.widget);
        }
        state.PauseTiming();
        if (!ok || !screen.widget) {
            closeScreen(screen.widget);
            state.SkipWithError("the products did not all load");
            break;
        }
        countAfterOpening(state, before);
        state.counters["pages"] = double(bench->highestPage.load());
        closeScreen(screen.widget);
        bench.reset();
        state.ResumeTiming();
    }
}

int iterationsFor(long records) {
    return records <= 100 ? 5 : records <= 1000 ? 2 : 1;
}

void registerSizes(const char* name, const std::vector<long>& sizes,
                   const std::function<void(benchmark::State&)>& run) {
    for (long n : sizes)
        benchmark::RegisterBenchmark(name, run)
            ->Arg(n)
            ->Iterations(iterationsFor(n))
            ->Unit(benchmark::kMillisecond);
}

void registerAll() {
    const std::vector<long> full = {100, 1000, 10000};
    // The clients' byte caps: their largest answers decide the largest size.
    const long teamMax = largestAdmitted(TeamAttendanceApi::kMaxAnswerBytes, teamDay);
    const long staffMax = largestAdmitted(StaffApi::kMaxAnswerBytes,
                                          [](long n) { return staffDirectory(n); });
    const long approvalsMax = largestAdmitted(ApprovalsApi::kMaxAnswerBytes, approvals);
    const long kioskMax = largestAdmitted(CatalogApi::kMaxBodyBytes, kioskCatalog);
    const auto capped = [](long max) {
        std::vector<long> sizes;
        for (long n : {100L, 1000L, 10000L})
            if (n < max)
                sizes.push_back(n);
        sizes.push_back(max);
        return sizes;
    };

    registerSizes("BM_CommissaryOpen", full, [](benchmark::State& s) {
        openBench<CommissaryBench>(
            s, [](CommissaryBench& b) { return b.open(); }, s.range(0), 6L, 2);
    });
    registerSizes("BM_CommissarySearch", full, [](benchmark::State& s) {
        searchBench<CommissaryBench>(
            s, kStockKey, [](CommissaryBench& b) { return b.open(); }, s.range(0), 6L, 2);
    });
    // The shipments tab has no search field.
    registerSizes("BM_CommissaryManifestsOpen", full, [](benchmark::State& s) {
        openBench<CommissaryBench>(
            s, [](CommissaryBench& b) { return b.open(); }, 20L, s.range(0), 0);
    });
    // One page holding every product: the whole list goes through one state change.
    registerSizes("BM_MenuProductsOpen", full, [](benchmark::State& s) {
        openBench<MenuBench>(
            s, [](MenuBench& b) { return b.open(); }, s.range(0), s.range(0));
    });
    registerSizes("BM_MenuProductsSearch", full, [](benchmark::State& s) {
        searchBench<MenuBench>(
            s, kDrinksKey, [](MenuBench& b) { return b.open(); }, s.range(0),
            s.range(0));
    });
    benchmark::RegisterBenchmark("BM_MenuProductsScroll", menuScroll)
        ->Arg(1000)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    // The saved catalog has the download's 2 MiB cap.
    registerSizes("BM_KioskMenuOpen", capped(kioskMax), [](benchmark::State& s) {
        openBench<KioskBench>(
            s, [](KioskBench& b) { return b.open(); }, s.range(0));
    });
    registerSizes("BM_KioskMenuSearch", capped(kioskMax), [](benchmark::State& s) {
        searchBench<KioskBench>(
            s, kDrinksKey, [](KioskBench& b) { return b.open(); }, s.range(0));
    });
    // The team board's day answer is capped at 1 MiB.
    registerSizes("BM_TeamBoardOpen", capped(teamMax), [](benchmark::State& s) {
        openBench<TeamBench>(s, [](TeamBench& b) { return b.open(); }, s.range(0));
    });
    registerSizes("BM_TeamBoardSearch", capped(teamMax), [](benchmark::State& s) {
        searchBench<TeamBench>(s, kPeopleKey, [](TeamBench& b) { return b.open(); }, s.range(0));
    });
    // The staff directory's answer is capped at 512 KiB.
    registerSizes("BM_StaffDirectoryOpen", capped(staffMax), [](benchmark::State& s) {
        openBench<StaffBench>(s, [](StaffBench& b) { return b.open(); }, s.range(0));
    });
    registerSizes("BM_StaffDirectorySearch", capped(staffMax), [](benchmark::State& s) {
        searchBench<StaffBench>(
            s, kPeopleKey, [](StaffBench& b) { return b.open(); }, s.range(0));
    });
    // The approvals answer is capped at 128 KiB; the screen has no search field.
    registerSizes("BM_ApprovalsOpen", capped(approvalsMax), [](benchmark::State& s) {
        openBench<ApprovalsBench>(s, [](ApprovalsBench& b) { return b.open(); }, s.range(0));
    });
}

QtMessageHandler qtMessages = nullptr;

// The offscreen platform says this for every window shown; it would bury the results.
void quietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    if (qtMessages)
        qtMessages(type, context, text);
}

} // namespace

int main(int argc, char** argv) {
    // As the test main: no screen needed, nothing written into the user's real folders.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    providePrivateRuntimeDir();
    qtMessages = qInstallMessageHandler(quietOffscreen);
    QApplication app(argc, argv);
    setPlatformLocationLayerFactory([] { return std::shared_ptr<LocationLayer>(); });
    Settings settings = appSettings();
    settings.releaseFeedHost = QStringLiteral("127.0.0.1");
    setAppSettings(settings);
    // The app's look, font and right-to-left direction, as the picture tests set them.
    applyKaveloraTheme(&app, ThemeMode::Light, QStringLiteral("ar"));

    return runBenchmarks(argc, argv, registerAll);
}
