/*
 * Shows an image fetched through the image cache, with a placeholder child widget standing in
 * while there is none. A new source marks a load as pending; it starts at once on a visible view,
 * else in showEvent. The detached fetch carries the generation it began under, and finishLoad
 * drops a result whose generation is no longer current. A set of the living views lets reloadAll
 * reach each of them.
 */
#include "design_system/local_cached_image.h"

#include "design_system/local_image_cache.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QShowEvent>

namespace {

// Paths the service sends ("/api/v1/...") belong to the token's origin.
QString resolvedAddress(const QString& url, const std::optional<QUrl>& tokenOrigin) {
    if (url.isEmpty() || !tokenOrigin || !QUrl(url).isRelative())
        return url;
    // A path such as "/api/v1/a" takes the origin's scheme, host and port; an absolute address was
    // already returned unchanged above.
    return tokenOrigin->resolved(QUrl(url)).toString();
}

// The plain image outline shown when a caller gives no placeholder of its own.
class ImageOutline : public QWidget {
public:
    explicit ImageOutline(QWidget* parent = nullptr)
        : QWidget(parent) {
        setFixedSize(28, 28);
        // Clicks on the outline go to the view behind it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor ink = palette().color(QPalette::PlaceholderText);
        p.setPen(QPen(ink, 1.6));
        p.setBrush(Qt::NoBrush);
        const QRectF frame = QRectF(rect()).adjusted(3, 5, -3, -5);
        p.drawRoundedRect(frame, 3, 3);
        p.drawEllipse(QPointF(frame.left() + 6, frame.top() + 5.5), 2, 2);
        QPainterPath hills;
        hills.moveTo(frame.left() + 2, frame.bottom() - 2);
        hills.lineTo(frame.left() + 9, frame.top() + 9);
        hills.lineTo(frame.left() + 13, frame.bottom() - 6);
        hills.lineTo(frame.left() + 16, frame.top() + 11);
        hills.lineTo(frame.right() - 2, frame.bottom() - 2);
        p.drawPath(hills);
    }
};

} // namespace

namespace {

// The views alive now, for reloadAll.
QSet<LocalCachedImage*>& liveViews() {
    // Holds plain pointers: the constructor adds a view and the destructor removes it, so no entry
    // outlives its view.
    static QSet<LocalCachedImage*> views;
    return views;
}

} // namespace

LocalCachedImage::~LocalCachedImage() {
    liveViews().remove(this);
}

void LocalCachedImage::reloadAll() {
    // Runs over a copy, so views joining or leaving the set meanwhile do not invalidate the
    // iteration.
    for (LocalCachedImage* view :
         QList<LocalCachedImage*>(liveViews().begin(), liveViews().end())) {
        if (view->url_.isEmpty())
            continue;
        // A load still running from before is outdated from here on. The image is left in place,
        // unlike in setSource, so the old picture stays up during the reload.
        ++view->generation_;
        view->loadPending_ = true;
        if (view->isVisible())
            view->startLoad();
    }
}

LocalCachedImage::LocalCachedImage(QWidget* parent)
    : QWidget(parent) {
    liveViews().insert(this);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Null picks the plain outline. The layout has to exist by now, because setPlaceholder adds to
    // it.
    setPlaceholder(nullptr);
}

LocalCachedImage::LocalCachedImage(const QString& url, const std::optional<QString>& token,
                                   QWidget* parent)
    : LocalCachedImage(parent) {
    setSource(url, token);
}

void LocalCachedImage::setSource(const QString& url, const std::optional<QString>& token,
                                 const std::optional<QUrl>& tokenOrigin) {
    const QString address = resolvedAddress(url, tokenOrigin);
    // The same source again is ignored once its load has started, even if that load failed;
    // reloadAll is the way to try again.
    if (address == url_ && token == token_ && tokenOrigin == tokenOrigin_ && !loadPending_)
        return;
    url_ = address;
    token_ = token;
    tokenOrigin_ = tokenOrigin;
    ++generation_;
    // The old picture goes at once, so it does not stand under the new address while that loads.
    image_ = QImage();
    showPlaceholder(true);
    update();
    loadPending_ = true;
    if (isVisible())
        startLoad();
}

void LocalCachedImage::setSemanticLabel(const QString& label) {
    setAccessibleName(label);
}

void LocalCachedImage::setViewSize(std::optional<int> width, std::optional<int> height) {
    if (width)
        setFixedWidth(*width);
    else {
        // Undoes an earlier setFixedWidth, which pins the minimum and the maximum alike.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
    if (height)
        setFixedHeight(*height);
    else {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

void LocalCachedImage::setFit(Fit fit) {
    fit_ = fit;
    update();
}

void LocalCachedImage::setCornerRadius(qreal radius) {
    cornerRadius_ = qMax<qreal>(0, radius);
    update();
}

void LocalCachedImage::setBackdrop(const QColor& color) {
    backdrop_ = color;
    update();
}

void LocalCachedImage::setPlaceholder(QWidget* placeholder) {
    if (placeholder_)
        placeholder_->deleteLater();
    placeholder_ = placeholder ? placeholder : new ImageOutline;
    placeholder_->setParent(this);
    // The cast holds because the constructor installs a QGridLayout.
    static_cast<QGridLayout*>(layout())->addWidget(placeholder_, 0, 0, Qt::AlignCenter);
    showPlaceholder(image_.isNull());
}

QSize LocalCachedImage::sizeHint() const {
    if (!image_.isNull())
        return image_.size();
    return placeholder_ ? placeholder_->sizeHint() : QSize(28, 28);
}

void LocalCachedImage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (loadPending_)
        startLoad();
}

void LocalCachedImage::startLoad() {
    // Cleared before the fetch, so hiding and showing the view again does not load a second time.
    loadPending_ = false;
    if (url_.isEmpty())
        return;
    // Not awaited: the task runs on by itself, and finishLoad may already have been called when
    // this returns.
    fetch(this, generation_, url_, token_, tokenOrigin_);
}

// The parameters are copies, since the view and its fields may be gone by the time the load ends.
QCoro::Task<> LocalCachedImage::fetch(QPointer<LocalCachedImage> view, quint64 generation,
                                      QString url, std::optional<QString> token,
                                      std::optional<QUrl> tokenOrigin) {
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await LocalImageCache::load(url, token, tokenOrigin);
    } catch (const std::exception&) {
        // Every failure shows the placeholder; the view has no other way to report one.
    }
    // The QPointer turns null if the view was destroyed during the wait.
    if (view)
        view->finishLoad(generation, bytes);
}

void LocalCachedImage::finishLoad(quint64 generation, const std::optional<QByteArray>& bytes) {
    // If source A starts generation 1 and source B generation 2, A's late bytes arrive with 1 and
    // are dropped without a signal.
    if (generation != generation_)
        return;
    // Missing bytes and bytes that do not decode both give a null image, so both bring back the
    // placeholder, after a failed reload too.
    image_ = bytes ? QImage::fromData(*bytes) : QImage();
    showPlaceholder(image_.isNull());
    // sizeHint now follows the image's own size, so the layout has to ask again.
    updateGeometry();
    update();
    Q_EMIT loadFinished(!image_.isNull());
}

void LocalCachedImage::showPlaceholder(bool show) {
    if (placeholder_)
        placeholder_->setVisible(show);
}

void LocalCachedImage::paintEvent(QPaintEvent*) {
    if (image_.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (cornerRadius_ > 0) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
        p.setClipPath(clip);
    } else {
        p.setClipRect(rect());
    }
    if (backdrop_.isValid())
        p.fillRect(rect(), backdrop_);
    // For a 200x100 image in a 100x100 view, Cover keeps 200x100 and the clip cuts 50 from each
    // side; Contain gives 100x50 and leaves 25 above and below.
    const QSize scaled = image_.size().scaled(
        size(), fit_ == Fit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), scaled);
    target.moveCenter(rect().center());
    p.drawImage(target, image_);
}
