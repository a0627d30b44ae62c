// The team manual punch dialog: business-time fills, the on-duty switch, the body, the checks,
// the save and its failure, and how it closes.
#include "attendance/team/team_attendance_card.h"
#include "attendance/team/team_manual_punch_dialog.h"
#include "auth/mobile_auth_failure.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kit_button.h"
#include "design_system/kit_motion.h"
#include "design_system/kit_text_area.h"
#include "design_system/kit_text_field.h"
#include "design_system/time_picker.h"
#include "l10n/app_tr.h"
#include "scoped_time_zone.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Lets the zero-time timers started so far run (a queued dialog answer is one): a marker timer
// started now fires after them.
void runPendingZeroTimers() {
    // This ASSERT only returns from the helper when it fails. The calling test goes on, marked as
    // failed.
    bool fired = false;
    QTimer::singleShot(0, [&fired] { fired = true; });
    ASSERT_TRUE(waitUntil([&] { return fired; }));
}

// Every test gets a fresh fixture, so saved and failNext start empty. Dialogs are opened over
// context, and their saves land in saved instead of reaching a server.
class ManualPunchTest : public ::testing::Test {
protected:
    // Owns context too, because the layout makes it a child of the window. TearDown's reset
    // therefore ends both.
    std::unique_ptr<QWidget> window;
    QWidget* context = nullptr;
    // One body per save attempt in call order, failed attempts included, so its size counts
    // attempts and not successes.
    std::vector<Json> saved;
    // What the next save does: nothing (it succeeds) or this failure.
    std::optional<MobileAuthFailure> failNext;

    // English is set before any dialog is opened because the tests compare literal English
    // captions and errors.
    void SetUp() override {
        KitMotion::setReducedMotion(true);
        setAppLanguage(QStringLiteral("en"));
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        context = new QWidget;
        column->addWidget(context);
        window->resize(700, 800);
        window->show();
    }
    // Picker answers, language and reduced motion are process-wide, so whatever a test leaves set
    // would reach the next one. An answer that no picker took, as at the end of the time picker
    // test, is dropped here.
    void TearDown() override {
        TimePicker::clearNextAnswers();
        window.reset();
        setAppLanguage(QStringLiteral("ar"));
        KitMotion::setReducedMotion(std::nullopt);
    }

    // A shift with no recorded or planned times and no shift or schedule id. Tests add the ones
    // they need, and without them a dialog starts at 09:00 to 17:00 and off duty.
    static TeamAttendanceShift baseShift() {
        TeamAttendanceShift s;
        s.userId = 15;
        s.userName = QStringLiteral("Sara");
        s.branchId = 2;
        s.branchName = QStringLiteral("Airport");
        s.workDate = QStringLiteral("2025-01-31");
        return s;
    }
    TeamManualPunchOptions optionsFor(const TeamAttendanceShift& shift) {
        TeamManualPunchOptions o;
        o.shift = shift;
        // The callback captures the fixture by pointer, so the fixture must outlive any save a
        // dialog starts.
        o.onSave = [this](Json body) -> QCoro::Task<> {
            // Recorded before the failure check, so that a refused save still shows up in saved.
            saved.push_back(body);
            if (failNext) {
                // The failure is copied out first because reset() destroys the stored one.
                // Clearing it before the throw makes it hit a single save, and the next attempt
                // succeeds unless a test sets failNext again.
                const MobileAuthFailure failure = *failNext;
                failNext.reset();
                throw failure;
            }
            // Having co_return makes this lambda a coroutine, so the throw above is kept in the
            // task and comes out where the task is awaited, not at the call itself.
            co_return;
        };
        return o;
    }
    // Opens the dialog and keeps its answer.
    TeamManualPunchDialog* open(const TeamAttendanceShift& shift,
                                std::shared_ptr<std::optional<std::optional<bool>>> answer = {}) {
        // The outer optional tells whether the dialog has answered at all, the inner one what it
        // said: true, false, or none for a dismissal. The callback holds its own share of the
        // pointer, so it can still write after the test's copy is gone.
        return TeamManualPunchDialog::open(context, optionsFor(shift),
                                           [answer](std::optional<bool> a) {
                                               if (answer)
                                                   *answer = a;
                                           });
    }
};

} // namespace

TEST_F(ManualPunchTest, BusinessTimeOfRecordedTimes) {
    // Text without an offset is read in the machine's zone, so the zone has to be fixed for the
    // fourth case to have one right result.
    const ScopedTimeZone utc("UTC");
    // Business time is three hours ahead of UTC and only the time of day is kept: 22:30Z becomes
    // 01:30 of the next day, with the date dropped. An offset in the text is honoured, blanks
    // around it are ignored, and text that is not a full date and time gives none.
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {QStringLiteral("2025-01-31T06:05:00Z"), QStringLiteral("09:05")},
        {QStringLiteral("2025-01-31T22:30:00Z"), QStringLiteral("01:30")},
        {QStringLiteral("2025-01-31T09:05:00+03:00"), QStringLiteral("09:05")},
        {QStringLiteral("2025-01-31T06:05:00"), QStringLiteral("09:05")}, // local time, UTC here
        {QStringLiteral("  2025-01-31T06:05:00.123Z  "), QStringLiteral("09:05")},
        {QStringLiteral("09:00"), std::nullopt},
        {QStringLiteral("yesterday"), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [text, hhmm] : cases) {
        SCOPED_TRACE(text.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(toBaghdadHhMm(text), hhmm);
    }
    // The same instant on a machine three hours ahead reads the same.
    const ScopedTimeZone baghdad("<+03>-3");
    // POSIX zone strings count westwards, so "<+03>-3" is three hours ahead of UTC. Local 09:05 is
    // then 06:05 UTC, which is 09:05 again in business time.
    EXPECT_EQ(toBaghdadHhMm(QStringLiteral("2025-01-31T09:05:00")), QStringLiteral("09:05"));
}

TEST_F(ManualPunchTest, InitialFillsInBusinessTimeWhileTheCardShowsLocalTime) {
    const ScopedTimeZone utc("UTC");
    struct Case {
        const char* what;
        std::optional<QString> in, out, starts, ends;
        QString inText, outText;
        bool onDuty;
        const char* title;
        const char* reason;
    };
    // A recorded time wins over a planned one: 06:05Z fills 09:05 although the plan says 05:00Z,
    // which is 08:00. With neither, 09:00 and 17:00 stand in. An unreadable check-in still counts
    // as recorded, so it gives the edit title and 09:00 rather than the planned 08:00. On duty
    // needs a check-in and no check-out.
    const Case cases[] = {
        {"a recorded check-in", QStringLiteral("2025-01-31T06:05:00Z"), std::nullopt,
         QStringLiteral("2025-01-31T05:00:00Z"), std::nullopt, QStringLiteral("09:05"),
         QStringLiteral("17:00"), true, "Edit Employee Attendance", "تعديل وقت الحضور من الإدارة"},
        {"the planned times", std::nullopt, std::nullopt, QStringLiteral("2025-01-31T05:00:00Z"),
         QStringLiteral("2025-01-31T13:30:00Z"), QStringLiteral("08:00"), QStringLiteral("16:30"),
         false, "Manual Attendance Entry", "تسجيل حضور يدوي معتمد من الإدارة"},
        {"nothing at all", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         QStringLiteral("09:00"), QStringLiteral("17:00"), false, "Manual Attendance Entry",
         "تسجيل حضور يدوي معتمد من الإدارة"},
        {"an unreadable check-in does not fall back", QStringLiteral("soon"),
         QStringLiteral("2025-01-31T22:30:00Z"), QStringLiteral("2025-01-31T05:00:00Z"),
         std::nullopt, QStringLiteral("09:00"), QStringLiteral("01:30"), false,
         "Edit Employee Attendance", "تعديل وقت الحضور من الإدارة"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TeamAttendanceShift s = baseShift();
        s.clockIn = c.in;
        s.clockOut = c.out;
        s.startsAt = c.starts;
        s.endsAt = c.ends;
        TeamManualPunchDialog* dialog = open(s);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->clockInField()->text(), c.inText);
        EXPECT_EQ(dialog->clockOutField()->text(), c.outText);
        EXPECT_EQ(dialog->stillOnDuty(), c.onDuty);
        EXPECT_EQ(dialog->titleText(), QString::fromLatin1(c.title));
        // The Arabic reasons are UTF-8 in the table. Reading them as Latin-1, as is done for the
        // ASCII titles, would turn each byte into a character of its own.
        EXPECT_EQ(dialog->reasonField()->toPlainText(), QString::fromUtf8(c.reason));
        // The Arabic default stands at the right in every language.
        const auto* area = qobject_cast<KitTextArea*>(dialog->reasonField()->parentWidget());
        // The cast gives null if the editor's direct parent is not the text area, and the checks
        // below would then dereference it.
        ASSERT_TRUE(area);
        EXPECT_EQ(area->textSide(), Qt::AlignRight);
        EXPECT_FALSE(area->labelWidget()->isHidden());
        EXPECT_FALSE(area->labelWidget()->text().isEmpty());
        // The expected text holds invisible direction marks: U+200E at the front, and U+2066 to
        // U+2069 around the date, which keep its digits and dashes in left-to-right order inside
        // Arabic text.
        EXPECT_EQ(dialog->subtitleText(),
                  QStringLiteral("\u200ESara · Airport · \u20662025-01-31\u2069"));
        // Closes this case's dialog and lets queued events run before the next case opens another
        // over the same widget.
        dialog->close();
        deliverPostedEvents();
    }

    TeamAttendanceShift s = baseShift();
    s.clockIn = QStringLiteral("2025-01-31T06:05:00Z");
    const TeamAttendanceCard card(s, {}, false, {});
    // The machine is still on UTC here, so the card shows 06:05 while the dialog shows 09:05 for
    // the same check-in.
    EXPECT_EQ(card.inCell()->value(), QStringLiteral("06:05 AM"));
    TeamManualPunchDialog* dialog = open(s);
    EXPECT_EQ(dialog->clockInField()->text(), QStringLiteral("09:05"));
    EXPECT_EQ(dialog->clockInField()->caption(), QStringLiteral("09:05 AM"));
}

TEST_F(ManualPunchTest, OnDutySendsNoClockOutUntilSwitchedOff) {
    TeamAttendanceShift s = baseShift();
    s.clockIn = QStringLiteral("2025-01-31T06:05:00Z");
    s.shiftId = 40;
    s.scheduleId = 41;
    TeamManualPunchDialog* dialog = open(s);
    EXPECT_TRUE(dialog->stillOnDuty());
    EXPECT_FALSE(dialog->clockOutField()->isEnabled());
    EXPECT_EQ(dialog->clockOutField()->caption(), QStringLiteral("On duty"));
    dialog->submit();
    ASSERT_TRUE(waitUntil([&] { return !saved.empty(); }));
    // Comparing the whole text checks the member order as well, and that clock_out is left out
    // entirely instead of being sent as null.
    EXPECT_EQ(json::dump(saved.back()),
              QStringLiteral(R"({"user_id":15,"date":"2025-01-31","branch_id":2,"shift_id":40,)"
                             R"("schedule_id":41,"clock_in":"09:05",)"
                             R"("reason":"تعديل وقت الحضور من الإدارة"})"));

    TeamManualPunchDialog* again = open(s);
    // The switch starts on for this shift, so one click turns it off. The clock-out field then
    // shows its default of 17:00 and becomes part of the checks and the body.
    again->onDutySwitch()->click();
    EXPECT_FALSE(again->stillOnDuty());
    EXPECT_TRUE(again->clockOutField()->isEnabled());
    EXPECT_EQ(again->clockOutField()->caption(), QStringLiteral("05:00 PM"));
    again->clockOutField()->setText(QStringLiteral("bad"));
    again->submit();
    // Read straight after submit() with no wait, so the checks must have run before submit()
    // returns.
    EXPECT_EQ(again->errorText(), QStringLiteral("Invalid clock-out time.")) << "validated";
    again->clockOutField()->setText(QStringLiteral("18:15"));
    again->reasonField()->setPlainText(QStringLiteral("  abcde  "));
    again->submit();
    ASSERT_TRUE(waitUntil([&] { return saved.size() == 2; }));
    EXPECT_EQ(saved.back()["clock_out"], "18:15");
    EXPECT_EQ(saved.back()["reason"], "abcde");
    // Collected in the order the body holds them: clock_out belongs between clock_in and reason.
    std::vector<std::string> keys;
    for (const auto& [key, value] : saved.back().items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"user_id", "date", "branch_id", "shift_id",
                                              "schedule_id", "clock_in", "clock_out", "reason"}));
}

TEST_F(ManualPunchTest, ChecksBeforeSaving) {
    struct Case {
        const char* in;
        const char* reason;
        const char* error; // empty: saved
    };
    // The hour may have one digit but the minutes need two, and "109:05" shows that the whole text
    // must match, not just its end. The reason is measured after trimming: "   abcd   " has ten
    // characters but counts as four, one short of the minimum.
    const Case cases[] = {
        {"9:05", "Late bus", ""},
        {"09:05", "abcd", "Reason must be at least 5 characters."},
        {"09:05", "   abcd   ", "Reason must be at least 5 characters."},
        {"9h05", "Late bus", "Invalid clock-in time."},
        {"109:05", "Late bus", "Invalid clock-in time."},
        {"09:5", "Late bus", "Invalid clock-in time."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.in) + " / " + c.reason);
        // The fixture lives through the whole loop, so bodies from an earlier case would spoil the
        // checks on emptiness and size.
        saved.clear();
        auto answer = std::make_shared<std::optional<std::optional<bool>>>();
        TeamManualPunchDialog* dialog = open(baseShift(), answer);
        dialog->clockInField()->setText(QString::fromLatin1(c.in));
        dialog->reasonField()->setPlainText(QString::fromLatin1(c.reason));
        dialog->saveButton()->click();
        if (*c.error) {
            EXPECT_EQ(dialog->errorText(), QString::fromLatin1(c.error));
            EXPECT_FALSE(dialog->isSaving());
            // A save that was wrongly queued gets its chance to run here, before the test claims
            // that nothing was saved.
            deliverPostedEvents();
            EXPECT_TRUE(saved.empty());
            EXPECT_FALSE(answer->has_value());
            dialog->close();
        } else {
            ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
            EXPECT_EQ(**answer, std::optional<bool>(true));
            ASSERT_EQ(saved.size(), 1u);
            // The time is sent as typed, without a leading zero being added.
            EXPECT_EQ(saved[0]["clock_in"], "9:05");
            EXPECT_EQ(saved[0]["clock_out"], "17:00");
        }
        deliverPostedEvents();
    }
}

TEST_F(ManualPunchTest, FailedSaveKeepsTheDialogWithTheFailuresText) {
    failNext = MobileAuthFailure(422, QStringLiteral("Clock-in is after clock-out"));
    auto answer = std::make_shared<std::optional<std::optional<bool>>>();
    TeamManualPunchDialog* dialog = open(baseShift(), answer);
    dialog->reasonField()->setPlainText(QStringLiteral("Forgot the card"));
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isSaving(); }));
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Clock-in is after clock-out"));
    EXPECT_FALSE(dialog->isClosing());
    EXPECT_FALSE(answer->has_value());
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    EXPECT_TRUE(dialog->cancelButton()->isEnabled());
    EXPECT_EQ(dialog->reasonField()->toPlainText(), QStringLiteral("Forgot the card"));

    // With no server message to show, the dialog falls back to the failure's own text, which
    // carries the status code.
    failNext = MobileAuthFailure(500, std::nullopt);
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isSaving(); }));
    EXPECT_EQ(dialog->errorText(), QStringLiteral("MobileAuthFailure(500)"));
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
    EXPECT_EQ(**answer, std::optional<bool>(true));
    // The two refused attempts and the one that succeeded, since each body is recorded before its
    // failure is thrown.
    EXPECT_EQ(saved.size(), 3u);
}

TEST_F(ManualPunchTest, CancelAndCloseGiveFalseAndADismissalNone) {
    // The "escape" case calls dismiss() directly and sends no key event.
    for (const char* how : {"cancel", "close", "escape"}) {
        SCOPED_TRACE(how);
        auto answer = std::make_shared<std::optional<std::optional<bool>>>();
        TeamManualPunchDialog* dialog = open(baseShift(), answer);
        if (std::string(how) == "cancel")
            dialog->cancelButton()->click();
        else if (std::string(how) == "close")
            static_cast<QAbstractButton*>(dialog->closeButton())->click();
        else
            dialog->dismiss();
        // Waits on the outer optional, because a dismissal's answer is itself none and could not
        // otherwise be told from no answer yet.
        ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
        EXPECT_EQ(**answer,
                  std::string(how) == "escape" ? std::nullopt : std::optional<bool>(false));
        EXPECT_TRUE(saved.empty());
        deliverPostedEvents();
    }
}

TEST_F(ManualPunchTest, TimePickerStartsFromTheFieldAndFillsIt) {
    TeamManualPunchDialog* dialog = open(baseShift());
    dialog->clockInField()->setText(QStringLiteral("07:40"));
    // The answer must be in place before the click that opens the picker. It differs from the
    // field's 07:40, so the starting time and the result can be checked apart.
    TimePicker::setNextAnswer(QTime(6, 5));
    QTest::mouseClick(dialog->clockInField()->field()->lineEdit(), Qt::LeftButton);
    ASSERT_TRUE(
        waitUntil([&] { return dialog->clockInField()->text() == QStringLiteral("06:05"); }));
    ASSERT_TRUE(TimePicker::lastOptions());
    EXPECT_EQ(TimePicker::lastOptions()->initial, QTime(7, 40));
    EXPECT_EQ(dialog->clockInField()->caption(), QStringLiteral("06:05 AM"));

    // An unreadable field starts the picker at 09:00; a dismissed picker changes nothing.
    dialog->clockOutField()->setText(QStringLiteral("x"));
    // A none answer stands for a dismissed picker.
    TimePicker::setNextAnswer(std::nullopt);
    QTest::mouseClick(dialog->clockOutField()->field()->lineEdit(), Qt::LeftButton);
    deliverPostedEvents();
    // The field is expected to stay as it is, so there is no change to wait for. Running the
    // queued timers gives a wrong answer time to arrive before the check.
    runPendingZeroTimers();
    EXPECT_EQ(TimePicker::lastOptions()->initial, QTime(9, 0));
    EXPECT_EQ(dialog->clockOutField()->text(), QStringLiteral("x"));

    // While on duty the clock-out field asks nothing.
    dialog->setStillOnDuty(true);
    // If the click did open a picker, this answer would turn the field into 20:00, so an unchanged
    // "x" shows that none was asked.
    TimePicker::setNextAnswer(QTime(20, 0));
    QTest::mouseClick(dialog->clockOutField()->field()->lineEdit(), Qt::LeftButton);
    deliverPostedEvents();
    runPendingZeroTimers();
    EXPECT_EQ(dialog->clockOutField()->text(), QStringLiteral("x"));
}
