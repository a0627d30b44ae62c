/*
 * Builds a panel with an icon beside two wrapped lines of text and swaps both lines between Arabic
 * and English on request. The constructor creates the labels once and lets setArabic fill them, so
 * the first display and a later language switch share one path. The shared card style paints the
 * background.
 */
#include "station/station_guide_card.h"

#include "design_system/kit_icons.h"
#include "station/station_card_style.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

StationGuideCard::StationGuideCard(bool isArabic, QWidget* parent)
    : QWidget(parent)
    , icon_(new QLabel(this))
    , line_(stationCard::label(this, stationCard::kText, 12, true))
    , detail_(stationCard::label(this, stationCard::kMuted, 10)) {
    setObjectName(QStringLiteral("StationGuideCard"));
    icon_->setPixmap(
        kitIconPixmap(QStringLiteral("qr_scanner"), QColor::fromRgba(stationCard::kGreen), 28));
    icon_->setFixedSize(32, 32);
    line_->setWordWrap(true);
    detail_->setWordWrap(true);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(line_);
    texts->addWidget(detail_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    // The icon keeps its 32-pixel box at the top while the text column takes the remaining width,
    // so a wrapped line grows downwards beside it.
    row->addWidget(icon_, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    setArabic(isArabic);
}

void StationGuideCard::setArabic(bool isArabic) {
    line_->setText(isArabic ? QStringLiteral("وجّه كاميرا الهاتف نحو الرمز المشفّر")
                            : QStringLiteral("Point phone camera at optical target"));
    detail_->setText(
        isArabic ? QStringLiteral("تسجيل فوري مشفّر دون الحاجة للإنترنت")
                 : QStringLiteral("Instant offline verification with zero network required"));
}

void StationGuideCard::paintEvent(QPaintEvent*) {
    stationCard::paintPanel(this);
}
