/*
 * Builds four pages once, in the constructor, and shows one at a time. Each show method records
 * the state, fills that page's widgets where it has any to fill, and makes the page current;
 * message() later reads the text back from the label that belongs to the recorded state. The
 * loading and content pages are frames whose inner widget can be swapped without changing the
 * state. A click on the retry button is only passed on as retryRequested, and the state stays as
 * it is.
 */
#include "design_system/state_view.h"

#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/progress_ring.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// Adds the stretch above the widgets only. The caller has to add a second one after its last
// widget, or the group sits at the bottom instead of the middle.
QVBoxLayout* centredColumn(QWidget* page) {
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch(1);
    return column;
}

QLabel* centredText(QWidget* parent) {
    auto* label = new QLabel(parent);
    // Markup in a message is shown as typed, not rendered.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

StateView::StateView(QWidget* parent)
    : QStackedWidget(parent) {
    loadingPage_ = new QWidget(this);
    auto* lc = new QVBoxLayout(loadingPage_);
    lc->setContentsMargins(0, 0, 0, 0);
    loading_ = new ProgressRing(32, loadingPage_);
    lc->addStretch(1);
    lc->addWidget(loading_, 0, Qt::AlignCenter);
    lc->addStretch(1);
    addWidget(loadingPage_);

    errorPage_ = new QWidget(this);
    auto* ec = centredColumn(errorPage_);
    errorText_ = centredText(errorPage_);
    ec->addWidget(errorText_);
    retry_ = new KitButton({}, ButtonVariant::Outlined, QStringLiteral("refresh"), errorPage_);
    ec->addWidget(retry_, 0, Qt::AlignCenter);
    ec->addStretch(1);
    connect(retry_, &QPushButton::clicked, this, &StateView::retryRequested);
    addWidget(errorPage_);

    emptyPage_ = new QWidget(this);
    auto* mc = centredColumn(emptyPage_);
    emptyIcon_ = new KitIconView({}, 40, emptyPage_);
    mc->addWidget(emptyIcon_, 0, Qt::AlignCenter);
    emptyText_ = centredText(emptyPage_);
    emptyText_->setProperty("kitRole", QStringLiteral("muted"));
    mc->addWidget(emptyText_);
    mc->addStretch(1);
    addWidget(emptyPage_);

    contentPage_ = new QWidget(this);
    auto* cc = new QVBoxLayout(contentPage_);
    cc->setContentsMargins(0, 0, 0, 0);
    addWidget(contentPage_);
    showLoading();
}

void StateView::setContent(QWidget* content) {
    if (content_ == content)
        return;
    // Deletion waits for the event loop, so content may be replaced from one of its own signal
    // handlers. Passing null leaves the page without content.
    if (content_)
        content_->deleteLater();
    content_ = content;
    if (content)
        contentPage_->layout()->addWidget(content);
}

void StateView::setLoadingWidget(QWidget* widget) {
    if (!widget || widget == loading_)
        return;
    auto* layout = static_cast<QVBoxLayout*>(loadingPage_->layout());
    // Deleting the ring also takes its item out of the layout, so the loop below finds just the
    // two stretches. With those gone the new widget fills the page instead of being centred.
    delete loading_;
    while (layout->count() > 0)
        delete layout->takeAt(0);
    loading_ = widget;
    widget->setParent(loadingPage_);
    layout->addWidget(widget);
}

void StateView::showLoading() {
    state_ = State::Loading;
    setCurrentWidget(loadingPage_);
}

void StateView::showError(const QString& message, const QString& retryText) {
    state_ = State::Error;
    errorText_->setText(message);
    retry_->setText(retryText);
    retry_->setVisible(!retryText.isEmpty());
    setCurrentWidget(errorPage_);
}

void StateView::showEmpty(const QString& message, const QString& iconName) {
    state_ = State::Empty;
    emptyText_->setText(message);
    emptyIcon_->setIconName(iconName);
    emptyIcon_->setVisible(!iconName.isEmpty());
    setCurrentWidget(emptyPage_);
}

void StateView::showContent() {
    state_ = State::Content;
    setCurrentWidget(contentPage_);
}

QString StateView::message() const {
    switch (state_) {
    case State::Error:
        return errorText_->text();
    case State::Empty:
        return emptyText_->text();
    default:
        return {};
    }
}
