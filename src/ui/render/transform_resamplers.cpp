/*
 * Resamples RGBA images and single-channel masks through a QTransform, and RGBA images through a
 * warp grid, into a new raster that carries its own target rectangle. Each path first settles the
 * target bounds, refuses results that are too large, and only then allocates. It then walks the
 * target pixels, maps each centre back into the source and takes a nearest, bilinear or bicubic
 * sample through templates shared by the colour and mask sources. Colour is summed premultiplied
 * and divided by alpha on writing. Whole-pixel moves may skip the sampling and copy, and larger
 * results are split into row bands, so the row lambdas must touch only their own rows of shared
 * buffers.
 */
#include "ui/render/transform_resamplers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "core/edit/resample.h"
#include "core/model/sample_access.h"
#include "core/process/parallel_rows.h"
#include "ui/shell/memory_budgets.h"

namespace velmor::ui {

namespace {

// Read by copies_whole_pixels for colour and masks alike; with false, whole-pixel moves go through
// the samplers too.
std::atomic<bool> whole_pixel_copy_enabled{true};
// Counts calls that took the copy path, not pixels: one per resampled image or mask. Relaxed order
// is enough because no other data is published through it.
std::atomic<std::uint64_t> whole_pixel_copies{0};

// Colour already multiplied by alpha, with the four components on a 0..255 scale in double.
// Weighted sums in this form keep the hidden colour of transparent pixels from bleeding into
// edges. Components may leave 0..255 while summing, as cubic weights can be negative; the write
// functions bring them back.
struct Premultiplied {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 0.0;

    Premultiplied& add(const Premultiplied& p, double w) noexcept {
        r += p.r * w;
        g += p.g * w;
        b += p.b * w;
        a += p.a * w;
        return *this;
    }
};

// Longest side, in pixels, that a result may have; it applies to width and height separately,
// before the memory budget is consulted.
constexpr int kMaxResultSide = 30000;

// An RGBA colour source of four bytes or four floats (not premultiplied) a
// pixel; taps outside it read transparent.
struct SampleSource {
    const uchar* data = nullptr;
    qsizetype stride = 0;
    int width = 0;
    int height = 0;
    bool is_float = false;

    using Value = Premultiplied;

    [[nodiscard]] Premultiplied at(int x, int y) const noexcept {
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return {};
        }
        if (is_float) {
            const auto* p = reinterpret_cast<const float*>(data + y * stride) + 4 * x;
            // Only alpha is clamped. Float colour may exceed 1.0 and is kept, while the factor 255
            // puts both source kinds on one scale: a float pixel of 0.5 with alpha 1.0 gives
            // 127.5.
            const double a = 255.0 * std::clamp(static_cast<double>(p[3]), 0.0, 1.0);
            return {p[0] * a, p[1] * a, p[2] * a, a};
        }
        const uchar* p = data + y * stride + 4 * x;
        // Colour 200 with alpha 128 becomes 200 * 128 / 255 = 100.39; write_pixel divides it back
        // out to 200.
        const double a = p[3];
        return {p[0] * a / 255.0, p[1] * a / 255.0, p[2] * a / 255.0, a};
    }
    // The samplers are templates that use Value, at, outside, width and height, so this type and
    // MaskSource have to keep offering the same names.
    [[nodiscard]] static Premultiplied outside() noexcept { return {}; }
};

// The working and result formats of a colour source.
struct Formats {
    QImage::Format working = QImage::Format_RGBA8888;
    QImage::Format result = QImage::Format_RGBA8888;
};

// Sources of 16 bits a channel are resampled in float so that no precision is lost on the way, and
// finish_format brings them back to RGBA64. The default branch returns RGBA8888 for both fields,
// so any format not listed is worked on and returned in 8 bits.
Formats formats_for(QImage::Format source) {
    switch (source) {
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
        return {QImage::Format_RGBA32FPx4, QImage::Format_RGBA64};
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return {QImage::Format_RGBA32FPx4, QImage::Format_RGBA32FPx4};
    default:
        return {};
    }
}

// Borrows the pixels of `working`, which must stay alive and unmodified while the source is in
// use. The caller must have converted the image to a working format of formats_for first, because
// every format other than RGBA32FPx4 is read as four bytes a pixel.
SampleSource source_of(const QImage& working) {
    return {working.constBits(), working.bytesPerLine(), working.width(), working.height(),
            working.format() == QImage::Format_RGBA32FPx4};
}

// Refuses a raster past the side limit or the memory budget before it is made.
void check_result_size(const Rect& area, std::int64_t bytes_per_pixel) {
    if (area.width > kMaxResultSide || area.height > kMaxResultSide) {
        throw TransformResultTooLarge();
    }
    const std::int64_t budget = script_memory_budget_bytes();
    // The product is formed in 64 bits, since 30000 x 30000 pixels of 16 bytes do not fit an int.
    // A budget of zero or less means no limit here, leaving just the side check.
    if (budget > 0 && std::int64_t{area.width} * area.height * bytes_per_pixel > budget) {
        throw TransformResultTooLarge();
    }
}

// Coefficients a hair from a whole number (a parallelogram's quadToQuad)
// become that number, so whole-pixel moves copy and bounds gain no row.
QTransform snapped(const QTransform& t) {
    const auto snap = [](double v) {
        const double whole = std::round(v);
        return std::abs(v - whole) <= 1e-9 ? whole : v;
    };
    return QTransform(snap(t.m11()), snap(t.m12()), snap(t.m13()), snap(t.m21()), snap(t.m22()), snap(t.m23()),
                      snap(t.m31()), snap(t.m32()), snap(t.m33()));
}

// A mask read as values on the 0..255 scale; taps outside it read `fill`.
struct MaskSource {
    const std::uint8_t* bytes = nullptr;  // 8-bit single-channel source
    const float* plane = nullptr;         // deep source, read whole once
    int width = 0;
    int height = 0;
    double fill = 0.0;

    struct Value {
        double v = 0.0;
        Value& add(const Value& p, double w) noexcept {
            v += p.v * w;
            return *this;
        }
    };

    [[nodiscard]] Value at(int x, int y) const noexcept {
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return {fill};
        }
        const std::size_t index = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x;
        return {bytes != nullptr ? static_cast<double>(bytes[index]) : static_cast<double>(plane[index])};
    }
    [[nodiscard]] Value outside() const noexcept { return {fill}; }
};

using Kernel = double (*)(double);

// These kernels differ in the two shape parameters. With 1/3 and 1/3 the centre weight is 8/9
// rather than 1, so this one softens even pixels that did not move; the sharper one has a first
// parameter of 0 and reproduces a pixel hit exactly at its centre.
double smoother(double x) { return cubic_bc_weight(x, 1.0 / 3.0, 1.0 / 3.0); }
double sharper(double x) { return cubic_bc_weight(x, 0.0, 0.75); }
double plain_cubic(double x) { return cubic_weight(x); }

// Expects a mode that went through resolved or resolved_for_scale; an unresolved bicubic_automatic
// would simply get the plain cubic. Nearest and bilinear get it as well, but sample_at never calls
// the kernel for them.
Kernel kernel_for(TransformInterpolation mode) {
    if (mode == TransformInterpolation::bicubic_smoother) {
        return smoother;
    }
    if (mode == TransformInterpolation::bicubic_sharper) {
        return sharper;
    }
    return plain_cubic;
}

// Pixel centres lie at half coordinates, hence the shift by 0.5. For sx = 2.75, ax is 2.25, so
// pixel 2 weighs 0.75 and pixel 3 weighs 0.25. Taps past the edge read the source's outside value,
// which blends borders into transparency or into the mask fill.
template <typename Source>
typename Source::Value sample_bilinear(const Source& source, double sx, double sy) {
    const double ax = sx - 0.5;
    const double ay = sy - 0.5;
    const int x0 = static_cast<int>(std::floor(ax));
    const int y0 = static_cast<int>(std::floor(ay));
    const double fx = ax - x0;
    const double fy = ay - y0;
    typename Source::Value sum{};
    sum.add(source.at(x0, y0), (1 - fx) * (1 - fy));
    sum.add(source.at(x0 + 1, y0), fx * (1 - fy));
    sum.add(source.at(x0, y0 + 1), (1 - fx) * fy);
    sum.add(source.at(x0 + 1, y0 + 1), fx * fy);
    return sum;
}

// Weighs the 4 x 4 pixels around the point with the product of a row and a column weight. For sx =
// 2.75, ax is 2.25 and x0 is 2: the taps are pixels 1 to 4 at distances 1.25, 0.25, -0.75 and
// -1.75. The sum is not normalised, so the kernel's weights must add up to one. The footprint
// stays 4 x 4 at any scale.
template <typename Source>
typename Source::Value sample_bicubic(const Source& source, double sx, double sy, Kernel kernel) {
    const double ax = sx - 0.5;
    const double ay = sy - 0.5;
    const int x0 = static_cast<int>(std::floor(ax));
    const int y0 = static_cast<int>(std::floor(ay));
    std::array<double, 4> column{};
    for (int m = 0; m < 4; ++m) {
        // Column weights depend on x alone, so they are worked out once and reused for the four
        // rows.
        column[m] = kernel(ax - (x0 - 1 + m));
    }
    typename Source::Value sum{};
    for (int n = 0; n < 4; ++n) {
        const double row = kernel(ay - (y0 - 1 + n));
        for (int m = 0; m < 4; ++m) {
            sum.add(source.at(x0 - 1 + m, y0 - 1 + n), row * column[m]);
        }
    }
    return sum;
}

// The sample at a source point; none for a point that is not finite (the
// target pixel then keeps its cleared value).
template <typename Source>
std::optional<typename Source::Value> sample_at(const Source& source, double sx, double sy,
                                                TransformInterpolation mode, Kernel kernel) {
    if (!std::isfinite(sx) || !std::isfinite(sy)) {
        return std::nullopt;
    }
    if (mode == TransformInterpolation::nearest_neighbor) {
        // The range is tested before the cast because truncation goes toward zero: -0.5 would
        // otherwise become pixel 0 instead of lying outside.
        if (sx < 0 || sy < 0 || sx >= source.width || sy >= source.height) {
            return source.outside();
        }
        return source.at(static_cast<int>(sx), static_cast<int>(sy));
    }
    if (mode == TransformInterpolation::bilinear) {
        return sample_bilinear(source, sx, sy);
    }
    return sample_bicubic(source, sx, sy, kernel);
}

// Divides alpha back out and returns to a 0..1 scale. Negative colour from cubic undershoot is cut
// to 0, but values above 1.0 are kept, so colour beyond the nominal range survives.
void write_float_pixel(uchar* out_bytes, const Premultiplied& sum) {
    auto* out = reinterpret_cast<float*>(out_bytes);
    const double alpha = std::clamp(sum.a, 0.0, 255.0);
    // Written as a negated comparison so that a NaN alpha also ends up here and gives a cleared
    // pixel.
    if (!(alpha > 0.0)) {
        out[0] = out[1] = out[2] = out[3] = 0.0f;
        return;
    }
    out[0] = static_cast<float>(std::max(sum.r / alpha, 0.0));
    out[1] = static_cast<float>(std::max(sum.g / alpha, 0.0));
    out[2] = static_cast<float>(std::max(sum.b / alpha, 0.0));
    out[3] = static_cast<float>(alpha / 255.0);
}

// Alpha is rounded first and the colour divided by that rounded value, so the stored pair
// reproduces the premultiplied sum as closely as possible. An alpha that rounds to 0 clears the
// pixel, which also avoids dividing by zero. The clamps catch overshoot from the cubic kernels.
void write_pixel(uchar* out, const Premultiplied& sum) {
    const long alpha = std::clamp(std::lround(sum.a), 0L, 255L);
    if (alpha <= 0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    const auto colour = [&](double value) {
        return static_cast<uchar>(std::clamp(std::lround(value * 255.0 / static_cast<double>(alpha)), 0L, 255L));
    };
    out[0] = colour(sum.r);
    out[1] = colour(sum.g);
    out[2] = colour(sum.b);
    out[3] = static_cast<uchar>(alpha);
}

// Settles the automatic mode: shrinking takes the sharper kernel, enlarging the smoother one, and
// a factor within about 1e-9 of one the plain cubic. `s` is an area factor, not a side length, so
// stretching by 2 in x and 0.5 in y counts as 1.
TransformInterpolation resolved_for_scale(TransformInterpolation mode, double s) {
    if (mode != TransformInterpolation::bicubic_automatic) {
        return mode;
    }
    if (s < 0.999999999) {
        return TransformInterpolation::bicubic_sharper;
    }
    if (s > 1.000000001) {
        return TransformInterpolation::bicubic_smoother;
    }
    return TransformInterpolation::bicubic;
}

// For an affine transform the determinant is the area factor: halving both sides gives 0.25. The
// absolute value makes a mirror image count as its unmirrored size.
TransformInterpolation resolved(TransformInterpolation mode, const QTransform& transform) {
    return resolved_for_scale(mode, std::abs(transform.determinant()));
}

// Turns any double into an int that leaves headroom: results stay within half the int range, so
// adding an offset and a clamped size cannot overflow. Infinities land on the limits, and NaN,
// which clamp would pass through, becomes 0.
int clamped_int(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<int>(std::clamp(value, static_cast<double>(std::numeric_limits<int>::min() / 2),
                                       static_cast<double>(std::numeric_limits<int>::max() / 2)));
}

// Compares exactly, so it relies on snapped having removed rounding noise from the coefficients.
// The 1e9 bound lies below the limit of clamped_int, so the target rectangle's origin equals the
// translation.
bool whole_translation(const QTransform& t) {
    return t.m11() == 1.0 && t.m12() == 0.0 && t.m13() == 0.0 && t.m21() == 0.0 && t.m22() == 1.0 &&
           t.m23() == 0.0 && t.m33() == 1.0 && std::abs(t.dx()) <= 1e9 && std::abs(t.dy()) <= 1e9 &&
           t.dx() == std::trunc(t.dx()) && t.dy() == std::trunc(t.dy());
}

// True where a plain copy may replace sampling. The mode must already be resolved, and `mode <=
// bicubic` depends on the order in which the enumerators are declared: moving one changes which
// modes may copy. The box has to match the source size so that pixels correspond one to one.
bool copies_whole_pixels(TransformInterpolation mode, const QTransform& transform, const Rect& box, int width,
                         int height) {
    return whole_pixel_copy_enabled.load(std::memory_order_relaxed) && mode <= TransformInterpolation::bicubic &&
           whole_translation(transform) && box.width == width && box.height == height;
}

// The smallest whole-pixel rectangle around the mapped source, at least 1 x 1 even if the
// transform collapses it. A 10 pixel wide source moved by 2.25 spans 2.25 to 12.25, so x is 2 and
// the width is 13 - 2 = 11.
Rect target_rect_of(int width, int height, const QTransform& transform) {
    const QRectF box = transform.mapRect(QRectF(0, 0, width, height));
    const double left = std::floor(box.left());
    const double top = std::floor(box.top());
    const int x = clamped_int(left);
    const int y = clamped_int(top);
    const int w = std::max(1, clamped_int(std::ceil(box.left() + box.width()) - left));
    const int h = std::max(1, clamped_int(std::ceil(box.top() + box.height()) - top));
    return {x, y, w, h};
}

// Rows of a result in bands; small results stay on the calling thread.
template <typename Fn>
void for_result_rows(const Rect& area, Fn&& fn) {
    // 65536 pixels is a 256 x 256 result. `fn` receives a half-open row range counted from the top
    // of the area, not absolute target rows, and may run concurrently with itself on other bands.
    if (std::int64_t{area.width} * area.height < 65536) {
        fn(0, area.height);
        return;
    }
    parallel_for_row_bands(area.height, 16, 32, fn);
}

// The x range that segment (ax, ay)–(bx, by) has inside the strip
// k ≤ y ≤ k + 1, added to [lo, hi].
void add_segment_span(double ax, double ay, double bx, double by, double k, double& lo, double& hi) {
    // For the segment (0, 0) to (10, 10) and k = 3, the part between y = 3 and y = 4 adds the
    // range 3 to 4. A segment that misses the strip leaves lo and hi alone, so a caller starting
    // them at +infinity and -infinity can tell that nothing was hit.
    const double low = std::min(ay, by);
    const double high = std::max(ay, by);
    if (high < k || low > k + 1.0) {
        return;
    }
    const auto take = [&](double x) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    };
    // A practically horizontal segment would divide by almost zero below, so both of its ends are
    // taken instead.
    if (std::abs(by - ay) < 1e-12) {
        take(ax);
        take(bx);
        return;
    }
    const auto x_at = [&](double y) { return ax + (y - ay) * (bx - ax) / (by - ay); };
    take(x_at(std::max(low, k)));
    take(x_at(std::min(high, k + 1.0)));
}

// Target pixels a warp may touch, with x1 and y1 exclusive. The area is kept from before clipping
// so that the choice of kernel does not depend on which part is being drawn.
struct WarpBounds {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    std::int64_t unclipped_area = 0;
};

// Checks the grid and gives its target bounds, or nothing if a list is empty or shorter than
// columns * rows, a position is unusable, or the clip leaves no pixels. resample_warped_rgba8
// indexes the grid unchecked and relies on this having succeeded.
std::optional<WarpBounds> warp_bounds(const WarpSurfaceGrid& grid, const std::optional<Rect>& clip) {
    const std::size_t nodes = static_cast<std::size_t>(std::max(grid.columns, 0)) *
                              static_cast<std::size_t>(std::max(grid.rows, 0));
    if (grid.target_x.empty() || grid.target_y.empty() || grid.target_x.size() < nodes ||
        grid.target_y.size() < nodes || grid.source_x.size() < nodes || grid.source_y.size() < nodes) {
        return std::nullopt;
    }
    // Surfaces may come from files: positions must be finite and in range.
    for (const std::vector<double>* list : {&grid.target_x, &grid.target_y, &grid.source_x, &grid.source_y}) {
        for (const double v : *list) {
            // The limit of 1e9 also guards the arithmetic below: the widest span is about 2e9,
            // which still fits an int, and the area of about 4e18 fits 64 bits.
            if (!std::isfinite(v) || std::abs(v) > 1e9) {
                return std::nullopt;
            }
        }
    }
    const auto [min_x, max_x] = std::minmax_element(grid.target_x.begin(), grid.target_x.end());
    const auto [min_y, max_y] = std::minmax_element(grid.target_y.begin(), grid.target_y.end());
    WarpBounds b;
    // One extra pixel is kept on each side of the outermost nodes.
    b.x0 = static_cast<int>(std::floor(*min_x)) - 1;
    b.y0 = static_cast<int>(std::floor(*min_y)) - 1;
    b.x1 = static_cast<int>(std::ceil(*max_x)) + 1;
    b.y1 = static_cast<int>(std::ceil(*max_y)) + 1;
    b.unclipped_area = std::int64_t{std::max(1, b.x1 - b.x0)} * std::max(1, b.y1 - b.y0);
    if (clip) {
        b.x0 = std::max(b.x0, clip->x);
        b.y0 = std::max(b.y0, clip->y);
        // The clip's far edge is added in 64 bits, since its position plus its size may exceed an
        // int.
        b.x1 = static_cast<int>(std::min<std::int64_t>(b.x1, std::int64_t{clip->x} + clip->width));
        b.y1 = static_cast<int>(std::min<std::int64_t>(b.y1, std::int64_t{clip->y} + clip->height));
    }
    if (b.x0 >= b.x1 || b.y0 >= b.y1) {
        return std::nullopt;
    }
    return b;
}

// A transparent raster of the area in the working format.
TransformedImage cleared_result(const Rect& area, QImage::Format format = QImage::Format_RGBA8888) {
    check_result_size(area, format == QImage::Format_RGBA32FPx4 ? 16 : 4);
    TransformedImage result;
    result.rect = area;
    result.image = QImage(area.width, area.height, format);
    if (result.image.isNull()) {
        throw std::bad_alloc();
    }
    result.image.fill(Qt::transparent);
    return result;
}

// A 16-bit source comes back in its own depth.
void finish_format(TransformedImage& result, const Formats& formats) {
    if (!result.image.isNull() && result.image.format() != formats.result) {
        result.image = result.image.convertToFormat(formats.result);
        if (result.image.isNull()) {
            throw std::bad_alloc();
        }
    }
}

}  // namespace

const char* TransformResultTooLarge::what() const noexcept { return "Transform result is too large"; }

void set_transform_whole_pixel_move_copy_for_testing(bool enabled) noexcept {
    whole_pixel_copy_enabled.store(enabled, std::memory_order_relaxed);
}

std::uint64_t transform_whole_pixel_move_copies_for_testing() noexcept {
    return whole_pixel_copies.load(std::memory_order_relaxed);
}

// Uses the transform exactly as given; resample_transformed_rgba8 passes its snapped copy.
Rect transformed_target_rect(const QImage& image, const QTransform& transform) {
    return target_rect_of(image.width(), image.height(), transform);
}

// Gives a default result if the clip misses the target, and a transparent raster of the area for a
// null image or a transform without an inverse. A clip only limits which pixels are made:
// positions still come from absolute target coordinates, so a clipped piece matches the same part
// of the full result.
TransformedImage resample_transformed_rgba8(const QImage& image, const QTransform& given,
                                            TransformInterpolation interpolation, const std::optional<Rect>& clip) {
    const QTransform transform = snapped(given);
    const Rect box = transformed_target_rect(image, transform);
    Rect area = box;
    if (clip) {
        area = intersect_rect(box, *clip);
        if (area.empty()) {
            return {};
        }
    }
    const Formats formats = formats_for(image.format());
    TransformedImage result = cleared_result(area, formats.working);
    bool invertible = false;
    const QTransform inverse = transform.inverted(&invertible);
    if (!invertible || image.isNull()) {
        finish_format(result, formats);
        return result;
    }
    const QImage working = image.convertToFormat(formats.working);
    if (working.isNull()) {
        throw std::bad_alloc();
    }
    const SampleSource source = source_of(working);
    const TransformInterpolation mode = resolved(interpolation, transform);
    // Fetched once, before the bands start: bits() may detach the image's shared data, which must
    // not happen inside the parallel loop.
    uchar* out_bits = result.image.bits();
    const qsizetype out_stride = result.image.bytesPerLine();
    if (!source.is_float && copies_whole_pixels(mode, transform, box, working.width(), working.height())) {
        const int dx = box.x;
        const int dy = box.y;
        for_result_rows(area, [&](int begin, int end) {
            for (int j = begin; j < end; ++j) {
                uchar* row = out_bits + j * out_stride;
                // The area lies within the box, so the source position stays in range. With the
                // image moved by 5 and a clip starting at x = 8, the row starts reading at source
                // column 3.
                const uchar* in = source.data + (area.y + j - dy) * source.stride + 4 * (area.x - dx);
                for (int i = 0; i < area.width; ++i) {
                    const uchar* p = in + 4 * i;
                    uchar* o = row + 4 * i;
                    // Fully transparent pixels are skipped and stay all zero, as write_pixel would
                    // leave them, whatever colour the source hides under alpha 0.
                    if (p[3] != 0) {
                        std::copy(p, p + 4, o);
                    }
                }
            }
        });
        whole_pixel_copies.fetch_add(1, std::memory_order_relaxed);
        // No finish_format is needed: this path excludes float working images, and for the others
        // the working and result formats are the same.
        return result;
    }
    const Kernel kernel = kernel_for(mode);
    const int pixel_bytes = source.is_float ? 16 : 4;
    for_result_rows(area, [&](int begin, int end) {
        for (int j = begin; j < end; ++j) {
            uchar* row = out_bits + j * out_stride;
            for (int i = 0; i < area.width; ++i) {
                // Maps the centre of the target pixel, hence the 0.5, which the samplers take off
                // again on the source side.
                const QPointF point = inverse.map(QPointF(area.x + i + 0.5, area.y + j + 0.5));
                if (const std::optional<Premultiplied> sum = sample_at(source, point.x(), point.y(), mode, kernel)) {
                    if (source.is_float) {
                        write_float_pixel(row + pixel_bytes * i, *sum);
                    } else {
                        write_pixel(row + pixel_bytes * i, *sum);
                    }
                }
            }
        }
    });
    finish_format(result, formats);
    return result;
}

std::optional<Rect> warped_target_rect(const WarpSurfaceGrid& grid, const std::optional<Rect>& clip) {
    const std::optional<WarpBounds> b = warp_bounds(grid, clip);
    if (!b) {
        return std::nullopt;
    }
    return Rect{b->x0, b->y0, b->x1 - b->x0, b->y1 - b->y0};
}

// Fills the target cell by cell: each grid cell is a quadrilateral in target space, and a pixel
// inside it is inverted to cell coordinates and from there to a source position. Every band visits
// the cells in the same order, so where cells overlap the first one wins, however the rows are
// split. An unusable grid or an empty clip gives a default result, a null image a transparent one.
TransformedImage resample_warped_rgba8(const QImage& image, const WarpSurfaceGrid& grid,
                                       TransformInterpolation interpolation, const std::optional<Rect>& clip) {
    const std::optional<WarpBounds> bounds = warp_bounds(grid, clip);
    if (!bounds) {
        return {};
    }
    const double source_area =
        static_cast<double>(std::max(1, image.height())) * static_cast<double>(std::max(1, image.width()));
    // The scale is the area of the grid's unclipped target bounds over the source area; the max
    // calls keep an empty image from causing a division by zero.
    const TransformInterpolation mode =
        resolved_for_scale(interpolation, static_cast<double>(bounds->unclipped_area) / source_area);
    const Rect area{bounds->x0, bounds->y0, bounds->x1 - bounds->x0, bounds->y1 - bounds->y0};
    const Formats formats = formats_for(image.format());
    TransformedImage result = cleared_result(area, formats.working);
    if (image.isNull()) {
        finish_format(result, formats);
        return result;
    }
    // One flag per target pixel, set once a cell has claimed it. Whole bytes are used and each
    // band touches only its own rows, so no locking is needed.
    std::vector<std::uint8_t> written(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height),
                                      0);
    const QImage working = image.convertToFormat(formats.working);
    if (working.isNull()) {
        throw std::bad_alloc();
    }
    const SampleSource source = source_of(working);
    const int pixel_bytes = source.is_float ? 16 : 4;
    const Kernel kernel = kernel_for(mode);
    uchar* out_bits = result.image.bits();
    const qsizetype out_stride = result.image.bytesPerLine();
    std::atomic<std::uint64_t> tested{0};
    const int columns = grid.columns;
    const int rows = grid.rows;
    for_result_rows(area, [&](int begin, int end) {
        // Absolute target rows of this band.
        const int a = area.y + begin;
        const int b = area.y + end;
        std::uint64_t tally = 0;
        for (int cj = 0; cj + 1 < rows; ++cj) {
            for (int ci = 0; ci + 1 < columns; ++ci) {
                const std::array<std::size_t, 4> node{
                    static_cast<std::size_t>(cj) * columns + ci, static_cast<std::size_t>(cj) * columns + ci + 1,
                    static_cast<std::size_t>(cj + 1) * columns + ci + 1,
                    static_cast<std::size_t>(cj + 1) * columns + ci};  // TL, TR, BR, BL
                std::array<double, 4> cx{};
                std::array<double, 4> cy{};
                for (int n = 0; n < 4; ++n) {
                    cx[n] = grid.target_x[node[n]];
                    cy[n] = grid.target_y[node[n]];
                }
                const auto [min_cx, max_cx] = std::minmax_element(cx.begin(), cx.end());
                const auto [min_cy, max_cy] = std::minmax_element(cy.begin(), cy.end());
                // Limits the cell to this band's rows; a cell that crosses a band border is
                // handled by both bands, each for its own part.
                const int row_begin = std::max(a, static_cast<int>(std::floor(*min_cy)));
                const int row_end = std::min(b, static_cast<int>(std::ceil(*max_cy)) + 1);
                const int column_begin = std::max(bounds->x0, static_cast<int>(std::floor(*min_cx)));
                const int column_end = std::min(bounds->x1, static_cast<int>(std::ceil(*max_cx)) + 1);
                for (int k = row_begin; k < row_end; ++k) {
                    double lo = std::numeric_limits<double>::infinity();
                    double hi = -std::numeric_limits<double>::infinity();
                    // Four edges and both diagonals.
                    static constexpr std::array<std::pair<int, int>, 6> kSegments{
                        {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 2}, {1, 3}}};
                    // Each side of the convex hull of four corners is one of these six segments,
                    // so the span covers the whole cell even when it is concave or folded.
                    for (const auto& [p, q] : kSegments) {
                        add_segment_span(cx[p], cy[p], cx[q], cy[q], k, lo, hi);
                    }
                    // Still the infinite starting values: the cell does not reach this row.
                    if (!(lo <= hi)) {
                        continue;
                    }
                    const int l_begin = std::max(column_begin, static_cast<int>(std::floor(lo)) - 1);
                    const int l_end = std::min(column_end, static_cast<int>(std::ceil(hi)) + 1);
                    if (l_begin >= l_end) {
                        continue;
                    }
                    // Counts candidate pixels, including ones already claimed, so a pixel inside
                    // the spans of several cells is counted several times. It is kept per band and
                    // added to the shared counter once at the end.
                    tally += static_cast<std::uint64_t>(l_end - l_begin);
                    const int j = k - area.y;
                    uchar* out_row = out_bits + j * out_stride;
                    std::uint8_t* flags = written.data() + static_cast<std::size_t>(j) * area.width;
                    for (int l = l_begin; l < l_end; ++l) {
                        const int i = l - area.x;
                        if (flags[i] != 0) {
                            continue;
                        }
                        const std::optional<std::pair<double, double>> st = invert_bilinear_cell(
                            l + 0.5, k + 0.5, cx[0], cy[0], cx[1], cy[1], cx[2], cy[2], cx[3], cy[3]);
                        // The flag stays clear, so a later cell can still claim the pixel.
                        if (!st) {
                            continue;
                        }
                        // Named, not bound: clang 14 cannot capture a structured binding.
                        const double s = st->first;
                        const double t = st->second;
                        // Interpolates a source coordinate at (s, t), with s running left to right
                        // and t top to bottom. The corners are stored clockwise, so the lower edge
                        // goes from node 3 to node 2. With source_x of 0, 10, 10, 0 and s = 0.25,
                        // the result is 2.5 for any t.
                        const auto blend = [&](const std::vector<double>& v) {
                            return (1 - t) * ((1 - s) * v[node[0]] + s * v[node[1]]) +
                                   t * ((1 - s) * v[node[3]] + s * v[node[2]]);
                        };
                        if (const std::optional<Premultiplied> sum =
                                sample_at(source, blend(grid.source_x), blend(grid.source_y), mode, kernel)) {
                            if (source.is_float) {
                                write_float_pixel(out_row + pixel_bytes * i, *sum);
                            } else {
                                write_pixel(out_row + pixel_bytes * i, *sum);
                            }
                        }
                        flags[i] = 1;
                    }
                }
            }
        }
        tested.fetch_add(tally, std::memory_order_relaxed);
    });
    result.tested_pixels = tested.load();
    finish_format(result, formats);
    return result;
}

// Works on coverage from 0 to 255, with `fill` standing for everything outside the mask. A deeper
// mask keeps its format; any 8-bit one comes back as gray8, even if its own layout differs. The
// result is filled first, so an empty mask or a transform without an inverse gives a plain area of
// `fill`.
TransformedMask resample_transformed_gray8(const PixelBuffer& mask, std::uint8_t fill, const QTransform& given,
                                           TransformInterpolation interpolation) {
    const QTransform transform = snapped(given);
    const Rect area = target_rect_of(mask.width(), mask.height(), transform);
    const bool direct = mask.format() == PixelFormat::gray8();
    const bool deep = mask.format().depth != BitDepth::u8;
    check_result_size(area, deep ? static_cast<std::int64_t>(bytes_per_pixel(mask.format())) : 1);
    TransformedMask result;
    result.rect = area;
    result.pixels = PixelBuffer(area.width, area.height, deep ? mask.format() : PixelFormat::gray8());
    // The fill is passed on the same 0..255 scale as the sampled values, so untouched and sampled
    // pixels of a deep mask go through the same store function.
    const std::vector<float> fill_row(static_cast<std::size_t>(area.width), static_cast<float>(fill));
    if (deep) {
        for (int y = 0; y < area.height; ++y) {
            store_coverage_row(result.pixels, y, 0, area.width, fill_row);
        }
    } else {
        result.pixels.clear(fill);
    }
    bool invertible = false;
    const QTransform inverse = transform.inverted(&invertible);
    if (!invertible || mask.empty()) {
        return result;
    }
    const TransformInterpolation mode = resolved(interpolation, transform);
    // `direct` means source and result are both gray8, so rows can be copied byte for byte. There
    // is no clip here, so row y of the result is row y of the mask.
    if (direct && copies_whole_pixels(mode, transform, area, mask.width(), mask.height())) {
        for (int y = 0; y < area.height; ++y) {
            const auto in = mask.row(y);
            std::copy(in.begin(), in.end(), result.pixels.row(y).begin());
        }
        whole_pixel_copies.fetch_add(1, std::memory_order_relaxed);
        return result;
    }
    // Anything but a one-channel 8-bit mask is read whole into values once.
    std::vector<float> plane;
    MaskSource source;
    source.width = mask.width();
    source.height = mask.height();
    source.fill = fill;
    if (direct) {
        source.bytes = mask.data().data();
    } else {
        plane.resize(static_cast<std::size_t>(mask.width()) * static_cast<std::size_t>(mask.height()));
        for (int y = 0; y < mask.height(); ++y) {
            load_coverage_row(mask, y, 0, mask.width(),
                              std::span<float>(plane).subspan(static_cast<std::size_t>(y) * mask.width(),
                                                              static_cast<std::size_t>(mask.width())));
        }
        source.plane = plane.data();
    }
    const Kernel kernel = kernel_for(mode);
    PixelBuffer& out = result.pixels;
    // Null marks a deep result, which is written a row at a time through store_coverage_row
    // instead of by byte.
    std::uint8_t* out_bytes = deep ? nullptr : out.data().data();
    for_result_rows(area, [&](int begin, int end) {
        // Each band has its own row buffer, since bands may run at the same time.
        std::vector<float> values(static_cast<std::size_t>(area.width));
        for (int j = begin; j < end; ++j) {
            for (int i = 0; i < area.width; ++i) {
                const QPointF point = inverse.map(QPointF(area.x + i + 0.5, area.y + j + 0.5));
                const std::optional<MaskSource::Value> v = sample_at(source, point.x(), point.y(), mode, kernel);
                // A point without a finite source position reads as `fill`, like one outside the
                // mask. Clamping comes before rounding because cubic sampling can overshoot: 258.3
                // becomes 255 instead of wrapping round in the byte.
                const double value = std::clamp(v ? v->v : static_cast<double>(fill), 0.0, 255.0);
                if (out_bytes != nullptr) {
                    out_bytes[static_cast<std::size_t>(j) * area.width + i] =
                        static_cast<std::uint8_t>(std::lround(value));
                } else {
                    values[static_cast<std::size_t>(i)] = static_cast<float>(value);
                }
            }
            if (out_bytes == nullptr) {
                store_coverage_row(out, j, 0, area.width, values);
            }
        }
    });
    return result;
}

}  // namespace velmor::ui
