/*
 * Tries a reflection and a shift in each of four directions around the centre of the painted
 * pixels and sends every painted pixel through each mapping to count the unusable sources.
 * Mappings with none are collected in the order tried, and the caller's number picks among them;
 * otherwise the one with the fewest is used. Scoring and the finished map share the same mapping
 * method and its rounding, so the pixels tested are exactly those the caller gets from it.
 */
#include "core/retouch/spot_heal_source_map.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace velmor {

namespace {

// llround's result without its cost; exact, since v minus its truncation is exact here.
[[nodiscard]] int round_half_away(double v) noexcept {
    // The cast truncates toward zero, so the fraction carries the sign of v: -2.5 gives -2 and
    // -0.5, then -3. The value must be finite and its rounded result must fit an int.
    auto t = static_cast<long long>(v);
    const double f = v - static_cast<double>(t);
    if (f >= 0.5) {
        ++t;
    } else if (f <= -0.5) {
        --t;
    }
    return static_cast<int>(t);
}

}  // namespace

SpotHealSourceMap::Point SpotHealSourceMap::map(int x, int y) const noexcept {
    double sx = x;
    double sy = y;
    if (mirror) {
        // Twice the signed distance to the line, measured along its normal, which must have unit
        // length. With normal (1, 0) through x = 10, pixel 7 gets t = 6 and lands on 13.
        const double t = 2.0 * ((point_x - x) * dir_x + (point_y - y) * dir_y);
        sx = x + t * dir_x;
        sy = y + t * dir_y;
    } else {
        sx = x + distance * dir_x;
        sy = y + distance * dir_y;
    }
    return Point{round_half_away(sx), round_half_away(sy)};
}

namespace {

struct Painted {
    int x = 0;
    int y = 0;
};

// Anything outside the rectangle counts as unpainted. The 64-bit arithmetic keeps the far edge
// from overflowing.
[[nodiscard]] bool painted_at(const unsigned char* mask, Rect rect, long long x, long long y) noexcept {
    if (x < rect.x || y < rect.y || x >= static_cast<long long>(rect.x) + rect.width ||
        y >= static_cast<long long>(rect.y) + rect.height) {
        return false;
    }
    const std::size_t index = static_cast<std::size_t>(y - rect.y) * static_cast<std::size_t>(rect.width) +
                              static_cast<std::size_t>(x - rect.x);
    return mask[index] != 0;
}

}  // namespace

SpotHealSourceMap spot_heal_source_map(const unsigned char* mask, Rect mask_rect, int width, int height, int margin,
                                       int alternative, const unsigned char* excluded, Rect excluded_rect) {
    if (width <= 0 || height <= 0 || mask == nullptr || mask_rect.empty()) {
        return {};
    }
    std::vector<Painted> painted;
    double sum_x = 0.0;
    double sum_y = 0.0;
    for (int y = 0; y < mask_rect.height; ++y) {
        const unsigned char* row = mask + static_cast<std::size_t>(y) * static_cast<std::size_t>(mask_rect.width);
        for (int x = 0; x < mask_rect.width; ++x) {
            if (row[x] != 0) {
                painted.push_back({mask_rect.x + x, mask_rect.y + y});
                sum_x += mask_rect.x + x;
                sum_y += mask_rect.y + y;
            }
        }
    }
    if (painted.empty()) {
        return {};
    }
    // The centroid may itself be unpainted, as with a ring-shaped stroke.
    const double cx = sum_x / static_cast<double>(painted.size());
    const double cy = sum_y / static_cast<double>(painted.size());

    // The nearest unpainted pixel (at a distance above 0) sets the first direction.
    double best = std::numeric_limits<double>::infinity();
    double gap_x = 0.0;
    double gap_y = 0.0;
    for (int y = 0; y < mask_rect.height; ++y) {
        const unsigned char* row = mask + static_cast<std::size_t>(y) * static_cast<std::size_t>(mask_rect.width);
        for (int x = 0; x < mask_rect.width; ++x) {
            if (row[x] != 0) {
                continue;
            }
            const double dx = mask_rect.x + x - cx;
            const double dy = mask_rect.y + y - cy;
            const double d2 = dx * dx + dy * dy;
            // A zero distance has no direction and would divide by zero below. Equal distances
            // keep the first pixel in row order.
            if (d2 > 0.0 && d2 < best) {
                best = d2;
                gap_x = dx;
                gap_y = dy;
            }
        }
    }
    // A mask painted over its whole rectangle offers no direction, so the result is the empty map.
    // Callers need to leave at least one unpainted pixel in the rectangle.
    if (!std::isfinite(best)) {
        return {};
    }
    const double length = std::sqrt(best);
    const double ux = gap_x / length;
    const double uy = gap_y / length;
    // Towards the nearest gap, away from it, then the two perpendiculars. The order matters,
    // because it is also the order in which alternatives are numbered.
    const double directions[4][2] = {{ux, uy}, {-ux, -uy}, {-uy, ux}, {uy, -ux}};

    const auto unusable = [&](const SpotHealSourceMap& candidate) {
        long long count = 0;
        for (const Painted& p : painted) {
            const SpotHealSourceMap::Point s = candidate.map(p.x, p.y);
            if (s.x < 0 || s.y < 0 || s.x >= width || s.y >= height || painted_at(mask, mask_rect, s.x, s.y) ||
                (excluded != nullptr && !excluded_rect.empty() && painted_at(excluded, excluded_rect, s.x, s.y))) {
                ++count;
            }
        }
        return count;
    };

    std::vector<SpotHealSourceMap> acceptable;
    SpotHealSourceMap fallback;
    // Starts at the maximum so that the first imperfect candidate always replaces the empty
    // fallback; later ones must be strictly better.
    long long fallback_count = std::numeric_limits<long long>::max();
    const auto score = [&](const SpotHealSourceMap& candidate) {
        const long long count = unusable(candidate);
        if (count == 0) {
            acceptable.push_back(candidate);
        } else if (count < fallback_count) {
            fallback_count = count;
            fallback = candidate;
        }
    };
    const long long march_limit = static_cast<long long>(mask_rect.width) + mask_rect.height;
    for (const auto& d : directions) {
        long long t = 0;
        // Walks in unit steps from the centre to the first unpainted pixel. The limit exceeds the
        // rectangle's diagonal and serves only as a bound on the loop.
        while (t < march_limit && painted_at(mask, mask_rect, std::llround(cx + d[0] * static_cast<double>(t)),
                                             std::llround(cy + d[1] * static_cast<double>(t)))) {
            ++t;
        }
        SpotHealSourceMap mirror;
        mirror.found = true;
        mirror.mirror = true;
        mirror.dir_x = d[0];
        mirror.dir_y = d[1];
        // Example along x: a stroke painted over 45..55 with centre 50 and margin 2 gives t = 6
        // and a line at 58, so pixel 55 reads from 61 and pixel 45 from 71.
        const double reach = static_cast<double>(t + margin);
        mirror.point_x = cx + d[0] * reach;
        mirror.point_y = cy + d[1] * reach;
        score(mirror);

        double extent = 0.0;
        for (const Painted& p : painted) {
            extent = std::max(extent, std::abs((p.x - cx) * d[0] + (p.y - cy) * d[1]));
        }
        SpotHealSourceMap shift;
        shift.found = true;
        shift.dir_x = d[0];
        shift.dir_y = d[1];
        // Twice the farthest reach from the centre clears the stroke even when it is lopsided. For
        // the same stroke the extent is 5 and the distance 13, so 45..55 reads from 58..68 and
        // pixels 56 and 57 form the margin.
        shift.distance = 2.0 * extent + margin + 1.0;
        score(shift);
    }
    if (acceptable.empty()) {
        acceptable.push_back(fallback);
    }
    const int n = static_cast<int>(acceptable.size());
    // The second modulo turns a negative remainder into a valid index: with 5 mappings, -1 becomes
    // 4. The list is never empty here, so n is at least 1.
    SpotHealSourceMap chosen = acceptable[static_cast<std::size_t>(((alternative % n) + n) % n)];
    chosen.alternatives = n;
    chosen.found = true;
    return chosen;
}

}  // namespace velmor
