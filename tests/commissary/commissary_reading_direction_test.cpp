// Numbers, signs, units and Latin names inside the commissary's Arabic lines: the lines come
// from the real cards and sheets, are laid out with the app's fonts in the direction the
// widget draws them, and the characters of a run, taken from left to right by where their
// glyphs land, must spell the run as a reader expects to see it.
#include "commissary/commissary_records.h"
#include "commissary/daily_audit_tab_view.h"
#include "commissary/new_dispatch_modal.h"
#include "commissary/new_procurement_modal.h"
#include "design_system/kavelora_theme.h"
#include "l10n/app_tr.h"
#include "support/glyph_order.h"
#include "support/ui_wait.h"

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

// Item 11 holds 10 kg at the kitchen; the count given to it makes the card's status line.
QWidget* auditStatus(std::unique_ptr<QWidget>& owner, double counted) {
    CommissaryDashboardData d;
    d.locations = locations();
    d.items = {item(11, "صدر دجاج", "kg", "carton")};
    d.items[0].baseStocks = {{"1", 10}};
    auto* view = new DailyAuditTabView(d, {});
    owner.reset(view);
    view->resize(700, 900);
    view->show();
    view->setCounted(11, counted);
    return view->card(11)->statusLabel();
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
    // Builds the screen piece and returns the label that shows the line.
    std::function<QWidget*(std::unique_ptr<QWidget>&)> build;
    const char* run;   // as it stands in the text
    const char* looks; // its characters from left to right, without spaces
};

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
    };
    for (const char* language : {"ar", "ur"}) {
        useLanguage(QString::fromLatin1(language));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in " + language);
            std::unique_ptr<QWidget> owner;
            QWidget* widget = c.build(owner);
            ASSERT_TRUE(widget);
            auto* label = qobject_cast<QLabel*>(widget);
            ASSERT_TRUE(label);
            const QString text = label->text();
            // A label orders its plain text by the first strong letter (isolates skipped).
            const Qt::LayoutDirection direction =
                text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
            const auto span = runSpan(text, QString::fromUtf8(c.run));
            ASSERT_GE(span.first, 0) << text.toStdString();
            for (const Qt::LayoutDirection d : {direction, widget->layoutDirection()}) {
                EXPECT_EQ(glyphOrder(text, span, widget->font(), d).toStdString(), c.looks)
                    << text.toStdString() << (d == Qt::RightToLeft ? " rtl" : " ltr");
            }
        }
    }
}

} // namespace
