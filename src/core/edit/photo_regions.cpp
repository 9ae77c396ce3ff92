#include "core/edit/photo_regions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "core/edit/document_flip.h"

namespace velmor {

namespace {

[[nodiscard]] double distance(PhotoPoint a, PhotoPoint b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Bilinear sample of an 8-bit buffer at a pixel-centre position; outside the
// image transparent (or zero) samples take part.
void sample(const PixelBuffer& image, double x, double y, std::uint8_t* out, std::size_t channels) {
    const double fx = x - 0.5;
    const double fy = y - 0.5;
    const int x0 = static_cast<int>(std::floor(fx));
    const int y0 = static_cast<int>(std::floor(fy));
    const double tx = fx - x0;
    const double ty = fy - y0;
    double sum[8] = {};
    const auto add = [&](int px, int py, double weight) {
        if (weight <= 0.0 || px < 0 || py < 0 || px >= image.width() || py >= image.height()) {
            return;
        }
        const std::uint8_t* pixel = image.pixel(px, py);
        for (std::size_t c = 0; c < channels; ++c) {
            sum[c] += pixel[c] * weight;
        }
    };
    add(x0, y0, (1 - tx) * (1 - ty));
    add(x0 + 1, y0, tx * (1 - ty));
    add(x0, y0 + 1, (1 - tx) * ty);
    add(x0 + 1, y0 + 1, tx * ty);
    for (std::size_t c = 0; c < channels; ++c) {
        out[c] = static_cast<std::uint8_t>(std::clamp(std::lround(sum[c]), 0L, 255L));
    }
}

// The projective map of the unit square onto the quadrilateral (Heckbert's
// square-to-quad), evaluated at (u, v).
struct SquareToQuad {
    double a, b, c, d, e, f, g, h;

    explicit SquareToQuad(const std::array<PhotoPoint, 4>& q) {
        const double sx = q[0].x - q[1].x + q[2].x - q[3].x;
        const double sy = q[0].y - q[1].y + q[2].y - q[3].y;
        if (std::abs(sx) < 1e-12 && std::abs(sy) < 1e-12) {
            a = q[1].x - q[0].x;
            b = q[2].x - q[1].x;
            c = q[0].x;
            d = q[1].y - q[0].y;
            e = q[2].y - q[1].y;
            f = q[0].y;
            g = 0.0;
            h = 0.0;
            return;
        }
        const double dx1 = q[1].x - q[2].x;
        const double dx2 = q[3].x - q[2].x;
        const double dy1 = q[1].y - q[2].y;
        const double dy2 = q[3].y - q[2].y;
        const double denominator = dx1 * dy2 - dx2 * dy1;
        g = (sx * dy2 - dx2 * sy) / denominator;
        h = (dx1 * sy - sx * dy1) / denominator;
        a = q[1].x - q[0].x + g * q[1].x;
        b = q[3].x - q[0].x + h * q[3].x;
        c = q[0].x;
        d = q[1].y - q[0].y + g * q[1].y;
        e = q[3].y - q[0].y + h * q[3].y;
        f = q[0].y;
    }

    [[nodiscard]] PhotoPoint at(double u, double v) const {
        const double w = g * u + h * v + 1.0;
        return {(a * u + b * v + c) / w, (d * u + e * v + f) / w};
    }
};

[[nodiscard]] bool convex_quad(const std::array<PhotoPoint, 4>& q) {
    double sign = 0.0;
    for (int i = 0; i < 4; ++i) {
        const PhotoPoint a = q[i];
        const PhotoPoint b = q[(i + 1) % 4];
        const PhotoPoint c = q[(i + 2) % 4];
        const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        if (std::abs(cross) < 1e-9 || (sign != 0.0 && (cross > 0) != (sign > 0))) {
            return false;
        }
        sign = cross;
    }
    return true;
}

// The quadrilateral rectified into a width x height buffer.
[[nodiscard]] PixelBuffer rectify(const PixelBuffer& image, const std::array<PhotoPoint, 4>& quad, int width,
                                  int height) {
    const std::size_t channels = static_cast<std::size_t>(image.format().channel_count);
    if (image.format().depth != BitDepth::u8 || channels > 8) {
        throw std::invalid_argument("Photos can be straightened only in 8-bit images");
    }
    PixelBuffer out(width, height, image.format());
    const SquareToQuad map(quad);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const PhotoPoint source = map.at((x + 0.5) / width, (y + 0.5) / height);
            sample(image, source.x, source.y, out.pixel(x, y), channels);
        }
    }
    return out;
}

[[nodiscard]] int whole_length(double length) { return std::max(1, static_cast<int>(std::lround(length))); }

}  // namespace

std::vector<PhotoRegion> detect_photo_regions(const PixelBuffer& /*image*/, const PhotoDetectOptions& /*options*/,
                                              const std::function<bool()>& /*cancelled*/) {
    return {};
}

void order_photo_regions_reading_order(std::vector<PhotoRegion>& regions) {
    std::stable_sort(regions.begin(), regions.end(),
                     [](const PhotoRegion& a, const PhotoRegion& b) { return a.bounds.y < b.bounds.y; });
    std::vector<PhotoRegion> ordered;
    ordered.reserve(regions.size());
    std::size_t row_start = 0;
    while (row_start < regions.size()) {
        const Rect first = regions[row_start].bounds;
        std::size_t row_end = row_start + 1;
        while (row_end < regions.size()) {
            const double centre = regions[row_end].bounds.y + regions[row_end].bounds.height / 2.0;
            if (centre > first.y + first.height) {
                break;
            }
            ++row_end;
        }
        std::stable_sort(regions.begin() + static_cast<std::ptrdiff_t>(row_start),
                         regions.begin() + static_cast<std::ptrdiff_t>(row_end),
                         [](const PhotoRegion& a, const PhotoRegion& b) { return a.bounds.x < b.bounds.x; });
        for (std::size_t i = row_start; i < row_end; ++i) {
            ordered.push_back(std::move(regions[i]));
        }
        row_start = row_end;
    }
    regions = std::move(ordered);
}

PixelBuffer extract_photo_region(const PixelBuffer& image, const PhotoRegion& region, PhotoExtractMode mode) {
    if (mode == PhotoExtractMode::bounds) {
        const int left = std::max(0, region.bounds.x);
        const int top = std::max(0, region.bounds.y);
        const int right = std::min(image.width(), region.bounds.x + region.bounds.width);
        const int bottom = std::min(image.height(), region.bounds.y + region.bounds.height);
        if (right <= left || bottom <= top) {
            return {};
        }
        PixelBuffer out(right - left, bottom - top, image.format());
        const std::size_t row_bytes = out.stride_bytes();
        const std::size_t offset = static_cast<std::size_t>(left) * bytes_per_pixel(image.format());
        for (int y = top; y < bottom; ++y) {
            std::memcpy(out.row(y - top).data(), image.row(y).data() + offset, row_bytes);
        }
        return out;
    }
    const Rect clip = enclosing_photo_rect(region.corners);
    if (clip.x >= image.width() || clip.y >= image.height() || clip.x + clip.width <= 0 ||
        clip.y + clip.height <= 0) {
        return {};
    }
    const std::array<PhotoPoint, 4>& c = region.corners;
    if (mode == PhotoExtractMode::perspective && region.has_quad && convex_quad(region.quad)) {
        const std::array<PhotoPoint, 4>& q = region.quad;
        const int width = whole_length(std::max(distance(q[0], q[1]), distance(q[3], q[2])));
        const int height = whole_length(std::max(distance(q[0], q[3]), distance(q[1], q[2])));
        return rectify(image, q, width, height);
    }
    return rectify(image, c, whole_length(distance(c[0], c[1])), whole_length(distance(c[0], c[3])));
}

PixelBuffer rotated_quarter_turns(const PixelBuffer& image, int turns) {
    const int quarter = ((turns % 4) + 4) % 4;
    if (quarter == 0) {
        return image;
    }
    if (quarter == 2) {
        return rotated_buffer_quarter_turn(rotated_buffer_quarter_turn(image, true), true);
    }
    return rotated_buffer_quarter_turn(image, quarter == 1);
}

Rect enclosing_photo_rect(const std::array<PhotoPoint, 4>& points) {
    double min_x = points[0].x;
    double min_y = points[0].y;
    double max_x = points[0].x;
    double max_y = points[0].y;
    for (const PhotoPoint& point : points) {
        min_x = std::min(min_x, point.x);
        min_y = std::min(min_y, point.y);
        max_x = std::max(max_x, point.x);
        max_y = std::max(max_y, point.y);
    }
    Rect rect;
    rect.x = static_cast<int>(std::floor(min_x));
    rect.y = static_cast<int>(std::floor(min_y));
    rect.width = std::max(1, static_cast<int>(std::ceil(max_x)) - rect.x);
    rect.height = std::max(1, static_cast<int>(std::ceil(max_y)) - rect.y);
    return rect;
}

}  // namespace velmor
