// The header line of an attendance request on the two screens that show it, the attendance
// reviews and the approvals center, as the card paints it: its parts come in the order of the
// language shown whatever the language of the kind label the service sends, and a date or a
// shift number reads as one left-to-right run.
#include "app/page_navigator.h"
#include "approvals/approval_attendance_card.h"
#include "approvals/approvals_list_view.h"
#include "approvals/approvals_screen.h"
#include "approvals/attendance_review_card.h"
#include "approvals/attendance_reviews_screen.h"
#include "design_system/choice_chip.h"
#include "design_system/kavelora_theme.h"
#include "l10n/app_tr.h"
#include "support/fake_service.h"
#include "support/glyph_order.h"
#include "support/kept_look.h"
#include "support/ui_wait.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

const std::string kReviews = "/api/v1/admin/approvals/attendance-reviews";
const std::string kApprovals = "/api/v1/admin/approvals";

enum class Screen { reviews, center };

class AttendanceLineDirection : public ::testing::Test {
protected:
    KeptApplicationLook kept_;
    FakeService service;
    PageNavigator navigator;
    Json item;

    void SetUp() override {
        service.on("GET", kReviews, [this](const RecordedRequest&) {
            return FakeResponse::json(200, {{"attendance_requests", Json::array({item})},
                                            {"counts", {{"pending_attendance", 1}}},
                                            {"has_more", false}});
        });
        service.on("GET", kApprovals, [this](const RecordedRequest&) {
            return FakeResponse::json(
                200,
                {{"devices", Json::array()},
                 {"profile_requests", Json::array()},
                 {"attendance_requests", Json::array({item})},
                 {"counts",
                  {{"pending_devices", 0}, {"pending_profiles", 0}, {"pending_attendance", 1}}}});
        });
    }
    // The theme these tests paint with goes again afterwards: the other tests of the screens
    // run without it.
    void TearDown() override {
        setAppLanguage(QStringLiteral("ar"));
        kept_.restore();
    }
    void openNavigator() {
        navigator.setHome(new QLabel(QStringLiteral("home")));
        navigator.resize(1200, 900);
        navigator.show();
    }

    // As the app does on a language change: its texts, its fonts, its direction.
    static void useLanguage(const QString& language) {
        setAppLanguage(language);
        applyKaveloraTheme(qApp, ThemeMode::Light, language);
        QGuiApplication::setLayoutDirection(layoutDirectionForLanguage(language));
    }

    // The header of the one request's card on the screen, opened in the current language.
    QLabel* header(Screen which) {
        MobileSession session;
        session.token = QStringLiteral("manager-token");
        session.origin = service.origin();
        ApprovalAttendanceCard* card = nullptr;
        if (which == Screen::reviews) {
            auto* screen = new AttendanceReviewsScreen(session, service.origin());
            navigator.push(screen);
            if (!waitUntil([&] { return !screen->isLoading(); }) || screen->cards().size() != 1)
                return nullptr;
            card = screen->cards().first()->card();
        } else {
            auto* screen = new ApprovalsScreen(session, service.origin(), nullptr, {});
            navigator.push(screen);
            if (!waitUntil([&] { return !screen->isLoading() && !screen->isBusy(); }))
                return nullptr;
            screen->sectionChip(2)->click();
            const QList<ApprovalAttendanceCard*> cards = screen->listView()->attendanceCards();
            if (cards.size() != 1)
                return nullptr;
            card = cards.first();
        }
        deliverPostedEvents();
        return card->findChild<QLabel*>(QStringLiteral("ApprovalCardHeader"));
    }
};

TEST_F(AttendanceLineDirection, TheHeaderReadsInTheLanguageShownWhateverTheKindLabel) {
    struct Case {
        const char* name;
        const char* language;
        Json item;
        QStringList parts; // in reading order
        const char* run;   // one run of the line
        const char* looks; // its characters from left to right, without spaces
    };
    const Json shiftSwap = {{"id", 9},
                            {"user_name", "Sara"},
                            {"kind", "shift_swap"},
                            {"kind_label", "طلب تبديل وردية"},
                            {"work_date", "2026-12-20"},
                            {"branch_name", "الفرع الرئيسي"}};
    const Json noDate = {{"id", 9}, {"user_name", "Sara"}, {"kind", "location"}, {"shift_id", 41}};
    const Case cases[] = {
        // The Arabic kind label made the English line right to left: the branch read first
        // and the date "20-12-2026".
        {"Arabic kind label",
         "en",
         shiftSwap,
         {"طلب تبديل وردية", "2026-12-20", "الفرع الرئيسي"},
         "2026-12-20",
         "2026-12-20"},
        {"Arabic kind label",
         "ar",
         shiftSwap,
         {"طلب تبديل وردية", "2026-12-20", "الفرع الرئيسي"},
         "2026-12-20",
         "2026-12-20"},
        {"Arabic kind label",
         "ur",
         shiftSwap,
         {"طلب تبديل وردية", "2026-12-20", "الفرع الرئيسي"},
         "2026-12-20",
         "2026-12-20"},
        // The word and its number read as one run; it was painted "#41 Shift".
        {"shift without a date",
         "ur",
         noDate,
         {"حاضری کا جائزہ", "Shift #41"},
         "Shift #41",
         "Shift#41"},
        {"shift without a date",
         "en",
         noDate,
         {"Attendance review", "Shift #41"},
         "Shift #41",
         "Shift#41"},
        {"shift without a date", "ar", noDate, {"مراجعة حضور", "وردية #41"}, "#41", "#41"},
    };
    openNavigator();
    for (const Screen which : {Screen::reviews, Screen::center}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in " + c.language +
                         (which == Screen::reviews ? " on the reviews" : " in the center"));
            const QString language = QString::fromLatin1(c.language);
            useLanguage(language);
            item = c.item;
            QLabel* line = header(which);
            ASSERT_TRUE(line);
            const QString text = line->text();
            EXPECT_EQ(paintedReadingOrder(line, c.parts, layoutDirectionForLanguage(language))
                          .toStdString(),
                      c.parts.join(QStringLiteral(" | ")).toStdString())
                << text.toStdString();
            EXPECT_EQ(paintedOrder(line, text, QString::fromUtf8(c.run)).toStdString(), c.looks)
                << text.toStdString();
            navigator.pop();
        }
    }
}

} // namespace
