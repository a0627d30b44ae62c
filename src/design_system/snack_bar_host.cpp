/*
 * Shows one message at a time at the foot of a covered widget. Each message sets the text, sizes
 * and raises the bar, restarts a single-shot timer and fades in; the timer's end hides it. The bar
 * is a child of the covered widget and watches its resizes to keep its place. The free
 * showSnackBar functions reach it through forWidget, so screens under one host share a bar.
 */
#include "design_system/snack_bar_host.h"

#include "design_system/kavelora_theme.h"
#include "design_system/kit_motion.h"
#include "design_system/reading_alignment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {
constexpr int kMaxWidth = 560;
constexpr int kMargin = 16;
} // namespace

SnackBarHost::SnackBarHost(QWidget* covered)
    : QWidget(covered)
    , covered_(covered) {
    setObjectName(QStringLiteral("kitSnackBarHost"));
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    label_ = new QLabel(this);
    // A message holding "<b>" is shown as typed instead of being read as markup.
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    alignToReading(label_);
    row->addWidget(label_);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &SnackBarHost::hideCurrent);
    if (covered)
        covered->installEventFilter(this);
    hide();
}

void SnackBarHost::showMessage(const QString& text, std::chrono::milliseconds duration) {
    duration_ = duration;
    fill_ = QColor();
    label_->setText(text);
    const KaveloraTheme& theme = themeFor(this);
    setTextColor(label_, theme.dark() ? QColor::fromRgba(0xFF1B1B21) : QColor(0xF3, 0xEF, 0xF7));
    // Placed after the text is set, since the height depends on how it wraps.
    place();
    raise();
    // Starting a running timer restarts it, so a replacing message gets its full time, not what
    // the last one had left.
    timer_.start(duration);
    KitMotion::fadeSlideIn(this, std::chrono::milliseconds(200), 0.3);
    Q_EMIT messageShown(text);
}

void SnackBarHost::showMessage(const QString& text, SnackBarDuration duration) {
    showMessage(text, std::chrono::milliseconds(int(duration)));
}

void SnackBarHost::showMessage(const QString& text, SnackBarDuration duration, const QColor& fill) {
    // The plain overload resets the colours, so it has to run before the fill is set. An invalid
    // fill keeps the usual surface and text colour.
    showMessage(text, duration);
    fill_ = fill;
    if (fill_.isValid())
        setTextColor(label_, Qt::white);
    update();
}

void SnackBarHost::hideCurrent() {
    timer_.stop();
    // messageHidden is sent only when a bar was up, so a second call is silent. Messages that
    // replace each other give several messageShown but one messageHidden.
    if (isHidden())
        return;
    hide();
    Q_EMIT messageHidden();
}

QString SnackBarHost::currentText() const {
    return isHidden() ? QString() : label_->text();
}

void SnackBarHost::setBottomInset(int inset) {
    bottomInset_ = inset;
    place();
}

SnackBarHost* SnackBarHost::forWidget(QWidget* context) {
    if (!context)
        return nullptr;
    for (QWidget* w = context; w; w = w->parentWidget()) {
        // Looking at direct children only, level by level, makes the nearest host win and passes
        // over hosts inside neighbouring branches.
        if (auto* host = w->findChild<SnackBarHost*>(QString(), Qt::FindDirectChildrenOnly))
            return host;
    }
    // Parented to the window, so the next search from any widget in that window can end here
    // instead of making another.
    return new SnackBarHost(context->window());
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == covered_ && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void SnackBarHost::place() {
    if (!covered_)
        return;
    const int available = covered_->width() - 2 * kMargin;
    // Covered width 1000 gives the full 560 at x 220; width 400 gives 368 at x 16. Below 32 the
    // width stops at 0, not a negative value.
    const int w = qMax(0, qMin(kMaxWidth, available));
    // The wrapped label makes height depend on width; without such a height the size hint serves,
    // and 48 is the least either way.
    const int h = qMax(48, heightForWidth(w) > 0 ? heightForWidth(w) : sizeHint().height());
    // With a covered height of 800, an inset of 56 and a bar of 48, the top is at 680.
    setGeometry((covered_->width() - w) / 2, covered_->height() - bottomInset_ - kMargin - h, w, h);
}

void SnackBarHost::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const KaveloraTheme& theme = themeFor(this);
    // The inverse surface, as the standard snack bar has it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_.isValid() ? fill_
                     : theme.dark()  ? theme.onSurface
                                     : QColor::fromRgba(0xFF303036));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

void showSnackBar(QWidget* context, const QString& text, SnackBarDuration duration) {
    // A null context yields a null host, and the message is dropped.
    if (SnackBarHost* host = SnackBarHost::forWidget(context))
        host->showMessage(text, duration);
}

void showSnackBar(QWidget* context, const QString& text, SnackBarDuration duration,
                  const QColor& fill) {
    if (SnackBarHost* host = SnackBarHost::forWidget(context))
        host->showMessage(text, duration, fill);
}
