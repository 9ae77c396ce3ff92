/*
 * Prepares an image for a text detection model and turns the model's score map into oriented text
 * boxes. detector_input() shrinks the image if needed, pads it with white and writes normalised
 * colour planes. detected_text() flood-fills the map into connected regions, fits the smallest
 * rotated rectangle around each, and grows it into two quads in the caller's coordinates. The
 * rectangle comes from a convex hull of each region's row ends. The two entry points share no
 * state, and both reject unusable sizes by throwing std::invalid_argument.
 */
#include "ocr/text_detection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "core/process/parallel_rows.h"
#include "ocr/bands.h"

namespace velmor::ocr {

namespace {

// Indexed by plane number. Plane 0 is filled from the first byte of a bgra8 pixel, so the first
// entry applies to blue.
constexpr float kMean[3] = {0.485F, 0.456F, 0.406F};
constexpr float kDeviation[3] = {0.229F, 0.224F, 0.225F};

struct IntPoint {
    int x = 0;
    int y = 0;
};

// Rounds up to a multiple of 32: 1 gives 32, 64 stays 64 and 65 gives 96.
[[nodiscard]] int padded(int side) { return (side + 31) / 32 * 32; }

[[nodiscard]] float normalised(unsigned char byte, int plane) {
    return (static_cast<float>(byte) / 255.0F - kMean[plane]) / kDeviation[plane];
}

// Cross product of a to b and a to p. Zero means the three points are collinear; the sign tells on
// which side of the line p lies. The products are 64-bit so that large coordinates do not
// overflow.
[[nodiscard]] std::int64_t turn(const IntPoint& a, const IntPoint& b, const IntPoint& p) {
    return static_cast<std::int64_t>(b.x - a.x) * (p.y - a.y) - static_cast<std::int64_t>(b.y - a.y) * (p.x - a.x);
}

// Monotone chain; collinear points are dropped.
[[nodiscard]] std::vector<IntPoint> convex_hull(std::vector<IntPoint> points) {
    std::sort(points.begin(), points.end(),
              [](const IntPoint& a, const IntPoint& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    // One or two points already form their own hull, and the chain code below relies on having
    // more.
    if (points.size() < 3) {
        return points;
    }
    std::vector<IntPoint> hull;
    hull.reserve(points.size() * 2);
    for (const IntPoint& p : points) {
        while (hull.size() >= 2 && turn(hull[hull.size() - 2], hull.back(), p) <= 0) {
            hull.pop_back();
        }
        hull.push_back(p);
    }
    // Smallest size at which the second chain may pop, so that the finished first chain stays
    // intact.
    const std::size_t lower = hull.size() + 1;
    for (auto it = points.rbegin() + 1; it != points.rend(); ++it) {
        while (hull.size() >= lower && turn(hull[hull.size() - 2], hull.back(), *it) <= 0) {
            hull.pop_back();
        }
        hull.push_back(*it);
    }
    // The second chain ends on the starting point, which is already at the front. For points all
    // on one line, this leaves just the two ends.
    hull.pop_back();
    return hull;
}

struct Rectangle {
    double ux = 1.0;
    double uy = 0.0;
    double along = 0.0;   // extent along u
    double across = 0.0;  // extent across u
    double cx = 0.0;
    double cy = 0.0;
};

// Relies on the smallest enclosing rectangle having a side along some hull edge, so trying each
// edge direction is enough. A single point gives zero extents and the default horizontal axis. A
// two-point hull gives a rectangle with no thickness.
[[nodiscard]] Rectangle minimum_area_rectangle(const std::vector<IntPoint>& hull) {
    Rectangle best;
    if (hull.size() == 1) {
        best.cx = hull[0].x;
        best.cy = hull[0].y;
        return best;
    }
    double best_area = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const IntPoint& a = hull[i];
        const IntPoint& b = hull[(i + 1) % hull.size()];
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double length = std::hypot(dx, dy);
        if (length == 0.0) {
            continue;
        }
        const double ux = dx / length;
        const double uy = dy / length;
        double min_a = std::numeric_limits<double>::infinity();
        double max_a = -min_a;
        double min_b = min_a;
        double max_b = -min_a;
        for (const IntPoint& p : hull) {
            // Coordinates of the point in a frame turned to the edge: pa runs along it, pb at
            // right angles to it.
            const double pa = p.x * ux + p.y * uy;
            const double pb = -p.x * uy + p.y * ux;
            min_a = std::min(min_a, pa);
            max_a = std::max(max_a, pa);
            min_b = std::min(min_b, pb);
            max_b = std::max(max_b, pb);
        }
        const double area = (max_a - min_a) * (max_b - min_b);
        if (area < best_area) {
            best_area = area;
            const double mid_a = (min_a + max_a) / 2.0;
            const double mid_b = (min_b + max_b) / 2.0;
            // The centre is found in the turned frame and rotated back to x and y.
            best = Rectangle{ux, uy, max_a - min_a, max_b - min_b, mid_a * ux - mid_b * uy, mid_a * uy + mid_b * ux};
        }
    }
    return best;
}

// Lists the corners from the text's top-left for reading direction v. With v = (1, 0), w is (0,
// -1), which is up on screen: centre (10, 5), length 8 and thickness 4 put the first corner at (6,
// 3). Scaling comes last and per axis, so unequal scales can skew the rectangle.
[[nodiscard]] Quad corners(double cx, double cy, double vx, double vy, double length, double thickness, double scale_x,
                           double scale_y) {
    const double wx = vy;
    const double wy = -vx;
    const double hl = length / 2.0;
    const double ht = thickness / 2.0;
    const auto point = [&](double along, double up) {
        return Point{(cx + along * vx + up * wx) * scale_x, (cy + along * vy + up * wy) * scale_y};
    };
    return {point(-hl, ht), point(hl, ht), point(hl, -ht), point(-hl, -ht)};
}

}  // namespace

DetectorInput detector_input(const ImageView& image, int max_side) {
    if (image.data == nullptr || image.width <= 0 || image.height <= 0 || max_side < 32) {
        throw std::invalid_argument("text recognition was given an empty or badly sized image");
    }
    DetectorInput input;
    input.width = image.width;
    input.height = image.height;
    const int longest = std::max(image.width, image.height);
    if (longest > max_side) {
        const auto scale = [&](int side) {
            const auto m = static_cast<std::uint64_t>(longest);
            // Rounds to nearest in 64-bit arithmetic. With max_side 960, a 4000 by 3000 image
            // becomes 960 by (3000 * 960 + 2000) / 4000 = 720. A very thin side is kept at 1 pixel
            // or more.
            return std::max(1, static_cast<int>((static_cast<std::uint64_t>(side) * max_side + m / 2) / m));
        };
        input.width = scale(image.width);
        input.height = scale(image.height);
    }
    input.padded_width = padded(input.width);
    input.padded_height = padded(input.height);
    const BgraImage scaled = scaled_rows_bgra(image, input.width, input.height, 0, input.height);
    const std::size_t plane = static_cast<std::size_t>(input.padded_width) * input.padded_height;
    input.values.resize(plane * 3);
    for (int p = 0; p < 3; ++p) {
        // Fills everything with normalised white first; the image then overwrites the top-left
        // part, leaving white only in the padding on the right and bottom. In the example above,
        // height 720 is padded to 736.
        std::fill_n(input.values.begin() + static_cast<std::ptrdiff_t>(plane * p), plane, normalised(255, p));
    }
    parallel_for_row_bands(input.height, 64, std::max(1, 65536 / input.width), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const unsigned char* row = scaled.pixels.data() + static_cast<std::size_t>(y) * input.width * 4;
            // Each row writes only its own stretch of the three planes, so bands can run in
            // parallel without locking.
            float* out = input.values.data() + static_cast<std::size_t>(y) * input.padded_width;
            for (int x = 0; x < input.width; ++x) {
                for (int p = 0; p < 3; ++p) {
                    out[plane * p + x] = normalised(row[x * 4 + p], p);
                }
            }
        }
    });
    return input;
}

std::vector<DetectedText> detected_text(std::span<const float> map, int width, int height, double scale_x,
                                        double scale_y, const TextDetectSettings& settings) {
    if (width <= 0 || height <= 0 || map.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        throw std::invalid_argument("text recognition: the detector's output has an unexpected size");
    }
    std::vector<DetectedText> found;
    // Marks pixels when they are pushed, not when popped, so none enters the stack twice. Rejected
    // regions stay marked and are not tried again.
    std::vector<unsigned char> visited(map.size(), 0);
    std::vector<std::size_t> stack;
    std::vector<int> row_min;
    std::vector<int> row_max;
    const auto text = [&](std::size_t index) { return map[index] > settings.threshold; };
    for (int sy = 0; sy < height; ++sy) {
        for (int sx = 0; sx < width; ++sx) {
            // The limit counts accepted regions. Once it is reached, the rest of the map is
            // ignored, so regions that start higher up are kept first.
            if (found.size() >= settings.max_candidates) {
                return found;
            }
            const std::size_t seed = static_cast<std::size_t>(sy) * width + sx;
            if (visited[seed] != 0 || !text(seed)) {
                continue;
            }
            visited[seed] = 1;
            stack.assign(1, seed);
            row_min.clear();
            row_max.clear();
            double sum = 0.0;
            std::size_t count = 0;
            while (!stack.empty()) {
                const std::size_t index = stack.back();
                stack.pop_back();
                sum += static_cast<double>(map[index]);
                ++count;
                const int x = static_cast<int>(index % width);
                const int y = static_cast<int>(index / width);
                // The scan goes row by row, so a new region's seed lies in its topmost row. This
                // keeps the row offset from going negative and lets the neighbour search stop at
                // sy.
                const auto row = static_cast<std::size_t>(y - sy);
                if (row >= row_min.size()) {
                    row_min.resize(row + 1, std::numeric_limits<int>::max());
                    row_max.resize(row + 1, std::numeric_limits<int>::min());
                }
                row_min[row] = std::min(row_min[row], x);
                row_max[row] = std::max(row_max[row], x);
                // Diagonal neighbours count as connected, so strokes touching only at a corner
                // join one region.
                for (int ny = std::max(sy, y - 1); ny <= std::min(height - 1, y + 1); ++ny) {
                    for (int nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx) {
                        const std::size_t next = static_cast<std::size_t>(ny) * width + nx;
                        if (visited[next] == 0 && text(next)) {
                            visited[next] = 1;
                            stack.push_back(next);
                        }
                    }
                }
            }
            const double mean = sum / static_cast<double>(count);
            if (count < 9 || mean < settings.box_threshold) {
                continue;
            }
            std::vector<IntPoint> outline;
            for (std::size_t row = 0; row < row_min.size(); ++row) {
                if (row_min[row] > row_max[row]) {
                    continue;
                }
                const int y = sy + static_cast<int>(row);
                // Only the two ends of a row can be hull corners, so the pixels between them are
                // left out. A row one pixel wide adds a single point.
                outline.push_back({row_min[row], y});
                if (row_max[row] != row_min[row]) {
                    outline.push_back({row_max[row], y});
                }
            }
            Rectangle r = minimum_area_rectangle(convex_hull(std::move(outline)));
            // Extents run between pixel positions, so a run from x = 3 to x = 12 measures 9 but
            // covers 10 pixels. The half-pixel shift below likewise moves its centre from 7.5 to
            // 8.
            const double la = r.along + 1.0;
            const double lb = r.across + 1.0;
            r.cx += 0.5;
            r.cy += 0.5;
            if (std::min(la, lb) < settings.min_size) {
                continue;
            }
            // Growth per side is area times ratio over perimeter. A 40 by 10 region with a ratio
            // of 1.5 gives 600 / 100 = 6, so the crop quad becomes 52 by 22.
            const double d = la * lb * settings.unclip_ratio / (2.0 * (la + lb));
            const double p = std::min(la, lb) * settings.padding_ratio;
            double vx = r.ux;
            double vy = r.uy;
            double along = la;
            double across = lb;
            // Picks the rectangle axis nearer to horizontal as the reading direction. For u = (0,
            // 1) with extents 40 and 10, the axis becomes horizontal and the extents swap to 10
            // and 40, so a tall column keeps its shape.
            if (std::fabs(r.uy) > std::fabs(r.ux)) {
                vx = -r.uy;
                vy = r.ux;
                std::swap(along, across);
            }
            // Points the direction rightwards, so the first quad corner is the left end of the top
            // edge and the crop is not upside down.
            if (vx < 0.0 || (vx == 0.0 && vy < 0.0)) {
                vx = -vx;
                vy = -vy;
            }
            DetectedText entry;
            entry.crop_quad = corners(r.cx, r.cy, vx, vy, along + 2 * d, across + 2 * d, scale_x, scale_y);
            entry.line_quad = corners(r.cx, r.cy, vx, vy, along + 2 * p, across + 2 * p, scale_x, scale_y);
            // Measured on the scaled quad, because unequal scales change the slope: a 45 degree
            // edge with scales 2 and 1 ends up at about 26.6 degrees.
            entry.angle =
                std::atan2(entry.crop_quad[1].y - entry.crop_quad[0].y, entry.crop_quad[1].x - entry.crop_quad[0].x) *
                180.0 / std::numbers::pi;
            entry.score = mean;
            found.push_back(entry);
        }
    }
    return found;
}

}  // namespace velmor::ocr
