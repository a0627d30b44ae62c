/*
 * Paints a rounded card surface and lets the card act as a button when it is clickable. Mouse, key
 * and focus handlers keep a few flags, ask for a repaint and emit clicked(). paintEvent goes
 * through paintOwnSurface, which copies a cached picture or, where a copy could differ, calls
 * paintShape directly; paintShape fits the outline to the card's segment and leaves fill, sheen
 * and border to paintSurface. The focus ring is a child widget because a parent paints beneath its
 * children.
 */
#include "design_system/glass_card.h"

#include "design_system/kavelora_theme.h"
#include "design_system/kit_accessible.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QVBoxLayout>
#include <QtMath>

namespace {

// Paints the card's focus ring in the card's shape, above its children, and lets every
// press through to them.
class FocusRingOver : public QWidget {
public:
    explicit FocusRingOver(GlassCard* card)
        : QWidget(card)
        , card_(card) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const qreal r = card_->radius();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(themeFor(this).primary, 2));
        painter.setBrush(Qt::NoBrush);
        // A pen 2 wide centred on a rectangle inset by 1 covers the outermost 2 pixels, so the
        // ring is not clipped at the edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), r, r);
    }

private:
    GlassCard* card_;
};

} // namespace

GlassCard::GlassCard(QWidget* parent, GlassSurface surface)
    : QFrame(parent)
    , surface_(surface) {
    setFrameShape(QFrame::NoFrame);
    // Makes Qt repaint the card when the pointer enters or leaves it.
    setAttribute(Qt::WA_Hover);
    setContentsMargins(0, 0, 0, 0);
    installKitAccessibility();
}

void GlassCard::setSurface(GlassSurface surface) {
    surface_ = surface;
    update();
}

void GlassCard::setTint(const QColor& tint) {
    tint_ = tint;
    update();
}

void GlassCard::setRadius(qreal radius) {
    radius_ = radius;
    update();
}

// A negative radius stands for the theme's own, looked up on each call rather than stored.
qreal GlassCard::radius() const {
    return radius_ >= 0 ? radius_ : themeFor(this).cardRadius;
}

// The padding is remembered even before there is a layout; contentLayout applies it when it
// creates one.
void GlassCard::setPadding(int padding) {
    padding_ = padding;
    if (content_)
        content_->setContentsMargins(padding, padding, padding, padding);
}

QVBoxLayout* GlassCard::contentLayout() {
    if (!content_) {
        content_ = new QVBoxLayout(this);
        content_->setContentsMargins(padding_, padding_, padding_, padding_);
        content_->setSpacing(8);
    }
    return content_;
}

void GlassCard::setSegment(GlassSegment segment) {
    segment_ = segment;
    update();
}

// Only a clickable card takes focus, which is what brings Space and Enter to keyPressEvent.
void GlassCard::setClickable(bool clickable) {
    clickable_ = clickable;
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

// Resolves a surface to plain colours. Both the painting and the cache key in paintOwnSurface use
// the result, so a colour change made here also gets a new cached picture.
GlassCard::SurfaceColors GlassCard::surfaceColors(const KaveloraTheme& theme, GlassSurface surface,
                                                  const QColor& tint) {
    const bool dark = theme.dark();
    SurfaceColors colors{theme.card, theme.cardBorder, true};
    switch (surface) {
    case GlassSurface::Regular:
        colors.fill = KaveloraTheme::withOpacity(theme.card, dark ? 0.74 : 0.80);
        break;
    case GlassSurface::Thin:
        colors.fill = KaveloraTheme::withOpacity(theme.card, dark ? 0.50 : 0.55);
        break;
    case GlassSurface::Thick:
        // A dialog hides what lies under it: another dialog's title must not read through.
        colors.fill = theme.card;
        break;
    case GlassSurface::Tinted: {
        // Without a valid tint the theme's primary colour is used.
        const QColor t = tint.isValid() ? followTheme(tint, theme) : theme.primary;
        colors.fill = KaveloraTheme::withOpacity(t, dark ? 0.22 : 0.12);
        colors.border = KaveloraTheme::withOpacity(t, 0.30);
        colors.sheen = false;
        break;
    }
    case GlassSurface::Clear:
        colors.fill = Qt::transparent;
        colors.sheen = false;
        break;
    }
    return colors;
}

void GlassCard::paintSurface(QPainter& painter, const QRectF& rect, const KaveloraTheme& theme,
                             GlassSurface surface, const QColor& tint, qreal radius, bool sheen) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-wide border on whole pixels: for a width of 100 the path
    // runs from 0.5 to 99.5 and the pen covers 0 to 1 and 99 to 100.
    const QRectF r = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    const bool dark = theme.dark();
    const SurfaceColors colors = surfaceColors(theme, surface, tint);
    painter.fillPath(path, colors.fill);
    // Both the caller and the surface must allow the sheen: paintShape turns it off for lower
    // segments, surfaceColors for tinted and clear cards.
    if (sheen && colors.sheen) {
        // The sheen along the top edge that makes a flat fill read as glass.
        QLinearGradient sheen(r.topLeft(), r.bottomLeft());
        sheen.setColorAt(0.0, QColor(255, 255, 255, dark ? 16 : 90));
        sheen.setColorAt(0.45, QColor(255, 255, 255, 0));
        painter.fillPath(path, sheen);
    }
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

void GlassCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const KaveloraTheme& theme = themeFor(this);
    const qreal r = radius();
    paintOwnSurface(painter, theme, r);
    // The hover and press wash goes over the finished surface and stays out of the cached picture,
    // so cards in different states share one. Segments of a section get no wash.
    if (segment_ == GlassSegment::Whole && clickable_ && isEnabled() && (hovered_ || pressed_)) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        painter.fillPath(path, KaveloraTheme::withOpacity(theme.onSurface, pressed_ ? 0.08 : 0.04));
    }
}

void GlassCard::paintShape(QPainter& painter, const KaveloraTheme& theme, qreal r) const {
    if (segment_ == GlassSegment::Whole) {
        paintSurface(painter, rect(), theme, surface_, tint_, r);
        return;
    }
    // The whole card's shape drawn past the open edges and cut at them, so the segments
    // of a section line up into one frame; only the top segment has the sheen.
    const int beyond = qCeil(r) + 2;
    // With a radius of 16, beyond is 18: a middle segment 40 high draws a shape from -18 to 58,
    // and its rounded corners and end borders fall outside the clip.
    const QRect shape = rect().adjusted(0, segment_ == GlassSegment::Top ? 0 : -beyond, 0,
                                        segment_ == GlassSegment::Bottom ? 0 : beyond);
    painter.save();
    painter.setClipRect(rect());
    paintSurface(painter, shape, theme, surface_, tint_, r, segment_ == GlassSegment::Top);
    painter.restore();
}

void GlassCard::paintOwnSurface(QPainter& painter, const KaveloraTheme& theme, qreal r) const {
    // The surface is three antialiased paths, and a list shows many cards of one size and
    // look: it is drawn once into a picture and copied. Copied only where the copy lands on
    // whole device pixels at full opacity, so that it is the same picture as drawn in place.
    const QTransform device = painter.deviceTransform();
    const qreal scale = device.m11();
    // Accepts only an even scale and a shift, without rotation or shear, that lands on whole
    // pixels. At scale 1.5 a card at x 4 starts at device pixel 6 and can be copied; one at x 3
    // starts at 4.5 and is drawn in place.
    const bool wholePixels = device.type() <= QTransform::TxScale && scale > 0 &&
                             qFuzzyCompare(scale, device.m22()) &&
                             qFuzzyIsNull(device.dx() - qRound(device.dx())) &&
                             qFuzzyIsNull(device.dy() - qRound(device.dy()));
    // Subtracting 1e-6 keeps a rounding error just above a whole number from adding a pixel; a
    // real fraction still rounds up, so 101 at 1.5 gives 152.
    const QSize pixels(qCeil(width() * scale - 1e-6), qCeil(height() * scale - 1e-6));
    // The area is multiplied in 64 bits so that a huge card cannot overflow int and slip under the
    // limit.
    if (!wholePixels || !qFuzzyCompare(painter.opacity(), 1.0) ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || pixels.isEmpty() ||
        qint64(pixels.width()) * pixels.height() > kMostCachedPixels) {
        paintShape(painter, theme, r);
        return;
    }
    const SurfaceColors colors = surfaceColors(theme, surface_, tint_);
    // The key must name everything that changes the pixels; an input left out would let one card
    // show another's picture. The last field separates dark from light because the sheen's
    // strength differs between them.
    const QString key = QStringLiteral("kv-glass:%1:%2:%3:%4:%5:%6:%7:%8")
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(scale)
                            .arg(r)
                            .arg(int(segment_))
                            .arg(colors.fill.rgba())
                            .arg(colors.border.rgba())
                            .arg(colors.sheen ? (theme.dark() ? 2 : 1) : 0);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = QPixmap(pixels);
        // With the ratio set, paintShape works in the same logical coordinates here as on the
        // widget.
        picture.setDevicePixelRatio(scale);
        picture.fill(Qt::transparent);
        {
            // The inner block ends this painter before the picture is put in the cache and drawn.
            QPainter on(&picture);
            paintShape(on, theme, r);
        }
        QPixmapCache::insert(key, picture);
    }
    painter.drawPixmap(QPointF(0, 0), picture);
}

void GlassCard::mousePressEvent(QMouseEvent* event) {
    // Accepting the press keeps it from the parent and makes this card the receiver of the
    // matching release.
    if (clickable_ && isEnabled() && event->button() == Qt::LeftButton) {
        pressed_ = true;
        update();
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void GlassCard::mouseReleaseEvent(QMouseEvent* event) {
    if (clickable_ && pressed_ && event->button() == Qt::LeftButton) {
        pressed_ = false;
        update();
        event->accept();
        // Releasing outside the card cancels the click. The flag is reset and the event accepted
        // before the signal, so slots see the card no longer pressed.
        if (isEnabled() && rect().contains(event->position().toPoint()))
            Q_EMIT clicked();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

// Keys emit on the press itself and leave pressed_ alone, so the keyboard shows no pressed wash.
void GlassCard::keyPressEvent(QKeyEvent* event) {
    if (clickable_ && isEnabled() &&
        (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
         event->key() == Qt::Key_Enter)) {
        event->accept();
        Q_EMIT clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

// Only focus that arrives by Tab or Shift+Tab shows the ring; a mouse click focuses the card
// without one.
void GlassCard::focusInEvent(QFocusEvent* event) {
    keyboardFocus_ =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    showFocusRing(clickable_ && keyboardFocus_);
    update();
    QFrame::focusInEvent(event);
}

void GlassCard::focusOutEvent(QFocusEvent* event) {
    keyboardFocus_ = false;
    showFocusRing(false);
    update();
    QFrame::focusOutEvent(event);
}

void GlassCard::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if (ring_)
        ring_->setGeometry(rect());
}

void GlassCard::showFocusRing(bool shown) {
    if (!shown) {
        if (ring_)
            ring_->hide();
        return;
    }
    if (!ring_) {
        ring_ = new FocusRingOver(this);
        ring_->setObjectName(QStringLiteral("GlassCardFocusRing"));
    }
    ring_->setGeometry(rect());
    // Raised at each showing, because children added after the ring was created are stacked above
    // it.
    ring_->raise();
    ring_->show();
}

void GlassCard::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QFrame::enterEvent(event);
}

void GlassCard::leaveEvent(QEvent* event) {
    hovered_ = false;
    // A release that arrives after the pointer has left no longer counts as a click.
    pressed_ = false;
    update();
    QFrame::leaveEvent(event);
}

void GlassCard::changeEvent(QEvent* event) {
    // Enabling or disabling the card in the middle of a press drops that press, so its release
    // emits nothing.
    if (event->type() == QEvent::EnabledChange)
        pressed_ = false;
    QFrame::changeEvent(event);
    update();
}

GlassDivider::GlassDivider(QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(1);
}

// The line takes its colour from the theme at each paint, slightly stronger on a dark one.
void GlassDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const KaveloraTheme& theme = themeFor(this);
    painter.fillRect(rect(),
                     KaveloraTheme::withOpacity(theme.onSurface, theme.dark() ? 0.10 : 0.08));
}
