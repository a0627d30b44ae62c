#pragma once

#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>

class QLabel;

// How long a snack bar stays: the usual 4 seconds, 2 and 1 for quick confirmations.
enum class SnackBarDuration { Standard = 4000, Medium = 2000, Short = 1000 };

// Shows short messages at the foot of the widget it covers. A new message replaces the one
// on screen at once rather than queueing behind it, so a quick confirmation is never late.
class SnackBarHost : public QWidget {
    Q_OBJECT
public:
    explicit SnackBarHost(QWidget* covered);

    void showMessage(const QString& text, std::chrono::milliseconds duration);
    void showMessage(const QString& text, SnackBarDuration duration = SnackBarDuration::Standard);
    // On a coloured bar (a green confirmation, a red failure) with white text; the next
    // plain message is on the usual surface again.
    void showMessage(const QString& text, SnackBarDuration duration, const QColor& background);
    void hideCurrent();

    bool isShowing() const { return !isHidden(); }
    QString currentText() const;
    std::chrono::milliseconds currentDuration() const { return duration_; }
    // The bar's own colour, invalid for the usual surface.
    QColor currentBackground() const { return background_; }
    // Extra space kept free at the bottom (for a tab bar).
    void setBottomInset(int inset);

    // The host that covers `context`: the nearest one among its ancestors, else one made on
    // its window.
    static SnackBarHost* forWidget(QWidget* context);

Q_SIGNALS:
    void messageShown(const QString& text);
    void messageHidden();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    void present(const QString& text, std::chrono::milliseconds duration, const QColor& background);

    QPointer<QWidget> covered_;
    QLabel* label_;
    QTimer timer_;
    std::chrono::milliseconds duration_{0};
    int bottomInset_ = 0;
    QColor background_;
};

// Shortcut for screens: a snack bar on the host that covers `context`. Does nothing without
// a context (the screen is gone).
void showSnackBar(QWidget* context, const QString& text,
                  SnackBarDuration duration = SnackBarDuration::Standard);
void showSnackBar(QWidget* context, const QString& text, SnackBarDuration duration,
                  const QColor& background);
