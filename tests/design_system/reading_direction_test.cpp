// Numbers, phones, dates, times and Latin words inside Arabic and Urdu lines: the texts come
// from the real widgets, are laid out with the app's fonts the way the widget draws them, and
// every character's place on the line is read back glyph by glyph. The characters of a run,
// taken from left to right, must spell the run as a reader expects to see it.
#include "approvals/approval_attendance_card.h"
#include "approvals/approval_profile_card.h"
#include "attendance/team/team_attendance_card.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/reading_alignment.h"
#include "design_system/status_pill.h"
#include "employee/account_requests_card.h"
#include "employee/account_view.h"
#include "l10n/app_tr.h"
#include "staff/staff_requests_tab.h"
#include "station/station_header_card.h"
#include "updates/release_publish_form.h"
#include "support/glyph_order.h"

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

// A QLabel orders its plain text by the text's first strong letter (isolates skipped); a
// button or a pill by the widget's layout direction.
Qt::LayoutDirection drawnDirection(const QWidget* widget, const QString& text) {
    if (qobject_cast<const QLabel*>(widget))
        return text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    return widget->layoutDirection();
}

QString shownText(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* pill = qobject_cast<const StatusPill*>(widget))
        return pill->text();
    return {};
}

struct Case {
    const char* name;
    const char* language;
    // Builds the screen piece and returns the widget that shows the line.
    std::function<QWidget*(std::unique_ptr<QWidget>&)> build;
    const char* run;    // as it stands in the text
    const char* looks;  // its characters from left to right, without spaces
};

template <typename T>
T* keep(std::unique_ptr<QWidget>& owner, T* widget) {
    owner.reset(widget);
    return widget;
}

QWidget* profilePhone(std::unique_ptr<QWidget>& owner) {
    const auto item = ApprovalProfileItem::fromJson(
        Json{{"id", 1}, {"user_name", "Sara"}, {"phone", "+964 770 555 0142"}});
    auto* card = keep(owner, new ApprovalProfileCard(item, false, {}, {}));
    return card->findChild<QLabel*>(QStringLiteral("ApprovalProfilePhone"));
}

QWidget* attendanceHeader(std::unique_ptr<QWidget>& owner) {
    const auto item = ApprovalAttendanceItem::fromJson(
        Json{{"id", 1},        {"kind", "location"},       {"user_name", "Sara"},
             {"shift_id", 4},  {"work_date", "2026-12-18"}, {"branch_name", "Karrada"}});
    auto* card = keep(owner, new ApprovalAttendanceCard(item, false, {}, {}));
    return card->findChild<QLabel*>(QStringLiteral("ApprovalCardHeader"));
}

QWidget* teamShift(std::unique_ptr<QWidget>& owner) {
    TeamAttendanceShift s;
    s.userId = 15;
    s.userName = QStringLiteral("Sara");
    s.branchName = QStringLiteral("Airport");
    s.workDate = QStringLiteral("2026-12-18");
    s.startsAt = QStringLiteral("06:00");
    s.endsAt = QStringLiteral("14:00");
    auto* card = keep(owner, new TeamAttendanceCard(s, {}, false, {}));
    return card->findChild<QLabel*>(QStringLiteral("TeamCardShift"));
}

QWidget* requestPhone(std::unique_ptr<QWidget>& owner) {
    const QList<StaffProfileRequestItem> profiles = {
        StaffProfileRequestItem::fromJson({{"id", 1}, {"phone", "0790 000 1200"}})};
    auto* tab = keep(owner, new StaffRequestsTab({}, profiles));
    return tab->card(1, false)->findChild<QLabel*>(QStringLiteral("StaffRequestSubtitle"));
}

QWidget* installerButton(std::unique_ptr<QWidget>& owner) {
    auto* form = keep(owner, new ReleasePublishForm(
                                 ReleasePlatform::windows, QStringLiteral("Windows"), std::nullopt,
                                 [](QString) -> QCoro::Task<bool> { co_return false; },
                                 [](QString, UploadProgress)
                                     -> QCoro::Task<QString> { co_return QString(); }));
    return form->findChild<KitButton*>(QStringLiteral("ReleaseUploadButton"));
}

EmployeeOverview arabicStoreOverview() {
    return EmployeeOverview::fromJson(
        Json{{"store", {{"id", 12}, {"name", "دجلة"}}},
             {"user", {{"id", 7}, {"name", "Sara"}, {"salary", -2500}}},
             {"profile",
              {{"requests",
                Json::array({{{"id", 1}, {"status", "pending"}, {"phone", "0770 123 4567"}}})}}}});
}

QWidget* accountSalary(std::unique_ptr<QWidget>& owner) {
    auto* card = keep(owner, new AccountEmploymentCard(arabicStoreOverview()));
    return card->findChild<QLabel*>(QStringLiteral("AccountSalary"));
}

QWidget* accountStore(std::unique_ptr<QWidget>& owner) {
    auto* card = keep(owner, new AccountEmploymentCard(arabicStoreOverview()));
    return card->findChild<QLabel*>(QStringLiteral("AccountStore"));
}

QWidget* accountRequestPhone(std::unique_ptr<QWidget>& owner) {
    auto* card = keep(owner, new AccountRequestsCard(arabicStoreOverview(), {}));
    return card->findChild<QLabel*>(QStringLiteral("AccountRequestTitle"));
}

QWidget* accuracyBadge(std::unique_ptr<QWidget>& owner) {
    const auto item = ApprovalAttendanceItem::fromJson(Json{{"id", 1}, {"location_accuracy", 7.5}});
    auto* card = keep(owner, new ApprovalAttendanceCard(item, false, {}, {}));
    return card->badges().isEmpty() ? nullptr : card->badges().first();
}

QWidget* stationBranch(std::unique_ptr<QWidget>& owner) {
    return keep(owner, new StationHeaderCard(41, 6, true))->branchLabel();
}

QString withoutIsolates(QString text) {
    return text.remove(QChar(0x2066)).remove(QChar(0x2068)).remove(QChar(0x2069));
}

class ReadingDirection : public ::testing::Test {
protected:
    void TearDown() override {
        setAppLanguage(QStringLiteral("ar"));
        applyKaveloraTheme(qApp, ThemeMode::Light, QStringLiteral("ar"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }
    // As the app does on a language change: its fonts, its texts, its direction.
    static void useLanguage(const QString& language) {
        setAppLanguage(language);
        applyKaveloraTheme(qApp, ThemeMode::Light, language);
        QGuiApplication::setLayoutDirection(layoutDirectionForLanguage(language));
    }
};

TEST_F(ReadingDirection, RunsKeepTheirOrderInsideRightToLeftLines) {
    const Case cases[] = {
        {"profile card phone", "ar", profilePhone, "+964 770 555 0142", "+9647705550142"},
        {"profile card phone", "ur", profilePhone, "+964 770 555 0142", "+9647705550142"},
        {"approval header date", "ar", attendanceHeader, "2026-12-18", "2026-12-18"},
        {"approval header date", "ur", attendanceHeader, "2026-12-18", "2026-12-18"},
        {"approval header branch", "ar", attendanceHeader, "Karrada", "Karrada"},
        {"staff request phone", "ar", requestPhone, "0790 000 1200", "07900001200"},
        {"staff request phone", "ur", requestPhone, "0790 000 1200", "07900001200"},
        // Urdu shows the English marks: the whole range reads left to right.
        {"team shift range", "ur", teamShift, "06:00 AM – 02:00 PM", "06:00AM–02:00PM"},
        // Arabic reads the range right to left, each time in its own digit order: the start
        // at the right.
        {"team shift range", "ar", teamShift, "06:00 ص – 02:00 م", "م02:00–ص06:00"},
        {"installer button", "ar", installerButton, "(.exe)", "(.exe)"},
        {"installer button", "ur", installerButton, "(.exe)", "(.exe)"},
    };
    for (const Case& c : cases) {
        const QString language = QString::fromLatin1(c.language);
        SCOPED_TRACE(std::string(c.name) + " in " + c.language);
        useLanguage(language);
        std::unique_ptr<QWidget> owner;
        QWidget* widget = c.build(owner);
        ASSERT_TRUE(widget);
        const QString text = shownText(widget);
        const QFont font = widget->font();
        // As the widget draws it, and in the screen's direction, which the kit's own drawing
        // (buttons, elided labels) and a longer joined line take.
        for (const Qt::LayoutDirection direction :
             {drawnDirection(widget, text), widget->layoutDirection()}) {
            EXPECT_EQ(visualOrder(text, QString::fromUtf8(c.run), font, direction).toStdString(),
                      c.looks)
                << text.toStdString() << (direction == Qt::RightToLeft ? " rtl" : " ltr");
        }
    }
}

// Lines where the bidi rules visibly turn a run around when it is joined bare: a minus drawn
// after the digits, a "#" after its number, a phone's groups in reverse. Each case must read
// right as shown and wrong once its isolates are taken out, so that it guards a real fault.
TEST_F(ReadingDirection, RunsThatTurnAroundWhenJoinedBare) {
    const Case cases[] = {
        {"negative salary", "ar", accountSalary, "-2,500", "-2,500"},
        {"negative salary", "ur", accountSalary, "-2,500", "-2,500"},
        {"store number after an Arabic name", "ar", accountStore, "#12", "#12"},
        {"station branch number", "ar", stationBranch, "#6", "#6"},
        {"phone in a profile request", "ar", accountRequestPhone, "0770 123 4567", "07701234567"},
        {"phone in a profile request", "ur", accountRequestPhone, "0770 123 4567", "07701234567"},
        // Bare, the digits take the direction of the Latin word before them and the line
        // reads "8 :GPS" from the right.
        {"accuracy after a Latin word", "ar", accuracyBadge, "GPS: \u20668\u2069", "8:GPS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in " + c.language);
        useLanguage(QString::fromLatin1(c.language));
        std::unique_ptr<QWidget> owner;
        QWidget* widget = c.build(owner);
        ASSERT_TRUE(widget);
        const QString text = shownText(widget);
        const QString bare = withoutIsolates(text);
        const QString run = QString::fromUtf8(c.run);
        const QString bareRun = withoutIsolates(run);
        const QFont font = widget->font();
        EXPECT_EQ(visualOrder(text, run, font, drawnDirection(widget, text)).toStdString(), c.looks)
            << text.toStdString();
        EXPECT_NE(visualOrder(bare, bareRun, font, drawnDirection(widget, bare)).toStdString(),
                  c.looks)
            << "reads right even without the isolates: " << bare.toStdString();
    }
}

// The helper itself: isolates only where the line reads right to left, and nothing for an
// empty text, so that a hidden or missing value stays empty.
TEST_F(ReadingDirection, HelperMarksOnlyRightToLeftDisplay) {
    EXPECT_EQ(leftToRightRun(QStringLiteral("0770"), Qt::RightToLeft),
              QStringLiteral("\u20660770\u2069"));
    EXPECT_EQ(leftToRightRun(QStringLiteral("0770"), Qt::LeftToRight), QStringLiteral("0770"));
    EXPECT_EQ(leftToRightRun(QString(), Qt::RightToLeft), QString());
    setAppLanguage(QStringLiteral("ur"));
    EXPECT_EQ(isolatedRun(QStringLiteral("Tea")), QStringLiteral("\u2068Tea\u2069"));
    EXPECT_EQ(isolatedRun(QString()), QString());
    setAppLanguage(QStringLiteral("en"));
    EXPECT_EQ(isolatedRun(QStringLiteral("شاي")), QStringLiteral("شاي"));
    EXPECT_EQ(isolatedRun(QStringLiteral("1 kg"), Qt::RightToLeft),
              QStringLiteral("\u20681 kg\u2069"));
    EXPECT_EQ(withLeftToRightPart(QStringLiteral("رفع (.exe)"), QStringLiteral("(.exe)"),
                                  Qt::RightToLeft),
              QStringLiteral("رفع \u2066(.exe)\u2069"));
    EXPECT_EQ(withLeftToRightPart(QStringLiteral("Upload (.exe)"), QStringLiteral("(.exe)"),
                                  Qt::LeftToRight),
              QStringLiteral("Upload (.exe)"));
}

} // namespace
