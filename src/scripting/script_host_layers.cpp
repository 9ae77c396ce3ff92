// Geometry and layer-list changes of a document made on behalf of a script:
// transforming one layer, copying layers into another document, resampling
// the whole image and adding image files as layers. Each operation checks
// everything it can before prepare_mutation, so that a refusal leaves no undo
// step, and looks its session up again after anything that may run the event
// loop.

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/edit/document_resize.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_links.h"
#include "core/model/layer_locks.h"
#include "core/model/pixel_buffer.h"
#include "core/model/smart_filter_effects_store.h"
#include "core/model/smart_object_placement.h"
#include "core/process/parallel_rows.h"
#include "formats/builtin_formats.h"
#include "formats/file_bytes.h"
#include "formats/format_registry.h"
#include "scripting/objects/script_layer_object.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_engine_host.h"
#include "scripting/script_host_layers_p.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/image_conversion.h"
#include "ui/session/document_session.h"
#include "ui/session/layer_tree_copies.h"
#include "ui/shell/image_file_reader.h"
#include "ui/window/layers/cross_document_layers.h"
#include "ui/window/layers/files_as_layers_command.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace layer_geometry {

namespace {

// Larger outputs are refused before anything is allocated.
constexpr long long kMaximumSide = 300000;
// mapped_bounds() compares with strictly greater, so a result of 32768 × 32768, exactly 2^30
// pixels, still passes, while 40000 × 40000 is refused although each side is far below
// kMaximumSide.
constexpr long long kMaximumPixels = 1LL << 30;

// Pulls a value within a millionth of a whole number onto it, because matrix arithmetic leaves
// tiny errors. Without it a right edge of 100.0000000001 would round up to 101 and give the result
// an extra column, and floor() of 4.9999999999 would pick pixel 4 instead of 5.
[[nodiscard]] double snapped(double value) noexcept {
    const double nearest = std::round(value);
    return std::fabs(value - nearest) < 1e-6 ? nearest : value;
}

[[nodiscard]] float load_sample(const std::uint8_t* bytes, BitDepth depth, int channel) noexcept {
    switch (depth) {
        case BitDepth::u8:
            return static_cast<float>(bytes[channel]) * (1.0f / 255.0f);
        case BitDepth::u16: {
            std::uint16_t value = 0;
            std::memcpy(&value, bytes + static_cast<std::size_t>(channel) * 2, 2);
            return static_cast<float>(value) * (1.0f / 65535.0f);
        }
        case BitDepth::f32: {
            float value = 0.0f;
            std::memcpy(&value, bytes + static_cast<std::size_t>(channel) * 4, 4);
            return value;
        }
    }
    return 0.0f;
}

// The reverse of load_sample(). Integer depths are clamped whatever `clamp` says, since a cubic
// kernel can overshoot and 1.04 would not fit the type; 0.5 is stored as 128 in 8 bits because
// lround() rounds 127.5 up. For f32 the caller decides, so that colours above 1.0 can survive.
void store_sample(std::uint8_t* bytes, BitDepth depth, int channel, float value, bool clamp) noexcept {
    switch (depth) {
        case BitDepth::u8:
            bytes[channel] = static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
            return;
        case BitDepth::u16: {
            const auto stored = static_cast<std::uint16_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 65535.0f));
            std::memcpy(bytes + static_cast<std::size_t>(channel) * 2, &stored, 2);
            return;
        }
        case BitDepth::f32: {
            const float stored = clamp ? std::clamp(value, 0.0f, 1.0f) : value;
            std::memcpy(bytes + static_cast<std::size_t>(channel) * 4, &stored, 4);
            return;
        }
    }
}

// What one resampling pass reads and writes.
struct Pass {
    const PixelBuffer* source = nullptr;
    Rect source_rect;  // where the source pixels lie in document coordinates
    PixelBuffer* target = nullptr;
    Rect target_rect;
    Projective to_source;  // target document point → source document point
    Resampling method = Resampling::bilinear;
    // A mask has no alpha: outside its pixels it reads as this value.
    std::optional<float> outside;
    const std::atomic<bool>* cancel = nullptr;
};

constexpr int kMaxChannels = 8;

// Scalar kernel over target rows [begin, end).
void resample_rows(const Pass& pass, int begin, int end) {
    const PixelFormat in = pass.source->format();
    const PixelFormat out = pass.target->format();
    const int in_channels = in.channel_count;
    const bool mask = pass.outside.has_value();
    const bool in_alpha = !mask && (in_channels == 2 || in_channels == 4);
    const int colours = in_alpha ? in_channels - 1 : in_channels;
    const std::size_t in_pixel = bytes_per_pixel(in);
    const std::size_t out_pixel = bytes_per_pixel(out);
    const int width = pass.source->width();
    const int height = pass.source->height();
    const bool float_out = out.depth == BitDepth::f32;
    const ResampleKernel kernel = resample_kernel(pass.method);

    // Premultiplied colour and alpha of one source pixel; outside pixels are
    // transparent (or the mask's outside value).
    const auto tap = [&](int sx, int sy, std::array<float, kMaxChannels>& value, float& alpha) {
        if (sx < 0 || sy < 0 || sx >= width || sy >= height) {
            for (int c = 0; c < colours; ++c) {
                value[static_cast<std::size_t>(c)] = mask ? *pass.outside : 0.0f;
            }
            alpha = mask ? 1.0f : 0.0f;
            return;
        }
        const std::uint8_t* pixel = pass.source->pixel(sx, sy);
        // Colour is multiplied by alpha before it is weighted, so a transparent neighbour adds no
        // colour of its own. Opaque red and a transparent pixel in equal parts sum to red 0.5 and
        // alpha 0.5; the division at the end gives back red 1.0 instead of a dark fringe.
        alpha = in_alpha ? std::clamp(load_sample(pixel, in.depth, colours), 0.0f, 1.0f) : 1.0f;
        for (int c = 0; c < colours; ++c) {
            value[static_cast<std::size_t>(c)] = load_sample(pixel, in.depth, c) * alpha;
        }
    };

    std::array<float, kMaxChannels> sum{};
    std::array<float, kMaxChannels> value{};
    for (int y = begin; y < end; ++y) {
        if (pass.cancel != nullptr && pass.cancel->load(std::memory_order_relaxed)) {
            return;
        }
        std::uint8_t* row = pass.target->row(y).data();
        for (int x = 0; x < pass.target_rect.width; ++x) {
            // Works backwards from the target, so enlarging leaves no holes: the centre of a
            // target pixel is mapped into the source document and then shifted into the source
            // buffer. For a layer at x = 10 moved right by 5, target pixel 0 has its centre at
            // 15.5, maps to 10.5 and lands at 0.5, the centre of source pixel 0.
            const double dx = pass.target_rect.x + x + 0.5;
            const double dy = pass.target_rect.y + y + 0.5;
            const auto [docx, docy] = pass.to_source.map(dx, dy);
            const double sx = docx - pass.source_rect.x;
            const double sy = docy - pass.source_rect.y;
            std::uint8_t* target = row + static_cast<std::size_t>(x) * out_pixel;
            float alpha = 0.0f;
            sum.fill(0.0f);
            // A point on the horizon divides by zero and yields infinity or NaN, which must not
            // reach the integer casts below. Coordinates of -1 make tap() take its outside branch,
            // so the pixel becomes transparent or takes the mask's outside value.
            if (!std::isfinite(sx) || !std::isfinite(sy)) {
                tap(-1, -1, sum, alpha);
            } else if (pass.method == Resampling::nearest) {
                const double fx = std::floor(snapped(sx));
                const double fy = std::floor(snapped(sy));
                const bool inside = fx >= 0 && fy >= 0 && fx < width && fy < height;
                // The plain copy needs identical formats, so a layer that gains an alpha channel
                // goes through tap() instead. It also keeps the colour stored under fully
                // transparent pixels, which the premultiplied path would turn into zero.
                if (inside && in == out) {
                    // Whole pixels are copied as they are, bit for bit.
                    std::memcpy(target, pass.source->pixel(static_cast<int>(fx), static_cast<int>(fy)), in_pixel);
                    continue;
                }
                tap(inside ? static_cast<int>(fx) : -1, inside ? static_cast<int>(fy) : -1, sum, alpha);
            } else {
                const bool cubic = pass.method != Resampling::bilinear;
                // Pixel centres lie at .5, so subtracting it makes whole numbers of u and v fall
                // on source pixels. When a layer at the origin is doubled, target pixel 1 maps to
                // 0.75, giving u = 0.25: base pixel 0 and fraction 0.25, so the bilinear taps 0
                // and 1 weigh 0.75 and 0.25.
                const double u = snapped(sx - 0.5);
                const double v = snapped(sy - 0.5);
                const double fu = std::floor(u);
                const double fv = std::floor(v);
                const double tu = u - fu;
                const double tv = v - fv;
                // Beyond this margin the taps, which reach at most two pixels past the base, would
                // miss the source anyway. Leaving early saves the work and keeps values too large
                // for an int away from the casts, where the conversion would be undefined.
                if (fu < -4.0 || fv < -4.0 || fu > width + 4.0 || fv > height + 4.0) {
                    tap(-1, -1, sum, alpha);
                } else {
                    const int x0 = static_cast<int>(fu);
                    const int y0 = static_cast<int>(fv);
                    // Cubic kernels take a 4 × 4 block, from one pixel before the base to two
                    // after it; bilinear takes 2 × 2. The kernel receives the signed distance from
                    // the sample point, so with tu = 0.25 the cubic taps lie at -1.25, -0.25, 0.75
                    // and 1.75.
                    const int first = cubic ? -1 : 0;
                    const int last = cubic ? 2 : 1;
                    for (int j = first; j <= last; ++j) {
                        const double wy = kernel.weight(j - tv);
                        if (wy == 0.0) {
                            continue;
                        }
                        for (int i = first; i <= last; ++i) {
                            const double wx = kernel.weight(i - tu);
                            const double w = wx * wy;
                            if (w == 0.0) {
                                continue;
                            }
                            float a = 0.0f;
                            tap(x0 + i, y0 + j, value, a);
                            for (int c = 0; c < colours; ++c) {
                                sum[static_cast<std::size_t>(c)] += static_cast<float>(w) * value[static_cast<std::size_t>(c)];
                            }
                            alpha += static_cast<float>(w) * a;
                        }
                    }
                }
            }
            // The negative lobes of a cubic kernel can push the sum below 0 or above 1. Alpha is
            // clamped before the division so that colour is divided by the same alpha that is
            // stored.
            alpha = std::clamp(alpha, 0.0f, 1.0f);
            for (int c = 0; c < colours; ++c) {
                // A mask's sum is already the final value, with the outside value blended in at
                // the edges. For a layer the premultiplying is undone here, and zero alpha gives
                // zero colour instead of a division by zero.
                const float colour = mask ? sum[static_cast<std::size_t>(c)]
                                          : (alpha > 0.0f ? sum[static_cast<std::size_t>(c)] / alpha : 0.0f);
                store_sample(target, out.depth, c, colour, !float_out || mask);
            }
            if (!mask) {
                store_sample(target, out.depth, colours, alpha, true);
            }
        }
    }
}

[[nodiscard]] std::optional<Rect> mapped_bounds(const Projective& forward, Rect rect) {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    const std::array<std::pair<double, double>, 4> corners = {
        std::pair<double, double>{rect.x, rect.y},
        {static_cast<double>(rect.x) + rect.width, rect.y},
        {static_cast<double>(rect.x) + rect.width, static_cast<double>(rect.y) + rect.height},
        {rect.x, static_cast<double>(rect.y) + rect.height}};
    for (std::size_t i = 0; i < corners.size(); ++i) {
        if (!forward.in_front(corners[i].first, corners[i].second)) {
            return std::nullopt;
        }
        const auto [x, y] = forward.map(corners[i].first, corners[i].second);
        left = i == 0 ? x : std::min(left, x);
        top = i == 0 ? y : std::min(top, y);
        right = i == 0 ? x : std::max(right, x);
        bottom = i == 0 ? y : std::max(bottom, y);
    }
    left = std::floor(snapped(left));
    top = std::floor(snapped(top));
    right = std::ceil(snapped(right));
    bottom = std::ceil(snapped(bottom));
    // Checked while the values are still doubles, so that neither the casts to int nor the product
    // of the sides can overflow.
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom) ||
        left < -kMaximumSide || top < -kMaximumSide || right > kMaximumSide || bottom > kMaximumSide ||
        right - left > kMaximumSide || bottom - top > kMaximumSide ||
        (right - left) * (bottom - top) > static_cast<double>(kMaximumPixels)) {
        return std::nullopt;
    }
    return Rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                static_cast<int>(bottom - top)};
}

}  // namespace

std::pair<double, double> Projective::map(double x, double y) const noexcept {
    const double w = m[6] * x + m[7] * y + m[8];
    return {(m[0] * x + m[1] * y + m[2]) / w, (m[3] * x + m[4] * y + m[5]) / w};
}

bool Projective::in_front(double x, double y) const noexcept { return m[6] * x + m[7] * y + m[8] > 1e-12; }

// The input lists the matrix column by column while `m` is stored row by row, hence the index
// order 0, 2, 4, 1, 3, 5. [1, 0, 0, 1, 30, 20] becomes a move by 30 across and 20 down; the last
// row 0, 0, 1 keeps w at 1.
Projective Projective::affine(const std::array<double, 6>& matrix) noexcept {
    return Projective{{matrix[0], matrix[2], matrix[4], matrix[1], matrix[3], matrix[5], 0.0, 0.0, 1.0}};
}

std::optional<Projective> Projective::box_to_quad(Rect box, const std::array<std::pair<double, double>, 4>& quad) {
    if (box.empty()) {
        return std::nullopt;
    }
    const auto [x0, y0] = quad[0];
    const auto [x1, y1] = quad[1];
    const auto [x2, y2] = quad[2];
    const auto [x3, y3] = quad[3];
    // The unit square's corners (0,0), (1,0), (1,1), (0,1) go to the quad.
    const double sx = x0 - x1 + x2 - x3;
    const double sy = y0 - y1 + y2 - y3;
    double g = 0.0;
    double h = 0.0;
    // Both sums are zero for a parallelogram; g and h then stay 0 and the map is affine. Otherwise
    // they are solved so that corner (1,1) also lands on quad[2]. The trapezoid (0,0), (10,0),
    // (8,10), (2,10) gives sx = -4, sy = 0 and det = -60, hence g = 0 and h = 2/3.
    if (sx != 0.0 || sy != 0.0) {
        const double dx1 = x1 - x2;
        const double dx2 = x3 - x2;
        const double dy1 = y1 - y2;
        const double dy2 = y3 - y2;
        const double det = dx1 * dy2 - dx2 * dy1;
        // A zero determinant means that quad[2] lies on the line through quad[1] and quad[3], so
        // no usable map exists.
        if (det == 0.0) {
            return std::nullopt;
        }
        g = (sx * dy2 - dx2 * sy) / det;
        h = (dx1 * sy - sx * dy1) / det;
    }
    const Projective square{{x1 - x0 + g * x1, x3 - x0 + h * x3, x0, y1 - y0 + g * y1, y3 - y0 + h * y3, y0, g, h, 1.0}};
    const double w = box.width;
    const double hgt = box.height;
    const Projective to_unit{{1.0 / w, 0.0, -box.x / w, 0.0, 1.0 / hgt, -box.y / hgt, 0.0, 0.0, 1.0}};
    // Read right to left: the box is first shifted and scaled to the unit square, then the square
    // is sent to the quad. In a box at x = 20 with width 40, x = 30 becomes 0.25.
    return square.then_after(to_unit);
}

Projective Projective::then_after(const Projective& first) const noexcept {
    Projective result;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) {
                sum += m[static_cast<std::size_t>(r * 3 + k)] * first.m[static_cast<std::size_t>(k * 3 + c)];
            }
            result.m[static_cast<std::size_t>(r * 3 + c)] = sum;
        }
    }
    return result;
}

// Transposed cofactors divided by the determinant. A determinant near zero means that the map
// flattens the plane, as a scale by 0 along one axis does, and no source position can be recovered
// for a target pixel.
std::optional<Projective> Projective::inverse() const noexcept {
    const auto& a = m;
    const double c00 = a[4] * a[8] - a[5] * a[7];
    const double c01 = a[5] * a[6] - a[3] * a[8];
    const double c02 = a[3] * a[7] - a[4] * a[6];
    const double det = a[0] * c00 + a[1] * c01 + a[2] * c02;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) {
        return std::nullopt;
    }
    const double k = 1.0 / det;
    return Projective{{c00 * k, (a[2] * a[7] - a[1] * a[8]) * k, (a[1] * a[5] - a[2] * a[4]) * k, c01 * k,
                       (a[0] * a[8] - a[2] * a[6]) * k, (a[2] * a[3] - a[0] * a[5]) * k, c02 * k,
                       (a[1] * a[6] - a[0] * a[7]) * k, (a[0] * a[4] - a[1] * a[3]) * k}};
}

Resampling resampling_from_method(std::optional<int> method) noexcept {
    switch (method.value_or(0)) {
        case 1:
            return Resampling::nearest;
        case 2:
            return Resampling::bilinear;
        case 4:
            return Resampling::bicubic_smoother;
        case 5:
            return Resampling::bicubic_sharper;
        default:
            return Resampling::bicubic;
    }
}

std::optional<ResampledPixels> resample_pixels(const PixelBuffer& source, Rect source_rect, const Projective& forward,
                                               Resampling method, std::optional<std::uint8_t> mask_outside,
                                               const std::atomic<bool>* cancel) {
    const std::optional<Projective> backward = forward.inverse();
    const std::optional<Rect> target_rect = mapped_bounds(forward, source_rect);
    // The channel limit is one below kMaxChannels because a buffer without alpha gets one more
    // channel below.
    if (!backward || !target_rect || source.empty() || source.format().channel_count > kMaxChannels - 1) {
        return std::nullopt;
    }
    PixelFormat format = source.format();
    if (!mask_outside && format.channel_count != 2 && format.channel_count != 4) {
        // The corners leave transparent pixels behind, so the result needs alpha.
        format.channel_count = static_cast<std::uint8_t>(format.channel_count + 1);
    }
    ResampledPixels result{PixelBuffer(target_rect->width, target_rect->height, format), *target_rect};
    // Success with no pixels, not a refusal: a layer one pixel wide at x = 0, scaled by 1e-7
    // across, still has an inverse, but both edges snap to 0 and the width is 0.
    if (target_rect->empty()) {
        return result;
    }
    Pass pass;
    pass.source = &source;
    pass.source_rect = source_rect;
    pass.target = &result.pixels;
    pass.target_rect = *target_rect;
    pass.to_source = *backward;
    pass.method = method;
    if (mask_outside) {
        // The outside value is an 8-bit number whatever the depth of the mask's pixels, so it is
        // scaled to the 0..1 range that load_sample() gives for integer samples.
        pass.outside = static_cast<float>(*mask_outside) / 255.0f;
    }
    pass.cancel = cancel;
    // Make the storage private once, before the bands write into it.
    (void)result.pixels.mutable_bytes();
    parallel_for_row_bands(target_rect->height, 64, 16, [&](int begin, int end) { resample_rows(pass, begin, end); });
    // Bands that saw the flag return with rows still unwritten and do not report it, so the flag
    // is read once more here and the partial result is dropped.
    if (cancel != nullptr && cancel->load()) {
        return std::nullopt;
    }
    return result;
}

// Pixels and mask are resampled separately because each has its own rectangle. The mask comes
// second, so when it is refused the new pixels are already in the layer; a caller that needs the
// old state must keep a copy.
bool transform_layer_pixels(Layer& layer, const Projective& forward, Resampling method,
                            const std::atomic<bool>* cancel) {
    if (!layer.pixels().empty()) {
        std::optional<ResampledPixels> moved =
            resample_pixels(layer.pixels(), layer.bounds(), forward, method, std::nullopt, cancel);
        if (!moved) {
            return false;
        }
        layer.set_pixels(std::move(moved->pixels));
        layer.set_bounds(moved->bounds);
    }
    // An unlinked mask stays where it is while the layer's pixels move. A linked one is edited as
    // a copy, which carries over its other settings, and its default colour fills the corners that
    // a rotation uncovers.
    if (layer.mask() && !layer.mask()->pixels.empty() && layer_mask_linked(layer)) {
        LayerMask mask = *layer.mask();
        std::optional<ResampledPixels> moved =
            resample_pixels(mask.pixels, mask.bounds, forward, method, mask.default_color, cancel);
        if (!moved) {
            return false;
        }
        mask.pixels = std::move(moved->pixels);
        mask.bounds = moved->bounds;
        layer.set_mask(std::move(mask));
    }
    return true;
}

}  // namespace layer_geometry

namespace {

using layer_geometry::Projective;
using layer_geometry::Resampling;

void collect_names(const std::vector<Layer>& layers, std::set<std::string>& names) {
    for (const Layer& layer : layers) {
        names.insert(layer.name());
        collect_names(layer.children(), names);
    }
}

}  // namespace

// Hands the geometry to the canvas as a callback over the layer's corners, and the undo step as a
// second callback for the moment before writing. True means that the transform was applied or that
// nothing had to change; false means a thrown script error or a refused mutation.
bool ScriptEngineHost::transform_layer(std::int64_t session_id, std::uint64_t layer_id,
                                       const std::optional<std::array<double, 6>>& matrix,
                                       const std::optional<std::array<QPointF, 4>>& quad,
                                       std::optional<int> interpolation) {
    pump_progress_indicator();
    const QString gone = tr("The document is no longer open.");
    DocumentSession* session = window_.session_with_id(session_id);
    CanvasWidget* canvas = session_canvas(session_id);
    if (session == nullptr || canvas == nullptr) {
        throw_js_error(gone);
        return false;
    }
    if (layer_geometry::canvas_transform_pending(*canvas)) {
        throw_js_error(tr("%1: finish the pending transform first.").arg(QStringLiteral("layer.transform")));
        return false;
    }
    // Resample methods 0..5 in the order of the canvas's interpolation choice.
    static constexpr std::array<TransformInterpolation, 6> kInterpolations = {
        TransformInterpolation::bicubic_automatic, TransformInterpolation::nearest_neighbor,
        TransformInterpolation::bilinear,          TransformInterpolation::bicubic,
        TransformInterpolation::bicubic_smoother,  TransformInterpolation::bicubic_sharper};
    std::optional<TransformInterpolation> chosen;
    if (interpolation && *interpolation >= 0 && *interpolation <= 5) {
        chosen = kInterpolations[static_cast<std::size_t>(*interpolation)];
    }
    // The old bounds have to be read before the transform, because the change notice at the end
    // covers both the area the layer leaves and the one it moves to.
    const Layer* layer = std::as_const(session->document).find_layer(layer_id);
    const QRect before = layer != nullptr ? qrect_from_rect(layer_render_bounds(*layer)) : QRect();
    // An explicit quad wins over a matrix, and its points are the final corner positions. With
    // neither, the corners come back unchanged. The matrix is laid out as in Projective::affine():
    // [2, 0, 0, 1, 5, 0] sends the point (10, 4) to (25, 4).
    const auto map_corners = [&](const CanvasWidget::TransformQuad& corners) {
        if (quad) {
            return *quad;
        }
        if (!matrix) {
            return corners;
        }
        const std::array<double, 6>& m = *matrix;
        CanvasWidget::TransformQuad mapped{};
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const QPointF p = corners[i];
            mapped[i] = QPointF(m[0] * p.x() + m[2] * p.y() + m[4], m[1] * p.x() + m[3] * p.y() + m[5]);
        }
        return mapped;
    };
    // The run's undo step is taken only once the canvas is about to write, so
    // a refused transform leaves the history as it was.
    bool prepared = false;
    // Tells a canvas that found nothing to write from a mutation that was refused, since
    // `prepared` is false in both cases.
    bool asked = false;
    const auto before_write = [&]() {
        asked = true;
        // The order of the && matters: prepare_mutation() may run the event loop, so both pointers
        // are compared with a new lookup after it and before the canvas goes on to write.
        prepared = prepare_mutation(session_id) && window_.session_with_id(session_id) == session &&
                   session_canvas(session_id) == canvas;
        return prepared;
    };
    const QString failure = canvas->apply_scripted_free_transform(layer_id, map_corners, chosen, before_write);
    if (!failure.isEmpty()) {
        throw_js_error(failure);
        return false;
    }
    if (!prepared) {
        return !asked;  // true: nothing changed; false: the mutation was refused before any write
    }
    session = window_.session_with_id(session_id);
    if (session == nullptr) {
        throw_js_error(gone);
        return false;
    }
    const Layer* target = std::as_const(session->document).find_layer(layer_id);
    const QRect after = target != nullptr ? qrect_from_rect(layer_render_bounds(*target)) : QRect();
    note_pixels_changed(session_id, before.united(after), true);
    return true;
}

std::vector<std::uint64_t> ScriptEngineHost::duplicate_layers_to_session(std::int64_t source_session_id,
                                                                         std::vector<std::uint64_t> layer_ids,
                                                                         std::int64_t target_session_id,
                                                                         QString* error) {
    pump_progress_indicator();
    const auto fail = [&](const QString& text) {
        if (error != nullptr) {
            *error = text;
        }
        return std::vector<std::uint64_t>{};
    };
    DocumentSession* source = window_.session_with_id(source_session_id);
    DocumentSession* target = window_.session_with_id(target_session_id);
    if (source == nullptr || target == nullptr) {
        return fail(tr("The document is no longer open."));
    }
    // Centred, or in place between documents of one size; taken names become
    // the next free copy name.
    CrossDocumentLayerPlacement placement;
    placement.keep_position_if_same_size = true;
    QString failure;
    const std::vector<std::uint64_t> added = copy_layers_between_sessions(
        *source, layer_ids, *target, placement,
        [this, source, target, source_session_id, target_session_id] {
            // The pump may close either document: nothing is copied then.
            return prepare_mutation(target_session_id) && window_.session_with_id(source_session_id) == source &&
                   window_.session_with_id(target_session_id) == target;
        },
        &failure);
    // An empty list with no failure text leaves `error` untouched, so callers must judge by the
    // returned ids and not by `error` alone. No change is announced in that case.
    if (added.empty()) {
        return failure.isEmpty() ? std::vector<std::uint64_t>{} : fail(failure);
    }
    note_structure_changed(target_session_id);
    return added;
}

bool ScriptEngineHost::resize_session_image(std::int64_t session_id, int width, int height, int method) {
    DocumentSession* session = window_.session_with_id(session_id);
    if (session == nullptr) {
        return false;
    }
    const Document& current = session->document;
    // The present size counts as done before anything is prepared, so asking for it adds no undo
    // step.
    if (width == current.width() && height == current.height()) {
        return true;
    }
    if (width <= 0 || height <= 0) {
        return false;
    }
    if (!prepare_mutation(session_id)) {
        return false;
    }
    // `current` refers into the session as it was before prepare_mutation() and must not be used
    // from here on: the document may have been closed meanwhile.
    session = window_.session_with_id(session_id);
    if (session == nullptr) {
        return false;
    }
    const auto chosen = static_cast<ResampleMethod>(method >= 0 && method <= 5 ? method : 0);
    // The window's resize keeps the interface alive while it runs and stops
    // once the run is interrupted.
    const auto keep_going = [this]() {
        pump_progress_indicator();
        return engine() == nullptr || !engine_interrupted();
    };
    bool resized = false;
    try {
        resized = window_.resize_document_image(*session, width, height, chosen, keep_going);
    } catch (const std::bad_alloc&) {
        // The document is untouched; the run's step holds it as it was.
        throw_js_error(tr("Not enough memory to resize the image to %1 \u00D7 %2.").arg(width).arg(height));
        return false;
    }
    // keep_going pumps the event loop during the resize, so the session is compared by id once
    // more; a document closed meanwhile gets no change notice.
    if (!resized || window_.session_with_id(session_id) != session) {
        return false;
    }
    note_structure_changed(session_id);
    return true;
}

std::vector<std::uint64_t> ScriptEngineHost::import_files_as_layers(std::int64_t session_id, const QStringList& paths,
                                                                    QString* error) {
    pump_progress_indicator();
    const auto fail = [&](const QString& text) {
        if (error != nullptr) {
            *error = text;
        }
        return std::vector<std::uint64_t>{};
    };
    DocumentSession* session = window_.session_with_id(session_id);
    if (session == nullptr) {
        return fail(tr("The document is no longer open."));
    }
    const Document& document = session->document;
    if (document.format().color_model != ColorMode::rgb) {
        return fail(tr("Files can be added as layers to RGB documents only."));
    }
    // Memory is estimated as RGBA at the document's depth, not the file's: 4 bytes a pixel at 8
    // bits, 8 at 16 bits and 16 at 32-bit float.
    const auto per_pixel =
        static_cast<std::int64_t>(bytes_per_pixel(PixelFormat{ColorMode::rgb, document.format().depth, 4}));
    // The paths are all checked before the first file is added, so one refused image ends the
    // whole call while the document is still untouched.
    for (const QString& path : paths) {
        if (const QString refusal = image_file_memory_refusal(path, per_pixel);
            !refusal.isEmpty()) {
            return fail(refusal);
        }
    }
    QString failure;
    AddFilesAsLayersResult added = add_files_as_layers(
        window_, *session, paths, std::nullopt, FailedFilesPolicy::AllOrNothing,
        [this](int, int) {
            pump_progress_indicator();
            return engine() == nullptr || !engine_interrupted();
        },
        [this, session_id](DocumentSession&) { return prepare_mutation(session_id); }, &failure);
    // An interrupted import returns an empty list and leaves `error` unset, unlike a failure that
    // comes with a text.
    if (added.cancelled) {
        return {};
    }
    if (added.added_layer_ids.empty()) {
        return failure.isEmpty() ? std::vector<std::uint64_t>{} : fail(failure);
    }
    note_structure_changed(session_id);
    return added.added_layer_ids;
}

}  // namespace velmor::ui
