#pragma once

#include "attendance/homography.h"
#include "attendance/optical_image.h"

#include <QList>
#include <QString>
#include <optional>
#include <vector>

// Reads the 96-bit token of a station's ring code from one picture. Stateless and pure, so
// it runs in the frame decoder's worker on a copied image.

// Radii of the four data rings and the sector count; the station's painter draws with the
// same numbers.
inline constexpr double kOpticalRingRadii[4] = {0.43, 0.56, 0.69, 0.82};
inline constexpr int kOpticalSectors = 28;

// The token as 24 lowercase hex digits, or none. Pictures under 80 pixels on either side
// are not searched.
std::optional<QString> readOpticalToken(const OpticalImage& image);

// The pieces, for the reader's own tests.
namespace optical_reader {

// Corners red, green, blue, magenta: sides of at least 30 pixels and a convex turn in one
// winding, either way round, so a mirrored picture still passes.
bool validQuad(const std::vector<OpticalPoint>& corners);

// The 112 dot luminances, inner ring first; none as soon as a point falls outside the
// picture's 2-pixel border or the map gives no finite point.
std::optional<QList<double>> sample(const OpticalImage& image, const HomographyMatrix& matrix);

// Thresholds the values three ways, each also inverted; the first CRC-valid token wins.
std::optional<QString> tryDecode(const QList<double>& values);

} // namespace optical_reader
