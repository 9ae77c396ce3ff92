#pragma once

// Compositing targets: the places the render tree composites layers into.
//
// A target is any type with these members, all in document coordinates
// (there is no base class; every render function is a template over the
// target):
//
//   CompositeSampleT<Color> sample_color(int x, int y) const;
//   void store_color(int x, int y, Color color, float alpha);
//   void composite_color(int x, int y, Color color, float alpha, BlendMode mode);
//   void composite_special_fill_color(int x, int y, RgbColor color, float coverage,
//                                     float fill, float opacity, BlendMode mode);
// and optionally
//   void composite_blended_row(int x, int y, const std::uint8_t* source,
//                              const float* coverage, int count, std::uint16_t channels,
//                              float opacity, BlendMode mode);
//   void composite_source_row(int x, int y, const std::uint8_t* source, int count,
//                             std::uint16_t channels, float opacity);
//   void profile_compositor_step(const char* step, const Layer& layer, Rect rect,
//                                double milliseconds) const;
//   DeepDomain deep_domain() const;          // display when absent
//
//   void adjust_color(int x, int y, const AdjustmentSettings&, float amount);
//   void adjust_color(int x, int y, const AdjustmentLut&, float amount);  // 8-bit
// mix the adjusted colour into a covered pixel by the amount; the wrappers
// of group_targets.h forward them to their inner target.
//
// Color is RgbColor for 8-bit targets and render_detail::DeepRgb for deep
// ones. Colour is straight, with a separate alpha in 0..1; a pixel nothing
// has covered has alpha 0. Writes outside a target do nothing; reads outside
// return colour 0 with alpha 0. A target is used by one thread at a time.
//
// This header holds the protocol helpers and the three targets that write
// straight into a PixelBuffer: two RGB8 ones and an RGBA8 one, all keeping
// their alpha in a float coverage plane.

#include <chrono>
#include <concepts>
#include <optional>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/adjust/adjustment_application.h"
#include "core/color/blend_maths.h"
#include "core/color/blend_mode.h"
#include "core/color/deep_blend.h"
#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"
#include "core/model/rect.h"
#include "core/model/sample_access.h"

namespace velmor {

class Layer;

namespace render_detail {

// Red, green, blue as floats on the 0..255 scale, in a DeepDomain.
using DeepRgb = velmor::DeepRgb;

template <class Color>
struct CompositeSampleT {
    Color color{};
    float alpha = 0.0f;
};

using CompositeSample8 = CompositeSampleT<RgbColor>;

[[nodiscard]] constexpr ByteRgb to_byte_rgb(RgbColor c) noexcept { return {c.r, c.g, c.b}; }
[[nodiscard]] constexpr RgbColor to_rgb_color(const ByteRgb& c) noexcept { return {c[0], c[1], c[2]}; }

// The colour type of a target (RgbColor or DeepRgb).
template <class Target>
using target_color_t = std::remove_cvref_t<decltype(std::declval<const Target&>().sample_color(0, 0).color)>;

template <class Target>
inline constexpr bool is_deep_target_v = std::is_same_v<target_color_t<Target>, DeepRgb>;

template <class Target>
concept TargetHasCompositeBlendedRow =
    requires(Target& t, const std::uint8_t* source, const float* coverage) {
        t.composite_blended_row(0, 0, source, coverage, 0, std::uint16_t{3}, 1.0f, BlendMode::normal);
    };

template <class Target>
concept TargetHasCompositeSourceRow = requires(Target& t, const std::uint8_t* source) {
    t.composite_source_row(0, 0, source, 0, std::uint16_t{3}, 1.0f);
};

template <class Target>
concept TargetHasProfileHook = requires(const Target& t, const Layer& layer) {
    t.profile_compositor_step("", layer, Rect{}, 0.0);
};

template <class Target>
concept TargetHasDeepDomain = requires(const Target& t) {
    { t.deep_domain() } -> std::convertible_to<DeepDomain>;
};

// The domain of a target's colours: display for targets that do not say.
template <class Target>
[[nodiscard]] DeepDomain target_deep_domain(const Target& target) noexcept {
    if constexpr (TargetHasDeepDomain<Target>) {
        return target.deep_domain();
    } else {
        (void)target;
        return DeepDomain::display;
    }
}

// Runs one named step of a layer's compositing; a target with a profiling
// hook receives the step's wall time in milliseconds.
template <class Target, class Fn>
void profile_compositor_step(const Target& target, const Layer& layer, const char* step, Rect rect, Fn&& fn) {
    if constexpr (TargetHasProfileHook<Target>) {
        const auto start = std::chrono::steady_clock::now();
        std::forward<Fn>(fn)();
        const auto end = std::chrono::steady_clock::now();
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
        target.profile_compositor_step(step, layer, rect, static_cast<double>(ns) / 1000000.0);
    } else {
        (void)target;
        (void)layer;
        (void)step;
        (void)rect;
        std::forward<Fn>(fn)();
    }
}

// Width × height of a plane, non-positive sides counting as 0.
[[nodiscard]] constexpr std::size_t plane_size(int width, int height) noexcept {
    return width > 0 && height > 0 ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height) : 0;
}

}  // namespace render_detail

namespace render_detail {

// clamp_byte(adjusted × t + v × (1 − t)) for each of the first three bytes.
inline void mix_adjusted(std::uint8_t* p, std::uint8_t r, std::uint8_t g, std::uint8_t b, float t) noexcept {
    const float keep = 1.0f - t;
    p[0] = static_cast<std::uint8_t>(clamp_byte(static_cast<float>(r) * t + static_cast<float>(p[0]) * keep));
    p[1] = static_cast<std::uint8_t>(clamp_byte(static_cast<float>(g) * t + static_cast<float>(p[1]) * keep));
    p[2] = static_cast<std::uint8_t>(clamp_byte(static_cast<float>(b) * t + static_cast<float>(p[2]) * keep));
}

// The members shared by the 8-bit pixel-buffer targets: a buffer of
// `Channels` bytes a pixel (red, green, blue, then with four the alpha byte)
// placed at an origin in document space, with the alpha kept in a float
// coverage plane (one entry per pixel of the rows the target covers,
// row-major), so it keeps its precision from layer to layer. With four
// channels every write also stores clamp_byte(coverage × 255) in the fourth
// byte, so the buffer always holds the composite.
//
// A target covers all rows of its buffer or a band of them: strips of one
// render then write straight into one buffer, each from its own thread. The
// bytes are taken once, at construction: the buffer must outlive the target
// and must not be copied, resized or reassigned while the target is in use.
template <int Channels>
class CoveragePixels {
public:
    static_assert(Channels == 3 || Channels == 4);

    PixelBuffer& pixels;
    int origin_x = 0;
    int origin_y = 0;
    std::vector<float> coverage;

    [[nodiscard]] CompositeSample8 sample_color(int x, int y) const noexcept {
        const std::ptrdiff_t i = index(x, y);
        if (i < 0) {
            return {};
        }
        const std::uint8_t* p = bytes_ + i * Channels;
        return {{p[0], p[1], p[2]}, coverage[static_cast<std::size_t>(i)]};
    }

    void store_color(int x, int y, RgbColor color, float alpha) noexcept {
        const std::ptrdiff_t i = index(x, y);
        if (i < 0) {
            return;
        }
        std::uint8_t* p = bytes_ + i * Channels;
        p[0] = color.r;
        p[1] = color.g;
        p[2] = color.b;
        float& cov = coverage[static_cast<std::size_t>(i)];
        cov = clamp_unit(alpha);
        store_alpha_byte(p, cov);
    }

    void composite_color(int x, int y, RgbColor color, float alpha, BlendMode mode) noexcept {
        const float a = clamp_unit(alpha);
        if (!(a > 0.0f)) {
            return;
        }
        const std::ptrdiff_t i = index(x, y);
        if (i < 0) {
            return;
        }
        std::uint8_t* p = bytes_ + i * Channels;
        float& cov = coverage[static_cast<std::size_t>(i)];
        const ByteRgb out = composite_blended_rgb(to_byte_rgb(color), {p[0], p[1], p[2]}, mode, a, cov);
        p[0] = out[0];
        p[1] = out[1];
        p[2] = out[2];
        cov = (1.0f - a) * cov + a;
        store_alpha_byte(p, cov);
    }

    void composite_special_fill_color(int x, int y, RgbColor color, float coverage_value, float fill, float opacity,
                                      BlendMode mode) noexcept;

    // Each colour channel mixed toward its table entry (or the adjusted
    // colour) by clamp_unit(amount); pixels without coverage and the alpha
    // stay as they are.
    void adjust_color(int x, int y, const AdjustmentLut& lut, float amount) noexcept {
        const float t = clamp_unit(amount);
        std::uint8_t* p = adjustable(x, y, t);
        if (p != nullptr) {
            mix_adjusted(p, lut.red[p[0]], lut.green[p[1]], lut.blue[p[2]], t);
        }
    }

    void adjust_color(int x, int y, const AdjustmentSettings& settings, float amount) {
        const float t = clamp_unit(amount);
        std::uint8_t* p = adjustable(x, y, t);
        if (p != nullptr) {
            const RgbColor a = apply_adjustment_to_color({p[0], p[1], p[2]}, settings);
            mix_adjusted(p, a.r, a.g, a.b, t);
        }
    }

protected:
    [[nodiscard]] std::uint8_t* adjustable(int x, int y, float t) noexcept {
        if (!(t > 0.0f)) {
            return nullptr;
        }
        const std::ptrdiff_t i = index(x, y);
        if (i < 0 || !(coverage[static_cast<std::size_t>(i)] > 0.0f)) {
            return nullptr;
        }
        return bytes_ + i * Channels;
    }

    // Covers `row_count` rows of `pixels` from buffer row `first_row` (both
    // clamped to the buffer; a negative count means every row from there);
    // buffer pixel (0, 0) stays at document (origin_x, origin_y). Throws
    // std::invalid_argument with `format_error` for a buffer not in
    // `format`. Every coverage entry starts at clamp_unit(initial_coverage),
    // or at the fourth byte / 255 when there is no initial coverage.
    CoveragePixels(PixelBuffer& pixels, PixelFormat format, const char* format_error, std::optional<float> initial_coverage,
                   int origin_x, int origin_y, int first_row, int row_count);

    // Buffer index (from the first covered row) of a document pixel, or −1
    // outside the covered rows.
    [[nodiscard]] std::ptrdiff_t index(int x, int y) const noexcept {
        const long long bx = static_cast<long long>(x) - origin_x;
        const long long by = static_cast<long long>(y) - origin_y - first_row_;
        if (bx < 0 || by < 0 || bx >= width_ || by >= height_) {
            return -1;
        }
        return static_cast<std::ptrdiff_t>(by * width_ + bx);
    }

    static void store_alpha_byte(std::uint8_t* p, float cov) noexcept {
        if constexpr (Channels == 4) {
            p[3] = static_cast<std::uint8_t>(clamp_byte(cov * 255.0f));
        } else {
            (void)p;
            (void)cov;
        }
    }

    // The row member of the targets that offer composite_blended_row.
    void blend_row(int x, int y, const std::uint8_t* source, const float* coverage_values, int count,
                   std::uint16_t channels, float opacity, BlendMode mode) noexcept;

    std::uint8_t* bytes_ = nullptr;  // the first covered row
    int width_ = 0;
    int height_ = 0;  // covered rows
    int first_row_ = 0;
};

extern template class CoveragePixels<3>;
extern template class CoveragePixels<4>;

using Rgb8CoveragePixels = CoveragePixels<3>;

}  // namespace render_detail

// An RGB8 buffer at an origin with a coverage plane, with a row member for
// the compositor's row paths.
class Rgb8PixelBufferTarget : public render_detail::CoveragePixels<3> {
public:
    // Throws std::invalid_argument "The starter compositor currently supports
    // RGB8 destinations only" for a buffer of any other format.
    Rgb8PixelBufferTarget(PixelBuffer& pixels, float initial_coverage, int origin_x, int origin_y);
    // Only `row_count` buffer rows from `first_row`, pixel (0, 0) still at
    // the origin; the coverage plane holds those rows only.
    Rgb8PixelBufferTarget(PixelBuffer& pixels, float initial_coverage, int origin_x, int origin_y, int first_row,
                          int row_count);

    // Blends `count` source pixels of `channels` bytes (red, green, blue, then
    // alpha with four or more) into row y from column x, each at its alpha
    // times coverage[j] (when given) times opacity; clipped to the buffer.
    void composite_blended_row(int x, int y, const std::uint8_t* source, const float* coverage_values, int count,
                               std::uint16_t channels, float opacity, BlendMode mode) noexcept {
        blend_row(x, y, source, coverage_values, count, channels, opacity, mode);
    }
};

// An RGB8 buffer at the document origin with a coverage plane, offering only
// one-pixel operations.
class Rgb8PerPixelTarget : public render_detail::CoveragePixels<3> {
public:
    // Throws std::invalid_argument "BMP RGB render target requires RGB8
    // pixels" for a buffer of any other format.
    Rgb8PerPixelTarget(PixelBuffer& pixels, float initial_coverage);
};

// An RGBA8 buffer placed at an origin, with the row member of the RGB8
// buffer target. The alpha starts as the fourth byte / 255 and is kept in
// the coverage plane; the fourth byte follows every write.
class Rgba8PixelBufferTarget : public render_detail::CoveragePixels<4> {
public:
    // Throws std::invalid_argument "The RGBA compositing target requires
    // RGBA8 pixels" for a buffer of any other format.
    Rgba8PixelBufferTarget(PixelBuffer& pixels, int origin_x, int origin_y);
    // Only `row_count` buffer rows from `first_row`, as for the RGB8 target.
    Rgba8PixelBufferTarget(PixelBuffer& pixels, int origin_x, int origin_y, int first_row, int row_count);

    // As Rgb8PixelBufferTarget::composite_blended_row.
    void composite_blended_row(int x, int y, const std::uint8_t* source, const float* coverage_values, int count,
                               std::uint16_t channels, float opacity, BlendMode mode) noexcept {
        blend_row(x, y, source, coverage_values, count, channels, opacity, mode);
    }
};

}  // namespace velmor
