#pragma once

#include <QColor>
#include <QWidget>

class KitIconView;
class QLabel;

enum class BannerKind { Error, Warning, Success, Info };

// A rounded box with an icon, an optional bold title and a message, filled and bordered with
// a tint of its accent colour: inline errors and the state boxes of the screens. An error
// answers something the user did: when one appears, the page scrolls it into view.
class InlineBanner : public QWidget {
    Q_OBJECT
public:
    explicit InlineBanner(BannerKind kind, const QString& message = {}, QWidget* parent = nullptr);

    void setKind(BannerKind kind);
    BannerKind kind() const { return kind_; }
    void setMessage(const QString& message);
    QString message() const;
    void setTitle(const QString& title);
    QString title() const;
    // Overrides of the kind's defaults; empty / invalid restores them.
    void setIconName(const QString& name);
    void setAccent(const QColor& accent);

    // The accent of a kind in one appearance (the error red differs between light and dark).
    static QColor accentFor(BannerKind kind, bool dark);
    QColor accent() const;

    // As tall as its text at the width it has: a message of several lines is never clipped.
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void revealError();
    void refresh();
    int preferredWidth() const;
    void fitHeight();

    BannerKind kind_;
    QString iconOverride_;
    QColor accentOverride_;
    KitIconView* icon_;
    QLabel* title_;
    QLabel* message_;
    bool refreshing_ = false;
};
