// The items manager and the item dialog against the loopback fake: the bodies of new items
// and of edits, number checks, the list with its filter and search, and the quick category
// change.
#include "commissary/add_edit_item_dialog.h"
#include "commissary/commissary_screen.h"
#include "commissary/items_manager_modal.h"
#include "design_system/glass_icon_button.h"
#include "design_system/guarded_step.h"
#include "design_system/kit_button.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_test_support.h"
#include "items_test_support.h"
#include "platform/preferences.h"
#include "shared/async.h"
#include "support/task_runner.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace itemsTest;

namespace {

// The rows of the quick category sheet, made for those on screen.
QList<QPushButton*> quickRows(QWidget* content) {
    auto* list = content->findChild<KitListView*>("QuickCategoryList");
    // A sheet without the list gives no rows, which a caller's comparison of keys then reports.
    if (!list)
        return {};
    // Cards exist just for the rows laid out, so the layout is forced before they are read;
    // otherwise the list could still be empty.
    list->relayoutNow();
    return list->cardsAs<QPushButton>();
}

// Opens a manager in the fixture's window over a fake service that accepts writes. The handlers
// set here are defaults, and a test that needs a refusal, a delay or another answer registers its
// own for the same route. The window is the manager's parent and so deletes it, unless a test
// deletes it first.
struct ItemsManagerTest : ItemsFixture {
    ItemsManagerModal* manager = nullptr;

    void SetUp() override {
        ItemsFixture::SetUp();
        // Answers with the body it was sent plus an id, so the manager gets back exactly what the
        // dialog submitted, as item 900.
        service.on("POST", kItems, [](const RecordedRequest& r) {
            Json saved = r.json();
            saved["id"] = 900;
            return FakeResponse::json(201, {{"item", saved}});
        });
        service.onPattern("PUT", kItemPattern, [](const RecordedRequest& r) {
            Json saved = r.json();
            // The id is what follows the last slash: a path ending in "/items/5" gives 5.
            saved["id"] = std::stol(r.path.substr(r.path.rfind('/') + 1));
            return FakeResponse::json(200, {{"item", saved}});
        });
    }

    // Builds the manager, places it in the window and runs posted events, so that it is ready for
    // use on return. Leaving out the categories makes the manager fall back to its six defaults.
    ItemsManagerModal* open(QList<CommissaryItem> items,
                            QList<CommissaryCategory> categories = {}) {
        manager = new ItemsManagerModal(std::move(items), std::move(categories), api, reload(),
                                        window.get());
        // A widget holds one layout, so an existing one is reused and a new one is made just for a
        // bare window.
        auto* layout = window->layout() ? window->layout() : new QVBoxLayout(window.get());
        layout->addWidget(manager);
        manager->show();
        deliverPostedEvents();
        return manager;
    }

    // Submits the dialog and waits for its save to end; false when nothing was sent.
    bool save(AddEditItemDialog* dialog) {
        bool ended = false;
        QObject::connect(dialog, &AddEditItemDialog::submitEnded, window.get(),
                         [&ended] { ended = true; });
        dialog->submit();
        // When the form passes its checks, submit() has already entered the saving state on
        // return. Not saving here therefore means the form was refused. True means that a request
        // was sent and answered, even if the answer was an error.
        if (!dialog->isSaving())
            return false;
        EXPECT_TRUE(waitUntil([&] { return ended; }));
        return true;
    }

    // Searches from the newest request back for the given method and a path that starts with the
    // items path, so both "/items" and "/items/5" match. Gives a null value when nothing matches.
    Json lastBody(const char* method) {
        const std::vector<RecordedRequest> all = service.requests();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->method == method && it->path.rfind("/api/v1/commissary/items", 0) == 0)
                return it->json();
        return {};
    }

    // Reads the names from the cards and not from currentItems(), so the result shows the effect
    // of filter, search and order.
    QStringList cardNames() {
        QStringList names;
        for (QWidget* card : manager->itemCards())
            names << card->findChild<QLabel*>("ItemName")->text();
        return names;
    }
};

} // namespace

// The capacity field opens with 100, yet the factor sent is 1.0, because a new item starts in
// carton-only mode, where the capacity does not count. A blank threshold is sent as 0.0 for a new
// item, while an edit leaves the key out.
TEST_F(ItemsManagerTest, ANewItemWithOnlyANameSendsTheDefaults) {
    open({});
    AddEditItemDialog* dialog = manager->openAddEditDialog();
    EXPECT_EQ(dialog->titleLabel()->text(), "إضافة صنف أو تغليف جديد");
    EXPECT_EQ(dialog->submitButton()->text(), "إضافة المادة للمخزن");
    EXPECT_EQ(dialog->capacityField()->text(), "100");
    EXPECT_EQ(dialog->minStockField()->text(), "");
    dialog->nameField()->setText("  علب برجر  ");
    ASSERT_TRUE(save(dialog));
    const Json expected = {{"name", "علب برجر"},        {"category", "food_raw"},
                           {"purchase_unit", "carton"}, {"base_unit", "carton"},
                           {"conversion_factor", 1.0},  {"cost_per_purchase_unit", 0},
                           {"min_stock_alert", 0.0}};
    EXPECT_EQ(lastBody("POST"), expected);
    // Comparing values treats 1 and 1.0 as equal; comparing text does not. This also holds the
    // cost to a whole 0 and the factor and threshold to 1.0 and 0.0.
    EXPECT_EQ(lastBody("POST").dump(), expected.dump()) << "keys in their order";
    // The reload may come after the save has ended, so it is waited for.
    EXPECT_TRUE(waitUntil([&] { return reloads->count == 1; }));
    EXPECT_EQ(snacks->last(), "تمت إضافة المادة بنجاح ✓");
}

// The capacity matters just in the mode of cartons with pieces. There a blank or 0 becomes 100,
// 12.5 is kept, and a negative number, letters or Arabic-Indic digits are refused. The other modes
// ignore the field, even when it is unreadable: "7" with single pieces still sends 1, and "abc"
// with weight still sends 1000.
TEST_F(ItemsManagerTest, CountModesAsATable) {
    struct Case {
        const char* name;
        ItemCountMode mode;
        const char* capacity;
        bool sent;
        const char* purchase;
        const char* base;
        double factor;
    };
    const Case cases[] = {
        {"carton only", ItemCountMode::CartonOnly, "100", true, "carton", "carton", 1},
        {"pieces, blank capacity", ItemCountMode::CartonWithPieces, "", true, "carton", "piece",
         100},
        {"pieces, zero capacity", ItemCountMode::CartonWithPieces, "0", true, "carton", "piece",
         100},
        {"pieces, 12.5", ItemCountMode::CartonWithPieces, "12.5", true, "carton", "piece", 12.5},
        {"pieces, negative", ItemCountMode::CartonWithPieces, "-3", false, "", "", 0},
        {"pieces, unreadable", ItemCountMode::CartonWithPieces, "abc", false, "", "", 0},
        {"pieces, Arabic-Indic", ItemCountMode::CartonWithPieces, "١٢", false, "", "", 0},
        {"single pieces", ItemCountMode::PiecesOnly, "7", true, "piece", "piece", 1},
        {"weight, any capacity", ItemCountMode::WeightKg, "abc", true, "kg", "gram", 1000},
        {"weight, a number", ItemCountMode::WeightKg, "12", true, "kg", "gram", 1000},
    };
    open({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The service keeps requests from earlier cases, so a refusal is shown by an unchanged
        // count, not by a count of zero.
        const size_t before = requests("POST", kItems);
        AddEditItemDialog* dialog = manager->openAddEditDialog();
        dialog->nameField()->setText("مادة");
        dialog->modeButton(c.mode)->click();
        // isVisibleTo asks whether the row would show along with the dialog, so the answer does
        // not depend on whether the window itself is on screen.
        EXPECT_EQ(dialog->capacityRow()->isVisibleTo(dialog),
                  c.mode == ItemCountMode::CartonWithPieces);
        dialog->capacityField()->setText(c.capacity);
        EXPECT_EQ(save(dialog), c.sent);
        if (!c.sent) {
            EXPECT_EQ(dialog->errorText(), "أدخل رقماً صالحاً.");
            EXPECT_EQ(requests("POST", kItems), before);
            // A refused form leaves its dialog open, so it is closed here before the next case
            // opens another.
            dialog->closeOverlay();
            continue;
        }
        const Json body = lastBody("POST");
        EXPECT_EQ(body["purchase_unit"], c.purchase);
        EXPECT_EQ(body["base_unit"], c.base);
        EXPECT_EQ(body["conversion_factor"].get<double>(), c.factor);
        // A whole factor must still travel as a floating number, 1.0 and not 1; the comparison
        // above would accept either.
        EXPECT_TRUE(body["conversion_factor"].is_number_float());
    }
}

// A field that is blank, only spaces or zero leaves its key out of the body, so "0" pieces and
// "0.0" kg count as not given. A filled brand is trimmed before it is sent.
TEST_F(ItemsManagerTest, BrandAndCartonFieldsSendKeysOnlyWhenFilled) {
    struct Case {
        const char* name;
        const char* brand;
        const char* pieces;
        const char* weight;
        Json expected; // the optional keys that must be there
    };
    const Case cases[] = {
        {"blank", "   ", "", "", Json::object()},
        {"zeros", "", "0", "0.0", Json::object()},
        {"filled",
         " ساديا ",
         "12",
         "10.5",
         {{"brand_name", "ساديا"}, {"carton_pieces", 12.0}, {"carton_weight_kg", 10.5}}},
    };
    open({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddEditItemDialog* dialog = manager->openAddEditDialog();
        dialog->nameField()->setText("مادة");
        dialog->brandField()->setText(c.brand);
        dialog->cartonPiecesField()->setText(c.pieces);
        dialog->cartonWeightField()->setText(c.weight);
        ASSERT_TRUE(save(dialog));
        const Json body = lastBody("POST");
        for (const char* key : {"brand_name", "carton_pieces", "carton_weight_kg"}) {
            // Presence and absence are both checked. value() with a null default turns a missing
            // key into a failed comparison instead of a bad access.
            if (c.expected.contains(key))
                EXPECT_EQ(body.value(key, Json()), c.expected[key]) << key;
            else
                EXPECT_FALSE(body.contains(key)) << key;
        }
    }
    // A carton field that is typed but not a number sends nothing.
    AddEditItemDialog* dialog = manager->openAddEditDialog();
    dialog->nameField()->setText("مادة");
    dialog->cartonPiecesField()->setText("-2");
    EXPECT_FALSE(save(dialog));
    EXPECT_EQ(dialog->errorText(), "أدخل رقماً صالحاً.");
}

// An edit sends back the stored units and factor unless the user changes the count mode or the
// capacity, even where the form cannot show them exactly. The first item is stored as piece,
// piece, 3 and opens in single pieces with capacity 1; renaming it must still send 3. Picking
// single pieces for an item of 2 cartons does replace the units, and sends piece, piece, 1.
TEST_F(ItemsManagerTest, EditsKeepWhatWasNotTouched) {
    struct Case {
        const char* name;
        CommissaryItem item;
        ItemCountMode opensIn;
        const char* capacity;
        // The user's action on the open dialog; the weight case does nothing and saves the item as
        // it was opened.
        std::function<void(AddEditItemDialog*)> change;
        const char* purchase;
        const char* base;
        double factor;
        // The threshold expected in the body; nullopt means that the key must be missing.
        std::optional<double> threshold;
    };
    const Case cases[] = {
        {"pieces of 3, name only", item(1, "خبز", "food_raw", "piece", "piece", 3),
         ItemCountMode::PiecesOnly, "1",
         [](AddEditItemDialog* d) { d->nameField()->setText("خبز صمون"); }, "piece", "piece", 3,
         std::nullopt},
        {"cartons of 2, name only", item(2, "زيت", "food_raw", "carton", "carton", 2),
         ItemCountMode::CartonWithPieces, "2",
         [](AddEditItemDialog* d) { d->nameField()->setText("زيت قلي"); }, "carton", "carton", 2,
         std::nullopt},
        {"cartons of 2, pieces picked", item(3, "زيت", "food_raw", "carton", "carton", 2),
         ItemCountMode::CartonWithPieces, "2",
         [](AddEditItemDialog* d) { d->modeButton(ItemCountMode::PiecesOnly)->click(); }, "piece",
         "piece", 1, std::nullopt},
        {"capacity changed", item(4, "أكواب", "packaging", "carton", "piece", 50),
         ItemCountMode::CartonWithPieces, "50",
         [](AddEditItemDialog* d) { d->capacityField()->setText("60"); }, "carton", "piece", 60,
         std::nullopt},
        {"weight item kept", item(5, "لحم", "food_raw", "kg", "kg", 8), ItemCountMode::WeightKg,
         "8", [](AddEditItemDialog*) {}, "kg", "kg", 8, std::nullopt},
        {"threshold typed", item(6, "طحين", "food_raw", "carton", "carton", 1),
         ItemCountMode::CartonOnly, "1",
         [](AddEditItemDialog* d) { d->minStockField()->setText("4.5"); }, "carton", "carton", 1,
         4.5},
    };
    open({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddEditItemDialog* dialog = manager->openAddEditDialog(c.item);
        EXPECT_EQ(dialog->titleLabel()->text(), "تعديل الصنف والقسم");
        EXPECT_EQ(dialog->submitButton()->text(), "حفظ التعديلات");
        EXPECT_EQ(dialog->countMode(), c.opensIn);
        EXPECT_EQ(dialog->capacityField()->text(), c.capacity);
        // The stored threshold is not shown in the form, so a blank field in an edit means "not
        // touched" and must not be sent as zero.
        EXPECT_EQ(dialog->minStockField()->text(), "");
        c.change(dialog);
        ASSERT_TRUE(save(dialog));
        const Json body = lastBody("PUT");
        EXPECT_EQ(body["purchase_unit"], c.purchase);
        EXPECT_EQ(body["base_unit"], c.base);
        EXPECT_EQ(body["conversion_factor"].get<double>(), c.factor);
        if (c.threshold)
            EXPECT_EQ(body.value("min_stock_alert", Json()), *c.threshold);
        else
            EXPECT_FALSE(body.contains("min_stock_alert")) << body.dump();
        // Each case has its own item id, so one request on this path shows that the edit went to
        // the right item and was sent once.
        EXPECT_EQ(service.requestsTo("PUT", "/api/v1/commissary/items/" + std::to_string(c.item.id))
                      .size(),
                  1u);
    }
}

// The cost takes plain digits only: a fraction, a sign, Arabic-Indic digits and an exponent are
// all refused before sending. After a refusal by the service the dialog must stay open with
// everything typed, so the user can correct it and try again.
TEST_F(ItemsManagerTest, UnreadableCostsAndAFailedSaveKeepTheDialog) {
    CommissaryItem stored = item(8, "دجاج", "food_raw", "carton", "piece", 10, 35000);
    stored.cartonPieces = 12.0;
    stored.cartonWeightKg = 12.5;
    open({stored});
    AddEditItemDialog* dialog = manager->openAddEditDialog(stored);
    EXPECT_EQ(dialog->costField()->text(), "35000");
    // A whole number is shown without its decimals, so 12.0 opens as "12", while 12.5 keeps its
    // fraction.
    EXPECT_EQ(dialog->cartonPiecesField()->text(), "12");
    EXPECT_EQ(dialog->cartonWeightField()->text(), "12.5");
    for (const char* cost : {"35000.5", "-5", "٣٥٠٠٠", "1e3"}) {
        SCOPED_TRACE(cost);
        dialog->costField()->setText(cost);
        EXPECT_FALSE(save(dialog));
        EXPECT_EQ(dialog->errorText(), "أدخل رقماً صالحاً.");
    }
    // None of the four costs reached the service.
    EXPECT_EQ(requests("PUT", "/api/v1/commissary/items/"), 0u);

    // The service refuses: every field stays, with its message.
    service.onPattern("PUT", kItemPattern, [](const RecordedRequest&) {
        return FakeResponse::json(422, {{"message", "اسم الصنف مستخدم مسبقاً"}});
    });
    dialog->costField()->setText("36000");
    dialog->nameField()->setText("دجاج خام");
    dialog->minStockField()->setText("3");
    // True here says that the save was sent and ended; the refusal shows in the error text below.
    EXPECT_TRUE(save(dialog));
    EXPECT_EQ(dialog->errorText(), "اسم الصنف مستخدم مسبقاً");
    EXPECT_FALSE(dialog->isSaving());
    // Saving must end on a failure too, or the button would stay off and the user could not send
    // again.
    EXPECT_TRUE(dialog->submitButton()->isEnabled());
    EXPECT_FALSE(dialog->isClosing());
    EXPECT_EQ(dialog->nameField()->text(), "دجاج خام");
    EXPECT_EQ(dialog->costField()->text(), "36000");
    EXPECT_EQ(dialog->minStockField()->text(), "3");
    EXPECT_EQ(manager->currentItems().first().name, "دجاج") << "no list changes";
    EXPECT_EQ(reloads->count, 0);

    // A blank name is refused before anything is sent.
    dialog->nameField()->setText("   ");
    EXPECT_FALSE(save(dialog));
    EXPECT_EQ(dialog->errorText(), "يرجى إدخال اسم الصنف أو التغليف.");
}

// Covers what the list shows and how it changes. The fourth item has a category outside the six
// defaults, so it counts under "all" without a chip of its own.
TEST_F(ItemsManagerTest, ListFilterSearchBadgesAndPrices) {
    open({item(1, "Chicken Breast", "food_raw", "carton", "piece", 10, 52000),
          item(2, "chicken wings", "prepared_food", "piece", "piece", 1, 0),
          item(3, "أكياس", "packaging", "kg", "gram", 1000, -5),
          item(4, "كمون", "spices", "carton", "carton", 1, 3000)});
    // No categories from the dashboard: the six defaults.
    QStringList keys;
    for (const CommissaryCategory& c : manager->currentCategories())
        keys << c.key;
    EXPECT_EQ(keys, (QStringList{"packaging", "food_raw", "prepared_food", "cleaning", "equipment",
                                 "other"}));
    ASSERT_NE(manager->filterChip("all"), nullptr);
    // Each chip one right-to-left run, in an English app too.
    EXPECT_EQ(static_cast<QPushButton*>(manager->filterChip("all"))->text(),
              "\u2067الكل (\u20664\u2069)\u2069");
    // U+2066 isolates the count as left-to-right text and U+2068 isolates the name by its own
    // first strong letter; U+2069 closes each. Without them digits and brackets could change
    // places in mixed text.
    EXPECT_EQ(static_cast<QPushButton*>(manager->filterChip("food_raw"))->text(),
              "\u2067🥩 \u2068لحوم ومواد خام\u2069 (\u20661\u2069)\u2069");

    // The search is trimmed and ignores case, so this text finds both "Chicken Breast" and
    // "chicken wings".
    manager->searchField()->setText("  CHICKEN ");
    EXPECT_EQ(cardNames(), (QStringList{"Chicken Breast", "chicken wings"}));
    // The search text stays when a filter is picked and both apply: of the two matches just one is
    // in this category.
    manager->selectFilter("food_raw");
    EXPECT_EQ(cardNames(), (QStringList{"Chicken Breast"}));
    EXPECT_EQ(static_cast<QPushButton*>(manager->filterChip("all"))->text(),
              "\u2067الكل (\u20664\u2069)\u2069")
        << "counts ignore the search";
    // The wings belong to prepared_food, so under the food_raw filter nothing is left and the
    // empty text takes the list's place.
    manager->searchField()->setText("wings");
    EXPECT_TRUE(cardNames().isEmpty());
    ASSERT_NE(manager->emptyLabel(), nullptr);
    EXPECT_EQ(manager->emptyLabel()->text(), "لا توجد أصناف تطابق هذا البحث أو التصنيف");
    manager->searchField()->setText("");
    manager->selectFilter("all");
    EXPECT_EQ(cardNames().size(), 4);

    // Cards: category chip, unit badge and price.
    struct Card {
        long id;
        const char* category;
        const char* badge;
        const char* price;
        const char* icon;
    };
    // A factor of 1 gives the carton-only badge, and a larger one names the factor and the base
    // unit. The unit gram appears as its raw key, where piece is translated. A price of 0 and one
    // of -5 both read as not set. The unknown category shows its key as its name, with the general
    // icon.
    const Card cards[] = {
        {1, "القسم: لحوم ومواد خام", "📦 الكرتون = \u2068\u206610\u2069 قطعة\u2069",
         "السعر: \u206652000\u2069 د.ع", "restaurant_menu"},
        {2, "القسم: تجهيز وصوصات", "📦 كرتون فقط (بدون قطع)", "السعر: غير محدد", "category"},
        {3, "القسم: مطبوعات وتغليف", "📦 الكرتون = \u2068\u20661000\u2069 gram\u2069",
         "السعر: غير محدد", "inbox"},
        {4, "القسم: spices", "📦 كرتون فقط (بدون قطع)", "السعر: \u20663000\u2069 د.ع", "category"},
    };
    const QList<QWidget*> shown = manager->itemCards();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cards[i].id);
        // The cards must follow the order in which the items were given, which lets the loop pair
        // them by index.
        EXPECT_EQ(shown[i]->property("itemId").toLongLong(), cards[i].id);
        EXPECT_EQ(shown[i]->findChild<QPushButton*>("ItemCategoryChip")->text(), cards[i].category);
        EXPECT_EQ(shown[i]->findChild<QLabel*>("ItemUnitBadge")->text(), cards[i].badge);
        EXPECT_EQ(shown[i]->findChild<QLabel*>("ItemPrice")->text(), cards[i].price);
        EXPECT_EQ(shown[i]->findChild<QLabel*>("ItemIcon")->property("iconName").toString(),
                  cards[i].icon);
    }
    // An unknown key stands in for its own name, and its emoji falls back to the label.
    EXPECT_EQ(manager->categoryNameOf("spices"), "spices");
    EXPECT_EQ(iconForCategory("spices"), "🏷️");
    EXPECT_EQ(iconForCategory("equipment"), "⚙️");
    EXPECT_EQ(iconForCategory("printed_material"), "📄");
    EXPECT_EQ(iconForCategory("Packaging"), "🏷️") << "keys compare exactly";

    // A new item goes to the top, an edited one stays in its place.
    AddEditItemDialog* added = manager->openAddEditDialog();
    added->nameField()->setText("مناديل");
    ASSERT_TRUE(save(added));
    ASSERT_TRUE(waitUntil([&] { return reloads->count == 1; }));
    EXPECT_EQ(cardNames().first(), "مناديل");
    // The new item on top moved the others down by one, so index 2 is now "chicken wings", which
    // was at 1.
    AddEditItemDialog* edited = manager->openAddEditDialog(manager->currentItems()[2]);
    edited->nameField()->setText("Chicken Wings");
    ASSERT_TRUE(save(edited));
    // The count runs on over the whole test: the first save made it 1 and this one makes it 2.
    ASSERT_TRUE(waitUntil([&] { return reloads->count == 2; }));
    EXPECT_EQ(cardNames(),
              (QStringList{"مناديل", "Chicken Breast", "Chicken Wings", "أكياس", "كمون"}));
    EXPECT_EQ(snacks->last(), "تم تحديث المادة بنجاح ✓");
}

// Each category's emoji is drawn in colour, not as an empty box.
TEST_F(ItemsManagerTest, CategoryChipsAreDrawnWithoutEmptyBoxes) {
    open({item(1, "Chicken Breast", "food_raw", "carton", "piece", 10, 52000)});
    for (const CommissaryCategory& category : manager->currentCategories()) {
        SCOPED_TRACE(category.key.toStdString());
        auto* chip = qobject_cast<QAbstractButton*>(manager->filterChip(category.key));
        ASSERT_NE(chip, nullptr);
        // After the mark that makes the chip one right-to-left run.
        EXPECT_TRUE(chip->text().startsWith(QChar(0x2067) + iconForCategory(category.key)));
        // Checked in the chip's own font, the one it is drawn with; zero means that a glyph was
        // found for every character.
        EXPECT_EQ(kittest::missingGlyphs(chip->text(), chip->font()), 0);
    }
    // The fallback emoji has no chip among the defaults, so it is checked in the window's font.
    EXPECT_EQ(kittest::missingGlyphs(iconForCategory(QStringLiteral("unknown")), window->font()),
              0);
}

// The service may confirm a write without returning the item. The manager then has nothing to put
// in its list, so it must take the whole list from the dashboard and still report success.
TEST_F(ItemsManagerTest, AWriteAcceptedWithoutItsItemTakesTheReloadedList) {
    service.on("POST", kItems, FakeResponse::json(200, {{"success", true}}));
    service.on(
        "GET", kDashboard,
        FakeResponse::json(
            200,
            {{"items", Json::array({itemJson(1, "قديم", "food_raw", "carton", "carton", 1),
                                    itemJson(77, "جديد", "packaging", "carton", "carton", 1)})}}));
    open({item(1, "قديم", "food_raw")});
    // The dialog closes after a good save and may delete itself while the test waits. QPointer
    // turns null then, where a plain pointer would dangle.
    const QPointer<AddEditItemDialog> dialog = manager->openAddEditDialog();
    dialog->nameField()->setText("جديد");
    ASSERT_TRUE(save(dialog));
    // Closed, and maybe already deleted by the time the test looks.
    EXPECT_TRUE(!dialog || dialog->isClosing()) << "reported as done";
    EXPECT_EQ(snacks->last(), "تمت إضافة المادة بنجاح ✓");
    // The success message comes first and the list follows once the dashboard has answered, so the
    // size is waited for.
    ASSERT_TRUE(waitUntil([&] { return manager->currentItems().size() == 2; }));
    EXPECT_EQ(manager->currentItems()[1].id, 77);
    EXPECT_EQ(cardNames(), (QStringList{"قديم", "جديد"}));
}

// Three passes over the same item: picking its present category, a change the service refuses, and
// a change that succeeds while a second one is tried.
TEST_F(ItemsManagerTest, QuickCategoryChange) {
    open({item(5, "صوص", "food_raw", "carton", "piece", 4, 12000)});
    manager->showQuickCategoryChangeSheet(manager->currentItems().first());
    ASSERT_TRUE(waitUntil([&] { return topModal() != nullptr; }));
    QList<QPushButton*> rows = quickRows(topModal()->content());
    QStringList keys;
    for (QPushButton* row : rows)
        keys << row->property("categoryKey").toString();
    EXPECT_EQ(keys, (QStringList{"packaging", "food_raw", "prepared_food", "cleaning", "equipment",
                                 "other"}));
    // The rows follow the order of the categories, so index 1 is food_raw, the item's present
    // category, and index 2, tapped later, is prepared_food.
    EXPECT_TRUE(rows[1]->property("present").toBool());
    EXPECT_TRUE(rows[1]->text().contains("✓"));

    // The present category: the sheet closes, nothing is sent.
    rows[1]->click();
    ASSERT_TRUE(waitUntil([&] { return topModal() == nullptr; }));
    // Lets anything the tap has posted run first, so that a request sent late would still be
    // counted.
    deliverPostedEvents();
    EXPECT_EQ(requests("PUT", "/api/v1/commissary/items/"), 0u);

    // A failure: red, with the server's text; the item keeps its category.
    service.onPattern("PUT", kItemPattern, [](const RecordedRequest&) {
        return FakeResponse::json(500, {{"message", "تعذر الحفظ"}});
    });
    bool ended = false;
    // Connected once for both writes below; the flag is set back to false before the second.
    QObject::connect(manager, &ItemsManagerModal::writeEnded, window.get(), [&] { ended = true; });
    manager->showQuickCategoryChangeSheet(manager->currentItems().first());
    ASSERT_TRUE(waitUntil([&] { return topModal() != nullptr; }));
    quickRows(topModal()->content())[2]->click();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_EQ(snacks->last(), "فشل تغيير القسم: تعذر الحفظ");
    EXPECT_EQ(snacks->colours.last(), QColor::fromRgba(0xFFEF4444));
    EXPECT_EQ(manager->currentItems().first().category, "food_raw");
    EXPECT_EQ(reloads->count, 0);

    // Success, and a second tap while it runs sends nothing.
    auto gate = std::make_shared<FakeGate>();
    service.onPattern(
        "PUT", kItemPattern,
        held(gate, FakeResponse::json(200, {{"item", itemJson(5, "صوص", "prepared_food", "carton",
                                                              "piece", 4, 12000)}})));
    // The refused change above was recorded as well, so the record is emptied to let the count
    // below cover this pass alone.
    service.clearRequests();
    ended = false;
    // A copy taken before the write, so both changes start from the item as it was, in food_raw.
    const CommissaryItem present = manager->currentItems().first();
    // Started without waiting, because its answer is held until the gate opens.
    fireAndForget(manager->changeCategory(present, "prepared_food"), "test");
    // The second change must arrive while the first is under way, so the test waits until the
    // write step is busy.
    ASSERT_TRUE(waitUntil([&] { return manager->writeStep()->isBusy(); }));
    // The busy step turns this change away, so it ends while the first is still held and
    // "packaging" is not sent.
    runTask(manager->changeCategory(present, "packaging"));
    gate->openForGood();
    // The signal and the release of the write step are separate events, so both are waited for
    // before the result is read.
    ASSERT_TRUE(waitUntil([&] { return ended && !manager->writeStep()->isBusy(); }));
    ASSERT_EQ(requests("PUT", "/api/v1/commissary/items/"), 1u);
    const Json body = service.requestsTo("PUT", "/api/v1/commissary/items/5").at(0).json();
    const Json expected = {
        {"name", "صوص"},        {"category", "prepared_food"}, {"purchase_unit", "carton"},
        {"base_unit", "piece"}, {"conversion_factor", 4.0},    {"cost_per_purchase_unit", 12000}};
    // A quick change sends the whole item again with just the category replaced. The threshold key
    // is left out, as in an edit that does not touch it.
    EXPECT_EQ(body.dump(), expected.dump());
    EXPECT_EQ(manager->currentItems().first().category, "prepared_food");
    EXPECT_EQ(reloads->count, 1);
    // The item and category names are isolated in the message, so a name in another script cannot
    // disturb the order of the sentence around it.
    EXPECT_EQ(snacks->last(),
              "تم نقل \"\u2068صوص\u2069\" إلى قسم \u2068تجهيز وصوصات\u2069 بنجاح ✓");
}

// The dialog asks for a name, the service returns the key, and that key is what the dialog
// selects, the manager lists and a later save sends.
TEST_F(ItemsManagerTest, ACategoryMadeFromTheDialogIsSelectedAndListed) {
    open({});
    AddEditItemDialog* dialog = manager->openAddEditDialog();
    // Blank: nothing is sent.
    TextInputDialog::setNextAnswer(QString());
    runTask(dialog->quickAddCategory());
    EXPECT_EQ(requests("POST", kCategories), 0u);
    // Asserted because the next two lines read through it.
    ASSERT_TRUE(TextInputDialog::lastOptions());
    EXPECT_EQ(TextInputDialog::lastOptions()->title, "إنشاء قسم / تصنيف جديد");
    EXPECT_EQ(TextInputDialog::lastOptions()->submitText, "إنشاء واختيار");

    // Refused: red, with the service's message; the selection stays.
    service.on("POST", kCategories, FakeResponse::json(422, {{"message", "الاسم موجود"}}));
    TextInputDialog::setNextAnswer(QStringLiteral("مجمدات"));
    runTask(dialog->quickAddCategory());
    EXPECT_EQ(snacks->last(), "فشل إنشاء القسم: الاسم موجود");
    // A failed creation leaves the choice the dialog opened with.
    EXPECT_EQ(dialog->selectedCategory(), "food_raw");

    // Made: only the name is sent; selected in the dialog, listed in the manager.
    service.on("POST", kCategories,
               FakeResponse::json(
                   201, {{"category", {{"id", 40}, {"key", "frozen"}, {"name", "مجمدات"}}}}));
    TextInputDialog::setNextAnswer(QStringLiteral("مجمدات"));
    runTask(dialog->quickAddCategory());
    // The refused attempt was recorded too, so the last request is the one to read.
    EXPECT_EQ(service.requestsTo("POST", kCategories).back().json().dump(),
              Json({{"name", "مجمدات"}}).dump());
    EXPECT_EQ(dialog->selectedCategory(), "frozen");
    ASSERT_NE(dialog->categoryCell("frozen"), nullptr);
    EXPECT_TRUE(dialog->categoryCell("frozen")->property("selected").toBool());
    // The new category is added at the end, after the defaults, and gets a filter chip without the
    // manager being opened again.
    EXPECT_EQ(manager->currentCategories().last().key, "frozen");
    EXPECT_NE(manager->filterChip("frozen"), nullptr);
    dialog->nameField()->setText("بازلاء");
    ASSERT_TRUE(save(dialog));
    // The saved item carries the key from the service, not the name the user typed.
    EXPECT_EQ(lastBody("POST")["category"], "frozen");
}

TEST_F(ItemsManagerTest, AnErrorBringsItsFieldIntoView) {
    // A low window leaves too little height for the whole form, so the field with the error may
    // start out of view.
    window->resize(700, 420);
    open({});
    AddEditItemDialog* dialog = manager->openAddEditDialog();
    dialog->nameField()->setText("مادة");
    dialog->minStockField()->setText("كثير");
    EXPECT_FALSE(save(dialog));
    // Asks the window for its focus widget, because hasFocus() would also need the window to be
    // active, which a test run cannot count on.
    EXPECT_EQ(dialog->window()->focusWidget(), dialog->minStockField());
    EXPECT_TRUE(dialog->minStockField()->property("kitError").toBool());
    // The mark goes to the field at fault and not to its neighbours.
    EXPECT_FALSE(dialog->costField()->property("kitError").toBool());
}

// The dashboard's answer is held back so that the request to open the manager can be made both
// before and after it arrives.
TEST_F(ItemsManagerTest, TheScreenOpensTheManagerOnlyWithADashboard) {
    auto gate = std::make_shared<FakeGate>();
    service.on("GET", kDashboard,
               held(gate, FakeResponse::json(200, commissaryTest::dashboardJson())));
    CommissaryScreen* screen =
        new CommissaryScreen(commissaryTest::session(), service.origin(), false,
                             Preferences::open(QString()), window.get());
    (new QVBoxLayout(window.get()))->addWidget(screen);
    screen->show();
    screen->showItemsManagerModal();
    EXPECT_EQ(snacks->last(), "بيانات الأصناف غير متوفرة بعد.");
    // Posted events run before the check, so a modal opened with a delay would not be missed.
    deliverPostedEvents();
    EXPECT_EQ(topModal(), nullptr);

    gate->openForGood();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    screen->showItemsManagerModal();
    ASSERT_TRUE(waitUntil([&] { return topModal() != nullptr; }));
    auto* opened = qobject_cast<ItemsManagerModal*>(topModal()->content());
    ASSERT_NE(opened, nullptr);
    // The manager must start from the items the screen has loaded, not from a list of its own.
    EXPECT_EQ(opened->currentItems(), screen->dashboard()->items);
    EXPECT_EQ(opened->currentCategories().size(), 6) << "the defaults";
    EXPECT_FALSE(topModal()->isSheet()) << "a dialog on a wide window";
}

// The widths sit on both sides of the limit: 760 is wide, with four category columns and a cancel
// button, and 759 is narrow, with two columns and no cancel button.
TEST_F(ItemsManagerTest, TheDialogIsWideFrom760) {
    struct Case {
        int width;
        bool wide;
        int columns;
    };
    for (const Case c :
         {Case{1000, true, 4}, Case{760, true, 4}, Case{759, false, 2}, Case{500, false, 2}}) {
        SCOPED_TRACE(c.width);
        window->resize(c.width, 800);
        // The manager is made once, after the first resize; the later widths resize the window and
        // open a new dialog in it.
        if (!manager)
            open({});
        AddEditItemDialog* dialog = manager->openAddEditDialog();
        EXPECT_EQ(dialog->isWideLayout(), c.wide);
        EXPECT_EQ(dialog->cancelButton() != nullptr, c.wide);
        // The cell of the third category sits in the first row only with four columns.
        QPushButton* first = dialog->categoryCell("packaging");
        QPushButton* third = dialog->categoryCell("prepared_food");
        // Both cells are used directly below, so a missing one ends the test here.
        ASSERT_TRUE(first && third);
        deliverPostedEvents();
        // The third category has index 2 in the grid. With four columns that is row 0, with two
        // columns it is row 1, so its row tells the column count.
        EXPECT_EQ(first->parentWidget()->layout()->indexOf(third), 2);
        auto* grid = static_cast<QGridLayout*>(first->parentWidget()->layout());
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(third), &row, &column, &rowSpan, &columnSpan);
        EXPECT_EQ(row, c.columns == 4 ? 0 : 1);
        // Closed and its events run before the next width, so the old dialog is out of the way
        // when the window is resized.
        dialog->closeOverlay();
        deliverPostedEvents();
    }
}

// Answers that arrive after their dialog or manager has closed. A closed dialog still passes its
// new item on to the manager, while a deleted manager must let its task end quietly.
TEST_F(ItemsManagerTest, AnswersAfterClosing) {
    // The dialog closed while saving: the list and the dashboard still follow, no message.
    auto gate = std::make_shared<FakeGate>();
    service.on("POST", kItems,
               held(gate, FakeResponse::json(201, {{"item", itemJson(31, "سكر", "food_raw",
                                                                     "carton", "carton", 1)}})));
    open({});
    AddEditItemDialog* dialog = manager->openAddEditDialog();
    dialog->nameField()->setText("سكر");
    dialog->submit();
    ASSERT_TRUE(dialog->isSaving());
    // The request must have reached the service before the dialog closes; closing earlier would
    // test a save that was not yet sent.
    ASSERT_TRUE(waitUntil([&] { return requests("POST", kItems) == 1; }));
    dialog->closeButton()->click();
    deliverPostedEvents();
    // The messages shown so far; the count must stay the same through both parts.
    const int shown = snacks->texts.size();
    gate->openForGood();
    ASSERT_TRUE(waitUntil([&] { return reloads->count == 1; }));
    // The item from the late answer is in the list, and the next part changes its category.
    EXPECT_EQ(manager->currentItems().size(), 1);
    EXPECT_EQ(snacks->texts.size(), shown);

    // The manager closed before a category change answers: no message, no reload.
    auto held2 = std::make_shared<FakeGate>();
    service.onPattern(
        "PUT", kItemPattern,
        held(held2, FakeResponse::json(
                        200, {{"item", itemJson(31, "سكر", "other", "carton", "carton", 1)}})));
    // Started without being waited for, and its state is kept so that its end and any error can be
    // read after the manager is gone.
    auto change = startTask(manager->changeCategory(manager->currentItems()[0], "other"));
    ASSERT_TRUE(waitUntil([&] { return requests("PUT", "/api/v1/commissary/items/") == 1; }));
    // Deleted while the answer is still held, so the rest of the task runs without its manager.
    // The pointer is cleared because the object is gone.
    delete manager;
    manager = nullptr;
    held2->openForGood();
    ASSERT_TRUE(waitUntil([&] { return change->done; }));
    // The task must finish normally, without an error, even though the list it was to update no
    // longer exists.
    EXPECT_FALSE(change->error);
    deliverPostedEvents();
    // Still the one reload from the dialog's save; the category change added none.
    EXPECT_EQ(reloads->count, 1);
    EXPECT_EQ(snacks->texts.size(), shown);
}
