/*
 * Shows a station's number and branch between a logo and a status badge on a painted panel. Both
 * ids are kept as members because setArabic rebuilds the complete sentences from them at each
 * language switch. The constructor calls it last, once the labels it fills exist.
 */
#include "station/station_header_card.h"

#include "design_system/kit_icons.h"
#include "design_system/reading_alignment.h"
#include "station/station_card_style.h"

#include <QHBoxLayout>
#include <QPixmap>
#include <QVBoxLayout>

StationHeaderCard::StationHeaderCard(qint64 stationId, qint64 branchId, bool isArabic,
                                     QWidget* parent)
    : QWidget(parent)
    , stationId_(stationId)
    , branchId_(branchId)
    , logo_(new QLabel(this))
    , title_(stationCard::label(this, stationCard::kText, 15, true))
    , branch_(stationCard::label(this, stationCard::kMuted, 10))
    , badge_(stationCard::label(this, stationCard::kGreen, 9, true)) {
    setObjectName(QStringLiteral("StationHeaderCard"));
    logo_->setFixedSize(44, 44);
    logo_->setAlignment(Qt::AlignCenter);
    const QPixmap logo(QStringLiteral(":/assets/kavelora-transparent.png"));
    // An image that cannot be loaded gives a null pixmap, and a 28-pixel icon takes its place. A
    // loaded logo is fitted into the 44-pixel box with its proportions kept: 200 by 100 pixels
    // becomes 44 by 22, centred by the label.
    logo_->setPixmap(
        logo.isNull()
            ? kitIconPixmap(QStringLiteral("badge"), QColor::fromRgba(stationCard::kMuted), 28)
            : logo.scaled(44, 44, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    title_->setWordWrap(true);
    branch_->setWordWrap(true);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(title_);
    texts->addWidget(branch_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    row->addWidget(logo_);
    row->addLayout(texts, 1);
    row->addWidget(badge_);
    setArabic(isArabic);
}

void StationHeaderCard::setArabic(bool isArabic) {
    const QString station = QString::number(stationId_);
    const QString branch = QString::number(branchId_);
    title_->setText(isArabic ? QStringLiteral("محطة الحضور رقم ") +
                                   leftToRightRun(station, Qt::RightToLeft)
                             : QStringLiteral("Attendance station ") + station);
    // The # is joined to the number before leftToRightRun sees it, so sign and digits are handled
    // as one run inside the right-to-left sentence. English appends them plainly: branch 7 reads
    // "Authorized Branch #7 · Offline Engine".
    branch_->setText(isArabic ? QStringLiteral("الفرع المعتمد ") +
                                    leftToRightRun(QStringLiteral("#") + branch, Qt::RightToLeft) +
                                    QStringLiteral(" · نظام تشفير محلي")
                              : QStringLiteral("Authorized Branch #") + branch +
                                    QStringLiteral(" · Offline Engine"));
    // The dot is part of the badge text so it follows the reading direction with it.
    badge_->setText(QStringLiteral("● ") +
                    (isArabic ? QStringLiteral("نشط ومعتمد") : QStringLiteral("ONLINE")));
}

void StationHeaderCard::paintEvent(QPaintEvent*) {
    stationCard::paintPanel(this);
}
