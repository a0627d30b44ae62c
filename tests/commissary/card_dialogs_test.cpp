// A quantity typed into a card's dialog belongs to the item the dialog was opened for, also
// when the list has given the card another item by the time it is answered (the daily count,
// the dispatch and the procurement sheets, through the screen against the loopback fake
// service); and numbers past the 64-bit range are shown and sent as their own digits.
#include "commissary/add_edit_item_dialog.h"
#include "commissary/commissary_analytics_view.h"
#include "commissary/commissary_modal.h"
#include "commissary/commissary_screen.h"
#include "commissary/daily_audit_tab_view.h"
#include "commissary/items_manager_modal.h"
#include "commissary/new_dispatch_modal.h"
#include "commissary/new_procurement_modal.h"
#include "commissary/quantity_stepper.h"
#include "commissary_test_support.h"
#include "design_system/kit_button.h"
#include "design_system/kit_list_view.h"
#include "design_system/text_input_dialog.h"
#include "platform/preferences.h"
#include "shared/whole_numbers.h"
#include "support/fake_service.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>
#include <limits>

using namespace commissaryTest;

namespace {

// Checks that an answer typed into a quantity dialog follows an item's id and not the card widget,
// and that very large doubles are printed in full. SetUp registers the service's answers, open()
// builds the real screen and waits for its load, and the tests then drive sheets and tabs through
// their own widgets. The item tests share typeAfterTheListMoved, which opens a dialog, makes the
// list reuse the card and only then submits. What was typed is checked twice, in the view's state
// and in the JSON body the fake service recorded. Answers for the dashboard must be registered
// before open().
const std::string kDashboard = "/api/v1/commissary/dashboard";
const std::string kAudits = "/api/v1/commissary/audits";
const std::string kDispatch = "/api/v1/commissary/dispatch";
const std::string kProcure = "/api/v1/commissary/procurements";
// The digits of the smallest signed 64-bit integer, which an out-of-range double often turns into
// when cast. The tests look for this text to show that no such cast took place.
const QString kWrapped = QStringLiteral("-9223372036854775808");

// `count` items from id 100, each with 5 at both locations.
Json manyItems(int count) {
    // Row index and id differ by 100, so row 40 is item 140. With a conversion factor of 1, base
    // and purchase quantities are the same number, which keeps the expected values in the tests
    // simple.
    Json items = Json::array();
    for (int i = 0; i < count; ++i)
        items.push_back({{"id", 100 + i},
                         {"name", "مادة " + std::to_string(i)},
                         {"category", "food_raw"},
                         {"base_unit", "piece"},
                         {"purchase_unit", "carton"},
                         {"conversion_factor", 1},
                         {"stocks", {{"1", 5}, {"2", 5}}},
                         {"base_stocks", {{"1", 5}, {"2", 5}}}});
    return items;
}

// The dialog open on top of `root`, the last one opened.
TextInputDialog* openDialog(QWidget* root) {
    // findChildren searches the whole tree under root. Walking the result backwards prefers the
    // later dialog, and the visibility test passes over one that is hidden but still exists. The
    // result is nullptr when none is visible.
    const QList<TextInputDialog*> dialogs = root->findChildren<TextInputDialog*>();
    for (auto it = dialogs.crbegin(); it != dialogs.crend(); ++it)
        if ((*it)->isVisible())
            return *it;
    return nullptr;
}

struct CardDialogsTest : ::testing::Test {
    FakeService service;
    std::unique_ptr<CommissaryScreen> screen;

    void SetUp() override {
        Json dashboard = dashboardJson();
        dashboard["items"] = manyItems(60);
        service.on("GET", kDashboard, FakeResponse::json(200, dashboard));
        service.on("POST", kAudits, FakeResponse::json(200, {{"success", true}}));
        service.on("POST", kDispatch, FakeResponse::json(200, {{"success", true}}));
        service.on("POST", kProcure, FakeResponse::json(200, {{"success", true}}));
    }
    void TearDown() override {
        // The screen is destroyed explicitly while the service member still exists. The queued
        // dialog answers belong to the class and not to an object, so an unused one would
        // otherwise answer a dialog in the next test.
        screen.reset();
        TextInputDialog::clearNextAnswers();
    }
    void open() {
        screen = std::make_unique<CommissaryScreen>(session(), service.origin(), false,
                                                    Preferences::open(QString()), nullptr);
        screen->resize(1000, 800);
        screen->show();
        // A fatal assertion in a helper returns only from the helper: after a timeout here the
        // calling test still goes on to its next line.
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }, std::chrono::seconds(30)));
    }
    template <class Sheet> Sheet* sheet() { return topSheet<Sheet>(screen->window()); }
    bool writeDone(const std::function<void()>& start) { return writeEnds(screen.get(), start); }
    // Types `text` into the stepper's dialog after the list moved on (scrolled, the window
    // made taller), so that the stepper shows another item by then; returns that item.
    qint64 typeAfterTheListMoved(QuantityStepper* stepper, const QString& text,
                                 const std::function<void()>& moveOn) {
        // The item's id is read before the click, because the same stepper object reports another
        // id once its card has been reused.
        const qint64 asked = stepper->record();
        stepper->valueButton()->click();
        const QPointer<TextInputDialog> dialog = openDialog(screen->window());
        EXPECT_TRUE(dialog);
        // This function returns a value, so it cannot use the ASSERT macros, which need a void
        // function. It records the failure with EXPECT and leaves by hand with 0, which is no
        // item's id here.
        if (!dialog)
            return 0;
        moveOn();
        screen->resize(1000, 900);
        // This guards the test itself. If the stepper still showed the first item, the quantity
        // would land on the right item even when the answer went to whatever the card shows.
        const qint64 shown = stepper->record();
        EXPECT_NE(shown, asked) << "the card was meant to show another item by now";
        dialog->setText(text);
        dialog->submitButton()->click();
        return shown;
    }
};

} // namespace

TEST_F(CardDialogsTest, ADailyCountAndWasteTypedForAnItemStayWithItAfterTheCardMovedOn) {
    open();
    screen->selectTab(2);
    DailyAuditTabView* tab = screen->auditTab();
    ASSERT_NE(tab, nullptr);
    tab->list()->relayoutNow();
    AuditItemCard* card = tab->card(101);
    ASSERT_NE(card, nullptr);
    // Used for both the count and the waste. Row 40 is far enough from items 101 and 102 that
    // their cards are taken over by other items.
    const auto moveOn = [&] {
        tab->list()->scrollToRow(40);
        tab->list()->relayoutNow();
    };
    const qint64 countShown = typeAfterTheListMoved(card->countStepper(), "7", moveOn);
    // The answer is taken up some time after the click, so the test waits for the item's entry to
    // appear before it compares values.
    ASSERT_TRUE(waitUntil([&] { return tab->state().countedQuantities.contains(101); }));
    tab->list()->scrollToTop();
    tab->list()->relayoutNow();
    // The card is looked up again, as the earlier pointer may by now show any item.
    card = tab->card(102);
    ASSERT_NE(card, nullptr);
    const qint64 wasteShown = typeAfterTheListMoved(card->wasteStepper(), "2", moveOn);
    ASSERT_TRUE(waitUntil([&] { return tab->state().wasteQuantities.contains(102); }));
    // Comparing the whole map also proves that the item which took over the card got no entry of
    // its own.
    EXPECT_EQ(tab->state().countedQuantities, (QMap<qint64, double>{{101, 7}}));
    EXPECT_EQ(tab->state().wasteQuantities, (QMap<qint64, double>{{102, 2}}));
    EXPECT_NE(countShown, 101);
    EXPECT_NE(wasteShown, 102);

    bool ended = false;
    // Connected before the click, so that the end of the submission cannot be missed.
    QObject::connect(tab, &DailyAuditTabView::submitEnded, tab, [&] { ended = true; });
    tab->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return ended; }, std::chrono::seconds(60)));
    const auto sent = service.requestsTo("POST", kAudits);
    ASSERT_EQ(sent.size(), 1u);
    const Json items = sent[0].json()["items"];
    // The body carries all 60 items, not just the two that were edited.
    ASSERT_EQ(items.size(), 60u);
    for (const Json& line : items) {
        const qint64 id = line["item_id"].get<qint64>();
        SCOPED_TRACE(id);
        // An untouched item goes out with its book stock of 5 and no waste. Item 101 therefore
        // sends 7 and 0, item 102 sends 5 and 2, and the others 5 and 0.
        EXPECT_EQ(line["actual_closing_base"].get<double>(), id == 101 ? 7.0 : 5.0);
        EXPECT_EQ(line["waste_recorded_base"].get<double>(), id == 102 ? 2.0 : 0.0);
    }
}

TEST_F(CardDialogsTest, ADispatchQuantityTypedForAnItemIsSentForItAfterTheCardMovedOn) {
    open();
    screen->showNewDispatchSheet();
    auto* modal = sheet<NewDispatchModal>();
    ASSERT_NE(modal, nullptr);
    ASSERT_NE(modal->stepper(105), nullptr);
    // The card returned for 140 is ignored: the call is made for its effect on the list. If it did
    // not move the list, the check inside the helper would fail.
    const qint64 shown = typeAfterTheListMoved(modal->stepper(105), "4", [&] { modal->card(140); });
    ASSERT_TRUE(waitUntil([&] { return modal->quantity(105) == 4; }));
    EXPECT_DOUBLE_EQ(modal->quantity(shown), 0);
    ASSERT_TRUE(writeDone([&] { modal->submitButton()->click(); }));
    const auto sent = service.requestsTo("POST", kDispatch);
    ASSERT_EQ(sent.size(), 1u);
    // Only an item with a quantity is sent, so the other 59 are missing from the body.
    EXPECT_EQ(sent[0].json()["items"], Json::parse(R"([{"item_id":105,"dispatched_qty":4.0}])"));
}

TEST_F(CardDialogsTest, AProcurementQuantityTypedForAnItemIsSentForItAfterTheCardMovedOn) {
    open();
    screen->showNewProcurementSheet();
    auto* modal = sheet<NewProcurementModal>();
    ASSERT_NE(modal, nullptr);
    ASSERT_NE(modal->stepper(104), nullptr);
    // Further down every item is counted in pieces, which steps by 5: the card's stepper takes
    // the other step and stays the control whose dialog is open.
    for (qint64 id = 120; id < 160; ++id)
        modal->setBaseMode(id, true);
    const qint64 shown = typeAfterTheListMoved(modal->stepper(104), "3", [&] { modal->card(140); });
    ASSERT_TRUE(waitUntil([&] { return modal->quantity(104) == 3; }));
    // The item that took over the stepper must not have received the 3.
    EXPECT_DOUBLE_EQ(modal->quantity(shown), 0);
    modal->priceField(104)->setText("1000");
    ASSERT_TRUE(writeDone([&] { modal->submitButton()->click(); }));
    const auto sent = service.requestsTo("POST", kProcure);
    ASSERT_EQ(sent.size(), 1u);
    const Json items = sent[0].json()["items"];
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["item_id"], 104);
    EXPECT_EQ(items[0]["quantity"], 3.0);
    // The price typed is for one unit: 1000 for each of 3 units goes out as a total of 3000.
    EXPECT_EQ(items[0]["total_price"], 3000);
}

TEST(WholeNumberText, ExactDigitsAtAnySize) {
    // Fractions are cut towards zero, and a result of zero has no minus sign: -0.7 gives 0. Two
    // literals are rounded before the call: 2^53 + 1 has no double and becomes 9007199254740992,
    // and 2^63 - 1 becomes 2^63, ending in 808. Infinity and NaN have no digits and give 0.
    const std::pair<double, const char*> cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {-0.7, "0"},
        {12.9, "12"},
        {-12.9, "-12"},
        {9007199254740993.0, "9007199254740992"},
        {9223372036854775807.0, "9223372036854775808"},
        {1e19, "10000000000000000000"},
        {-1e19, "-10000000000000000000"},
        {1e22, "10000000000000000000000"},
        {std::numeric_limits<double>::infinity(), "0"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(wholeNumbers::text(value), QString::fromLatin1(text)) << value;
    // The largest finite double is about 1.8 times 10^308, which takes 309 digits.
    EXPECT_EQ(wholeNumbers::text(1.7976931348623157e308).size(), 309);
    EXPECT_EQ(wholeNumbers::checked(-12.9), -12);
    // This is 2^63 - 1024, the largest double below 2^63, and so the last positive value that
    // still converts.
    EXPECT_EQ(wholeNumbers::checked(9223372036854774784.0), 9223372036854774784LL);
    EXPECT_EQ(wholeNumbers::checked(9223372036854775808.0), std::nullopt);
    // The lower bound is exclusive: -2^63 gives no value, although a qint64 could hold it.
    EXPECT_EQ(wholeNumbers::checked(-9223372036854775808.0), std::nullopt);
    EXPECT_EQ(wholeNumbers::checked(1e19), std::nullopt);
    EXPECT_EQ(wholeNumbers::checked(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
}

// A factor, a stock or a typed quantity past 2^63, or a product of two that is: every screen
// and body carries the value's own digits.
TEST_F(CardDialogsTest, NumbersPastTheIntegerRangeShowAndGoOutAsTheirDigits) {
    Json dashboard = dashboardJson();
    // Item 5 has a factor that is itself past 2^63, about 9.22e18. Item 6 has a factor of 1e10,
    // which fits, and only its product with a quantity goes past the limit.
    dashboard["items"] = Json::array({
        {{"id", 5},
         {"name", "كيس طحين"},
         {"base_unit", "kg"},
         {"purchase_unit", "sack"},
         {"conversion_factor", 1e19},
         {"stocks", {{"1", 1e19}}},
         {"base_stocks", {{"1", 1e19}}}},
        {{"id", 6},
         {"name", "علب"},
         {"base_unit", "piece"},
         {"purchase_unit", "carton"},
         {"conversion_factor", 1e10}},
    });
    // Replaces the dashboard registered by SetUp, and must come before open(), which loads it.
    service.on("GET", kDashboard, FakeResponse::json(200, dashboard));
    open();

    screen->showNewProcurementSheet();
    auto* modal = sheet<NewProcurementModal>();
    ASSERT_NE(modal, nullptr);
    struct Shown {
        const char* what;
        QString text;
        const char* digits;
    };
    // Typed into the quantity dialog: 1e10 cartons of 1e10 pieces.
    TextInputDialog::setNextAnswer(QStringLiteral("1e10"));
    // The answer is queued before the edit starts, so the task can run to its end without a click.
    runTask(modal->stepper(6)->editValue());
    TextInputDialog::setNextAnswer(QStringLiteral("1e19"));
    runTask(modal->stepper(5)->editValue());
    // The last entry is a product: 1e10 cartons of 1e10 pieces make 1e20, a one with twenty zeros.
    // Item 6 has no stock listed that would add to it.
    const Shown shown[] = {
        {"factor in the header", modal->headerLine(5)->text(), "10000000000000000000"},
        {"carton tag", modal->cartonTag(5)->text(), "10000000000000000000"},
        {"typed quantity", modal->stepper(5)->valueButton()->text(), "10000000000000000000"},
        {"stock line", modal->stockLine(5)->text(), "10000000000000000000"},
        {"expected base stock", modal->expectedStock(6)->text(), "100000000000000000000"},
    };
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.what);
        EXPECT_TRUE(s.text.contains(QLatin1String(s.digits))) << s.text.toStdString();
        EXPECT_FALSE(s.text.contains(kWrapped)) << s.text.toStdString();
    }
    // Clicking the tag opens the dialog for the factor. Its starting text matters because
    // submitting it unchanged would write it back as the new factor.
    modal->cartonTag(5)->click();
    ASSERT_TRUE(TextInputDialog::lastOptions());
    EXPECT_EQ(TextInputDialog::lastOptions()->initialText, "10000000000000000000");
    if (TextInputDialog* dialog = openDialog(screen->window()))
        dialog->cancel();

    // Quantity 0 leaves item 6 out of the body, so the first line sent is item 5.
    modal->setQuantity(6, 0);
    modal->priceField(5)->setText("0");
    ASSERT_TRUE(writeDone([&] { modal->submitButton()->click(); }));
    const auto sent = service.requestsTo("POST", kProcure);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json()["items"][0]["unit_name"], "sack (10000000000000000000 kg)");
    EXPECT_EQ(sent[0].json()["items"][0]["quantity"], 1e19);
    // The raw body is searched without a minus sign, which catches the wrapped number with either
    // sign in any field.
    EXPECT_EQ(sent[0].body.find("9223372036854775808"), std::string::npos) << sent[0].body;

    // The daily count's book stock, the items manager's card and the item dialog's opening.
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }, std::chrono::seconds(30)));
    screen->selectTab(2);
    AuditItemCard* audit = screen->auditTab()->card(5);
    ASSERT_NE(audit, nullptr);
    EXPECT_TRUE(audit->bookLabel()->text().contains("10000000000000000000"));
    EXPECT_FALSE(audit->bookLabel()->text().contains(kWrapped));
    CommissaryItem item = screen->dashboard()->items.first();
    // The item dialog's starting values and the card's badge come from plain functions of the
    // item, so neither widget has to be opened.
    EXPECT_EQ(itemOpening(item).capacity, "10000000000000000000");
    EXPECT_TRUE(itemUnitBadge(item).text.contains("10000000000000000000"))
        << itemUnitBadge(item).text.toStdString();

    // A share of the invoices too large for an integer percentage.
    TypeProgressRow row(QStringLiteral("x"), 9000000000000000000LL, 1, Qt::green);
    // 9e18 invoices out of 1 make 9e20 percent, which is past the 64-bit range, so the label has
    // to print it from a double.
    EXPECT_TRUE(row.countLabel()->text().contains("900000000000000000000%"))
        << row.countLabel()->text().toStdString();
    // The integer percentage is absent when it does not fit, whereas 3 of 4 gives 75.
    EXPECT_EQ(typeProgress(9000000000000000000LL, 1).percent, std::nullopt);
    EXPECT_EQ(typeProgress(3, 4).percent, 75);
}
