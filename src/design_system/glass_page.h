#pragma once

#include <QMargins>
#include <QWidget>

class GlassTopBar;
class QScrollArea;
class QVBoxLayout;
class SnackBarHost;

// The page frame of the glass screens: the gradient backdrop, a top bar, a body (scrolling
// by default, optionally a centred column of limited width), an optional bar at the foot,
// and the page's snack bars.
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

    // The page owns what it is given; setting again replaces (and deletes) the previous one.
    void setTopBar(GlassTopBar* bar);
    GlassTopBar* topBar() const { return topBar_; }
    void setBody(QWidget* body);
    void setBody(QWidget* body, const BodyOptions& options);
    QWidget* body() const { return body_; }
    QScrollArea* scrollArea() const { return scroll_; }
    void setBottomBar(QWidget* bar);
    QWidget* bottomBar() const { return bottomBar_; }

    SnackBarHost* snackBars() const { return snackBars_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QVBoxLayout* layout_;
    GlassTopBar* topBar_ = nullptr;
    QWidget* bodyHolder_ = nullptr;
    QWidget* body_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* bottomBar_ = nullptr;
    SnackBarHost* snackBars_;
};
