#pragma once

// The geometry behind the script host's layer transform and image resize:
// a projective map, and resampling a layer's pixels through it. GUI-free and
// thread-safe on distinct buffers.

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/edit/resample.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui::layer_geometry {

// The editor's resampling methods; the transform sampler evaluates their
// kernels point by point.
using Resampling = ResampleMethod;

// Row-major 3 × 3: x' = (m0·x + m1·y + m2) / w, y' = (m3·x + m4·y + m5) / w
// with w = m6·x + m7·y + m8.
struct Projective {
    std::array<double, 9> m{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};

    [[nodiscard]] std::pair<double, double> map(double x, double y) const noexcept;
    // The point lies on the visible side of the horizon.
    [[nodiscard]] bool in_front(double x, double y) const noexcept;
    // This map applied after `first`.
    [[nodiscard]] Projective then_after(const Projective& first) const noexcept;
    [[nodiscard]] std::optional<Projective> inverse() const noexcept;

    // [a, b, c, d, e, f]: x' = a·x + c·y + e, y' = b·x + d·y + f.
    [[nodiscard]] static Projective affine(const std::array<double, 6>& matrix) noexcept;
    // The box's corners (top-left, top-right, bottom-right, bottom-left) to
    // the quad's points; none for an empty box or a degenerate quad.
    [[nodiscard]] static std::optional<Projective> box_to_quad(Rect box,
                                                               const std::array<std::pair<double, double>, 4>& quad);
};

// 0 automatic, 1 nearest, 2 bilinear, 3 bicubic, 4 smoother, 5 sharper;
// automatic, none and unknown values resample bicubic.
[[nodiscard]] Resampling resampling_from_method(std::optional<int> method) noexcept;

struct ResampledPixels {
    PixelBuffer pixels;
    Rect bounds;
};

// The pixels lying at `source_rect`, mapped by `forward` into the smallest
// whole-pixel rectangle holding the mapped rectangle, sampled at pixel
// centres. A buffer without alpha gains one, except a mask, which reads as
// `mask_outside` beyond its pixels. None when the map cannot be inverted, a
// corner crosses the horizon, the result would exceed 300000 pixels a side
// or 2^30 pixels, or `cancel` became true.
[[nodiscard]] std::optional<ResampledPixels> resample_pixels(const PixelBuffer& source, Rect source_rect,
                                                             const Projective& forward, Resampling method,
                                                             std::optional<std::uint8_t> mask_outside,
                                                             const std::atomic<bool>* cancel);

// The layer's own pixels and its linked mask, resampled in place; children
// are left alone. False (layer partly changed) when a resample was refused.
bool transform_layer_pixels(Layer& layer, const Projective& forward, Resampling method,
                            const std::atomic<bool>* cancel);

// The canvas has an interactive free, warp or path transform under way.
template <typename Canvas = CanvasWidget>
[[nodiscard]] bool canvas_transform_pending(const Canvas& canvas) {
    return canvas.free_transform_active() || canvas.warp_transform_active() || canvas.path_transform_active();
}

// The canvas's transform interpolation as a resample method (0..5); none for
// a value outside the canvas's six.
template <typename Canvas = CanvasWidget>
[[nodiscard]] std::optional<int> canvas_interpolation(const Canvas& canvas) {
    // Nearest, bilinear, bicubic, smoother, sharper, automatic.
    static constexpr std::array<int, 6> kMethods = {1, 2, 3, 4, 5, 0};
    const int value = static_cast<int>(canvas.transform_interpolation());
    return value >= 0 && value < 6 ? std::optional<int>(kMethods[static_cast<std::size_t>(value)]) : std::nullopt;
}

}  // namespace velmor::ui::layer_geometry
