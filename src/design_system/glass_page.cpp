#include "design_system/glass_page.h"

#include "design_system/glass_top_bar.h"
#include "design_system/kavelora_theme.h"
#include "design_system/liquid_glass_background.h"
#include "design_system/snack_bar_host.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

GlassPage::GlassPage(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    snackBars_ = new SnackBarHost(this);
}

void GlassPage::setTopBar(GlassTopBar* bar) {
    if (topBar_ == bar)
        return;
    delete topBar_;
    topBar_ = bar;
    if (bar)
        layout_->insertWidget(0, bar);
}

void GlassPage::setBody(QWidget* body) {
    setBody(body, BodyOptions{});
}

void GlassPage::setBody(QWidget* body, const BodyOptions& options) {
    if (bodyHolder_) {
        if (body_ && body_ != body)
            delete body_;
        else if (body_ == body)
            body->setParent(nullptr);
        delete bodyHolder_;
        bodyHolder_ = nullptr;
        scroll_ = nullptr;
    }
    body_ = body;
    if (!body)
        return;

    // The column: the body between two stretches, so it stays centred once its width
    // reaches the limit.
    auto* column = new QWidget;
    column->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(column);
    row->setContentsMargins(options.padding);
    row->setSpacing(0);
    if (options.maxWidth > 0)
        body->setMaximumWidth(options.maxWidth);
    auto* vertical = new QVBoxLayout;
    vertical->setContentsMargins(0, 0, 0, 0);
    if (options.centreVertically)
        vertical->addStretch(1);
    vertical->addWidget(body);
    vertical->addStretch(options.centreVertically ? 1 : (options.scrollable ? 1 : 0));
    row->addStretch(0);
    row->addLayout(vertical, 1);
    row->addStretch(0);

    if (options.scrollable) {
        scroll_ = new QScrollArea;
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setWidgetResizable(true);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The backdrop shows through the scrolling area.
        scroll_->setAutoFillBackground(false);
        scroll_->viewport()->setAutoFillBackground(false);
        scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        scroll_->setWidget(column);
        bodyHolder_ = scroll_;
    } else {
        bodyHolder_ = column;
    }
    layout_->insertWidget(topBar_ ? 1 : 0, bodyHolder_, 1);
    snackBars_->raise();
}

void GlassPage::setBottomBar(QWidget* bar) {
    if (bottomBar_ == bar)
        return;
    delete bottomBar_;
    bottomBar_ = bar;
    if (bar)
        layout_->addWidget(bar);
    snackBars_->setBottomInset(bar ? bar->sizeHint().height() : 0);
    snackBars_->raise();
}

void GlassPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    LiquidGlassBackground::paint(painter, rect(), themeFor(this).dark());
}

void GlassPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (bottomBar_)
        snackBars_->setBottomInset(bottomBar_->height());
}
