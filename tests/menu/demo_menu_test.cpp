// The menu routes of the demo service, through the menu client and the products tab.
#include "app/page_navigator.h"
#include "auth/mobile_auth_failure.h"
#include "auth/mobile_json_request.h"
#include "design_system/kit_text_field.h"
#include "l10n/app_tr.h"
#include "menu/menu_admin_api.h"
#include "menu/menu_products_tab.h"
#include "support/demo_employee_routes.h"
#include "support/demo_menu_routes.h"
#include "support/fake_service.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <httplib.h>

namespace {

// Runs the demo menu routes on a local service and checks them from the client's side, by sending
// real requests and reading the results back. The token given to a client decides which account
// the service sees, and so which menu and which rights apply. Every test starts with its own
// service and freshly installed demo data, but the steps inside a test share that data and build
// on each other, so their order matters. Changes are mostly proved by a second read, not by the
// answer to the write. Refusals are checked through the status carried by the thrown failure.
class DemoMenuTest : public ::testing::Test {
protected:
    FakeService service;

    void SetUp() override {
        // One test compares a refusal message word for word in English, so the language is set
        // before any request is made.
        setAppLanguage(QStringLiteral("en"));
        // Any token not listed here resolves to no user, which is how "stranger" ends in a 401.
        // The manager and the viewer share number 1 and differ only in the flag, so their tests
        // compare rights over the same menu. The kitchen account has number 2 and sees a menu with
        // a single category.
        installMenuDemo(service, [](const std::string& token) -> std::optional<DemoMenuUser> {
            if (token == "manager")
                return DemoMenuUser{1, true};
            if (token == "viewer")
                return DemoMenuUser{1, false};
            if (token == "kitchen")
                return DemoMenuUser{2, true};
            return std::nullopt;
        });
    }
    // The language is set through a free function and not on the fixture, so it is put back here
    // for tests that run later in the same process.
    void TearDown() override { setAppLanguage(QStringLiteral("ar")); }

    // Builds a new client for each call. In run(api(...).get(...)) that temporary lives until the
    // full expression ends, so it is still there while the task runs; keeping the task for a later
    // statement would outlive it.
    MenuAdminApi api(const char* token) const {
        return MenuAdminApi(service.origin(), MobileSession{.token = QString::fromLatin1(token)});
    }
    Json run(QCoro::Task<Json> task) { return runTask(std::move(task)); }
    Json setup(const char* token = "manager") {
        return run(api(token).get(QStringLiteral("setup")));
    }
    // Maps category id to product count. Reading a missing id with [] inserts a 0, so use count()
    // to check that a category is gone.
    static std::map<long, long> counts(const Json& setup) {
        std::map<long, long> out;
        for (const Json& row : setup["categories"])
            out[row["id"].get<long>()] = row["products_count"].get<long>();
        return out;
    }
    // Turns a refusal into a number that can be compared. A call that returns normally gives 200
    // whatever success status was sent, and an exception of another type passes through and fails
    // the test.
    static int statusOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const MobileAuthFailure& failure) {
            return failure.statusCode();
        }
        return 200;
    }
};

TEST_F(DemoMenuTest, PermissionsByAccountAndTheOverviewFlag) {
    EXPECT_EQ(setup()["permissions"].size(), 9u);
    EXPECT_EQ(setup("viewer")["permissions"], Json::array({"products.view", "categories.view"}));
    EXPECT_EQ(statusOf([&] { setup("stranger"); }), 401);
    // The body is a category exactly as the service sent it, so the 403 comes from the viewer's
    // rights and not from a bad field.
    EXPECT_EQ(statusOf([&] {
                  run(api("viewer").post(QStringLiteral("categories/1"), setup()["categories"][0]));
              }),
              403);
    EXPECT_EQ(setup("kitchen")["categories"].size(), 1u);

    // The workspace shows the Menu tab to managers and to menu viewers.
    FakeService workspace;
    // This lookup accepts every token, so "plain" is a signed-in staff member and not a stranger.
    // The viewer also has the staff role, which leaves menuViewer as the only difference between
    // the two.
    installEmployeeDemo(workspace, [](const std::string& token) -> std::optional<DemoEmployee> {
        DemoEmployee who;
        who.storeId = 1;
        who.role = token == "manager" ? "manager" : "staff";
        who.menuViewer = token == "viewer";
        return who;
    });
    for (const auto& [token, sees] :
         {std::pair{"manager", true}, std::pair{"viewer", true}, std::pair{"plain", false}}) {
        const QString text = runTask(mobileJsonRequest(workspace.origin(), QStringLiteral("GET"),
                                                       QStringLiteral("employee/overview"),
                                                       QString::fromLatin1(token)));
        EXPECT_EQ(json::parse(text)["can_view_menu_admin"], sees) << token;
    }
}

TEST_F(DemoMenuTest, CategoriesCountTheirProductsAndChangesReachTheNextSetup) {
    const Json first = setup();
    EXPECT_EQ(first["branch_id"], 1);
    EXPECT_EQ(first["stations"].size(), 3u);
    // These counts stay the baseline for the whole test. That works because each later sum uses
    // categories that no earlier step has changed.
    std::map<long, long> before = counts(first);
    long total = 0;
    for (const auto& [id, count] : before)
        total += count;
    EXPECT_EQ(total, 40);
    // Category 6 must start empty, since the last step deletes it without saying what happens to
    // its products.
    EXPECT_EQ(before[6], 0);
    // With no products in category 1, the move_all step below would prove nothing, so the test
    // stops here.
    ASSERT_GT(before[1], 0);

    // create, then edit the created one
    run(api("manager").post(
        QStringLiteral("categories"),
        Json{{"name", "Soups"}, {"slug", "soups"}, {"sort_order", 9}, {"published", true}}));
    // Relies on the new category being listed last. The whole record is then sent back with one
    // field changed.
    Json created = setup()["categories"].back();
    EXPECT_EQ(created["name"], "Soups");
    EXPECT_EQ(created["products_count"], 0);
    created["name"] = "Warm soups";
    run(api("manager").post(
        QStringLiteral("categories/") + QString::number(created["id"].get<long>()), created));
    EXPECT_EQ(setup()["categories"].back()["name"], "Warm soups");
    // a taken URL name is refused with the field's message
    try {
        // The slug is still in use, because the edit above changed only the name of the created
        // category.
        run(api("manager").post(QStringLiteral("categories"),
                                Json{{"name", "Again"}, {"slug", "soups"}}));
        ADD_FAILURE() << "a taken slug was accepted";
    } catch (const MobileAuthFailure& failure) {
        EXPECT_EQ(failure.statusCode(), 422);
        EXPECT_EQ(failure.serverMessage().value_or(QString()),
                  QStringLiteral("The URL name is taken."));
    }

    // the linked products of category 1, then the three modes
    const Json linked = run(api("manager").get(QStringLiteral("categories/1/products")));
    EXPECT_EQ(long(linked["products"].size()), before[1]);
    // The sizes match because two changes cancel out: the created category adds one since the
    // first setup, and category 1 is not listed among its own alternatives.
    EXPECT_EQ(linked["other_categories"].size(), first["categories"].size());

    run(api("manager").del(QStringLiteral("categories/1"),
                           Json{{"mode", "move_all"}, {"target_category_id", 2}}));
    std::map<long, long> after = counts(setup());
    EXPECT_FALSE(after.count(1));
    EXPECT_EQ(after[2], before[1] + before[2]);

    run(api("manager").del(QStringLiteral("categories/3"), Json{{"mode", "delete_all"}}));
    after = counts(setup());
    EXPECT_FALSE(after.count(3));
    // The missing category alone does not show what became of its products, so a search checks
    // that they are gone too.
    const Json page =
        run(api("manager").get(QStringLiteral("products?page=1&q=%D9%83%D9%86%D8%A7%D9%81%D8%A9")));
    EXPECT_TRUE(page["items"].empty()) << "the desserts went with their category";

    const Json breakfast = run(api("manager").get(QStringLiteral("categories/4/products")));
    // Maps each product id to its own action. The ids are written as text because JSON object keys
    // are strings.
    Json assignments = Json::object();
    bool move = true;
    for (const Json& product : breakfast["products"]) {
        assignments[std::to_string(product["id"].get<long>())] =
            move ? Json{{"action", "move"}, {"target_category_id", 5}} : Json{{"action", "delete"}};
        move = !move;
    }
    run(api("manager").del(QStringLiteral("categories/4"),
                           Json{{"mode", "per_product"}, {"assignments", assignments}}));
    after = counts(setup());
    EXPECT_FALSE(after.count(4));
    // The actions alternate starting with a move, so an odd count moves one more than it deletes.
    // With 5 products, the first, third and fifth move, and (5 + 1) / 2 = 3.
    EXPECT_EQ(after[5], before[5] + (before[4] + 1) / 2);

    // an empty category goes without a body; one with products refuses that
    run(api("manager").del(QStringLiteral("categories/6")));
    EXPECT_FALSE(counts(setup()).count(6));
    // Category 5 has just received products from category 4, so a delete without a mode must be
    // refused.
    EXPECT_EQ(statusOf([&] { run(api("manager").del(QStringLiteral("categories/5"))); }), 422);
}

TEST_F(DemoMenuTest, ProductsPageSearchAndChangesPersist) {
    Json page = run(api("manager").get(QStringLiteral("products?page=1&q")));
    EXPECT_EQ(page["items"].size(), 12u);
    // Forty products at 12 a page fill three pages and leave 4 for the last one.
    EXPECT_EQ(page["last_page"], 4);
    page = run(api("manager").get(QStringLiteral("products?page=4&q")));
    EXPECT_EQ(page["items"].size(), 4u);
    // Each plus sign stands for a space in a query string, so this also checks that spaces around
    // the term do not spoil the match.
    page = run(api("viewer").get(QStringLiteral("products?page=1&q=+latte+")));
    ASSERT_EQ(page["items"].size(), 1u);
    EXPECT_EQ(page["items"][0]["name"], "Iced latte");
    EXPECT_EQ(page["last_page"], 1);
    // some hidden, some unavailable, several with sizes and groups
    int hidden = 0, unavailable = 0, sized = 0, grouped = 0;
    // Relies on the demo products having the ids 1 to 40 without gaps; a missing one would throw
    // and fail the test. Reading as the viewer also shows that hidden products are open to an
    // account with view rights.
    for (int id = 1; id <= 40; ++id) {
        const Json record =
            run(api("viewer").get(QStringLiteral("products/") + QString::number(id)));
        hidden += record["published"] == false;
        unavailable += record["available"] == false;
        sized += !record["variants"].empty();
        grouped += !record["option_groups"].empty();
    }
    EXPECT_GE(hidden, 3);
    EXPECT_GE(unavailable, 3);
    EXPECT_GE(sized, 3);
    EXPECT_GE(grouped, 3);

    // create, edit, hide and delete, each seen by the next read
    const Json created = run(
        api("manager").post(QStringLiteral("products"), Json{{"name", "Dates cake"},
                                                             {"category_id", 3},
                                                             {"price", 4000},
                                                             {"published", true},
                                                             {"variants", Json::array()},
                                                             {"option_groups", Json::array()}}));
    const QString path = QStringLiteral("products/") + QString::number(created["id"].get<long>());
    Json record = run(api("manager").get(path));
    EXPECT_EQ(record["name"], "Dates cake");
    // The path already names the product, so the body goes without an id. The new size has none
    // either, and the next read checks that the service gave it one.
    record.erase("id");
    record["price"] = 4500;
    record["variants"] =
        Json::array({Json{{"name", "Slice"}, {"price", 4500}, {"available", true}}});
    run(api("manager").post(path, record));
    record = run(api("manager").get(path));
    EXPECT_EQ(record["price"], 4500);
    EXPECT_TRUE(record["variants"][0].contains("id"));
    // Archiving only clears the published flag: the product can still be read afterwards, while
    // the delete that follows turns the same read into a 404.
    run(api("manager").post(path + QStringLiteral("/archive"), Json::object()));
    EXPECT_EQ(run(api("manager").get(path))["published"], false);
    run(api("manager").del(path));
    EXPECT_EQ(statusOf([&] { run(api("manager").get(path)); }), 404);
    // a product nobody can order is refused
    EXPECT_EQ(statusOf([&] {
                  run(api("manager").post(
                      QStringLiteral("products"),
                      Json{{"name", "X"},
                           {"category_id", 3},
                           {"option_groups", Json::array({Json{{"name", "G"},
                                                               {"min_choices", 2},
                                                               {"max_choices", 1},
                                                               {"values", Json::array()}}})}}));
              }),
              422);
}

TEST_F(DemoMenuTest, TheProductsTabPagesThroughTheDemo) {
    // The tab is given this client's address. Declared before the navigator, the client is
    // destroyed after it.
    const MenuAdminApi client = api("manager");
    PageNavigator navigator;
    auto* tab = new MenuProductsTab(&client, setup(), {QStringLiteral("products.view")});
    navigator.setHome(tab);
    navigator.resize(900, 700);
    navigator.show();
    // pages are pulled until the view is filled
    ASSERT_TRUE(waitUntil([&] {
        return !tab->isLoading() && !tab->items().isEmpty() &&
               (tab->list()->remainingExtent() > 320 || tab->page() == tab->lastPage());
    }));
    QLineEdit* field = tab->list()->searchField()->lineEdit();
    field->setText(QStringLiteral("شاي"));
    QTest::keyClick(field, Qt::Key_Return);
    // The first page alone holds 12 items, so a count of 2 cannot be met by the list from before
    // the search.
    ASSERT_TRUE(waitUntil([&] { return !tab->isLoading() && tab->items().size() == 2; }))
        << tab->items().size() << " " << tab->errorText().toStdString();
    EXPECT_EQ(tab->searchText(), QStringLiteral("شاي"));
}

TEST_F(DemoMenuTest, TheImageLibraryPagesUploadsEditsAndDeletes) {
    const MenuAdminApi manager = api("manager");
    const auto page = [&](int n) {
        return run(manager.get(QStringLiteral("media?page=") + QString::number(n)));
    };
    const auto all = [&] {
        Json rows = Json::array();
        const Json first = page(1);
        for (int n = 1; n <= first["last_page"].get<int>(); ++n) {
            // The items are copied into a named value first. Looping straight over
            // page(n)["items"] would walk a reference into a temporary that is already destroyed.
            const Json items = page(n)["items"];
            for (const Json& row : items)
                rows.push_back(row);
        }
        return rows;
    };
    const Json first = page(1);
    EXPECT_EQ(first["last_page"], 2);
    Json rows = all();
    int unpublished = 0;
    for (const Json& row : rows) {
        const QString path = QString::fromStdString(row["path"].get<std::string>());
        EXPECT_EQ(manager.imageUrl(path).path(), path) << "a media path the app accepts";
        unpublished += row["published"] == false ? 1 : 0;
    }
    EXPECT_GT(unpublished, 0);
    // The files decode, and need no token.
    httplib::Client files("127.0.0.1", service.port());
    const auto decodes = [&](const Json& row) {
        const auto answer = files.Get(row["path"].get<std::string>());
        // A failed connection gives an empty result, so it is tested before the status is read.
        // Bytes that Qt cannot decode give a null image.
        return answer && answer->status == 200 &&
               !QImage::fromData(QByteArray::fromStdString(answer->body)).isNull();
    };
    EXPECT_TRUE(decodes(rows[0]));
    EXPECT_TRUE(decodes(rows[rows.size() - 1]));

    // An upload is stored, listed first and served.
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // The later uploads need real JPEG bytes, so the test stops if this Qt build cannot write
    // them.
    ASSERT_TRUE(picture.save(&buffer, "JPEG"));
    const Json added =
        run(manager.upload(QStringLiteral("media"), QStringLiteral("Mint lemonade"), jpeg));
    EXPECT_EQ(added["alt"], "Mint lemonade");
    // The whole record is compared, so the upload's answer must have the same fields as the row in
    // the list.
    EXPECT_EQ(page(1)["items"][0], added);
    EXPECT_TRUE(decodes(added));
    // The picture is the one just accepted from the manager, so only the account can explain the
    // 403.
    EXPECT_EQ(statusOf([&] {
                  run(api("viewer").upload(QStringLiteral("media"), QStringLiteral("x"), jpeg));
              }),
              403);
    EXPECT_EQ(
        statusOf([&] {
            run(manager.upload(QStringLiteral("media"), QStringLiteral("x"), "not a picture"));
        }),
        422);

    // Details edits persist; a bad order is refused.
    Json edited = added;
    edited["alt"] = "Lemonade";
    edited["kind"] = "occasion";
    edited["sort_order"] = 9;
    edited["published"] = false;
    const QString path = QStringLiteral("media/") + QString::number(added["id"].get<long>());
    run(manager.post(path, edited));
    // The image is still first in the list although its order number changed and it is now
    // unpublished.
    EXPECT_EQ(page(1)["items"][0], edited);
    // The same record was accepted with 9, so the order number is the only reason left for the
    // refusal.
    edited["sort_order"] = 10001;
    EXPECT_EQ(statusOf([&] { run(manager.post(path, edited)); }), 422);

    // A product takes the upload as its image.
    Json product = run(manager.get(QStringLiteral("products/1")));
    // The image is set through media_asset_id but comes back as a nested media object, so the
    // check reads a different field from the one written.
    product["media_asset_id"] = added["id"];
    run(manager.post(QStringLiteral("products/1"), product));
    EXPECT_EQ(run(manager.get(QStringLiteral("products/1")))["media"]["id"], added["id"]);

    // A deletion shows in the next load.
    run(manager.del(path));
    EXPECT_NE(page(1)["items"][0]["id"], added["id"]);
    // The rows were collected before the upload, so one image added and one deleted bring the
    // library back to the same size.
    EXPECT_EQ(all().size(), rows.size());
}

} // namespace
