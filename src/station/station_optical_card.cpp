/*
 * Draws a square ring code on a dark rounded panel with a round logo badge at its centre, and
 * animates the ring. The card keeps the token, the size and a painter; the ring view holds its own
 * copy of the painter, so a new token or animation has to be handed over through setPainter. The
 * animation is created at first show, and from then on the reduced-motion setting decides whether
 * it runs. Child geometry is computed in one place, from the widget's size and the card size
 * together.
 */
#include "station/station_optical_card.h"

#include "design_system/kit_icons.h"
#include "design_system/kit_motion.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cmath>

namespace {

// Fixed height that follows the width the layout gives.
QSizePolicy fixedHeightForWidth(QSizePolicy::Policy horizontal) {
    QSizePolicy policy(horizontal, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    return policy;
}

constexpr QRgb kPanel = 0xFF0B1017;
constexpr QRgb kPanelBorder = 0xFF1C2633;
constexpr QRgb kBadgeFill = 0xFF111821;
constexpr QRgb kBadgeBorder = 0xFF2A3645;
constexpr QRgb kFingerprint = 0xFF94A3B8;
constexpr int kFingerprintSize = 26;

// The round badge behind the logo.
class LogoBadge : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgba(kBadgeBorder), 1.5));
        painter.setBrush(QColor::fromRgba(kBadgeFill));
        // Half of the 1.5-pixel pen is 0.75, so this inset keeps the whole outline inside the
        // widget instead of cutting off its outer half.
        painter.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }
};

} // namespace

StationRingView::StationRingView(QWidget* parent)
    : QWidget(parent)
    , painter_(QString()) {
    // Paints every pixel of its square itself; nothing under it needs redrawing.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void StationRingView::setPainter(const TuvaniStationPainter& painter) {
    // The comparison has to come before the assignment, while painter_ still holds the old state.
    // The new painter is stored even when no repaint is asked for.
    const bool repaint = painter.shouldRepaint(painter_);
    painter_ = painter;
    if (repaint)
        update();
}

void StationRingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The panel shows through the rounded corners.
    painter.fillRect(rect(), QColor::fromRgba(kPanel));
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), StationOpticalCard::kRingRadius,
                        StationOpticalCard::kRingRadius);
    // The clip is set after the full fill. With the opaque attribute Qt does not clear the
    // background first, so corners left out of the fill could show stale pixels.
    painter.setClipPath(clip);
    painter_.paint(painter, QSizeF(size()));
}

StationOpticalCard::StationOpticalCard(const QString& ringToken, const QString& logoAsset,
                                       qreal size, QWidget* parent)
    : QWidget(parent)
    , painter_(ringToken)
    , size_(size)
    , ring_(new StationRingView(this))
    , badge_(new LogoBadge(this)) {
    setObjectName(QStringLiteral("StationOpticalCard"));
    // The code is the same picture in both reading directions: red stays top left.
    setLayoutDirection(Qt::LeftToRight);
    setSizePolicy(fixedHeightForWidth(QSizePolicy::Preferred));
    setMaximumWidth(int(std::floor(size_)));

    // A path such as "assets/logo.png" becomes the resource path ":/assets/logo.png"; any other
    // path is loaded as given.
    QString path = logoAsset;
    if (path.startsWith(QLatin1String("assets/")))
        path.prepend(QLatin1String(":/"));
    logoPixmap_ = QPixmap(path);
    // Just one of logo_ and fallback_ is created and the other stays null, so code that uses them
    // has to test the pointer.
    if (!logoPixmap_.isNull()) {
        logo_ = new QLabel(badge_);
        logo_->setObjectName(QStringLiteral("StationOpticalLogo"));
        logo_->setAlignment(Qt::AlignCenter);
    } else {
        fallback_ = new QLabel(badge_);
        fallback_->setObjectName(QStringLiteral("StationOpticalFingerprint"));
        fallback_->setAlignment(Qt::AlignCenter);
        fallback_->setPixmap(kitIconPixmap(QStringLiteral("fingerprint"),
                                           QColor::fromRgba(kFingerprint), kFingerprintSize,
                                           Qt::LeftToRight, devicePixelRatioF()));
    }
    // No animation exists yet, so the ring starts with a painter that has none; showEvent replaces
    // it.
    ring_->setPainter(TuvaniStationPainter(painter_.ringToken(), nullptr));
    connect(KitMotion::motionNotifier(), &KitMotionNotifier::reducedMotionChanged, this, [this] {
        if (orbit_)
            followMotionSetting();
    });
}

StationOpticalCard::~StationOpticalCard() {
    // The animation is a child object and outlives this body. Stopping it here keeps a tick from
    // arriving while the card is being taken apart.
    if (orbit_)
        orbit_->stop();
}

int StationOpticalCard::badgeDiameter(qreal size) {
    // A size of 400 gives 56. A size of 300 would give 42 and is raised to 48; 620 would give 86.8
    // and is lowered to 78.
    return int(std::lround(std::clamp(0.14 * size, 48.0, 78.0)));
}

void StationOpticalCard::setRingToken(const QString& ringToken) {
    if (ringToken == painter_.ringToken())
        return;
    // The existing animation goes into the new painter, so a changed code does not restart the
    // orbit. Before the first show the pointer is null.
    painter_ = TuvaniStationPainter(ringToken, orbit_.data());
    ring_->setPainter(painter_);
}

void StationOpticalCard::setCardSize(qreal size) {
    if (size == size_)
        return;
    size_ = size;
    setMaximumWidth(int(std::floor(size_)));
    // The badge diameter follows size_, not the widget's own size, so the children must be placed
    // again even when no resize event follows.
    placeChildren();
    updateGeometry();
}

QSize StationOpticalCard::sizeHint() const {
    const int side = int(std::floor(size_));
    return {side, side};
}

int StationOpticalCard::heightForWidth(int width) const {
    // The card is square up to its cap: with a size of 420, a width of 300 gives 300 and a width
    // of 600 gives 420.
    return std::min(width, int(std::floor(size_)));
}

void StationOpticalCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = std::min(width(), height());
    const QRectF panel((width() - side) / 2.0, 0, side, side);
    painter.setPen(QPen(QColor::fromRgba(kPanelBorder), 1.0));
    painter.setBrush(QColor::fromRgba(kPanel));
    // The half-pixel inset puts the centre of the one-pixel pen inside the edge, so the border is
    // not cut off.
    painter.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), kPanelRadius, kPanelRadius);
}

void StationOpticalCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChildren();
}

void StationOpticalCard::placeChildren() {
    const int side = std::min(width(), height());
    // The lower bound keeps a widget smaller than both margins from getting a negative ring size.
    // In a 300-pixel square the area is 268; with a card size of 400 the 56-pixel badge then
    // starts at 16 + 106 = 122, which centres it on 150.
    const int area = std::max(0, side - 2 * kMargin);
    const int left = (width() - side) / 2 + kMargin;
    ring_->setGeometry(left, kMargin, area, area);
    const int d = badgeDiameter(size_);
    badge_->setGeometry(left + (area - d) / 2, kMargin + (area - d) / 2, d, d);
    const int inset = int(std::lround(0.14 * d));
    const QRect inner(inset, inset, d - 2 * inset, d - 2 * inset);
    if (logo_ && !inner.isEmpty()) {
        logo_->setGeometry(inner);
        const qreal ratio = devicePixelRatioF();
        // Scaling starts from the untouched logoPixmap_, so repeated resizes do not add up blur. A
        // 40-pixel box on a screen with ratio 2 gets an 80-pixel image, and setting the ratio
        // makes it cover 40 again.
        QPixmap fitted =
            logoPixmap_.scaled(inner.size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        fitted.setDevicePixelRatio(ratio);
        logo_->setPixmap(fitted);
    }
    if (fallback_)
        fallback_->setGeometry(inner);
}

void StationOpticalCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!orbit_) {
        orbit_ = new QVariantAnimation(this);
        orbit_->setStartValue(0.0);
        orbit_->setEndValue(1.0);
        orbit_->setDuration(kOrbitMilliseconds);
        // A loop count of -1 repeats without end, jumping from 1.0 back to 0.0 at each turn.
        orbit_->setLoopCount(-1);
        // The value itself is not passed on. The painter was given the animation's pointer, so a
        // tick only has to ask the ring for a repaint.
        connect(orbit_, &QVariantAnimation::valueChanged, ring_, [this] { ring_->update(); });
        painter_ = TuvaniStationPainter(painter_.ringToken(), orbit_.data());
        ring_->setPainter(painter_);
    }
    followMotionSetting();
}

void StationOpticalCard::followMotionSetting() {
    // A stopped orbit is left alone here, so a card first shown under reduced motion does not move
    // until the setting changes.
    if (KitMotion::reducedMotion()) {
        // The decoration stays where it stands.
        if (orbit_->state() == QAbstractAnimation::Running)
            orbit_->pause();
        return;
    }
    // resume continues from the held position, while start would begin again at 0.0, so start is
    // kept for an orbit that is not yet running.
    if (orbit_->state() == QAbstractAnimation::Paused)
        orbit_->resume();
    else if (orbit_->state() == QAbstractAnimation::Stopped)
        orbit_->start();
}
