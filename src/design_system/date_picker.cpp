#include "design_system/date_picker.h"

#include "design_system/glass_card.h"
#include "design_system/kit_button.h"
#include "design_system/kit_main_action.h"
#include "design_system/reading_alignment.h"
#include "l10n/app_tr.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QItemDelegate>
#include <QLabel>
#include <QLocale>
#include <QSpinBox>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Flow = KitDialogFlow<DatePicker, DatePickerOptions, std::optional<QDate>>;

Flow& flow() {
    static Flow instance;
    return instance;
}

// Month and day names, the first day of the week and the weekend in the language of the
// moment: in Arabic those of Iraq, where the app's people are ("كانون الثاني", the week from
// Saturday, Friday and Saturday off).
QLocale calendarLocale() {
    const QString language = appLanguage();
    if (language == QLatin1String("ar"))
        return QLocale(QLocale::Arabic, QLocale::Iraq);
    if (language == QLatin1String("ur"))
        return QLocale(QLocale::Urdu, QLocale::Pakistan);
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

// Arabic of Iraq writes Arabic-Indic digits; the app writes every date in Latin ones.
QString latinDigits(QString text) {
    for (QChar& c : text) {
        if (c.unicode() > 0x7F && c.isDigit())
            c = QChar(char16_t(u'0' + c.digitValue()));
    }
    return text;
}

// The calendar's cells as the toolkit draws them (the model's colours, the selection), the
// day numbers in Latin digits. A day outside the range is drawn disabled: the toolkit gives
// it the colour of a choosable day, for every state alike.
class LatinDigitsDelegate : public QItemDelegate {
public:
    using QItemDelegate::QItemDelegate;

protected:
    void drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                     const QString& text) const override {
        if (option.state & QStyle::State_Enabled) {
            QItemDelegate::drawDisplay(painter, option, rect, latinDigits(text));
            return;
        }
        QStyleOptionViewItem disabled(option);
        const QPalette& own = option.widget ? option.widget->palette() : QApplication::palette();
        disabled.palette.setBrush(QPalette::Disabled, QPalette::Text,
                                  own.brush(QPalette::Disabled, QPalette::Text));
        QItemDelegate::drawDisplay(painter, disabled, rect, latinDigits(text));
    }
};

class KitCalendar : public QCalendarWidget {
public:
    explicit KitCalendar(QWidget* parent)
        : QCalendarWidget(parent) {
        if (auto* view = findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview")))
            view->setItemDelegate(new LatinDigitsDelegate(view));
        connect(this, &QCalendarWidget::currentPageChanged, this, [this] { latinYear(); });
    }

    void useLocale(const QLocale& locale) {
        setLocale(locale);
        setFirstDayOfWeek(locale.firstDayOfWeek());
        // The toolkit marks Saturday and Sunday whatever the locale.
        const QList<Qt::DayOfWeek> working = locale.weekdays();
        for (int day = Qt::Monday; day <= Qt::Sunday; ++day) {
            QTextCharFormat format;
            if (!working.contains(Qt::DayOfWeek(day)))
                format.setForeground(QBrush(Qt::red));
            setWeekdayTextFormat(Qt::DayOfWeek(day), format);
        }
        if (auto* year = findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit")))
            year->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        latinYear();
    }

protected:
    void changeEvent(QEvent* event) override {
        QCalendarWidget::changeEvent(event);
        if (event->type() == QEvent::LocaleChange)
            latinYear();
    }

private:
    // The year above the month is written by the locale again on every page.
    void latinYear() {
        if (auto* year = findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton")))
            year->setText(latinDigits(year->text()));
    }
};

} // namespace

void DatePicker::setNextAnswer(std::optional<QDate> answer) {
    flow().setNextAnswer(answer);
}
void DatePicker::clearNextAnswers() {
    flow().clearNextAnswers();
}
std::optional<DatePickerOptions> DatePicker::lastOptions() {
    return flow().lastOptions();
}

DatePicker::DatePicker(QWidget* context, const DatePickerOptions& options)
    : GlassOverlay(context, Placement::Centre)
    , first_(options.first)
    , last_(options.last) {
    setObjectName(QStringLiteral("kitDatePicker"));
    if (options.direction)
        setLayoutDirection(*options.direction);

    QVBoxLayout* column = cardLayout();
    auto* title = new QLabel(options.title, card());
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setProperty("kitRole", QStringLiteral("title"));
    alignToReading(title);
    title->setVisible(!options.title.isEmpty());
    column->addWidget(title);

    auto* calendar = new KitCalendar(card());
    calendar->useLocale(calendarLocale());
    calendar_ = calendar;
    calendar_->setObjectName(QStringLiteral("kitDatePickerCalendar"));
    calendar_->setGridVisible(false);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // All seven days in view: the card is as wide as the month needs (the window permitting).
    const QSize month = calendar_->sizeHint().expandedTo(QSize(400, 300));
    calendar_->setMinimumSize(month);
    setCardMaxWidth(month.width() + 2 * 16 + 8);
    if (first_.isValid())
        calendar_->setMinimumDate(first_);
    if (last_.isValid())
        calendar_->setMaximumDate(last_);
    QDate initial = options.initial.isValid() ? options.initial : QDate::currentDate();
    if (first_.isValid() && initial < first_)
        initial = first_;
    if (last_.isValid() && initial > last_)
        initial = last_;
    calendar_->setSelectedDate(initial);
    calendar_->setCurrentPage(initial.year(), initial.month());
    column->addWidget(calendar_);
    // A double click or Enter on a day picks it at once.
    connect(calendar_, &QCalendarWidget::activated, this, [this](QDate day) { choose(day); });

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    cancel_ = new KitButton(options.cancelText.isEmpty()
                                ? appTr(QStringLiteral("إلغاء"), QStringLiteral("Cancel"))
                                : options.cancelText,
                            ButtonVariant::Text, {}, card());
    buttons->addWidget(cancel_);
    connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
    done_ = new KitButton(options.doneText.isEmpty()
                              ? appTr(QStringLiteral("تم"), QStringLiteral("Done"))
                              : options.doneText,
                          ButtonVariant::Filled, {}, card());
    buttons->addWidget(done_);
    connect(done_, &QPushButton::clicked, this, [this] { choose(calendar_->selectedDate()); });
    KitMainAction::set(this, done_);
    column->addLayout(buttons);
}

void DatePicker::choose(QDate day) {
    if (!day.isValid() || (first_.isValid() && day < first_) || (last_.isValid() && day > last_))
        return;
    finish(day);
}

void DatePicker::cancel() {
    finish(std::nullopt);
}

void DatePicker::onDismissed() {
    finish(std::nullopt);
}

void DatePicker::finish(std::optional<QDate> answer) {
    if (!answer_.settle(answer))
        return;
    // Closed first: the focus is back with the opener when its handler runs.
    closeOverlay();
    Q_EMIT answered(answer);
}

DatePicker* DatePicker::open(QWidget* context, const DatePickerOptions& options,
                             std::function<void(std::optional<QDate>)> onAnswer) {
    return flow().open(context, options, std::move(onAnswer));
}

QCoro::Task<std::optional<QDate>> DatePicker::ask(QWidget* context, DatePickerOptions options) {
    return flow().ask(context, std::move(options));
}
