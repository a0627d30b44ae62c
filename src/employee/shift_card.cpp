/*
 * Turns one shift into a card, with all its rows built once in the constructor. The static text
 * functions format the date, time and lateness lines, marking the direction of the parts so that
 * numbers and times keep their order inside Arabic text. Rows for a clock-in or lateness are
 * created only when the shift has them. ShiftLateness also picks its own colour again whenever the
 * palette changes.
 */
#include "employee/shift_card.h"

#include "design_system/elided_label.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_icon_view.h"
#include "design_system/reading_alignment.h"
#include "design_system/status_pill.h"
#include "design_system/time_format.h"
#include "l10n/app_tr.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr QRgb kLateDark = 0xFFFFD54F;
constexpr QRgb kLateLight = 0xFF4E342E;

// A row of a small icon and a one-line text.
QLabel* iconRow(QVBoxLayout* column, QWidget* parent, const QString& icon, const QString& text,
                const QColor& color) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* glyph = new KitIconView(icon, 16, parent);
    // An invalid colour means the row keeps the default colours; the date row relies on this by
    // passing QColor().
    if (color.isValid())
        glyph->setColor(color);
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    alignToReading(label);
    if (color.isValid())
        setTextColor(label, color);
    row->addWidget(label, 1);
    column->addLayout(row);
    return label;
}

} // namespace

// textFor() is static, so it can supply the base class's text before this object is fully
// constructed.
ShiftLateness::ShiftLateness(qint64 minutes, bool arabic, QWidget* parent)
    : QLabel(textFor(minutes, arabic), parent)
    , minutes_(minutes) {
    setObjectName(QStringLiteral("ShiftLateness"));
    setTextFormat(Qt::PlainText);
    QFont font = this->font();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    setFont(font);
    alignToReading(this);
    // With nothing to report the text is empty as well, and the hidden label takes no room in a
    // layout.
    setVisible(minutes > 0);
    refreshColor();
}

QString ShiftLateness::textFor(qint64 minutes, bool arabic) {
    // Zero and negative minutes count as not late; 7 gives "7 min late" in English.
    if (minutes <= 0)
        return {};
    const QString n = QString::number(minutes);
    return arabic ? QStringLiteral("متأخر ") + leftToRightRun(n, Qt::RightToLeft) +
                        QStringLiteral(" دقيقة")
                  : n + QStringLiteral(" min late");
}

void ShiftLateness::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshColor();
}

void ShiftLateness::refreshColor() {
    const QColor wanted = QColor::fromRgba(themeFor(this).dark() ? kLateDark : kLateLight);
    // Setting the colour can raise another PaletteChange, which leads back here through
    // changeEvent(). The comparison ends that loop once the wanted colour is in place.
    if (palette().color(QPalette::WindowText) != wanted)
        setTextColor(this, wanted);
}

// A missing start or end is passed on as an empty string. If no range comes out of it, the line
// holds the date alone, without a joined empty part.
QString ShiftCard::dateLine(const EmployeeShift& shift, bool arabic) {
    const QString range = formatTimeRange12(shift.starts_at.value_or(QString()),
                                            shift.ends_at.value_or(QString()), arabic);
    const QString date = leftToRightRun(shift.work_date);
    // Both parts are isolated runs: the line takes the language's direction from its mark,
    // so that in Arabic and Urdu the date is read first, at the right.
    return joinedLine(range.isEmpty() ? QStringList{date} : QStringList{date, isolatedRun(range)});
}

QString ShiftCard::clockInLine(const EmployeeShift& shift, bool arabic) {
    // The time is optional and is dereferenced below, so a shift without a clock-in has to leave
    // here with an empty line.
    if (!shift.clock_in)
        return {};
    const QString time = formatTime12(*shift.clock_in, arabic);
    return (arabic ? QStringLiteral("تسجيل الحضور: ") : QStringLiteral("Clock in: ")) +
           isolatedRun(time);
}

// The parameter is moved into shift_, so the body must read shift_ and not shift.
ShiftCard::ShiftCard(EmployeeShift shift, bool arabic, QWidget* parent)
    : GlassCard(parent)
    , shift_(std::move(shift)) {
    setObjectName(QStringLiteral("ShiftCard"));
    const KaveloraTheme& theme = themeFor(this);
    QVBoxLayout* column = contentLayout();
    column->setSpacing(8);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    auto* building = new KitIconView(QStringLiteral("business"), 20, this);
    building->setColor(theme.primary);
    building->setBox(36, KaveloraTheme::withOpacity(theme.primary, theme.dark() ? 0.25 : 0.12), 10);
    heading->addWidget(building, 0, Qt::AlignVCenter);
    branch_ = new ElidedLabel(shift_.branch_name, this);
    QFont bold = branch_->font();
    bold.setBold(true);
    branch_->setFont(bold);
    alignToReading(branch_);
    heading->addWidget(branch_, 1);
    status_ = new StatusPill(shift_.status, theme.primary, {}, this);
    status_->setObjectName(QStringLiteral("ShiftStatusChip"));
    status_->setOpacities(0.15, 0.0);
    // The pill is built even for an empty status and merely hidden, so status_ is set in either
    // case.
    status_->setVisible(!shift_.status.isEmpty());
    heading->addWidget(status_, 0, Qt::AlignVCenter);
    column->addLayout(heading);

    date_ = iconRow(column, this, QStringLiteral("clock"), dateLine(shift_, arabic), QColor());
    date_->setObjectName(QStringLiteral("ShiftDateLine"));
    // Without a clock-in no row is made and clockIn_ is not assigned here.
    if (shift_.clock_in) {
        clockIn_ = iconRow(column, this, QStringLiteral("check_circle"),
                           clockInLine(shift_, arabic), QColor::fromRgba(KitColors::green));
        clockIn_->setObjectName(QStringLiteral("ShiftClockIn"));
    }
    // Checked before creation, so a punctual shift gets no lateness widget at all rather than a
    // hidden one.
    if (shift_.late_minutes > 0) {
        lateness_ = new ShiftLateness(shift_.late_minutes, arabic, this);
        column->addWidget(lateness_);
    }
}
