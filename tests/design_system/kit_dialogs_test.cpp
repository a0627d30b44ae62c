/*
 * Drives the kit's dialogs, sheet, pickers and progress overlay with synthetic clicks and keys
 * inside one small window, and checks what they answer. An answer comes back by one of two routes:
 * a callback handed to open(), or a task from ask() that runTask() carries to its result. Answers
 * queued with setNextAnswer() are static state that bypasses the dialog altogether, so the fixture
 * empties those queues after each test. A dialog that has answered is gone only once posted events
 * and deferred deletes have run, which is why settle() comes before the checks that a QPointer
 * became null.
 */
#include "design_system/choice_sheet.h"
#include "design_system/confirm_dialog.h"
#include "design_system/date_picker.h"
#include "design_system/glass_list_tile.h"
#include "design_system/kit_button.h"
#include "design_system/kit_motion.h"
#include "design_system/progress_overlay.h"
#include "design_system/text_input_dialog.h"
#include "design_system/time_picker.h"
#include "kit_test_support.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Dialogs are requested on screen_ but searched for below window_, because they cover the whole
// window and not just the screen that asked.
class KitDialogsTest : public ::testing::Test {
protected:
    // Reduced motion comes first, before any widget exists: settle() only pumps events and gives
    // no time for a transition to play out.
    void SetUp() override {
        KitMotion::setReducedMotion(true);
        kittest::applyTheme(ThemeMode::Light, QStringLiteral("en"));
        window_ = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window_.get());
        screen_ = new QWidget;
        // The layout reparents screen_ to the window, which from then on owns and deletes it.
        column->addWidget(screen_);
        kittest::render(window_.get(), QSize(480, 640));
    }
    // A queued answer that a test left unused would be taken by the next test's dialog, so each
    // queue is emptied here. The window goes before the motion override is lifted, so its widgets
    // are destroyed under the setting they were built with.
    void TearDown() override {
        ConfirmDialog::clearNextAnswers();
        TextInputDialog::clearNextAnswers();
        ChoiceSheet::clearNextAnswers();
        DatePicker::clearNextAnswers();
        TimePicker::clearNextAnswers();
        window_.reset();
        KitMotion::setReducedMotion(std::nullopt);
    }
    // The search is recursive and also finds dialogs that have answered but are not deleted yet.
    // Tests that open another dialog without settling first therefore take last() and do not
    // expect a size of 1.
    template <class T> QList<T*> open() const { return window_->findChildren<T*>(); }
    static void settle() {
        // One round may post events that only the next round delivers, such as a queued callback
        // that closes something, hence several passes.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // Qt holds back deleteLater() until control returns to an event loop, and processEvents()
        // called straight from a test does not count as that. Without this explicit send, closed
        // dialogs would stay alive and the QPointer checks would fail.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::unique_ptr<QWidget> window_;
    // Not owned here, since window_ deletes it as a child. The test that deletes it early sets it
    // back to null.
    QWidget* screen_ = nullptr;
};

// Returns a fresh copy each time, so a test can change fields without touching the others. Being
// destructive, the question opens with its cancel button as the default, which matters to tests
// that press Enter.
ConfirmOptions deleteQuestion() {
    ConfirmOptions o;
    o.title = QStringLiteral("Delete category?");
    o.message = QStringLiteral("Products stay in the menu.");
    o.confirmText = QStringLiteral("Delete");
    o.cancelText = QStringLiteral("Cancel");
    o.destructive = true;
    return o;
}

// Queued answers are taken in the order they were set, one for each ask(): the first call here
// gets true and the second false.
TEST_F(KitDialogsTest, QueuedAnswersNeedNoEventLoopAndShowNothing) {
    ConfirmDialog::setNextAnswer(true);
    ConfirmDialog::setNextAnswer(false);
    QCoro::Task<bool> first = ConfirmDialog::ask(screen_, deleteQuestion());
    ASSERT_TRUE(first.isReady()) << "a queued answer must not wait for an event loop";
    EXPECT_TRUE(runTask(std::move(first)));
    QCoro::Task<bool> second = ConfirmDialog::ask(screen_, deleteQuestion());
    ASSERT_TRUE(second.isReady());
    EXPECT_FALSE(runTask(std::move(second)));
    EXPECT_TRUE(open<ConfirmDialog>().isEmpty());
    // The options are recorded even when a queued answer replaces the dialog, so a caller's
    // wording can be checked without showing anything. The assertion guards the dereference below
    // it.
    ASSERT_TRUE(ConfirmDialog::lastOptions());
    EXPECT_EQ(ConfirmDialog::lastOptions()->title, QStringLiteral("Delete category?"));

    TextInputDialog::setNextAnswer(QStringLiteral("Switching phones"));
    QCoro::Task<std::optional<QString>> reason = TextInputDialog::ask(screen_, {});
    ASSERT_TRUE(reason.isReady());
    EXPECT_EQ(runTask(std::move(reason)),
              std::optional<QString>(QStringLiteral("Switching phones")));

    // A queued nullopt is an answer in its own right, meaning dismissed. It differs from an empty
    // queue, with which ask() would open a real sheet.
    ChoiceSheet::setNextAnswer(std::nullopt);
    QCoro::Task<std::optional<int>> choice = ChoiceSheet::ask(screen_, {});
    ASSERT_TRUE(choice.isReady());
    EXPECT_EQ(runTask(std::move(choice)), std::nullopt);

    // The callback form answers later, never inside the call that opened it.
    std::optional<bool> answer;
    ConfirmDialog::setNextAnswer(true);
    // With an answer queued there is no dialog to return, so the result is null even though the
    // callback will still run. The callback writes to a local by reference, so settle() must run
    // it before the test ends.
    EXPECT_EQ(ConfirmDialog::open(screen_, deleteQuestion(), [&](bool a) { answer = a; }), nullptr);
    EXPECT_FALSE(answer.has_value());
    settle();
    EXPECT_EQ(answer, std::optional<bool>(true));
}

// Runs each way of leaving the dialog against a new instance: only the confirm button gives true,
// while cancel, Escape and a click on the scrim give false.
TEST_F(KitDialogsTest, ConfirmDialogAnswersByItsButtonsScrimAndEscape) {
    enum class Act { Confirm, Cancel, Escape, Scrim };
    const std::pair<Act, bool> cases[] = {
        {Act::Confirm, true}, {Act::Cancel, false}, {Act::Escape, false}, {Act::Scrim, false}};
    for (const auto& [act, expected] : cases) {
        SCOPED_TRACE(int(act));
        std::optional<bool> answer;
        // Counts the calls because the optional alone would hide a second answer with the same
        // value, for instance a click and the closing both reporting.
        int calls = 0;
        // A QPointer turns null when its object is deleted, so the last check of the round can ask
        // whether the dialog is gone without touching freed memory.
        QPointer<ConfirmDialog> dialog =
            ConfirmDialog::open(screen_, deleteQuestion(), [&](bool a) {
                answer = a;
                ++calls;
            });
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->geometry(), window_->rect()) << "the scrim covers the whole window";
        switch (act) {
        case Act::Confirm:
            QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
            break;
        case Act::Cancel:
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
            break;
        case Act::Escape:
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        case Act::Scrim:
            // The point (5, 5) lies in the window's corner, outside the card, so the click lands
            // on the scrim.
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
            break;
        }
        settle();
        EXPECT_EQ(answer, std::optional<bool>(expected));
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(dialog) << "the dialog is gone after its answer";
    }

    // A dialog that may not be dismissed ignores the scrim and Escape.
    ConfirmOptions result = deleteQuestion();
    // An empty cancel text leaves the cancel button out entirely, so cancelButton() is null and
    // callers must check it before use.
    result.cancelText.clear();
    result.dismissible = false;
    QPointer<ConfirmDialog> single = ConfirmDialog::open(screen_, result);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->cancelButton(), nullptr);
    QTest::mouseClick(single, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(single, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(single);
    // Not being dismissible only blocks the user's scrim click and Escape; an answer given from
    // code still closes the dialog. No callback was passed to open() here, and none is needed.
    single->answerWith(true);
    settle();
    EXPECT_FALSE(single);
}

// The awaiting caller gets its answer from the event loop after the screen is fully gone, so
// its own "still shown" check sees the truth.
TEST_F(KitDialogsTest, AwaitedDialogResumesAfterItsScreenIsGone) {
    // The task runs at once up to its first wait, so the dialog already exists when ask() returns,
    // before anything awaits the result.
    QCoro::Task<bool> asked = ConfirmDialog::ask(screen_, deleteQuestion());
    ASSERT_EQ(open<ConfirmDialog>().size(), 1);
    QPointer<QWidget> screen(screen_);
    // Destroying the asking screen has to end the question with false, the same answer as a
    // cancel, or the waiting coroutine would never finish. The task is still not ready right after
    // the delete; it becomes so only while runTask() pumps events.
    delete screen_;
    screen_ = nullptr;
    EXPECT_FALSE(asked.isReady()) << "must not resume inside the screen's destruction";
    EXPECT_FALSE(runTask(std::move(asked)));
    EXPECT_FALSE(screen);
    settle();
    EXPECT_TRUE(open<ConfirmDialog>().isEmpty());
}

TEST_F(KitDialogsTest, TextInputSubmitsTheTrimmedTextAndRefusesABlankOne) {
    TextInputOptions o;
    o.title = QStringLiteral("Request Device Unlink");
    o.label = QStringLiteral("Reason");
    o.submitText = QStringLiteral("Submit Request");
    o.cancelText = QStringLiteral("Cancel");
    // More than one line makes the field a QPlainTextEdit, which the lookup further down relies
    // on.
    o.maxLines = 2;
    o.maxLength = 300;
    QCoro::Task<std::optional<QString>> asked = TextInputDialog::ask(screen_, o);
    QList<TextInputDialog*> dialogs = open<TextInputDialog>();
    ASSERT_EQ(dialogs.size(), 1);
    QPointer<TextInputDialog> dialog = dialogs.first();
    // Three spaces trim to nothing, so submitting is refused: the dialog stays and the task stays
    // pending.
    dialog->setText(QStringLiteral("   "));
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(dialog) << "a blank reason leaves the dialog open";
    EXPECT_FALSE(asked.isReady());

    auto* editor = dialog->findChild<QPlainTextEdit*>();
    ASSERT_NE(editor, nullptr);
    // Text set on the editor itself bypasses the dialog's setText(), so this shows that the limit
    // holds for changes made in the field: 400 letters are cut to the 300 of maxLength.
    editor->setPlainText(QString(400, QLatin1Char('r')));
    EXPECT_EQ(dialog->text().size(), 300);
    // Trimming takes the two leading spaces and the trailing space and newline, but keeps the
    // space between the words.
    dialog->setText(QStringLiteral("  Switching phones \n"));
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    EXPECT_EQ(runTask(std::move(asked)),
              std::optional<QString>(QStringLiteral("Switching phones")));

    // The outer optional says whether the callback ran at all, and the inner one is the answer,
    // empty for a cancel. A single optional could not tell a cancel from a callback that never
    // came.
    std::optional<std::optional<QString>> cancelled;
    o.maxLines = 1;
    TextInputDialog* single =
        TextInputDialog::open(screen_, o, [&](std::optional<QString> a) { cancelled = a; });
    ASSERT_NE(single, nullptr);
    QTest::mouseClick(single->cancelButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_FALSE(cancelled->has_value());
}

TEST_F(KitDialogsTest, EnterConfirmsAndAMultiLineFieldTakesCtrlEnter) {
    // QApplication::focusWidget() is null while no window of the application is active, so the key
    // presses below need the activation to have succeeded first.
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    // Sends the key to whatever has the focus, as a real keyboard would, so a dialog that fails to
    // take the focus fails the test too.
    auto enter = [](Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, modifiers);
    };

    // A confirm dialog opens on its default button and Enter presses it: the confirm button,
    // or the cancel button when confirming destroys something; Tab reaches the other one. The
    // focus then goes back to the control that opened the dialog.
    auto* opener = new KitButton(QStringLiteral("Delete"), ButtonVariant::Text, {}, screen_);
    // A child added to a parent that is already visible starts hidden, and a hidden button cannot
    // take the focus.
    opener->show();
    // tabs is the number of Tab presses before Enter, and expected is the answer that should
    // follow.
    struct ConfirmCase {
        const char* name;
        bool destructive;
        bool cancelByDefault;
        int tabs;
        bool expected;
    };
    // Take "destructive, Tab then Enter": the focus starts on the cancel button, one Tab moves it
    // to the confirm button, and Enter there answers true. Without the Tab, Enter presses cancel
    // and answers false.
    const ConfirmCase confirmCases[] = {
        {"plain, Enter", false, false, 0, true},
        {"plain, Tab then Enter", false, false, 1, false},
        {"destructive, Enter", true, false, 0, false},
        {"destructive, Tab then Enter", true, false, 1, true},
        {"cancel by default, Enter", false, true, 0, false},
        {"cancel by default, Tab then Enter", false, true, 1, true},
    };
    for (const ConfirmCase& c : confirmCases) {
        SCOPED_TRACE(c.name);
        // Puts the focus on the opener in each round, so the check at the end of the round can see
        // it return there.
        opener->setFocus();
        std::optional<bool> answer;
        ConfirmOptions options = deleteQuestion();
        options.destructive = c.destructive;
        options.cancelByDefault = c.cancelByDefault;
        QPointer<ConfirmDialog> dialog =
            ConfirmDialog::open(screen_, options, [&](bool a) { answer = a; });
        ASSERT_TRUE(dialog);
        KitButton* safe =
            c.destructive || c.cancelByDefault ? dialog->cancelButton() : dialog->confirmButton();
        EXPECT_EQ(QApplication::focusWidget(), safe);
        EXPECT_TRUE(safe->isDefault());
        for (int i = 0; i < c.tabs; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        enter();
        settle();
        EXPECT_EQ(answer, std::optional<bool>(c.expected));
        EXPECT_FALSE(dialog);
        EXPECT_EQ(QApplication::focusWidget(), opener);
    }

    // One line: Enter submits the trimmed text; a blank required text stays with its message.
    TextInputOptions o;
    o.label = QStringLiteral("Reason");
    o.submitText = QStringLiteral("Submit Request");
    o.cancelText = QStringLiteral("Cancel");
    o.requiredMessage = QStringLiteral("Enter a reason");
    std::optional<std::optional<QString>> answer;
    QPointer<TextInputDialog> single =
        TextInputDialog::open(screen_, o, [&](std::optional<QString> a) { answer = a; });
    ASSERT_TRUE(single);
    ASSERT_TRUE(qobject_cast<QLineEdit*>(QApplication::focusWidget()))
        << "the dialog opens in its field";
    // Enter on the empty field is refused, and because requiredMessage is set the dialog shows
    // that text as its error.
    enter();
    settle();
    ASSERT_TRUE(single);
    EXPECT_EQ(single->errorText(), QStringLiteral("Enter a reason"));
    // Typing goes to the focused widget, so this also needs the field to have kept the focus after
    // the refused attempt.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" Lost phone "));
    enter();
    settle();
    EXPECT_FALSE(single);
    EXPECT_EQ(answer, std::optional<std::optional<QString>>(QStringLiteral("Lost phone")));

    // Several lines: Enter makes a new line, Ctrl+Enter submits, Escape still cancels.
    o.maxLines = 3;
    for (const bool submit : {true, false}) {
        SCOPED_TRACE(submit);
        // The variable is shared by both rounds and the single-line case above, so an old answer
        // could pass for a new one without this reset.
        answer.reset();
        QPointer<TextInputDialog> multi =
            TextInputDialog::open(screen_, o, [&](std::optional<QString> a) { answer = a; });
        ASSERT_TRUE(multi);
        auto* editor = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, QStringLiteral("first"));
        enter();
        QTest::keyClicks(editor, QStringLiteral("second"));
        settle();
        ASSERT_TRUE(multi) << "Enter alone must not submit";
        EXPECT_EQ(multi->text(), QStringLiteral("first\nsecond"));
        if (submit)
            enter(Qt::ControlModifier);
        else
            QTest::keyClick(editor, Qt::Key_Escape);
        settle();
        EXPECT_FALSE(multi);
        // After Escape the expected value is a filled outer optional around an empty inner one; a
        // plain nullopt would mean that the callback never ran.
        EXPECT_EQ(answer,
                  submit ? std::optional<std::optional<QString>>(QStringLiteral("first\nsecond"))
                         : std::optional<std::optional<QString>>(std::optional<QString>()));
    }
}

TEST_F(KitDialogsTest, ChoiceSheetGivesTheIndexOrNone) {
    ChoiceSheetOptions o;
    o.title = QStringLiteral("Choose Upload Method");
    o.choices = {
        {QStringLiteral("camera"), QColor(0x63, 0x66, 0xF1), QStringLiteral("Take a Photo"), {}},
        {QStringLiteral("photo_library"),
         QColor(0x10, 0xB9, 0x81),
         QStringLiteral("Choose from Gallery / Files"),
         {}}};
    // The app runs in English here, so right-to-left can only come from the options.
    o.direction = Qt::RightToLeft;
    QCoro::Task<std::optional<int>> asked = ChoiceSheet::ask(screen_, o);
    QList<ChoiceSheet*> sheets = open<ChoiceSheet>();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets.first()->layoutDirection(), Qt::RightToLeft)
        << "the sheet takes the direction it is given";
    // In the 640 pixel high window this requires the card's centre to lie below 320.
    EXPECT_GT(sheets.first()->card()->geometry().center().y(), window_->height() / 2)
        << "a sheet sits at the foot";
    QTest::mouseClick(sheets.first()->choiceWidgets().at(1), Qt::LeftButton);
    EXPECT_EQ(runTask(std::move(asked)), std::optional<int>(1));

    o.sideBySide = true;
    QCoro::Task<std::optional<int>> dismissed = ChoiceSheet::ask(screen_, o);
    sheets = open<ChoiceSheet>();
    ASSERT_FALSE(sheets.isEmpty());
    // The sheet answered above may still await deletion, so the newest one is taken. Dismissing it
    // from code answers none, as a user's dismissal would.
    sheets.last()->dismiss();
    EXPECT_EQ(runTask(std::move(dismissed)), std::nullopt);
}

TEST_F(KitDialogsTest, ChoiceSheetInertRowsMarkedRowAndSpinner) {
    ChoiceSheetOptions o;
    o.title = QStringLiteral("Switch Active Store");
    o.choices = {{QStringLiteral("check_circle"), {}, QStringLiteral("Mansour"), {}},
                 {QStringLiteral("storefront"), {}, QStringLiteral("Karrada"), {}},
                 {QStringLiteral("storefront"), {}, QStringLiteral("Adhamiya"), {}}};
    o.markedChoice = 0;
    o.markedText = QStringLiteral("Active");
    // With rows 0 and 2 inert, only index 1 can be answered. The marked row is among the inert
    // ones, so the active store cannot be chosen again.
    o.inertChoices = {0, 2};
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy);
        o.busy = busy;
        QCoro::Task<std::optional<int>> asked = ChoiceSheet::ask(screen_, o);
        QList<ChoiceSheet*> sheets = open<ChoiceSheet>();
        ASSERT_EQ(sheets.size(), 1);
        ChoiceSheet* sheet = sheets.first();
        // The spinner exists only while busy, yet busy does not lock the sheet: row 1 still
        // answers in both rounds.
        EXPECT_EQ(sheet->busyIndicator() != nullptr, busy);
        const QList<QWidget*> rows = sheet->choiceWidgets();
        auto* marked = qobject_cast<GlassListTile*>(rows[0]);
        auto* other = qobject_cast<GlassListTile*>(rows[1]);
        ASSERT_TRUE(marked && other);
        EXPECT_TRUE(marked->titleLabel()->font().bold());
        EXPECT_FALSE(other->titleLabel()->font().bold());
        auto* trailing = marked->findChild<QLabel*>(QStringLiteral("kitChoiceTrailing"));
        ASSERT_NE(trailing, nullptr);
        EXPECT_EQ(trailing->text(), QStringLiteral("Active"));
        EXPECT_EQ(other->findChild<QLabel*>(QStringLiteral("kitChoiceTrailing")), nullptr);

        // Inert rows neither react to a tap nor to a choice made in code.
        QTest::mouseClick(rows[0], Qt::LeftButton);
        QTest::mouseClick(rows[2], Qt::LeftButton);
        // The refusal also sits in choose() itself, not only in the rows' handling of clicks.
        sheet->choose(2);
        settle();
        ASSERT_FALSE(asked.isReady());
        EXPECT_FALSE(sheet->isClosing());
        QTest::mouseClick(rows[1], Qt::LeftButton);
        EXPECT_EQ(runTask(std::move(asked)), std::optional<int>(1));
        // Deletes the answered sheet, so the next round again finds exactly one.
        settle();
    }
}

TEST_F(KitDialogsTest, DatePickerOffersItsRangeAndAnswersTheDayOrNone) {
    DatePickerOptions o;
    o.initial = QDate(2026, 3, 10);
    o.first = QDate(2024, 1, 1);
    o.last = QDate(2026, 3, 11);
    o.title = QStringLiteral("From");

    QCoro::Task<std::optional<QDate>> asked = DatePicker::ask(screen_, o);
    QList<DatePicker*> pickers = open<DatePicker>();
    ASSERT_EQ(pickers.size(), 1);
    DatePicker* picker = pickers.first();
    EXPECT_EQ(picker->calendar()->selectedDate(), QDate(2026, 3, 10));
    EXPECT_EQ(picker->calendar()->minimumDate(), QDate(2024, 1, 1));
    EXPECT_EQ(picker->calendar()->maximumDate(), QDate(2026, 3, 11));
    // Days outside the range are no answer.
    picker->choose(QDate(2026, 3, 12));
    // Together with the call above, this tries the day just after the last and the day just before
    // the first. Both are refused and the task stays pending.
    picker->choose(QDate(2023, 12, 31));
    EXPECT_FALSE(asked.isReady());
    // Selecting a day only moves the calendar's selection; the answer is given when the done
    // button is clicked. This day is the last of the range, so the limit itself is allowed.
    picker->calendar()->setSelectedDate(QDate(2026, 3, 11));
    QTest::mouseClick(picker->doneButton(), Qt::LeftButton);
    EXPECT_EQ(runTask(std::move(asked)), std::optional<QDate>(QDate(2026, 3, 11)));

    // An initial day outside the range starts on its nearest end.
    o.initial = QDate(2030, 1, 1);
    QCoro::Task<std::optional<QDate>> cancelled = DatePicker::ask(screen_, o);
    pickers = open<DatePicker>();
    ASSERT_FALSE(pickers.isEmpty());
    EXPECT_EQ(pickers.last()->calendar()->selectedDate(), QDate(2026, 3, 11));
    QTest::mouseClick(pickers.last()->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(runTask(std::move(cancelled)), std::nullopt);

    QCoro::Task<std::optional<QDate>> escaped = DatePicker::ask(screen_, o);
    pickers = open<DatePicker>();
    ASSERT_FALSE(pickers.isEmpty());
    QTest::keyClick(pickers.last(), Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(escaped)), std::nullopt);

    // Queued answers, as for the other dialogs.
    DatePicker::setNextAnswer(QDate(2025, 5, 5));
    // The queue keeps its order here too: the next ask() gets the date and the one after it gets
    // none.
    DatePicker::setNextAnswer(std::nullopt);
    QCoro::Task<std::optional<QDate>> first = DatePicker::ask(screen_, o);
    ASSERT_TRUE(first.isReady());
    EXPECT_EQ(runTask(std::move(first)), std::optional<QDate>(QDate(2025, 5, 5)));
    EXPECT_EQ(runTask(DatePicker::ask(screen_, o)), std::nullopt);
    ASSERT_TRUE(DatePicker::lastOptions());
    EXPECT_EQ(DatePicker::lastOptions()->last, QDate(2026, 3, 11));
    settle();
    EXPECT_TRUE(open<DatePicker>().isEmpty() ||
                std::all_of(open<DatePicker>().begin(), open<DatePicker>().end(),
                            [](DatePicker* p) { return p->isClosing(); }));
}

TEST_F(KitDialogsTest, TimePickerAnswersA24HourTimeOrNone) {
    TimePickerOptions o;
    o.initial = QTime(21, 7);
    o.title = QStringLiteral("Clock In");
    QCoro::Task<std::optional<QTime>> asked = TimePicker::ask(screen_, o);
    QList<TimePicker*> pickers = open<TimePicker>();
    ASSERT_EQ(pickers.size(), 1);
    TimePicker* picker = pickers.first();
    EXPECT_EQ(picker->hourBox()->text(), QStringLiteral("21"));
    EXPECT_EQ(picker->minuteBox()->text(), QStringLiteral("07")) << "two digits";
    EXPECT_EQ(picker->hourBox()->maximum(), 23);
    EXPECT_EQ(picker->minuteBox()->maximum(), 59);
    // Stepping past the end of the day wraps to its start.
    picker->hourBox()->setValue(23);
    // Stepping up from 23 gives 0, not a stop at the maximum. The time answered below is therefore
    // 00:45.
    picker->hourBox()->stepBy(1);
    EXPECT_EQ(picker->hourBox()->value(), 0);
    picker->minuteBox()->setValue(45);
    QTest::mouseClick(picker->doneButton(), Qt::LeftButton);
    EXPECT_EQ(runTask(std::move(asked)), std::optional<QTime>(QTime(0, 45)));

    // Without an initial time it starts at 09:00; Cancel and Escape answer none.
    QCoro::Task<std::optional<QTime>> cancelled = TimePicker::ask(screen_, {});
    pickers = open<TimePicker>();
    ASSERT_FALSE(pickers.isEmpty());
    EXPECT_EQ(pickers.last()->shownTime(), QTime(9, 0));
    QTest::mouseClick(pickers.last()->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(runTask(std::move(cancelled)), std::nullopt);
    QCoro::Task<std::optional<QTime>> escaped = TimePicker::ask(screen_, o);
    pickers = open<TimePicker>();
    QTest::keyClick(pickers.last(), Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(escaped)), std::nullopt);

    // Queued answers, as for the other dialogs.
    TimePicker::setNextAnswer(QTime(6, 30));
    TimePicker::setNextAnswer(std::nullopt);
    QCoro::Task<std::optional<QTime>> first = TimePicker::ask(screen_, o);
    ASSERT_TRUE(first.isReady());
    EXPECT_EQ(runTask(std::move(first)), std::optional<QTime>(QTime(6, 30)));
    EXPECT_EQ(runTask(TimePicker::ask(screen_, o)), std::nullopt);
    ASSERT_TRUE(TimePicker::lastOptions());
    EXPECT_EQ(TimePicker::lastOptions()->initial, QTime(21, 7));
}

TEST_F(KitDialogsTest, ChoiceSheetKeepsToTheWidthItIsGiven) {
    // The window is made wider than both limits. At the usual 480 pixels the window, and not the
    // option, would decide the card's width.
    kittest::render(window_.get(), QSize(900, 640));
    struct Case {
        int maxWidth;
        int widest;
    };
    // A maxWidth of 0 means no limit from the caller, and the sheet's own 560 applies; a given 480
    // replaces it.
    for (const Case c : {Case{0, 560}, Case{480, 480}}) {
        SCOPED_TRACE(c.maxWidth);
        ChoiceSheetOptions o;
        o.title = QStringLiteral("Attendance synced successfully!");
        o.choices = {{QString(), QColor(0x10, 0xB9, 0x81), QStringLiteral("Done"), {}}};
        o.sideBySide = true;
        o.maxWidth = c.maxWidth;
        QCoro::Task<std::optional<int>> asked = ChoiceSheet::ask(screen_, o);
        QList<ChoiceSheet*> sheets = open<ChoiceSheet>();
        ASSERT_FALSE(sheets.isEmpty());
        settle();
        EXPECT_EQ(sheets.last()->card()->width(), c.widest);
        sheets.last()->dismiss();
        EXPECT_EQ(runTask(std::move(asked)), std::nullopt);
        settle();
    }
}

// Neither Escape nor a click may end the overlay, since the work it covers is still running; the
// code that showed it must call closeOverlay().
TEST_F(KitDialogsTest, ProgressOverlayCannotBeDismissedByTheUser) {
    QPointer<ProgressOverlay> overlay = ProgressOverlay::showFor(screen_);
    QTest::keyClick(overlay, Qt::Key_Escape);
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(3, 3));
    settle();
    ASSERT_TRUE(overlay);
    overlay->closeOverlay();
    settle();
    EXPECT_FALSE(overlay);
}

} // namespace
