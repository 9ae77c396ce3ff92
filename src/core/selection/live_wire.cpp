/*
 * Least-cost pixel paths by Dijkstra's search over a cached cost window. path_to reuses the window
 * when it still covers the target; otherwise it picks a new one, and build_field prices its pixels
 * and runs solve_dijkstra outward from the anchor. The search leaves one step per pixel, so later
 * targets in the window cost only a walk back. Setters that change the image, the parameters or
 * the anchor merely drop the field, and the next path_to rebuilds it. snap works separately,
 * straight from the pixels.
 */
#include "core/selection/live_wire.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <limits>

namespace velmor {

namespace {

// Weights 5 and 7 approximate the 1 to 1.41 length ratio of straight and diagonal steps in
// integers.
struct Step {
    int dx;
    int dy;
    int weight;
};

// steps_ stores indices into this table, so its order must match between the search and the walk
// back; the markers 254 and 255 lie outside 0..7.
constexpr Step kSteps[8] = {{0, -1, 5}, {-1, 0, 5}, {1, 0, 5}, {0, 1, 5}, {-1, -1, 7}, {1, -1, 7}, {-1, 1, 7}, {1, 1, 7}};
constexpr std::uint8_t kAnchorStep = 254;
constexpr std::uint8_t kNoStep = 255;
constexpr std::uint64_t kUnreached = std::numeric_limits<std::uint64_t>::max();
// The sum of the largest terms in build_field: 1021 for no edge, 255 for no zero crossing and 1400
// for full transparency.
constexpr int kMaxCost = 2676;
// One more than the dearest step, so pending distances span less than one turn of the ring.
constexpr std::size_t kBuckets = kMaxCost * 7 + 1;

}  // namespace

// Integer error stepping: err decides whether x, y or both advance. From (0, 0) to (3, 1), err
// starts at 2 and the points are (0, 0), (1, 0), (2, 1), (3, 1), which is max(dx, dy) + 1 points.
std::vector<PointI32> bresenham_line(PointI32 from, PointI32 to) {
    const int dx = std::abs(to.x - from.x);
    const int dy = std::abs(to.y - from.y);
    const int sx = from.x < to.x ? 1 : -1;
    const int sy = from.y < to.y ? 1 : -1;
    int err = dx - dy;
    std::vector<PointI32> line;
    line.reserve(static_cast<std::size_t>(std::max(dx, dy)) + 1);
    PointI32 p = from;
    for (;;) {
        line.push_back(p);
        if (p == to) break;
        const int e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            p.x += sx;
        }
        if (e2 < dx) {
            err += dx;
            p.y += sy;
        }
    }
    return line;
}

// The cached costs come from the pixels, so call this again after editing them in place. The
// anchor is not clamped anew; path_to falls back to a straight line if it now lies outside.
void LiveWireEngine::set_image(const unsigned char* pixels, int width, int height, long stride) noexcept {
    pixels_ = pixels;
    width_ = width;
    height_ = height;
    stride_ = stride;
    field_valid_ = false;
}

// Both the contrast threshold and the window size feed the field, so a parameter change
// invalidates it.
void LiveWireEngine::set_params(const MagneticLassoParams& params) noexcept {
    width_param_ = std::clamp(params.width, 1, 256);
    edge_contrast_ = std::clamp(params.edge_contrast, 1, 100);
    max_nodes_ = std::max(params.max_nodes, 1024);
    field_valid_ = false;
}

void LiveWireEngine::set_anchor(PointI32 anchor) noexcept {
    const PointI32 clamped = clamp_to_image(anchor);
    if (field_valid_ && clamped == anchor_) return;
    anchor_ = clamped;
    field_valid_ = false;
}

// With no image size, both upper limits become 0 and every point maps to (0, 0), so set the image
// before the anchor.
PointI32 LiveWireEngine::clamp_to_image(PointI32 point) const noexcept {
    return {std::clamp(point.x, 0, std::max(width_ - 1, 0)), std::clamp(point.y, 0, std::max(height_ - 1, 0))};
}

// Coordinates outside the image repeat the border pixel, which lets the 3x3 filters run at the
// edges. Width and height must be positive, as std::clamp needs ordered limits.
const unsigned char* LiveWireEngine::pixel(int x, int y) const noexcept {
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    return pixels_ + static_cast<std::ptrdiff_t>(y) * stride_ + static_cast<std::ptrdiff_t>(x) * 4;
}

int LiveWireEngine::luma(int x, int y) const noexcept {
    const unsigned char* p = pixel(x, y);
    return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
}

// Sobel strength of the strongest channel, alpha included, so a change in opacity alone counts as
// an edge. A full black to white vertical step gives 4 * 255 = 1020, hence 255 after the division;
// a corner can reach 1530, which the cap handles.
std::uint8_t LiveWireEngine::gradient_g8(int x, int y) const noexcept {
    int strongest = 0;
    for (int k = 0; k < 4; ++k) {
        auto c = [&](int px, int py) { return static_cast<int>(pixel(px, py)[k]); };
        const int gx = (c(x + 1, y - 1) + 2 * c(x + 1, y) + c(x + 1, y + 1)) -
                       (c(x - 1, y - 1) + 2 * c(x - 1, y) + c(x - 1, y + 1));
        const int gy = (c(x - 1, y + 1) + 2 * c(x, y + 1) + c(x + 1, y + 1)) -
                       (c(x - 1, y - 1) + 2 * c(x, y - 1) + c(x + 1, y - 1));
        strongest = std::max(strongest, std::abs(gx) + std::abs(gy));
    }
    return static_cast<std::uint8_t>(std::min(255, strongest / 4));
}

// Percent mapped to the 0..255 gradient scale, rounded down: 10 gives 25, 100 gives 255.
int LiveWireEngine::edge_threshold() const noexcept { return std::max(1, edge_contrast_ * 255 / 100); }

PointI32 LiveWireEngine::snap(PointI32 point) const noexcept {
    if (!has_image()) return point;
    const int r = std::max(1, width_param_ / 2);
    const PointI32 centre = clamp_to_image(point);
    const int threshold = edge_threshold();
    PointI32 best = centre;
    int best_cost = std::numeric_limits<int>::max();
    int best_distance = std::numeric_limits<int>::max();
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
            const int x = centre.x + dx;
            const int y = centre.y + dy;
            const int d2 = dx * dx + dy * dy;
            // Keeps the search to a disc: width 10 gives r = 5, so offsets with d2 up to 25
            // qualify.
            if (x < 0 || y < 0 || x >= width_ || y >= height_ || d2 > r * r) continue;
            const int g = gradient_g8(x, y);
            if (g < threshold) continue;
            // Full transparency adds 1400, more than the 1020 the gradient term can reach, so an
            // opaque edge pixel beats a fully transparent one however weak it is.
            const int cost = 4 * (255 - g) + (255 - pixel(x, y)[3]) * 1400 / 255;
            // Equal costs go to the pixel nearer the requested point, and a remaining tie to the
            // first in row order.
            if (cost < best_cost || (cost == best_cost && d2 < best_distance)) {
                best = {x, y};
                best_cost = cost;
                best_distance = d2;
            }
        }
    }
    return best;
}

// Prices each pixel of the window and solves the field. An empty or oversized window is refused
// before any member changes. The anchor must lie inside the window, which path_to checks first.
bool LiveWireEngine::build_field(Window w) {
    const long long n = static_cast<long long>(w.width) * w.height;
    if (n <= 0 || n > max_nodes_) return false;
    window_ = w;
    const auto count = static_cast<std::size_t>(n);
    costs_.assign(count, 0);
    steps_.assign(count, kNoStep);
    distances_.assign(count, kUnreached);
    std::vector<int> laplacian(count);
    for (int v = 0; v < w.height; ++v) {
        for (int u = 0; u < w.width; ++u) {
            const int x = w.x + u;
            const int y = w.y + v;
            laplacian[static_cast<std::size_t>(v) * static_cast<std::size_t>(w.width) + static_cast<std::size_t>(u)] =
                4 * luma(x, y) - luma(x, y - 1) - luma(x, y + 1) - luma(x - 1, y) - luma(x + 1, y);
        }
    }
    const int threshold = edge_threshold();
    // Clamps to the window, not the image: a neighbour beyond the window edge reads as the cell
    // itself and so never counts as a crossing.
    auto lap_at = [&](int u, int v) {
        u = std::clamp(u, 0, w.width - 1);
        v = std::clamp(v, 0, w.height - 1);
        return laplacian[static_cast<std::size_t>(v) * static_cast<std::size_t>(w.width) + static_cast<std::size_t>(u)];
    };
    for (int v = 0; v < w.height; ++v) {
        for (int u = 0; u < w.width; ++u) {
            const int x = w.x + u;
            const int y = w.y + v;
            const int g = gradient_g8(x, y);
            // Stronger edges are cheaper: at threshold 25, g = 24 costs 1021, g = 25 costs 921 and
            // g = 255 costs 1. The minimum of 1 keeps every step's distance positive, which the
            // bucket queue relies on.
            const int edge = g < threshold ? 1021 : 1021 - 4 * g;
            const int lap = lap_at(u, v);
            int zero_crossing = 255;
            if (lap == 0) {
                zero_crossing = 0;
            } else {
                const int around[4][2] = {{u, v - 1}, {u - 1, v}, {u + 1, v}, {u, v + 1}};
                for (const auto& q : around) {
                    const int other = lap_at(q[0], q[1]);
                    // Of two neighbours with opposite signs, the one closer to zero is the
                    // crossing: -30 beside 50 qualifies, while 50 does not through that neighbour.
                    // Equal magnitudes mark both.
                    if ((other < 0) != (lap < 0) && other != 0 && std::abs(other) >= std::abs(lap)) {
                        zero_crossing = 0;
                        break;
                    }
                }
            }
            const int transparency = (255 - pixel(x, y)[3]) * 1400 / 255;
            costs_[static_cast<std::size_t>(v) * static_cast<std::size_t>(w.width) + static_cast<std::size_t>(u)] =
                static_cast<std::uint16_t>(std::min(kMaxCost, edge + zero_crossing + transparency));
        }
    }
    solve_dijkstra();
    field_valid_ = true;
    return true;
}

// Dijkstra with a ring of buckets in place of a heap: bucket b % kBuckets holds the entries at
// distance b. Moving to a pixel costs that pixel's price times the step weight, so the anchor's
// own price is never charged.
void LiveWireEngine::solve_dijkstra() {
    struct Entry {
        std::uint64_t distance;
        std::uint32_t node;
    };
    std::vector<std::vector<Entry>> buckets(kBuckets);
    const int w = window_.width;
    const int h = window_.height;
    const auto anchor = static_cast<std::uint32_t>((anchor_.y - window_.y) * w + (anchor_.x - window_.x));
    distances_[anchor] = 0;
    steps_[anchor] = kAnchorStep;
    buckets[0].push_back({0, anchor});
    std::size_t pending = 1;
    for (std::size_t b = 0; pending > 0; ++b) {
        std::vector<Entry>& bucket = buckets[b % kBuckets];
        // Entries land only in later buckets (every step costs at least 5), so the bucket does not grow meanwhile.
        for (const Entry& entry : bucket) {
            // Superseded entries stay queued and are counted too, so the count drops before the
            // staleness test; otherwise the outer loop would not end.
            --pending;
            if (entry.distance != distances_[entry.node]) continue;
            const int u = static_cast<int>(entry.node % static_cast<std::uint32_t>(w));
            const int v = static_cast<int>(entry.node / static_cast<std::uint32_t>(w));
            for (int k = 0; k < 8; ++k) {
                const int nu = u + kSteps[k].dx;
                const int nv = v + kSteps[k].dy;
                if (nu < 0 || nv < 0 || nu >= w || nv >= h) continue;
                const auto next = static_cast<std::uint32_t>(nv * w + nu);
                const std::uint64_t candidate =
                    entry.distance + static_cast<std::uint64_t>(costs_[next]) * static_cast<std::uint64_t>(kSteps[k].weight);
                // Strictly smaller only, so on equal distances the first route found stays.
                if (candidate >= distances_[next]) continue;
                distances_[next] = candidate;
                steps_[next] = static_cast<std::uint8_t>(k);
                buckets[candidate % kBuckets].push_back({candidate, next});
                ++pending;
            }
        }
        bucket.clear();
    }
}

std::vector<PointI32> LiveWireEngine::path_to(PointI32 target) {
    if (!has_image()) return {anchor_, target};
    const PointI32 t = clamp_to_image(target);
    if (t == anchor_) return {anchor_};
    auto inside = [](const Window& w, PointI32 p) {
        return p.x >= w.x && p.y >= w.y && p.x < w.x + w.width && p.y < w.y + w.height;
    };
    if (!field_valid_ || !inside(window_, t)) {
        // Half the side of a window centred on the anchor, shrunk to fit the node limit. Width 256
        // starts at 1024; with 600000 nodes it ends at 386, as 773 * 773 = 597529 fits and 775 *
        // 775 does not.
        int m = std::max(4 * width_param_, 128);
        while (m >= 17 && (2LL * m + 1) * (2LL * m + 1) > max_nodes_) --m;
        Window w;
        // A target beyond the centred window gets the box around both points plus a margin
        // instead. If that exceeds the node limit, build_field refuses it and the result is a
        // straight line.
        if (std::abs(t.x - anchor_.x) > m || std::abs(t.y - anchor_.y) > m) {
            const int margin = std::max(width_param_, 32);
            w.x = std::max(std::min(anchor_.x, t.x) - margin, 0);
            w.y = std::max(std::min(anchor_.y, t.y) - margin, 0);
            w.width = std::min(std::max(anchor_.x, t.x) + margin + 1, width_) - w.x;
            w.height = std::min(std::max(anchor_.y, t.y) + margin + 1, height_) - w.y;
        } else {
            w.x = std::max(anchor_.x - m, 0);
            w.y = std::max(anchor_.y - m, 0);
            w.width = std::min(anchor_.x + m + 1, width_) - w.x;
            w.height = std::min(anchor_.y + m + 1, height_) - w.y;
        }
        if (!inside(w, t) || !inside(w, anchor_) || !build_field(w)) {
            field_valid_ = false;
            window_ = Window{};
            return bresenham_line(anchor_, t);
        }
    }
    const auto local = [&](PointI32 p) {
        return static_cast<std::size_t>(p.y - window_.y) * static_cast<std::size_t>(window_.width) +
               static_cast<std::size_t>(p.x - window_.x);
    };
    if (distances_[local(t)] == kUnreached) return bresenham_line(anchor_, t);
    std::vector<PointI32> path;
    PointI32 p = t;
    // Each stored step led into its pixel, so subtracting it goes back towards the anchor. The
    // points come out target first and are reversed below.
    for (;;) {
        path.push_back(p);
        const std::uint8_t step = steps_[local(p)];
        if (step == kAnchorStep || step == kNoStep) break;
        p.x -= kSteps[step].dx;
        p.y -= kSteps[step].dy;
    }
    std::reverse(path.begin(), path.end());
    const int threshold = edge_threshold();
    // Without a single pixel at the threshold, the cheapest route follows no edge, so the straight
    // line replaces it.
    const bool on_edge = std::any_of(path.begin(), path.end(),
                                     [&](const PointI32& q) { return gradient_g8(q.x, q.y) >= threshold; });
    return on_edge ? path : bresenham_line(anchor_, t);
}

}  // namespace velmor
