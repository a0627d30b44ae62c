// The categories manager against the loopback fake: rows and badges, colours, the add and
// edit dialog, guarded deletions and refused ones, and its place under the items manager.
#include "commissary/categories_manager_modal.h"
#include "commissary/items_manager_modal.h"
#include "design_system/glass_icon_button.h"
#include "design_system/guarded_step.h"
#include "design_system/kit_button.h"
#include "design_system/kit_list_view.h"
#include "items_test_support.h"
#include "shared/async.h"
#include "support/task_runner.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace itemsTest;

namespace {

// Drives the categories sheet directly in most tests and once through the items manager, with a
// fake service that echoes what is written. open() hands the sheet a fixed set of categories and
// items and a callback that counts reported changes, so a test can tell a real change from a
// refused one. Tests act through the sheet's dialogs and delete task, then compare the rows, the
// last snack message and the recorded requests. A test that needs another answer registers it
// again on the same route before the write. ids() and rowOf() see only rows that exist as widgets.
struct CategoriesManagerTest : ItemsFixture {
    CategoriesManagerModal* sheet = nullptr;
    int changes = 0;

    // The base fixture is set up first, then the answers to this sheet's own writes are added to
    // its service.
    void SetUp() override {
        ItemsFixture::SetUp();
        service.on("POST", kCategories, [](const RecordedRequest& r) {
            Json saved = r.json();
            saved["id"] = 70;
            saved["key"] = "custom_70";
            return FakeResponse::json(201, {{"category", saved}});
        });
        service.onPattern("PUT", kCategoryPattern, [](const RecordedRequest& r) {
            Json saved = r.json();
            // The id is whatever follows the last slash: a path ending in categories/9 gives 9.
            saved["id"] = std::stol(r.path.substr(r.path.rfind('/') + 1));
            // Each edit comes back with this key, whichever category was edited. A test that
            // checks counts after editing another category needs its own answer.
            saved["key"] = "spices";
            return FakeResponse::json(200, {{"category", saved}});
        });
        service.onPattern("DELETE", kCategoryPattern, [](const RecordedRequest&) {
            return FakeResponse::json(200, {{"success", true}});
        });
    }

    QList<CommissaryCategory> categories() {
        // One default category, one custom one, and one custom one whose colour is a name instead
        // of hex digits. Together with items() they give the counts 1, 3 and 0, so that each kind
        // of deletion has its example.
        return {category(1, "packaging", "مطبوعات وتغليف", true, "#3B82F6"),
                category(9, "spices", "بهارات", false, "#EF4444"),
                category(10, "frozen", "مجمدات", false, "red")};
    }
    QList<CommissaryItem> items() {
        return {item(1, "كمون", "spices"), item(2, "فلفل", "spices"), item(3, "كركم", "spices"),
                item(4, "علب", "packaging")};
    }

    CategoriesManagerModal* open() {
        // The callback has to be a coroutine, hence the co_return. It finishes at once, so it adds
        // no wait to a write.
        sheet = new CategoriesManagerModal(categories(), items(), api, [this]() -> QCoro::Task<> {
            ++changes;
            co_return;
        });
        sheet->setParent(window.get());
        // A widget can hold only one layout, so open() may be called once in a test.
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(sheet);
        sheet->show();
        // Lets the events posted by showing the sheet run, so that the rows exist when the caller
        // looks for them.
        deliverPostedEvents();
        return sheet;
    }

    QWidget* rowOf(qint64 id) {
        // Rows are found by the id stored on the widget and not by position. The result is nullptr
        // for an unknown category and also for one scrolled out of view, which has no row.
        for (QWidget* row : sheet->rows())
            if (row->property("categoryId").toLongLong() == id)
                return row;
        return nullptr;
    }
    QList<qint64> ids() {
        // The ids are in the order of rows(), so comparing them with a list checks the order as
        // well as the content.
        QList<qint64> shown;
        for (QWidget* row : sheet->rows())
            shown << row->property("categoryId").toLongLong();
        return shown;
    }
    // Submits and waits until the write (and the change callback) ended.
    void submitAndWait(AddEditCategoryDialog* dialog) {
        bool ended = false;
        QObject::connect(sheet, &CategoriesManagerModal::writeEnded, window.get(),
                         [&ended] { ended = true; });
        dialog->submit();
        ASSERT_TRUE(waitUntil([&] { return ended; }));
    }
};

} // namespace

TEST_F(CategoriesManagerTest, RowsBadgesCountsAndColours) {
    open();
    ASSERT_EQ(ids(), (QList<qint64>{1, 9, 10}));
    struct Row {
        qint64 id;
        const char* badge;
        bool deletable;
        const char* count;
        QRgb colour;
    };
    // The count is wrapped in the Unicode isolate characters U+2066 and U+2069, which keep the
    // digits apart from the right-to-left text around them. Category 10 has the colour red, which
    // is not accepted, and so gets the default violet.
    const Row rows[] = {
        {1, "أساسي", false, "\u20661\u2069 مادة مسجلة في هذا القسم", 0xFF3B82F6},
        {9, "مخصص", true, "\u20663\u2069 مادة مسجلة في هذا القسم", 0xFFEF4444},
        {10, "مخصص", true, "\u20660\u2069 مادة مسجلة في هذا القسم", 0xFF8B5CF6},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        QWidget* row = rowOf(r.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->findChild<QLabel*>("CategoryBadge")->text(), r.badge);
        // A default category has no delete button at all, rather than a disabled one.
        EXPECT_EQ(row->findChild<GlassIconButton*>("CategoryDeleteButton") != nullptr, r.deletable);
        EXPECT_NE(row->findChild<GlassIconButton*>("CategoryEditButton"), nullptr);
        EXPECT_EQ(row->findChild<QLabel*>("CategoryCount")->text(), r.count);
        EXPECT_EQ(row->findChild<QLabel*>("CategoryTile")->property("tileColor").value<QColor>(),
                  QColor::fromRgba(r.colour));
    }
    EXPECT_EQ(rowOf(9)->findChild<QLabel*>("CategoryTile")->text(), "🏷️");
    EXPECT_EQ(rowOf(1)->findChild<QLabel*>("CategoryTile")->text(), "📦");

    struct Colour {
        const char* text;
        QRgb shown;
    };
    // Only a hash sign with six hex digits counts, in either letter case. QColor itself would also
    // accept the name red and the short form #ABC, so these cases show that the text is checked
    // before it is used. Eight digits or a missing hash sign lead to the default as well.
    const Colour colours[] = {{"#EF4444", 0xFFEF4444}, {"#10B981", 0xFF10B981},
                              {"#10b981", 0xFF10B981}, {"red", 0xFF8B5CF6},
                              {"#ABC", 0xFF8B5CF6},    {"#10B98100", 0xFF8B5CF6},
                              {"", 0xFF8B5CF6},        {"10B981", 0xFF8B5CF6}};
    for (const Colour& c : colours)
        EXPECT_EQ(categoryColor(c.text), QColor::fromRgba(c.shown)) << c.text;
}

// A long list has rows only for the categories on screen; the last one, scrolled to, still
// counts its own items and offers its own deletion.
TEST_F(CategoriesManagerTest, ALongListMakesRowsOnlyForTheCategoriesOnScreen) {
    QList<CommissaryCategory> many;
    QList<CommissaryItem> used;
    // Ids run from 100 to 499. Only the last category has items, so a count of 2 can come from no
    // other row.
    for (int i = 0; i < 400; ++i) {
        const QByteArray key = QByteArray("k") + QByteArray::number(i);
        many << category(100 + i, key.constData(), key.constData());
        if (i == 399)
            used << item(1, "كمون", key.constData()) << item(2, "فلفل", key.constData());
    }
    // Built by hand because open() always uses the short fixed lists.
    sheet = new CategoriesManagerModal(many, used, api, []() -> QCoro::Task<> { co_return; });
    sheet->setParent(window.get());
    auto* layout = new QVBoxLayout(window.get());
    layout->addWidget(sheet);
    sheet->show();
    deliverPostedEvents();
    // Lays the list out at once, so the row count below is that of a finished layout.
    sheet->list()->relayoutNow();
    EXPECT_GT(sheet->rows().size(), 0);
    // The bound is loose on purpose: the exact number depends on the window and row height, but 60
    // is far below 400.
    EXPECT_LT(sheet->rows().size(), 60);
    // value(0) gives 0 for an empty list instead of failing on the access.
    ASSERT_EQ(ids().value(0), 100);

    // Row 399 is the category with id 499.
    sheet->list()->scrollToRow(399);
    sheet->list()->relayoutNow();
    QWidget* last = rowOf(499);
    // Finding this row proves that scrolling made it, since rowOf() sees only existing widgets.
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->findChild<QLabel*>("CategoryCount")->text(),
              "\u20662\u2069 مادة مسجلة في هذا القسم");
    EXPECT_NE(last->findChild<GlassIconButton*>("CategoryDeleteButton"), nullptr);
    // Scrolling must not pile up rows: those left behind are not kept in addition to the new ones.
    EXPECT_LT(sheet->rows().size(), 60);
}

TEST_F(CategoriesManagerTest, DeletionsThatAreRefusedSendNothing) {
    open();
    // A default category: refused at once.
    runTask(sheet->confirmDeleteCategory(categories()[0]));
    EXPECT_EQ(snacks->last(), "لا يمكن حذف أقسام النظام الأساسية. يمكنك تعديل الاسم فقط.");
    // A category with three items: the message names them, nothing is sent.
    ConfirmDialog::setNextAnswer(true);
    // Even with yes queued as the answer, a category in use is not deleted. The dialog is only a
    // notice.
    runTask(sheet->confirmDeleteCategory(categories()[1]));
    ASSERT_TRUE(ConfirmDialog::lastOptions());
    EXPECT_EQ(ConfirmDialog::lastOptions()->title, "لا يمكن حذف القسم");
    EXPECT_EQ(
        ConfirmDialog::lastOptions()->message,
        "يوجد (\u20663\u2069) صنف مرتبط بهذا القسم (\"بهارات\").\nيرجى نقل هذه الأصناف إلى قسم آخر "
        "أولاً لتتمكن من حذفه.");
    EXPECT_EQ(ConfirmDialog::lastOptions()->confirmText, "حسناً فهمت");
    // There is nothing to choose, so the notice has no cancel text.
    EXPECT_TRUE(ConfirmDialog::lastOptions()->cancelText.isEmpty());
    // An empty one, answered no.
    ConfirmDialog::setNextAnswer(false);
    runTask(sheet->confirmDeleteCategory(categories()[2]));
    EXPECT_EQ(ConfirmDialog::lastOptions()->message, "هل أنت متأكد من حذف قسم \"مجمدات\"؟");
    // Checked once at the end, this covers all three attempts: the default category, the one in
    // use and the one answered no.
    EXPECT_EQ(requests("DELETE", "/api/v1/commissary/categories/"), 0u);
    EXPECT_EQ(ids(), (QList<qint64>{1, 9, 10}));
    EXPECT_EQ(changes, 0);
}

TEST_F(CategoriesManagerTest, ADeletionCountsOnlyWhenTheServiceSaysSuccess) {
    struct Case {
        const char* name;
        FakeResponse answer;
        bool removed;
        const char* snack;
    };
    // A status of 200 is not enough: the body must also say success is true. The service's own
    // message is shown when there is one, otherwise a fixed text. The successful case has to stay
    // last, because it removes category 10 from the sheet the other cases work on.
    const Case cases[] = {
        {"success false", FakeResponse::json(200, {{"success", false}}), false,
         "فشل حذف القسم: لم يؤكد الخادم الحذف."},
        {"success false with a reason",
         FakeResponse::json(200, {{"success", false}, {"message", "القسم مستخدم في وصفة"}}), false,
         "فشل حذف القسم: القسم مستخدم في وصفة"},
        {"no flag", FakeResponse::json(200, Json::object()), false,
         "فشل حذف القسم: لم يؤكد الخادم الحذف."},
        {"refused", FakeResponse::json(403, {{"message", "غير مسموح"}}), false,
         "فشل حذف القسم: غير مسموح"},
        {"success", FakeResponse::json(200, {{"success", true}}), true,
         "تم حذف قسم \"مجمدات\" بنجاح"},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Registered anew for each case. The lambda holds its own copy of the answer, so it does
        // not depend on the loop variable.
        service.onPattern("DELETE", kCategoryPattern,
                          [answer = c.answer](const RecordedRequest&) { return answer; });
        // The counter runs on across the cases, so each one is compared with its value just
        // before.
        const int before = changes;
        ConfirmDialog::setNextAnswer(true);
        // The category comes from the fixture's list, not the sheet's, so index 2 is the same
        // category in each case.
        runTask(sheet->confirmDeleteCategory(categories()[2]));
        EXPECT_EQ(snacks->last(), c.snack);
        EXPECT_EQ(ids().contains(10), !c.removed);
        EXPECT_EQ(changes, before + (c.removed ? 1 : 0));
    }
    // One request for each of the five cases: a failed deletion is not repeated by itself.
    EXPECT_EQ(service.requestsTo("DELETE", "/api/v1/commissary/categories/10").size(), 5u);
}

TEST_F(CategoriesManagerTest, ASecondDeleteTapWhileOneRunsSendsNothing) {
    // The gate holds back the service's answer, which keeps the first deletion running for as long
    // as the test needs.
    auto gate = std::make_shared<FakeGate>();
    service.onPattern("DELETE", kCategoryPattern,
                      held(gate, FakeResponse::json(200, {{"success", true}})));
    open();
    // Two answers are queued, so that a second tap which did reach the question would also be told
    // yes. Nothing but the busy state can then stop it.
    ConfirmDialog::setNextAnswer(true);
    ConfirmDialog::setNextAnswer(true);
    // Started without waiting, because the task cannot end while the gate is closed.
    fireAndForget(sheet->confirmDeleteCategory(categories()[2]), "test");
    // Once the request has arrived, the first deletion is certainly under way, so the second tap
    // below falls inside it.
    ASSERT_TRUE(waitUntil([&] { return requests("DELETE", "/api/v1/commissary/") == 1; }));
    EXPECT_TRUE(sheet->deleteStep()->isBusy());
    // This task ends although the gate is still closed, which shows that the second attempt does
    // not queue up behind the first.
    runTask(sheet->confirmDeleteCategory(categories()[2]));
    gate->openForGood();
    ASSERT_TRUE(waitUntil([&] { return !sheet->deleteStep()->isBusy(); }));
    // Counted after the gate has opened and the step is idle, so a postponed second request would
    // show up here.
    EXPECT_EQ(requests("DELETE", "/api/v1/commissary/"), 1u);
    EXPECT_EQ(ids(), (QList<qint64>{1, 9}));
}

TEST_F(CategoriesManagerTest, TheAddAndEditDialog) {
    open();
    // A colour-only edit sends the name and the colour.
    const QPointer<AddEditCategoryDialog> edit = sheet->showAddEditCategoryDialog(categories()[1]);
    EXPECT_EQ(edit->titleLabel()->text(), "تعديل اسم القسم");
    EXPECT_EQ(edit->submitButton()->text(), "حفظ التعديل");
    EXPECT_EQ(edit->nameField()->text(), "بهارات");
    EXPECT_TRUE(edit->swatch("#EF4444")->property("chosen").toBool());
    edit->swatch("#10B981")->click();
    submitAndWait(edit);
    const Json sent = service.requestsTo("PUT", "/api/v1/commissary/categories/9").at(0).json();
    // Comparing the full text also proves that no further field is sent.
    EXPECT_EQ(sent.dump(), Json({{"name", "بهارات"}, {"color", "#10B981"}}).dump());
    EXPECT_EQ(snacks->last(), "تم تحديث اسم القسم بنجاح ✓");
    EXPECT_TRUE(!edit || edit->isClosing()); // closed, maybe already deleted
    // The sheet's own list has taken over the new colour, and the category has kept its place at
    // index 1.
    EXPECT_EQ(sheet->categories()[1].color, "#10B981");
    EXPECT_EQ(ids(), (QList<qint64>{1, 9, 10}));
    EXPECT_EQ(changes, 1);

    // An edited colour outside the seven: no swatch marked, its own colour sent.
    AddEditCategoryDialog* odd = sheet->showAddEditCategoryDialog(categories()[2]);
    // None of the offered colours is marked, since red is not one of them. Saving must then keep
    // the old colour instead of choosing a swatch.
    for (const QString& colour : categoryColorChoices())
        EXPECT_FALSE(odd->swatch(colour)->property("chosen").toBool()) << colour.toStdString();
    // The spaces around the name are dropped before it is sent, while the one inside stays.
    odd->nameField()->setText("  مجمدات ومبردات ");
    submitAndWait(odd);
    EXPECT_EQ(service.requestsTo("PUT", "/api/v1/commissary/categories/10").at(0).json().dump(),
              Json({{"name", "مجمدات ومبردات"}, {"color", "red"}}).dump());

    // A blank name is refused.
    const QPointer<AddEditCategoryDialog> create = sheet->showAddEditCategoryDialog();
    EXPECT_EQ(create->titleLabel()->text(), "إنشاء قسم / تصنيف جديد");
    EXPECT_EQ(create->submitButton()->text(), "إنشاء القسم");
    EXPECT_EQ(create->chosenColor(), "#8B5CF6");
    create->nameField()->setText("   ");
    // submit() is called directly here: a blank name starts no write, so there would be no end to
    // wait for.
    create->submit();
    EXPECT_EQ(create->errorText(), "يرجى كتابة اسم القسم.");
    EXPECT_FALSE(create->isSaving());
    EXPECT_EQ(requests("POST", kCategories), 0u);

    // A refused creation keeps the dialog with its text and the service's message.
    service.on("POST", kCategories, FakeResponse::json(422, {{"message", "الاسم موجود"}}));
    create->nameField()->setText("مشروبات");
    // A refused write also reports its end, so the same helper serves for failures.
    submitAndWait(create);
    EXPECT_EQ(create->errorText(), "الاسم موجود");
    // The dialog is no longer saving and can be submitted again, which the next step does with the
    // same text.
    EXPECT_FALSE(create->isSaving());
    ASSERT_TRUE(create);
    EXPECT_FALSE(create->isClosing());
    EXPECT_EQ(create->nameField()->text(), "مشروبات");
    EXPECT_EQ(ids(), (QList<qint64>{1, 9, 10}));

    // Created: listed last.
    service.on("POST", kCategories, [](const RecordedRequest& r) {
        Json saved = r.json();
        saved["id"] = 71;
        saved["key"] = "drinks";
        return FakeResponse::json(200, {{"category", saved}});
    });
    // The same dialog is submitted a second time, with the name it kept after the refusal.
    submitAndWait(create);
    // The new category has the id from the answer, 71, and stands after the existing ones.
    EXPECT_EQ(ids(), (QList<qint64>{1, 9, 10, 71}));
    EXPECT_EQ(snacks->last(), "تم إنشاء القسم \"مشروبات\" بنجاح ✓");
    EXPECT_TRUE(!create || create->isClosing());
}

TEST_F(CategoriesManagerTest, AWriteAcceptedWithoutItsCategoryRefreshesTheList) {
    // The write succeeds but the answer holds no category, so the sheet has neither an id nor a
    // key to add a row with.
    service.on("POST", kCategories, FakeResponse::json(200, {{"success", true}}));
    // The sheet falls back on this list. It leaves out categories 9 and 10, which the sheet was
    // opened with, so the test can tell a replaced list from one with a row added.
    service.on("GET", kCategories,
               FakeResponse::json(
                   200, {{"categories",
                          Json::array({{{"id", 1},
                                        {"key", "packaging"},
                                        {"name", "مطبوعات وتغليف"},
                                        {"is_default", true}},
                                       {{"id", 80}, {"key", "sauces"}, {"name", "صوصات"}}})}}));
    open();
    const QPointer<AddEditCategoryDialog> create = sheet->showAddEditCategoryDialog();
    create->nameField()->setText("صوصات");
    submitAndWait(create);
    EXPECT_TRUE(!create || create->isClosing()) << "reported as done";
    EXPECT_EQ(snacks->last(), "تم إنشاء القسم \"صوصات\" بنجاح ✓");
    // Only the fetched categories remain: the list was replaced and not merged.
    EXPECT_EQ(ids(), (QList<qint64>{1, 80}));
    // The refresh belongs to the same write, so the change is reported once.
    EXPECT_EQ(changes, 1);
}

TEST_F(CategoriesManagerTest, UnderTheItemsManagerCountsStayThoseOfTheOpening) {
    // The list holds a single category, so a manager that shows exactly one must have fetched it.
    service.on("GET", kCategories,
               FakeResponse::json(
                   200, {{"categories",
                          Json::array({{{"id", 9}, {"key", "spices"}, {"name", "توابل"}}})}}));
    service.onPattern("PUT", "/api/v1/commissary/items/[0-9]+", [](const RecordedRequest& r) {
        Json saved = r.json();
        saved["id"] = 1;
        return FakeResponse::json(200, {{"item", saved}});
    });
    // The manager is built here instead of calling open(), because it has to open the sheet itself
    // and pass it its own items.
    auto* manager = new ItemsManagerModal(items(), categories(), api, reload(), window.get());
    (new QVBoxLayout(window.get()))->addWidget(manager);
    manager->show();
    manager->openCategoriesManager();
    ASSERT_TRUE(waitUntil([&] { return topModal() != nullptr; }));
    // The cast gives nullptr if the topmost modal holds something else. The result goes into the
    // fixture's member, so that rowOf() and submitAndWait() work on this sheet.
    sheet = qobject_cast<CategoriesManagerModal*>(topModal()->content());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(rowOf(9)->findChild<QLabel*>("CategoryCount")->text(),
              "\u20663\u2069 مادة مسجلة في هذا القسم");

    // An item moves away while the sheet is open: the sheet's count stays.
    bool moved = false;
    QObject::connect(manager, &ItemsManagerModal::writeEnded, window.get(), [&] { moved = true; });
    // The first item moves from spices to frozen, which leaves two of the three spices in the
    // manager.
    fireAndForget(manager->changeCategory(manager->currentItems()[0], "frozen"), "test");
    ASSERT_TRUE(waitUntil([&] { return moved; }));
    // The manager counts its current items and gives 2, while the sheet below still says 3: it
    // counts the items it was given when it opened.
    EXPECT_EQ(manager->countForCategory("spices"), 2);
    EXPECT_EQ(rowOf(9)->findChild<QLabel*>("CategoryCount")->text(),
              "\u20663\u2069 مادة مسجلة في هذا القسم");

    // A change in the sheet refreshes the manager's categories and reloads the dashboard.
    const int reloadsBefore = reloads->count;
    AddEditCategoryDialog* edit = sheet->showAddEditCategoryDialog(sheet->categories()[1]);
    edit->nameField()->setText("توابل");
    submitAndWait(edit);
    // Compared with the number taken just before the edit, so that a reload caused by moving the
    // item is not counted. submitAndWait() returns after the change callback, so the reload has
    // happened by now.
    EXPECT_EQ(reloads->count, reloadsBefore + 1);
    // The manager was opened with three categories. A single one here means it took over the
    // service's list instead of changing the name in its own.
    ASSERT_EQ(manager->currentCategories().size(), 1);
    EXPECT_EQ(manager->currentCategories()[0].name, "توابل");
}
