/*
 * Turns painted paths and resolved shadings into vector shape content, rounds corner points out to
 * an integer box, and packs RGBA rows into a PNG. A painted path first has its fill rule settled,
 * then gets a solid or gradient fill and, if visible, a stroke. Both routes to a gradient, a
 * shading pattern on a path and a shading painted by itself, end in the same conversion, which
 * describes the gradient relative to the bounds passed in. Opacity is split in two: the layer
 * opacity comes from one function and the stroke opacity is computed relative to it, so the two
 * have to be changed together. No state is kept between calls.
 */
#include "formats/pdf/pdf_shapes.h"

#include "core/color/gradient.h"
#include "core/vector/path_fill_rules.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor::pdf {

namespace {

// A visible fill decides the layer opacity and the divisor for the stroke opacity, so both places
// have to use this same test.
bool fill_visible(const PaintedPath& path) noexcept { return path.fill && paint_is_visible(path.fill_paint); }
bool stroke_visible(const PaintedPath& path) noexcept { return path.stroke && paint_is_visible(path.stroke_paint); }

VectorFill solid(RgbColor color) {
    VectorFill fill;
    fill.kind = VectorFillKind::solid;
    fill.color = color;
    return fill;
}

// The reference length of a gradient direction inside a box: where a line
// through the centre at that angle leaves it.
double reference_length(double angle_degrees, double width, double height) noexcept {
    // For a box 200 wide and 100 high, 0 degrees gives 200, 90 degrees gives 100, and 45 degrees
    // gives 141.4, the smaller of 282.8 and 141.4. The 1e-9 tests keep a direction parallel to a
    // side from dividing by almost zero.
    const double radians = angle_degrees * std::numbers::pi / 180;
    const double c = std::abs(std::cos(radians));
    const double s = std::abs(std::sin(radians));
    double length = 0;
    bool any = false;
    if (c > 1e-9) {
        length = width / c;
        any = true;
    }
    if (s > 1e-9) {
        length = any ? std::min(length, height / s) : height / s;
        any = true;
    }
    return any ? length : 0;
}

}  // namespace

double shape_layer_opacity(const PaintedPath& path) noexcept {
    const double alpha = fill_visible(path) ? path.fill_paint.alpha : path.stroke_paint.alpha;
    return std::clamp(alpha, 0.0, 1.0);
}

std::optional<VectorShapeContent> shape_content_from_painted_path(const PaintedPath& path, Rect bounds) {
    const bool fill = fill_visible(path);
    const bool stroke = stroke_visible(path);
    if (path.path.subpaths.empty() || (!fill && !stroke)) {
        return std::nullopt;
    }
    VectorShapeContent content;
    content.path = path.path;
    // The fill rule is worked into the copied path, so the caller's path stays as it was.
    if (path.even_odd) {
        formats::apply_even_odd(content.path);
    } else {
        formats::decompose_nonzero(content.path);
    }
    if (!fill) {
        content.fill.kind = VectorFillKind::none;
    } else if (path.fill_paint.kind == PaintKind::shading_pattern && path.fill_paint.shading) {
        content.fill = gradient_fill_from_shading(*path.fill_paint.shading, bounds);
    } else {
        content.fill = solid(path.fill_paint.color);
    }
    if (stroke) {
        VectorStroke& out = content.stroke;
        out.enabled = true;
        out.width = std::max(path.line_width, 0.01);
        // The cast relies on the enumerators following the PDF numbers 0 to 2; larger values are
        // held at 2.
        out.cap = static_cast<VectorStrokeCap>(std::min<int>(path.line_cap, 2));
        out.join = static_cast<VectorStrokeJoin>(std::min<int>(path.line_join, 2));
        out.miter_limit = path.miter_limit;
        out.paint = solid(path.stroke_paint.color);
        for (const double dash : path.dash) {
            out.dashes.push_back(dash / out.width);
        }
        out.dash_offset = path.dash_phase / out.width;
        const double layer = fill ? path.fill_paint.alpha : path.stroke_paint.alpha;
        const double alpha = path.stroke_paint.alpha;
        // The layer opacity already applies to the stroke, so it is divided out: a fill alpha of
        // 0.8 and a stroke alpha of 0.4 give 0.5. A stroke more opaque than the fill is held at 1.
        // A layer value above 1 was clamped to 1 by shape_layer_opacity, so there the stroke alpha
        // stands by itself.
        out.opacity = layer > 1 ? std::clamp(alpha, 0.0, 1.0)
                      : layer > 0 ? std::clamp(alpha / layer, 0.0, 1.0)
                                  : 1.0;
    }
    return content;
}

VectorFill gradient_fill_from_shading(const ResolvedShading& shading, Rect bounds) {
    VectorFill fill;
    fill.kind = VectorFillKind::gradient;
    LayerStyleGradient& g = fill.gradient;
    GradientDefinition& definition = g.definition;
    definition.name = "PDF Gradient";
    // The sampled stops are joined by straight lines, as the shading is.
    definition.smoothness = 0;
    const auto& samples = shading.stops;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Inner samples that lie on the line between their two neighbours add nothing, since stops
        // are joined linearly. The first and last are kept because they fix the ends.
        if (i > 0 && i + 1 < samples.size()) {
            const auto& [t0, before] = samples[i - 1];
            const auto& [t1, after] = samples[i + 1];
            const double span = t1 - t0;
            // The sample's place between its neighbours, 0.5 for evenly spaced stops. Neighbours
            // at the same position would divide by zero, so they get 0.5 too.
            const double w = std::abs(span) <= 1e-9 ? 0.5 : (samples[i].first - t0) / span;
            const auto near = [w](std::uint8_t a, std::uint8_t b, std::uint8_t v) {
                // With neighbours 100 and 110 the line predicts 105, so a sample of 104 is dropped
                // and one of 103 is kept. All three channels have to agree.
                return std::abs(a + (b - a) * w - v) <= 1;
            };
            const RgbColor& c = samples[i].second;
            if (near(before.r, after.r, c.r) && near(before.g, after.g, c.g) && near(before.b, after.b, c.b)) {
                continue;
            }
        }
        definition.color_stops.push_back(GradientColorStop{static_cast<float>(samples[i].first), samples[i].second});
    }
    // Two stops are the least the result carries: a lone sample is repeated at both ends, and no
    // samples at all give black.
    if (definition.color_stops.size() < 2) {
        const RgbColor color = samples.empty() ? RgbColor{0, 0, 0} : samples.front().second;
        definition.color_stops = {GradientColorStop{0.0f, color}, GradientColorStop{1.0f, color}};
    }
    definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f}, GradientAlphaStop{1.0f, 1.0f}};
    g.type = shading.radial ? LayerStyleGradientType::radial : LayerStyleGradientType::linear;
    // Laid out on the bounds given, not on the shape's own box.
    g.align_with_layer = false;

    const double ox = bounds.x;
    const double oy = bounds.y;
    // At least 1, as both sizes are divisors for the offsets.
    const double sx = std::max<double>(bounds.width, 1);
    const double sy = std::max<double>(bounds.height, 1);
    double offset_x = 0;
    double offset_y = 0;
    double reference = 0;
    double length = 0;
    if (!shading.radial) {
        const double dx = shading.x1 - shading.x0;
        const double dy = shading.y1 - shading.y0;
        // The y difference is negated because device y grows downward: a line from (0, 100) to (0,
        // 0) runs up the page and gets 90 degrees.
        g.angle_degrees = static_cast<float>(std::atan2(-dy, dx) * 180 / std::numbers::pi);
        // The offset runs from the centre of the bounds to the middle of the line, as a fraction
        // of the bounds. In bounds from 0 to 200, a line from 100 to 200 has its middle at 150,
        // which gives 0.25 and is stored as 25 percent.
        offset_x = ((shading.x0 + shading.x1) / 2 - (ox + sx / 2)) / sx;
        offset_y = ((shading.y0 + shading.y1) / 2 - (oy + sy / 2)) / sy;
        reference = reference_length(g.angle_degrees, sx, sy);
        length = std::hypot(dx, dy);
    } else {
        g.angle_degrees = 90;
        // The gradient is centred on the end circle; the start circle counts only when its radius
        // is the larger one.
        offset_x = (shading.x1 - (ox + sx / 2)) / sx;
        offset_y = (shading.y1 - (oy + sy / 2)) / sy;
        // A radius is measured against half the box: bounds 100 high give 50, so a radius of 25
        // becomes a scale of 0.5.
        reference = reference_length(90, sx, sy) / 2;
        length = std::max(shading.r0, shading.r1);
    }
    g.scale = static_cast<float>(std::clamp(length / std::max(reference, 1.0), 0.01, 10.0));
    g.offset_x_percent = static_cast<float>(offset_x * 100);
    g.offset_y_percent = static_cast<float>(offset_y * 100);
    return fill;
}

VectorShapeContent shape_content_from_shading(const ResolvedShading& shading, const VectorPath& clip, Rect bounds) {
    VectorShapeContent content;
    // The clip becomes the outline itself, so a caller must not apply it a second time.
    if (!clip.subpaths.empty()) {
        content.path = clip;
    } else {
        PathSubpath rectangle;
        rectangle.closed = true;
        const double w = bounds.width;
        const double h = bounds.height;
        for (const auto& [x, y] : {std::pair{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}}) {
            rectangle.anchors.push_back(PathAnchor{x, y, x, y, x, y});
        }
        content.path.subpaths.push_back(std::move(rectangle));
    }
    content.fill = gradient_fill_from_shading(shading, bounds);
    return content;
}

Rect pixel_box(const std::array<std::array<double, 2>, 4>& corners) noexcept {
    double min_x = corners[0][0], max_x = min_x, min_y = corners[0][1], max_y = min_y;
    for (const auto& [x, y] : corners) {
        // Checked before any rounding, because a NaN would slip through the comparisons and could
        // not be cast to an integer.
        if (!std::isfinite(x) || !std::isfinite(y)) {
            return {};
        }
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
    }
    // The limit keeps the casts in range, and the largest width, two million, still fits an int.
    constexpr double kLimit = 1'000'000;
    const double x0 = std::clamp(std::floor(min_x), -kLimit, kLimit);
    const double x1 = std::clamp(std::ceil(max_x), -kLimit, kLimit);
    const double y0 = std::clamp(std::floor(min_y), -kLimit, kLimit);
    const double y1 = std::clamp(std::ceil(max_y), -kLimit, kLimit);
    // Rounding outward keeps partly covered pixels: 1.2 to 3.7 gives x = 1 and width 3. A box
    // wholly past the limit collapses to a single value and comes out empty here.
    if (!(x0 < x1) || !(y0 < y1)) {
        return {};
    }
    return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

}  // namespace velmor::pdf

namespace velmor::formats {

namespace {

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// `type` has to hold four characters. The length field counts the data alone, while the checksum
// covers the type and the data.
void put_chunk(std::vector<std::uint8_t>& out, const char* type, std::span<const std::uint8_t> data) {
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    // An index and not a pointer, since the inserts below may move the buffer.
    const std::size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, out.data() + type_at, static_cast<uInt>(4 + data.size()));
    put_be32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::vector<std::uint8_t> encode_png_rgba8(std::span<const std::uint8_t> rgba, int width, int height) {
    if (width <= 0 || height <= 0) {
        return {};
    }
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    // Dividing avoids an overflow in row times height, and rounding down means a partial last row
    // does not count.
    if (rgba.size() / row < static_cast<std::size_t>(height)) {
        return {};
    }
    std::vector<std::uint8_t> raw;
    raw.reserve((row + 1) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Each PNG row starts with its filter type; 0 means the bytes are stored unfiltered.
        raw.push_back(0);
        const auto* begin = rgba.data() + row * static_cast<std::size_t>(y);
        raw.insert(raw.end(), begin, begin + row);
    }
    // Keeps the sizes within zlib's 32-bit types and the chunk's 32-bit length field.
    if (raw.size() > 0xFFFFFFFFu / 2) {
        return {};
    }
    // The bound is the worst case. compress() overwrites `length` with the real size, and the
    // buffer is cut to it so that IDAT carries no trailing bytes.
    uLongf length = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(length);
    if (compress(packed.data(), &length, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) {
        return {};
    }
    packed.resize(length);
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put_be32(header, static_cast<std::uint32_t>(width));
    put_be32(header, static_cast<std::uint32_t>(height));
    // 8 bits per channel, colour type 6 for RGBA, then the standard compression and filter methods
    // and no interlacing.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    put_chunk(out, "IHDR", header);
    put_chunk(out, "IDAT", packed);
    put_chunk(out, "IEND", {});
    return out;
}

}  // namespace velmor::formats
