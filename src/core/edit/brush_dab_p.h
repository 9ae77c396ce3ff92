#pragma once

// Coverage pieces of the dab painters shared by the stroke engines of this
// folder; not part of the core's public interface. All are pure.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "core/edit/brush_dab.h"
#include "core/edit/brush_dynamics.h"
#include "core/edit/brush_tip.h"
#include "core/edit/edit_target.h"

namespace velmor {

class Document;
class Layer;

// The one soft-edge falloff of every computed coverage at a distance
// d ≤ radius from the centre: 1 for a hard edge (softness ≤ 0), else 1 inside
// the hard core and a quintic smoothstep across the feather.
[[nodiscard]] inline double soft_edge_coverage(double d, double radius, std::int32_t softness) noexcept {
    if (softness <= 0) {
        return 1.0;
    }
    const double w = std::max(1.0, std::min(softness, 100) * radius / 100.0);
    const double h = std::max(0.0, radius - w);
    if (d <= h) {
        return 1.0;
    }
    double t = (d - h) / w;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    return 1.0 - t * t * t * (t * (6.0 * t - 15.0) + 10.0);
}

// brush_shape_coverage with the angle's trigonometry done once per dab.
struct ShapeCoverage {
    enum class Kind : std::uint8_t { everything, pixel_square, square, ellipse, disc };

    ShapeCoverage(std::int32_t radius, const EditOptions& options) noexcept;

    [[nodiscard]] float operator()(double dx, double dy) const noexcept {
        switch (kind) {
        case Kind::everything: return 1.0f;
        case Kind::pixel_square:
            return dx > -0.5 - r && dx <= r + 0.5 && dy > -0.5 - r && dy <= r + 0.5 ? 1.0f : 0.0f;
        case Kind::square: {
            const double u = dx * cos_theta + dy * sin_theta;
            const double v = -dx * sin_theta + dy * cos_theta;
            const double n = std::max(std::fabs(u) / r, std::fabs(v) / minor);
            if (n > 1.0) {
                return 0.0f;
            }
            return static_cast<float>(soft_edge_coverage(n * r, r, softness));
        }
        case Kind::ellipse: {
            const double u = dx * cos_theta + dy * sin_theta;
            const double v = -dx * sin_theta + dy * cos_theta;
            const double d2 = (u * u / (r * r) + v * v / (minor * minor)) * (r * r);
            if (d2 > r * r) {
                return 0.0f;
            }
            return static_cast<float>(soft_edge_coverage(std::sqrt(d2), r, softness));
        }
        case Kind::disc:
        default: {
            const double d2 = dx * dx + dy * dy;
            if (d2 > r * r) {
                return 0.0f;
            }
            return static_cast<float>(soft_edge_coverage(std::sqrt(d2), r, softness));
        }
        }
    }

    Kind kind = Kind::disc;
    std::int32_t radius = 0;
    std::int32_t softness = 0;
    double r = 0.0;
    double minor = 0.0;
    double cos_theta = 1.0;
    double sin_theta = 0.0;
};

// Floors and ceilings of coordinates for rectangle edges, saturated far
// outside any canvas so that the edge arithmetic cannot overflow.
[[nodiscard]] std::int64_t floor_to_edge(double v) noexcept;
[[nodiscard]] std::int64_t ceil_to_edge(double v) noexcept;

// The rectangle [left, right) × [top, bottom) clipped to `clip`.
[[nodiscard]] Rect clip_edges_to_rect(std::int64_t left, std::int64_t top, std::int64_t right,
                                      std::int64_t bottom, Rect clip) noexcept;

// A prepared computed-tip dab and the layer it paints.
struct PreparedDab {
    BrushDabWalk walk;
    Layer* layer = nullptr;
};

[[nodiscard]] PreparedDab prepare_brush_dab(Document& document, std::uint64_t layer_id, double x, double y,
                                            const EditOptions& options, bool erase);

// The per-pixel tail every brush path ends in: the observer, the filter, the
// writer (or write_pixel with the dab colour) and the changed rectangle. The
// layer's buffer is taken for writing once.
class DabPixelSink {
public:
    DabPixelSink(Layer& layer, const EditOptions& options, bool erase, EditColor color);

    // Row y (document) of the buffer, or null outside it. Taken per row
    // through the buffer's copy on write, so a callback that copies the
    // layer between rows never sees its copy written.
    [[nodiscard]] std::uint8_t* row(int y) {
        const int by = y - bounds_.y;
        if (by < 0 || by >= buffer_->height() || buffer_->empty()) {
            return nullptr;
        }
        return buffer_->row(by).data();
    }
    // Column x (document) of a row, or null outside the buffer.
    [[nodiscard]] std::uint8_t* pixel(std::uint8_t* row, int x) const noexcept {
        const int bx = x - bounds_.x;
        if (bx < 0 || bx >= buffer_->width()) {
            return nullptr;
        }
        return row + static_cast<std::size_t>(bx) * pixel_bytes_;
    }
    // The filter, the observer and the write of one pixel at coverage k.
    void write(int x, int y, std::uint8_t* pixel, float k, bool observe = true);

    [[nodiscard]] Rect changed() const noexcept;
    [[nodiscard]] const EditColor& color() const noexcept { return color_; }

private:
    PixelBuffer* buffer_;
    std::size_t pixel_bytes_ = 0;
    Rect bounds_{};
    std::uint16_t channels_ = 0;
    const EditOptions* options_;
    std::optional<EditOptions> recolored_;
    const EditOptions* write_options_;
    bool erase_;
    EditColor color_;
    int min_x_ = 0;
    int min_y_ = 0;
    int max_x_ = -1;
    int max_y_ = -1;
    bool any_ = false;
};

// Coverage of the computed tip (disc, ellipse or square of the options'
// roundness, angle and softness) of `radius` at an offset from its centre; a
// radius of 0 or less covers everything (the one-pixel dab).
[[nodiscard]] float brush_shape_coverage(double dx, double dy, std::int32_t radius,
                                         const EditOptions& options) noexcept;

// Bilinear coverage of the tip mask at a canvas offset from the dab centre.
[[nodiscard]] float tip_dab_coverage(const ScaledBrushTip& tip, const TipDabTransform& transform, double dx,
                                     double dy) noexcept;

// The transform of a dab without dynamics: the options' angle, aspect
// 100 / roundness (clamped to 1..100), scale 1, no flips.
[[nodiscard]] TipDabTransform plain_tip_dab_transform(const EditOptions& options) noexcept;

// The transform of a dab with a sampled variation.
[[nodiscard]] TipDabTransform varied_tip_dab_transform(const EditOptions& options,
                                                       const BrushDabVariation& variation) noexcept;

// A usable image tip: positive sides and a non-empty mask.
[[nodiscard]] bool usable_brush_tip(const ScaledBrushTip* tip) noexcept;

// The dab colour of colour dynamics: the foreground-to-background mix, the
// HSV shifts of the variation and the purity of the dynamics.
[[nodiscard]] EditColor dynamics_dab_color(const EditColor& foreground, const EditColor& background,
                                           const BrushDabVariation& variation, double purity) noexcept;

// The factor 0..1 of the dual brush at a canvas offset from the dab centre.
[[nodiscard]] double dual_brush_factor(const BrushDynamics& dynamics, std::int32_t size,
                                       const TipDabTransform& transform, double dx, double dy) noexcept;

// The factor 0..1 of the brush texture at a document pixel; fixed to the
// document grid.
[[nodiscard]] double brush_texture_factor(const BrushDynamics& dynamics, std::int32_t x, std::int32_t y) noexcept;

}  // namespace velmor
