/*
 * Solves for the projective map that carries the corners of a fixed square to four picture points,
 * then applies it to single points. fromCorners builds eight linear equations, two per corner, and
 * reduces them by elimination; map evaluates the result with a perspective division.
 */
#include "attendance/homography.h"

#include <cmath>
#include <utility>

std::optional<HomographyMatrix>
HomographyMatrix::fromCorners(const std::vector<OpticalPoint>& corners) {
    if (corners.size() != 4)
        return std::nullopt;
    static constexpr double kSquare[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};

    // Rows of [h0 … h7 | rhs].
    double a[8][9] = {};
    for (int i = 0; i < 4; ++i) {
        const double u = kSquare[i][0];
        const double v = kSquare[i][1];
        const double x = corners[i].x;
        const double y = corners[i].y;
        double* rx = a[2 * i];
        double* ry = a[2 * i + 1];
        // From x = (h0·u + h1·v + h2) / (h6·u + h7·v + 1), multiplied out. Corner 0 at x = 10
        // gives the coefficients −1, −1, 1, 0, 0, 0, 10, 10 and rhs 10.
        rx[0] = u, rx[1] = v, rx[2] = 1, rx[6] = -x * u, rx[7] = -x * v, rx[8] = x;
        ry[3] = u, ry[4] = v, ry[5] = 1, ry[6] = -y * u, ry[7] = -y * v, ry[8] = y;
    }

    // Gauss-Jordan with partial pivoting; a later row wins the pivot only when strictly
    // larger, so ties resolve the same way on every platform.
    for (int c = 0; c < 8; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 8; ++r)
            if (std::abs(a[r][c]) > std::abs(a[pivot][c]))
                pivot = r;
        if (std::abs(a[pivot][c]) < 1e-9)
            return std::nullopt;
        if (pivot != c)
            std::swap(a[pivot], a[c]);
        // Copied first, because the loop overwrites a[c][c] itself.
        const double divisor = a[c][c];
        for (int k = 0; k < 9; ++k)
            a[c][k] /= divisor;
        for (int r = 0; r < 8; ++r) {
            if (r == c)
                continue;
            const double factor = a[r][c];
            if (factor == 0)
                continue;
            for (int k = 0; k < 9; ++k)
                a[r][k] -= factor * a[c][k];
        }
    }

    // The left part is now the identity, so column 8 holds h0 to h7 in order.
    std::array<double, 9> h{};
    for (int i = 0; i < 8; ++i)
        h[i] = a[i][8];
    h[8] = 1;
    return HomographyMatrix(h);
}

OpticalPoint HomographyMatrix::map(double u, double v) const {
    const double w = h_[6] * u + h_[7] * v + 1;
    return {(h_[0] * u + h_[1] * v + h_[2]) / w, (h_[3] * u + h_[4] * v + h_[5]) / w};
}
