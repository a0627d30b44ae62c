/*
 * Draws a square-fitted optical picture that carries a link token as rings of bright and dark dots
 * between four coloured corner anchors. One paint call works from back to front: background, guide
 * circles, turning orbits and dots, rim, anchors, then the token's bits. The animation value turns
 * only the orbits and their dots; rim, anchors and bits depend on size and token alone, so they
 * stay still while the decoration moves. Sizes scale from the shorter side, apart from line widths
 * and the orbit heads, which are fixed.
 */
#include "station/tuvani_station_painter.h"

#include "attendance/link_payload.h"
#include "attendance/optical_reader.h"
#include "shared/errors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
// R = 0.68 × 0.4375 × S: the anchors sit at (±R, ±R) from the centre.
constexpr double kRadiusFactor = 0.68 * 0.4375;

const QColor kBackground = QColor::fromRgba(0xFF0A0D12);
const QColor kGuide = QColor::fromRgba(0xFF141C27);
const QColor kAnchorCircle = QColor::fromRgba(0xFF1A2433);
const QColor kOrbit = QColor::fromRgba(0xFF536C78);
const QColor kOrbitHead = QColor::fromRgba(0xFF71848B);
const QColor kInnerDot = QColor::fromRgba(0xFF333D48);
const QColor kMiddleDot = QColor::fromRgba(0xFF28323D);
const QColor kRimOutline = QColor::fromRgba(0xFF434E5A);
const QColor kBrightBit = QColor::fromRgba(0xFFFFFFFF);
const QColor kDarkBit = QColor::fromRgba(0xFF28323D);
const QColor kDarkBitOutline = QColor::fromRgba(0xFF3A4756);

// Red top left, green top right, blue bottom right, magenta bottom left, never mirrored:
// the reader finds the corners by these colours.
struct Anchor {
    QColor colour;
    // Multipliers of r, with y growing downwards, so -1, -1 is the top left.
    double dx;
    double dy;
};
const Anchor kAnchors[] = {
    {QColor::fromRgba(0xFFFF2222), -1, -1},
    {QColor::fromRgba(0xFF00E640), 1, -1},
    {QColor::fromRgba(0xFF2277FF), 1, 1},
    {QColor::fromRgba(0xFFE020FF), -1, 1},
};

// Holds the painter by reference, so it must not outlive it. Its drawing helpers replace the
// painter's pen and brush and do not put them back.
class Canvas {
public:
    Canvas(QPainter& painter, QPointF centre)
        : p_(painter)
        , c_(centre) {}

    // Angle 0 points right and grows clockwise on screen, because y grows downwards.
    QPointF at(double radius, double angle) const {
        return c_ + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    }

    void strokeCircle(QPointF centre, double radius, double width, const QColor& colour) {
        p_.setPen(QPen(colour, width));
        p_.setBrush(Qt::NoBrush);
        p_.drawEllipse(centre, radius, radius);
    }

    void fillCircle(QPointF centre, double radius, const QColor& colour) {
        p_.setPen(Qt::NoPen);
        p_.setBrush(colour);
        p_.drawEllipse(centre, radius, radius);
    }

    // Sweeps clockwise on screen (y grows downwards); Qt counts angles the other way.
    void arc(double radius, double startAngle, double sweep, double width, const QColor& colour) {
        const QRectF box(c_.x() - radius, c_.y() - radius, 2 * radius, 2 * radius);
        const double startDegrees = -startAngle * 180 / kPi;
        QPainterPath path;
        // Without this move, arcTo would first draw a line from the path's origin to the start of
        // the arc.
        path.arcMoveTo(box, startDegrees);
        path.arcTo(box, startDegrees, -sweep * 180 / kPi);
        QPen pen(colour, width);
        pen.setCapStyle(Qt::RoundCap);
        p_.setPen(pen);
        p_.setBrush(Qt::NoBrush);
        p_.drawPath(path);
    }

    QPointF centre() const { return c_; }

private:
    QPainter& p_;
    QPointF c_;
};

} // namespace

TuvaniStationPainter::TuvaniStationPainter(QString ringToken, const QVariantAnimation* animation)
    : ringToken_(std::move(ringToken))
    , animation_(animation) {}

// Read afresh at each paint. Without an animation it gives 0, which leaves the orbits at their
// starting position.
double TuvaniStationPainter::animationValue() const {
    return animation_ ? animation_->currentValue().toDouble() : 0.0;
}

void TuvaniStationPainter::paint(QPainter& painter, const QSizeF& size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(QRectF(QPointF(0, 0), size), kBackground);

    // The shorter side sets the scale: at 400 × 300, s is 300 and r is 89.25, so the top left
    // anchor sits at (110.75, 60.75).
    const double s = std::min(size.width(), size.height());
    const double r = kRadiusFactor * s;
    // A value going from 0 to 1 makes one full turn, so both ends draw the same picture and a loop
    // shows no jump.
    const double phi = 2 * kPi * animationValue();
    Canvas canvas(painter, QPointF(size.width() / 2, size.height() / 2));
    const QPointF c = canvas.centre();

    for (double guide : {0.3, 0.43, 0.5, 0.56, 0.63, 0.69, 0.82})
        canvas.strokeCircle(c, guide * r, 1.0, kGuide);
    // The anchors sit at (±r, ±r), so this circle passes through their centres.
    canvas.strokeCircle(c, std::numbers::sqrt2 * r, 1.2, kAnchorCircle);

    // Orbits 0 and 2 turn clockwise, orbit 1 the other way.
    const double orbitRadii[3] = {0.3, 0.5, 0.63};
    const double orbitTurn[3] = {1, -1, 1};
    for (int i = 0; i < 3; ++i) {
        const double rho = orbitRadii[i] * r;
        const double base = phi * orbitTurn[i] + i * 0.6 * kPi;
        for (int k = 0; k < 3; ++k) {
            // Three arcs start 120 degrees apart and each spans 64.8, leaving gaps of 55.2
            // degrees.
            const double start = base + k * 2 * kPi / 3;
            canvas.arc(rho, start, 0.36 * kPi, 1.8, kOrbit);
            canvas.fillCircle(canvas.at(rho, start), 2, kOrbitHead);
        }
    }

    // Each set of dots turns with the orbit of the same radius, hence the minus sign at 0.5.
    for (int j = 0; j < 16; ++j)
        canvas.fillCircle(canvas.at(0.3 * r, (j + 0.5) * 2 * kPi / 16 + phi), 0.009 * s, kInnerDot);
    for (int j = 0; j < 14; ++j) {
        canvas.fillCircle(canvas.at(0.5 * r, j * 2 * kPi / 14 - phi), 0.006 * s, kMiddleDot);
        canvas.fillCircle(canvas.at(0.63 * r, (j + 0.5) * 2 * kPi / 14 + phi), 0.006 * s,
                          kMiddleDot);
    }

    // The rim leaves the four anchor directions free.
    painter.setPen(QPen(kRimOutline, 1.0));
    painter.setBrush(kInnerDot);
    for (int j = 0; j < 32; ++j) {
        // Steps are 11.25 degrees from 45, so j = 0, 8, 16 and 24 fall on the anchors and 28 dots
        // remain.
        if (j % 8 == 0)
            continue;
        const double radius = 0.013 * s;
        painter.drawEllipse(canvas.at(std::numbers::sqrt2 * r, j * 2 * kPi / 32 + kPi / 4), radius,
                            radius);
    }

    for (const Anchor& anchor : kAnchors) {
        const QPointF centre = c + QPointF(anchor.dx * r, anchor.dy * r);
        canvas.strokeCircle(centre, 0.032 * s, 1.2, kRimOutline);
        canvas.fillCircle(centre, 0.026 * s, anchor.colour);
    }

    // Stays empty when the token is refused, so the loop below draws nothing while the rest of the
    // picture remains.
    QList<int> bits;
    try {
        bits = encodeLinkPayload(ringToken_);
    } catch (const ArgumentError&) {
        // Only the frame encoder feeds this painter; a bad token shows no data rather
        // than wrong data.
    }
    for (int k = 0; k < bits.size(); ++k) {
        // Bits fill a ring clockwise from the top, each in the middle of its sector: bit 0 lies
        // half a sector past straight up, and bit kOpticalSectors has the same angle on the next
        // ring.
        const double angle = (k % kOpticalSectors + 0.5) * 2 * kPi / kOpticalSectors - kPi / 2;
        // The quotient indexes the radii directly, so the payload must not hold more bits than
        // sectors times rings.
        const QPointF centre = canvas.at(kOpticalRingRadii[k / kOpticalSectors] * r, angle);
        if (bits[k]) {
            canvas.fillCircle(centre, 0.0125 * s, kBrightBit);
        } else {
            // Set for each dark bit, since fillCircle for a bright one clears the pen and changes
            // the brush.
            painter.setPen(QPen(kDarkBitOutline, 1.0));
            painter.setBrush(kDarkBit);
            painter.drawEllipse(centre, 0.009 * s, 0.009 * s);
        }
    }
    painter.restore();
}

// Compares which animation is held, not its current value, so progress of a shared animation does
// not count as a change.
bool TuvaniStationPainter::shouldRepaint(const TuvaniStationPainter& old) const {
    return ringToken_ != old.ringToken_ || animation_ != old.animation_;
}

QImage TuvaniStationPainter::toImage(const QSize& size) const {
    // The new image's pixels are uninitialised; paint covers them first with an opaque background.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    paint(painter, QSizeF(size));
    painter.end();
    return image;
}
