// Numbers, signs, units and Latin names inside the commissary's Arabic lines and buttons: the
// real cards and sheets paint them, and the characters of a run, taken from left to right by
// where the widget painted them, must spell the run as a reader expects to see it.
#include "commissary/commissary_records.h"
#include "commissary/daily_audit_tab_view.h"
#include "commissary/new_dispatch_modal.h"
#include "commissary/new_procurement_modal.h"
#include "commissary/quantity_stepper.h"
#include "design_system/kavelora_theme.h"
#include "l10n/app_tr.h"
#include "support/glyph_order.h"
#include "support/ui_wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGlyphRun>
#include <QLabel>
#include <QTextLayout>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

CommissaryItem item(qint64 id, const char* name, const char* base, const char* purchase) {
    CommissaryItem i;
    i.id = id;
    i.name = QString::fromUtf8(name);
    i.category = QStringLiteral("food_raw");
    i.baseUnit = QString::fromUtf8(base);
    i.purchaseUnit = QString::fromUtf8(purchase);
    i.conversionFactor = 24;
    i.costPerPurchaseUnit = 1000;
    i.stocks = {{"1", 3}};
    i.baseStocks = {{"1", 72}};
    return i;
}

QList<CommissaryLocation> locations() {
    CommissaryLocation kitchen;
    kitchen.id = 1;
    kitchen.name = QStringLiteral("المطبخ المركزي");
    kitchen.type = QStringLiteral("commissary");
    CommissaryLocation branch;
    branch.id = 2;
    branch.name = QStringLiteral("فرع المنصور");
    branch.type = QStringLiteral("branch");
    return {kitchen, branch};
}

DailyAuditTabView* audit(std::unique_ptr<QWidget>& owner, double book) {
    CommissaryDashboardData d;
    d.locations = locations();
    d.items = {item(11, "صدر دجاج", "kg", "carton")};
    d.items[0].baseStocks = {{"1", book}};
    auto* view = new DailyAuditTabView(d, {});
    owner.reset(view);
    view->resize(700, 900);
    view->show();
    deliverPostedEvents();
    return view;
}

// Item 11 holds 10 kg at the kitchen; the count given to it makes the card's status line.
QWidget* auditStatus(std::unique_ptr<QWidget>& owner, double counted) {
    DailyAuditTabView* view = audit(owner, 10);
    view->setCounted(11, counted);
    return view->card(11)->statusLabel();
}

// A book stock below zero: the count starts at it, in the count's box.
QWidget* negativeCount(std::unique_ptr<QWidget>& owner) {
    DailyAuditTabView* view = audit(owner, -80);
    deliverPostedEvents();
    return view->card(11)->countStepper()->valueButton();
}

NewProcurementModal* procurement(std::unique_ptr<QWidget>& owner) {
    auto* sheet =
        new NewProcurementModal(locations(), {item(5, "دجاج", "piece", "carton")}, [](Json) {});
    owner.reset(sheet);
    sheet->resize(760, 900);
    sheet->show();
    deliverPostedEvents();
    return sheet;
}

NewDispatchModal* dispatch(std::unique_ptr<QWidget>& owner) {
    CommissaryItem prepared = item(10, "دجاج مسحب", "kg", "carton");
    prepared.category = QStringLiteral("prepared_food");
    auto* sheet = new NewDispatchModal(locations(), {prepared}, {}, [](Json) {});
    owner.reset(sheet);
    sheet->resize(760, 900);
    sheet->show();
    deliverPostedEvents();
    return sheet;
}

// A raw item whose Latin name ends in digits, drawn from on every prepared piece.
QWidget* dispatchRawLine(std::unique_ptr<QWidget>& owner) {
    CommissaryItem prepared = item(10, "دجاج مسحب", "kg", "carton");
    prepared.category = QStringLiteral("prepared_food");
    CommissaryConversionRule rule;
    rule.id = 70;
    rule.rawItemName = QStringLiteral("Pepsi 330");
    rule.rawQty = 1;
    rule.rawUnitMode = QStringLiteral("kg");
    rule.preparedItemId = 10;
    rule.preparedQty = 4;
    auto* sheet = new NewDispatchModal(locations(), {prepared}, {rule}, [](Json) {});
    owner.reset(sheet);
    sheet->resize(760, 900);
    sheet->show();
    deliverPostedEvents();
    sheet->setQuantity(10, 6);
    return sheet->rawLine(10);
}

struct Case {
    const char* name;
    // Builds the screen piece and returns the label or button that shows the line.
    std::function<QWidget*(std::unique_ptr<QWidget>&)> build;
    const char* run;   // as it stands in the text
    const char* looks; // its characters from left to right, without spaces
    // Painted without its marks the run turns around: the case guards a real fault.
    bool turnsBare = false;
};

QString withoutMarks(QString text) {
    for (const QChar mark : {QChar(0x2066), QChar(0x2068), QChar(0x2069), QChar(0x200F)})
        text.remove(mark);
    return text;
}

class CommissaryReadingDirection : public ::testing::Test {
protected:
    void TearDown() override { useLanguage(QStringLiteral("ar")); }
    // As the app does on a language change: its fonts, its texts, its direction.
    static void useLanguage(const QString& language) {
        setAppLanguage(language);
        applyKaveloraTheme(qApp, ThemeMode::Light, language);
        QGuiApplication::setLayoutDirection(layoutDirectionForLanguage(language));
    }
};

// The commissary is Arabic whatever the app's language; Urdu only brings its own fonts.
TEST_F(CommissaryReadingDirection, SignsUnitsAndNamesKeepTheirPlace) {
    const Case cases[] = {
        // Without the marks the sign lands after the digits ("0.5-").
        {"audit shortage", [](auto& o) { return auditStatus(o, 9.5); }, "-0.5 kg", "-0.5kg"},
        {"audit surplus", [](auto& o) { return auditStatus(o, 12); }, "+2.0 kg", "+2.0kg"},
        // A Latin unit after an Arabic word would otherwise stand before its number.
        {"procurement expected stock",
         [](auto& o) {
             NewProcurementModal* sheet = procurement(o);
             sheet->setQuantity(5, 2);
             return static_cast<QWidget*>(sheet->expectedStock(5));
         },
         "120 piece", "120piece"},
        // The name keeps its digits and the amount stays apart from it, to its left.
        {"dispatch raw line", dispatchRawLine, "Pepsi 330: 1.5", "1.5:Pepsi330"},
        // Buttons draw their label in the application's direction, whatever their own.
        {"dispatch quick add 10",
         [](auto& o) { return static_cast<QWidget*>(dispatch(o)->addButton(10, 10)); }, "+10",
         "+10", true},
        {"dispatch quick add 20",
         [](auto& o) { return static_cast<QWidget*>(dispatch(o)->addButton(10, 20)); }, "+20",
         "+20", true},
        {"procurement quick add",
         [](auto& o) {
             NewProcurementModal* sheet = procurement(o);
             sheet->setQuantity(5, 2);
             return static_cast<QWidget*>(sheet->quickAdd(5, 0));
         },
         "+5 carton", "+5carton"},
        // The count's box under a book line of "-80 kg" showed "80-".
        {"negative count", negativeCount, "-80", "-80", true},
        {"negative book stock",
         [](std::unique_ptr<QWidget>& o) {
             auto* view = audit(o, -80);
             return static_cast<QWidget*>(
                 view->card(11)->findChild<QLabel*>(QStringLiteral("AuditItemBook")));
         },
         "-80 kg", "-80kg"},
    };
    for (const char* language : {"ar", "ur"}) {
        useLanguage(QString::fromLatin1(language));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in " + language);
            std::unique_ptr<QWidget> owner;
            QWidget* widget = c.build(owner);
            ASSERT_TRUE(widget);
            const QString text = paintedText(widget);
            const QString run = QString::fromUtf8(c.run);
            const auto span = runSpan(text, run);
            ASSERT_GE(span.first, 0) << text.toStdString();
            // As the widget paints it, and laid out in the sheet's direction.
            EXPECT_EQ(paintedOrder(widget, text, run).toStdString(), c.looks)
                << "as painted: " << text.toStdString();
            EXPECT_EQ(
                glyphOrder(text, span, widget->font(), widget->layoutDirection()).toStdString(),
                c.looks)
                << "in the sheet's direction: " << text.toStdString();
            if (!c.turnsBare)
                continue;
            const QString bare = withoutMarks(text);
            if (auto* label = qobject_cast<QLabel*>(widget))
                label->setText(bare);
            else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                button->setText(bare);
            EXPECT_NE(paintedOrder(widget, bare, run).toStdString(), c.looks)
                << "reads right even without the marks: " << bare.toStdString();
        }
    }
}

} // namespace
