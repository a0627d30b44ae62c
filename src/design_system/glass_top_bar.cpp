/*
 * Lays out a back button, an optional leading element, a title that takes the spare width, and a
 * row of actions, in that order. The back button keeps the first place in the layout even while
 * hidden, and setLeading() relies on this when it inserts at index 1. The background is painted
 * only when the bar is not transparent.
 */
#include "design_system/glass_top_bar.h"

#include "design_system/elided_label.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kavelora_theme.h"
#include "design_system/reading_alignment.h"
#include "l10n/app_tr.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

GlassTopBar::GlassTopBar(const QString& title, QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(height_);
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(16, 0, 12, 0);
    layout_->setSpacing(8);

    back_ = new GlassIconButton(QStringLiteral("arrow_back"), {}, this);
    back_->setObjectName(QStringLiteral("kitBackButton"));
    // Named for a screen reader; a page may give it a tooltip of its own.
    back_->setAccessibleName(appTr(QStringLiteral("رجوع"), QStringLiteral("Back")));
    back_->setVisible(false);
    connect(back_, &QAbstractButton::clicked, this, &GlassTopBar::backRequested);
    layout_->addWidget(back_);

    // One line: a long title ends in an ellipsis.
    title_ = new ElidedLabel(title, this);
    title_->setProperty("kitRole", QStringLiteral("title"));
    // The title's own width is ignored, so a long one cannot widen the page; it gets what the
    // other elements leave.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    alignToReading(title_);
    layout_->addWidget(title_, 1);

    actionsLayout_ = new QHBoxLayout;
    actionsLayout_->setContentsMargins(0, 0, 0, 0);
    actionsLayout_->setSpacing(8);
    layout_->addLayout(actionsLayout_);
}

void GlassTopBar::setTitle(const QString& title) {
    // The cast holds because the constructor makes title_ an ElidedLabel, though the member is
    // declared as a QLabel.
    static_cast<ElidedLabel*>(title_)->setFullText(title);
}
QString GlassTopBar::title() const {
    return static_cast<ElidedLabel*>(title_)->fullText();
}

void GlassTopBar::setBackVisible(bool visible) {
    back_->setVisible(visible);
}
bool GlassTopBar::isBackVisible() const {
    // Tells whether the button was switched on, also while the bar itself is not on screen;
    // isVisible() would be false then.
    return !back_->isHidden();
}

void GlassTopBar::setBackToolTip(const QString& toolTip) {
    back_->setToolTip(toolTip);
    back_->setAccessibleName(toolTip);
}

void GlassTopBar::setLeading(QWidget* widget) {
    if (leading_ == widget)
        return;
    // Deleted from the event loop, so the old element may itself be the sender of the signal that
    // led here.
    if (leading_)
        leading_->deleteLater();
    leading_ = widget;
    if (widget) {
        widget->setParent(this);
        layout_->insertWidget(1, widget);
        // Changing the parent hides a widget, so it must be shown again.
        widget->show();
    }
}

void GlassTopBar::addAction(QWidget* widget) {
    if (!widget)
        return;
    widget->setParent(this);
    actionsLayout_->addWidget(widget);
    actions_ << widget;
    widget->show();
}

void GlassTopBar::setTransparent(bool transparent) {
    transparent_ = transparent;
    update();
}

void GlassTopBar::setBarHeight(int height) {
    // Kept beside the fixed height because sizeHint() reports it, and GlassPage places its busy
    // bar by that hint.
    height_ = height;
    setFixedHeight(height);
}

void GlassTopBar::setLeadingInset(int inset) {
    const QMargins m = layout_->contentsMargins();
    // Replaces the left margin, 16 at first, rather than adding to it.
    layout_->setContentsMargins(inset, m.top(), m.right(), m.bottom());
}

QSize GlassTopBar::sizeHint() const {
    return {QWidget::sizeHint().width(), height_};
}

void GlassTopBar::paintEvent(QPaintEvent*) {
    if (transparent_)
        return;
    QPainter painter(this);
    // Drawn one pixel past the left, top and right, which leaves only the bottom edge of the
    // outline inside the bar.
    GlassCard::paintSurface(painter, QRectF(rect()).adjusted(-1, -1, 1, 0), themeFor(this),
                            GlassSurface::Thin, {}, 0);
}
