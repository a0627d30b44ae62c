/*
 * Draws a row of equal tabs and turns mouse and arrow-key input into a selection. tabRect() is the
 * one source of tab geometry: painting uses it directly and the mouse handlers use it through
 * tabAt(), so what is drawn and what is hit agree, also in mirrored layouts. User input goes
 * through setCurrentIndex(), which emits currentChanged if the tab changes, and then emits
 * tabClicked; a selection made from code emits no tabClicked. The current index is -1 only while
 * there are no tabs.
 */
#include "design_system/glass_tab_bar.h"

#include "design_system/count_badge.h"
#include "design_system/glass_card.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_icons.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace {
constexpr int kBarHeight = 64;
constexpr int kIconSize = 24;
constexpr int kLabelPixels = 11;
// Leaves room above for the highlight (y 8 to 38) and the icon (y 11 to 35), both centred on 23.
constexpr int kLabelTop = 40;
} // namespace

GlassTabBar::GlassTabBar(QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Reached by Tab only, so clicking a tab does not take the focus from the widget that has it.
    setFocusPolicy(Qt::TabFocus);
    // Without tracking, move events come only while a button is held, and the hover highlight
    // would not follow the pointer.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

namespace {

// The bar is one control: a screen reader says the tab it stands on.
void nameForReader(GlassTabBar* bar) {
    const int current = bar->currentIndex();
    bar->setAccessibleName(current >= 0 && current < bar->count() ? bar->tabs()[current].label
                                                                  : QString());
}

} // namespace

void GlassTabBar::setTabs(const QList<GlassTab>& tabs) {
    tabs_ = tabs;
    // The selection stays where it is if it still fits: with tab 4 current, a list of three tabs
    // selects 2, and an empty list gives -1. The next check turns -1 into 0 once there are tabs.
    // None of this emits currentChanged.
    if (current_ >= count())
        current_ = count() - 1;
    if (current_ < 0 && count() > 0)
        current_ = 0;
    nameForReader(this);
    updateGeometry();
    update();
}

void GlassTabBar::setCurrentIndex(int index) {
    if (index < 0 || index >= count() || index == current_)
        return;
    // Stored before the signal, so a slot that reads currentIndex() already sees the new tab.
    current_ = index;
    nameForReader(this);
    update();
    Q_EMIT currentChanged(index);
}

void GlassTabBar::setBadge(int index, int count) {
    if (index < 0 || index >= this->count())
        return;
    // The count lives in the tab's own entry, so the next setTabs() replaces it. Zero or less
    // draws no badge.
    tabs_[index].badge = count;
    update();
}

int GlassTabBar::badge(int index) const {
    return index >= 0 && index < count() ? tabs_[index].badge : 0;
}

QRect GlassTabBar::tabRect(int index) const {
    if (index < 0 || index >= count())
        return {};
    // The pixels left over by the division go to the first tabs, one each, so no gap remains at
    // the end. With width 362 and 5 tabs, w is 72 and extra is 2: tabs 0 and 1 are 73 wide, and
    // tab 2 starts at 144 + 2 = 146. The check above also keeps an empty bar from dividing by
    // zero.
    const int w = width() / count();
    const int extra = width() - w * count();
    const QRect logical(index * w + qMin(index, extra), 0, w + (index < extra ? 1 : 0), height());
    return QStyle::visualRect(layoutDirection(), rect(), logical);
}

int GlassTabBar::tabAt(const QPoint& pos) const {
    for (int i = 0; i < count(); ++i)
        if (tabRect(i).contains(pos))
            return i;
    return -1;
}

int GlassTabBar::barHeight() const {
    // Arabic-script faces need more height than Latin at the same size (their marks sit
    // above and below the letters); the bar grows with the face of the language.
    QFont f = font();
    f.setPixelSize(kLabelPixels);
    // A label 14 high needs 40 + 14 + 4 = 58, so the bar stays at 64; one 24 high makes it 68.
    return qMax(kBarHeight, kLabelTop + QFontMetrics(f).height() + 4);
}

QSize GlassTabBar::sizeHint() const {
    // Counting at least one tab keeps an empty bar from asking for no width.
    return {qMax(1, count()) * 72, barHeight()};
}
QSize GlassTabBar::minimumSizeHint() const {
    return {qMax(1, count()) * 48, barHeight()};
}

void GlassTabBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const KaveloraTheme& theme = themeFor(this);
    // The surface reaches one pixel past the left, right and bottom, so of its outline only the
    // top edge falls inside the widget.
    GlassCard::paintSurface(painter, QRectF(rect()).adjusted(-1, 0, 1, 1), theme,
                            GlassSurface::Thin, {}, 0);

    QFont labelFont = font();
    labelFont.setPixelSize(kLabelPixels);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < count(); ++i) {
        const GlassTab& tab = tabs_[i];
        const QRect r = tabRect(i);
        const bool selected = i == current_;
        const QColor color = !isEnabled() ? KaveloraTheme::withOpacity(theme.onSurface, 0.38)
                             : selected   ? theme.primary
                                          : KaveloraTheme::withOpacity(theme.onSurface, 0.60);
        if (selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(KaveloraTheme::withOpacity(theme.primary, theme.dark() ? 0.20 : 0.12));
            painter.drawRoundedRect(QRectF(r.center().x() - 28, 8, 56, 30), 15, 15);
        } else if (i == hovered_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(KaveloraTheme::withOpacity(theme.onSurface, 0.05));
            painter.drawRoundedRect(QRectF(r.center().x() - 28, 8, 56, 30), 15, 15);
        }
        const QString iconName =
            selected && !tab.selectedIconName.isEmpty() ? tab.selectedIconName : tab.iconName;
        const QRectF iconRect(r.center().x() - kIconSize / 2.0, 11, kIconSize, kIconSize);
        painter.drawPixmap(
            iconRect.topLeft(),
            kitIconPixmap(iconName, color, kIconSize, layoutDirection(), devicePixelRatioF()));
        QFont f = labelFont;
        f.setBold(selected);
        // Set before the metrics are read below: the bold label is wider and must be elided by the
        // font it is drawn in.
        painter.setFont(f);
        painter.setPen(color);
        const QRect labelRect(r.left() + 2, kLabelTop, r.width() - 4,
                              painter.fontMetrics().height());
        painter.drawText(
            labelRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
            painter.fontMetrics().elidedText(tab.label, Qt::ElideRight, labelRect.width()));
        if (tab.badge > 0) {
            // The icon's end corner is its left one in right-to-left layouts.
            const QPointF corner =
                rtl ? iconRect.topLeft() + QPointF(1, 2) : iconRect.topRight() + QPointF(-1, 2);
            paintCountBadge(painter, corner, tab.badge, font());
        }
    }
    if (keyboardFocus_ && hasFocus() && current_ >= 0) {
        painter.setPen(QPen(theme.primary, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(tabRect(current_)).adjusted(4, 4, -4, -4), 12, 12);
    }
}

void GlassTabBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        pressed_ = tabAt(event->position().toPoint());
    event->accept();
}

void GlassTabBar::mouseReleaseEvent(QMouseEvent* event) {
    const int index = tabAt(event->position().toPoint());
    // Press and release must meet on the same tab, so sliding off before letting go cancels the
    // click.
    const bool hit = event->button() == Qt::LeftButton && index >= 0 && index == pressed_;
    pressed_ = -1;
    event->accept();
    if (hit && isEnabled()) {
        // On the tab that is already current this does nothing, and only tabClicked goes out.
        setCurrentIndex(index);
        Q_EMIT tabClicked(index);
    }
}

void GlassTabBar::mouseMoveEvent(QMouseEvent* event) {
    const int index = tabAt(event->position().toPoint());
    if (index != hovered_) {
        hovered_ = index;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void GlassTabBar::leaveEvent(QEvent* event) {
    hovered_ = -1;
    update();
    QWidget::leaveEvent(event);
}

void GlassTabBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The size hint depends on the font, and the fixed vertical policy makes that hint the bar's
    // height.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

void GlassTabBar::keyPressEvent(QKeyEvent* event) {
    // Arrow keys move in the direction they point, whatever the reading order.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int step = 0;
    if (event->key() == Qt::Key_Right)
        step = rtl ? -1 : 1;
    else if (event->key() == Qt::Key_Left)
        step = rtl ? 1 : -1;
    if (step != 0 && count() > 0) {
        // Clamped, not wrapped: on the last tab a further step gives the same index and no signal.
        // The key is still accepted, so it does not go on to the parent.
        const int index = qBound(0, current_ + step, count() - 1);
        if (index != current_) {
            setCurrentIndex(index);
            Q_EMIT tabClicked(index);
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GlassTabBar::focusInEvent(QFocusEvent* event) {
    // The ring is for keyboard users; a click or window activation shows none.
    keyboardFocus_ =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    // The base handler schedules the repaint that shows the ring.
    QWidget::focusInEvent(event);
}

void GlassTabBar::focusOutEvent(QFocusEvent* event) {
    keyboardFocus_ = false;
    QWidget::focusOutEvent(event);
}
