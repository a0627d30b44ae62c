// The commissary's drop-downs and chips as they are painted on the real screen, in every
// language of the app (the commissary itself is Arabic in all of them): a closed box and its
// open list read an entry in one order, the box's text stands at its reading start, and a
// chip's label with its count reads as one right-to-left run.
#include "commissary/commissary_screen.h"
#include "commissary/daily_audit_tab_view.h"
#include "commissary/items_manager_modal.h"
#include "commissary/new_dispatch_modal.h"
#include "commissary_test_support.h"
#include "design_system/choice_chip.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_dropdown.h"
#include "l10n/app_tr.h"
#include "platform/preferences.h"
#include "support/demo_commissary_routes.h"
#include "support/demo_employee_routes.h"
#include "support/fake_service.h"
#include "support/glyph_order.h"
#include "support/kept_look.h"
#include "support/ui_wait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString kCafe = QStringLiteral("Kavlora Demo Café");

class CommissaryPaintedChoices : public ::testing::Test {
public:
    KeptApplicationLook kept_;
    FakeService service;
    std::unique_ptr<CommissaryScreen> screen;

    void SetUp() override {
        installCommissaryDemo(service, demoOnlyAccount("demo-officer-token", 14,
                                                       "كرار مسؤول العهدة", "commissary_officer"));
    }
    void TearDown() override {
        screen.reset();
        setAppLanguage(QStringLiteral("ar"));
        kept_.restore();
    }

    // The demo commissary in `language`, as the app shows it after a language change.
    void open(const QString& language) {
        screen.reset();
        setAppLanguage(language);
        applyKaveloraTheme(qApp, ThemeMode::Light, language);
        QGuiApplication::setLayoutDirection(layoutDirectionForLanguage(language));
        MobileSession session;
        session.token = QStringLiteral("demo-officer-token");
        session.userId = 14;
        session.cafeId = 1;
        screen = std::make_unique<CommissaryScreen>(session, service.origin(), false,
                                                    Preferences::open(QString()));
        screen->resize(1000, 800);
        screen->show();
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }, std::chrono::seconds(30)));
    }

    QComboBox* auditLocation() {
        screen->selectTab(2);
        deliverPostedEvents();
        return screen->auditTab() ? screen->auditTab()->locationBox()->comboBox() : nullptr;
    }
    NewDispatchModal* dispatchSheet() {
        screen->showNewDispatchSheet();
        deliverPostedEvents();
        return commissaryTest::topSheet<NewDispatchModal>(screen.get());
    }
    QComboBox* dispatchDestination() {
        NewDispatchModal* sheet = dispatchSheet();
        return sheet ? sheet->findChild<QComboBox*>(QStringLiteral("NewDispatchDestination"))
                     : nullptr;
    }
};

// The leftmost and rightmost place where `widget` painted a character of `text`, or -1s.
std::pair<qreal, qreal> paintedExtent(QWidget* widget, const QString& text) {
    qreal low = 1e9;
    qreal high = -1;
    for (const qreal place : paintedPlaces(paintedRuns(widget), text)) {
        if (place < 0)
            continue;
        low = std::min(low, place);
        high = std::max(high, place);
    }
    return high < 0 ? std::pair<qreal, qreal>{-1, -1} : std::pair{low, high};
}

// A store's branch, "Kavlora Demo Café • فرع الكرادة": the open list painted it the other way
// round from the closed box, and in an English app the box drew its Arabic text against its
// arrow at the left end.
TEST_F(CommissaryPaintedChoices, ABoxAndItsListReadAnEntryInOneOrderFromItsReadingStart) {
    struct Box {
        const char* name;
        std::function<QComboBox*(CommissaryPaintedChoices&)> find;
    };
    const Box boxes[] = {
        {"count location", [](CommissaryPaintedChoices& t) { return t.auditLocation(); }},
        {"dispatch destination",
         [](CommissaryPaintedChoices& t) { return t.dispatchDestination(); }},
    };
    for (const char* language : {"ar", "en", "ur"}) {
        for (const Box& b : boxes) {
            SCOPED_TRACE(std::string(b.name) + " in " + language);
            open(QString::fromLatin1(language));
            QComboBox* box = b.find(*this);
            ASSERT_TRUE(box);
            int at = -1;
            for (int i = 0; i < box->count() && at < 0; ++i)
                if (box->itemText(i).startsWith(kCafe))
                    at = i;
            ASSERT_GE(at, 0) << "no branch of the store";
            box->setCurrentIndex(at);
            deliverPostedEvents();
            const QString entry = box->itemText(at);
            const QString branch = entry.mid(entry.indexOf(QStringLiteral(" • ")) + 3);
            const QStringList parts = {kCafe, branch};
            const std::string expected = parts.join(QStringLiteral(" | ")).toStdString();

            EXPECT_EQ(paintedReadingOrder(box, parts, Qt::RightToLeft).toStdString(), expected)
                << "closed box: " << entry.toStdString();
            // At its reading start, the right, away from the arrow at the left.
            const auto [left, right] = paintedExtent(box, entry);
            ASSERT_GE(left, 0);
            EXPECT_LT(box->width() - right, left)
                << "from " << left << " to " << right << " in " << box->width();

            box->showPopup();
            deliverPostedEvents();
            QWidget* list = box->view()->viewport();
            EXPECT_EQ(paintedReadingOrder(list, entry, parts, Qt::RightToLeft).toStdString(),
                      expected)
                << "open list: " << entry.toStdString();
            box->hidePopup();
            deliverPostedEvents();
        }
    }
}

// "الكل (20)" was painted "(20) الكل" in an English app.
TEST_F(CommissaryPaintedChoices, AChipReadsItsLabelAndCountAsOneRightToLeftRun) {
    struct Chip {
        const char* name;
        std::function<QAbstractButton*(CommissaryPaintedChoices&)> find;
    };
    const Chip chips[] = {
        {"count filter",
         [](CommissaryPaintedChoices& t) -> QAbstractButton* {
             t.screen->selectTab(2);
             deliverPostedEvents();
             return t.screen->auditTab()->findChild<QAbstractButton*>(
                 QStringLiteral("AuditFilter_all"));
         }},
        {"dispatch filter",
         [](CommissaryPaintedChoices& t) -> QAbstractButton* {
             NewDispatchModal* sheet = t.dispatchSheet();
             return sheet ? sheet->categoryChip(QStringLiteral("all")) : nullptr;
         }},
        {"items manager filter",
         [](CommissaryPaintedChoices& t) -> QAbstractButton* {
             t.screen->showItemsManagerModal();
             deliverPostedEvents();
             auto* manager = commissaryTest::topSheet<ItemsManagerModal>(t.screen.get());
             return manager
                        ? qobject_cast<QAbstractButton*>(manager->filterChip(QStringLiteral("all")))
                        : nullptr;
         }},
    };
    for (const char* language : {"en", "ar"}) {
        for (const Chip& c : chips) {
            SCOPED_TRACE(std::string(c.name) + " in " + language);
            open(QString::fromLatin1(language));
            QAbstractButton* chip = c.find(*this);
            ASSERT_TRUE(chip);
            const QString text = chip->text();
            const qsizetype open = text.indexOf(QLatin1Char('('));
            ASSERT_GT(open, 0) << text.toStdString();
            // The count as it stands, its marks left out: "(20)".
            QString count = text.mid(open);
            count.remove(QChar(0x2066)).remove(QChar(0x2069));
            const QStringList parts = {QStringLiteral("الكل"), count};
            EXPECT_EQ(paintedReadingOrder(chip, parts, Qt::RightToLeft).toStdString(),
                      parts.join(QStringLiteral(" | ")).toStdString())
                << text.toStdString();
        }
    }
}

} // namespace
