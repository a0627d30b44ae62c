#pragma once

#include "attendance/optical_anchors.h"

#include <array>
#include <optional>
#include <vector>

// The projective map from the ring code's own square, anchors at (−1, −1), (1, −1), (1, 1)
// and (−1, 1), to the picture.
class HomographyMatrix {
public:
    // Corners in the order red, green, blue, magenta. None unless there are exactly four
    // or when they pin down no map (a pivot under 1e-9).
    static std::optional<HomographyMatrix> fromCorners(const std::vector<OpticalPoint>& corners);

    // May give infinite or NaN coordinates near the map's horizon; callers check.
    OpticalPoint map(double u, double v) const;

    // h0 … h8, h8 = 1.
    const std::array<double, 9>& values() const { return h_; }

private:
    explicit HomographyMatrix(const std::array<double, 9>& h)
        : h_(h) {}
    std::array<double, 9> h_;
};
