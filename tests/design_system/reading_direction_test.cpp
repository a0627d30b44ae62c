// Numbers, phones, dates, times and Latin words inside Arabic and Urdu lines: the real
// widgets paint their lines (through their style, direction and fonts) and every character's
// place on the painted line is read back. The characters of a run, taken from left to right,
// must spell the run as a reader expects to see it; a line's parts must come in the order of
// the language shown.
#include "approvals/approval_attendance_card.h"
#include "approvals/approval_profile_card.h"
#include "attendance/team/team_attendance_card.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/reading_alignment.h"
#include "design_system/status_pill.h"
#include "employee/account_requests_card.h"
#include "employee/account_view.h"
#include "employee/employee_overview.h"
#include "employee/shift_card.h"
#include "l10n/app_tr.h"
#include "onboarding/store_application_review_card.h"
#include "staff/staff_requests_tab.h"
#include "staff/staff_schedule_models.h"
#include "staff/staff_schedules_management_tab.h"
#include "station/station_clock_card.h"
#include "station/station_header_card.h"
#include "support/glyph_order.h"
#include "support/ui_wait.h"
#include "updates/release_publish_form.h"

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

QString shownText(const QWidget* widget) {
    if (const auto* pill = qobject_cast<const StatusPill*>(widget))
        return pill->text();
    return paintedText(widget);
}

void setShownText(QWidget* widget, const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(text);
    else if (auto* pill = qobject_cast<StatusPill*>(widget))
        pill->setText(text);
}

// Wide enough for every line on one line, laid out as on the screen.
void showWide(const std::unique_ptr<QWidget>& owner) {
    owner->resize(1600, 900);
    owner->show();
    deliverPostedEvents();
}

struct Case {
    const char* name;
    const char* language;
    // Builds the screen piece and returns the widget that shows the line.
    std::function<QWidget*(std::unique_ptr<QWidget>&)> build;
    const char* run;   // as it stands in the text
    const char* looks; // its characters from left to right, without spaces
};

template <typename T> T* keep(std::unique_ptr<QWidget>& owner, T* widget) {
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
    const auto item = ApprovalAttendanceItem::fromJson(Json{{"id", 1},
                                                            {"kind", "location"},
                                                            {"user_name", "Sara"},
                                                            {"shift_id", 4},
                                                            {"work_date", "2026-12-18"},
                                                            {"branch_name", "Karrada"}});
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
    auto* form = keep(
        owner, new ReleasePublishForm(
                   ReleasePlatform::windows, QStringLiteral("Windows"), std::nullopt,
                   [](QString) -> QCoro::Task<bool> { co_return false; },
                   [](QString, UploadProgress) -> QCoro::Task<QString> { co_return QString(); }));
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
        showWide(owner);
        const QString text = shownText(widget);
        const QString run = QString::fromUtf8(c.run);
        // As the widget paints it, and laid out in the screen's direction, which a longer
        // joined line takes.
        EXPECT_EQ(paintedOrder(widget, text, run).toStdString(), c.looks)
            << "as painted: " << text.toStdString();
        EXPECT_EQ(visualOrder(text, run, widget->font(), widget->layoutDirection()).toStdString(),
                  c.looks)
            << "in the screen's direction: " << text.toStdString();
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
        // Bare, the button paints "(exe.)".
        {"installer button", "ar", installerButton, "(.exe)", "(.exe)"},
        {"installer button", "ur", installerButton, "(.exe)", "(.exe)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in " + c.language);
        useLanguage(QString::fromLatin1(c.language));
        std::unique_ptr<QWidget> owner;
        QWidget* widget = c.build(owner);
        ASSERT_TRUE(widget);
        showWide(owner);
        const QString text = shownText(widget);
        const QString bare = withoutIsolates(text);
        const QString run = QString::fromUtf8(c.run);
        EXPECT_EQ(paintedOrder(widget, text, run).toStdString(), c.looks) << text.toStdString();
        setShownText(widget, bare);
        deliverPostedEvents();
        EXPECT_NE(paintedOrder(widget, bare, withoutIsolates(run)).toStdString(), c.looks)
            << "reads right even without the isolates: " << bare.toStdString();
    }
}

QWidget* shiftDate(std::unique_ptr<QWidget>& owner) {
    EmployeeShift shift;
    shift.branch_name = QStringLiteral("Main");
    shift.work_date = QStringLiteral("2026-12-19");
    shift.starts_at = QStringLiteral("08:00");
    shift.ends_at = QStringLiteral("16:00");
    const bool arabic = appLanguage() == QLatin1String("ar");
    return keep(owner, new ShiftCard(shift, arabic))->dateLabel();
}

QWidget* teamDetail(std::unique_ptr<QWidget>& owner, const char* job, const char* branch) {
    TeamAttendanceShift s;
    s.userId = 15;
    s.userName = QStringLiteral("Sara");
    s.jobTitle = QString::fromUtf8(job);
    s.branchName = QString::fromUtf8(branch);
    s.workDate = QStringLiteral("2026-12-18");
    auto* card = keep(owner, new TeamAttendanceCard(s, {}, false, {}));
    return card->findChild<QLabel*>(QStringLiteral("TeamCardDetail"));
}

QWidget* stationClock(std::unique_ptr<QWidget>& owner, const char* time) {
    const bool arabic = appLanguage() == QLatin1String("ar");
    return keep(owner, new StationClockCard(QString::fromUtf8(time), QStringLiteral("7/3/2025"), 15,
                                            arabic, false))
        ->timeLabel();
}

QWidget* applicationLine(std::unique_ptr<QWidget>& owner, const char* objectName, const char* store,
                         const char* province, const char* address) {
    const Json application = {{"id", 3},           {"kind", "restaurant"},   {"store_name", store},
                              {"name", "Sara"},    {"email", "sara@x.test"}, {"province", province},
                              {"address", address}};
    auto* card = keep(owner, new StoreApplicationReviewCard(application, false, {}));
    return card->findChild<QLabel*>(QString::fromLatin1(objectName));
}

// The schedule card's line under the name: the branch, the definition's number, the job.
QWidget* scheduleWhere(std::unique_ptr<QWidget>& owner) {
    StaffScheduleDefinition d;
    d.id = 12;
    d.user_name = QStringLiteral("Sara");
    d.branch_name = QStringLiteral("الفرع الرئيسي");
    d.job_title = QStringLiteral("كاشير");
    auto* card = keep(owner, new ScheduleCard(d, false, {}, false, {}));
    for (QLabel* label : card->findChildren<QLabel*>())
        if (label->text().contains(d.branch_name) && label->text().contains(QLatin1Char('#')))
            return label;
    return nullptr;
}

// A line takes the direction of the language shown, not of its first run: its parts, met in
// the language's reading direction on the painted line, come in the order they are written.
TEST_F(ReadingDirection, LinesReadInTheLanguagesDirection) {
    struct Line {
        const char* name;
        const char* language;
        std::function<QWidget*(std::unique_ptr<QWidget>&)> build;
        QStringList parts; // in reading order
    };
    const auto chef = [](std::unique_ptr<QWidget>& o) { return teamDetail(o, "Chef", "Airport"); };
    const auto cook = [](std::unique_ptr<QWidget>& o) { return teamDetail(o, "طباخ", "المطار"); };
    const Line lines[] = {
        // The date line opens with the date in isolates: without the language's mark the
        // label laid it out left to right, the range read first in Arabic.
        {"shift date line", "ar", shiftDate, {"2026-12-19", "08:00 ص – 04:00 م"}},
        {"shift date line", "ur", shiftDate, {"2026-12-19", "08:00 AM – 04:00 PM"}},
        {"shift date line", "en", shiftDate, {"2026-12-19", "08:00 AM – 04:00 PM"}},
        {"team card detail with Latin names", "ar", chef, {"Chef", "Airport"}},
        {"team card detail with Latin names", "ur", chef, {"Chef", "Airport"}},
        // In English an Arabic first name made the whole line right to left.
        {"team card detail with Arabic names", "en", cook, {"طباخ", "المطار"}},
        // An Arabic store name leaves the English title left to right, the name first.
        {"store application title",
         "en",
         [](std::unique_ptr<QWidget>& o) {
             return applicationLine(o, "ReviewCardTitle", "مطعم دجلة", "Baghdad", "Karrada");
         },
         {"مطعم دجلة", "Restaurant"}},
        // Two isolated names and nothing else: the line took no direction from the language.
        {"store application place",
         "ar",
         [](std::unique_ptr<QWidget>& o) {
             return applicationLine(o, "ReviewCardPlace", "Tigris", "Baghdad", "Karrada");
         },
         {"Baghdad", "Karrada"}},
        {"store application place",
         "en",
         [](std::unique_ptr<QWidget>& o) {
             return applicationLine(o, "ReviewCardPlace", "Tigris", "بغداد", "الكرادة");
         },
         {"بغداد", "الكرادة"}},
        {"schedule card branch line", "en", scheduleWhere, {"الفرع الرئيسي", "#12", "كاشير"}},
        {"schedule card branch line", "ar", scheduleWhere, {"الفرع الرئيسي", "#12", "كاشير"}},
        // The clock's time reads as every time of the app: the digits first, then the mark.
        {"station clock",
         "ar",
         [](std::unique_ptr<QWidget>& o) { return stationClock(o, "4:42:44 م"); },
         {"4:42:44", "م"}},
        {"station clock",
         "ur",
         [](std::unique_ptr<QWidget>& o) { return stationClock(o, "4:05:00 شام"); },
         {"4:05:00", "شام"}},
        {"station clock",
         "en",
         [](std::unique_ptr<QWidget>& o) { return stationClock(o, "4:05:00 PM"); },
         {"4:05:00", "PM"}},
    };
    for (const Line& line : lines) {
        SCOPED_TRACE(std::string(line.name) + " in " + line.language);
        const QString language = QString::fromLatin1(line.language);
        useLanguage(language);
        std::unique_ptr<QWidget> owner;
        QWidget* widget = line.build(owner);
        ASSERT_TRUE(widget);
        showWide(owner);
        EXPECT_EQ(paintedReadingOrder(widget, line.parts, layoutDirectionForLanguage(language))
                      .toStdString(),
                  line.parts.join(QStringLiteral(" | ")).toStdString())
            << shownText(widget).toStdString();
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
    // In a left-to-right line only a name with right-to-left letters needs the isolate.
    EXPECT_EQ(isolatedRun(QStringLiteral("Tea")), QStringLiteral("Tea"));
    EXPECT_EQ(isolatedRun(QStringLiteral("شاي")), QStringLiteral("\u2068شاي\u2069"));
    EXPECT_EQ(isolatedRun(QStringLiteral("1 kg"), Qt::RightToLeft),
              QStringLiteral("\u20681 kg\u2069"));
    EXPECT_EQ(withLeftToRightPart(QStringLiteral("رفع (.exe)"), QStringLiteral("(.exe)"),
                                  Qt::RightToLeft),
              QStringLiteral("رفع \u2066(.exe)\u2069"));
    EXPECT_EQ(withLeftToRightPart(QStringLiteral("Upload (.exe)"), QStringLiteral("(.exe)"),
                                  Qt::LeftToRight),
              QStringLiteral("Upload (.exe)"));
    // A joined line keeps an empty part (a line may open with its separator), carries one
    // mark of its direction however often it is marked, and an empty line stays empty.
    EXPECT_EQ(joinedLine({QString(), QStringLiteral("Shift #0")}, Qt::LeftToRight),
              QStringLiteral("\u200E · Shift #0"));
    const QString marked = joinedLine({QStringLiteral("أ"), QStringLiteral("ب")}, Qt::RightToLeft);
    EXPECT_EQ(marked, QStringLiteral("\u200Fأ · ب"));
    EXPECT_EQ(inReadingDirection(marked, Qt::RightToLeft), marked);
    EXPECT_EQ(joinedLine({QString()}, Qt::RightToLeft), QString());
    EXPECT_EQ(rightToLeftRun(QString()), QString());
}

} // namespace
