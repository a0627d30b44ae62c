#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

class GlassTopBar;
class LinearProgress;
class QScrollArea;
class QVBoxLayout;
class SnackBarHost;

// The page frame of the glass screens: the gradient backdrop, a top bar, a body (scrolling
// by default, optionally a centred column of limited width), an optional bar at the foot,
// and the page's snack bars. What the user must see follows into view: the widget that takes
// the keyboard focus, and whatever asks with bringIntoView (an error banner that appears).
class GlassPage : public QWidget {
    Q_OBJECT
public:
    struct BodyOptions {
        bool scrollable = true;
        int maxWidth = 0; // 0: the full width
        QMargins padding{16, 16, 16, 16};
        bool centreVertically = false;
    };

    explicit GlassPage(QWidget* parent = nullptr);
    ~GlassPage() override;

    // The page owns what it is given; setting again replaces (and deletes) the previous one.
    void setTopBar(GlassTopBar* bar);
    GlassTopBar* topBar() const { return topBar_; }
    void setBody(QWidget* body);
    void setBody(QWidget* body, const BodyOptions& options);
    QWidget* body() const { return body_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // Whether a body shorter than the page stands in its middle (else at its top).
    void setCentredVertically(bool centred);
    bool isCentredVertically() const;
    void setBottomBar(QWidget* bar);
    QWidget* bottomBar() const { return bottomBar_; }

    SnackBarHost* snackBars() const { return snackBars_; }

    // Scrolls the body back to its start (content that replaced the old one opens there).
    void scrollToTop();
    // Scrolls the body, once its layouts have settled, so that `widget` inside it shows.
    void bringIntoView(QWidget* widget);
    // The control the page is for (sign in): whenever the page opens, returns to its top or
    // changes size, the body scrolls as little as needed to show it. None: no such control.
    void setMainAction(QWidget* action);
    QWidget* mainAction() const { return mainAction_; }
    // The page whose body holds `widget`, or none.
    static GlassPage* pageOf(const QWidget* widget);

    // A wait of the page: the thin running bar under the top bar, where it shows whatever
    // the body's scroll position. Counted: each true needs its false.
    void setBusy(bool busy);
    bool isBusy() const { return busyCount_ > 0; }
    LinearProgress* busyBar() const { return busyBar_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showMainAction();
    void followFocus(QWidget* now);
    void settleBody();
    void placeBusyBar();

    QVBoxLayout* layout_;
    GlassTopBar* topBar_ = nullptr;
    QWidget* bodyHolder_ = nullptr;
    QWidget* body_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* bottomBar_ = nullptr;
    SnackBarHost* snackBars_;
    LinearProgress* busyBar_;
    QPointer<QWidget> mainAction_;
    int mainActionCalls_ = 0;
    bool fromTop_ = false;
    int busyCount_ = 0;
};
