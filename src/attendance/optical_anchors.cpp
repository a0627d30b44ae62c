/*
 * Turns an image into a short list of candidate centres per colour. Every second pixel is sampled
 * and put into a colour class or none, and the resulting grid is flood-filled, joining
 * edge-sharing cells of one class into blobs. Blobs that pass the size and shape tests go into one
 * list per class, ordered by size, and the centres of those lists are returned.
 */
#include "attendance/optical_anchors.h"

#include <cstdint>

namespace {

// Lies outside the AnchorColour values 0..3, which also index the lists, so such cells must be
// skipped first.
constexpr std::uint8_t kNoColour = 0xFF;

// The first class that holds wins; the order matters where the ranges overlap.
std::uint8_t classify(const std::uint8_t* p) {
    const double r = p[0];
    const double g = p[1];
    const double b = p[2];
    if (r > 95 && r > 1.4 * g && r > 1.4 * b)
        return std::uint8_t(AnchorColour::Red);
    if (g > 75 && g > 1.35 * r && g > 1.2 * b)
        return std::uint8_t(AnchorColour::Green);
    // RGB (100, 50, 130) meets both this test and the blue one below (130 > 120); tested later, it
    // would come out Blue.
    if (r > 65 && b > 90 && r > 1.1 * g && b > 1.15 * g)
        return std::uint8_t(AnchorColour::Magenta);
    if (b > 90 && b > 1.2 * r && b > 1.15 * g)
        return std::uint8_t(AnchorColour::Blue);
    return kNoColour;
}

struct Candidate {
    OpticalPoint centre;
    long cells = 0;
};

// Keeps the largest blobs; an equal count never displaces one found earlier.
void keep(std::vector<Candidate>& list, const Candidate& blob) {
    auto at = list.begin();
    while (at != list.end() && at->cells >= blob.cells)
        ++at;
    // With counts 9, 7, 7, 5 a new 7 goes in fourth and the 5 drops off; a new 5 goes in last and
    // is dropped itself.
    list.insert(at, blob);
    if (list.size() > std::size_t(kMaxAnchorCandidates))
        list.pop_back();
}

} // namespace

OpticalAnchors findOpticalAnchors(const OpticalImage& image) {
    // Rounds up so an odd last column is sampled too: width 5 gives 3 columns, read at x = 0, 2
    // and 4.
    const int cw = (image.width() + 1) / 2;
    const int ch = (image.height() + 1) / 2;
    const long cellCount = long(cw) * ch;

    std::vector<std::uint8_t> classes(static_cast<std::size_t>(cellCount));
    for (int i = 0; i < ch; ++i)
        for (int j = 0; j < cw; ++j)
            classes[std::size_t(i) * cw + j] = classify(image.pixel(2 * j, 2 * i));

    std::vector<std::uint8_t> visited(static_cast<std::size_t>(cellCount), 0);
    std::vector<int> stack;
    std::array<std::vector<Candidate>, 4> lists;

    for (int i = 0; i < ch; ++i) {
        for (int j = 0; j < cw; ++j) {
            const std::size_t start = std::size_t(i) * cw + j;
            const std::uint8_t colour = classes[start];
            if (colour == kNoColour || visited[start])
                continue;

            long cells = 0;
            double sumColumns = 0;
            double sumRows = 0;
            int minColumn = j, maxColumn = j, minRow = i, maxRow = i;
            visited[start] = 1;
            stack.assign(1, int(start));
            while (!stack.empty()) {
                const int cell = stack.back();
                stack.pop_back();
                const int x = cell % cw;
                const int y = cell / cw;
                ++cells;
                sumColumns += x;
                sumRows += y;
                minColumn = std::min(minColumn, x);
                maxColumn = std::max(maxColumn, x);
                minRow = std::min(minRow, y);
                maxRow = std::max(maxRow, y);
                const auto visit = [&](int nx, int ny) {
                    if (nx < 0 || ny < 0 || nx >= cw || ny >= ch)
                        return;
                    const std::size_t next = std::size_t(ny) * cw + nx;
                    if (!visited[next] && classes[next] == colour) {
                        // Marking on push, not on pop, puts a cell on the stack once, so it is not
                        // counted twice.
                        visited[next] = 1;
                        stack.push_back(int(next));
                    }
                };
                visit(x - 1, y);
                visit(x + 1, y);
                visit(x, y - 1);
                visit(x, y + 1);
            }

            // Both ends count, so a one-row blob has height 1, not 0. A box of 10 by 2 cells gives
            // 5.0 and is dropped.
            const double ratio = double(maxColumn - minColumn + 1) / double(maxRow - minRow + 1);
            if (cells < 3 || ratio <= 0.2 || ratio >= 5.0 ||
                double(cells) >= double(cellCount) / 12)
                continue;
            // The mean cell is doubled to get back to image pixels: columns 10, 11 and 12 give x =
            // 22.
            keep(lists[colour],
                 {{2 * sumColumns / double(cells), 2 * sumRows / double(cells)}, cells});
        }
    }

    OpticalAnchors anchors;
    for (std::size_t c = 0; c < lists.size(); ++c)
        for (const Candidate& candidate : lists[c])
            anchors[c].push_back(candidate.centre);
    return anchors;
}
