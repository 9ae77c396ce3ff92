/*
 * Gathers canvas state into the record an edit runs with, mixes gray and straight-alpha samples,
 * reads one layer as an 8-bit image and lends a layer to 8-bit code. edit_options sets the tool's
 * own values and then lets apply_canvas_edit_state add the canvas's; apply_fill_settings expects a
 * record whose colour is already set, because it scales that alpha. The mixing helpers share two
 * clamps that keep strengths and stored bytes in range. NarrowedLayerEdit swaps the layer's pixels
 * on construction and merges the edits back on destruction, so the tool has to finish while it
 * lives.
 */
#include "ui/canvas/canvas_edit_options.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/model/layer.h"
#include "core/model/layer_mask.h"
#include "core/model/sample_access.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/view_options.h"

namespace velmor::ui {

namespace {

// Clamping comes before the cast so that a result outside the byte range saturates instead of
// wrapping: 254.5 gives 255 and -3 gives 0. The value must be finite, as lround has no defined
// result for NaN.
[[nodiscard]] std::uint8_t clamp_byte(double value) noexcept {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

[[nodiscard]] float clamp_strength(float strength) noexcept {
    // NaN is the one value unequal to itself. It would pass through std::clamp unchanged, so it is
    // turned into 0, which leaves the destination as it was.
    return strength == strength ? std::clamp(strength, 0.0f, 1.0f) : 0.0f;
}

}  // namespace

EditOptions edit_options(const QColor& primary, const QColor& secondary, int size, int opacity_percent, int softness,
                         bool fill_shapes, bool lock_transparent, const CanvasWidget& canvas, int roundness,
                         double angle) {
    EditOptions options;
    // std::lround rounds half away from zero.
    const long alpha = std::clamp(std::lround(static_cast<double>(opacity_percent) * 255.0 / 100.0), 1L, 255L);
    QColor color = primary.toRgb();
    // Replaces the primary's own alpha: 50 percent is 127.5 and becomes 128, and 0 percent still
    // gives 1. The secondary colour below keeps the alpha it came with.
    color.setAlpha(static_cast<int>(alpha));
    options.color = edit_color(color);
    options.secondary_color = edit_color(secondary);
    options.size = size;
    options.softness = softness;
    options.roundness = std::clamp(roundness, 1, 100);
    options.angle = angle;
    options.fill_shapes = fill_shapes;
    options.lock_transparency = lock_transparent;
    apply_canvas_edit_state(options, canvas);
    return options;
}

// Expects a fresh record: the rectangles are appended to the list, and without a selection the
// selection fields keep whatever they held before.
void apply_canvas_edit_state(EditOptions& options, const CanvasWidget& canvas) {
    options.color_gain = color_intensity_gain(canvas.primary_color_intensity());
    options.secondary_gain = color_intensity_gain(canvas.secondary_color_intensity());
    options.palette_snap = canvas.palette_snap_for_edits();
    // The tick pumps events through the canvas, which the record never owns.
    auto* ticking = const_cast<CanvasWidget*>(&canvas);
    options.tick = [ticking] { ticking->tick_processing_operation(); };
    const std::optional<QRect> bounds = canvas.selected_document_rect();
    if (!bounds) {
        return;
    }
    options.selection_bounds = Rect{bounds->x(), bounds->y(), bounds->width(), bounds->height()};
    // A rectangle can only say inside or outside, so a selection with partly covered pixels adds
    // none and is described by its bounds and the two callables.
    if (!canvas.selection_has_partial_alpha()) {
        for (const QRect& rect : canvas.selected_document_region()) {
            options.selection_rects.push_back(Rect{rect.x(), rect.y(), rect.width(), rect.height()});
        }
    }
    const CanvasWidget* reader = &canvas;
    // An alpha of 1 already counts as contained, although its coverage is only 1/255. Both
    // callables ask the canvas at call time, while the bounds and rectangles are copies taken now.
    options.selection_contains = [reader](int x, int y) { return reader->selection_alpha_at(QPoint(x, y)) != 0; };
    options.selection_coverage = [reader](int x, int y) {
        return static_cast<float>(reader->selection_alpha_at(QPoint(x, y))) / 255.0f;
    };
}

void apply_fill_settings(EditOptions& options, const CanvasWidget& canvas) {
    const int opacity = std::clamp(canvas.fill_opacity(), 0, 100);
    // Scales the alpha already in the record, so a second call would scale it again: 128 at 50
    // percent becomes 64, then 32.
    options.color.a = clamp_byte(static_cast<double>(opacity) * options.color.a / 100.0);
    options.feather = std::clamp(canvas.fill_softness(), 0, 100) / 100.0 * 50.0;
    options.tolerance = std::clamp(canvas.fill_tolerance(), 0, 255);
    options.contiguous = canvas.fill_contiguous();
}

// ---- Gray and straight-alpha pixel helpers.

std::uint8_t mask_value_from_color(const QColor& color) {
    const QColor rgb = color.toRgb();
    // The weights add up to 100, so white stays 255. The integer division truncates: pure red is
    // 7650 / 100, stored as 76.
    return static_cast<std::uint8_t>(std::clamp((30 * rgb.red() + 59 * rgb.green() + 11 * rgb.blue()) / 100, 0, 255));
}

std::uint8_t blend_mask_value(std::uint8_t from, std::uint8_t to, float strength) noexcept {
    const double s = clamp_strength(strength);
    return clamp_byte(s * to + (1.0 - s) * from);
}

float mask_sample_at(PixelFormat format, const std::uint8_t* pixel) noexcept {
    switch (format.depth) {
    case BitDepth::u8: return static_cast<float>(*pixel);
    case BitDepth::u16: {
        std::uint16_t value = 0;
        // Copied bytewise because a byte pointer need not be aligned for a wider type.
        std::memcpy(&value, pixel, sizeof value);
        return static_cast<float>(value) / 257.0f;
    }
    case BitDepth::f32: {
        float value = 0.0f;
        std::memcpy(&value, pixel, sizeof value);
        // The finite test must precede the clamp, which would let NaN through; it also sends
        // positive infinity to 0 rather than 255.
        return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) * 255.0f : 0.0f;
    }
    }
    return 0.0f;
}

void blend_mask_at(PixelFormat format, std::uint8_t* pixel, std::uint8_t value, float strength) noexcept {
    const double s = clamp_strength(strength);
    // Mixing in floating point on the 0..255 scale keeps the fraction of a deep sample: 16-bit
    // 1001 mixed halfway with 255 is stored as 33268. A float sample outside 0..1 is clamped even
    // at strength 0.
    const double blended = value * s + (1.0 - s) * mask_sample_at(format, pixel);
    switch (format.depth) {
    case BitDepth::u8: *pixel = clamp_byte(blended); break;
    case BitDepth::u16: {
        const auto stored = static_cast<std::uint16_t>(std::clamp(std::lround(blended * 257.0), 0L, 65535L));
        std::memcpy(pixel, &stored, sizeof stored);
        break;
    }
    case BitDepth::f32: {
        const float stored = std::clamp(static_cast<float>(blended / 255.0), 0.0f, 1.0f);
        std::memcpy(pixel, &stored, sizeof stored);
        break;
    }
    }
}

void blend_straight_rgba(std::uint8_t* destination, const std::uint8_t* source, float strength) noexcept {
    const double s = clamp_strength(strength);
    if (s <= 0.0) {
        return;
    }
    // The plain copy also preserves the colour of a fully transparent source pixel, which the
    // weighted mix below would lose.
    if (s >= 0.999) {
        std::memcpy(destination, source, 4);
        return;
    }
    const double a = source[3] / 255.0;
    const double d = destination[3] / 255.0;
    const double o = a * s + d * (1.0 - s);
    // With the strength between its limits, this happens when both pixels are fully transparent.
    // Returning here avoids a division by zero; the source colour is kept at alpha 0.
    if (o <= 0.0) {
        std::memcpy(destination, source, 3);
        destination[3] = 0;
        return;
    }
    for (int c = 0; c < 3; ++c) {
        // Each colour counts by its share of the mixed alpha, so a transparent pixel's colour does
        // not bleed in. Opaque red at strength 0.5 over a transparent pixel stays red 255, with
        // alpha 128.
        destination[c] = clamp_byte((source[c] * a * s + destination[c] * d * (1.0 - s)) / o);
    }
    destination[3] = clamp_byte(o * 255.0);
}

// ---- Layer sampling.

QImage active_layer_sample_region(const Layer& layer, const QRect& region) {
    // An invalid rectangle can have a negative size; it is raised to 0, which yields a null image.
    QImage image(region.size().expandedTo(QSize(0, 0)), QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    const PixelBuffer& pixels = layer.pixels();
    if (!region.isValid() || !layer.visible() || !(layer.opacity() > 0.0f) || pixels.empty() ||
        pixels.format().channel_count < 3) {
        return image;
    }
    const Rect bounds = layer.bounds();
    // The size comes from the buffer, not from the bounds, so the clipped area below cannot reach
    // past the stored pixels.
    const QRect layer_rect(bounds.x, bounds.y, pixels.width(), pixels.height());
    const QRect area = layer_rect.intersected(region);
    if (area.isEmpty()) {
        return image;
    }
    const float opacity = std::clamp(layer.opacity(), 0.0f, 1.0f);
    std::vector<float> row(static_cast<std::size_t>(area.width()) * 4);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        load_rgba_row(pixels, y - bounds.y, area.left() - bounds.x, area.width(), DeepDomain::display, row);
        // Reading uses buffer coordinates and writing uses image coordinates. With the region
        // starting at x 10 and the layer at x 30, output begins 20 pixels in, at byte 80.
        auto* out = image.scanLine(y - region.top()) + static_cast<std::ptrdiff_t>(area.left() - region.left()) * 4;
        for (int i = 0; i < area.width(); ++i, out += 4) {
            const float* p = &row[static_cast<std::size_t>(i) * 4];
            // The colour is stored unmultiplied and only alpha takes this factor: alpha 255 with
            // mask 0.5 and opacity 0.5 gives 0.25, stored as 64.
            const float factor = p[3] / 255.0f * layer_mask_alpha_at(layer, area.left() + i, y) * opacity;
            if (!(factor > 0.0f)) {
                continue;
            }
            out[0] = clamp_byte(p[0]);
            out[1] = clamp_byte(p[1]);
            out[2] = clamp_byte(p[2]);
            out[3] = clamp_byte(static_cast<double>(factor) * 255.0);
        }
    }
    return image;
}

QImage active_layer_sample_image(const Layer& layer, QSize size) {
    return active_layer_sample_region(layer, QRect(QPoint(0, 0), size));
}

// ---- Narrowed layer edit.

NarrowedLayerEdit::NarrowedLayerEdit(Layer& layer, std::function<void()> done)
    : layer_(layer), done_(std::move(done)), starting_(layer.pixels()), starting_bounds_(layer.bounds()) {
    narrowed_ = convert_pixel_buffer_depth(starting_, BitDepth::u8, SampleKind::color);
    // The member stays behind as the reference that restore_depth compares the edited pixels with.
    layer_.pixels() = narrowed_;
}

NarrowedLayerEdit::~NarrowedLayerEdit() {
    // An exception leaving a destructor would end the program, so a failed restore stops here and
    // the callback still runs.
    try {
        restore_depth();
    } catch (...) {
        // Out of memory: the layer keeps the tool's 8-bit pixels, which lose precision but no edit.
    }
    if (done_) {
        done_();
    }
}

void NarrowedLayerEdit::restore_depth() {
    const PixelBuffer edited = layer_.pixels();
    const BitDepth depth = starting_.format().depth;
    const PixelFormat format = with_bit_depth(edited.format(), depth);
    PixelBuffer result(edited.width(), edited.height(), format);
    const Rect now = layer_.bounds();
    const std::size_t channels = edited.format().channel_count;
    // Comparing bytes makes sense only while the edited pixels are still 8-bit and all three
    // buffers have the same channel count. Otherwise every pixel is converted from its edited
    // value.
    const bool comparable = !narrowed_.empty() && narrowed_.format().channel_count == channels &&
                            edited.format().depth == BitDepth::u8 && starting_.format().channel_count == channels;
    const std::size_t deep_size = bytes_per_pixel(format);
    const bool color = channels >= 3;
    for (int y = 0; y < edited.height(); ++y) {
        for (int x = 0; x < edited.width(); ++x) {
            const std::uint8_t* pixel = edited.pixel(x, y);
            std::uint8_t* out = result.pixel(x, y);
            // Positions are matched through document coordinates because the tool may have moved
            // or grown the layer. If it started at x 10 and now starts at x 4, column 6 maps to
            // old column 0 and columns 0 to 5 count as new.
            const int sx = now.x + x - starting_bounds_.x;
            const int sy = now.y + y - starting_bounds_.y;
            if (comparable && sx >= 0 && sy >= 0 && sx < narrowed_.width() && sy < narrowed_.height() &&
                std::memcmp(pixel, narrowed_.pixel(sx, sy), channels) == 0) {
                std::memcpy(out, starting_.pixel(sx, sy), deep_size);
                continue;
            }
            std::array<float, 4> value = load_pixel(edited.format(), pixel);
            // Alpha and gray samples are not gamma-encoded here, so only colour is decoded: 128
            // becomes about 55 on the same 0..255 scale.
            if (depth == BitDepth::f32 && color) {
                for (int c = 0; c < 3; ++c) {
                    value[static_cast<std::size_t>(c)] =
                        static_cast<float>(srgb_decode(value[static_cast<std::size_t>(c)] / 255.0) * 255.0);
                }
            }
            store_pixel(format, out, value);
        }
    }
    // Assigned last, so an exception while building the result leaves the layer's 8-bit pixels in
    // place.
    layer_.pixels() = std::move(result);
}

}  // namespace velmor::ui
