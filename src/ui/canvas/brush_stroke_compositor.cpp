/*
 * Renders a brush stroke from a snapshot of the layer instead of from its own earlier output. A
 * per-pixel map holds the coverage the stroke has reached; each accepted dab raises it, and the
 * pixel is computed anew from the original colour and that total, so overlapping dabs cannot
 * exceed the stroke's opacity. install() hooks this into the edit options pixel by pixel, while
 * composite_coverage_block() feeds a whole block through the same writer in parallel bands. Both
 * take the snapshot before writing, and clear_stroke() drops it together with the maps.
 */
#include "ui/canvas/brush_stroke_compositor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/color/blend_maths.h"
#include "core/edit/paint_mode.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "core/process/parallel_rows.h"
#include "core/retouch/palette_lut.h"
#include "ui/canvas/stroke_blend_rule.h"

namespace velmor::ui {

namespace {

// Gains below this are invisible; repeated dabs stop rewriting the pixel.
constexpr float kCoverageTolerance = kStrokeCoverageTolerance;

[[nodiscard]] std::uint8_t byte_of(float v) noexcept { return static_cast<std::uint8_t>(clamp_byte(v)); }

// Packs up to four bytes into one integer so that a pixel can be compared before and after a
// write. With fewer channels the remaining bytes stay zero, and the byte order does not matter
// because the values are only tested for equality.
[[nodiscard]] std::uint32_t leading_bytes(const std::uint8_t* pixel, std::uint16_t channels) noexcept {
    std::uint32_t value = 0;
    std::memcpy(&value, pixel, std::min<std::size_t>(channels, 4));
    return value;
}

[[nodiscard]] bool normal_mode(PaintMode mode) noexcept {
    return mode.kind == PaintModeKind::blend && mode.blend_mode == BlendMode::normal;
}

[[nodiscard]] bool palette_active(const PaletteSnapContext* snap) noexcept {
    return snap != nullptr && snap->lut != nullptr && !snap->lut->colors.empty();
}

// The opacity limit comes from the colour's alpha: 128 gives about 0.502. Alpha 0 is raised to 1,
// so the cap never falls below 1/255 and a stroke of zero opacity has to be stopped elsewhere, as
// install() does.
[[nodiscard]] float stroke_cap(const EditOptions& options) noexcept {
    return std::min(1.0f, std::max<int>(options.color.a, 1) / 255.0f);
}

// The pattern pixel tiled from the origin, remainders taken non-negative.
[[nodiscard]] const std::uint8_t* pattern_pixel(const PixelBuffer& pattern, QPoint origin, int x, int y) {
    const int w = pattern.width();
    const int h = pattern.height();
    // The subtraction is done in long long so that distant coordinates cannot overflow int. A C++
    // remainder takes the sign of the dividend: with width 8 and origin 0, x = -3 gives -3, which
    // the correction below turns into column 5. Width and height must be above zero, which
    // install() checks before it uses a pattern.
    int px = static_cast<int>((static_cast<long long>(x) - origin.x()) % w);
    int py = static_cast<int>((static_cast<long long>(y) - origin.y()) % h);
    if (px < 0) {
        px += w;
    }
    if (py < 0) {
        py += h;
    }
    return pattern.pixel(px, py);
}

}  // namespace

// The keep sink, the gains and the mixer state survive this call, so a later snapshot of the
// sink's layer gets the same sink again.
void BrushStrokeCompositor::clear_stroke() {
    cap_map_.clear();
    coverage_map_.clear();
    snapshot_.reset();
    stroke_paint_mode_ = PaintMode{};
    batchable_ = false;
}

void BrushStrokeCompositor::ensure_layer_snapshot(const Document& document, const Layer& layer) {
    if (snapshot_ && snapshot_->layer_id == layer.id()) {
        // For the same layer only the live pointer is renewed. The kept originals must stay as
        // they were when the stroke began, or its own paint would be taken for the original.
        snapshot_->live = &layer;
        return;
    }
    snapshot_ = make_brush_stroke_layer_snapshot(document, layer);
    if (keep_ && keep_layer_id_ == layer.id()) {
        snapshot_->on_keep = keep_;
    }
}

void BrushStrokeCompositor::set_keep_sink(std::uint64_t layer_id, std::function<void(Rect, const PixelBuffer&)> keep) {
    // A layer id of 0 and an empty function both switch the sink off. The id is settled first, so
    // that it is nonzero exactly when a function is stored.
    keep_layer_id_ = keep ? layer_id : 0;
    keep_ = keep_layer_id_ != 0 ? std::move(keep) : nullptr;
    if (!snapshot_) {
        return;
    }
    if (keep_ && snapshot_->layer_id == keep_layer_id_) {
        // A snapshot that already keeps pixels did so without this sink, so it is dropped and the
        // next ensure_layer_snapshot() builds one with the sink attached from the start. An unused
        // snapshot can simply take the sink over.
        if (snapshot_->keeps_any()) {
            snapshot_.reset();
        } else {
            snapshot_->on_keep = keep_;
        }
        return;
    }
    snapshot_->on_keep = nullptr;
}

EditColor BrushStrokeCompositor::original_pixel(int x, int y) const noexcept {
    return brush_stroke_original_pixel(snapshot_ ? &*snapshot_ : nullptr, x, y);
}

// Chooses the callbacks for one stroke step: refusing ones at zero opacity, pattern ones for the
// stamp, otherwise the general gate and writer. The lambdas hold this object, the pattern and the
// palette context by pointer, so these must live as long as the options are in use.
void BrushStrokeCompositor::install(EditOptions& options, const Document* document, const Layer* active_layer,
                                    const BrushStrokeStep& step) {
    // Cleared before the first early return, so that only the general path at the end leaves it
    // true.
    batchable_ = false;
    if (document == nullptr || active_layer == nullptr || active_layer->kind() != LayerKind::pixel) {
        return;
    }
    ensure_layer_snapshot(*document, *active_layer);
    stroke_paint_mode_ = !step.erase && step.tool == CanvasTool::Brush ? step.brush_paint_mode : PaintMode{};
    // A blend mode that is not offered for painting falls back to the default paint mode.
    if (stroke_paint_mode_.kind == PaintModeKind::blend && !blend_mode_is_paint_mode(stroke_paint_mode_.blend_mode)) {
        stroke_paint_mode_ = PaintMode{};
    }
    // Percent becomes a fraction, with values outside 0 to 100 clamped. Flow 0 makes blend_step()
    // reject each pixel.
    flow_ = std::clamp(step.flow, 0, 100) / 100.0f;
    primary_gain_ = step.primary_gain;
    secondary_gain_ = step.secondary_gain;
    const float cap = stroke_cap(options);
    // The cap has a floor of 1/255, so without this exit a brush at zero opacity would still leave
    // a trace. The mixer brush is exempt and goes on with that cap.
    if (step.brush_opacity <= 0 && step.tool != CanvasTool::MixerBrush) {
        options.pixel_filter = [](int, int) { return false; };
        options.pixel_writer = [](int, int, std::uint8_t*, std::uint16_t, float, const EditColor&) { return false; };
        return;
    }
    const EditColor secondary = options.secondary_color;
    const bool lock = options.lock_transparency;
    const PaletteSnapContext* snap = options.palette_snap;
    if (!step.erase) {
        if (step.tool == CanvasTool::MixerBrush) {
            const int size = options.size;
            const int wet = step.mixer_wet;
            const int load = step.mixer_load;
            const int mix = step.mixer_mix;
            // Runs per dab rather than per stroke, because the pickup depends on the dab's
            // position. The brush settings are captured by value, and the pixels themselves still
            // go through the general gate and writer below.
            options.dab_color = [this, size, wet, load, mix](double x, double y, const EditColor& base) {
                return mixer_brush_dab_color(mixer_, x, y, size, base, sample_mixer_pickup(x, y, size), wet, load,
                                             mix);
            };
        } else if (step.tool == CanvasTool::Brush && options.dynamics.wet_edges && !palette_active(snap) &&
                   step.wet_edge_observer) {
            // Only an observer is added here; the painting itself falls through to the general
            // writer.
            options.pixel_observer = step.wet_edge_observer;
        } else if (step.tool == CanvasTool::PatternStamp && step.pattern != nullptr && step.pattern_origin &&
                   step.pattern->format() == PixelFormat::rgba8() && step.pattern->width() > 0 &&
                   step.pattern->height() > 0) {
            const PixelBuffer* pattern = step.pattern;
            const QPoint origin = *step.pattern_origin;
            options.pixel_filter = [this, pattern, origin, cap](int x, int y) {
                // Each pattern pixel has its own limit, its alpha times the cap: alpha 128 with
                // cap 0.5 gives about 0.25. A transparent pattern pixel is refused, and so is one
                // whose stored coverage already lies within the tolerance of its limit.
                const float p = pattern_pixel(*pattern, origin, x, y)[3] / 255.0f * cap;
                if (!(p > 0.0f)) {
                    return false;
                }
                const float* stored = coverage_map_.touched_value(x, y);
                return stored == nullptr || p - kCoverageTolerance > *stored;
            };
            options.pixel_writer = [this, pattern, origin, cap, secondary, lock, snap](
                                       int x, int y, std::uint8_t* pixel, std::uint16_t channels, float coverage,
                                       const EditColor&) {
                const std::uint8_t* p = pattern_pixel(*pattern, origin, x, y);
                // Pattern alpha and cap are folded into the alpha of the colour, which
                // blend_step() reads as the opacity: 128 with cap 0.5 gives 64. A product below
                // one half rounds to 0 and paints nothing.
                const long g = std::lroundf(p[3] * cap);
                if (g <= 0) {
                    return false;
                }
                const EditColor color{p[0], p[1], p[2], static_cast<std::uint8_t>(std::min<long>(g, 255))};
                return write_pixel_from_snapshot(x, y, pixel, channels, color, secondary, lock, coverage, false,
                                                 snap);
            };
            // Leaves before the general callbacks could replace these, and with batchable_ still
            // false.
            return;
        }
    }
    options.pixel_filter = [this, cap](int x, int y) { return gate_allows(x, y, cap); };
    batchable_ = true;
    const bool erase = step.erase;
    options.pixel_writer = [this, secondary, lock, erase, snap](int x, int y, std::uint8_t* pixel,
                                                                std::uint16_t channels, float coverage,
                                                                const EditColor& color) {
        return write_pixel_from_snapshot(x, y, pixel, channels, color, secondary, lock, coverage, erase, snap);
    };
}

bool BrushStrokeCompositor::gate_allows(int x, int y, float cap) {
    const float* stored = coverage_map_.touched_value(x, y);
    // Lets a pixel through when the stroke has not touched it yet or when its coverage can still
    // grow by more than the tolerance. This spares finished pixels the full blend.
    return stored == nullptr || cap - kCoverageTolerance > *stored;
}

// Keeps the strongest dab instead of adding dabs up. With cap 0.5, coverage 0.8 stores 0.4 and
// returns 0.8; a later coverage of 1 raises the slot to 0.5 and returns (0.1 / 0.6) / 0.5, about
// 0.33. Repeating a dab of equal or lower strength returns 0 and leaves the slot alone.
float capped_stroke_coverage(float& slot, float coverage, float cap) noexcept {
    // Written as a negated comparison, which also turns away NaN.
    if (!(cap > 0.0f)) {
        return 0.0f;
    }
    coverage = clamp_unit(coverage);
    cap = std::clamp(cap, 1.0f / 255.0f, 1.0f);
    const float f = clamp_unit(coverage * cap);
    if (!(f > 0.0f)) {
        return 0.0f;
    }
    const float before = slot;
    if (before + kCoverageTolerance >= f) {
        return 0.0f;
    }
    slot = f;
    // The gain is expressed as a share of what was still uncovered, then divided by the cap, so
    // blending the result at cap opacity over the present pixel lands on the new slot value. The
    // floor under the divisor prevents a division by zero when the slot is at 1.
    return clamp_unit((f - before) / std::max(1.0f - before, kCoverageTolerance) / cap);
}

// Builds up like repeated transparent layers until the cap is reached. With full coverage, flow
// 0.5 and cap 0.8 each dab weighs 0.4, so the slot goes 0.4, 0.64, 0.784 and then stops at 0.8.
// The return value has the same meaning as in capped_stroke_coverage().
float accumulating_stroke_coverage(float& slot, float coverage, float cap, float flow) noexcept {
    if (!(cap > 0.0f) || !(flow > 0.0f)) {
        return 0.0f;
    }
    cap = std::clamp(cap, 1.0f / 255.0f, 1.0f);
    flow = std::clamp(flow, 0.01f, 1.0f);
    const float m = std::clamp(clamp_unit(coverage) * flow * cap, 0.0f, cap);
    if (!(m > 0.0f)) {
        return 0.0f;
    }
    const float before = slot;
    const float total = std::min(1.0f - (1.0f - m) * (1.0f - before), cap);
    if (before + kCoverageTolerance >= total) {
        return 0.0f;
    }
    slot = total;
    return clamp_unit((total - before) / std::max(1.0f - before, kCoverageTolerance) / cap);
}

float BrushStrokeCompositor::capped_coverage(int x, int y, float coverage, float cap) {
    // Tested before the map is asked for a slot, so a dab that adds nothing does not touch the
    // pixel. This rule stores into cap_map_, apart from the accumulating one, so their totals do
    // not mix.
    if (!(cap > 0.0f) || !(clamp_unit(coverage) * std::clamp(cap, 1.0f / 255.0f, 1.0f) > 0.0f)) {
        return 0.0f;
    }
    return capped_stroke_coverage(cap_map_.touch(x, y), coverage, cap);
}

float BrushStrokeCompositor::accumulating_coverage(int x, int y, float coverage, float cap, float flow) {
    if (!(cap > 0.0f) || !(flow > 0.0f) || !(clamp_unit(coverage) > 0.0f)) {
        return 0.0f;
    }
    return accumulating_stroke_coverage(coverage_map_.touch(x, y), coverage, cap, flow);
}

template <typename Slot>
bool BrushStrokeCompositor::blend_step(int x, int y, std::uint8_t* pixel, std::uint16_t channels, EditColor color,
                                       EditColor secondary, bool lock_transparent, float coverage, bool erase,
                                       float flow, Slot&& slot) {
    // Has to come before any write, since the renderer reads the original from the snapshot.
    if (snapshot_) {
        snapshot_->preserve(x, y);
    }
    const float k = clamp_unit(coverage);
    const float a = color.a / 255.0f;
    if (!(k > 0.0f) || !(a > 0.0f) || !(flow > 0.0f)) {
        return false;
    }
    // The lock looks at the original alpha, not at the present one, so the answer for a pixel
    // stays the same throughout the stroke.
    if (lock_transparent && channels >= 4 && original_pixel(x, y).a == 0) {
        return false;
    }
    float total = 0.0f;
    // The slot is fetched only now, after the rejections above, so refused pixels stay untouched
    // in the map. The total is the whole coverage of the stroke at this pixel, not the share of
    // this dab, because the renderer applies it to the original colour.
    if (!stroke_blend_total(*slot(x, y), k, a, flow, total)) {
        return false;
    }
    return render_pixel_from_snapshot_target(x, y, pixel, channels, color, secondary, lock_transparent, total, erase);
}

template <typename Slot>
bool BrushStrokeCompositor::snapped_write(int x, int y, std::uint8_t* pixel, std::uint16_t channels, EditColor color,
                                          EditColor secondary, bool lock_transparent, float coverage, bool erase,
                                          const PaletteSnapContext* snap, Slot&& slot) {
    if (!palette_active(snap)) {
        return blend_step(x, y, pixel, channels, color, secondary, lock_transparent, coverage, erase, flow_, slot);
    }
    // A palette stroke paints whole pixels or nothing.
    if (snap->min_coverage > coverage) {
        return false;
    }
    const std::uint32_t before = leading_bytes(pixel, channels);
    // The dab goes in at full coverage, however soft its edge was. The return value is not needed,
    // because the byte comparison that follows decides whether there is something to snap.
    blend_step(x, y, pixel, channels, color, secondary, lock_transparent, 1.0f, erase, flow_, slot);
    if (leading_bytes(pixel, channels) == before) {
        return false;
    }
    snap_pixel_to_palette(pixel, channels, *snap);
    // Snapping can bring the pixel back to the colour it had, and that counts as no change.
    return leading_bytes(pixel, channels) != before;
}

bool BrushStrokeCompositor::write_pixel_from_snapshot(int x, int y, std::uint8_t* pixel, std::uint16_t channels,
                                                      EditColor color, EditColor secondary, bool lock_transparent,
                                                      float coverage, bool erase, const PaletteSnapContext* snap) {
    return snapped_write(x, y, pixel, channels, color, secondary, lock_transparent, coverage, erase, snap,
                         [this](int px, int py) { return &coverage_map_.touch(px, py); });
}

bool BrushStrokeCompositor::write_pixel_from_snapshot_blend(int x, int y, std::uint8_t* pixel,
                                                            std::uint16_t channels, EditColor color,
                                                            EditColor secondary, bool lock_transparent,
                                                            float coverage, bool erase, float flow) {
    // Takes the flow from the caller instead of flow_ and does no palette snapping; it still
    // shares coverage_map_ with write_pixel_from_snapshot().
    return blend_step(x, y, pixel, channels, color, secondary, lock_transparent, coverage, erase, flow,
                      [this](int px, int py) { return &coverage_map_.touch(px, py); });
}

bool BrushStrokeCompositor::render_pixel_from_snapshot_target(int x, int y, std::uint8_t* pixel,
                                                              std::uint16_t channels, EditColor color,
                                                              EditColor secondary, bool lock_transparent,
                                                              float target, bool erase) const noexcept {
    // Layers deeper than 8 bits take the float path, as the byte arithmetic below would lose their
    // precision.
    if (snapshot_ && snapshot_->has_pixels && snapshot_->format.depth != BitDepth::u8) {
        return render_pixel_deep(x, y, pixel, color, secondary, lock_transparent, target, erase);
    }
    // Gray targets have no colour channels to paint.
    if (channels < 3) {
        return false;
    }
    const float k = clamp_unit(target);
    const EditColor o = original_pixel(x, y);
    const bool alpha = channels >= 4;
    if (lock_transparent && alpha && o.a == 0) {
        return false;
    }
    const std::uint32_t before = leading_bytes(pixel, channels);
    const std::array<std::uint8_t, 3> base{o.r, o.g, o.b};
    const auto mixed = [&](const EditColor& paint) {
        // Near full coverage the paint bytes are taken as they are, so a finished stroke shows
        // exactly the chosen colour.
        if (k >= 0.999f) {
            return std::array<std::uint8_t, 3>{paint.r, paint.g, paint.b};
        }
        const std::array<std::uint8_t, 3> p{paint.r, paint.g, paint.b};
        std::array<std::uint8_t, 3> out{};
        for (int c = 0; c < 3; ++c) {
            out[c] = byte_of(p[c] * k + base[c] * (1.0f - k));
        }
        return out;
    };
    std::array<std::uint8_t, 4> out{o.r, o.g, o.b, o.a};
    if (erase) {
        if (!alpha || lock_transparent) {
            // Where alpha may not change, erasing paints the secondary colour.
            const std::array<std::uint8_t, 3> s{secondary.r, secondary.g, secondary.b};
            for (int c = 0; c < 3; ++c) {
                out[c] = byte_of(s[c] * k + base[c] * (1.0f - k));
            }
        } else {
            // Erasing scales the original alpha and leaves the colour bytes alone: alpha 200 at
            // coverage 0.25 becomes 150.
            out[3] = byte_of((1.0f - k) * o.a);
        }
    } else if (!normal_mode(stroke_paint_mode_)) {
        out = composite_paint_rgba8({o.r, o.g, o.b, o.a}, {color.r, color.g, color.b}, k, stroke_paint_mode_, x, y,
                                    alpha, lock_transparent && alpha);
    } else if (!alpha || lock_transparent) {
        const auto rgb = mixed(color);
        std::copy(rgb.begin(), rgb.end(), out.begin());
    } else {
        // Source-over on straight alpha. With the original half opaque and coverage 0.5 the total
        // is 0.75, and the colour is (0.5 * paint + 0.25 * base) / 0.75, so two thirds of it is
        // paint.
        const float oa = o.a / 255.0f;
        const float total = oa * (1.0f - k) + k;
        if (!(total > 0.0f)) {
            return false;
        }
        if (!(oa > 0.0f)) {
            // The colour stored under a fully transparent pixel is ignored, so it cannot tint the
            // edge of the stroke. Alpha is at least 1, which keeps a very faint dab from
            // vanishing.
            out = {color.r, color.g, color.b, static_cast<std::uint8_t>(std::max(1, clamp_byte(255.0f * k)))};
        } else {
            const std::array<std::uint8_t, 3> p{color.r, color.g, color.b};
            for (int c = 0; c < 3; ++c) {
                out[c] = byte_of((p[c] * k + base[c] * oa * (1.0f - k)) / total);
            }
            out[3] = byte_of(255.0f * total);
        }
    }
    // Copies no more bytes than the pixel has, so a three-channel target does not get the alpha.
    std::memcpy(pixel, out.data(), std::min<std::size_t>(channels, 4));
    return leading_bytes(pixel, channels) != before;
}

// Follows the same branches as the byte version, but in float on a scale of 0 to 255, and stores
// the result in the layer's own format.
bool BrushStrokeCompositor::render_pixel_deep(int x, int y, std::uint8_t* pixel, EditColor color,
                                              EditColor secondary, bool lock_transparent, float target,
                                              bool erase) const noexcept {
    if (!snapshot_ || !snapshot_->has_pixels) {
        return false;
    }
    const PixelFormat format = snapshot_->format;
    const std::uint16_t channels = format.channel_count;
    if (channels < 3) {
        return false;
    }
    const float k = clamp_unit(target);
    const bool alpha = channels >= 4;
    const bool linear = format.depth == BitDepth::f32;
    std::array<float, 4> o{};
    int px = 0;
    int py = 0;
    // The snapshot returns the buffer that holds the original together with the position inside
    // it. Where there is none, the original counts as opaque white on an opaque background and as
    // fully transparent otherwise.
    if (const PixelBuffer* source = snapshot_->source_of(x, y, px, py)) {
        o = load_pixel(source->format(), source->const_bytes().data() +
                                             static_cast<std::size_t>(py) * source->stride_bytes() +
                                             static_cast<std::size_t>(px) * bytes_per_pixel(source->format()));
    } else if (snapshot_->opaque_background) {
        o = {255.0f, 255.0f, 255.0f, 255.0f};
    }
    if (lock_transparent && alpha && !(o[3] > 0.0f)) {
        return false;
    }
    const std::array<float, 4> before = load_pixel(format, pixel);
    const EditColor& paint_color = erase ? secondary : color;
    const float gain = erase ? secondary_gain_ : primary_gain_;
    std::array<float, 3> p{};
    const std::array<std::uint8_t, 3> bytes{paint_color.r, paint_color.g, paint_color.b};
    for (int c = 0; c < 3; ++c) {
        // Float layers hold linear light, so the sRGB byte is decoded and multiplied by the gain:
        // 128 with gain 1 becomes about 55. Other depths use the byte value directly and ignore
        // the gain.
        p[c] = linear ? static_cast<float>(srgb_decode(bytes[c] / 255.0) * 255.0 * gain)
                      : static_cast<float>(bytes[c]);
    }
    std::array<float, 4> out = o;
    if (erase) {
        if (!alpha || lock_transparent) {
            for (int c = 0; c < 3; ++c) {
                out[c] = p[c] * k + o[c] * (1.0f - k);
            }
        } else {
            out[3] = (1.0f - k) * o[3];
        }
    } else if (!normal_mode(stroke_paint_mode_)) {
        out = composite_paint_deep(o, p, k, stroke_paint_mode_, x, y, alpha, lock_transparent && alpha,
                                   linear ? DeepDomain::linear : DeepDomain::display);
    } else if (!alpha || lock_transparent) {
        for (int c = 0; c < 3; ++c) {
            out[c] = k >= 0.999f ? p[c] : p[c] * k + o[c] * (1.0f - k);
        }
    } else {
        const float oa = o[3] / 255.0f;
        const float total = oa * (1.0f - k) + k;
        if (!(total > 0.0f)) {
            return false;
        }
        for (int c = 0; c < 3; ++c) {
            // Over a fully transparent original the paint colour is used alone, which also keeps
            // hidden colour values out of the mix.
            out[c] = oa > 0.0f ? (p[c] * k + o[c] * oa * (1.0f - k)) / total : p[c];
        }
        out[3] = total * 255.0f;
    }
    store_pixel(format, pixel, out);
    // Reads the pixel back after storing, so a difference lost to the precision of the format is
    // not reported as a change.
    return load_pixel(format, pixel) != before;
}

Rect BrushStrokeCompositor::composite_coverage_block(Document& document, std::uint64_t layer_id, Rect area,
                                                     std::span<const float> coverage, const EditOptions& options,
                                                     bool erase) {
    if (area.empty()) {
        return Rect{};
    }
    // The block holds one weight per pixel of the whole area, row by row, including parts outside
    // the layer. A wrong size throws before the document is touched.
    if (coverage.size() != static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height)) {
        throw std::invalid_argument("The coverage block does not match its rectangle.");
    }
    Layer* layer = document.find_layer(layer_id);
    if (layer == nullptr || layer->kind() != LayerKind::pixel) {
        return Rect{};
    }
    // The checks and the snapshot go through a const view, because the non-const pixels() is what
    // triggers the copy further down.
    const Layer& view = *layer;
    if (view.pixels().empty()) {
        return Rect{};
    }
    ensure_layer_snapshot(document, view);
    const Rect bounds = view.bounds();
    const Rect clip = intersect_rect(area, bounds);
    if (clip.empty()) {
        return Rect{};
    }
    // The bands only read the snapshot: every tile they may write is kept first.
    snapshot_->preserve(clip);
    // The copy on write (the snapshot shares the storage) happens here, on
    // the calling thread; the bands then write through plain pointers.
    PixelBuffer& buffer = layer->pixels();
    std::uint8_t* const base = buffer.data().data();
    const std::size_t stride = buffer.stride_bytes();
    const std::size_t step = bytes_per_pixel(buffer.format());
    const std::uint16_t channels = buffer.format().channel_count;
    const float cap = stroke_cap(options);
    const EditColor color = options.color;
    const EditColor secondary = options.secondary_color;
    const bool lock = options.lock_transparency;
    const PaletteSnapContext* snap = palette_active(options.palette_snap) ? options.palette_snap : nullptr;
    // Done before the bands start, so that they find their tiles ready and need not add any to the
    // shared map.
    coverage_map_.reserve_tiles(clip.x, clip.y, clip.x + clip.width, clip.y + clip.height);

    // Tiles are 64 pixels high, and the shift rounds down for negative rows too. A clip from row
    // 60 to row 69 touches tiles 0 and 1, so tile_rows is 2.
    const int first_tile_row = clip.y >> 6;
    const int tile_rows = ((clip.y + clip.height - 1) >> 6) - first_tile_row + 1;
    // One box per tile row, so no two bands write to the same one.
    std::vector<BandChangedBox> changed(static_cast<std::size_t>(tile_rows));
    const auto paint_tile_rows = [&](int begin, int end) {
        StrokePixelMap<float>::Cursor cursor(coverage_map_);
        const auto slot = [&cursor](int px, int py) { return cursor(px, py); };
        for (int t = begin; t < end; ++t) {
            const int row0 = std::max(clip.y, (first_tile_row + t) * 64);
            const int row1 = std::min(clip.y + clip.height, (first_tile_row + t + 1) * 64);
            BandChangedBox& c = changed[static_cast<std::size_t>(t)];
            for (int y = row0; y < row1; ++y) {
                // Three origins meet here: the weights are indexed from the requested area, the
                // pixels from the layer bounds, and the loop runs over the clip.
                const float* weights = coverage.data() + static_cast<std::size_t>(y - area.y) * area.width;
                std::uint8_t* row = base + static_cast<std::size_t>(y - bounds.y) * stride +
                                    static_cast<std::size_t>(clip.x - bounds.x) * step;
                // Starts one tile to the left of the clip, so the first pixel that passes the
                // weight tests in each row loads its tile entries.
                int entries_column = clip.x - 64;
                StrokePixelMap<float>::TileEntries entries;
                for (int x = clip.x; x < clip.x + clip.width; ++x, row += step) {
                    float k = weights[x - area.x];
                    if (!(k > 0.0f)) {
                        continue;
                    }
                    k *= edit_selection_coverage(options, x, y);
                    if (!(k > 0.0f)) {
                        continue;
                    }
                    if ((x >> 6) != (entries_column >> 6)) {
                        entries = coverage_map_.reserved_tile_entries(x, y);
                        entries_column = x;
                    }
                    // Each tile row has a bit mask with one bit per column: x = 70 is bit 6 of the
                    // second tile.
                    const bool touched = (entries.touched[y & 63] >> (x & 63) & 1u) != 0;
                    // The same test as gate_allows(), made on entries already at hand instead of
                    // through a map lookup per pixel.
                    if (touched && !(cap - kCoverageTolerance > entries.values[StrokePixelMap<float>::tile_index(x, y)])) {
                        continue;
                    }
                    if (!snapped_write(x, y, row, channels, color, secondary, lock, k, erase, snap, slot)) {
                        continue;
                    }
                    c.add(x, y);
                }
            }
        }
    };
    // Palette strokes run as one band on the calling thread. The others are split by whole tile
    // rows, so two bands never work in the same coverage tile.
    if (snap != nullptr) {
        paint_tile_rows(0, tile_rows);
    } else {
        parallel_for_row_bands(tile_rows, 16, 1, paint_tile_rows);
    }
    return united_band_boxes(changed);
}

void BrushStrokeCompositor::begin_mixer_stroke(QImage sample_all_layers_image) {
    begin_mixer_brush_stroke(mixer_);
    // A null image makes the pickup read the layer snapshot instead. The conversion fixes the byte
    // order as R, G, B, A, which the sampler relies on when it reads scan lines directly.
    mixer_sample_image_ = sample_all_layers_image.isNull()
                              ? QImage()
                              : sample_all_layers_image.convertToFormat(QImage::Format_RGBA8888);
}

EditColor BrushStrokeCompositor::sample_mixer_pickup(double x, double y, int size) const {
    const double r = std::max(std::max(size, 1) * 0.5, 0.5);
    const bool from_image = !mixer_sample_image_.isNull();
    int counted = 0;
    double weight = 0.0;
    std::array<double, 3> sum{};
    for (int i = 0; i <= 8; ++i) {
        for (int j = 0; j <= 8; ++j) {
            const double u = j / 4.0 - 1.0;
            const double v = i / 4.0 - 1.0;
            // Of the 81 grid points, 49 lie within the unit circle and are sampled.
            if (u * u + v * v > 1.0) {
                continue;
            }
            const int px = static_cast<int>(std::lround(x + u * r));
            const int py = static_cast<int>(std::lround(y + v * r));
            EditColor sample{0, 0, 0, 0};
            if (!from_image) {
                sample = original_pixel(px, py);
            } else if (px >= 0 && py >= 0 && px < mixer_sample_image_.width() && py < mixer_sample_image_.height()) {
                const uchar* p = mixer_sample_image_.constScanLine(py) + static_cast<std::ptrdiff_t>(px) * 4;
                sample = EditColor{p[0], p[1], p[2], p[3]};
            }
            // Points outside the image are counted as transparent, so a pickup that overlaps the
            // edge becomes weaker.
            ++counted;
            // Colours are weighted by alpha, so transparent pixels do not pull the average towards
            // black.
            const double w = sample.a / 255.0;
            weight += w;
            sum[0] += w * sample.r;
            sum[1] += w * sample.g;
            sum[2] += w * sample.b;
        }
    }
    // Fully transparent surroundings leave no weight to divide by.
    if (counted == 0 || weight <= 0.0) {
        return EditColor{0, 0, 0, 0};
    }
    const auto channel = [](double v) { return static_cast<std::uint8_t>(std::clamp<long>(std::lround(v), 0, 255)); };
    // Colour is divided by the weight, alpha by the number of points: with 35 of the 49 points
    // opaque and the rest empty, the colour is that of the 35 and alpha is 182.
    return EditColor{channel(sum[0] / weight), channel(sum[1] / weight), channel(sum[2] / weight),
                     channel(weight * 255.0 / counted)};
}

}  // namespace velmor::ui
