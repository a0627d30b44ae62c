// The prep template, conversion rule and fridge custody sheets: on their own with a recording
// submit, and through the commissary screen against the loopback fake service.
#include "commissary/commissary_conversion_rule_modal.h"
#include "commissary/commissary_fridge_prep_modal.h"
#include "commissary/commissary_modal.h"
#include "commissary/commissary_prep_tab_view.h"
#include "commissary/commissary_prep_template_modal.h"
#include "commissary/commissary_screen.h"
#include "commissary_test_support.h"
#include "design_system/confirm_dialog.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kit_button.h"
#include "platform/preferences.h"
#include "shared/async.h"
#include "support/fake_service.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <future>
#include <gtest/gtest.h>

using namespace commissaryTest;

namespace {

// The paths serve both to set replies and to count requests. The deletion tests append an id, such
// as "/3".
const std::string kDashboard = "/api/v1/commissary/dashboard";
const std::string kTemplates = "/api/v1/commissary/prep-templates";
const std::string kRules = "/api/v1/commissary/conversion-rules";
const std::string kFridge = "/api/v1/commissary/prep-fridge";

// The fixed factor of 10 relates the carton to the base unit. The category matters most to the
// tests, as the sheets choose their initial items by it.
Json item(long id, const char* name, const char* category, const char* base) {
    return {{"id", id},
            {"name", name},
            {"category", category},
            {"base_unit", base},
            {"purchase_unit", "carton"},
            {"conversion_factor", 10}};
}

// The prepared item is always number 7, and the names sit in nested objects as the rule sheets and
// dialogs read them. Only the raw unit, the two quantities and the names differ from rule to rule.
Json rule(long id, const char* prepared, const char* raw, const char* rawMode, double rawQty,
          double preparedQty) {
    return {{"id", id},
            {"raw_item", {{"name", raw}}},
            {"raw_unit_mode", rawMode},
            {"raw_qty", rawQty},
            {"prepared_item_id", 7},
            {"prepared_item", {{"name", prepared}}},
            {"prepared_unit_mode", "piece"},
            {"prepared_qty", preparedQty}};
}

// The order of these lists is part of the tests. The branch stands before the central kitchen and
// the packaging before the raw food, so a sheet that simply took the first entry would be caught.
// Pickers are also set by position, so inserting an entry would shift what the tests select.
Json custodyDashboard() {
    Json d = dashboardJson();
    d["locations"] = Json::array({{{"id", 1}, {"name", "فرع المنصور"}, {"type", "branch"}},
                                  {{"id", 2}, {"name", "المطبخ المركزي"}, {"type", "commissary"}}});
    d["items"] = Json::array({item(5, "خبز صمون", "packaging", "piece"),
                              item(6, "صدر دجاج", "food_raw", "kg"),
                              item(7, "دجاج مسحب", "prepared_food", "kg")});
    // Gives the raw item a brand, which the picker is expected to show in brackets after the name.
    d["items"][1]["brand_name"] = "ساديا";
    d["prep_templates"] = Json::array({{{"id", 3}, {"name", "كنتاكي"}, {"items", Json::array()}}});
    // The first rule turns 1 carton into 8 pieces. The second has a prepared quantity of 0 on
    // purpose, to reach the estimate's division by zero.
    d["conversion_rules"] = Json::array(
        {rule(11, "كنتاكي", "دجاج خام", "carton", 1, 8), rule(12, "فاهيتا", "صدر", "kg", 2, 0)});
    return d;
}

// Hosts a sheet in a bare window, without the screen or a service, and keeps the payloads it
// submits. The tests can then check validation alone: an empty list means that the sheet refused
// to send.
template <class Sheet> struct Standalone {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    Sheet* sheet = nullptr;
    QList<std::string> sent;

    // The returned function holds a pointer to this object, so the object has to stay in place for
    // as long as the sheet may submit. Payloads are stored as text, which lets the tests check the
    // order of members. It finishes without an error, so to the sheet each submission looks
    // accepted.
    typename Sheet::Submit recorder() {
        return [this](Json payload) -> QCoro::Task<> {
            sent.append(payload.dump());
            co_return;
        };
    }
    // The window becomes the sheet's parent and thereby its owner, so the raw pointer must not be
    // deleted separately. Sheet and window get the same size, since no layout does it here.
    void show(Sheet* made) {
        sheet = made;
        sheet->setParent(window.get());
        window->resize(760, 1000);
        sheet->resize(760, 1000);
        window->show();
    }
};

QList<CommissaryItem> itemsOf(const Json& d) {
    return CommissaryDashboardData::fromJson(d).items;
}

} // namespace

// Takes one sheet through its refusals in turn and ends with an accepted save. The steps build on
// each other, as the lines and the name stay in the sheet after a refusal.
TEST(CommissaryPrepTemplateSheet, ValidatesNamesLinesAndNumbersBeforeSending) {
    Standalone<CommissaryPrepTemplateModal> s;
    s.show(new CommissaryPrepTemplateModal(itemsOf(custodyDashboard()), s.recorder()));
    CommissaryPrepTemplateModal* t = s.sheet;
    // A new sheet starts with two lines, the fewest a template can have, so there is nothing to
    // remove yet.
    ASSERT_EQ(t->cardCount(), 2);
    EXPECT_EQ(t->card(0).remove, nullptr);

    // A name of spaces is no name, complete lines or not.
    t->nameField()->setText("   ");
    runTask(t->submit());
    EXPECT_EQ(t->error().value_or(""), "يرجى كتابة اسم القالب.");
    EXPECT_TRUE(s.sent.isEmpty());

    // Two inputs and an output of ratio 0: nothing to make.
    t->nameField()->setText(" تقطيع ");
    t->addRow("input_secondary");
    ASSERT_EQ(t->cardCount(), 3);
    // The remove buttons depend on the number of lines and not on the line: with three, the two
    // initial ones can be removed as well.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(t->card(i).remove, nullptr);
    // A secondary input starts on the raw food item, number 6, and not on the first item of the
    // list.
    EXPECT_EQ(t->lines()[2].item.id, 6);
    // A line of ratio 0 doesn't count. With the only output at 0 the sheet is left with two
    // inputs, which is refused even though three lines are on display.
    t->card(1).ratio->setText("0");
    runTask(t->submit());
    EXPECT_EQ(t->error().value_or(""), "أضف مدخلاً واحداً ومخرجاً واحداً على الأقل.");
    EXPECT_TRUE(s.sent.isEmpty());

    // Deleting brings it back to two lines without delete icons.
    t->card(2).remove->click();
    ASSERT_EQ(t->cardCount(), 2);
    EXPECT_EQ(t->card(0).remove, nullptr);
    EXPECT_EQ(t->card(1).remove, nullptr);

    // The initial lines: one primary input, one output.
    t->card(1).ratio->setText("1");
    runTask(t->submit());
    ASSERT_EQ(s.sent.size(), 1);
    // The name is sent without its outer spaces. Minimum yield and net weight were left blank, so
    // their members are absent and not sent as 0. The numbers go out as decimals, 1.0 and not 1.
    EXPECT_EQ(s.sent[0], R"({"name":"تقطيع","items":[{"role":"input_primary","item_id":6,)"
                         R"("unit_name":"kg","multiplier_to_base":1.0,"ratio_qty":1.0},)"
                         R"({"role":"output","item_id":7,"unit_name":"kg",)"
                         R"("multiplier_to_base":1.0,"ratio_qty":1.0}]})");
    // While saving the add buttons are disabled.
    EXPECT_FALSE(t->addOutputButton()->isEnabled());
    // The submission has already returned at this point. A success leaves the sheet locked, so it
    // can't be sent twice before it is closed; a failure unlocks it again.
    EXPECT_FALSE(t->closeButton()->isEnabled());
}

TEST(CommissaryPrepTemplateSheet, NumbersAreSentAsTypedOrRefused) {
    struct Case {
        const char* minYield;
        const char* ratio;
        const char* netKg;
        const char* expected; // none: refused
    };
    // Three fields are tried with text or a negative number, and each is refused with the same
    // message. A blank yield is left out, which shows in "name" being followed directly by
    // "items".
    const Case cases[] = {
        {"85.5", "2", "0", R"("expected_yield_min_pct":85.5,)"},
        {"", "2", "", R"("name":"ق","items")"},
        {"abc", "2", "", nullptr},
        {"", "abc", "", nullptr},
        {"", "2", "-1", nullptr},
        {"-3", "2", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.minYield) + "|" + c.ratio + "|" + c.netKg);
        // Each case needs a sheet of its own, because an accepted one stays locked and would
        // refuse to take the next.
        Standalone<CommissaryPrepTemplateModal> s;
        s.show(new CommissaryPrepTemplateModal(itemsOf(custodyDashboard()), s.recorder()));
        s.sheet->nameField()->setText("ق");
        s.sheet->minimumYieldField()->setText(c.minYield);
        s.sheet->card(0).ratio->setText(c.ratio);
        s.sheet->card(0).netKg->setText(c.netKg);
        runTask(s.sheet->submit());
        if (!c.expected) {
            EXPECT_TRUE(s.sent.isEmpty());
            EXPECT_EQ(s.sheet->error().value_or(""), "أدخل رقماً صالحاً.");
            continue;
        }
        ASSERT_EQ(s.sent.size(), 1);
        EXPECT_NE(s.sent[0].find(c.expected), std::string::npos) << s.sent[0];
        // The weight must be in the payload exactly when something was typed. A typed "0" counts,
        // so the test is for an empty string and not for the value zero.
        EXPECT_EQ(s.sent[0].find("net_weight_kg") != std::string::npos, *c.netKg != '\0');
    }
    // Net "0" is a weight of 0; the same item on two lines sends both.
    Standalone<CommissaryPrepTemplateModal> s;
    s.show(new CommissaryPrepTemplateModal(itemsOf(custodyDashboard()), s.recorder()));
    s.sheet->nameField()->setText("ق");
    s.sheet->card(0).netKg->setText("0");
    // The new line starts on item 6 like the first one and is added after the output, so it is the
    // third entry of the payload.
    s.sheet->addRow("input_primary");
    runTask(s.sheet->submit());
    ASSERT_EQ(s.sent.size(), 1);
    // Parsed here, unlike in the other checks, since only single members matter. Equal items must
    // not be merged into one line, and the weight of the first must not spill over to the other.
    const Json body = Json::parse(s.sent[0]);
    ASSERT_EQ(body["items"].size(), 3u);
    EXPECT_EQ(body["items"][0]["net_weight_kg"], 0.0);
    EXPECT_EQ(body["items"][2]["item_id"], 6);
    EXPECT_FALSE(body["items"][2].contains("net_weight_kg"));
}

TEST(CommissaryConversionRuleSheet, InitialItemsAndChecks) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> categories;
        long raw;
        long prepared;
    };
    // Ids follow the order in the list, starting at 1. The raw side prefers the first raw food and
    // the prepared side the first prepared food, so the last case gives 2 and 1. Where a category
    // is missing another item steps in, but not the one already chosen on the raw side: two raw
    // foods give 1 and 2.
    const Case cases[] = {
        {{{"food_raw", "a"}, {"food_raw", "b"}}, 1, 2},
        {{{"other", "a"}, {"packaging", "b"}}, 1, 2},
        {{{"prepared_food", "a"}, {"food_raw", "b"}, {"prepared_food", "c"}}, 2, 1},
    };
    for (const Case& c : cases) {
        Json list = Json::array();
        long id = 1;
        for (const auto& [category, name] : c.categories)
            list.push_back(item(id++, name, category, "kg"));
        QList<CommissaryItem> items;
        for (const Json& j : list)
            items.append(CommissaryItem::fromJson(j));
        // Built with an empty submit function, which is fine as long as the sheet is only asked
        // for its initial choice.
        CommissaryConversionRuleModal sheet(items, {});
        EXPECT_EQ(sheet.rawItemId(), c.raw);
        EXPECT_EQ(sheet.preparedItemId(), c.prepared);
    }

    Standalone<CommissaryConversionRuleModal> s;
    s.show(new CommissaryConversionRuleModal(itemsOf(custodyDashboard()), s.recorder()));
    CommissaryConversionRuleModal* r = s.sheet;
    EXPECT_EQ(r->rawItemPicker()->currentText(), "صدر دجاج (ساديا)");
    EXPECT_EQ(r->preparedItemPicker()->currentText(), "دجاج مسحب");
    // The same item on both sides: the quantity message wins while a quantity is 0.
    r->preparedItemPicker()->setCurrentIndex(1);
    // A comma is not taken as a decimal point. "1,5" is no number, so it is treated like a
    // quantity of 0 and that message comes before the one about equal items.
    r->rawQuantityField()->setText("1,5");
    runTask(r->submit());
    EXPECT_EQ(r->error().value_or(""), "أدخل أرقاماً صحيحة أكبر من صفر للمعادلة.");
    // Outer spaces are allowed. With 1.5 the quantity check passes and the equal items are noticed
    // at last.
    r->rawQuantityField()->setText(" 1.5 ");
    runTask(r->submit());
    EXPECT_EQ(r->error().value_or(""), "اختر مادة خاماً وصنفاً مجهزاً مختلفين.");
    EXPECT_TRUE(s.sent.isEmpty());
    // Back to item 7. The unit positions chosen next stand for "carton" on the raw side and "kg"
    // on the prepared side, as the payload below shows.
    r->preparedItemPicker()->setCurrentIndex(2);
    r->rawUnitPicker()->setCurrentIndex(2);
    r->preparedUnitPicker()->setCurrentIndex(1);
    // A tolerance that is not a number is refused; blank is the default of 5.
    r->toleranceField()->setText("abc");
    runTask(r->submit());
    EXPECT_EQ(r->error().value_or(""), "أدخل رقماً صالحاً.");
    EXPECT_TRUE(s.sent.isEmpty());
    r->toleranceField()->setText("");
    runTask(r->submit());
    ASSERT_EQ(s.sent.size(), 1);
    // The prepared quantity wasn't touched, so its 8.0 is the sheet's initial value, and the 5.0
    // comes from the blank tolerance.
    EXPECT_EQ(s.sent[0], R"({"raw_item_id":6,"raw_unit_mode":"carton","raw_qty":1.5,)"
                         R"("prepared_item_id":7,"prepared_unit_mode":"kg","prepared_qty":8.0,)"
                         R"("yield_tolerance_pct":5.0})");
}

TEST(CommissaryFridgePrepSheet, EstimatesAndChecksTheCartons) {
    // Parsed once and shared by the sheets of this test, each of which starts from the same
    // locations and rules.
    const CommissaryDashboardData d = CommissaryDashboardData::fromJson(custodyDashboard());
    {
        Standalone<CommissaryFridgePrepModal> s;
        s.show(new CommissaryFridgePrepModal(d.locations, d.conversionRules, s.recorder()));
        CommissaryFridgePrepModal* f = s.sheet;
        // The central kitchen is chosen over the branch, although the branch comes first in the
        // list.
        EXPECT_EQ(f->locationId(), 2);
        // The sheet starts with 80 prepared pieces. At 1 carton for 8 pieces that is 80 × 1 / 8 =
        // 10.00 cartons. The marks around the number isolate it, so that the digits keep their
        // order inside right-to-left text.
        EXPECT_EQ(
            f->estimateLabel()->text(),
            "سيُخصم من الخام تلقائياً: \u206610.00\u2069 كارتون خام وتُضاف الكمية بعُهدة الثلاجة.");
        f->preparedQuantityField()->setText("4");
        // The estimate follows the field at once: 4 × 1 / 8 = 0.50 cartons.
        EXPECT_NE(f->estimateLabel()->text().indexOf("\u20660.50\u2069 كارتون خام"), -1);
        f->rulePicker()->setCurrentIndex(1);
        // The second rule prepares 0 from 2 kg. The estimate must then read 0.00, not infinity or
        // an error, and the unit changes to that of the rule.
        EXPECT_NE(f->estimateLabel()->text().indexOf("\u20660.00\u2069 كغ خام"), -1);
        f->preparedQuantityField()->setText("abc");
        runTask(f->submit());
        EXPECT_EQ(f->error().value_or(""), "أدخل الكمية المجهزة المحفوظة بالثلاجة.");
        EXPECT_TRUE(s.sent.isEmpty());
    }

    struct Case {
        const char* opened;
        const char* expected; // none: refused
    };
    // Opened cartons are optional, and 0 means the same as blank: the member is left out. This
    // differs from the net weight in the template sheet, where a typed "0" is sent. Negative
    // numbers and text are refused, not dropped.
    const Case cases[] = {
        {"", R"({"location_id":2,"conversion_rule_id":11,"prepared_qty":4.0})"},
        {"0", R"({"location_id":2,"conversion_rule_id":11,"prepared_qty":4.0})"},
        {"2", R"({"location_id":2,"conversion_rule_id":11,"prepared_qty":4.0,)"
              R"("opened_raw_cartons":2.0})"},
        {"-1", nullptr},
        {"abc", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opened);
        Standalone<CommissaryFridgePrepModal> s;
        s.show(new CommissaryFridgePrepModal(d.locations, d.conversionRules, s.recorder()));
        CommissaryFridgePrepModal* f = s.sheet;
        f->preparedQuantityField()->setText("4");
        f->openedCartonsField()->setText(c.opened);
        runTask(f->submit());
        if (!c.expected) {
            EXPECT_TRUE(s.sent.isEmpty());
            EXPECT_EQ(f->error().value_or(""), "أدخل رقماً صالحاً.");
            continue;
        }
        ASSERT_EQ(s.sent.size(), 1);
        EXPECT_EQ(s.sent[0], c.expected);
    }
}

namespace {

// Runs the sheets through the real screen. Service and preferences are members, so they outlive
// the individual screens: a test can open a second one that meets the state the first one left
// behind.
struct CustodyScreenTest : ::testing::Test {
    FakeService service;
    std::shared_ptr<Preferences> preferences = Preferences::open(QString());
    std::unique_ptr<CommissaryScreen> screen;
    std::unique_ptr<SnackRecorder> snacks;

    void SetUp() override {
        // The reply has to be in place before a screen is opened, because opening it loads the
        // dashboard.
        service.on("GET", kDashboard, FakeResponse::json(200, custodyDashboard()));
    }
    void TearDown() override {
        // The screen goes first, while the service it talks to is still running.
        screen.reset();
        // Prepared answers belong to the dialog class and not to a test, so an unused one would
        // otherwise answer a dialog of the next test.
        ConfirmDialog::clearNextAnswers();
    }
    // Replaces whatever screen is open and returns once the first load is over. The recorder is
    // attached to the screen, so it is dropped before the screen and made anew after it.
    void open(bool offline) {
        snacks.reset();
        screen.reset();
        screen =
            std::make_unique<CommissaryScreen>(session(), service.origin(), offline, preferences);
        snacks = std::make_unique<SnackRecorder>(screen.get());
        screen->resize(1000, 900);
        screen->show();
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }, std::chrono::seconds(30)));
        screen->selectTab(1);
    }
    // The service counts from the start of the test, so callers take the number before a step and
    // compare the difference.
    size_t loads() { return service.requestsTo("GET", kDashboard).size(); }
    // Clicks a button of the prep tab, found by its object name, and waits for a sheet of the
    // requested type to come up. It gives null if either doesn't turn up, so callers have to check
    // before they use the sheet.
    template <class Sheet> Sheet* press(const char* button) {
        auto* pressed = screen->prepTab()->findChild<QAbstractButton*>(button);
        EXPECT_NE(pressed, nullptr);
        if (!pressed)
            return nullptr;
        pressed->click();
        Sheet* opened = nullptr;
        // The assignment inside the condition is intended: the sheet found by the last poll is the
        // one returned.
        waitUntil([&] { return (opened = topSheet<Sheet>(screen->window())) != nullptr; });
        return opened;
    }
    // The wait is long because a sheet closes only after the write and the reload that follows it.
    bool closed() {
        return waitUntil([&] { return CommissaryModal::openIn(screen->window()).isEmpty(); },
                         std::chrono::seconds(30));
    }
    // What the screen showed at the moment the sheet's modal closed.
    struct AtClose {
        bool seen = false;
        size_t loads = 0;
        QString snack;
        QStringList tabTexts;
    };
    // Has to be called before the click that submits, or the signal could pass unseen. The record
    // is shared by the caller and the connected function, so it stays valid even after the sheet
    // is gone.
    std::shared_ptr<AtClose> watchClose(QWidget* sheet) {
        auto at = std::make_shared<AtClose>();
        // Everything is read inside the signal, at the moment of closing. Reading it after the
        // wait would not show whether the message and the reload came before the close or after
        // it.
        QObject::connect(CommissaryModal::of(sheet), &GlassOverlay::closed, screen.get(),
                         [this, at] {
                             at->seen = true;
                             at->loads = loads();
                             at->snack = snacks->last();
                             for (QLabel* label : screen->prepTab()->findChildren<QLabel*>())
                                 at->tabTexts.append(label->text());
                         });
        return at;
    }
    bool writeDone(const std::function<void()>& start) { return writeEnds(screen.get(), start); }
};

} // namespace

TEST_F(CustodyScreenTest, TemplateSaveKeepsEntriesOnFailureAndClosesAfterTheReload) {
    open(false);
    auto* sheet = press<CommissaryPrepTemplateModal>("PrepNewTemplate");
    ASSERT_NE(sheet, nullptr);
    // The sheet keeps to its own maximum width although the window is 1000 wide.
    EXPECT_LE(CommissaryModal::of(sheet)->content()->width(), 760);
    sheet->nameField()->setText("شاورما");
    sheet->minimumYieldField()->setText("80");

    // First a refusal: its message is shown in the sheet behind a fixed prefix, the entries stay
    // and the button works again, so the user can simply retry.
    service.on("POST", kTemplates, FakeResponse::json(500, Json{{"message", "الاسم مكرر"}}));
    sheet->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return sheet->error().has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(sheet->error().value_or(""), "تعذر حفظ القالب: الاسم مكرر");
    EXPECT_EQ(sheet->nameField()->text(), "شاورما");
    EXPECT_EQ(sheet->minimumYieldField()->text(), "80");
    EXPECT_TRUE(sheet->submitButton()->isEnabled());

    // Accepted without a "prep_template" member: saved all the same.
    Json after = custodyDashboard();
    // The new template exists only in this second dashboard. Its name can reach the tab through a
    // reload, but not through the save's reply, which doesn't contain it.
    after["prep_templates"].push_back({{"id", 4}, {"name", "شاورما"}, {"items", Json::array()}});
    service.on("GET", kDashboard, FakeResponse::json(200, after));
    service.on("POST", kTemplates, FakeResponse::json(201, Json{{"success", true}}));
    const size_t before = loads();
    const auto at = watchClose(sheet);
    sheet->submitButton()->click();
    ASSERT_TRUE(closed());
    ASSERT_TRUE(at->seen);
    EXPECT_EQ(at->snack, "تم حفظ قالب التحضير بنجاح ✓");
    // Exactly one load, already made when the sheet closes.
    EXPECT_EQ(at->loads, before + 1);
    // The labels of the tab show the new name at that same moment, so the list was rebuilt before
    // the sheet let go of it.
    EXPECT_NE(at->tabTexts.join("|").indexOf("شاورما"), -1) << at->tabTexts.join("|").toStdString();
    const auto sent = service.requestsTo("POST", kTemplates);
    // The first request is the refused one. The second has the yield of 80 again, which proves
    // that the retry sent the entries that were kept.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].json()["expected_yield_min_pct"], 80.0);
}

TEST_F(CustodyScreenTest, RuleSaveConfirmsReloadsThenCloses) {
    open(false);
    auto* sheet = press<CommissaryConversionRuleModal>("PrepNewRule");
    ASSERT_NE(sheet, nullptr);
    EXPECT_LE(CommissaryModal::of(sheet)->content()->width(), 680);
    service.on("POST", kRules, FakeResponse::json(201, Json{{"success", true}}));
    const size_t before = loads();
    const auto at = watchClose(sheet);
    sheet->submitButton()->click();
    ASSERT_TRUE(closed());
    ASSERT_TRUE(at->seen);
    EXPECT_EQ(at->snack, "تم اعتماد معادلة التجهيز بنجاح ✓");
    EXPECT_EQ(at->loads, before + 1);
    const auto sent = service.requestsTo("POST", kRules);
    ASSERT_EQ(sent.size(), 1u);
    // Sent without touching a field, so this is the full set of initial values: items 6 and 7,
    // pieces on both sides, 1 to 8 and a tolerance of 5.
    EXPECT_EQ(sent[0].body, R"({"raw_item_id":6,"raw_unit_mode":"piece","raw_qty":1.0,)"
                            R"("prepared_item_id":7,"prepared_unit_mode":"piece",)"
                            R"("prepared_qty":8.0,"yield_tolerance_pct":5.0})");
}

// Enter sends the rule sheet as it sends every other form: from its number fields and from a
// closed list alike.
TEST_F(CustodyScreenTest, EnterInTheRuleSheetSubmitsIt) {
    service.on("POST", kRules, FakeResponse::json(201, Json{{"success", true}}));
    for (const char* from : {"field", "list"}) {
        SCOPED_TRACE(from);
        open(false);
        screen->activateWindow();
        // A widget reports focus only in an active window, so without this the focus check below
        // could fail for reasons outside the sheet.
        ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        // The service keeps its log across both rounds, so the second round has to count from here
        // and not from zero.
        const size_t before = service.requestsTo("POST", kRules).size();
        auto* sheet = press<CommissaryConversionRuleModal>("PrepNewRule");
        ASSERT_NE(sheet, nullptr);
        QWidget* target = std::string(from) == "field"
                              ? static_cast<QWidget*>(sheet->rawQuantityField())
                              : static_cast<QWidget*>(sheet->rawUnitPicker());
        target->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(target->hasFocus());
        QTest::keyClick(target, Qt::Key_Return);
        ASSERT_TRUE(closed());
        // One request and not two: the key must not be handled by both the widget and the sheet.
        EXPECT_EQ(service.requestsTo("POST", kRules).size(), before + 1);
    }
}

TEST_F(CustodyScreenTest, FridgeStoreKeepsItsRulesAndConfirms) {
    open(false);
    auto* sheet = press<CommissaryFridgePrepModal>("PrepStoreInFridge");
    ASSERT_NE(sheet, nullptr);
    EXPECT_LE(CommissaryModal::of(sheet)->content()->width(), 680);
    // The rule goes on the service while the sheet is open: the sheet keeps its list.
    Json after = custodyDashboard();
    // Keeps just the second rule, so the one the open sheet has selected is gone from the service.
    after["conversion_rules"] = Json::array({after["conversion_rules"][1]});
    service.on("GET", kDashboard, FakeResponse::json(200, after));
    const size_t before = loads();
    screen->refreshButton()->click();
    // Both conditions are needed. Right after the click the screen may not be loading yet, and a
    // request that was counted may not have been shown yet.
    ASSERT_TRUE(waitUntil([&] { return loads() == before + 1 && !screen->isLoading(); },
                          std::chrono::seconds(30)));
    ASSERT_EQ(screen->dashboard()->conversionRules.size(), 1);
    // The screen is down to one rule, but the sheet still has the two it was opened with and its
    // selection, number 11. A change below an open form would otherwise alter what the user is
    // about to save.
    EXPECT_EQ(sheet->rulePicker()->count(), 2);
    EXPECT_EQ(sheet->activeRule().id, 11);
    EXPECT_NE(sheet->estimateLabel()->text().indexOf("\u206610.00\u2069 كارتون خام"), -1);

    service.on("POST", kFridge, FakeResponse::json(201, Json{{"success", true}}));
    const auto at = watchClose(sheet);
    sheet->submitButton()->click();
    ASSERT_TRUE(closed());
    EXPECT_EQ(at->snack, "تم حفظ التجهيز في عُهدة الثلاجة ✓");
    // Two loads since the count was taken: the refresh by hand and the one after the save.
    EXPECT_EQ(at->loads, before + 2);
    const auto sent = service.requestsTo("POST", kFridge);
    ASSERT_EQ(sent.size(), 1u);
    // The rule that was removed meanwhile is sent as chosen, and it is left to the service to
    // judge it. The quantity is the initial 80, and the untouched carton field adds no member.
    EXPECT_EQ(sent[0].body, R"({"location_id":2,"conversion_rule_id":11,"prepared_qty":80.0})");
}

// Template and rule go through the same steps: first a dismissed question, then four replies of
// the service. A status of 200 alone doesn't count as deleted.
TEST_F(CustodyScreenTest, DeletionsAskAndSayWhenTheServiceDidNotDelete) {
    open(false);
    // Copies, since the reloads in this test replace the dashboard they come from.
    const CommissaryPrepTemplate prepTemplate = screen->dashboard()->prepTemplates.value(0);
    const CommissaryConversionRule rule = screen->dashboard()->conversionRules.value(0);
    struct Kind {
        std::string path;
        QString title;
        QString message;
        QString prefix;
        std::function<QCoro::Task<>()> run;
    };
    const Kind kinds[] = {
        {kTemplates + "/3", "حذف قالب التحضير", "هل أنت متأكد من حذف قالب «\u2068كنتاكي\u2069»؟",
         "تعذر حذف القالب: ", [&] { return screen->deletePrepTemplateAsked(prepTemplate); }},
        {kRules + "/11", "حذف معادلة التحويل",
         "هل تريد حذف معادلة «\u2068كنتاكي\u2069 ← \u2068دجاج خام\u2069»؟",
         "تعذر حذف المعادلة: ", [&] { return screen->deleteConversionRuleAsked(rule); }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.path);
        // Dismissed: nothing is deleted.
        ConfirmDialog::setNextAnswer(false);
        // The answer is set beforehand, so the question is settled without anyone clicking and the
        // task can run to its end.
        runTask(kind.run());
        // If no dialog was asked, this gives empty options and the checks below fail with a
        // readable difference instead of reading a missing value.
        const ConfirmOptions asked = ConfirmDialog::lastOptions().value_or(ConfirmOptions{});
        EXPECT_EQ(asked.title, kind.title);
        EXPECT_EQ(asked.message, kind.message);
        EXPECT_EQ(asked.confirmText, "حذف");
        EXPECT_EQ(asked.cancelText, "إلغاء");
        EXPECT_TRUE(service.requestsTo("DELETE", kind.path).empty());

        struct Reply {
            FakeResponse response;
            QString snack; // empty: none of its own
            bool reload;
        };
        // A reply with "success": false shows the service's message, or a fixed one if it sent
        // none, and still reloads, as the list on screen may be out of date. A failing status
        // reports its message without a reload. A real deletion reloads and adds no message.
        const Reply replies[] = {
            {FakeResponse::json(200, Json{{"success", false}, {"message", "مستخدم"}}),
             kind.prefix + "مستخدم", true},
            {FakeResponse::json(200, Json{{"success", false}}),
             kind.prefix + "لم يؤكد الخادم الحذف.", true},
            {FakeResponse::json(500, Json{{"message", "تعطل الخادم"}}), kind.prefix + "تعطل الخادم",
             false},
            {FakeResponse::json(200, Json{{"success", true}}), {}, true},
        };
        for (const Reply& reply : replies) {
            service.on("DELETE", kind.path, reply.response);
            // Cleared for each reply, so that the success case, which expects no message, doesn't
            // see the one before it.
            snacks->texts.clear();
            const size_t before = loads();
            ConfirmDialog::setNextAnswer(true);
            // Waits for the screen to report the end of the write. The loads are counted right
            // after that, so a reload has to happen before the end is reported.
            ASSERT_TRUE(writeDone([&] { fireAndForget(kind.run(), "test"); }));
            EXPECT_EQ(snacks->last(), reply.snack);
            EXPECT_EQ(loads(), before + (reply.reload ? 1 : 0));
        }
    }
}

TEST_F(CustodyScreenTest, OfflineTheRuleSheetStillSavesOnTheServiceAndTheFridgeSheetStaysShut) {
    open(false); // fills the cache
    open(true);
    // The offline screen has items from what the first one stored, but no conversion rules. The
    // rule sheet can therefore be filled in, while the fridge sheet has nothing to choose from.
    ASSERT_GE(screen->dashboard()->items.size(), 2);
    ASSERT_TRUE(screen->dashboard()->conversionRules.isEmpty());
    // Called directly, because the point is that the screen itself answers with a hint and opens
    // nothing.
    screen->showFridgePrepSheet();
    EXPECT_EQ(snacks->last(), "أضف معادلة تحويل ذكية أولاً لحفظ التجهيز بالثلاجة.");
    EXPECT_TRUE(CommissaryModal::openIn(screen->window()).isEmpty());

    auto* sheet = press<CommissaryConversionRuleModal>("PrepNewRule");
    ASSERT_NE(sheet, nullptr);
    // Stopped while the sheet is open, so the save fails for want of a connection and not through
    // a refusal.
    service.stop();
    sheet->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return sheet->error().has_value(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(sheet->error()->startsWith("تعذر حفظ المعادلة: ")) << sheet->error()->toStdString();
    EXPECT_FALSE(sheet->isSaving());
    // A rule that couldn't be sent is not put in the outbox. It stays in the sheet with an error,
    // ready to be sent again.
    EXPECT_EQ(screen->pendingCount(), 0);
    service.restart();
    service.on("POST", kRules, FakeResponse::json(201, Json{{"success", true}}));
    sheet->submitButton()->click();
    ASSERT_TRUE(closed());
    // The same sheet succeeds once the service is back. One request in total, as the failed
    // attempt never reached the service.
    EXPECT_EQ(service.requestsTo("POST", kRules).size(), 1u);
}
