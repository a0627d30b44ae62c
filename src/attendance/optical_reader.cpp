/*
 * Finds a ring code in an image and reads its dots into a token. Mixes of one red, green, blue and
 * magenta anchor are tried as the code's corners; a quad of plausible shape gives a homography,
 * which maps the known dot positions into the image, where their brightness is measured. The
 * values are cut into bits at several thresholds, and decodeLinkPayload decides which pattern
 * counts. A failure at any step moves on to the next mix, and the first token found ends the
 * search.
 */
#include "attendance/optical_reader.h"

#include "attendance/link_payload.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace optical_reader {
namespace {

constexpr int kMinSide = 80;
constexpr double kMinQuadSide = 30;
constexpr double kMinTurn = 50;

double luminance(const std::uint8_t* p) {
    return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
}

// The dot positions in the code's own square; the same for every picture.
struct DotPositions {
    // Filled ring by ring, then sector by sector; sample and tryDecode keep this order, so it
    // fixes which dot is which payload bit. Rings times sectors must equal kLinkPayloadBits to
    // fill the arrays exactly.
    double u[kLinkPayloadBits];
    double v[kLinkPayloadBits];

    DotPositions() {
        int k = 0;
        for (double r : kOpticalRingRadii) {
            for (int n = 0; n < kOpticalSectors; ++n, ++k) {
                const double theta =
                    (n + 0.5) * 2 * std::numbers::pi / kOpticalSectors - std::numbers::pi / 2;
                u[k] = r * std::cos(theta);
                v[k] = r * std::sin(theta);
            }
        }
    }
};

const DotPositions& dotPositions() {
    // Built on the first call; C++ runs this initialisation once even if several threads arrive
    // together.
    static const DotPositions positions;
    return positions;
}

} // namespace

bool validQuad(const std::vector<OpticalPoint>& p) {
    if (p.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        const OpticalPoint& a = p[i];
        const OpticalPoint& b = p[(i + 1) % 4];
        if (std::hypot(b.x - a.x, b.y - a.y) < kMinQuadSide)
            return false;
    }
    bool allLeft = true;
    bool allRight = true;
    for (int i = 0; i < 4; ++i) {
        const OpticalPoint& a = p[i];
        const OpticalPoint& b = p[(i + 1) % 4];
        const OpticalPoint& c = p[(i + 2) % 4];
        // Cross product of two successive sides. One sign all round means a convex quad: a square
        // of side 100 gives 10000 four times, or -10000 when mirrored. Crossed sides give mixed
        // signs and fail.
        const double turn = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        allLeft = allLeft && turn > kMinTurn;
        allRight = allRight && turn < -kMinTurn;
    }
    return allLeft || allRight;
}

std::optional<QList<double>> sample(const OpticalImage& image, const HomographyMatrix& matrix) {
    const DotPositions& dots = dotPositions();
    QList<double> values;
    values.reserve(kLinkPayloadBits);
    for (int k = 0; k < kLinkPayloadBits; ++k) {
        const OpticalPoint point = matrix.map(dots.u[k], dots.v[k]);
        // NaN would slip through the comparisons below, since each of them is false for it.
        if (!std::isfinite(point.x) || !std::isfinite(point.y))
            return std::nullopt;
        // std::round takes halves away from zero.
        const double x = std::round(point.x);
        const double y = std::round(point.y);
        // Keeps the 3 by 3 patch inside the image: at width 100, x may be 2..97, so columns 1..98
        // are read.
        if (x < 2 || x > image.width() - 3 || y < 2 || y > image.height() - 3)
            return std::nullopt;
        double around[9];
        int at = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                around[at++] = luminance(image.pixel(int(x) + dx, int(y) + dy));
        // Index 4 of 9 is the median: one black pixel among eight of 200 still gives 200.
        std::nth_element(around, around + 4, around + 9);
        values.append(around[4]);
    }
    return values;
}

std::optional<QString> tryDecode(const QList<double>& values) {
    if (values.isEmpty())
        return std::nullopt;
    QList<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    QList<double> thresholds;
    // Readings from 40 to 200 with median 190 are cut at 135, 120 and 190; a repeated threshold is
    // tried once.
    for (double t : {135.0, (sorted.front() + sorted.back()) / 2, sorted[sorted.size() / 2]})
        if (!thresholds.contains(t))
            thresholds.append(t);

    QList<int> bits(values.size());
    QList<int> inverted(values.size());
    for (double t : thresholds) {
        for (qsizetype k = 0; k < values.size(); ++k) {
            bits[k] = values[k] > t ? 1 : 0;
            inverted[k] = 1 - bits[k];
        }
        if (auto token = decodeLinkPayload(bits))
            return token;
        if (auto token = decodeLinkPayload(inverted))
            return token;
    }
    return std::nullopt;
}

} // namespace optical_reader

std::optional<QString> readOpticalToken(const OpticalImage& image) {
    using namespace optical_reader;
    if (image.width() < kMinSide || image.height() < kMinSide)
        return std::nullopt;
    const OpticalAnchors anchors = findOpticalAnchors(image);
    for (const auto& list : anchors)
        if (list.empty())
            return std::nullopt;

    std::vector<OpticalPoint> quad(4);
    // With at most 4 centres per colour there are at most 256 quads, and the largest blobs are
    // tried first.
    for (const OpticalPoint& red : anchors[int(AnchorColour::Red)]) {
        for (const OpticalPoint& green : anchors[int(AnchorColour::Green)]) {
            for (const OpticalPoint& blue : anchors[int(AnchorColour::Blue)]) {
                for (const OpticalPoint& magenta : anchors[int(AnchorColour::Magenta)]) {
                    quad = {red, green, blue, magenta};
                    if (!validQuad(quad))
                        continue;
                    const auto matrix = HomographyMatrix::fromCorners(quad);
                    if (!matrix)
                        continue;
                    const auto values = sample(image, *matrix);
                    if (!values)
                        continue;
                    if (auto token = tryDecode(*values))
                        return token;
                }
            }
        }
    }
    return std::nullopt;
}
