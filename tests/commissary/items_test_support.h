/*
 * Gives tests a right-to-left window, a fake HTTP service and short builders for records, which go
 * through the same fromJson parsing as a server's answer. The fixture answers the dashboard
 * request with an empty item list before each test; a test adds its own routes and passes reload()
 * to the code it checks, then reads the shared counter and the recorded requests. Answers can be
 * held at a gate, and a stop flag shared with those handlers lets them go at teardown.
 */
#pragma once

// What the items manager's and the categories manager's tests share: a window against the
// loopback fake, item and category records, a reload that counts and really loads.
#include "commissary/commissary_api.h"
#include "commissary/commissary_modal.h"
#include "commissary_test_support.h"
#include "design_system/confirm_dialog.h"
#include "design_system/text_input_dialog.h"
#include "support/fake_service.h"
#include "support/ui_wait.h"

#include <QWidget>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace itemsTest {

inline const std::string kItems = "/api/v1/commissary/items";
inline const std::string kItemPattern = "/api/v1/commissary/items/[0-9]+";
inline const std::string kCategories = "/api/v1/commissary/categories";
inline const std::string kCategoryPattern = "/api/v1/commissary/categories/[0-9]+";
inline const std::string kDashboard = "/api/v1/commissary/dashboard";

inline Json itemJson(long id, const char* name, const char* category, const char* purchase,
                     const char* base, double factor, long cost = 0) {
    return {{"id", id},
            {"name", name},
            {"category", category},
            {"purchase_unit", purchase},
            {"base_unit", base},
            {"conversion_factor", factor},
            {"cost_per_purchase_unit", cost}};
}

// The defaults describe the simplest item, bought and counted in cartons with a factor of 1, so a
// test names a unit, factor or cost just where it matters.
inline CommissaryItem item(long id, const char* name, const char* category,
                           const char* purchase = "carton", const char* base = "carton",
                           double factor = 1, long cost = 0) {
    return CommissaryItem::fromJson(itemJson(id, name, category, purchase, base, factor, cost));
}

inline CommissaryCategory category(long id, const char* key, const char* name,
                                   bool isDefault = false, const char* color = "#8B5CF6") {
    return CommissaryCategory::fromJson(
        {{"id", id}, {"key", key}, {"name", name}, {"color", color}, {"is_default", isDefault}});
}

// Counts the reloads and answers the dashboard the fake holds.
struct Reloads {
    int count = 0;
};
// Takes its arguments by value because a coroutine's references could dangle once it suspends. The
// count rises before the request goes out, so a reload that fails is counted too.
inline QCoro::Task<std::optional<CommissaryDashboardData>> reloadOf(CommissaryApi api,
                                                                    std::shared_ptr<Reloads> r) {
    ++r->count;
    co_return co_await api.getDashboard(QStringLiteral("all"));
}

struct ItemsFixture : ::testing::Test {
    FakeService service;
    CommissaryApi api{service.origin(), commissaryTest::session()};
    std::unique_ptr<QWidget> window;
    std::unique_ptr<commissaryTest::SnackRecorder> snacks;
    std::shared_ptr<Reloads> reloads = std::make_shared<Reloads>();
    std::shared_ptr<std::atomic<bool>> stopping = std::make_shared<std::atomic<bool>>(false);

    void SetUp() override {
        service.on("GET", kDashboard, FakeResponse::json(200, {{"items", Json::array()}}));
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(1000, 800);
        window->show();
        snacks = std::make_unique<commissaryTest::SnackRecorder>(window.get());
    }
    // The flag goes up first so that a handler still waiting at a gate can return. Queued dialog
    // answers are static and would otherwise reach the next test.
    void TearDown() override {
        stopping->store(true);
        window.reset();
        deliverPostedEvents();
        ConfirmDialog::clearNextAnswers();
        TextInputDialog::clearNextAnswers();
    }

    std::function<QCoro::Task<std::optional<CommissaryDashboardData>>()> reload() {
        // A plain lambda that calls a coroutine, not a coroutine itself: the captures are copied
        // into the coroutine's own frame, so the task may outlive this function object.
        return [api = api, r = reloads] { return reloadOf(api, r); };
    }

    // A handler that holds its answer until the gate lets it go.
    FakeService::Handler held(std::shared_ptr<FakeGate> gate, FakeResponse response) {
        // A copy of the shared pointer, so the handler does not reach back into the fixture.
        auto stop = stopping;
        return [gate, response, stop](const RecordedRequest&) {
            gate->pass([stop] { return stop->load(); });
            return response;
        };
    }

    // Matches by prefix: counting on kItems also counts /items/5. The pattern constants would be
    // compared here as plain text, not as expressions.
    size_t requests(const char* method, const std::string& path) {
        size_t n = 0;
        for (const RecordedRequest& r : service.requests())
            if (r.method == method && r.path.rfind(path, 0) == 0)
                ++n;
        return n;
    }

    CommissaryModal* topModal() {
        const QList<CommissaryModal*> open = CommissaryModal::openIn(window.get());
        return open.isEmpty() ? nullptr : open.last();
    }
};

} // namespace itemsTest
