#pragma once

#include "attendance/optical_image.h"

#include <array>
#include <vector>

// Candidate centres of the ring code's four coloured corner anchors.

struct OpticalPoint {
    double x = 0;
    double y = 0;
    bool operator==(const OpticalPoint&) const = default;
};

enum class AnchorColour { Red, Green, Blue, Magenta };

// Per colour at most kMaxAnchorCandidates centres in image pixels, largest blob first;
// indexed by AnchorColour (red, green, blue, magenta).
constexpr int kMaxAnchorCandidates = 4;
using OpticalAnchors = std::array<std::vector<OpticalPoint>, 4>;

// Searches a half-resolution grid (every second pixel both ways) for blobs of one colour
// class. Blobs under 3 cells, flatter or taller than 5 : 1, or covering a twelfth of the grid
// or more are not anchors.
OpticalAnchors findOpticalAnchors(const OpticalImage& image);
