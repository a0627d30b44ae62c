#include "design_system/glass_page.h"

#include "design_system/glass_top_bar.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_list_view.h"
#include "design_system/linear_progress.h"
#include "design_system/liquid_glass_background.h"
#include "design_system/snack_bar_host.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

GlassPage::GlassPage(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    snackBars_ = new SnackBarHost(this);
    busyBar_ = new LinearProgress(this);
    busyBar_->setObjectName(QStringLiteral("GlassPageBusyBar"));
    busyBar_->hide();
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this,
                [this](QWidget*, QWidget* now) { followFocus(now); });
}

GlassPage::~GlassPage() {
    // The focus moves while QWidget's own destructor hides the page, when it is a page no more.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void GlassPage::scrollToTop() {
    if (scroll_)
        scroll_->verticalScrollBar()->setValue(0);
    // The main action is then looked for from the top again, also by the calls already
    // waiting: the content may still change before they run.
    fromTop_ = true;
    showMainAction();
}

namespace {

// The body between two stretches. Centred: the stretches share the spare height. Otherwise
// the body stands at the top; a body that does not scroll and can grow fills the height
// (left to the stretches, a growing body such as a list under its filters got a third).
void applyColumnStretches(QVBoxLayout* column, bool scrollable, bool centred) {
    if (!column || column->count() < 3)
        return;
    QWidget* body = column->itemAt(1)->widget();
    const bool grows = body && !scrollable && !centred &&
                       (body->sizePolicy().verticalPolicy() & QSizePolicy::GrowFlag) &&
                       body->maximumHeight() > body->minimumHeight();
    column->setStretch(0, centred ? 1 : 0);
    column->setStretch(1, grows ? 1 : 0);
    column->setStretch(2, grows ? 0 : 1);
}

} // namespace

void GlassPage::setCentredVertically(bool centred) {
    applyColumnStretches(column_, scroll_ != nullptr, centred);
}

bool GlassPage::isCentredVertically() const {
    return column_ && column_->count() > 0 && column_->stretch(0) > 0;
}

void GlassPage::setMainAction(QWidget* action) {
    mainAction_ = action;
    showMainAction();
}

void GlassPage::showMainAction() {
    if (!scroll_)
        return;
    ++mainActionCalls_;
    QTimer::singleShot(0, this, [this] {
        const bool last = --mainActionCalls_ == 0;
        const bool fromTop = fromTop_;
        if (last)
            fromTop_ = false;
        if (!mainAction_ || !scroll_ || !scroll_->widget() || !mainAction_->isVisible() ||
            !scroll_->widget()->isAncestorOf(mainAction_))
            return;
        settleBody();
        if (fromTop)
            scroll_->verticalScrollBar()->setValue(0);
        scroll_->ensureWidgetVisible(mainAction_, 0, 16);
    });
}

GlassPage* GlassPage::pageOf(const QWidget* widget) {
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* page = qobject_cast<GlassPage*>(w);
            page && page->body_ && page->bodyHolder_->isAncestorOf(widget))
            return page;
    return nullptr;
}

void GlassPage::bringIntoView(QWidget* widget) {
    if (!scroll_ || !widget)
        return;
    // Deferred: a widget that has just appeared has no place in the body yet.
    const QPointer<QWidget> target(widget);
    QTimer::singleShot(0, this, [this, target] {
        if (!target || !scroll_ || !scroll_->widget() || !target->isVisible() ||
            !scroll_->widget()->isAncestorOf(target))
            return;
        settleBody();
        // The whole control when it fits, not what ensureWidgetVisible takes for it: for a
        // text field that is only its cursor, which can leave the field's top edge under the
        // viewport's. A control taller than the view keeps its cursor in view instead.
        const QRect area(target->mapTo(scroll_->widget(), QPoint()), target->size());
        if (area.height() + 32 <= scroll_->viewport()->height())
            scroll_->ensureVisible(area.center().x(), area.center().y(), area.width() / 2 + 16,
                                   area.height() / 2 + 16);
        else
            scroll_->ensureWidgetVisible(target, 16, 16);
    });
}

void GlassPage::settleBody() {
    // Layouts settle from the event loop; here they are made to settle now, parents first, so
    // that the geometry of the widget to show is final.
    QWidget* content = scroll_->widget();
    QList<QWidget*> widgets{content};
    widgets += content->findChildren<QWidget*>();
    for (QWidget* w : widgets)
        if (w->layout())
            w->layout()->activate();
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(scroll_, &request);
    for (QWidget* w : widgets)
        if (w->layout())
            w->layout()->activate();
}

void GlassPage::followFocus(QWidget* now) {
    if (!now || !scroll_ || !scroll_->widget() || !scroll_->widget()->isAncestorOf(now))
        return;
    // A click moves the focus too: scrolling then would move the control away from the
    // pointer between press and release.
    if (QGuiApplication::mouseButtons() != Qt::NoButton)
        return;
    // A list that keeps the focus on its record's new card, or takes it back from a card that
    // left, keeps the view where the user was.
    for (QWidget* above = now; above; above = above->parentWidget())
        if (auto* list = qobject_cast<KitListView*>(above); list && list->isMovingFocus())
            return;
    bringIntoView(now);
}

void GlassPage::setBusy(bool busy) {
    busyCount_ = qMax(0, busyCount_ + (busy ? 1 : -1));
    busyBar_->setVisible(busyCount_ > 0);
    if (busyCount_ > 0) {
        placeBusyBar();
        busyBar_->raise();
    }
}

void GlassPage::placeBusyBar() {
    // Over the page, not in its layout: the body must not move when a wait begins.
    const int top = topBar_ && !topBar_->isHidden() ? topBar_->sizeHint().height() : 0;
    busyBar_->setGeometry(0, top, width(), busyBar_->sizeHint().height());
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
        column_ = nullptr;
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
    // Always there, so that the centring can be switched later; without stretch it takes no
    // room.
    vertical->addStretch(0);
    vertical->addWidget(body);
    vertical->addStretch(0);
    applyColumnStretches(vertical, options.scrollable, options.centreVertically);
    row->addStretch(0);
    row->addLayout(vertical, 1);
    column_ = vertical;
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
    busyBar_->raise();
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

void GlassPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    showMainAction();
}

void GlassPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    LiquidGlassBackground::paint(painter, rect(), themeFor(this).dark());
}

void GlassPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBusyBar();
    showMainAction();
    if (bottomBar_)
        snackBars_->setBottomInset(bottomBar_->height());
}
