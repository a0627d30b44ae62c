// The menu administration view against the loopback fake service.
#include "app/page_navigator.h"
#include "design_system/glass_card.h"
#include "design_system/glass_tab_bar.h"
#include "design_system/kit_button.h"
#include "design_system/kit_text_field.h"
#include "l10n/app_tr.h"
#include "menu/category_delete_dialogs.h"
#include "menu/menu_admin_view.h"
#include "menu/menu_category_editor.h"
#include "menu/menu_fields.h"
#include "menu/menu_products_tab.h"
#include "shared/async.h"
#include "support/fake_service.h"
#include "support/ui_wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const std::string kSetup = "/api/v1/admin/menu/setup";

// Builds the answer to the setup request. The permissions decide which tabs and controls the view
// creates, and the categories default to an empty array, not to null.
Json setupWith(std::vector<std::string> permissions, Json categories = Json::array()) {
    return Json{{"permissions", permissions}, {"categories", categories}, {"branch_id", nullptr}};
}

// Holds the service, the navigator and the client for one view. The language is set before a view
// exists, because the labels are checked in that language, and the destructor puts it back to
// Arabic so that the next test does not inherit it.
struct ViewFixture {
    explicit ViewFixture(const QString& language = QStringLiteral("en")) {
        setAppLanguage(language);
        api = std::make_unique<MenuAdminApi>(service.origin(),
                                             MobileSession{.token = QStringLiteral("t")});
    }
    ~ViewFixture() { setAppLanguage(QStringLiteral("ar")); }

    // Shows the view as the navigator's home page and returns once its first load has ended. The
    // answer for kSetup has to be registered before this call. Posted events are delivered last,
    // so that widget changes still queued are done before a test looks for children.
    MenuAdminView* open() {
        view = new MenuAdminView(api.get());
        navigator.setHome(view);
        navigator.resize(800, 600);
        navigator.show();
        EXPECT_TRUE(waitUntil([&] { return view && !view->isLoading(); }));
        deliverPostedEvents();
        return view;
    }

    // Collects the texts of the labels with the given object name, without the invisible direction
    // marks and isolates, so that expectations can be written as plain text. The removal works on
    // a copy and leaves the label as it is.
    QStringList texts(const char* name) const {
        QStringList out;
        for (QLabel* label : view->findChildren<QLabel*>(QString::fromLatin1(name)))
            out << QString(label->text())
                       .remove(QChar(0x200E))
                       .remove(QChar(0x200F))
                       .remove(QChar(0x2066))
                       .remove(QChar(0x2068))
                       .remove(QChar(0x2069));
        return out;
    }

    // Members are destroyed in reverse order, so the service declared first outlives the navigator
    // and the pages in it.
    FakeService service;
    PageNavigator navigator;
    std::unique_ptr<MenuAdminApi> api;
    QPointer<MenuAdminView> view;
};

// The view permissions decide the tabs, and managing needs categories.view as well: in the last
// case categories.manage alone gives no tab, no list and no buttons.
TEST(MenuAdminViewSetups, TabsAndManageControlsFollowThePermissions) {
    // One category is needed here, because a delete button can be found only where there is a row
    // to delete.
    const Json rows =
        Json::parse(R"([{"id":1,"name":"Tea","slug":"tea","subtitle":null,"products_count":2}])");
    const struct {
        const char* name;
        std::vector<std::string> permissions;
        QStringList tabs;
        bool list;
        bool manage;
    } cases[] = {
        {"products only", {"products.view"}, {"Products"}, false, false},
        {"categories only", {"categories.view"}, {"Categories"}, true, false},
        {"both",
         {"products.view", "categories.view", "categories.manage"},
         {"Products", "Categories"},
         true,
         true},
        {"neither", {"categories.manage"}, {}, false, false},
    };
    for (const auto& c : cases) {
        ViewFixture f;
        f.service.on("GET", kSetup, FakeResponse::json(200, setupWith(c.permissions, rows)));
        MenuAdminView* view = f.open();
        QStringList tabs;
        // The tab bar may be null when there is nothing to show. The list of labels then stays
        // empty, which is what the "neither" case expects.
        if (view->tabBar())
            for (const GlassTab& tab : view->tabBar()->tabs())
                tabs << tab.label;
        EXPECT_EQ(tabs, c.tabs) << c.name;
        // In the "both" case the list is found without a change of tab, so the Categories page has
        // to exist while Products comes first.
        EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("MenuCategoryList")) != nullptr, c.list)
            << c.name;
        EXPECT_EQ(view->findChild<KitButton*>(QStringLiteral("MenuAddCategory")) != nullptr,
                  c.manage)
            << c.name;
        EXPECT_EQ(view->findChild<QAbstractButton*>(QStringLiteral("MenuDeleteCategory")) !=
                      nullptr,
                  c.manage)
            << c.name;
    }
}

// The three rows cover the fallbacks. A null subtitle is replaced by the slug "tea", an empty one
// stays empty and leaves " · 0 products", and a missing count reads as 0. The count has no
// singular form, hence "1 products".
TEST(MenuAdminViewSetups, SubtitlesByLanguage) {
    const Json rows = Json::parse(
        R"([{"id":1,"name":"Tea","slug":"tea","subtitle":null,"products_count":2},)"
        R"({"id":2,"name":"Cake","slug":"cake","subtitle":""},)"
        R"({"id":3,"name":"Juice","slug":"juice","subtitle":"Fresh","products_count":1}])");
    for (const auto& [language, expected] :
         {std::pair{QStringLiteral("en"),
                    QStringList{QStringLiteral("tea · 2 products"), QStringLiteral(" · 0 products"),
                                QStringLiteral("Fresh · 1 products")}},
          std::pair{QStringLiteral("ar"),
                    QStringList{QStringLiteral("tea · 2 صنف"), QStringLiteral(" · 0 صنف"),
                                QStringLiteral("Fresh · 1 صنف")}}}) {
        ViewFixture f(language);
        f.service.on("GET", kSetup, FakeResponse::json(200, setupWith({"categories.view"}, rows)));
        f.open();
        // texts() has already dropped the direction marks, so the first character is checked
        // separately below on the raw label text.
        EXPECT_EQ(f.texts("MenuCategorySubtitle"), expected) << language.toStdString();
        // the line reads in the page's direction whatever script it starts with
        for (QLabel* label : f.view->findChildren<QLabel*>(QStringLiteral("MenuCategorySubtitle")))
            EXPECT_EQ(label->text().at(0),
                      language == QStringLiteral("en") ? QChar(0x200E) : QChar(0x200F));
    }
}

// Goes through three answers in a row on one view: an error with a message, an error without one,
// and a success. Each answer is registered before the click that asks for it.
TEST(MenuAdminViewLoad, FailureShowsMessageOrFallbackWithRetry) {
    ViewFixture f;
    f.service.on("GET", kSetup, FakeResponse::json(500, Json{{"message", "Menu is locked"}}));
    f.open();
    EXPECT_EQ(f.texts("MenuAdminError"), QStringList{QStringLiteral("Menu is locked")});
    f.service.on("GET", kSetup, FakeResponse::text(500, "{}"));
    auto* retry = f.view->findChild<KitButton*>(QStringLiteral("MenuAdminRetry"));
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->text(), QStringLiteral("Retry"));
    retry->click();
    // This wait relies on the click having set the loading state before it returns. Otherwise the
    // condition would hold at once, while the old message is still on the page.
    ASSERT_TRUE(waitUntil([&] { return !f.view->isLoading(); }));
    deliverPostedEvents();
    EXPECT_EQ(f.texts("MenuAdminError"), QStringList{QStringLiteral("Could not load the menu.")});
    f.service.on("GET", kSetup, FakeResponse::json(200, setupWith({"categories.view"})));
    // The button is looked up again, so the test does not depend on the first one surviving the
    // reload.
    f.view->findChild<KitButton*>(QStringLiteral("MenuAdminRetry"))->click();
    ASSERT_TRUE(waitUntil([&] { return !f.view->isLoading(); }));
    deliverPostedEvents();
    EXPECT_TRUE(f.texts("MenuAdminError").isEmpty());
    EXPECT_EQ(f.texts("MenuNoCategories"), QStringList{QStringLiteral("No categories yet.")});
}

// Opens the editor for an existing row and for a new one, edits the name, saves, and expects one
// POST followed by one reload of the setup.
TEST(MenuAdminViewEditor, PostsTheWholeMapAndReloads) {
    const Json rows = Json::parse(
        R"([{"id":4,"name":"Tea","slug":"tea","subtitle":null,"products_count":2,"x":[1]}])");
    // The bodies show how the record is put together. The defaults for sort_order and published
    // come first, since neither row supplies them, then the row's own keys in their order,
    // including the unknown "x". The new record has no subtitle key because nothing was typed
    // there.
    const struct {
        const char* name;
        std::optional<Json> row;
        std::string path;
        std::string body;
    } cases[] = {
        {"existing", rows[0], "/api/v1/admin/menu/categories/4",
         R"({"sort_order":0,"published":true,"id":4,"name":"Tea!","slug":"tea","subtitle":null,"products_count":2,"x":[1]})"},
        {"new", std::nullopt, "/api/v1/admin/menu/categories",
         R"({"sort_order":0,"published":true,"name":"!","slug":"s"})"},
    };
    for (const auto& c : cases) {
        ViewFixture f;
        f.service.on(
            "GET", kSetup,
            FakeResponse::json(200, setupWith({"categories.view", "categories.manage"}, rows)));
        f.service.on("POST", c.path, FakeResponse::text(200, "{}"));
        f.open();
        const size_t loads = f.service.requestsTo("GET", kSetup).size();
        // The call is started without waiting for it, because it ends only after the editor is
        // closed, and the test still has to press the buttons that close it.
        fireAndForget(f.view->category(c.row), "test");
        ASSERT_TRUE(
            waitUntil([&] { return qobject_cast<MenuCategoryEditor*>(f.navigator.top()); }));
        auto* editor = qobject_cast<MenuCategoryEditor*>(f.navigator.top());
        // The fields are addressed by position below, name first and slug second, so a change of
        // order in the editor breaks this test. The count is asserted before the list is indexed.
        const QList<MenuField*> fields = editor->findChildren<MenuField*>();
        ASSERT_EQ(fields.size(), 4);
        // Moves the cursor to the end without selecting, so the insertion appends and "Tea"
        // becomes "Tea!" instead of being replaced.
        fields[0]->input()->lineEdit()->end(false);
        fields[0]->input()->lineEdit()->insert(QStringLiteral("!"));
        // Only the new record needs a slug typed in. The existing one must send its "tea"
        // untouched.
        if (!c.row)
            fields[1]->input()->lineEdit()->insert(QStringLiteral("s"));
        // the order field holds 0 and passes
        editor->saveButton()->click();
        // The reload comes after the save, so once it has been counted the POST must have been
        // recorded too.
        ASSERT_TRUE(waitUntil([&] {
            return f.service.requestsTo("GET", kSetup).size() == loads + 1;
        })) << c.name;
        ASSERT_EQ(f.service.requestsTo("POST", c.path).size(), 1u) << c.name;
        EXPECT_EQ(f.service.requestsTo("POST", c.path)[0].body, c.body) << c.name;
        EXPECT_EQ(f.navigator.top(), f.view.data());
    }
}

// With view permissions alone the category card is still shown but leads nowhere. The test checks
// the missing controls first and then that input on the card has no effect.
TEST(MenuAdminViewSetups, ViewOnlyOffersNoChangeAndSendsNothing) {
    const Json rows =
        Json::parse(R"([{"id":4,"name":"Tea","slug":"tea","subtitle":null,"products_count":0}])");
    ViewFixture f;
    f.service.on("GET", kSetup,
                 FakeResponse::json(200, setupWith({"products.view", "categories.view"}, rows)));
    f.open();
    // Index 1 is Categories, because Products takes index 0 when both permissions are present.
    f.view->tabBar()->tabClicked(1);
    deliverPostedEvents();
    auto* card = f.view->findChild<GlassCard*>(QStringLiteral("MenuCategoryCard"));
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->isClickable());
    EXPECT_FALSE(f.view->findChild<QWidget*>(QStringLiteral("MenuCategoryEditIcon")));
    EXPECT_FALSE(f.view->findChild<QWidget*>(QStringLiteral("MenuDeleteCategory")));
    EXPECT_FALSE(f.view->findChild<QWidget*>(QStringLiteral("MenuAddCategory")));
    // A tap, a click and Enter on the card open nothing.
    Q_EMIT card->clicked();
    // The signal emitted above reaches any connected slot even though the card is not clickable.
    // The mouse and key events go through the widget's own input handling, so both ways are
    // covered.
    QTest::mouseClick(card, Qt::LeftButton);
    QTest::keyClick(card, Qt::Key_Return);
    deliverPostedEvents();
    // A depth of 1 means that the home page is still the only one, so no editor was pushed.
    EXPECT_EQ(f.navigator.depth(), 1);
    for (const RecordedRequest& request : f.service.requests())
        EXPECT_EQ(request.method, "GET") << request.path;
}

// Follows a delete that begins inside the editor: card, editor, delete button, confirmation.
// Afterwards the dialog and the editor must both be gone, and the two closings together may cause
// just one reload.
TEST(MenuAdminViewEditor, DeletingFromTheEditorClosesBothAndReloadsOnce) {
    const Json rows =
        Json::parse(R"([{"id":5,"name":"Tea","slug":"tea","subtitle":null,"products_count":0}])");
    ViewFixture f;
    f.service.on(
        "GET", kSetup,
        FakeResponse::json(200, setupWith({"categories.view", "categories.manage"}, rows)));
    f.service.on("DELETE", "/api/v1/admin/menu/categories/5", FakeResponse::text(200, "{}"));
    f.open();
    const size_t loads = f.service.requestsTo("GET", kSetup).size();
    auto* card = f.view->findChild<GlassCard*>(QStringLiteral("MenuCategoryCard"));
    ASSERT_TRUE(card && card->isClickable());
    Q_EMIT card->clicked();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<MenuCategoryEditor*>(f.navigator.top()); }));
    auto* editor = qobject_cast<MenuCategoryEditor*>(f.navigator.top());
    auto* remove = editor->findChild<QAbstractButton*>(QStringLiteral("MenuEditorDeleteCategory"));
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->toolTip(), QStringLiteral("Delete category"));
    remove->click();
    // Searches all widgets of the application, so it finds the dialog whatever its parent is, and
    // returns null while there is none. The cast on the last return is needed because both returns
    // of a lambda must deduce the same type.
    const auto dialog = [] {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* found = qobject_cast<EmptyCategoryDeleteDialog*>(widget))
                return found;
        return static_cast<EmptyCategoryDeleteDialog*>(nullptr);
    };
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    dialog()->deleteButton()->click();
    // The load count is compared with > here and exactly below. A second reload is then reported
    // as a wrong count instead of making this wait time out.
    ASSERT_TRUE(waitUntil([&] {
        return f.navigator.top() == f.view.data() && !dialog() && !f.view->isLoading() &&
               f.service.requestsTo("GET", kSetup).size() > loads;
    }));
    deliverPostedEvents();
    EXPECT_EQ(f.service.requestsTo("GET", kSetup).size(), loads + 1);
    ASSERT_EQ(f.service.requestsTo("DELETE", "/api/v1/admin/menu/categories/5").size(), 1u);
    // An empty category is deleted without a body, so no delete mode is sent. The check after it
    // makes sure that leaving the editor this way does not save the record.
    EXPECT_EQ(f.service.requestsTo("DELETE", "/api/v1/admin/menu/categories/5")[0].body, "");
    EXPECT_TRUE(f.service.requestsTo("POST", "/api/v1/admin/menu/categories/5").empty());
}

// After a category is deleted the setup is loaded again, but the products tab must remain the same
// object, keep its loaded items and receive the new setup without fetching its page again.
TEST(MenuAdminViewEditor, ASetupReloadKeepsTheProductsListAndHandsOverTheNewSetup) {
    const Json rows = Json::parse(
        R"([{"id":5,"name":"Tea","slug":"tea","subtitle":null,"products_count":0}])");
    ViewFixture f;
    f.service.on("GET", kSetup,
                 FakeResponse::json(200, setupWith({"products.view", "categories.view",
                                                    "categories.manage"},
                                                   rows)));
    f.service.on("GET", "/api/v1/admin/menu/products",
                 FakeResponse::json(200, {{"items", Json::array({{{"id", 1}, {"name", "Chai"}}})},
                                          {"last_page", 1}}));
    f.service.on("DELETE", "/api/v1/admin/menu/categories/5", FakeResponse::text(200, "{}"));
    f.open();
    ASSERT_TRUE(waitUntil([&] {
        return f.view->productsTab() && !f.view->productsTab()->isLoading() &&
               f.view->productsTab()->items().size() == 1;
    }));
    // A guarded pointer becomes null if the tab is destroyed, which a plain pointer would not
    // reveal.
    QPointer<MenuProductsTab> tab = f.view->productsTab();
    const size_t pages = f.service.requestsTo("GET", "/api/v1/admin/menu/products").size();
    // From here on the setup has no categories, so an empty list in the view or in the tab proves
    // that it came from the reload.
    f.service.on("GET", kSetup,
                 FakeResponse::json(200, setupWith({"products.view", "categories.view",
                                                    "categories.manage"})));
    fireAndForget(f.view->deleteCategory(rows[0]), "test");
    const auto dialog = [] {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* found = qobject_cast<EmptyCategoryDeleteDialog*>(widget))
                return found;
        return static_cast<EmptyCategoryDeleteDialog*>(nullptr);
    };
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    dialog()->deleteButton()->click();
    // The loading state alone could be false before the reload has begun, so the wait also asks
    // for the new content. The setup pointer is tested before it is used.
    ASSERT_TRUE(waitUntil([&] {
        return !f.view->isLoading() && f.view->setup() &&
               f.view->setup()->at("categories").empty();
    }));
    deliverPostedEvents();
    EXPECT_EQ(f.view->productsTab(), tab.data());
    // If both pointers were null the comparison above would still pass. This check rules that out
    // and guards the uses below.
    ASSERT_TRUE(tab);
    EXPECT_TRUE(tab->setup()["categories"].empty());
    EXPECT_EQ(tab->items().size(), 1);
    EXPECT_EQ(f.service.requestsTo("GET", "/api/v1/admin/menu/products").size(), pages);
}

} // namespace
