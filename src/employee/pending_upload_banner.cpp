/*
 * Shows a strip that tells how many records wait for upload, or how long the oldest has waited,
 * and runs an action when tapped. update stores its four inputs and refresh derives the alert
 * flag, the texts and the colours from them; a language change runs refresh again on the stored
 * values. Mouse and keyboard both end in tap. The accent and the icon depend on the alert flag, so
 * refresh sets it before reading them.
 */
#include "employee/pending_upload_banner.h"

#include "design_system/kit_icon_view.h"
#include "design_system/kit_motion.h"
#include "design_system/reading_alignment.h"
#include "l10n/app_tr.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

QColor tinted(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

} // namespace

PendingUploadBanner::PendingUploadBanner(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("PendingUploadBanner"));
    setCursor(Qt::PointingHandCursor);
    // Lets the strip take the keyboard focus, which keyPressEvent needs to receive its keys.
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    icon_ = new KitIconView(QString(), 20);
    row->addWidget(icon_);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    title_ = new QLabel;
    title_->setObjectName(QStringLiteral("PendingUploadTitle"));
    title_->setWordWrap(true);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    subtitle_ = new QLabel;
    subtitle_->setObjectName(QStringLiteral("PendingUploadSubtitle"));
    subtitle_->setWordWrap(true);
    lines->addWidget(title_);
    lines->addWidget(subtitle_);
    row->addLayout(lines, 1);
    arrow_ = new KitIconView(QStringLiteral("arrow_forward"), 18);
    row->addWidget(arrow_);
    // Runs on the defaults, count 0 and no age, so texts and icons are set before the first
    // update.
    refresh();
}

void PendingUploadBanner::update(qint64 count, std::optional<std::chrono::milliseconds> oldestAge,
                                 std::function<void()> onTap, std::optional<QString> error) {
    count_ = count;
    age_ = oldestAge;
    onTap_ = std::move(onTap);
    error_ = std::move(error);
    refresh();
}

QString PendingUploadBanner::iconName() const {
    return alert_ ? QStringLiteral("notifications") : QStringLiteral("cloud_upload");
}

QString PendingUploadBanner::title() const {
    return title_->text();
}

QString PendingUploadBanner::subtitle() const {
    return subtitle_->text();
}

void PendingUploadBanner::refresh() {
    // Whole hours, cut off and not rounded: 5 h 59 min gives 5 and no alert, 6 h gives 6 and the
    // alert. A missing age counts as 0. The alert text names the hours in place of the count.
    const qint64 hours =
        age_ ? std::chrono::duration_cast<std::chrono::hours>(*age_).count() : qint64(0);
    alert_ = hours > 5;
    if (alert_)
        title_->setText(appTr(QStringLiteral("تنبيه: مرّ %1 ساعات على الحضور ولم يُرفع للسيرفر"),
                              QStringLiteral("Alert: %1 hours passed without server upload"))
                            .arg(leftToRightRun(QString::number(hours))));
    else
        title_->setText(appTr(QStringLiteral("لديك %1 عملية حضور بانتظار الرفع للسيرفر"),
                              QStringLiteral("%1 attendance record(s) awaiting upload"))
                            .arg(leftToRightRun(QString::number(count_))));
    // An upload error takes the place of the hint; an empty one counts as no error.
    subtitle_->setText(error_ && !error_->isEmpty()
                           ? *error_
                           : appTr(QStringLiteral("سيتم الرفع تلقائياً عند توفر الإنترنت، أو "
                                                  "اضغط للمزامنة الآن"),
                                   QStringLiteral("Auto-uploads when online, or tap to sync now")));
    const QColor color = accent();
    icon_->setIconName(iconName());
    icon_->setColor(color);
    icon_->setBox(36, tinted(color, 0.18), -1);
    arrow_->setColor(color);
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText, color);
    title_->setPalette(palette);
    // Qualified because this class's own update, with four arguments, hides the one that schedules
    // a repaint.
    QWidget::update();
}

void PendingUploadBanner::tap() {
    if (onTap_) {
        // Copied first: the action may call update, which replaces onTap_ while it is still
        // running.
        const auto action = onTap_;
        action();
    }
}

void PendingUploadBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = accent();
    QPainterPath path;
    // The pen is one pixel wide and centred on the path. At a width of 100 the path runs from 0.5
    // to 99.5 and the stroke covers 0 to 100, so the widget's edge does not cut it.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(path, tinted(color, 0.12));
    painter.setPen(QPen(tinted(color, 0.45), 1));
    painter.drawPath(path);
}

void PendingUploadBanner::mouseReleaseEvent(QMouseEvent* event) {
    // Dragging off the strip before letting go cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
    QWidget::mouseReleaseEvent(event);
}

void PendingUploadBanner::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        tap();
        // The key is used up here; other keys go on to the base class, which lets the parent have
        // them.
        return;
    }
    QWidget::keyPressEvent(event);
}

void PendingUploadBanner::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QWidget::changeEvent(event);
}

void PendingUploadBanner::showEvent(QShowEvent* event) {
    // Plays the entrance at each show event, not just at the first.
    QWidget::showEvent(event);
    KitMotion::fadeSlideIn(this, KitMotion::kEntryDuration, -0.2);
}
