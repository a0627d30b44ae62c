// The prep batch sheet: lines, estimates and templates on their own; its submit through the
// commissary screen against the loopback fake service, online and offline; cancelling a batch.
#include "commissary/commissary_modal.h"
#include "commissary/commissary_prep_batch_modal.h"
#include "commissary/commissary_prep_tab_view.h"
#include "commissary/commissary_screen.h"
#include "commissary/shipments_tab_view.h"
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
#include <future>
#include <gtest/gtest.h>

using namespace commissaryTest;

namespace {

// Each path is used both to set the fake's answer and to count the requests that reached it, so a
// changed route is changed in one place for both.
const std::string kDashboard = "/api/v1/commissary/dashboard";
const std::string kRecord = "/api/v1/commissary/prep-batches";
// The 7 is the id of the batch in prepDashboard's recent_prep_batches; the two have to change
// together.
const std::string kCancel = "/api/v1/commissary/prep-batches/7/cancel";

// Builds one catalogue entry. The purchase unit is "carton" and factor says how many base units it
// holds, so with a factor of 10 two cartons of a kilogram item are 20 kg. Units beyond base and
// purchase go in units, empty by default.
Json item(long id, const char* name, const char* category, const char* base, double factor,
          Json units = Json::array()) {
    return {{"id", id},
            {"name", name},
            {"category", category},
            {"base_unit", base},
            {"purchase_unit", "carton"},
            {"conversion_factor", factor},
            {"units", std::move(units)}};
}

// Starts from the shared dashboard and replaces the lists the sheet draws on. The tests reach
// these entries by id and by position, so reordering them changes expected values further down.
// The commissary is listed second on purpose of the location check: a default of 2 cannot come
// from simply taking the first entry.
Json prepDashboard() {
    Json d = dashboardJson();
    d["locations"] = Json::array({{{"id", 1}, {"name", "فرع المنصور"}, {"type", "branch"}},
                                  {{"id", 2}, {"name", "المطبخ المركزي"}, {"type", "commissary"}}});
    // One item per case: 5 is counted in pieces and has no weight, 6 is a raw kilogram item that
    // also has grams, 7 is a prepared item, and 8 has only a blank base unit.
    d["items"] = Json::array(
        {item(5, "خبز صمون", "packaging", "piece", 50),
         item(6, "صدر دجاج", "food_raw", "kg", 10,
              Json::array({{{"unit_name", "g"}, {"multiplier_to_base", 0.001}}})),
         item(7, "دجاج مسحب", "prepared_food", "kg", 5), item(8, "بلا وحدات", "food_raw", " ", 1)});
    // Item 8 loses its purchase unit as well, which leaves it without any named unit; the pickers
    // are then expected to hold three items out of four.
    d["items"][3]["purchase_unit"] = "";
    // Template 3 carries two mismatches: item 99 is not in the catalogue, and "box" is not a unit
    // of item 7. Template 4 has no output line at all. The rebuild has to find a substitute in
    // each case.
    d["prep_templates"] = Json::array(
        {{{"id", 3},
          {"name", "كنتاكي"},
          {"expected_yield_min_pct", 85},
          {"items",
           Json::array(
               {{{"role", "input_primary"},
                 {"item_id", 6},
                 {"unit_name", "kg"},
                 {"ratio_qty", 2.5},
                 {"net_weight_kg", 1.2}},
                {{"role", "input_secondary"},
                 {"item_id", 99},
                 {"unit_name", "kg"},
                 {"ratio_qty", 1}},
                {{"role", "output"}, {"item_id", 7}, {"unit_name", "box"}, {"ratio_qty", 2}}})}},
         {{"id", 4},
          {"name", "بلا مخرجات"},
          {"items", Json::array({{{"role", "input_primary"},
                                  {"item_id", 6},
                                  {"unit_name", "carton"},
                                  {"ratio_qty", 1}}})}}});
    d["recent_prep_batches"] =
        Json::array({{{"id", 7}, {"batch_no", "PB-007"}, {"status", "completed"}}});
    return d;
}

// Passes the same JSON the fake service serves through the real parser, so the tests of the sheet
// alone and those of the whole screen work from one set of data.
CommissaryDashboardData parsed() {
    return CommissaryDashboardData::fromJson(prepDashboard());
}

// Holds the fake's answer until the test lets it go (no timing involved).
class Gate {
public:
    Gate()
        : future_(promise_.get_future().share()) {}
    // Opening here as well lets a waiting handler go when a failed ASSERT leaves the test before
    // its own open().
    ~Gate() { open(); }
    void open() {
        // A promise throws when its value is set twice, and open() does run twice in normal use:
        // once from the test and once from the destructor. The exchange lets only the first call
        // set it.
        if (!opened_.exchange(true))
            promise_.set_value();
    }
    // The wait is bounded and its result ignored: after 30 seconds the handler answers anyway
    // instead of hanging the run.
    void wait() const { future_.wait_for(std::chrono::seconds(30)); }

private:
    // Has to stay declared before future_, because members are initialised in declaration order
    // and future_ is taken from this promise.
    std::promise<void> promise_;
    std::shared_future<void> future_;
    std::atomic<bool> opened_{false};
};

// A sheet on its own, shown, with a submit that records what it was given.
struct Sheet {
    // Owns the sheet through Qt's parent link once the constructor has called setParent; the raw
    // pointer below only borrows it.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    CommissaryPrepBatchModal* sheet = nullptr;
    // One payload per submit that got past the sheet's own checks, in order; an empty list means
    // the sheet refused the batch.
    QList<Json> sent;

    Sheet() {
        const CommissaryDashboardData d = parsed();
        // The submit callback records the payload and finishes without an error, which stands for
        // an accepted batch. It captures this, so a Sheet must stay where it was built.
        sheet = new CommissaryPrepBatchModal(d.locations, d.items, d.prepTemplates,
                                             [this](Json payload) -> QCoro::Task<> {
                                                 sent.append(payload);
                                                 co_return;
                                             });
        sheet->setParent(window.get());
        window->resize(820, 1000);
        sheet->resize(820, 1000);
        window->show();
    }
    // As a person chooses: the index moves (when it is another one), then the choice.
    void chooseTemplate(int index) {
        // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the
        // signal is sent by hand. That also makes it possible to choose the template that is
        // already current, where the index does not move.
        sheet->templatePicker()->setCurrentIndex(index);
        Q_EMIT sheet->templatePicker()->activated(index);
    }
    QString input(int i) const { return sheet->inputCard(i).quantity->text(); }
    QString inputKg(int i) const { return sheet->inputCard(i).netKg->text(); }
};

} // namespace

TEST(CommissaryPrepBatchSheet, StartsWithOneLineEachAndFollowsTheTyping) {
    Sheet s;
    CommissaryPrepBatchModal* sheet = s.sheet;
    EXPECT_EQ(sheet->locationId(), 2);
    EXPECT_EQ(sheet->locationPicker()->currentText(), "المطبخ المركزي");
    ASSERT_EQ(sheet->inputs().size(), 1);
    ASSERT_EQ(sheet->outputs().size(), 1);
    EXPECT_EQ(sheet->inputs()[0].item.id, 6);
    EXPECT_EQ(sheet->inputs()[0].unit.unitName, "kg");
    EXPECT_EQ(sheet->inputs()[0].role, "primary");
    EXPECT_EQ(sheet->outputs()[0].item.id, 7);
    EXPECT_EQ(sheet->outputs()[0].role, "output");
    EXPECT_EQ(s.input(0), "1");
    // The net weight starts blank, not "0". The two differ: blank means that the quantity is used,
    // while a typed 0 is sent as a weight.
    EXPECT_EQ(s.inputKg(0), "");
    EXPECT_EQ(sheet->repeatField()->text(), "1");
    EXPECT_FALSE(sheet->templateId());
    // Raw items first in the input picker, prepared ones first in the output picker; an item
    // without a named unit is not offered.
    QComboBox* inputItems = sheet->inputCard(0).item;
    // Item 5 comes first in the catalogue, but it is packaging; the raw item 6 is moved ahead of
    // it.
    EXPECT_EQ(inputItems->itemText(0), "صدر دجاج");
    EXPECT_EQ(inputItems->count(), 3);
    EXPECT_EQ(sheet->outputCard(0).item->itemText(0), "دجاج مسحب");
    EXPECT_EQ(sheet->inputCard(0).unit->currentText(), "kg");
    // One line per side: no delete icons.
    EXPECT_EQ(sheet->inputCard(0).remove, nullptr);
    EXPECT_EQ(sheet->outputCard(0).remove, nullptr);

    // The summary follows every keystroke.
    sheet->inputCard(0).quantity->setText("10");
    sheet->outputCard(0).quantity->setText("12");
    EXPECT_EQ(sheet->summaryLabel()->text(),
              "المدخلات: \u206610.00\u2069 كغ · الناتج الصافي: \u206612.00\u2069 كغ · "
              "الهدر: \u20660.00\u2069 كغ · التصافي: \u2066120.0%\u2069");
    sheet->outputCard(0).netKg->setText("7.5");
    // A typed net weight takes the place of the quantity: 7.5 counts instead of 12, so the waste
    // is 10 - 7.5 = 2.5 and the yield 75%.
    EXPECT_EQ(sheet->summaryLabel()->text(),
              "المدخلات: \u206610.00\u2069 كغ · الناتج الصافي: \u20667.50\u2069 كغ · "
              "الهدر: \u20662.50\u2069 كغ · التصافي: \u206675.0%\u2069");
    // Grams and cartons of a kilogram item.
    sheet->inputCard(0).unit->setCurrentIndex(sheet->inputCard(0).unit->findText("g"));
    // 500 g times the multiplier 0.001 is 0.50 kg.
    sheet->inputCard(0).quantity->setText("500");
    EXPECT_EQ(sheet->inputs()[0].unit.unitName, "g");
    EXPECT_TRUE(sheet->summaryLabel()->text().startsWith("المدخلات: \u20660.50\u2069 كغ"));
    sheet->inputCard(0).unit->setCurrentIndex(sheet->inputCard(0).unit->findText("carton"));
    // 2 cartons times the conversion factor 10 is 20.00 kg.
    sheet->inputCard(0).quantity->setText("2");
    EXPECT_TRUE(sheet->summaryLabel()->text().startsWith("المدخلات: \u206620.00\u2069 كغ"));
    // A piece item gives no kilograms: the hint instead of figures.
    inputItems->setCurrentIndex(inputItems->findText("خبز صمون"));
    EXPECT_EQ(sheet->inputs()[0].item.id, 5);
    // The unit follows the new item, since "carton" was chosen for the old one, but the typed
    // quantity is kept.
    EXPECT_EQ(sheet->inputs()[0].unit.unitName, "piece");
    EXPECT_EQ(s.input(0), "2"); // the texts stay
    EXPECT_EQ(sheet->summaryLabel()->text(),
              "سيتم خصم المدخلات وإضافة المخرجات وتوزيع التكلفة تلقائياً.");

    // Lines come and go; the last one of each side stays.
    sheet->addSecondaryButton()->click();
    sheet->addPrimaryButton()->click();
    // New lines are appended in the order of the clicks whatever their role, so the secondary line
    // sits between two primary ones.
    ASSERT_EQ(sheet->inputs().size(), 3);
    EXPECT_EQ(sheet->inputs()[1].role, "secondary");
    EXPECT_EQ(sheet->inputs()[1].item.id, 6);
    EXPECT_EQ(sheet->inputs()[2].role, "primary");
    ASSERT_NE(sheet->inputCard(1).remove, nullptr);
    sheet->inputCard(1).remove->click();
    deliverPostedEvents();
    ASSERT_EQ(sheet->inputs().size(), 2);
    // Later lines move up after a removal: the primary line that was at index 2 is now at index 1.
    EXPECT_EQ(sheet->inputs()[1].role, "primary");
    sheet->inputCard(0).remove->click();
    deliverPostedEvents();
    ASSERT_EQ(sheet->inputs().size(), 1);
    EXPECT_EQ(sheet->inputCard(0).remove, nullptr);
    // The last line has no delete icon, so the method is called directly to show that removeInput
    // itself refuses to empty the side.
    sheet->removeInput(0);
    EXPECT_EQ(sheet->inputs().size(), 1);
    sheet->addOutputButton()->click();
    ASSERT_EQ(sheet->outputs().size(), 2);
    EXPECT_EQ(sheet->outputs()[1].item.id, 7);
    EXPECT_NE(sheet->outputCard(1).remove, nullptr);
}

TEST(CommissaryPrepBatchSheet, TemplatesRebuildTheLines) {
    Sheet s;
    CommissaryPrepBatchModal* sheet = s.sheet;
    // The repeat is typed before a template is chosen and must still apply: 2.5 x 3 = 7.5 for the
    // quantity and 1.2 x 3 = 3.6 for the net weight.
    sheet->repeatField()->setText("3");
    s.chooseTemplate(0);
    EXPECT_EQ(sheet->templateId(), 3);
    ASSERT_EQ(sheet->inputs().size(), 2);
    ASSERT_EQ(sheet->outputs().size(), 1);
    EXPECT_EQ(s.input(0), "7.5");
    EXPECT_EQ(s.inputKg(0), "3.6");
    EXPECT_EQ(sheet->inputs()[0].role, "primary");
    EXPECT_EQ(sheet->inputCard(0).item->currentText(), "صدر دجاج");
    // An item no longer listed takes the first item, a missing unit the item's first unit.
    EXPECT_EQ(sheet->inputs()[1].item.id, 5);
    EXPECT_EQ(sheet->inputs()[1].unit.unitName, "piece");
    EXPECT_EQ(sheet->inputs()[1].role, "secondary");
    EXPECT_EQ(sheet->inputCard(1).item->currentText(), "خبز صمون");
    EXPECT_EQ(sheet->inputCard(1).unit->currentText(), "piece");
    // The ratio survives the change of item: 1 x 3 = 3, now counted in pieces.
    EXPECT_EQ(s.input(1), "3");
    EXPECT_EQ(sheet->outputs()[0].item.id, 7);
    EXPECT_EQ(sheet->outputs()[0].unit.unitName, "kg");
    // Likewise 2 x 3 = 6, although the unit went from "box" to "kg"; the amount is not converted.
    EXPECT_EQ(sheet->outputCard(0).quantity->text(), "6");
    // This template line has no net weight, and the field stays blank instead of showing 0.
    EXPECT_EQ(sheet->outputCard(0).netKg->text(), "");

    // Repeats that are not above 0 apply 1.
    for (const char* repeat : {"0", "-1", "abc", ""}) {
        // Changing the text is enough to rebuild the lines from the active template; no new choice
        // is needed.
        sheet->repeatField()->setText(repeat);
        EXPECT_EQ(s.input(0), "2.5") << repeat;
        EXPECT_EQ(s.inputKg(0), "1.2") << repeat;
    }
    // A new repeat after edits rebuilds every line.
    sheet->inputCard(0).quantity->setText("99");
    sheet->addOutputButton()->click();
    ASSERT_EQ(sheet->outputs().size(), 2);
    // Both the typed 99 and the added output are dropped, because the lines are built anew from
    // the template: 2.5 x 2 = 5 and 1.2 x 2 = 2.4.
    sheet->repeatField()->setText("2");
    ASSERT_EQ(sheet->outputs().size(), 1);
    EXPECT_EQ(s.input(0), "5");
    EXPECT_EQ(s.inputKg(0), "2.4");

    // Choosing the same template again resets the lines too.
    sheet->inputCard(0).quantity->setText("42");
    // The index is already 0, so only the activated signal can cause this reset.
    s.chooseTemplate(0);
    EXPECT_EQ(s.input(0), "5");

    // A template without outputs leaves one output of "1" with the first item.
    sheet->repeatField()->setText("1");
    s.chooseTemplate(1);
    EXPECT_EQ(sheet->templateId(), 4);
    ASSERT_EQ(sheet->inputs().size(), 1);
    EXPECT_EQ(sheet->inputs()[0].unit.unitName, "carton");
    // The carton's multiplier comes from the conversion factor of item 6, not from the template.
    EXPECT_EQ(sheet->inputs()[0].unit.multiplierToBase, 10);
    ASSERT_EQ(sheet->outputs().size(), 1);
    // The fallback output takes the first catalogue item, 5, unlike a fresh sheet, whose output
    // starts with the prepared item 7.
    EXPECT_EQ(sheet->outputs()[0].item.id, 5);
    EXPECT_EQ(sheet->outputCard(0).quantity->text(), "1");
    EXPECT_EQ(sheet->outputs()[0].role, "output");

    // Once applied, the template's id goes with the batch even after every line was edited.
    sheet->inputCard(0).quantity->setText("4");
    sheet->outputCard(0).quantity->setText("2");
    // runTask is used in place of a click so that the submit has ended before sent is read.
    runTask(sheet->handleSubmit());
    ASSERT_EQ(s.sent.size(), 1);
    EXPECT_EQ(s.sent[0]["template_id"], 4);
}

TEST(CommissaryPrepBatchSheet, NumbersThatCannotBeReadStopTheBatch) {
    Sheet s;
    CommissaryPrepBatchModal* sheet = s.sheet;
    // "1,5" as the only input: the line says so and nothing is sent.
    sheet->inputCard(0).quantity->setText("1,5");
    runTask(sheet->handleSubmit());
    EXPECT_TRUE(s.sent.isEmpty());
    // isVisibleTo asks whether the label would show if the sheet did, so the answer does not
    // depend on the window's own state.
    EXPECT_TRUE(sheet->inputCard(0).error->isVisibleTo(sheet));
    EXPECT_EQ(sheet->inputCard(0).error->text(), "أدخل رقماً صالحاً.");
    EXPECT_FALSE(sheet->outputCard(0).error->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->isSaving());

    // Beside a valid line too: a typed amount is never dropped without a word.
    sheet->addPrimaryButton()->click();
    sheet->inputCard(0).quantity->setText("1,5");
    runTask(sheet->handleSubmit());
    EXPECT_TRUE(s.sent.isEmpty());
    EXPECT_TRUE(sheet->inputCard(0).error->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->inputCard(1).error->isVisibleTo(sheet));
    // The mark follows the correction.
    sheet->inputCard(0).quantity->setText("1.5");
    // The mark goes away on the edit itself, without another submit.
    EXPECT_FALSE(sheet->inputCard(0).error->isVisibleTo(sheet));

    // A negative net weight and a negative quantity are refused the same way.
    sheet->outputCard(0).netKg->setText("-2");
    runTask(sheet->handleSubmit());
    EXPECT_TRUE(s.sent.isEmpty());
    EXPECT_TRUE(sheet->outputCard(0).error->isVisibleTo(sheet));
    // The net weight is cleared first, so that the next refusal can only come from the quantity.
    sheet->outputCard(0).netKg->setText("");
    sheet->outputCard(0).quantity->setText("-1");
    runTask(sheet->handleSubmit());
    EXPECT_TRUE(s.sent.isEmpty());

    // Blank or 0 quantities leave the line out; with none left the general message shows.
    sheet->outputCard(0).quantity->setText("0");
    runTask(sheet->handleSubmit());
    EXPECT_TRUE(s.sent.isEmpty());
    EXPECT_EQ(sheet->error().value_or(""),
              "أدخل كمية صحيحة لمادة خام واحدة وصنف مجهز واحد على الأقل.");
    EXPECT_TRUE(sheet->errorLabel()->isVisibleTo(sheet));
    sheet->outputCard(0).quantity->setText("2");
    // The blank second input is skipped without stopping the batch, because the first still gives
    // a usable line; the payload therefore has one input, of 1.5.
    sheet->inputCard(1).quantity->setText("");
    runTask(sheet->handleSubmit());
    ASSERT_EQ(s.sent.size(), 1);
    EXPECT_FALSE(sheet->error());
    ASSERT_EQ(s.sent[0]["inputs"].size(), 1u);
    EXPECT_EQ(s.sent[0]["inputs"][0]["quantity"], 1.5);
}

namespace {

// Runs the whole commissary screen against the fake service. A test calls open() first, then
// openSheet() or a tab's button, and reads the outcome from the recorded requests, the snack
// messages and the open modals.
struct PrepScreenTest : ::testing::Test {
    FakeService service;
    std::shared_ptr<Preferences> preferences = Preferences::open(QString());
    std::unique_ptr<CommissaryScreen> screen;
    std::unique_ptr<SnackRecorder> snacks;

    void SetUp() override {
        // Set before open(), because the screen's first load already asks for the dashboard.
        service.on("GET", kDashboard, FakeResponse::json(200, prepDashboard()));
    }
    void TearDown() override {
        screen.reset();
        // The prepared answers are static in ConfirmDialog; one left unused would answer a dialog
        // in a later test.
        ConfirmDialog::clearNextAnswers();
    }
    // Returns once the first load has ended, so the tabs and the dashboard have their data before
    // a test touches them.
    void open(bool offline) {
        screen =
            std::make_unique<CommissaryScreen>(session(), service.origin(), offline, preferences);
        snacks = std::make_unique<SnackRecorder>(screen.get());
        screen->resize(1000, 900);
        screen->show();
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }, std::chrono::seconds(30)));
    }
    size_t loads() { return service.requestsTo("GET", kDashboard).size(); }
    // Waits until one more dashboard request than before has been made and has finished. The
    // caller has to take before ahead of the action, or a quick reload is already included in it.
    bool reloaded(size_t before) {
        return waitUntil([&] { return loads() == before + 1 && !screen->isLoading(); },
                         std::chrono::seconds(30));
    }
    CommissaryPrepBatchModal* sheet() {
        return topSheet<CommissaryPrepBatchModal>(screen->window());
    }
    // Goes through the prep tab, which is tab 1, and its button. It returns a value, so it can
    // only use EXPECT, as gtest's ASSERT needs a void function; callers must check for null
    // themselves.
    CommissaryPrepBatchModal* openSheet() {
        screen->selectTab(1);
        CommissaryPrepTabView* tab = screen->prepTab();
        EXPECT_NE(tab, nullptr);
        if (!tab)
            return nullptr;
        tab->findChild<KitButton*>("PrepNewBatch")->click();
        CommissaryPrepBatchModal* opened = nullptr;
        // The assignment inside the condition keeps the sheet that ended the wait.
        EXPECT_TRUE(waitUntil([&] { return (opened = sheet()) != nullptr; }));
        return opened;
    }
    // Waits until the window has no commissary modal left of any type, not just no prep sheet.
    bool closed() {
        return waitUntil([&] { return CommissaryModal::openIn(screen->window()).isEmpty(); },
                         std::chrono::seconds(30));
    }
    bool writeDone(const std::function<void()>& start) { return writeEnds(screen.get(), start); }
};

} // namespace

TEST_F(PrepScreenTest, OnlineSubmitSendsOnceKeepsEntriesOnFailureAndClosesWhenAccepted) {
    open(false);
    CommissaryPrepBatchModal* s = openSheet();
    ASSERT_NE(s, nullptr);
    EXPECT_LE(CommissaryModal::of(s)->content()->width(), 820);
    s->templatePicker()->setCurrentIndex(0);
    Q_EMIT s->templatePicker()->activated(0);
    s->inputCard(1).quantity->setText("0"); // left out
    // The outer spaces are there to show that the payload is trimmed while the field keeps the
    // text as typed.
    s->notesField()->setText("  دفعة الصباح ");
    // Index 0 is location 1; the sheet starts on 2, so the body shows that the choice was taken
    // over.
    s->locationPicker()->setCurrentIndex(0);

    // Refused: the sheet stays with every entry and the failure's text.
    Gate gate;
    service.on("POST", kRecord, [&](const RecordedRequest&) {
        gate.wait();
        return FakeResponse::json(500, Json{{"message", "تعذر الاتصال بالمخزن"}});
    });
    s->submitButton()->click();
    // Only once the request has arrived is the sheet known to be in the middle of its save.
    ASSERT_TRUE(waitUntil([&] { return service.requestsTo("POST", kRecord).size() == 1; }));
    EXPECT_TRUE(s->isSaving());
    EXPECT_FALSE(s->submitButton()->isEnabled());
    EXPECT_FALSE(s->closeButton()->isEnabled());
    EXPECT_FALSE(s->inputCard(0).item->isEnabled());
    // The button sends once.
    s->submitButton()->click();
    // The click above falls on a disabled button, so the method is called directly too. It has to
    // return by itself while the gate is still closed, and the count below shows that it sent
    // nothing.
    runTask(s->handleSubmit());
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !s->isSaving(); }, std::chrono::seconds(30)));
    EXPECT_EQ(service.requestsTo("POST", kRecord).size(), 1u);
    EXPECT_EQ(sheet(), s);
    EXPECT_EQ(s->error().value_or(""), "تعذر حفظ وجبة التجهيز: تعذر الاتصال بالمخزن");
    EXPECT_EQ(s->inputCard(0).quantity->text(), "2.5");
    EXPECT_EQ(s->notesField()->text(), "  دفعة الصباح ");
    EXPECT_TRUE(s->submitButton()->isEnabled());
    const auto first = service.requestsTo("POST", kRecord);
    // The text is compared whole, which fixes the key order and number format as well. The zeroed
    // secondary line is gone, the notes are trimmed, and the output has neither a role nor its
    // blank net weight.
    EXPECT_EQ(first[0].body,
              R"({"location_id":1,"template_id":3,"notes":"دفعة الصباح","inputs":[)"
              R"({"item_id":6,"role":"primary","unit_name":"kg","multiplier_to_base":1.0,)"
              R"("quantity":2.5,"net_weight_kg":1.2}],"outputs":[{"item_id":7,"unit_name":"kg",)"
              R"("multiplier_to_base":1.0,"quantity":2.0}]})");

    // Accepted without a "prep_batch" in the answer: recorded all the same.
    service.on("POST", kRecord, FakeResponse::json(201, Json{{"success", true}}));
    const size_t before = loads();
    s->submitButton()->click();
    ASSERT_TRUE(closed());
    EXPECT_EQ(snacks->last(), "تم تسجيل وجبة التجهيز وتحديث الأرصدة بنجاح ✓");
    ASSERT_TRUE(reloaded(before));
    // The refused request and the accepted one: the second submit is a new request made from the
    // kept entries.
    EXPECT_EQ(service.requestsTo("POST", kRecord).size(), 2u);
}

TEST_F(PrepScreenTest, WithoutTemplateOrNotesThoseKeysAreLeftOut) {
    open(false);
    service.on("POST", kRecord, FakeResponse::json(201, Json{{"prep_batch", {{"id", 9}}}}));
    CommissaryPrepBatchModal* s = openSheet();
    ASSERT_NE(s, nullptr);
    // A typed 0 is sent as 0.0, whereas the output's blank net weight leaves its key out of the
    // body.
    s->inputCard(0).netKg->setText("0");
    s->submitButton()->click();
    ASSERT_TRUE(closed());
    const auto sent = service.requestsTo("POST", kRecord);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, R"({"location_id":2,"inputs":[{"item_id":6,"role":"primary",)"
                            R"("unit_name":"kg","multiplier_to_base":1.0,"quantity":1.0,)"
                            R"("net_weight_kg":0.0}],"outputs":[{"item_id":7,"unit_name":"kg",)"
                            R"("multiplier_to_base":1.0,"quantity":1.0}]})");
}

TEST_F(PrepScreenTest, OfflineQueuesTheBatchAndClosesWithoutAReload) {
    open(false);
    // The screen goes offline only after an online load, so the sheet has locations and items to
    // offer.
    screen->setOffline(true);
    const size_t before = loads();
    // The shipments tab's prep button opens the same sheet.
    screen->shipmentsTab()->findChild<KitButton*>("ShipmentsPrepBatch")->click();
    CommissaryPrepBatchModal* s = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (s = sheet()) != nullptr; }));
    s->outputCard(0).quantity->setText("3");
    ASSERT_TRUE(writeDone([&] { s->submitButton()->click(); }));
    ASSERT_TRUE(closed());
    EXPECT_EQ(snacks->last(), "تم حفظ وجبة التجهيز محلياً (أوفلاين) وسيتم رفعها عند عودة الإنترنت.");
    EXPECT_EQ(screen->pendingCount(), 1);
    const QList<CommissaryOfflineAction> actions =
        runTask(screen->localStore()->getPendingActions());
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0].type, "prep_batch");
    // The queued payload has the same keys and order as the body of an online submit.
    EXPECT_EQ(actions[0].payload.dump(),
              R"({"location_id":2,"inputs":[{"item_id":6,"role":"primary","unit_name":"kg",)"
              R"("multiplier_to_base":1.0,"quantity":1.0}],"outputs":[{"item_id":7,)"
              R"("unit_name":"kg","multiplier_to_base":1.0,"quantity":3.0}]})");
    // A turn of the event loop gives an unwanted reload the chance to start before the requests
    // are counted.
    spinEventLoop(std::chrono::milliseconds(0));
    EXPECT_EQ(loads(), before);
    EXPECT_TRUE(service.requestsTo("POST", kRecord).empty());
}

TEST_F(PrepScreenTest, CancelAsksThenCancelsOnlineAndReloads) {
    open(false);
    screen->selectTab(1);
    // value(0) gives a default batch when the list is empty, which the id check then catches. The
    // batch is held by value, so the later reload does not change it.
    const CommissaryPrepBatch batch = screen->dashboard()->recentPrepBatches.value(0);
    ASSERT_EQ(batch.id, 7);

    // Dismissed: nothing is sent.
    ConfirmDialog::setNextAnswer(false);
    runTask(screen->handleCancelPrepBatch(batch));
    // If no dialog was asked, the empty options make the text checks fail instead of throwing
    // here.
    const ConfirmOptions asked = ConfirmDialog::lastOptions().value_or(ConfirmOptions{});
    EXPECT_EQ(asked.title, "إلغاء وجبة التجهيز");
    EXPECT_EQ(asked.message,
              "هل تريد إلغاء وجبة \u2066PB-007\u2069 وعكس الأرصدة المضافة والمخصومة؟");
    EXPECT_EQ(asked.confirmText, "تأكيد الإلغاء");
    EXPECT_EQ(asked.cancelText, "تراجع");
    spinEventLoop(std::chrono::milliseconds(0));
    EXPECT_TRUE(service.requestsTo("POST", kCancel).empty());

    // A failure says so and does not reload.
    service.on("POST", kCancel, FakeResponse::json(422, Json{{"message", "الوجبة مستهلكة"}}));
    size_t before = loads();
    ConfirmDialog::setNextAnswer(true);
    ASSERT_TRUE(writeDone([&] { fireAndForget(screen->handleCancelPrepBatch(batch), "test"); }));
    EXPECT_EQ(snacks->last(), "تعذر الإلغاء: الوجبة مستهلكة");
    spinEventLoop(std::chrono::milliseconds(0));
    EXPECT_EQ(loads(), before);

    // Yes: POST with "{}", the confirmation and a reload (an answer without "prep_batch" too).
    service.on("POST", kCancel, FakeResponse::json(200, Json{{"success", true}}));
    before = loads();
    ConfirmDialog::setNextAnswer(true);
    // This time the cancel starts from the button in the prep tab, which shows that it is wired to
    // the same request.
    ASSERT_TRUE(writeDone(
        [&] { screen->prepTab()->findChild<GlassIconButton*>("PrepBatchCancel")->click(); }));
    const auto sent = service.requestsTo("POST", kCancel);
    // The 422 attempt and this one; the dismissed dialog added none.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].body, "{}");
    EXPECT_EQ(snacks->last(), "تم إلغاء وجبة التجهيز ✓");
    ASSERT_TRUE(reloaded(before));
}

TEST_F(PrepScreenTest, TheSheetKeepsTheListsOfThePress) {
    open(false);
    CommissaryPrepBatchModal* s = openSheet();
    ASSERT_NE(s, nullptr);
    // A reload with another catalog does not reach the open sheet.
    Json other = prepDashboard();
    // The new catalogue has only item 50, so a sheet that followed the reload would offer one item
    // and could no longer show item 6.
    other["items"] = Json::array({item(50, "صنف آخر", "food_raw", "kg", 1)});
    service.on("GET", kDashboard, FakeResponse::json(200, other));
    const size_t before = loads();
    screen->refreshButton()->click();
    ASSERT_TRUE(reloaded(before));
    // The same sheet is still open, so the values below are not those of a new one.
    ASSERT_EQ(sheet(), s);
    EXPECT_EQ(s->inputCard(0).item->count(), 3);
    EXPECT_EQ(s->inputs()[0].item.id, 6);
}
