// Category deletion against the loopback fake service.
#include "design_system/kit_button.h"
#include "design_system/kit_dropdown.h"
#include "l10n/app_tr.h"
#include "menu/category_delete_dialogs.h"
#include "shared/async.h"
#include "support/fake_service.h"
#include "support/ui_wait.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The 5 has to match the "id" of the categories that the tests pass to start(). Replies are
// registered and requests are counted under these exact paths.
const std::string kDelete = "/api/v1/admin/menu/categories/5";
const std::string kLinked = "/api/v1/admin/menu/categories/5/products";

// A window, a fake service and a client that talks to it, for one dialog at a time. A test
// registers its replies, calls start(), waits for the dialog, acts on it and then waits for done
// before it reads result.
struct DialogFixture {
    DialogFixture() {
        // The tests compare with English texts, so the language has to be set before a dialog
        // builds its labels.
        setAppLanguage(QStringLiteral("en"));
        host.resize(800, 600);
        host.show();
        // The members are all built before this body runs, so the service can already tell its
        // origin here.
        api = std::make_unique<MenuAdminApi>(service.origin(),
                                             MobileSession{.token = QStringLiteral("t")});
    }
    // Runs before the members are destroyed. Arabic is the language that the AppTr test expects to
    // find at its start, so leaving English behind could break it.
    ~DialogFixture() { setAppLanguage(QStringLiteral("ar")); }

    // Returns while the dialog is still open, since the answer arrives later through the event
    // loop. Callers have to wait with waitUntil and must not read result directly after this call.
    void start(Json category) {
        // The answer may come after the fixture has gone (a dialog left open closes with its
        // host): it is kept where it outlives the fixture.
        fireAndForget(
            [](std::shared_ptr<Outcome> outcome, QWidget* host, const MenuAdminApi* api,
               Json c) -> QCoro::Task<> {
                // The lambda captures nothing and takes what it needs as parameters. Parameters
                // are kept in the coroutine's frame, whereas captures would die with the temporary
                // lambda while the coroutine still waits here.
                const std::optional<bool> answer = co_await showDeleteCategoryDialog(host, api, c);
                // Stored before done is set, so a test that sees done can rely on result.
                outcome->result = answer;
                outcome->done = true;
            }(outcome, &host, api.get(), std::move(category)),
            "test");
    }
    // Searches the widgets of the whole application and returns the first of type T, or null. It
    // cannot tell two dialogs of one type apart, so a test keeps one open at a time. The null
    // result doubles as "not there yet" or "gone" in the waits.
    template <class T> T* dialog() {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* found = qobject_cast<T*>(widget))
                return found;
        return nullptr;
    }

    // The flag is separate because result is an optional that may be empty: without done, a dialog
    // that ended without an answer would look like one still open.
    struct Outcome {
        std::optional<bool> result;
        bool done = false;
    };
    // Shared with the coroutine of start(). The two references below bind to it, so it has to be
    // declared before them; they let tests write f.result and f.done.
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
    std::optional<bool>& result = outcome->result;
    bool& done = outcome->done;
    // Members are destroyed in reverse order: host, then api, then service. Keep this order, or a
    // dialog could outlive the client, or the client its service.
    FakeService service;
    std::unique_ptr<MenuAdminApi> api;
    // Before the client it uses goes: the dialogs go with it.
    QWidget host;
};

// Two products and two target categories are the least that shows a choice at work. Category 7
// comes first and is the default target, so a body with 9 proves that a choice was made. Products
// 12 and 13 can be given different actions.
const Json kAnswer =
    Json::parse(R"({"products":[{"id":12,"name":"A"},{"id":13,"name":"B"}],)"
                R"("other_categories":[{"id":7,"name":"Seven"},{"id":9,"name":"Nine"}]})");

// A category without products is deleted by a plain DELETE. The list of linked products is not
// asked for.
TEST(CategoryDelete, EmptyCategorySendsDeleteWithoutBody) {
    // The second category has no products_count at all and has to behave like a count of 0.
    for (const Json& category : {Json{{"id", 5}, {"name", "Tea"}, {"products_count", 0}},
                                 Json{{"id", 5}, {"name", "Tea"}}}) {
        DialogFixture f;
        f.service.on("DELETE", kDelete, FakeResponse::text(200, "{}"));
        f.start(category);
        ASSERT_TRUE(waitUntil([&] { return f.dialog<EmptyCategoryDeleteDialog>(); }));
        f.dialog<EmptyCategoryDeleteDialog>()->deleteButton()->click();
        // Three waits, because the request reaches the service, the dialog goes away and the
        // coroutine stores its answer at separate moments.
        ASSERT_TRUE(waitUntil([&] { return !f.service.requests().empty(); }));
        ASSERT_TRUE(waitUntil([&] { return !f.dialog<EmptyCategoryDeleteDialog>(); }));
        ASSERT_TRUE(waitUntil([&] { return f.done; }));
        EXPECT_EQ(f.result, std::optional<bool>(true));
        ASSERT_EQ(f.service.requestsTo("DELETE", kDelete).size(), 1u);
        EXPECT_EQ(f.service.requestsTo("DELETE", kDelete)[0].body, "");
        EXPECT_TRUE(f.service.requestsTo("GET", kLinked).empty());
    }
}

// Each case makes its choices in a loaded dialog, and the test then confirms and compares the body
// that was sent. The comparison is on raw text, so the order of keys counts as well: "mode" comes
// first.
TEST(CategoryDelete, LinkedBodies) {
    const struct {
        const char* name;
        std::function<void(LinkedCategoryDeleteDialog*)> choose;
        std::string body;
    } cases[] = {
        {"move all", [](LinkedCategoryDeleteDialog*) {},
         R"({"mode":"move_all","target_category_id":7})"},
        {"delete all", [](auto* d) { d->setMode(QStringLiteral("delete_all")); },
         R"({"mode":"delete_all"})"},
        {"per product",
         [](auto* d) {
             // Product 12 is left alone and keeps its default, a move to category 7. The body
             // therefore names both products, not just the changed one.
             d->setMode(QStringLiteral("per_product"));
             d->setChoice(13, QStringLiteral("delete"));
         },
         R"({"mode":"per_product","assignments":{"12":{"action":"move","target_category_id":7},"13":{"action":"delete"}}})"},
        {"quick apply then one row",
         [](auto* d) {
             d->setMode(QStringLiteral("per_product"));
             // Sets both products to move to 9. The choice for product 12 on the next line then
             // replaces that for one row, which gives 12 deleted and 13 moved to 9.
             d->applyQuickChoice(QStringLiteral("move:9"));
             d->setChoice(12, QStringLiteral("delete"));
         },
         R"({"mode":"per_product","assignments":{"12":{"action":"delete"},"13":{"action":"move","target_category_id":9}}})"},
        {"the same through the drop-downs",
         [](auto* d) {
             // Tile 1 is the per-product mode. The posted events are delivered before the
             // drop-downs are looked up, so that they are there to be found.
             d->tiles()[1]->tap();
             deliverPostedEvents();
             auto* quick =
                 d->template findChild<KitDropdown*>(QStringLiteral("CategoryQuickApply"));
             // An ASSERT that fails inside this lambda returns from the lambda only. The test goes
             // on to confirm, and the comparison of the body fails as well.
             ASSERT_TRUE(quick);
             EXPECT_EQ(quick->currentIndex(), -1);
             EXPECT_EQ(quick->entryText(1), QStringLiteral("Move all to: Nine"));
             quick->activate(1);
             deliverPostedEvents();
             // Rows are found by their productId property and not by position. With two target
             // categories a row offers two moves and then the deletion, so the last entry, count()
             // - 1, deletes the product.
             for (auto* row :
                  d->template findChildren<KitDropdown*>(QStringLiteral("CategoryProductChoice")))
                 if (row->property("productId").toLongLong() == 12)
                     row->activate(row->count() - 1);
         },
         R"({"mode":"per_product","assignments":{"12":{"action":"delete"},"13":{"action":"move","target_category_id":9}}})"},
        {"target chosen in the drop-down",
         [](auto* d) {
             auto* target = d->template findChild<KitDropdown*>(QStringLiteral("CategoryTarget"));
             ASSERT_TRUE(target);
             // The first other category is chosen in advance, which is why the "move all" case
             // gets target 7 without touching anything. Entry 1 is then category 9.
             EXPECT_EQ(target->currentValue(), QVariant(qint64(7)));
             target->activate(1);
         },
         R"({"mode":"move_all","target_category_id":9})"},
    };
    // A new fixture for each case brings a new service, so the count of one DELETE below is not
    // disturbed by earlier cases.
    for (const auto& c : cases) {
        DialogFixture f;
        f.service.on("GET", kLinked, FakeResponse::json(200, kAnswer));
        f.service.on("DELETE", kDelete, FakeResponse::text(200, "{}"));
        f.start(Json{{"id", 5}, {"name", "Tea"}, {"products_count", 2}});
        // The dialog appears while its products are still being fetched. The choices below need
        // the loaded lists, so its presence alone is not enough to go on.
        ASSERT_TRUE(waitUntil([&] {
            auto* d = f.dialog<LinkedCategoryDeleteDialog>();
            return d && !d->isLoading();
        }));
        auto* d = f.dialog<LinkedCategoryDeleteDialog>();
        c.choose(d);
        // Confirming closes the dialog, so d is not used after this line. The checks read only the
        // fixture and the service.
        d->confirmButton()->click();
        ASSERT_TRUE(waitUntil([&] { return f.done; })) << c.name;
        EXPECT_EQ(f.result, std::optional<bool>(true)) << c.name;
        ASSERT_EQ(f.service.requestsTo("DELETE", kDelete).size(), 1u) << c.name;
        EXPECT_EQ(f.service.requestsTo("DELETE", kDelete)[0].body, c.body) << c.name;
    }
}

// The first block takes one dialog through a refused submit, a failed one and a cancel. The second
// gives it an answer without any lists.
TEST(CategoryDelete, NoOtherCategoryNoProductsAndFailures) {
    {
        DialogFixture f;
        f.service.on(
            "GET", kLinked,
            FakeResponse::json(
                200, Json::parse(R"({"products":[{"id":1,"name":"A"}],"other_categories":[]})")));
        f.start(Json{{"id", 5}, {"products_count", 1}});
        ASSERT_TRUE(waitUntil([&] {
            auto* d = f.dialog<LinkedCategoryDeleteDialog>();
            return d && !d->isLoading();
        }));
        auto* d = f.dialog<LinkedCategoryDeleteDialog>();
        // With nowhere to move the products, the dialog starts in delete_all instead of move_all.
        // The move tile stays in place but is disabled, so the tile indexes keep their meaning.
        EXPECT_EQ(d->mode(), QStringLiteral("delete_all"));
        ASSERT_EQ(d->tiles().size(), 3);
        EXPECT_FALSE(d->tiles()[0]->isTileEnabled());
        // per product: the only way for each product is "Delete permanently"
        d->setMode(QStringLiteral("per_product"));
        deliverPostedEvents();
        // With no categories to move to, a row has a single entry left, and its value is the plain
        // word "delete" rather than a "move:" with an id.
        const QList<KitDropdown*> rows =
            d->findChildren<KitDropdown*>(QStringLiteral("CategoryProductChoice"));
        ASSERT_EQ(rows.size(), 1);
        ASSERT_EQ(rows[0]->count(), 1);
        EXPECT_EQ(rows[0]->entryText(0), QStringLiteral("Delete permanently"));
        EXPECT_EQ(rows[0]->currentValue(), QVariant(QStringLiteral("delete")));
        // move_all without a target is refused before anything is sent
        d->setMode(QStringLiteral("move_all"));
        // The tile is disabled, but setMode() above goes round it. That brings the check inside
        // the submit itself to the test.
        d->confirmButton()->click();
        deliverPostedEvents();
        // value_or turns a missing error into an empty string, so the check fails with a readable
        // message instead of reading an empty optional.
        EXPECT_EQ(d->submitError().value_or(QString()),
                  QStringLiteral("Please select a target category."));
        EXPECT_TRUE(f.service.requestsTo("DELETE", kDelete).empty());
        // a failed submit keeps the dialog and its mode
        d->setMode(QStringLiteral("delete_all"));
        // Registered only now, after the check that the refused submit sent nothing.
        f.service.on("DELETE", kDelete, FakeResponse::text(500, "{}"));
        d->confirmButton()->click();
        // Waits for both: an error text is there and no request is under way. After that the
        // buttons can be used again.
        ASSERT_TRUE(waitUntil([&] { return d->submitError() && !d->isSubmitting(); }));
        EXPECT_EQ(*d->submitError(), QStringLiteral("Could not delete category."));
        EXPECT_EQ(d->mode(), QStringLiteral("delete_all"));
        EXPECT_FALSE(f.done);
        d->cancelButton()->click();
        ASSERT_TRUE(waitUntil([&] { return f.done; }));
        // Cancel answers false, which is different from an empty result. The earlier failure
        // leaves no trace in the answer.
        EXPECT_EQ(f.result, std::optional<bool>(false));
    }
    {
        DialogFixture f;
        // An empty object stands for a reply with neither "products" nor "other_categories".
        // Confirming then sends a DELETE without a body, as for an empty category, although
        // products_count said 1.
        f.service.on("GET", kLinked, FakeResponse::json(200, Json::object()));
        f.service.on("DELETE", kDelete, FakeResponse::text(200, "{}"));
        f.start(Json{{"id", 5}, {"products_count", 1}});
        ASSERT_TRUE(waitUntil([&] {
            auto* d = f.dialog<LinkedCategoryDeleteDialog>();
            return d && !d->isLoading();
        }));
        f.dialog<LinkedCategoryDeleteDialog>()->confirmButton()->click();
        ASSERT_TRUE(waitUntil([&] { return f.done; }));
        EXPECT_EQ(f.service.requestsTo("DELETE", kDelete).at(0).body, "");
    }
}

} // namespace

namespace {

// Where the button sits in the window once the dialog has laid itself out again.
QRect placeOf(QWidget* button) {
    // Delivered twice because handling one round of layout events can post another. A single round
    // could measure the button before it has settled.
    deliverPostedEvents();
    deliverPostedEvents();
    // In window coordinates, so a shift of any parent shows up too, not only a move within the
    // button's own layout. The size is part of the result.
    return QRect(button->mapTo(button->window(), QPoint()), button->size());
}

} // namespace

// A choice that shows more (the target, the product list) or less keeps the dialog's size:
// the execute button stays under the pointer.
TEST(CategoryDelete, TheButtonsStayPutAcrossTheChoices) {
    DialogFixture f;
    f.service.on("GET", kLinked, FakeResponse::json(200, kAnswer));
    f.start(Json{{"id", 5}, {"name", "Tea"}, {"products_count", 2}});
    ASSERT_TRUE(waitUntil([&] {
        auto* d = f.dialog<LinkedCategoryDeleteDialog>();
        return d && !d->isLoading();
    }));
    auto* d = f.dialog<LinkedCategoryDeleteDialog>();
    ASSERT_EQ(d->tiles().size(), 3);
    const QRect first = placeOf(d->confirmButton());
    const QRect cancel = placeOf(d->cancelButton());
    // Goes through delete_all, per_product, move_all and delete_all again, so the content both
    // grows and shrinks between the measurements.
    for (int tile : {2, 1, 0, 2}) {
        SCOPED_TRACE(tile);
        d->tiles()[tile]->tap();
        EXPECT_EQ(placeOf(d->confirmButton()), first);
        EXPECT_EQ(placeOf(d->cancelButton()), cancel);
    }
    // Proves that the taps did change the mode. Buttons that stay put would mean nothing if the
    // tiles had not reacted.
    EXPECT_EQ(d->mode(), QStringLiteral("delete_all"));
}

// Enter right after a delete dialog opened cancels; Tab reaches the delete button.
TEST(CategoryDelete, EnterOnADeleteDialogCancels) {
    {
        DialogFixture f;
        f.host.activateWindow();
        // Without an active window QApplication::focusWidget() is null, and the focus checks below
        // would have nothing to look at.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f.host));
        // Nothing should be sent, but the reply is there so that an Enter that did delete would
        // succeed and show up as a result of true and a recorded request.
        f.service.on("DELETE", kDelete, FakeResponse::text(200, "{}"));
        f.start(Json{{"id", 5}, {"name", "Tea"}, {"products_count", 0}});
        ASSERT_TRUE(waitUntil([&] { return f.dialog<EmptyCategoryDeleteDialog>(); }));
        auto* d = f.dialog<EmptyCategoryDeleteDialog>();
        EXPECT_EQ(QApplication::focusWidget(), d->cancelButton());
        // Sent to whatever has the focus, as a real keyboard does, and not straight to the Cancel
        // button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return f.done; }));
        EXPECT_EQ(f.result, std::optional<bool>(false));
        EXPECT_TRUE(f.service.requestsTo("DELETE", kDelete).empty());
    }
    {
        DialogFixture f;
        f.host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f.host));
        f.service.on("GET", kLinked, FakeResponse::json(200, kAnswer));
        f.service.on("DELETE", kDelete, FakeResponse::text(200, "{}"));
        f.start(Json{{"id", 5}, {"name", "Tea"}, {"products_count", 2}});
        ASSERT_TRUE(waitUntil([&] {
            auto* d = f.dialog<LinkedCategoryDeleteDialog>();
            return d && !d->isLoading();
        }));
        auto* d = f.dialog<LinkedCategoryDeleteDialog>();
        EXPECT_EQ(QApplication::focusWidget(), d->cancelButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // One Tab is enough, so the two buttons are neighbours in the tab order. Shift+Tab then
        // goes back to Cancel before Enter is pressed.
        EXPECT_EQ(QApplication::focusWidget(), d->confirmButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return f.done; }));
        EXPECT_EQ(f.result, std::optional<bool>(false));
        EXPECT_TRUE(f.service.requestsTo("DELETE", kDelete).empty());
    }
}

namespace {

// Opens the linked dialog with the given reply and returns it once loaded, or null if it never
// came. It uses EXPECT because ASSERT needs a function that returns void, so callers check the
// pointer themselves. It registers no DELETE reply; a test that submits has to do so first.
LinkedCategoryDeleteDialog* openLinked(DialogFixture& f, const Json& answer) {
    f.host.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&f.host));
    f.service.on("GET", kLinked, FakeResponse::json(200, answer));
    // The count of 2 only has to be above zero to get the linked dialog. The products shown come
    // from the answer, which may hold another number of them.
    f.start(Json{{"id", 5}, {"name", "Tea"}, {"products_count", 2}});
    EXPECT_TRUE(waitUntil([&] {
        auto* d = f.dialog<LinkedCategoryDeleteDialog>();
        return d && !d->isLoading();
    }));
    return f.dialog<LinkedCategoryDeleteDialog>();
}

} // namespace

// Escape does what Cancel does, in either dialog, just opened or in any mode; while the
// deletion is sent Cancel is disabled and Escape does nothing. A tap outside still leaves the
// linked dialog open.
TEST(CategoryDelete, EscapeCancelsAsTheCancelButtonDoes) {
    {
        DialogFixture f;
        f.start(Json{{"id", 5}, {"name", "Tea"}, {"products_count", 0}});
        ASSERT_TRUE(waitUntil([&] { return f.dialog<EmptyCategoryDeleteDialog>(); }));
        // Sent to the dialog itself, since this block does not activate the window and cannot
        // count on a focused widget.
        QTest::keyClick(f.dialog<EmptyCategoryDeleteDialog>(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return f.done; }));
        EXPECT_EQ(f.result, std::optional<bool>(false));
    }
    // The empty string leaves the dialog in the mode it opened with. The other three are set
    // before the tap and the key.
    for (const char* mode : {"", "move_all", "per_product", "delete_all"}) {
        SCOPED_TRACE(mode);
        DialogFixture f;
        LinkedCategoryDeleteDialog* d = openLinked(f, kAnswer);
        ASSERT_TRUE(d);
        if (*mode)
            d->setMode(QString::fromLatin1(mode));
        // The point is in the dialog widget's own coordinates, close to its top left corner. The
        // widget thus covers more than the visible box, and the tap outside arrives at the dialog
        // and not at the host.
        QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(2, 2));
        deliverPostedEvents();
        EXPECT_FALSE(d->isClosing()) << "a tap outside closed it";
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        // Goes to the focused widget inside the dialog, so this also fails if a child swallows the
        // key before the dialog sees it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return f.done; }));
        EXPECT_EQ(f.result, std::optional<bool>(false));
        EXPECT_TRUE(f.service.requestsTo("DELETE", kDelete).empty());
    }
    {
        DialogFixture f;
        FakeResponse stalled;
        // The service holds the reply back, which keeps the dialog in its submitting state for as
        // long as the checks need it.
        stalled.stall = true;
        f.service.on("DELETE", kDelete, stalled);
        LinkedCategoryDeleteDialog* d = openLinked(f, kAnswer);
        ASSERT_TRUE(d);
        d->confirmButton()->click();
        ASSERT_TRUE(waitUntil([&] { return d->isSubmitting(); }));
        QTest::keyClick(d, Qt::Key_Escape);
        deliverPostedEvents();
        EXPECT_FALSE(d->isClosing());
        // The block ends with the dialog still open and its request unanswered. The fixture closes
        // both on its way out, which is the case the shared Outcome exists for.
        EXPECT_FALSE(f.done);
    }
}

// Per product, in a window shorter than the dialog: the list shows as many products as its
// height holds, Tab to a product's drop-down shows that product's name too, and the quick
// choice shows its hint until one is applied, then the one applied.
TEST(CategoryDelete, PerProductRowsStayInView) {
    // One target category and eight products with the ids 20 to 27, enough rows to make the list
    // scroll in a low window.
    Json answer = Json::parse(R"({"other_categories":[{"id":7,"name":"Seven"}]})");
    answer["products"] = Json::array();
    for (int i = 0; i < 8; ++i)
        answer["products"].push_back({{"id", 20 + i}, {"name", "Product " + std::to_string(i)}});
    DialogFixture f;
    f.host.resize(800, 560);
    LinkedCategoryDeleteDialog* d = openLinked(f, answer);
    ASSERT_TRUE(d);
    d->tiles()[1]->tap();
    deliverPostedEvents();
    deliverPostedEvents();

    auto* list = d->findChild<QScrollArea*>(QStringLiteral("CategoryProductList"));
    auto* column = d->findChild<QScrollArea*>(QStringLiteral("CategoryDeleteScroll"));
    ASSERT_TRUE(list && column);
    const int rowsHeight = list->widget()->sizeHint().height();
    // The list may scroll but must not be squeezed. It shows all its rows or at least 200 pixels
    // of them: rows 150 high need 150, rows 400 high need 200.
    EXPECT_GE(list->viewport()->height(), qMin(rowsHeight, 200)) << "the list gave way";
    // True only if the whole widget lies in the visible part of the area. The mapping is to the
    // viewport, so the current scroll position is already taken into account.
    const auto inView = [](QScrollArea* area, QWidget* w) {
        const QRect at(w->mapTo(area->viewport(), QPoint()), w->size());
        return area->viewport()->rect().contains(at);
    };
    EXPECT_FALSE(column->isAncestorOf(d->confirmButton())) << "the actions scroll away";

    const QList<QWidget*> names = d->findChildren<QWidget*>(QStringLiteral("CategoryProductName"));
    ASSERT_EQ(names.size(), 8);
    int reached = 0;
    // The limit of 40 key presses ends the loop if Tab never reaches some row. Other widgets take
    // the focus in between, so eight presses would not be enough.
    for (int i = 0; i < 40 && reached < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        // The focus sits on a widget inside the drop-down, hence the step to its parent. The
        // object name then leaves out the quick choice, which is a KitDropdown too.
        auto* choice = focused ? qobject_cast<KitDropdown*>(focused->parentWidget()) : nullptr;
        if (!choice || choice->objectName() != QStringLiteral("CategoryProductChoice"))
            continue;
        ++reached;
        QWidget* name = choice->parentWidget()->findChild<QWidget*>("CategoryProductName");
        ASSERT_TRUE(name);
        SCOPED_TRACE(static_cast<QLabel*>(name)->text().toStdString());
        // Both areas are checked because the list lies inside the dialog's own scroll area. A row
        // can be visible in the list while the list itself is scrolled out of the dialog's view.
        EXPECT_TRUE(inView(list, name) && inView(list, choice)) << "out of the list's view";
        EXPECT_TRUE(inView(column, name) && inView(column, choice)) << "out of the dialog's view";
    }
    EXPECT_EQ(reached, 8);

    auto* quick = d->findChild<KitDropdown*>(QStringLiteral("CategoryQuickApply"));
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->currentIndex(), -1);
    EXPECT_EQ(quick->comboBox()->placeholderText(),
              QStringLiteral("Choose an action for every product"));
    quick->activate(0);
    deliverPostedEvents();
    // Looked up again instead of using the old pointer, so the check holds even if applying a
    // choice builds the controls anew.
    quick = d->findChild<KitDropdown*>(QStringLiteral("CategoryQuickApply"));
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->comboBox()->currentText(), QStringLiteral("Move all to: Seven"));
    d->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return f.done; }));
}

// Where the window has room, the choices show whole as soon as they come, in every mode, and
// the confirmation reads its "&" as written.
TEST(CategoryDelete, TheChoicesShowWholeWhereTheWindowHasRoom) {
    DialogFixture f;
    f.host.resize(1280, 720);
    LinkedCategoryDeleteDialog* d = openLinked(f, kAnswer);
    ASSERT_TRUE(d);
    auto* column = d->findChild<QScrollArea*>(QStringLiteral("CategoryDeleteScroll"));
    ASSERT_TRUE(column);
    // The -1 stands for no tap and checks the dialog as it opened. Tiles 1, 2 and 0 then cover the
    // three modes.
    for (int tile : {-1, 1, 2, 0}) {
        SCOPED_TRACE(tile);
        if (tile >= 0)
            d->tiles()[tile]->tap();
        deliverPostedEvents();
        deliverPostedEvents();
        // A scroll bar whose maximum is 0 has nothing to scroll, so the content fits the viewport
        // completely.
        EXPECT_EQ(column->verticalScrollBar()->maximum(), 0)
            << "viewport " << column->viewport()->height() << " of " << column->widget()->height();
    }
    // Qt reads a single "&" in a button's text as the mark of a shortcut key and does not draw it.
    // The label has to hold "&&" to show one, and then no shortcut comes about.
    EXPECT_TRUE(d->confirmButton()->shortcut().isEmpty())
        << d->confirmButton()->shortcut().toString().toStdString();
    // Turns the doubled sign back into one, to compare with what the user reads.
    EXPECT_EQ(d->confirmButton()->text().replace(QStringLiteral("&&"), QStringLiteral("&")),
              QStringLiteral("Confirm & delete"));
    d->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return f.done; }));
}
