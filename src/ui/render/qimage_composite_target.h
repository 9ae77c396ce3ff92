#pragma once

// The compositing target through which the interface's 8-bit document
// renderer writes into a QImage: RGB888 (bytes R, G, B, every pixel opaque)
// or RGBA8888 (bytes R, G, B, A, straight alpha) covering a rectangle of the
// document whose top-left pixel sits at (origin_x, origin_y).
//
// A target keeps the image by pointer and does not own it; it takes the
// image's bytes once, at construction (detaching a shared image then), so
// the image must outlive the target and must not be copied, resized or
// reassigned while the target is in use. It never checks the image format
// against `has_alpha`; whoever builds a target keeps them consistent. All
// coordinates are document coordinates; writes outside the image do nothing
// and reads there give colour 0 with alpha 0.
// Nothing allocates, looks anything up or locks. One thread uses a target at
// a time; targets over different images are independent.

#include <QImage>

#include <concepts>
#include <cstdint>
#include <string>

#include "core/color/blend_maths.h"
#include "core/color/blend_mode.h"
#include "core/model/pixel_format.h"
#include "core/model/rect.h"
#include "render/compositing_target.h"

namespace velmor {
class Layer;
}

namespace velmor::ui {

// A lookup-table adjustment: 256-entry byte tables per channel.
template <class Lut>
concept ChannelLookupTables = requires(const Lut& lut) {
    { lut.red[0] } -> std::convertible_to<std::uint8_t>;
    { lut.green[0] } -> std::convertible_to<std::uint8_t>;
    { lut.blue[0] } -> std::convertible_to<std::uint8_t>;
};

// An adjustment applied to one colour by the adjustment engine.
template <class Settings>
concept ColorAdjustmentSettings = !ChannelLookupTables<Settings> && requires(const Settings& s, RgbColor c) {
    { apply_adjustment_to_color(c, s) } -> std::convertible_to<RgbColor>;
};

struct QImageCompositeTarget {
    QImageCompositeTarget(QImage* image, std::uint8_t has_alpha, int origin_x, int origin_y,
                          std::string profile_label = {});

    QImage* image = nullptr;
    std::uint8_t has_alpha = 0;  // 1: RGBA8888, 0: RGB888
    int origin_x = 0;
    int origin_y = 0;
    std::string profile_label;   // printed by profile steps; empty: the layer's name

    [[nodiscard]] render_detail::CompositeSample8 sample_color(int x, int y) const noexcept;
    void store_color(int x, int y, RgbColor color, float alpha) noexcept;
    void composite_color(int x, int y, RgbColor color, float alpha, BlendMode mode) noexcept;
    // Argument order of the compositor's target protocol: coverage, fill
    // opacity, opacity. Nothing happens when any factor is not above 0.
    void composite_special_fill_color(int x, int y, RgbColor color, float coverage, float fill_opacity,
                                      float opacity, BlendMode mode) noexcept;

    // Blends each channel toward the table's value by clamp_unit(amount);
    // fully transparent RGBA pixels and alpha stay as they are.
    template <ChannelLookupTables Lut>
    void adjust_color(int x, int y, const Lut& lut, float amount) noexcept {
        std::uint8_t* p = adjustable_pixel(x, y, amount);
        if (p == nullptr) {
            return;
        }
        const float t = clamp_unit(amount);
        render_detail::mix_adjusted(p, static_cast<std::uint8_t>(lut.red[p[0]]), static_cast<std::uint8_t>(lut.green[p[1]]),
                     static_cast<std::uint8_t>(lut.blue[p[2]]), t);
    }

    template <ColorAdjustmentSettings Settings>
    void adjust_color(int x, int y, const Settings& settings, float amount) {
        std::uint8_t* p = adjustable_pixel(x, y, amount);
        if (p == nullptr) {
            return;
        }
        const float t = clamp_unit(amount);
        const RgbColor a = apply_adjustment_to_color(RgbColor{p[0], p[1], p[2]}, settings);
        render_detail::mix_adjusted(p, a.r, a.g, a.b, t);
    }

    // `count` source pixels of `stride` bytes (R, G, B, then straight alpha
    // when stride ≥ 4) from document pixel (x, y), each at its alpha times
    // coverage[i] (when given) times opacity, blended with `mode`. The same
    // bytes as composite_color pixel by pixel.
    void composite_blended_row(int x, int y, const std::uint8_t* source, const float* coverage, int count,
                               std::uint16_t stride, float opacity, BlendMode mode) noexcept;
    // Normal source-over of `count` pixels in integer arithmetic.
    void composite_source_row(int x, int y, const std::uint8_t* source, int count, std::uint16_t stride,
                              float opacity) noexcept;
    // An RGBA8888 image whose top-left pixel sits at placement's origin, laid
    // over the target within clip; other formats and null images do nothing.
    void composite_image(const QImage& source, Rect placement, Rect clip) noexcept;

    void profile_compositor_step(const char* step, const Layer& layer, Rect rect, double milliseconds) const;

private:
    std::uint8_t* bits_ = nullptr;
    qsizetype stride_ = 0;
    int width_ = 0;
    int height_ = 0;

    // Bytes of a pixel inside the image, or null.
    [[nodiscard]] std::uint8_t* pixel_at(int x, int y) const noexcept;
    // The pixel an adjustment may change, or null.
    [[nodiscard]] std::uint8_t* adjustable_pixel(int x, int y, float amount) const noexcept;
};

}  // namespace velmor::ui
