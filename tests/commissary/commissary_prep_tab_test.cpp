// The prep tab: sections by permission, the custody alerts and the batch cards.
#include "commissary/commissary_prep_tab_view.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_list_view.h"
#include "design_system/status_pill.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

// One unit of the given raw mode makes 0.855 kg prepared. The third decimal matters: the card
// tests expect it rounded to 0.86. The brand is not set here, so a test that wants a brand line
// must add it.
CommissaryConversionRule rule(qint64 id, const char* mode = "kg") {
    CommissaryConversionRule r;
    r.id = id;
    r.rawItemName = QStringLiteral("صدر دجاج");
    r.rawUnitMode = QString::fromUtf8(mode);
    r.rawQty = 1;
    r.preparedItemName = QStringLiteral("دجاج مسحب");
    r.preparedUnitMode = QStringLiteral("kg");
    r.preparedQty = 0.855;
    return r;
}

// The three blank items exist to be counted: the template card shows their number. A null minimum
// stands for a template without an expected yield.
CommissaryPrepTemplate prepTemplate(qint64 id, std::optional<double> minimum) {
    CommissaryPrepTemplate t;
    t.id = id;
    t.name = QStringLiteral("كنتاكي");
    t.expectedYieldMinPct = minimum;
    t.items = {CommissaryPrepTemplateItem{}, CommissaryPrepTemplateItem{},
               CommissaryPrepTemplateItem{}};
    return t;
}

// Yield, waste, cost, template name, inputs and outputs are not set here, so the parts of a card
// that depend on them appear only where a test fills them in. The number follows the id: 300 gives
// "PB-300".
CommissaryPrepBatch batch(qint64 id, const char* status) {
    CommissaryPrepBatch b;
    b.id = id;
    b.batchNo = QStringLiteral("PB-%1").arg(id);
    b.status = QString::fromUtf8(status);
    b.locationName = QStringLiteral("المطبخ المركزي");
    b.preparedByName = QStringLiteral("كرار");
    return b;
}

// Sets the two permission inputs, the action list and the prep flag; the records are for the
// caller to add.
CommissaryDashboardData dashboard(QStringList actions, bool canPrep) {
    CommissaryDashboardData d;
    d.commissaryActions = std::move(actions);
    d.canPrep = canPrep;
    return d;
}

// Reads the tooltip where a label has one and its text otherwise. Just U+200F is removed, so the
// isolating marks U+2066, U+2068 and U+2069 stay and expected strings must spell them out. Hidden
// labels are read too, and a name that is not found gives an empty list.
QStringList labelTexts(const QWidget* root, const char* name) {
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>(QString::fromUtf8(name)))
        // Without the leading right-to-left mark that keeps each line in reading order.
        texts << (label->toolTip().isEmpty() ? label->text() : label->toolTip())
                     .remove(QChar(0x200F));
    return texts;
}

// A missing pill gives a null string, which compares equal to "", so an expected "" also covers a
// card without that pill.
QString pillText(const QWidget* root, const char* name) {
    const auto* pill = root->findChild<StatusPill*>(QString::fromUtf8(name));
    return pill ? pill->text() : QString();
}

// Batch cards are made only for the batches on screen: show the tab tall enough for all.
void open(CommissaryPrepTabView& view) {
    // The size must be set before the layout runs, because it decides which cards get built;
    // relayoutNow() lets a test look at the cards straight away.
    view.resize(900, 2400);
    view.show();
    view.list()->relayoutNow();
}

// The texts of one label in each card of a strip that is built (those in view), in order.
QStringList stripTexts(const KitListView* strip, const char* name) {
    // A card without such a label adds nothing and one with two adds two, so a position in the
    // result matches a card's position only when every card has exactly one.
    QStringList texts;
    for (const QWidget* card : strip->cards())
        texts << labelTexts(card, name);
    return texts;
}

// Asks whether a widget of that object name exists below root, whatever its type; a hidden one
// counts as present.
bool has(const QWidget* root, const char* name) {
    return root->findChild<QWidget*>(QString::fromUtf8(name)) != nullptr;
}

} // namespace

// Each row of the table gives a dashboard and the controls it should bring. The row's view is
// checked for those controls by object name, then the ones found are clicked and the callbacks
// counted, so both the presence and the wiring of a button are tested.
TEST(CommissaryPrepTab, SectionsByPermission) {
    struct Case {
        const char* what;
        std::optional<CommissaryDashboardData> data;
        bool withRules;
        // The flag deletes covers the delete buttons of templates and of rules; the one for rules
        // also needs withRules, as there is no rule card otherwise.
        bool rule, fridge, batchButton, templateButton, deletes, cancel;
    };
    // Gives every row a template and a completed batch, and a rule where asked, so a missing
    // button comes from the permissions or the missing rule and not from an empty list. The batch
    // is completed because cancelled and pending ones have no cancel button even with prep. The
    // dashboard is taken by value, which leaves the table untouched.
    const auto filled = [](CommissaryDashboardData d, bool rules) {
        if (rules)
            d.conversionRules = {rule(1)};
        d.prepTemplates = {prepTemplate(1, std::nullopt)};
        d.recentPrepBatches = {batch(7, "completed")};
        return d;
    };
    // Items management alone brings the rule and template buttons but nothing that handles
    // batches. Prep brings everything, except that the fridge button also needs a rule. The
    // dispatch row is read through fromJson with can_prep false and must still match the full prep
    // row.
    const Case cases[] = {
        {"items management without prep", dashboard({"items_manage"}, false), true, true, false,
         false, true, true, false},
        {"prep with rules", dashboard({}, true), true, true, true, true, true, true, true},
        {"prep without rules", dashboard({}, true), false, true, false, true, true, true, true},
        {"dispatch counts as prep",
         CommissaryDashboardData::fromJson(
             {{"user", {{"commissary_actions", Json::array({"dispatch"})}, {"can_prep", false}}}}),
         true, true, true, true, true, true, true},
        {"neither", dashboard({"procure"}, false), true, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<CommissaryDashboardData> data;
        if (c.data)
            data = filled(*c.data, c.withRules);
        // The counter templates counts deletions and newTemplates counts creations. They are
        // declared before the view, so they outlive it and the references held by its callbacks
        // stay valid.
        int rules = 0, templates = 0, fridge = 0, batches = 0, newTemplates = 0, cancels = 0;
        CommissaryPrepTabCallbacks callbacks;
        callbacks.onNewRule = [&] { ++rules; };
        callbacks.onDeleteTemplate = [&](const CommissaryPrepTemplate&) { ++templates; };
        callbacks.onStoreInFridge = [&] { ++fridge; };
        callbacks.onNewPrepBatch = [&] { ++batches; };
        callbacks.onNewTemplate = [&] { ++newTemplates; };
        callbacks.onCancelBatch = [&](const CommissaryPrepBatch&) { ++cancels; };
        CommissaryPrepTabView view(data, callbacks);
        // Must come before the checks: the cancel button sits on a batch card, and those are built
        // only for batches on screen.
        open(view);
        EXPECT_EQ(has(&view, "PrepNewRule"), c.rule);
        EXPECT_EQ(has(&view, "PrepStoreInFridge"), c.fridge);
        EXPECT_EQ(has(&view, "PrepNewBatch"), c.batchButton);
        EXPECT_EQ(has(&view, "PrepNewTemplate"), c.templateButton);
        EXPECT_EQ(has(&view, "PrepTemplateDelete"), c.deletes);
        EXPECT_EQ(has(&view, "PrepRuleDelete"), c.deletes && c.withRules);
        EXPECT_EQ(has(&view, "PrepBatchCancel"), c.cancel);
        // Each button reaches its own callback.
        if (auto* b = view.findChild<KitButton*>("PrepNewRule"))
            b->click();
        if (auto* b = view.findChild<KitButton*>("PrepStoreInFridge"))
            b->click();
        if (auto* b = view.findChild<KitButton*>("PrepNewBatch"))
            b->click();
        if (auto* b = view.findChild<KitButton*>("PrepNewTemplate"))
            b->click();
        if (auto* b = view.findChild<GlassIconButton*>("PrepTemplateDelete"))
            b->click();
        if (auto* b = view.findChild<GlassIconButton*>("PrepBatchCancel"))
            b->click();
        // A flag turned into a number is the expected count: 1 when the button was there and its
        // click arrived once, 0 when it was absent. A click that reached the wrong callback would
        // upset two counters.
        EXPECT_EQ(rules, int(c.rule));
        EXPECT_EQ(fridge, int(c.fridge));
        EXPECT_EQ(batches, int(c.batchButton));
        EXPECT_EQ(newTemplates, int(c.templateButton));
        EXPECT_EQ(templates, int(c.deletes));
        EXPECT_EQ(cancels, int(c.cancel));
    }
}

// The view is never shown or laid out here, so what is checked must already exist after
// construction. With no dashboard the sections that need permission are absent, and the batch
// heading counts 0.
TEST(CommissaryPrepTab, NoDashboardShowsOnlyTheEmptyBatchList) {
    CommissaryPrepTabView view(std::nullopt, {});
    EXPECT_FALSE(has(&view, "PrepCustodyAlerts"));
    EXPECT_FALSE(has(&view, "PrepNewRule"));
    EXPECT_FALSE(has(&view, "PrepNewTemplate"));
    EXPECT_FALSE(has(&view, "PrepRules"));
    EXPECT_FALSE(has(&view, "PrepTemplates"));
    EXPECT_EQ(labelTexts(&view, "PrepBatchesHeading"),
              QStringList{"وجبات التجهيز الأخيرة (\u20660\u2069)"});
    // Stops here if the widget is absent, because the next check follows the pointer without
    // testing it.
    ASSERT_TRUE(has(&view, "PrepBatchesEmpty"));
    EXPECT_TRUE(view.findChild<QWidget*>("PrepBatchesEmpty")
                    ->findChild<QLabel*>()
                    ->text()
                    .endsWith("لا توجد وجبات تحضير وتجهيز مسجلة بعد."));
}

// Six alerts go in: the title must say 6, while the lines stop after MF-4 and keep the order of
// the list.
TEST(CommissaryPrepTab, CustodyAlertsCountAllAndListFour) {
    CommissaryDashboardData d = dashboard({}, true);
    for (int i = 1; i <= 6; ++i)
        d.custodyAlerts.append({QStringLiteral("MF-%1").arg(i), QStringLiteral("علي"),
                                QStringLiteral("نقص %1 كغ").arg(i)});
    CommissaryPrepTabView view(d, {});
    EXPECT_EQ(labelTexts(&view, "PrepCustodyTitle"),
              QStringList{"تنبيهات عُهدة الثلاجة والهدر (\u20666\u2069)"});
    EXPECT_EQ(labelTexts(&view, "PrepCustodyLine"),
              (QStringList{"• [\u2066MF-1\u2069] \u2068علي\u2069: نقص 1 كغ",
                           "• [\u2066MF-2\u2069] \u2068علي\u2069: نقص 2 كغ",
                           "• [\u2066MF-3\u2069] \u2068علي\u2069: نقص 3 كغ",
                           "• [\u2066MF-4\u2069] \u2068علي\u2069: نقص 4 كغ"}));
}

TEST(CommissaryPrepTab, RuleAndTemplateCards) {
    CommissaryDashboardData d = dashboard({}, true);
    CommissaryConversionRule branded = rule(1, "carton");
    branded.rawBrandName = QStringLiteral("الكفيل");
    // The brand is set to an empty string on purpose, beside rule 3 whose brand is not touched;
    // neither may show a brand line.
    CommissaryConversionRule blankBrand = rule(2, "piece");
    blankBrand.rawBrandName = QString();
    // Rule 3 stands first to show that cards follow the order of the list and not the ids: the
    // ratios below come as kg, carton, piece.
    d.conversionRules = {rule(3, "kg"), branded, blankBrand};
    d.prepTemplates = {prepTemplate(1, 85.4), prepTemplate(2, std::nullopt)};
    CommissaryPrepTabView view(d, {});
    // Set before the layout runs, as the positions checked further down count from the right edge.
    view.setLayoutDirection(Qt::RightToLeft);
    open(view);
    EXPECT_EQ(labelTexts(&view, "PrepRulesHeading"),
              QStringList{"معادلات التحويل المعتمدة للتوريد الآلي (\u20663\u2069)"});
    ASSERT_TRUE(view.ruleStrip());
    // The prepared item is named first and the raw one after the arrow. value(0) gives an empty
    // string when no card was built, so the check fails without reading past the end.
    EXPECT_EQ(stripTexts(view.ruleStrip(), "PrepRuleName").value(0), "دجاج مسحب ← صدر دجاج");
    EXPECT_EQ(stripTexts(view.ruleStrip(), "PrepRuleRatio"),
              (QStringList{"\u20661\u2069 كغ خام = \u20660.86\u2069 كغ مجهّز",
                           "\u20661\u2069 كارتون خام = \u20660.86\u2069 كغ مجهّز",
                           "\u20661\u2069 قطعة خام = \u20660.86\u2069 كغ مجهّز"}));
    // Only the visible brand lines count: a reused card hides the line it does not need.
    QStringList brands;
    for (const QWidget* card : view.ruleStrip()->cards())
        for (const QLabel* label : card->findChildren<QLabel*>("PrepRuleBrand"))
            if (!label->isHidden())
                brands << label->text().remove(QChar(0x200F));
    EXPECT_EQ(brands, QStringList{"شركة: \u2068الكفيل\u2069"});
    EXPECT_EQ(labelTexts(&view, "PrepTemplatesHeading"),
              QStringList{"قوالب التحضير الافتراضية (\u20662\u2069)"});
    ASSERT_TRUE(view.templateStrip());
    // The minimum of 85.4 is shown as a whole 85%, and the template without one loses that part
    // together with its separator.
    EXPECT_EQ(stripTexts(view.templateStrip(), "PrepTemplateDetail"),
              (QStringList{"\u20663\u2069 بنود · تصافي ≥ \u206685%\u2069", "\u20663\u2069 بنود"}));
    // The strips keep their sizes: cards 255 by 92 and 220 by 84, 8 apart, from the right.
    const QList<QWidget*> rules = view.ruleStrip()->cards();
    ASSERT_EQ(rules.size(), 3);
    EXPECT_EQ(rules[0]->size(), QSize(255, 92));
    // QRect::right() is the last pixel inside, x + width - 1, hence the extra 1. In a viewport W
    // wide, card 0 starts at W - 255 and card 1 ends at W - 264, which leaves 255 to 264 apart,
    // less 1: a gap of 8.
    EXPECT_EQ(rules[0]->x() - rules[1]->geometry().right() - 1, 8);
    EXPECT_EQ(rules[0]->geometry().right(), view.ruleStrip()->viewport()->width() - 1);
    const QList<QWidget*> templates = view.templateStrip()->cards();
    ASSERT_EQ(templates.size(), 2);
    EXPECT_EQ(templates[0]->size(), QSize(220, 84));
    EXPECT_EQ(templates[0]->x() - templates[1]->geometry().right() - 1, 8);
}

// A store with a thousand rules and templates: cards only for those in view; the last ones,
// scrolled to, show their own records and delete their own records.
TEST(CommissaryPrepTab, ManyRulesAndTemplatesMakeCardsOnlyForThoseInView) {
    CommissaryDashboardData d = dashboard({}, true);
    for (int i = 1; i <= 1000; ++i) {
        CommissaryConversionRule r = rule(i);
        r.rawItemName = QStringLiteral("خام %1").arg(i);
        // The last rule alone has a brand, so its line shows that a card scrolled to carries the
        // data of its own record.
        if (i == 1000)
            r.rawBrandName = QStringLiteral("الكفيل");
        d.conversionRules.append(r);
        CommissaryPrepTemplate t = prepTemplate(i, std::nullopt);
        t.name = QStringLiteral("قالب %1").arg(i);
        d.prepTemplates.append(t);
    }
    QList<qint64> deletedRules, deletedTemplates;
    CommissaryPrepTabCallbacks callbacks;
    callbacks.onDeleteRule = [&](const CommissaryConversionRule& r) { deletedRules << r.id; };
    callbacks.onDeleteTemplate = [&](const CommissaryPrepTemplate& t) { deletedTemplates << t.id; };
    CommissaryPrepTabView view(d, callbacks);
    open(view);
    EXPECT_EQ(labelTexts(&view, "PrepRulesHeading"),
              QStringList{"معادلات التحويل المعتمدة للتوريد الآلي (\u20661000\u2069)"});
    // 900 points of strip and the overscan either side hold a handful of cards.
    for (KitListView* strip : {view.ruleStrip(), view.templateStrip()}) {
        ASSERT_TRUE(strip);
        EXPECT_GT(strip->cards().size(), 2);
        EXPECT_LT(strip->cards().size(), 12);
        // Counts the GlassCard widgets anywhere below the strip, listed in cards() or not, so it
        // also limits cards that are kept but not in view.
        EXPECT_LT(strip->findChildren<GlassCard*>().size(), 16);
    }
    EXPECT_EQ(stripTexts(view.ruleStrip(), "PrepRuleName").value(0), "دجاج مسحب ← خام 1");

    for (KitListView* strip : {view.ruleStrip(), view.templateStrip()}) {
        // Rows count from 0, so 999 is the thousandth record. The layout must run before
        // cardForRow() is asked, since a row out of view need not have a card.
        strip->scrollToRow(999);
        strip->relayoutNow();
        EXPECT_LT(strip->cards().size(), 12);
    }
    QWidget* lastRule = view.ruleStrip()->cardForRow(999);
    ASSERT_TRUE(lastRule);
    EXPECT_EQ(labelTexts(lastRule, "PrepRuleName"), QStringList{"دجاج مسحب ← خام 1000"});
    EXPECT_EQ(labelTexts(lastRule, "PrepRuleBrand"), QStringList{"شركة: \u2068الكفيل\u2069"});
    lastRule->findChild<GlassIconButton*>("PrepRuleDelete")->click();
    QWidget* lastTemplate = view.templateStrip()->cardForRow(999);
    ASSERT_TRUE(lastTemplate);
    EXPECT_EQ(labelTexts(lastTemplate, "PrepTemplateName"), QStringList{"قالب 1000"});
    lastTemplate->findChild<GlassIconButton*>("PrepTemplateDelete")->click();
    // Exactly one id in each list: the click reached its callback once, with the record of the row
    // scrolled to and not that of a row the card may have shown before.
    EXPECT_EQ(deletedRules, QList<qint64>{1000});
    EXPECT_EQ(deletedTemplates, QList<qint64>{1000});
}

// Four batches cover the variants of a card: cancelled, completed with everything filled in and an
// alert, pending with a yield, and completed with only a cost. The cards are expected in the order
// of the list.
TEST(CommissaryPrepTab, BatchCards) {
    CommissaryDashboardData d = dashboard({}, true);
    CommissaryPrepBatch cancelled = batch(1, "cancelled");
    CommissaryPrepBatch alerted = batch(2, "completed");
    alerted.yieldPct = 92;
    alerted.yieldAlert = true;
    alerted.templateName = QStringLiteral("كنتاكي");
    alerted.wasteWeightKg = 1.155;
    alerted.totalInputCost = 546000;
    // The second input has no weight in kg, so its line ends after "0.5 kg", while the first adds
    // the weight in brackets.
    alerted.inputs = {
        {QStringLiteral("صدر دجاج"), QStringLiteral("primary"), QStringLiteral("kg"), 10, 10.0},
        {QStringLiteral("صوص"), QStringLiteral("secondary"), QStringLiteral("kg"), 0.5,
         std::nullopt}};
    // The second output has neither a weight nor a unit cost; a cost of 0 leaves the price off its
    // line instead of showing a zero.
    alerted.outputs = {{QStringLiteral("دجاج مسحب"), QStringLiteral("kg"), 9.35, 9.35, 5840},
                       {QStringLiteral("عظام"), QStringLiteral("kg"), 0.5, std::nullopt, 0}};
    CommissaryPrepBatch plain = batch(3, "pending");
    // The same yield as the alerted batch but without the alert, so the different pill colours
    // checked below can only come from yieldAlert and not from the percentage.
    plain.yieldPct = 92;
    CommissaryPrepBatch costOnly = batch(4, "completed");
    costOnly.totalInputCost = 1200;
    d.recentPrepBatches = {cancelled, alerted, plain, costOnly};
    CommissaryPrepTabView view(d, {});
    const KaveloraTheme& theme = themeFor(&view);

    open(view);
    const QList<QWidget*> cards = view.batchCards();
    ASSERT_EQ(cards.size(), 4);
    // An empty yield stands for a card without that pill, and a null footer for one without a
    // footer label.
    struct Expect {
        const char* status;
        const char* yield;
        bool cancel;
        const char* footer;
    };
    // Pending shares its status text with completed but has no cancel button, so the button
    // follows the status itself and not the text shown. In the footer the waste of 1.155 is
    // rounded to 1.16, and a batch with no waste set shows the cost alone.
    const Expect expected[] = {
        {"ملغاة", "", false, nullptr},
        {"معتمدة", "\u206692.0%\u2069 تصافي", true,
         "الهدر: \u20661.16\u2069 كغ · الكلفة: \u2066546000\u2069 د.ع"},
        {"معتمدة", "\u206692.0%\u2069 تصافي", false, nullptr},
        {"معتمدة", "", true, "الكلفة: \u20661200\u2069 د.ع"},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pillText(cards[i], "PrepBatchStatus"), expected[i].status);
        EXPECT_EQ(pillText(cards[i], "PrepBatchYield"), expected[i].yield);
        EXPECT_EQ(has(cards[i], "PrepBatchCancel"), expected[i].cancel);
        const QStringList footer = labelTexts(cards[i], "PrepBatchFooter");
        EXPECT_EQ(footer, expected[i].footer ? QStringList{expected[i].footer} : QStringList{});
    }
    EXPECT_EQ(cards[0]->findChild<StatusPill*>("PrepBatchStatus")->color(), theme.error);
    EXPECT_EQ(cards[1]->findChild<StatusPill*>("PrepBatchStatus")->color(),
              QColor::fromRgba(0xFF388E3C));
    // The yield is in the error colour only on an alert.
    EXPECT_EQ(cards[1]->findChild<StatusPill*>("PrepBatchYield")->color(), theme.error);
    EXPECT_NE(cards[2]->findChild<StatusPill*>("PrepBatchYield")->color(), theme.error);
    EXPECT_EQ(cards[1]->findChild<GlassIconButton*>("PrepBatchCancel")->toolTip(), "إلغاء الوجبة");

    EXPECT_EQ(
        labelTexts(cards[1], "PrepBatchSubtitle"),
        QStringList{"\u2068المطبخ المركزي\u2069 · \u2068كرار\u2069 · قالب: \u2068كنتاكي\u2069"});
    // Without a template name the subtitle ends after the person, with no separator left over.
    EXPECT_EQ(labelTexts(cards[0], "PrepBatchSubtitle"),
              QStringList{"\u2068المطبخ المركزي\u2069 · \u2068كرار\u2069"});
    EXPECT_EQ(labelTexts(cards[1], "PrepBatchInput"),
              (QStringList{"• [أساسي] \u2068صدر دجاج\u2069: \u206810 kg\u2069 (\u206610\u2069 كغ)",
                           "• [ثانوي] \u2068صوص\u2069: \u20680.5 kg\u2069"}));
    EXPECT_EQ(labelTexts(cards[1], "PrepBatchOutput"),
              (QStringList{"• \u2068دجاج مسحب\u2069: \u20689.35 kg\u2069 (\u20669.35\u2069 كغ) · "
                           "\u20665840\u2069 د.ع/\u2068kg\u2069",
                           "• \u2068عظام\u2069: \u20680.5 kg\u2069"}));
}

// Many batches: cards only for those on screen; the last one, scrolled to, is its own batch
// with its own cancel button.
TEST(CommissaryPrepTab, ManyBatchesMakeCardsOnlyForThoseOnScreen) {
    CommissaryDashboardData d = dashboard({}, true);
    // Batch 300 alone is completed, so a cancel button on the last card cannot be left over from
    // one of the cancelled batches.
    for (int i = 1; i <= 300; ++i)
        d.recentPrepBatches.append(batch(i, i == 300 ? "completed" : "cancelled"));
    CommissaryPrepTabView view(d, {});
    // Not open(), whose height of 2400 is meant to fit every card: the window has to be too short
    // for the list here.
    view.resize(900, 900);
    view.show();
    view.list()->relayoutNow();
    EXPECT_EQ(labelTexts(&view, "PrepBatchesHeading"),
              QStringList{"وجبات التجهيز الأخيرة (\u2066300\u2069)"});
    EXPECT_GT(view.batchCards().size(), 0);
    EXPECT_LT(view.batchCards().size(), 40);

    // Row 299 is the three hundredth batch. The scroll and the new layout must both come before
    // the cards are read again, as the earlier set belongs to the top of the list.
    view.list()->scrollToRow(299);
    view.list()->relayoutNow();
    const QList<QWidget*> cards = view.batchCards();
    ASSERT_FALSE(cards.isEmpty());
    EXPECT_LT(cards.size(), 40);
    EXPECT_EQ(labelTexts(cards.last(), "PrepBatchNumber"), QStringList{"PB-300"});
    EXPECT_TRUE(has(cards.last(), "PrepBatchCancel"));
}
