/*
 * Turns a count into a small pill and paints it, either into another widget's painter or through
 * CountBadge. countBadgeText decides both the label and whether there is a badge at all. The
 * painted pill and the widget's size hint both come from badgeFont and badgeSize, so they agree.
 */
#include "design_system/count_badge.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

QFont badgeFont(QFont font) {
    font.setPixelSize(10);
    font.setBold(true);
    return font;
}

// The width is kept at or above the height, so a narrow label gets a circle: text 6 wide gives 6 +
// 8 = 14, raised to 16, while text 18 wide gives 26.
QSizeF badgeSize(const QString& text, const QFont& font) {
    const QFontMetricsF fm(font);
    const qreal height = 16;
    return {qMax(height, fm.horizontalAdvance(text) + 8), height};
}

} // namespace

QString countBadgeText(int count) {
    if (count <= 0)
        return {};
    if (count > 99)
        return QStringLiteral("99+");
    return QString::number(count);
}

QRectF paintCountBadge(QPainter& painter, const QPointF& centre, int count, const QFont& font,
                       const QColor& fill, const QColor& text) {
    const QString label = countBadgeText(count);
    if (label.isEmpty())
        return {};
    const QFont f = badgeFont(font);
    const QSizeF size = badgeSize(label, f);
    const QRectF rect(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(),
                      size.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, size.height() / 2, size.height() / 2);
    painter.setPen(text);
    painter.setFont(f);
    // Digits never mirror: "99+" stays "99+" in right-to-left layouts too.
    painter.setLayoutDirection(Qt::LeftToRight);
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, label);
    painter.restore();
    return rect;
}

CountBadge::CountBadge(int count, QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCount(count);
}

void CountBadge::setCount(int count) {
    count_ = count;
    // Visibility follows the count on each call, so a hide() by the owner lasts only until the
    // next positive count is set.
    setVisible(!countBadgeText(count).isEmpty());
    updateGeometry();
    update();
}

void CountBadge::setColors(const QColor& fill, const QColor& text) {
    fill_ = fill;
    text_ = text;
    update();
}

QSize CountBadge::sizeHint() const {
    const QString label = countBadgeText(count_);
    // Without a label the hint is still that of one digit, not of an empty text.
    return badgeSize(label.isEmpty() ? QStringLiteral("0") : label, badgeFont(font())).toSize();
}

void CountBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCountBadge(painter, QRectF(rect()).center(), count_, font(), fill_, text_);
}
