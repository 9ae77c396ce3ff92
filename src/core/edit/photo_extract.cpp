/*
 * Cuts one photo out of a scan, straightens it, and can turn an image by quarter turns. Geometry
 * travels as eight doubles, the x and y of four corners running clockwise from the photo's own top
 * left, with y pointing down. photo_output_geometry picks the source corners and the output size;
 * extract_photo_region then either copies rows straight across or builds a homography from output
 * to source and samples through it. No state is kept between calls, and the resampling and turning
 * loops are split into row bands.
 */
#include "core/edit/photo_extract.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/edit/photo_components.h"
#include "core/process/parallel_rows.h"
#include "core/process/worker_threads.h"
#include "core/vector/homography.h"

namespace velmor {

namespace {

// Long side over short side, so no entry is below 1; snap_aspect_to_print_ratios flips portrait
// ratios before comparing.
constexpr std::array<double, 6> kPrintRatios{1.0, 1.25, 4.0 / 3.0, 1.4, 1.5, 16.0 / 9.0};
// Upper limit in pixels for each output side of a straightened photo, applied before the
// conversion to an integer.
constexpr int kLargestOutputSide = 30000;

// a and b are corner numbers from 0 to 3, not indexes into the eight doubles.
[[nodiscard]] double corner_distance(const CornerList& q, int a, int b) {
    return std::hypot(q[static_cast<std::size_t>(b) * 2] - q[static_cast<std::size_t>(a) * 2],
                      q[static_cast<std::size_t>(b) * 2 + 1] - q[static_cast<std::size_t>(a) * 2 + 1]);
}

// Holds an image point as (x, y, 1) in rectified_aspect_ratio, so that cross and dot products can
// express lines and collinearity.
struct Vec3 {
    double x, y, z;
};
[[nodiscard]] Vec3 cross3(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
[[nodiscard]] double dot3(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Integer samples round half up and are clamped to their type's range, so 254.5 becomes 255. Float
// samples pass through unclamped, which keeps values below 0 or above 1.
template <typename Sample>
[[nodiscard]] Sample stored(double v) {
    if constexpr (std::is_same_v<Sample, float>) {
        return static_cast<float>(v);
    } else {
        constexpr double top = std::is_same_v<Sample, std::uint8_t> ? 255.0 : 65535.0;
        return static_cast<Sample>(std::clamp(std::floor(v + 0.5), 0.0, top));
    }
}

// Fills output rows begin to end - 1 by bilinear sampling, with h mapping output positions to
// source positions. Depth and channel count come from the source alone, so the output must share
// its format, and Sample must match that depth.
template <typename Sample>
void sample_rows(const PixelBuffer& source, const Homography& h, PixelBuffer& output, int begin, int end) {
    const int channels = source.format().channel_count;
    const int sw = source.width();
    const int sh = source.height();
    const int ow = output.width();
    for (int y = begin; y < end; ++y) {
        auto* out = reinterpret_cast<Sample*>(output.row(y).data());
        for (int x = 0; x < ow; ++x) {
            // Pixel centres lie at half coordinates: 0.5 is added before mapping and taken off
            // after it. A mapped sx of 10.75 gives fx 10.25, so column 10 weighs 0.75 and column
            // 11 weighs 0.25.
            const auto [sx, sy] = apply_homography(h, x + 0.5, y + 0.5);
            const double fx = sx - 0.5;
            const double fy = sy - 0.5;
            const double x0 = std::floor(fx);
            const double y0 = std::floor(fy);
            const double tx = fx - x0;
            const double ty = fy - y0;
            // Clamped in doubles first: a far-off tap must not overflow an int.
            const auto clamp_to = [](double v, int size) {
                return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(size - 1)));
            };
            // Each tap is clamped on its own, so positions outside the scan repeat its edge pixels
            // instead of reading out of bounds.
            const int xa = clamp_to(x0, sw);
            const int xb = clamp_to(x0 + 1, sw);
            const int ya = clamp_to(y0, sh);
            const int yb = clamp_to(y0 + 1, sh);
            const auto* pa = reinterpret_cast<const Sample*>(source.pixel(xa, ya));
            const auto* pb = reinterpret_cast<const Sample*>(source.pixel(xb, ya));
            const auto* pc = reinterpret_cast<const Sample*>(source.pixel(xa, yb));
            const auto* pd = reinterpret_cast<const Sample*>(source.pixel(xb, yb));
            const double wa = (1 - tx) * (1 - ty);
            const double wb = tx * (1 - ty);
            const double wc = (1 - tx) * ty;
            const double wd = tx * ty;
            Sample* o = out + static_cast<std::size_t>(x) * static_cast<std::size_t>(channels);
            for (int c = 0; c < channels; ++c) {
                const double v = static_cast<double>(pa[c]) * wa + static_cast<double>(pb[c]) * wb +
                                 static_cast<double>(pc[c]) * wc + static_cast<double>(pd[c]) * wd;
                o[c] = stored<Sample>(v);
            }
        }
    }
}

}  // namespace

// Exact comparison with no tolerance: angles of 0 and 360 degrees count as different although they
// describe the same box.
bool operator==(const OrientedBox& a, const OrientedBox& b) {
    return a.cx == b.cx && a.cy == b.cy && a.w == b.w && a.h == b.h && a.angle == b.angle;
}

// Half the width runs along (cos, sin) and half the height along (-sin, cos). With y down, a
// positive angle turns clockwise on screen: a 4 by 2 box at the origin turned by 90 degrees has
// its first corner at (1, -2).
CornerList oriented_box_corners(const OrientedBox& box) {
    const double theta = box.angle * std::numbers::pi / 180.0;
    const double ux = std::cos(theta);
    const double uy = std::sin(theta);
    const double ax = box.w / 2 * ux;
    const double ay = box.w / 2 * uy;
    const double bx = box.h / 2 * -uy;
    const double by = box.h / 2 * ux;
    return {box.cx - ax - bx, box.cy - ay - by, box.cx + ax - bx, box.cy + ay - by,
            box.cx + ax + bx, box.cy + ay + by, box.cx - ax + bx, box.cy - ay + by};
}

// For a true rectangle this undoes oriented_box_corners, up to whole turns of the angle. Other
// quadrilaterals get the mean corner as centre and the mean of opposite sides as width and height.
OrientedBox oriented_box_from_quad(const CornerList& q) {
    OrientedBox box;
    box.cx = (q[0] + q[2] + q[4] + q[6]) / 4;
    box.cy = (q[1] + q[3] + q[5] + q[7]) / 4;
    box.w = (corner_distance(q, 0, 1) + corner_distance(q, 3, 2)) / 2;
    box.h = (corner_distance(q, 1, 2) + corner_distance(q, 0, 3)) / 2;
    // The top and bottom edges are added as vectors, not averaged as angles, so directions near
    // 180 and -180 degrees don't cancel to 0. When the sum vanishes, the angle is set to 0.
    const double dx = (q[2] - q[0]) + (q[4] - q[6]);
    const double dy = (q[3] - q[1]) + (q[5] - q[7]);
    box.angle = dx == 0.0 && dy == 0.0 ? 0.0 : std::atan2(dy, dx) * 180.0 / std::numbers::pi;
    return box;
}

// Rounds outwards so the whole box is covered: x from 1.2 to 3.5 gives x = 1 and width 3. The
// result isn't cut to the image and may start below zero.
Rect oriented_box_bounds(const OrientedBox& box) {
    const CornerList c = oriented_box_corners(box);
    const double min_x = std::min({c[0], c[2], c[4], c[6]});
    const double max_x = std::max({c[0], c[2], c[4], c[6]});
    const double min_y = std::min({c[1], c[3], c[5], c[7]});
    const double max_y = std::max({c[1], c[3], c[5], c[7]});
    Rect rect;
    rect.x = static_cast<int>(std::floor(min_x));
    rect.y = static_cast<int>(std::floor(min_y));
    rect.width = static_cast<int>(std::ceil(max_x)) - rect.x;
    rect.height = static_cast<int>(std::ceil(max_y)) - rect.y;
    return rect;
}

// The extremes of a rectangle lie at its corners, so testing those four points is enough. A corner
// exactly on the margin counts as touching, and so does one outside the image.
bool oriented_box_touches_edge(const OrientedBox& box, int image_width, int image_height, double margin) {
    const CornerList c = oriented_box_corners(box);
    for (std::size_t i = 0; i < 4; ++i) {
        const double x = c[i * 2];
        const double y = c[i * 2 + 1];
        if (x <= margin || y <= margin || x >= image_width - margin || y >= image_height - margin) {
            return true;
        }
    }
    return false;
}

CornerList corner_list(const std::array<PhotoPoint, 4>& points) {
    return {points[0].x, points[0].y, points[1].x, points[1].y, points[2].x, points[2].y, points[3].x, points[3].y};
}

// Estimates the true width over height of a flat rectangle seen in perspective, assuming the
// optical centre is the image centre and pixels are square. Returns nothing when the corners don't
// determine a usable answer.
std::optional<double> rectified_aspect_ratio(const CornerList& quad, double image_width, double image_height) {
    // Dividing by the longer side keeps coordinates small, so the fixed thresholds below act alike
    // at any image size.
    const double s = std::max(image_width, image_height);
    if (!(s > 0)) {
        return std::nullopt;
    }
    const auto at = [&](int i) {
        return Vec3{(quad[static_cast<std::size_t>(i) * 2] - image_width / 2) / s,
                    (quad[static_cast<std::size_t>(i) * 2 + 1] - image_height / 2) / s, 1.0};
    };
    const Vec3 m1 = at(0);
    const Vec3 m2 = at(1);
    // The order changes here: m3 is the bottom left corner and m4 the bottom right, so m2 and m3
    // are both neighbours of m1.
    const Vec3 m3 = at(3);
    const Vec3 m4 = at(2);
    const double d2 = dot3(cross3(m2, m4), m3);
    const double d3 = dot3(cross3(m3, m4), m2);
    // Both products approach zero when corners 1, 2 and 3 lie nearly on one line, and both are
    // divisors just below.
    if (std::abs(d2) < 1e-12 || std::abs(d3) < 1e-12) {
        return std::nullopt;
    }
    // k2 and k3 are the depths of m2 and m3 relative to m1. A parallelogram gives exactly 1 for
    // both, so g2 and g3 become the plain width and height edges.
    const double k2 = dot3(cross3(m1, m4), m3) / d2;
    const double k3 = dot3(cross3(m1, m4), m2) / d3;
    const Vec3 g2{k2 * m2.x - m1.x, k2 * m2.y - m1.y, k2 - 1};
    const Vec3 g3{k3 * m3.x - m1.x, k3 * m3.y - m1.y, k3 - 1};
    const bool flat2 = std::abs(k2 - 1) < 0.01;
    const bool flat3 = std::abs(k3 - 1) < 0.01;
    double r2 = 0.0;
    // With no measurable convergence the focal length can't be found, but it isn't needed either:
    // the ratio is that of the edge lengths. If just one direction is flat, the division for f2
    // would be unstable, so there is no estimate.
    if (flat2 && flat3) {
        const double d = g3.x * g3.x + g3.y * g3.y;
        if (d < 1e-12) {
            return std::nullopt;
        }
        r2 = (g2.x * g2.x + g2.y * g2.y) / d;
    } else if (flat2 != flat3) {
        return std::nullopt;
    } else {
        // The squared focal length that makes the two edges perpendicular in space. A value that
        // isn't positive means no real camera fits these corners.
        const double f2 = -(g2.x * g3.x + g2.y * g3.y) / ((k2 - 1) * (k3 - 1));
        if (!(f2 > 0) || !std::isfinite(f2)) {
            return std::nullopt;
        }
        const double d = g3.x * g3.x + g3.y * g3.y + f2 * (k3 - 1) * (k3 - 1);
        if (d < 1e-12) {
            return std::nullopt;
        }
        r2 = (g2.x * g2.x + g2.y * g2.y + f2 * (k2 - 1) * (k2 - 1)) / d;
    }
    if (!(r2 > 0) || !std::isfinite(r2)) {
        return std::nullopt;
    }
    return std::clamp(std::sqrt(r2), 0.05, 20.0);
}

// Replaces a ratio within 3 percent of a listed print ratio by that ratio and leaves others as
// they are. Portrait input is inverted and back: 0.68 becomes about 1.47, snaps to 1.5 and returns
// as about 0.667.
double snap_aspect_to_print_ratios(double ratio) {
    if (!(ratio > 0) || !std::isfinite(ratio)) {
        return ratio;
    }
    const double e = ratio >= 1 ? ratio : 1 / ratio;
    double best = e;
    bool found = false;
    for (const double p : kPrintRatios) {
        // Tolerances overlap, so the nearest entry wins: 1.36 is within reach of both 4/3 and 1.4
        // and takes 4/3. The found flag is needed because best starts at e itself, a distance of
        // zero that no entry could beat.
        if (std::abs(e - p) / p <= 0.03 && (!found || std::abs(e - p) < std::abs(e - best))) {
            best = p;
            found = true;
        }
    }
    return ratio >= 1 ? best : 1 / best;
}

// Decides which four source corners are read and how large the result is. Only bounds mode can
// return a zero size, which callers must check; the other modes give at least 1 by 1.
PhotoOutputGeometry photo_output_geometry(const PhotoRegion& region, PhotoExtractMode mode, double image_width,
                                          double image_height) {
    PhotoOutputGeometry g;
    if (mode == PhotoExtractMode::bounds) {
        const Rect image{0, 0, static_cast<int>(image_width), static_cast<int>(image_height)};
        const Rect r = intersect_rect(region.bounds, image);
        g.width = std::max(r.width, 0);
        g.height = std::max(r.height, 0);
        const double x = r.x;
        const double y = r.y;
        const double right = x + r.width;
        const double bottom = y + r.height;
        g.source_quad = {x, y, right, y, right, bottom, x, bottom};
        return g;
    }
    // A quadrilateral dragged into a crossed or folded shape would rectify into
    // a folded picture; the rectangle stands in for it.
    const bool use_quad = mode == PhotoExtractMode::perspective && region.has_quad &&
                          photo_detection::quad_is_convex(corner_list(region.quad));
    // Perspective mode without a usable quadrilateral falls back to the rectangle's corners but
    // still goes through the ratio steps below.
    const CornerList q = corner_list(use_quad ? region.quad : region.corners);
    g.source_quad = q;
    double w = (corner_distance(q, 0, 1) + corner_distance(q, 3, 2)) / 2;
    double h = (corner_distance(q, 1, 2) + corner_distance(q, 0, 3)) / 2;
    if (mode == PhotoExtractMode::perspective && h > 0) {
        double a = w / h;
        const std::optional<double> d = rectified_aspect_ratio(q, image_width, image_height);
        // The perspective estimate is trusted only within a factor of 1.5 of the measured ratio:
        // for 1.2 it must lie between 0.8 and 1.8. Otherwise the measured ratio stays.
        if (d && a > 0 && a / 1.5 <= *d && *d <= 1.5 * a) {
            a = *d;
        }
        if (a > 0 && std::isfinite(a)) {
            a = snap_aspect_to_print_ratios(a);
        }
        if (a > 0 && std::isfinite(a)) {
            // Reaches the ratio by enlarging one side, never shrinking either, so no resolution is
            // lost. With 600 by 410 and a = 1.5, w / a is 400, h stays 410 and w grows to 615.
            h = std::max(w / a, h);
            w = a * h;
        }
    }
    // NaN becomes 1 and the clamp comes before the cast, since converting an out-of-range double
    // to an integer is undefined.
    const auto side = [](double v) {
        const double rounded = std::floor(v + 0.5);
        return static_cast<std::int32_t>(std::clamp(std::isnan(rounded) ? 1.0 : rounded, 1.0,
                                                    static_cast<double>(kLargestOutputSide)));
    };
    g.width = side(w);
    g.height = side(h);
    return g;
}

namespace photo_detection {

// The homography maps output to source. Bands write separate output rows and only read the source,
// so they need no locking; the output must already have its final size and the source's format.
void sample_quad(const PixelBuffer& source, const Homography& homography, PixelBuffer& output,
                 int max_bands) {
    (void)output.data();  // private storage before the bands write rows
    parallel_for_row_bands(output.height(), max_bands, 16, [&](int begin, int end) {
        switch (source.format().depth) {
        case BitDepth::u8:
            sample_rows<std::uint8_t>(source, homography, output, begin, end);
            break;
        case BitDepth::u16:
            sample_rows<std::uint16_t>(source, homography, output, begin, end);
            break;
        case BitDepth::f32:
            sample_rows<float>(source, homography, output, begin, end);
            break;
        }
    });
}

}  // namespace photo_detection

// Returns the photo in the scan's format, or an empty rgb8 buffer when the scan is empty, the
// region misses it, or no homography exists. Callers should test for empty before relying on the
// format.
PixelBuffer extract_photo_region(const PixelBuffer& scan, const PhotoRegion& region, PhotoExtractMode mode) {
    if (scan.empty()) {
        return PixelBuffer(0, 0, PixelFormat::rgb8());
    }
    const PhotoOutputGeometry g = photo_output_geometry(region, mode, scan.width(), scan.height());
    if (g.width <= 0 || g.height <= 0) {
        return PixelBuffer(0, 0, PixelFormat::rgb8());
    }
    if (mode != PhotoExtractMode::bounds) {
        // Wholly off the scan there is nothing of the photo to repeat.
        const Rect around = enclosing_photo_rect({PhotoPoint{g.source_quad[0], g.source_quad[1]},
                                                  PhotoPoint{g.source_quad[2], g.source_quad[3]},
                                                  PhotoPoint{g.source_quad[4], g.source_quad[5]},
                                                  PhotoPoint{g.source_quad[6], g.source_quad[7]}});
        if (intersect_rect(around, Rect{0, 0, scan.width(), scan.height()}).empty()) {
            return PixelBuffer(0, 0, PixelFormat::rgb8());
        }
    }
    PixelBuffer output(g.width, g.height, scan.format());
    // When the corners form an upright rectangle on whole pixels, within 0.005, inside the scan
    // and exactly the output size, rows are copied unchanged. A perspective size altered by ratio
    // snapping fails the size test and is resampled.
    CornerList rounded{};
    bool whole = true;
    for (std::size_t i = 0; i < 8; ++i) {
        rounded[i] = std::floor(g.source_quad[i] + 0.5);
        whole = whole && std::abs(g.source_quad[i] - rounded[i]) <= 0.005;
    }
    if (whole && rounded[2] == rounded[4] && rounded[1] == rounded[3] && rounded[6] == rounded[0] &&
        rounded[5] == rounded[7] && rounded[4] - rounded[0] == g.width && rounded[5] - rounded[1] == g.height &&
        rounded[0] >= 0 && rounded[1] >= 0 && rounded[4] <= scan.width() && rounded[5] <= scan.height()) {
        const int x0 = static_cast<int>(rounded[0]);
        const int y0 = static_cast<int>(rounded[1]);
        const std::size_t offset = static_cast<std::size_t>(x0) * bytes_per_pixel(scan.format());
        const std::size_t length = output.stride_bytes();
        for (int r = 0; r < g.height; ++r) {
            std::memcpy(output.row(r).data(), scan.row(y0 + r).data() + offset, length);
        }
        return output;
    }
    // Built from the output rectangle to the source quadrilateral, the direction sampling needs:
    // each output pixel looks up its source, so no holes appear.
    const std::optional<Homography> h =
        homography_from_rect_to_quad(0.0, 0.0, g.width, g.height, g.source_quad);
    if (!h) {
        return PixelBuffer(0, 0, PixelFormat::rgb8());
    }
    photo_detection::sample_quad(scan, *h, output, max_blocking_fanout_workers(hardware_worker_threads()));
    return output;
}

// Turns clockwise for positive counts. The mask reduces any count to 0 to 3, so 5 acts as 1 and -1
// as 3, a single turn anticlockwise.
PixelBuffer rotated_quarter_turns(const PixelBuffer& image, int turns) {
    const int t = turns & 3;
    if (t == 0 || image.empty()) {
        return image;
    }
    const int w = image.width();
    const int h = image.height();
    PixelBuffer out(t % 2 == 1 ? h : w, t % 2 == 1 ? w : h, image.format());
    const std::size_t pixel = bytes_per_pixel(image.format());
    std::uint8_t* destination = out.data().data();  // private before the bands write
    const std::size_t out_stride = out.stride_bytes();
    // Bands split the source rows, not the output rows. This is still free of collisions because
    // each source pixel has its own destination.
    parallel_for_row_bands(h, max_blocking_fanout_workers(hardware_worker_threads()), 32, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const std::uint8_t* row = image.row(y).data();
            for (int x = 0; x < w; ++x) {
                int dx = 0;
                int dy = 0;
                // For one turn, source row y becomes output column h - 1 - y. In a 3 by 2 image
                // the top right pixel (2, 0) moves to (1, 2), the bottom right of the 2 by 3
                // result.
                if (t == 1) {
                    dx = h - 1 - y;
                    dy = x;
                } else if (t == 2) {
                    dx = w - 1 - x;
                    dy = h - 1 - y;
                } else {
                    dx = y;
                    dy = w - 1 - x;
                }
                const std::size_t at = static_cast<std::size_t>(dy) * out_stride + static_cast<std::size_t>(dx) * pixel;
                std::memcpy(destination + at, row + static_cast<std::size_t>(x) * pixel, pixel);
            }
        }
    });
    return out;
}

}  // namespace velmor
