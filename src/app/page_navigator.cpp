#include "app/page_navigator.h"

#include "design_system/glass_overlay.h"

#include <QFuture>
#include <QPromise>
#include <QShortcut>
#include <QStackedLayout>
#include <memory>
#include <qcoro/qcorofuture.h>

PageNavigator::PageNavigator(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("PageNavigator"));
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    // Alt+Left and Escape both go back; an open dialog keeps Escape for itself. For the whole
    // window: after a refresh or a closed dialog the focus may be nowhere, or on the window
    // itself, and Escape must still go back.
    for (const QKeySequence& keys :
         {QKeySequence(QKeySequence::Back), QKeySequence(Qt::Key_Escape)}) {
        auto* back = new QShortcut(keys, this);
        back->setContext(Qt::WindowShortcut);
        connect(back, &QShortcut::activated, this, [this] {
            if (!dialogOpen())
                maybePop();
        });
    }
}

bool PageNavigator::dialogOpen() const {
    // The window's overlays (dialogs, sheets, a progress layer) answer the keys themselves,
    // also while the focus is not in them.
    for (const GlassOverlay* overlay :
         window()->findChildren<GlassOverlay*>(QString(), Qt::FindDirectChildrenOnly))
        if (overlay->isVisible() && !overlay->isClosing())
            return true;
    return false;
}

PageNavigator::~PageNavigator() {
    // Pages die with us; their openers are not told, nobody is left to look at a result.
    closing_ = true;
    for (const Entry& entry : pages_)
        if (entry.page)
            entry.page->disconnect(this);
}

void PageNavigator::setHome(QWidget* page) {
    popUntil(home());
    if (!pages_.isEmpty()) {
        Entry old = pages_.takeFirst();
        if (old.page) {
            old.page->disconnect(this);
            stack_->removeWidget(old.page);
            old.page->deleteLater();
        }
    }
    if (!page) {
        Q_EMIT topChanged(top());
        return;
    }
    pages_.prepend(Entry{page, {}});
    stack_->insertWidget(0, page);
    connect(page, &QObject::destroyed, this, &PageNavigator::forget);
    showTop();
}

QWidget* PageNavigator::home() const {
    return pages_.isEmpty() ? nullptr : pages_.first().page.data();
}

QWidget* PageNavigator::top() const {
    return pages_.isEmpty() ? nullptr : pages_.last().page.data();
}

bool PageNavigator::contains(const QWidget* page) const {
    for (const Entry& entry : pages_)
        if (entry.page == page)
            return true;
    return false;
}

void PageNavigator::push(QWidget* page, ResultHandler onResult) {
    if (!page)
        return;
    pages_.append(Entry{page, std::move(onResult)});
    stack_->addWidget(page);
    connect(page, &QObject::destroyed, this, &PageNavigator::forget);
    showTop();
}

QCoro::Task<QVariant> PageNavigator::pushForResult(QWidget* page) {
    // A future, not a signal: the awaiting coroutine then resumes from the event loop, never
    // inside pop() while the navigator is still rearranging its stack.
    auto promise = std::make_shared<QPromise<QVariant>>();
    promise->start();
    QFuture<QVariant> future = promise->future();
    push(page, [promise](const QVariant& result) {
        promise->addResult(result);
        promise->finish();
    });
    co_return co_await future;
}

bool PageNavigator::maybePop(const QVariant& result) {
    if (!canPop())
        return false;
    if (const auto* guard = dynamic_cast<const BackGuard*>(top()); guard && !guard->canGoBack())
        return false;
    removeTop(result);
    return true;
}

void PageNavigator::pop(const QVariant& result) {
    if (canPop())
        removeTop(result);
}

void PageNavigator::popUntil(const QWidget* page) {
    if (!page || !contains(page))
        return;
    while (canPop() && top() != page)
        removeTop({});
}

PageNavigator* PageNavigator::of(const QWidget* widget) {
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* navigator = qobject_cast<PageNavigator*>(w))
            return navigator;
    return nullptr;
}

QWidget* PageNavigator::pageOf(const QWidget* widget) const {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->parentWidget() == this && contains(w))
            return const_cast<QWidget*>(w);
    return nullptr;
}

void PageNavigator::removeTop(const QVariant& result) {
    Entry entry = pages_.takeLast();
    if (entry.page) {
        entry.page->disconnect(this);
        stack_->removeWidget(entry.page);
        entry.page->hide();
        entry.page->deleteLater();
    }
    showTop();
    if (entry.onResult)
        entry.onResult(result);
}

void PageNavigator::forget(QObject* page) {
    if (closing_)
        return;
    for (qsizetype i = 0; i < pages_.size(); ++i) {
        if (pages_[i].page == page || pages_[i].page.isNull()) {
            Entry entry = pages_.takeAt(i);
            showTop();
            if (entry.onResult)
                entry.onResult({});
            return;
        }
    }
}

void PageNavigator::showTop() {
    if (QWidget* page = top()) {
        stack_->setCurrentWidget(page);
        page->setFocus();
    }
    Q_EMIT topChanged(top());
}
