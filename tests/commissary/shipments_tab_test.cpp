// The shipments tab, the receipt sheet's numbers, the quantity stepper and the adaptive sheet.
#include "commissary/commissary_modal.h"
#include "commissary/quantity_stepper.h"
#include "commissary/receive_manifest_modal.h"
#include "commissary/shipments_tab_view.h"
#include "design_system/glass_card.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_list_view.h"
#include "design_system/text_input_dialog.h"
#include "shared/async.h"
#include "support/task_runner.h"
#include "support/text_contrast.h"
#include "support/ui_wait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Each manifest gets one line, with line id 1, item id 5 and a quantity of 12; tests that need
// other lines replace them. Driver and lock are optional because a few cards depend on them.
CommissaryManifest manifestWith(qint64 id, const QString& status,
                                std::optional<QString> driver = std::nullopt, bool locked = false) {
    CommissaryManifest m;
    m.id = id;
    m.manifestNo = QStringLiteral("MF-%1").arg(id);
    m.status = status;
    m.driverName = std::move(driver);
    m.isLocked = locked;
    m.items = {CommissaryManifestItem{1, 5, QStringLiteral("دجاج"), 12, 0, 0}};
    return m;
}

CommissaryDashboardData dashboardWith(QStringList actions, bool canPrep) {
    CommissaryDashboardData d;
    d.commissaryActions = std::move(actions);
    d.canPrep = canPrep;
    return d;
}

QStringList texts(const QList<ShipmentsButton>& buttons) {
    QStringList list;
    for (const ShipmentsButton& b : buttons)
        list << b.text;
    return list;
}

// A window of `width` holding the view, shown.
struct Shown {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ShipmentsTabView* view = nullptr;

    Shown(std::optional<CommissaryDashboardData> dashboard, int width,
          ShipmentsTabCallbacks callbacks = {}) {
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(width, 900);
        view = new ShipmentsTabView(std::move(dashboard), std::move(callbacks), window.get());
        view->resize(width, 900);
        window->show();
        deliverPostedEvents();
    }
    // Looks through the cards that exist now. A null result can mean that the manifest is scrolled
    // out of view, not just that it is missing from the list.
    QWidget* card(qint64 id) const {
        for (QWidget* c : view->list()->cards())
            if (c->property("manifestId").toLongLong() == id)
                return c;
        return nullptr;
    }
};

} // namespace

TEST(ShipmentsTabTables, Counters) {
    struct Case {
        const char* name;
        std::optional<CommissaryDashboardData> dashboard;
        QList<qint64> numbers;
        QColor varianceColour;
        bool itemsTappable;
    };
    // The stored count of items is 0 but 25 items are present, so the fourth counter has to show
    // 25. In the other direction, a stored 7 is shown although the list is empty.
    CommissaryDashboardData many = dashboardWith({"dispatch"}, false);
    many.stats = {2, 3, 0, 0};
    for (int i = 0; i < 25; ++i)
        many.items.append(CommissaryItem{});
    CommissaryDashboardData red = dashboardWith({"items_manage"}, false);
    red.stats = {0, 0, 1, 7};
    const QColor green = QColor::fromRgba(0xFF10B981);
    // The variance counter is green at 0 and red from one variance on. The items counter can be
    // tapped with the items_manage action and also when there is no dashboard at all; a dashboard
    // that grants nothing turns it off.
    const Case cases[] = {
        {"no dashboard", std::nullopt, {0, 0, 0, 0}, green, true},
        {"itemsCount 0 with 25 items", many, {2, 3, 0, 25}, green, false},
        {"one variance", red, {0, 0, 1, 7}, QColor::fromRgba(0xFFEF4444), true},
        {"no actions", dashboardWith({}, false), {0, 0, 0, 0}, green, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<ShipmentsCounter> counters = shipmentsCounters(c.dashboard);
        ASSERT_EQ(counters.size(), 4);
        QList<qint64> numbers;
        for (const ShipmentsCounter& counter : counters)
            numbers << counter.number;
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(counters[2].color, c.varianceColour);
        EXPECT_EQ(counters[3].tappable, c.itemsTappable);
        // The first three counters are plain figures in all of these cases.
        EXPECT_FALSE(counters[0].tappable || counters[1].tappable || counters[2].tappable);
        EXPECT_EQ(counters[3].label, "أصناف المخزون (تضبيط)");
    }
}

TEST(ShipmentsTabTables, ButtonsByDashboardActionsAndPrep) {
    struct Case {
        const char* name;
        std::optional<CommissaryDashboardData> dashboard;
        bool desktop;
        QStringList shown;
    };
    // A missing dashboard is not the same as an empty one: without a dashboard three buttons
    // appear, with one that grants nothing none do. The prep button follows canPrep alone, which
    // no action replaces. Narrow windows get longer labels for prep and for items, while dispatch
    // and procure keep theirs.
    const Case cases[] = {
        {"no dashboard",
         std::nullopt,
         true,
         {"إذن خروج شحنة", "توريد بضاعة / مسواك", "تضبيط وتصنيف الأصناف والتغليف"}},
        {"everything, desktop",
         dashboardWith({"dispatch", "procure", "items_manage"}, true),
         true,
         {"إذن خروج شحنة", "توريد بضاعة / مسواك", "وجبة تجهيز", "تضبيط وتصنيف الأصناف والتغليف"}},
        {"everything, narrow",
         dashboardWith({"dispatch", "procure", "items_manage"}, true),
         false,
         {"إذن خروج شحنة", "توريد بضاعة / مسواك", "وجبة تجهيز / تحويل خام (كنتاكي، كرسبي...)",
          "تضبيط وتصنيف الأصناف والتغليف (الأقسام)"}},
        {"prep only", dashboardWith({}, true), true, {"وجبة تجهيز"}},
        {"procure only", dashboardWith({"procure"}, false), false, {"توريد بضاعة / مسواك"}},
        {"nothing granted", dashboardWith({}, false), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(texts(shipmentsButtons(c.dashboard, c.desktop)), c.shown);
    }
}

TEST(ShipmentsTabTables, BadgesAndActionsByStatus) {
    struct Case {
        const char* status;
        const char* label;
        QRgb colour;
        QRgb text;
        ManifestAction action;
    };
    // A status outside the four known ones shows its raw text on a grey badge and offers no
    // action; an empty status gives an empty label. Pickup belongs to dispatched and receive to
    // in_transit, and the finished states have neither.
    const Case cases[] = {
        {"dispatched", "قيد التجهيز", 0xFFFFC107, 0xFFFFA000, ManifestAction::Pickup},
        {"in_transit", "على الطريق", 0xFF3B82F6, 0xFF60A5FA, ManifestAction::Receive},
        {"received_with_variance", "فارق بالاستلام", 0xFFEF4444, 0xFFF87171, ManifestAction::None},
        {"completed", "مكتمل", 0xFF10B981, 0xFF34D399, ManifestAction::None},
        {"received_clean", "received_clean", 0xFF9E9E9E, 0xFFBDBDBD, ManifestAction::None},
        {"", "", 0xFF9E9E9E, 0xFFBDBDBD, ManifestAction::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        for (bool dark : {false, true}) {
            const ManifestBadge badge = manifestBadge(c.status, dark);
            EXPECT_EQ(badge.label, c.label);
            EXPECT_EQ(badge.color, QColor::fromRgba(c.colour));
            EXPECT_EQ(badge.textColor, QColor::fromRgba(c.text));
            // The conditional applies to the whole of "grey or light": 0.15 for grey in both
            // appearances and for colours in light, 0.25 for colours in dark.
            const bool grey = c.colour == 0xFF9E9E9E;
            EXPECT_DOUBLE_EQ(badge.opacity, grey || !dark ? 0.15 : 0.25);
        }
        EXPECT_EQ(manifestAction(c.status), c.action);
    }
}

// Pickup and receive depend on the manifest's status, not on the dashboard's actions, so the cards
// must offer them to somebody who has been granted nothing.
TEST(ShipmentsTabView, CardsShowTheRouteTheBadgeAndTheButtonOfTheirStatus) {
    CommissaryDashboardData d = dashboardWith({}, false); // a driver: no actions at all
    d.activeManifests = {manifestWith(1, "dispatched"),
                         manifestWith(2, "in_transit", QStringLiteral("علي"), true),
                         manifestWith(3, "received_clean"),
                         manifestWith(4, "received_with_variance", std::nullopt, true)};
    QList<qint64> picked;
    QList<qint64> received;
    ShipmentsTabCallbacks callbacks;
    callbacks.onPickup = [&](const CommissaryManifest& m) { picked << m.id; };
    callbacks.onReceive = [&](const CommissaryManifest& m) { received << m.id; };
    Shown shown(d, 1000, callbacks);
    // With no action granted the whole button panel is absent, not just empty. The items counter
    // loses its arrow for the same reason.
    EXPECT_EQ(shown.view->findChild<QWidget*>("ShipmentsActions"), nullptr);
    EXPECT_EQ(shown.view->findChild<QLabel*>("ShipmentsCount")->text(), "\u20664\u2069 شحنة");
    EXPECT_EQ(shown.view->findChild<QWidget*>("ShipmentsCounter_stock_items")
                  ->findChild<QWidget*>("ShipmentsCounterArrow"),
              nullptr);

    // Without a driver's name the stop shows the text for waiting; with one it shows the name.
    EXPECT_EQ(shown.card(1)->findChild<QLabel*>("ManifestDriverStop")->text(), "بانتظار السائق");
    EXPECT_EQ(shown.card(2)->findChild<QLabel*>("ManifestDriverStop")->text(), "علي");
    EXPECT_EQ(shown.card(1)->findChild<QLabel*>("ManifestLines")->text(), "\u20661\u2069 أصناف");
    EXPECT_EQ(shown.card(3)->findChild<QLabel*>("ManifestBadge")->text(), "received_clean");
    EXPECT_EQ(shown.card(3)->findChild<QWidget*>("ManifestLockChip"), nullptr);
    EXPECT_NE(shown.card(4)->findChild<QWidget*>("ManifestLockChip"), nullptr);
    EXPECT_EQ(shown.card(4)->findChild<QLabel*>("ManifestBadge")->text(), "فارق بالاستلام");
    for (qint64 id : {3, 4}) {
        EXPECT_EQ(shown.card(id)->findChild<KitButton*>("ManifestPickupButton"), nullptr);
        EXPECT_EQ(shown.card(id)->findChild<KitButton*>("ManifestReceiveButton"), nullptr);
    }
    // Each callback has to receive the manifest of the card that was clicked, and just that one.
    shown.card(1)->findChild<KitButton*>("ManifestPickupButton")->click();
    shown.card(2)->findChild<KitButton*>("ManifestReceiveButton")->click();
    EXPECT_EQ(picked, QList<qint64>{1});
    EXPECT_EQ(received, QList<qint64>{2});
}

// The texts of the tab as painted read on what they stand on in both appearances (4.5:1),
// the count of lines on a card among them; the badges and buttons keep their own colours.
TEST(ShipmentsTabView, TextsReadOnTheirGroundInBothAppearances) {
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        SCOPED_TRACE(mode == ThemeMode::Dark ? "dark" : "light");
        // The theme is applied before the view is built, so the widgets are created in the
        // appearance being measured.
        applyKaveloraTheme(qApp, mode, QStringLiteral("ar"));
        CommissaryDashboardData d = dashboardWith({"dispatch", "procure", "items_manage"}, true);
        d.activeManifests = {manifestWith(1, "dispatched"),
                             manifestWith(2, "in_transit", QStringLiteral("علي"), true),
                             manifestWith(3, "received_clean"), manifestWith(4, "completed")};
        Shown shown(d, 1000);
        // Contrast is measured on the painted pixels, not on the colours the widgets were given,
        // so what lies behind a text counts as well.
        const QImage picture = shown.window->grab().toImage();
        const QStringList unreadable =
            contrast::unreadable(shown.window.get(), picture, contrast::kGivenColours);
        EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();
        // The line count is also measured by itself, so it is covered whatever the scan of the
        // whole window takes in.
        for (qint64 id : {1, 2, 3, 4}) {
            auto* lines = shown.card(id)->findChild<QLabel*>("ManifestLines");
            // The picture is of the window, so the label's rectangle is moved from its own
            // coordinates into the window's before the pixels are read.
            const std::optional<contrast::Reading> reading = contrast::read(
                picture,
                lines->contentsRect().translated(lines->mapTo(shown.window.get(), QPoint())));
            ASSERT_TRUE(reading);
            EXPECT_GE(reading->ratio, 4.5)
                << std::hex << reading->text << " on " << reading->background;
        }
    }
    applyKaveloraTheme(qApp, ThemeMode::Light, QStringLiteral("ar"));
}

// Many manifests: cards only for those on screen. A card reused as the list scrolls acts for
// the manifest it shows now, and carries only the lock chip and button of that manifest.
TEST(ShipmentsTabView, ReusedCardsActForTheManifestTheyShow) {
    CommissaryDashboardData d = dashboardWith({"dispatch"}, false);
    // Odd ids are dispatched and even ids in transit, and multiples of 3 are locked. Button and
    // chip thus vary from card to card, and leftovers from an earlier manifest would show.
    for (int i = 1; i <= 200; ++i)
        d.activeManifests.append(
            manifestWith(i, i % 2 ? "dispatched" : "in_transit", std::nullopt, i % 3 == 0));
    QList<qint64> picked;
    QList<qint64> received;
    ShipmentsTabCallbacks callbacks;
    callbacks.onPickup = [&](const CommissaryManifest& m) { picked << m.id; };
    callbacks.onReceive = [&](const CommissaryManifest& m) { received << m.id; };
    Shown shown(d, 700, callbacks);
    ASSERT_NE(shown.card(1), nullptr);
    EXPECT_LT(shown.view->list()->cards().size(), 40);
    // Rows count from 0, so row 199 is manifest 200. The layout is run at once, because the cards
    // are looked up right after it.
    shown.view->list()->scrollToRow(199);
    shown.view->list()->relayoutNow();
    // The first manifest no longer has a card, which shows that cards do not simply pile up while
    // the list scrolls.
    EXPECT_EQ(shown.card(1), nullptr);
    for (const qint64 id : {199, 200}) {
        SCOPED_TRACE(id);
        QWidget* card = shown.card(id);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->findChild<QLabel*>("ManifestNumber")->text(),
                  manifestWith(id, "dispatched").manifestNo);
        // Neither 199 nor 200 is a multiple of 3, so a lock chip on these cards could only be left
        // over from another manifest.
        EXPECT_EQ(card->findChild<QWidget*>("ManifestLockChip") != nullptr, id % 3 == 0);
        EXPECT_EQ(card->findChild<KitButton*>("ManifestPickupButton") != nullptr, id % 2 == 1);
        EXPECT_EQ(card->findChild<KitButton*>("ManifestReceiveButton") != nullptr, id % 2 == 0);
    }
    // Exactly one id in each list: a button still tied to the manifest its card showed earlier
    // would report a different id or an additional one.
    shown.card(199)->findChild<KitButton*>("ManifestPickupButton")->click();
    shown.card(200)->findChild<KitButton*>("ManifestReceiveButton")->click();
    EXPECT_EQ(picked, QList<qint64>{199});
    EXPECT_EQ(received, QList<qint64>{200});
}

TEST(ShipmentsTabView, DesktopAndNarrowLayouts) {
    CommissaryDashboardData d = dashboardWith({"dispatch", "procure", "items_manage"}, true);
    d.activeManifests = {manifestWith(1, "dispatched"), manifestWith(2, "in_transit")};
    struct Case {
        int width;
        bool desktop;
    };
    // The boundary is tested from both sides: 860 is still the desktop layout, 859 is not.
    for (const Case& c : {Case{1000, true}, Case{860, true}, Case{859, false}, Case{600, false}}) {
        SCOPED_TRACE(c.width);
        Shown shown(d, c.width);
        EXPECT_EQ(shown.view->isDesktopLayout(), c.desktop);
        const QWidget* preparing = shown.view->findChild<QWidget*>("ShipmentsCounter_preparing");
        // The stock items counter is the last of the four, so it shares the first counter's height
        // only if all of them fit in one row.
        const QWidget* items = shown.view->findChild<QWidget*>("ShipmentsCounter_stock_items");
        // One row of four, or two rows of two.
        EXPECT_EQ(preparing->y() == items->y(), c.desktop);
        const QWidget* first = shown.card(1);
        const QWidget* second = shown.card(2);
        EXPECT_EQ(first->y() == second->y(), c.desktop);
        const QWidget* dispatch = shown.view->findChild<QWidget*>("ShipmentsDispatch");
        const QWidget* procure = shown.view->findChild<QWidget*>("ShipmentsProcure");
        const QWidget* prep = shown.view->findChild<QWidget*>("ShipmentsPrepBatch");
        // Dispatch and procure stay side by side at each of these widths; the prep button moves to
        // another row in the narrow layout.
        EXPECT_EQ(dispatch->y(), procure->y());
        EXPECT_EQ(prep->y() == dispatch->y(), c.desktop);
    }
    // The layout follows the window across the width.
    Shown shown(d, 1000);
    // Both are resized because the window has no layout that would pass its size on to the view.
    shown.window->resize(700, 900);
    shown.view->resize(700, 900);
    deliverPostedEvents();
    EXPECT_FALSE(shown.view->isDesktopLayout());
}

TEST(ShipmentsTabView, ItemsTileAndEmptyStateWithoutADashboard) {
    int manage = 0;
    ShipmentsTabCallbacks callbacks;
    callbacks.onManageItems = [&] { ++manage; };
    Shown shown(std::nullopt, 700, callbacks);
    EXPECT_NE(shown.view->findChild<QWidget*>("ShipmentsEmpty"), nullptr);
    EXPECT_EQ(shown.view->findChild<QWidget*>("ShipmentsPrepBatch"), nullptr);
    auto* tile = shown.view->findChild<GlassCard*>("ShipmentsCounter_stock_items");
    ASSERT_NE(tile, nullptr);
    EXPECT_NE(tile->findChild<QWidget*>("ShipmentsCounterArrow"), nullptr);
    // Emits the card's signal directly, so this checks what the tile is connected to and not how
    // it handles the mouse.
    Q_EMIT tile->clicked();
    EXPECT_EQ(manage, 1);
}

TEST(ReceiptNumbers, DecimalTextAndParsing) {
    // Whole numbers keep one decimal, and other values get as many digits as it takes to read back
    // the same double, which is why 0.1 + 0.2 shows its long form.
    EXPECT_EQ(receiptDecimalText(12), "12.0");
    EXPECT_EQ(receiptDecimalText(2.5), "2.5");
    EXPECT_EQ(receiptDecimalText(0), "0.0");
    EXPECT_EQ(receiptDecimalText(0.1 + 0.2), "0.30000000000000004");
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // Arabic digits with the Arabic decimal separator are accepted here, whereas parsePrepNumber
    // refuses them. A negative number, a comma, nan, inf and an overflowing 1e400 give no value.
    // Text of -0 counts as zero, since -0.0 and 0.0 compare equal.
    const Case cases[] = {{"7", 7.0},  {" 7.5 ", 7.5}, {"0", 0.0},  {"٣٫٥", 3.5},
                          {"abc", {}}, {"", {}},       {"-1", {}},  {"nan", {}},
                          {"inf", {}}, {"1e400", {}},  {"1,5", {}}, {"-0", 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseReceiptQuantity(QString::fromUtf8(c.text)), c.value);
    }
}

TEST(ReceiptSheet, LinesThatShareAnIdShareTheirFieldsAndANoLineManifestSendsNone) {
    CommissaryManifest m = manifestWith(9, "in_transit");
    // Both lines carry line id 1 but different items, 5 and 6. The typed quantities belong to the
    // line id, so the second line's 4 replaces the first line's 3 and both fields start at 4.0.
    m.items = {CommissaryManifestItem{1, 5, QStringLiteral("أ"), 3, 0, 0},
               CommissaryManifestItem{1, 6, QStringLiteral("ب"), 4, 0, 0}};
    Json sent;
    QString notes;
    ReceiveManifestModal sheet(m, [&](Json lines, QString n) {
        sent = std::move(lines);
        notes = std::move(n);
    });
    EXPECT_EQ(sheet.receivedField(0)->text(), "4.0");
    EXPECT_EQ(sheet.receivedField(1)->text(), "4.0");
    QTest::keyClicks(sheet.receivedField(0), "1");
    // Typing in one field has to show up in the other at once. Only their equality is checked, not
    // where the typed digit lands.
    EXPECT_EQ(sheet.receivedField(1)->text(), sheet.receivedField(0)->text());
    sheet.notesField()->setPlainText("  ملاحظة ");
    sheet.submit();
    // Sharing the fields does not merge the lines: two are sent, each with its own item id and the
    // same received quantity. The notes arrive trimmed.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["item_id"], 5);
    EXPECT_EQ(sent[1]["item_id"], 6);
    EXPECT_EQ(sent[0]["received_qty"], sent[1]["received_qty"]);
    EXPECT_EQ(notes, "ملاحظة");

    CommissaryManifest empty = manifestWith(10, "in_transit");
    empty.items.clear();
    bool called = false;
    // A manifest without lines can still be confirmed. The callback gets an empty array, not a
    // null value, and must run for the test to pass.
    ReceiveManifestModal none(empty, [&](Json lines, QString) {
        called = true;
        EXPECT_EQ(lines, Json::array());
    });
    EXPECT_EQ(none.lineCount(), 0);
    none.submit();
    EXPECT_TRUE(called);
}

TEST(QuantityStepperTest, StepsTextAndTyping) {
    EXPECT_EQ(commissaryQuantityText(2), "2");
    // Rounded to one decimal with the half going up: 2.25 gives 2.3, where rounding half to even
    // would give 2.2.
    EXPECT_EQ(commissaryQuantityText(2.25), "2.3");
    EXPECT_EQ(commissaryQuantityText(2.5), "2.5");
    EXPECT_EQ(commissaryQuantityText(0), "0");

    QList<double> changes;
    QWidget window;
    window.resize(400, 300);
    auto* stepper = new QuantityStepper(
        0.5, [&](qint64, double v) { changes << v; }, 0, 1, QStringLiteral("كغ"),
        QStringLiteral("الكمية"), QColor(Qt::blue), &window);
    window.show();
    // One step down from 0.5 would be -0.5; the reported value stops at 0.
    stepper->minusButton()->click();
    EXPECT_EQ(changes, QList<double>{0.0});
    stepper->setValue(0);
    EXPECT_FALSE(stepper->minusButton()->isEnabled());
    // At 0 the button is disabled and this click must report nothing, so the list checked below
    // holds just the first 0 and the 1 from the plus button.
    stepper->minusButton()->click();
    stepper->plusButton()->click();
    EXPECT_EQ(changes, (QList<double>{0.0, 1.0}));
    stepper->setValue(2);
    EXPECT_EQ(stepper->valueButton()->text(), "\u20662\u2069");
    stepper->setValue(2.25);
    EXPECT_EQ(stepper->valueButton()->text(), "\u20662.3\u2069");

    changes.clear();
    // Five answers are queued for five calls, each of which takes the next. The negative number,
    // the letters, the empty text and the cancelled dialog report nothing; " 4.5 " is trimmed and
    // reported.
    for (const char* typed : {"-3", "abc", "", " 4.5 "})
        TextInputDialog::setNextAnswer(QString::fromUtf8(typed));
    TextInputDialog::setNextAnswer(std::nullopt); // cancelled
    for (int i = 0; i < 5; ++i)
        runTask(stepper->editValue());
    EXPECT_EQ(changes, QList<double>{4.5});
    const TextInputOptions asked = *TextInputDialog::lastOptions();
    EXPECT_EQ(asked.title, "الكمية");
    EXPECT_EQ(asked.label, "الكمية المطلوبة");
    EXPECT_EQ(asked.suffix, "كغ");
    // The last dialog opens after 4.5 was reported and still starts from 2.3, the rounded 2.25.
    // The stepper reports a typed value but leaves it to its owner to set it.
    EXPECT_EQ(asked.initialText, "2.3");
    EXPECT_EQ(asked.submitText, "تأكيد");
    EXPECT_EQ(asked.cancelText, "إلغاء");
}

TEST(CommissaryModalTest, DialogFrom820AndASheetBelow) {
    struct Case {
        int width;
        bool sheet;
        bool desktop;
    };
    // Two separate limits: a window below 820 gets a sheet, and the desktop flag is still off at
    // 840 but on at 1200. The widths 800 and 820 lie on either side of the first one.
    for (const Case& c : {Case{840, false, false}, Case{800, true, false}, Case{820, false, false},
                          Case{1200, false, true}}) {
        SCOPED_TRACE(c.width);
        QWidget window;
        window.resize(c.width, 700);
        window.show();
        EXPECT_EQ(CommissaryResponsive::isDesktop(&window), c.desktop);
        // Two levels of optional: the outer one stays empty until the awaited call returns, the
        // inner one is empty when the modal was dismissed without a value.
        std::optional<std::optional<int>> result;
        CommissaryModalCloser<int> closer;
        // A coroutine that captures by reference. The lambda and the variables it uses have to
        // outlive the task, so each run is waited for before the loop body ends.
        const auto body = [&]() -> QCoro::Task<> {
            std::function<QWidget*(CommissaryModalCloser<int>)> builder =
                [&](CommissaryModalCloser<int> close) {
                    closer = close;
                    return new QLabel(QStringLiteral("x"));
                };
            result = co_await showAdaptiveCommissaryModal<int>(&window, std::move(builder), 760);
        };
        fireAndForget(body(), "test");
        // No events are processed first: the task runs straight away up to its first real wait, by
        // which time the modal is open and the builder has filled in the closer.
        ASSERT_EQ(CommissaryModal::openIn(&window).size(), 1);
        CommissaryModal* modal = CommissaryModal::openIn(&window).first();
        EXPECT_EQ(modal->isSheet(), c.sheet);
        // A sheet may be as wide as the window; a dialog is held to the 760 passed in.
        EXPECT_LE(modal->card()->width(), c.sheet ? c.width : 760);
        closer.close(7);
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, std::optional<int>(7));
        // Dismissed: no value.
        result.reset();
        fireAndForget(body(), "test");
        CommissaryModal::openIn(&window).first()->dismiss();
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, std::nullopt);
    }
}
