// The editor page's save sequence against the loopback fake service.
#include "app/page_navigator.h"
#include "design_system/kit_button.h"
#include "design_system/kit_text_field.h"
#include "l10n/app_tr.h"
#include "menu/menu_admin_api.h"
#include "menu/menu_editor_scaffold.h"
#include "menu/menu_fields.h"
#include "shared/async.h"
#include "support/fake_service.h"
#include "support/ui_wait.h"

#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <memory>

namespace {

const std::string kPath = "/api/v1/admin/menu/categories";

// Puts an editor page with one field on top of a plain home page. The field and the save action
// work on the same record, so what is typed is what gets posted.
struct EditorFixture {
    EditorFixture() {
        setAppLanguage(QStringLiteral("en"));
        navigator.setHome(new QLabel(QStringLiteral("home")));
        navigator.resize(800, 600);
        navigator.show();
        data = std::make_shared<Json>(Json{{"name", "Tea"}, {"x_server", 5}});
        const MenuAdminApi api(service.origin(), MobileSession{.token = QStringLiteral("t")});
        const std::shared_ptr<Json> record = data;
        // The client and the shared pointer are captured by copy, so they do not depend on the
        // constructor's locals. The captures of a coroutine lambda live in the lambda object, not
        // in the coroutine frame, so that object has to stay alive until the post ends.
        page = new MenuEditorScaffold(QStringLiteral("Category"), [api, record]() -> QCoro::Task<> {
            co_await api.post(QStringLiteral("categories"), *record);
        });
        name = new MenuField(*data, QStringLiteral("name"), QStringLiteral("Name"));
        page->addField(name);
        // The callback receives the value the page closes with, so an empty result means that the
        // page has not closed with one yet.
        navigator.push(page, [this](const QVariant& value) { result = value; });
    }
    ~EditorFixture() { setAppLanguage(QStringLiteral("ar")); }

    FakeService service;
    PageNavigator navigator;
    std::shared_ptr<Json> data;
    QPointer<MenuEditorScaffold> page;
    MenuField* name = nullptr;
    std::optional<QVariant> result;
};

// Both saves start before the test waits for anything, so the second one meets a first one that is
// still in progress and must send nothing.
TEST(MenuEditorScaffoldSave, TwoQuickPressesSendOneRequestAndCloseWithTrue) {
    EditorFixture f;
    f.service.on("POST", kPath, FakeResponse::text(200, "{}"));
    fireAndForget(f.page->save(), "test");
    fireAndForget(f.page->save(), "test");
    ASSERT_TRUE(waitUntil([&] { return f.result.has_value(); }));
    EXPECT_EQ(*f.result, QVariant(true));
    EXPECT_EQ(f.service.requestsTo("POST", kPath).size(), 1u);
    EXPECT_EQ(f.service.requestsTo("POST", kPath).at(0).body, R"({"name":"Tea","x_server":5})");
}

// A failed save must leave the page open with the typed text and a working button, so that the
// user can try again.
TEST(MenuEditorScaffoldSave, FailureWithoutMessageKeepsThePageAndItsValues) {
    EditorFixture f;
    f.service.on("POST", kPath, FakeResponse::text(500, "{}"));
    f.name->input()->lineEdit()->insert(QStringLiteral(" Green"));
    f.page->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !f.page->errorText().isEmpty(); }));
    EXPECT_EQ(f.page->errorText(), QStringLiteral("Could not save. Check connection."));
    EXPECT_FALSE(f.result.has_value());
    EXPECT_EQ(f.navigator.top(), f.page.data());
    EXPECT_EQ(f.name->input()->text(), QStringLiteral("Tea Green"));
    EXPECT_FALSE(f.page->isSaving());
    EXPECT_TRUE(f.page->saveButton()->isEnabled());

    // The server's own message wins; a next save clears the old text first.
    f.service.on("POST", kPath, FakeResponse::json(422, Json{{"message", "Slug taken"}}));
    f.page->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return f.page->errorText() == QStringLiteral("Slug taken"); }));
    // The requests were not cleared in between, so the two are the failed first attempt and this
    // one.
    EXPECT_EQ(f.service.requestsTo("POST", kPath).size(), 2u);
}

TEST(MenuEditorScaffoldSave, InvalidFieldSendsNothing) {
    EditorFixture f;
    // A success is registered on purpose: a request that slipped through would be recorded and
    // could close the page, and both are checked below.
    f.service.on("POST", kPath, FakeResponse::text(200, "{}"));
    f.name->input()->lineEdit()->clear();
    f.page->saveButton()->click();
    // Gives work queued by the click a chance to run before the test concludes that nothing was
    // sent.
    deliverPostedEvents();
    EXPECT_EQ(f.name->input()->errorText(), QStringLiteral("Required"));
    EXPECT_TRUE(f.service.requests().empty());
    EXPECT_FALSE(f.result.has_value());
}

} // namespace
