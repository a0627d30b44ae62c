// The date picker's month as painted: in Arabic the month names, the first day of the week
// and the weekend of Iraq, where the app's people are, and the day numbers in the Latin
// digits the rest of the app writes dates in; English keeps its own.
#include "design_system/date_picker.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_motion.h"
#include "l10n/app_tr.h"
#include "support/glyph_order.h"
#include "support/ui_wait.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QSet>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

class DatePickerCalendar : public ::testing::Test {
protected:
    void SetUp() override { KitMotion::setReducedMotion(true); }
    void TearDown() override {
        window_.reset();
        DatePicker::clearNextAnswers();
        KitMotion::setReducedMotion(std::nullopt);
        useLanguage(QStringLiteral("ar"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }
    static void useLanguage(const QString& language) {
        setAppLanguage(language);
        applyKaveloraTheme(qApp, ThemeMode::Light, language);
        QGuiApplication::setLayoutDirection(layoutDirectionForLanguage(language));
    }
    // A picker on January 2026 over a window of the language's direction.
    QCalendarWidget* openJanuary(const QString& language) {
        useLanguage(language);
        window_ = std::make_unique<QWidget>();
        window_->setLayoutDirection(layoutDirectionForLanguage(language));
        auto* column = new QVBoxLayout(window_.get());
        auto* screen = new QWidget;
        column->addWidget(screen);
        window_->resize(900, 760);
        window_->show();
        deliverPostedEvents();
        DatePickerOptions o;
        o.initial = QDate(2026, 1, 15);
        o.first = QDate(2024, 1, 1);
        o.last = QDate(2027, 1, 1);
        DatePicker* picker = DatePicker::open(screen, o);
        deliverPostedEvents();
        return picker ? picker->calendar() : nullptr;
    }
    static QString buttonText(const QCalendarWidget* calendar, const char* name) {
        const auto* button = calendar->findChild<QToolButton*>(QString::fromLatin1(name));
        return button ? button->text() : QStringLiteral("<no button>");
    }
    std::unique_ptr<QWidget> window_;
};

// The grid as painted: the header's day names from the side where the week starts, which of
// them are drawn in the weekend's colour, and every day number.
struct PaintedMonth {
    QStringList headerFromStart;
    QSet<QString> weekendNames;
    QStringList numbers;
};

PaintedMonth paintedMonth(QCalendarWidget* calendar, const QLocale& locale, bool rightToLeft) {
    PaintedMonth month;
    auto* view = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    if (!view)
        return month;
    QSet<QString> names;
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
        names.insert(locale.dayName(day, QLocale::ShortFormat));
    QList<PaintedRun> header;
    // Saturday is off in every language of the app.
    const QColor weekend = calendar->weekdayTextFormat(Qt::Saturday).foreground().color();
    for (const PaintedRun& run : paintedRuns(view->viewport())) {
        if (names.contains(run.text))
            header.append(run);
        else if (!run.text.trimmed().isEmpty())
            month.numbers << run.text;
    }
    std::sort(header.begin(), header.end(), [rightToLeft](const auto& a, const auto& b) {
        return rightToLeft ? a.x > b.x : a.x < b.x;
    });
    for (const PaintedRun& run : header) {
        month.headerFromStart << run.text;
        if (run.colour == weekend)
            month.weekendNames.insert(run.text);
    }
    return month;
}

TEST_F(DatePickerCalendar, ArabicShowsTheMonthOfIraqWithLatinDigits) {
    QCalendarWidget* calendar = openJanuary(QStringLiteral("ar"));
    ASSERT_TRUE(calendar);
    const QLocale iraq(QLocale::Arabic, QLocale::Iraq);
    EXPECT_EQ(buttonText(calendar, "qt_calendar_monthbutton"), QStringLiteral("كانون الثاني"));
    EXPECT_EQ(buttonText(calendar, "qt_calendar_yearbutton"), QStringLiteral("2026"));
    EXPECT_EQ(calendar->firstDayOfWeek(), Qt::Saturday);

    // Friday and Saturday in the weekend's colour, the other days not.
    const QColor weekend = calendar->weekdayTextFormat(Qt::Saturday).foreground().color();
    EXPECT_EQ(calendar->weekdayTextFormat(Qt::Friday).foreground().color(), weekend);
    for (const Qt::DayOfWeek day : {Qt::Sunday, Qt::Monday, Qt::Thursday})
        EXPECT_NE(calendar->weekdayTextFormat(day).foreground().color(), weekend) << day;

    const PaintedMonth month = paintedMonth(calendar, iraq, true);
    ASSERT_EQ(month.headerFromStart.size(), 7);
    EXPECT_EQ(month.headerFromStart.first(), iraq.dayName(Qt::Saturday, QLocale::ShortFormat))
        << "the first column, at the right";
    EXPECT_EQ(month.headerFromStart.last(), iraq.dayName(Qt::Friday, QLocale::ShortFormat));
    EXPECT_EQ(month.weekendNames,
              (QSet<QString>{iraq.dayName(Qt::Friday, QLocale::ShortFormat),
                             iraq.dayName(Qt::Saturday, QLocale::ShortFormat)}));
    // 42 cells, every number in Latin digits.
    EXPECT_EQ(month.numbers.size(), 42);
    for (const QString& number : month.numbers) {
        bool latin = !number.isEmpty();
        for (const QChar c : number)
            latin = latin && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        EXPECT_TRUE(latin) << number.toStdString();
    }
    EXPECT_TRUE(month.numbers.contains(QStringLiteral("31")));

    // The next page keeps its year in Latin digits too.
    calendar->setCurrentPage(2027, 1);
    EXPECT_EQ(buttonText(calendar, "qt_calendar_yearbutton"), QStringLiteral("2027"));
}

TEST_F(DatePickerCalendar, EnglishKeepsItsOwnWeek) {
    QCalendarWidget* calendar = openJanuary(QStringLiteral("en"));
    ASSERT_TRUE(calendar);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(buttonText(calendar, "qt_calendar_monthbutton"), QStringLiteral("January"));
    EXPECT_EQ(calendar->firstDayOfWeek(), english.firstDayOfWeek());
    const PaintedMonth month = paintedMonth(calendar, english, false);
    ASSERT_EQ(month.headerFromStart.size(), 7);
    EXPECT_EQ(month.headerFromStart.first(),
              english.dayName(english.firstDayOfWeek(), QLocale::ShortFormat));
    EXPECT_EQ(month.weekendNames,
              (QSet<QString>{english.dayName(Qt::Saturday, QLocale::ShortFormat),
                             english.dayName(Qt::Sunday, QLocale::ShortFormat)}));
}

} // namespace
