#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

// An image view over LocalImageCache: shows the placeholder until the bytes arrive and
// whenever they cannot be loaded or decoded. A load started for an older address or token
// never touches the view.
class LocalCachedImage : public QWidget {
    Q_OBJECT

public:
    enum class Fit { Contain, Cover };

    explicit LocalCachedImage(QWidget* parent = nullptr);
    ~LocalCachedImage() override;
    LocalCachedImage(const QString& url, const std::optional<QString>& token,
                     QWidget* parent = nullptr);

    // A changed address or token starts a new load (at once when shown, else when first
    // shown). `tokenOrigin` is the origin the token belongs to (see LocalImageCache::load);
    // a relative address (the service sends paths) is resolved against it.
    void setSource(const QString& url, const std::optional<QString>& token,
                   const std::optional<QUrl>& tokenOrigin = std::nullopt);
    QString url() const { return url_; }

    void setSemanticLabel(const QString& label);
    // Fixed width and height; none leaves that side to the layout.
    void setViewSize(std::optional<int> width, std::optional<int> height);
    void setFit(Fit fit);
    // Rounds the image's corners (half the side or more: a circle); 0 keeps them square.
    void setCornerRadius(qreal radius);
    // Takes ownership; none restores the plain image outline.
    void setPlaceholder(QWidget* placeholder);
    // The ground painted under a shown image, where a contained image leaves room (none by
    // default: what is behind the view shows). Painted by the view itself, so a style sheet
    // that re-polishes the palette cannot take it away.
    void setBackdrop(const QColor& color);

    // Loads every live view's image again (after a photo was replaced); each keeps showing
    // what it has until the new bytes arrive.
    static void reloadAll();

    bool hasImage() const { return !image_.isNull(); }
    QImage image() const { return image_; }
    QWidget* placeholder() const { return placeholder_; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // A load for the current source has ended, with an image or without one.
    void loadFinished(bool shown);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void startLoad();
    // Static so that a view closed while the load runs is never touched again.
    static QCoro::Task<> fetch(QPointer<LocalCachedImage> view, quint64 generation, QString url,
                               std::optional<QString> token, std::optional<QUrl> tokenOrigin);
    void finishLoad(quint64 generation, const std::optional<QByteArray>& bytes);
    void showPlaceholder(bool show);

    QString url_;
    qreal cornerRadius_ = 0;
    QColor backdrop_;
    std::optional<QString> token_;
    std::optional<QUrl> tokenOrigin_;
    Fit fit_ = Fit::Cover;
    QImage image_;
    QPointer<QWidget> placeholder_;
    quint64 generation_ = 0;
    bool loadPending_ = true;
};
