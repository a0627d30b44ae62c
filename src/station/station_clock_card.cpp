#include "station/station_clock_card.h"

#include "design_system/kavelora_theme.h"
#include "design_system/linear_progress.h"
#include "design_system/reading_alignment.h"
#include "l10n/app_tr.h"
#include "station/station_card_style.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// The digits in the clock's fixed font; the day-part mark after them ("شام") in the app's
// families for the language: the fixed font has Arabic letters but cannot join them, so a
// word drew as separate letters.
QString clockHtml(const QString& shown) {
    qsizetype end = shown.size();
    while (end > 0 && !shown.at(end - 1).isDigit())
        --end;
    const QString mark = shown.mid(end);
    QString html = shown.left(end).toHtmlEscaped();
    if (!mark.trimmed().isEmpty()) {
        QStringList families;
        for (const QString& family : fontFamiliesForLanguage(appLanguage()))
            families << QLatin1Char('\'') + family + QLatin1Char('\'');
        html += QStringLiteral("<span style=\"font-family: %1;\">%2</span>")
                    .arg(families.join(QStringLiteral(", ")), mark.toHtmlEscaped());
    }
    // In the language's direction, as every time of the app reads: in Arabic and Urdu the
    // digits at the right, read first, and the mark after them at their left ("08:07 ص").
    // The time is one isolated run, in the direction of its own mark.
    const bool rightToLeft = layoutDirectionForLanguage(appLanguage()) == Qt::RightToLeft;
    if (!rightToLeft)
        return QStringLiteral("<div dir=\"ltr\">") + html + QStringLiteral("</div>");
    return QStringLiteral("<div dir=\"rtl\">") + QChar(0x2068) + html + QChar(0x2069) +
           QStringLiteral("</div>");
}

} // namespace

StationClockCard::StationClockCard(const QString& timeText, const QString& dateText,
                                   int secondsLeft, bool isArabic, bool large, QWidget* parent)
    : QWidget(parent)
    , time_(stationCard::label(this, stationCard::kText, 22, true))
    , date_(stationCard::label(this, stationCard::kMuted, 9))
    , bar_(new LinearProgress(this))
    , refresh_(stationCard::label(this, stationCard::kMuted, 9))
    , countdown_(stationCard::label(this, stationCard::kText, 9, true)) {
    setObjectName(QStringLiteral("StationClockCard"));
    QFont mono = kaveloraMonospaceFont();
    mono.setBold(true);
    time_->setFont(mono);
    time_->setTextFormat(Qt::RichText);
    // The label's own box; the time's direction is set by its rich text (clockHtml).
    time_->setLayoutDirection(Qt::LeftToRight);
    date_->setStyleSheet(date_->styleSheet() +
                         QStringLiteral("QLabel { background: #1A2433; border-radius: 8px; "
                                        "padding: 3px 8px; }"));
    bar_->setColor(QColor::fromRgba(stationCard::kGreen));
    bar_->setFixedHeight(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(time_);
    top->addStretch(1);
    top->addWidget(date_);
    auto* foot = new QHBoxLayout;
    foot->addWidget(refresh_);
    foot->addStretch(1);
    foot->addWidget(countdown_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    column->addLayout(top);
    column->addWidget(bar_);
    column->addLayout(foot);
    setValues(timeText, dateText, secondsLeft, isArabic, large);
}

qreal StationClockCard::progress() const {
    return (15 - secondsLeft_) / 15.0;
}

void StationClockCard::setValues(const QString& timeText, const QString& dateText, int secondsLeft,
                                 bool isArabic, bool large) {
    secondsLeft_ = secondsLeft;
    if (large != large_ || time_->font().pointSize() != (large ? 34 : 22)) {
        large_ = large;
        QFont font = time_->font();
        font.setPointSize(large ? 34 : 22);
        time_->setFont(font);
    }
    // "12:00:00 ص" reads digits first in the language's direction (see clockHtml).
    shownTime_ = timeText;
    time_->setText(clockHtml(shownTime_));
    date_->setText(dateText);
    bar_->setValue(progress());
    refresh_->setText(QStringLiteral("● ") + (isArabic ? QStringLiteral("تحديث الرمز الحي")
                                                       : QStringLiteral("Live token refresh")));
    countdown_->setText(isArabic
                            ? QStringLiteral("يتجدد خلال ") +
                                  leftToRightRun(QString::number(secondsLeft), Qt::RightToLeft) +
                                  QStringLiteral(" ث")
                            : QStringLiteral("Refreshes in ") + QString::number(secondsLeft) +
                                  QStringLiteral("s"));
}

void StationClockCard::paintEvent(QPaintEvent*) {
    stationCard::paintPanel(this);
}
