#pragma once

#include <QStackedWidget>

class KitButton;
class KitIconView;
class ProgressRing;
class QLabel;

// One of four bodies: loading (a ring, or a skeleton given by the screen), an error with an
// optional retry button, an empty text, or the screen's content.
class StateView : public QStackedWidget {
    Q_OBJECT
public:
    enum class State { Loading, Error, Empty, Content };

    explicit StateView(QWidget* parent = nullptr);

    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    // Replaces the ring shown while loading (for example by a ShimmerSkeleton).
    void setLoadingWidget(QWidget* widget);

    void showLoading();
    // An empty `retryText` shows no button.
    void showError(const QString& message, const QString& retryText = {});
    void showEmpty(const QString& message, const QString& iconName = {});
    void showContent();

    State state() const { return state_; }
    QString message() const;
    KitButton* retryButton() const { return retry_; }

Q_SIGNALS:
    void retryRequested();

private:
    State state_ = State::Loading;
    QWidget* loadingPage_;
    QWidget* loading_;
    QWidget* errorPage_;
    QLabel* errorText_;
    KitButton* retry_;
    QWidget* emptyPage_;
    KitIconView* emptyIcon_;
    QLabel* emptyText_;
    QWidget* contentPage_;
    QWidget* content_ = nullptr;
};
