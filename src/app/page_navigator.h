#pragma once

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class QStackedLayout;

// A page that may refuse the back action while it holds running or unsaved work.
class BackGuard {
public:
    virtual ~BackGuard() = default;
    virtual bool canGoBack() const = 0;
};

// The stack of pages of the whole application. The bottom page is the home page; every
// other page was pushed above it and is closed by going back, by pop or by popUntil. A
// popped page is deleted later and its opener receives the page's result (empty unless the
// page gave one). Back also answers the platform's back key (Alt+Left) and Escape anywhere in
// the window while no dialog is open.
class PageNavigator : public QWidget {
    Q_OBJECT
public:
    using ResultHandler = std::function<void(const QVariant& result)>;

    explicit PageNavigator(QWidget* parent = nullptr);
    ~PageNavigator() override;

    // Replaces the home page and closes every page above it. The old home is deleted.
    void setHome(QWidget* page);
    QWidget* home() const;
    QWidget* top() const;
    int depth() const { return int(pages_.size()); }
    bool canPop() const { return pages_.size() > 1; }
    bool contains(const QWidget* page) const;

    void push(QWidget* page, ResultHandler onResult = {});
    // Resumes once the page has closed, with its result. The caller must re-check its own
    // objects afterwards: anything may have closed meanwhile.
    QCoro::Task<QVariant> pushForResult(QWidget* page);

    // The back action: closes the top page unless it is the home page or a BackGuard that
    // refuses. True when a page was closed.
    bool maybePop(const QVariant& result = {});
    // Closes the top page whatever it holds (never the home page).
    void pop(const QVariant& result = {});
    // Closes every page above `page`; nothing happens when `page` is not on the stack.
    void popUntil(const QWidget* page);

    // The navigator that shows `widget`, and the page of it that contains `widget`.
    static PageNavigator* of(const QWidget* widget);
    QWidget* pageOf(const QWidget* widget) const;

Q_SIGNALS:
    void topChanged(QWidget* top);

private:
    struct Entry {
        QPointer<QWidget> page;
        ResultHandler onResult;
    };
    void removeTop(const QVariant& result);
    void forget(QObject* page);
    void showTop();
    bool dialogOpen() const;

    QStackedLayout* stack_ = nullptr;
    QList<Entry> pages_;
    bool closing_ = false;
};
