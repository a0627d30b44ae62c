/*
 * Drives a start and an end time field through the picker that fills them, and checks the helpers
 * that turn clock texts into times and back. The picker is steered through static calls: a test
 * sets the next answer, taps a field or calls pick, then reads the last options to see what was
 * asked. That state is shared between tests, so the fixture clears the answers after each one.
 */
#include "design_system/kit_motion.h"
#include "design_system/kit_text_field.h"
#include "design_system/time_format.h"
#include "design_system/time_picker.h"
#include "design_system/time_range_fields.h"
#include "kit_test_support.h"
#include "l10n/app_tr.h"
#include "support/ui_wait.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// Reading is lenient: a lone hour means the full hour, seconds are dropped and unreadable minutes
// count as zero. An unreadable hour, or a number out of range as in "10:99", falls back to 09:00.
TEST(ClockText, ReadsWhatTheFormsHold) {
    const struct {
        const char* text;
        QTime time;
    } cases[] = {
        {"07:40", QTime(7, 40)}, {"7:05", QTime(7, 5)},  {"09:30:00", QTime(9, 30)},
        {"18", QTime(18, 0)},    {"x", QTime(9, 0)},     {"", QTime(9, 0)},
        {"25:00", QTime(9, 0)},  {"10:99", QTime(9, 0)}, {"12:x", QTime(12, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(timeOfClockText(QString::fromLatin1(c.text)), c.time);
    }
    EXPECT_EQ(clockText(QTime(6, 5)), QStringLiteral("06:05"));
    // The check is stricter than the reading above: minutes need two digits, and seconds are
    // refused.
    EXPECT_TRUE(isClockText(QStringLiteral("9:05")));
    EXPECT_FALSE(isClockText(QStringLiteral("09:5")));
    EXPECT_FALSE(isClockText(QStringLiteral("09:05:00")));
}

class TimeRangeFieldsTest : public ::testing::Test {
protected:
    void SetUp() override {
        KitMotion::setReducedMotion(true);
        kittest::applyTheme(ThemeMode::Light, QStringLiteral("en"));
        window_ = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window_.get());
        // In each group the first text becomes the picker's title, the third is the time held at
        // the start and the last is the objectName.
        range_ = new TimeRangeFields({QStringLiteral("Start"), QStringLiteral("login"),
                                      QStringLiteral("07:40"), QStringLiteral("RangeStart")},
                                     {QStringLiteral("End"), QStringLiteral("logout"),
                                      QStringLiteral("17:00"), QStringLiteral("RangeEnd")});
        column->addWidget(range_);
        kittest::render(window_.get(), QSize(480, 320));
    }
    void TearDown() override {
        TimePicker::clearNextAnswers();
        window_.reset();
        KitMotion::setReducedMotion(std::nullopt);
    }

    std::unique_ptr<QWidget> window_;
    // Owned by window_: adding it to the layout makes it a child, so window_.reset() deletes it
    // too.
    TimeRangeFields* range_ = nullptr;
};

TEST_F(TimeRangeFieldsTest, ATapAsksThePickerAndWritesTheChosenTime) {
    EXPECT_EQ(range_->startField()->objectName(), QStringLiteral("RangeStart"));
    range_->showTimesInCaptions();
    EXPECT_EQ(range_->endField()->caption(),
              formatTime12(QStringLiteral("17:00"), appLanguage() == QLatin1String("ar")));

    QSignalSpy picked(range_, &TimeRangeFields::picked);
    // The answer must be in place before the tap that asks for it.
    TimePicker::setNextAnswer(QTime(6, 5));
    QTest::mouseClick(range_->startField()->field()->lineEdit(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return picked.count() == 1; }));
    EXPECT_EQ(range_->startField()->text(), QStringLiteral("06:05"));
    ASSERT_TRUE(TimePicker::lastOptions());
    // The picker opened at the time the field held before the tap, not at the 06:05 written
    // afterwards.
    EXPECT_EQ(TimePicker::lastOptions()->initial, QTime(7, 40));
    EXPECT_EQ(TimePicker::lastOptions()->title, QStringLiteral("Start"));

    // A picker closed without a time changes nothing.
    TimePicker::setNextAnswer(std::nullopt);
    range_->pick(range_->endField());
    // No picked signal will come, so the title changing from "Start" to "End" shows that the
    // picker was asked.
    ASSERT_TRUE(
        waitUntil([&] { return TimePicker::lastOptions()->title == QStringLiteral("End"); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(range_->endField()->text(), QStringLiteral("17:00"));
    EXPECT_EQ(picked.count(), 1);
}

TEST_F(TimeRangeFieldsTest, BusyOrDisabledFieldsAskNothing) {
    // No other test here uses these two times, so options left by an earlier pick can't be
    // mistaken for a new question.
    range_->startField()->setText(QStringLiteral("08:15"));
    range_->endField()->setText(QStringLiteral("08:20"));
    // The picker flow keeps the last options it was asked for: these tell who asked.
    const auto askedFrom = [](QTime initial) {
        const std::optional<TimePickerOptions> last = TimePicker::lastOptions();
        return last && last->initial == initial;
    };
    range_->setBusy(true);
    range_->pick(range_->startField());
    EXPECT_FALSE(askedFrom(QTime(8, 15)));
    range_->setBusy(false);
    range_->endField()->setEnabled(false);
    QTest::mouseClick(range_->endField()->field()->lineEdit(), Qt::LeftButton);
    EXPECT_FALSE(askedFrom(QTime(8, 20)));
    // This question must get through: it shows that busy was lifted and that askedFrom can match,
    // without which the two refusals above would prove nothing.
    TimePicker::setNextAnswer(QTime(8, 30));
    range_->pick(range_->startField());
    EXPECT_TRUE(askedFrom(QTime(8, 15)));
}
