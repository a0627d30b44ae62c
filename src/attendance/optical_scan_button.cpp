/*
 * A clickable card that runs one callback, whichever of its two click targets is used. The
 * constructor builds the row and connects both targets, then refresh fills in the texts and
 * colours. Refresh runs again when the language or the palette changes, so nothing translated or
 * themed is set only once.
 */
#include "attendance/optical_scan_button.h"

#include "design_system/glass_icon_button.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_icon_view.h"
#include "l10n/app_tr.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

OpticalScanButton::OpticalScanButton(std::function<void()> onTap, QWidget* parent)
    : GlassCard(parent)
    , onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("OpticalScanButton"));
    setClickable(true);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    badge_ = new KitIconView(QStringLiteral("qr_code"), 24, this);
    row->addWidget(badge_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    subtitle_ = new QLabel(this);
    subtitle_->setTextFormat(Qt::PlainText);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    arrow_ = new GlassIconButton(QStringLiteral("arrow_forward"), {}, this);
    row->addWidget(arrow_, 0, Qt::AlignVCenter);
    contentLayout()->addLayout(row);

    // The card and the arrow are separate signal sources, so each needs its own connection. An
    // empty callback makes a tap do nothing; calling it unchecked would throw
    // std::bad_function_call.
    connect(this, &GlassCard::clicked, this, [this] {
        if (onTap_)
            onTap_();
    });
    connect(arrow_, &QAbstractButton::clicked, this, [this] {
        if (onTap_)
            onTap_();
    });
    // Has to come after the widgets are created, since refresh writes to the badge, both labels
    // and the arrow.
    refresh();
}

void OpticalScanButton::changeEvent(QEvent* event) {
    // The palette matters because the badge's colours are computed values that do not follow the
    // theme by themselves.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        refresh();
    GlassCard::changeEvent(event);
}

void OpticalScanButton::refresh() {
    const KaveloraTheme& theme = themeFor(this);
    badge_->setColor(theme.primary);
    // The tint behind the icon is stronger in a dark theme, 0.25 against 0.12.
    badge_->setBox(48, KaveloraTheme::withOpacity(theme.primary, theme.dark() ? 0.25 : 0.12), -1);
    title_->setText(
        appTr(QStringLiteral("تسجيل الحضور أوفلاين"), QStringLiteral("Offline Attendance")));
    subtitle_->setText(appTr(QStringLiteral("مسح كود المحطة فورياً"),
                             QStringLiteral("Scan station code instantly")));
    // The arrow does what the card does: it is named by the card's title.
    arrow_->setAccessibleName(title_->text());
}
