/*
 * Turns a mask into closed loops of corner vertices by walking the edges between set and unset
 * pixels. The scan visits horizontal edges row by row; a boundary edge not yet travelled starts a
 * trace, which follows the whole loop and marks its horizontal edges so that the scan does not
 * start it again. Marking horizontal edges is enough, because every closed loop on the grid
 * contains some. The fast and reference forms share the tracer and differ only in how the scan
 * skips columns.
 */
#include "core/selection/mask_outline.h"

#include <algorithm>
#include <cstring>

namespace velmor {

namespace {

// Directions are numbered clockwise on screen, so adding 1 modulo 4 turns right and adding 3 turns
// left.
constexpr int kDirDx[4] = {1, 0, -1, 0};
constexpr int kDirDy[4] = {0, 1, 0, -1};
constexpr int kEast = 0;
constexpr int kSouth = 1;
constexpr int kWest = 2;
constexpr int kNorth = 3;

class OutlineTracer {
public:
    // One bit per horizontal edge: height pixel rows have height + 1 edge rows. A 10 x 3 mask
    // needs 40 bits, rounded up to one 64-bit word.
    OutlineTracer(const std::uint8_t* mask, int width, int height, std::size_t stride)
        : mask_(mask), width_(width), stride_(stride),
          visited_((static_cast<std::size_t>(width) * static_cast<std::size_t>(height + 1) + 63) / 64, 0) {}

    // Inner pixel (x, y), the border answering for -1 and width / height.
    [[nodiscard]] bool set(int x, int y) const noexcept {
        // The added 1 skips the border, so x = -1 and y = -1 index valid bytes; the cast to an
        // unsigned type would wrap for anything lower.
        return mask_[static_cast<std::size_t>(y + 1) * stride_ + static_cast<std::size_t>(x + 1)] != 0;
    }

    [[nodiscard]] bool visited(int x, int y) const noexcept {
        const std::size_t bit = edge_bit(x, y);
        return (visited_[bit >> 6] >> (bit & 63)) & 1u;
    }

    void mark(int x, int y) noexcept {
        const std::size_t bit = edge_bit(x, y);
        visited_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    }

    // Starts a loop at the horizontal edge (x, y)-(x + 1, y) when it lies on
    // the boundary and has not been travelled yet.
    void test_edge(int x, int y, std::vector<MaskLoop>& loops) {
        const bool above = set(x, y - 1);
        const bool below = set(x, y);
        if (above == below || visited(x, y)) {
            return;
        }
        // Chooses the heading that puts the set pixel on the right: east when it is below, west
        // from the right-hand vertex when it is above.
        loops.push_back(below ? trace(x, y, kEast) : trace(x + 1, y, kWest));
    }

    // Follows one loop from vertex (sx, sy) in heading sd, which must already have its set pixel
    // on the right. A lone pixel at (0, 0) turns at (1, 0), (1, 1), (0, 1) and (0, 0).
    [[nodiscard]] MaskLoop trace(int sx, int sy, int sd) {
        MaskLoop loop;
        int x = sx;
        int y = sy;
        int d = sd;
        int min_x = sx;
        int max_x = sx;
        int min_y = sy;
        int max_y = sy;
        for (;;) {
            if (d == kEast) {
                mark(x, y);
            } else if (d == kWest) {
                // An edge is keyed by its left vertex, which is the end point when travelling
                // west.
                mark(x - 1, y);
            }
            x += kDirDx[d];
            y += kDirDy[d];
            const bool ul = set(x - 1, y - 1);
            const bool ur = set(x, y - 1);
            const bool dl = set(x - 1, y);
            const bool dr = set(x, y);
            // A heading is open when the pixel to its right is set and the one to its left is not.
            const auto open = [&](int dir) {
                switch (dir) {
                    case kSouth: return dl && !dr;
                    case kWest: return ul && !dl;
                    case kNorth: return ur && !ul;
                    default: return dr && !ur;
                }
            };
            int next = d;
            // Right turn first, then straight on, then left. Where two set pixels touch only
            // diagonally, both turns are open, and taking the right one stays with the current
            // pixel; trying left first would join the two.
            for (const int turn : {1, 0, 3}) {
                const int candidate = (d + turn) & 3;
                if (open(candidate)) {
                    next = candidate;
                    break;
                }
            }
            // Only turns are recorded, so straight runs collapse to their ends, and a start in the
            // middle of a run adds no vertex.
            if (next != d) {
                loop.points.push_back(FitPoint{static_cast<double>(x), static_cast<double>(y)});
                min_x = std::min(min_x, x);
                max_x = std::max(max_x, x);
                min_y = std::min(min_y, y);
                max_y = std::max(max_y, y);
            }
            d = next;
            // The heading must match as well, because a loop can pass through the same vertex
            // twice where its pixels touch at a corner.
            if (x == sx && y == sy && d == sd) {
                break;
            }
        }
        loop.bounds = Rect{min_x, min_y, max_x - min_x, max_y - min_y};
        if (loop.points.size() >= 2) {
            // Rotation changes only the starting point and keeps the travel order. The lone
            // pixel's list becomes (0, 0), (1, 0), (1, 1), (0, 1).
            const auto first = std::min_element(loop.points.begin(), loop.points.end(),
                                                [](const FitPoint& a, const FitPoint& b) {
                                                    return a.y < b.y || (a.y == b.y && a.x < b.x);
                                                });
            std::rotate(loop.points.begin(), first, loop.points.end());
        }
        return loop;
    }

private:
    [[nodiscard]] std::size_t edge_bit(int x, int y) const noexcept {
        return static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    }

    const std::uint8_t* mask_;
    int width_;
    std::size_t stride_;
    std::vector<std::uint64_t> visited_;
};

std::vector<MaskLoop> trace_mask_outlines_impl(const std::uint8_t* mask, int width, int height, std::size_t stride,
                                               bool fast) {
    std::vector<MaskLoop> loops;
    if (mask == nullptr || width <= 0 || height <= 0) {
        return loops;
    }
    OutlineTracer tracer(mask, width, height, stride);
    // Runs to height inclusive, since the last edge row lies between the bottom pixels and the
    // border.
    for (int y = 0; y <= height; ++y) {
        const std::uint8_t* above = mask + static_cast<std::size_t>(y) * stride + 1;
        const std::uint8_t* below = above + stride;
        int x = 0;
        if (fast) {
            // Rows equal over eight columns hold no boundary edge there.
            for (; x + 8 <= width; x += 8) {
                // memcpy allows unaligned reads, and only equality matters, so byte order does
                // not. Differing bytes may still both be set, such as 1 and 255; test_edge then
                // finds no boundary.
                std::uint64_t a = 0;
                std::uint64_t b = 0;
                std::memcpy(&a, above + x, 8);
                std::memcpy(&b, below + x, 8);
                if (a == b) {
                    continue;
                }
                for (int i = x; i < x + 8; ++i) {
                    tracer.test_edge(i, y, loops);
                }
            }
        }
        // Takes the columns left over after the groups of eight, or the whole row in the reference
        // form.
        for (; x < width; ++x) {
            tracer.test_edge(x, y, loops);
        }
    }
    return loops;
}

}  // namespace

std::vector<MaskLoop> trace_mask_outlines(const std::uint8_t* mask, int width, int height, std::size_t stride) {
    return trace_mask_outlines_impl(mask, width, height, stride, true);
}

std::vector<MaskLoop> trace_mask_outlines_reference(const std::uint8_t* mask, int width, int height,
                                                    std::size_t stride) {
    return trace_mask_outlines_impl(mask, width, height, stride, false);
}

}  // namespace velmor
