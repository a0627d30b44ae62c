/*
 * Converts between clock text such as "09:30" and QTime, and builds the read-only fields whose
 * text is replaced through the time picker. An event filter on a field's line edit turns a click
 * or key into tapped, which TimeRangeFields routes to pick. That opens the picker at the field's
 * current text and writes the chosen time back before picked goes out. The text is the state: no
 * separate QTime is kept, and captions are derived from it on request.
 */
#include "design_system/time_range_fields.h"

#include "design_system/glass_overlay.h"
#include "design_system/kit_text_field.h"
#include "design_system/reading_alignment.h"
#include "design_system/time_format.h"
#include "design_system/time_picker.h"
#include "l10n/app_tr.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The overlay the fields stand in, if any.
const GlassOverlay* enclosingOverlay(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (const auto* overlay = qobject_cast<const GlassOverlay*>(w))
            return overlay;
    return nullptr;
}

} // namespace

// Needs a valid time: hour() and minute() of an invalid QTime are -1, which makes no clock text.
QString clockText(QTime time) {
    return twoDigits(time.hour()) + QLatin1Char(':') + twoDigits(time.minute());
}

// Each part is judged on its own: "7" gives 07:00 and "x:30" gives 09:30. "25:10" passes both
// number checks but makes no valid QTime, so the whole falls back to 09:00. Parts after the second
// are ignored.
QTime timeOfClockText(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    bool hourOk = false;
    bool minuteOk = false;
    int hour = parts.value(0).toInt(&hourOk);
    int minute = parts.size() > 1 ? parts.at(1).toInt(&minuteOk) : 0;
    if (!hourOk)
        hour = 9;
    if (!minuteOk)
        minute = 0;
    const QTime time(hour, minute);
    return time.isValid() ? time : QTime(9, 0);
}

// Tests the shape and not the range, so "29:75" matches; timeOfClockText turns such a text into
// 09:00.
bool isClockText(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^\\d{1,2}:\\d{2}$"));
    return pattern.match(text).hasMatch();
}

TimeField::TimeField(const QString& label, const QString& iconName, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    field_ = new KitTextField(label, this);
    field_->setLeadingIcon(iconName);
    field_->setLeftToRight(true);
    field_->setSubmitsOnEnter(false);
    field_->lineEdit()->setReadOnly(true);
    field_->lineEdit()->setCursor(Qt::PointingHandCursor);
    field_->lineEdit()->installEventFilter(this);
    column->addWidget(field_);
    caption_ = new QLabel(this);
    caption_->setTextFormat(Qt::PlainText);
    caption_->setProperty("kitRole", QStringLiteral("caption"));
    alignToReading(caption_);
    column->addWidget(caption_);
}

QString TimeField::text() const {
    return field_->text();
}
void TimeField::setText(const QString& text) {
    field_->setText(text);
}
QString TimeField::caption() const {
    return caption_->text();
}
void TimeField::setCaption(const QString& caption) {
    caption_->setText(caption);
}
QString TimeField::labelText() const {
    return field_->labelWidget() ? field_->labelWidget()->text() : QString();
}

// Returning true keeps a handled event from the line edit. While the field is disabled, events go
// on to the base class and no tapped is sent.
bool TimeField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_->lineEdit() && isEnabled()) {
        if (event->type() == QEvent::MouseButtonRelease) {
            Q_EMIT tapped();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                Q_EMIT tapped();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

TimeRangeFields::TimeRangeFields(const Part& start, const Part& end, QWidget* parent, int spacing)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    const auto make = [this, row](const Part& part) {
        auto* field = new TimeField(part.label, part.icon, this);
        field->setObjectName(part.objectName);
        field->setText(part.text);
        connect(field, &TimeField::tapped, this, [this, field] { pick(field); });
        row->addWidget(field, 1);
        return field;
    };
    start_ = make(start);
    end_ = make(end);
}

void TimeRangeFields::pick(TimeField* field) {
    if (busy_ || !field || !field->isEnabled())
        return;
    TimePickerOptions options;
    options.initial = timeOfClockText(field->text());
    options.title = field->labelText();
    const QPointer<TimeRangeFields> self(this);
    const QPointer<TimeField> target(field);
    // The answer can come after the form is gone, hence the guarded pointers, tested before self
    // is used to look for the overlay. No time means the picker was closed without a choice, and
    // the text stays as it was.
    TimePicker::open(this, options, [self, target](std::optional<QTime> time) {
        if (!time || !self || !target)
            return;
        if (const GlassOverlay* overlay = enclosingOverlay(self); overlay && overlay->isClosing())
            return;
        // Written before picked is emitted, so a listener that reads the field gets the new time.
        target->setText(clockText(*time));
        Q_EMIT self->picked();
    });
}

void TimeRangeFields::showTimesInCaptions() {
    const bool arabic = appLanguage() == QLatin1String("ar");
    start_->setCaption(formatTime12(start_->text(), arabic));
    end_->setCaption(formatTime12(end_->text(), arabic));
}
