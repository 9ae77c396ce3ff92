// Dodge, Burn and Sponge strokes on the active pixel layer: each pixel moves
// towards a target computed from the stroke's pre-stroke snapshot, weighted
// by the brush coverage under the capped stroke rule, so a second pass adds
// nothing unless it covers more. Segments are capsules walked by the row
// walker (a digital line for a one-pixel brush). 8-bit layers use lookup
// tables; 16- and 32-bit layers are computed in floating point, 32-bit in
// sRGB-encoded form. Blur and Sharpen arrive here and go on to their dabs.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "core/retouch/palette_lut.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/segment_row_walker.h"

namespace velmor::ui {

namespace dodge_burn {

// Each tone table holds 17 changes in 8-bit levels for the input levels 0, 1/16, up to 1, and
// tone_change interpolates between them. The dodge tables hold no negative value and the burn
// tables no positive one.
const ToneTable kDodgeShadows = {108.3, 101.8, 95.1, 88.2, 81.5, 74.7, 67.9, 61.2, 54.4,
                                 47.6,  40.9,  34.1, 27.2, 20.5, 13.7, 7.1,  0};
const ToneTable kDodgeMidtones = {0, 30.5, 46.6, 53.4, 54.5, 53.4, 51.4, 48.6, 45, 40.7, 35.9, 30.7, 25.1, 19.3, 13.1, 6.7, 0};
const ToneTable kDodgeHighlights = {0,    10.3, 20.9, 31.7,  42.5,  53.3,  64.2,  75.3, 85.7,
                                    91.1, 91.6, 94.8, 97.7, 101.2, 104.7, 108.1, 111.5};
const ToneTable kBurnShadows = {-111.4, -108,  -104.6, -101.3, -97.8, -94.9, -91.6, -91, -85.7,
                                -75.2,  -64.2, -53.3,  -42.5,  -31.7, -20.9, -10.3, 0};
const ToneTable kBurnMidtones = {0,     -12.8, -23.6, -33,   -40.6, -46.6, -50.8, -53.3, -54.2,
                                 -53.3, -50.8, -46.6, -40.6, -33,   -23.6, -12.9, 0};
const ToneTable kBurnHighlights = {0,     -7.1,  -13.7, -20.5, -27.3, -34.1, -40.8, -47.6, -54.4,
                                   -61.2, -68,   -74.7, -81.5, -88.3, -95.1, -101.7, -108.3};
// The tables for protected tones are read once per pixel, by its luma, and the one change is added
// to all three channels. The tables above are read for each channel by itself.
const ToneTable kProtectDodgeShadows = {0, 7.2, 12.9, 16.7, 18.5, 18.5, 16.7, 13.9, 10.7, 7.3, 4.5, 2.4, 1, 0.2, 0, 0, 0};
const ToneTable kProtectDodgeMidtones = {0,  0.7,  3.4,  8.3,  14.1, 20.7, 26.9, 31.7, 34.6,
                                        35, 33.1, 29.2, 23.9, 17.9, 11.7, 5.7,  0};
const ToneTable kProtectDodgeHighlights = {0,    0,    0,    0.5, 2.9, 9.3, 20.6, 34.7, 48.8,
                                          61.4, 72.9, 83.3, 93.2, 100, 100, 100,  100};
const ToneTable kProtectBurnShadows = {0,     -14.4, -25.7, -33.3, -36.9, -36.8, -33.6, -28, -21.2,
                                      -14.7, -9.2,  -4.9,  -2.3,  -1,    0,     0,     0};
const ToneTable kProtectBurnMidtones = {0,   -0.7,  -3.4,  -8.3,  -14.1, -20.7, -26.9, -31.7, -34.6,
                                       -35, -33.1, -29.2, -23.9, -17.9, -11.7, -5.7,  0};
const ToneTable kProtectBurnHighlights = {0,     0,     0,     0,     -1.2,  -3.8,  -8.2,  -13.8, -19.5,
                                         -24.6, -29.1, -33.2, -37, -40.8, -44.2, -47.6, -50.5};

// A Catmull-Rom spline passes through the table values: level 0.5 gives u = 8 and f = 0, so the
// result is entry 8 itself, 45 for the dodge midtones. `level` must lie within 0..1, since a
// larger or negative one would index outside the table; callers divide by the full range or clamp.
double tone_change(const ToneTable& table, double level) noexcept {
    const double u = 16.0 * level;
    // Level 1 stays in the last interval with f = 1, where the spline gives exactly entry 16.
    const int i = std::min(static_cast<int>(u), 15);
    const double f = u - i;
    // The outer neighbours are repeated at both ends, as there is no entry before 0 or after 16.
    const double p0 = table[static_cast<std::size_t>(std::max(i - 1, 0))];
    const double p1 = table[static_cast<std::size_t>(i)];
    const double p2 = table[static_cast<std::size_t>(i + 1)];
    const double p3 = table[static_cast<std::size_t>(std::min(i + 2, 16))];
    return 0.5 * (2.0 * p1 + (p2 - p0) * f + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * f * f +
                  (3.0 * p1 - p0 - 3.0 * p2 + p3) * f * f * f);
}

// The order of the list must match the index sum of 6 for protected tones, 3 for burn and 0 to 2
// for the range: protected burn highlights are 6 + 3 + 2 = 11, the last entry. The tables live for
// the whole program, so their addresses can serve as cache keys.
const ToneTable& tone_table(bool dodge, LocalToneRange range, bool protect) noexcept {
    const int index = range == LocalToneRange::Shadows ? 0 : range == LocalToneRange::Highlights ? 2 : 1;
    static const std::array<const ToneTable*, 12> tables = {
        &kDodgeShadows,        &kDodgeMidtones,        &kDodgeHighlights,        &kBurnShadows,
        &kBurnMidtones,        &kBurnHighlights,       &kProtectDodgeShadows,    &kProtectDodgeMidtones,
        &kProtectDodgeHighlights, &kProtectBurnShadows, &kProtectBurnMidtones, &kProtectBurnHighlights};
    return *tables[static_cast<std::size_t>((protect ? 6 : 0) + (dodge ? 0 : 3) + index)];
}

}  // namespace dodge_burn

namespace {

using enum CanvasTool;

// Nearest level, halves away from zero, limited to 0..255; NaN gives 0.
[[nodiscard]] std::uint8_t byte_of(double v) noexcept {
    if (!(v > 0.0)) {
        return 0;
    }
    // The upper limit is tested before the cast, because converting a double beyond the byte range
    // is undefined.
    return v >= 255.0 ? std::uint8_t{255} : static_cast<std::uint8_t>(v + 0.5);
}

// A null rectangle means that nothing has changed yet, and it must not pull the union towards the
// origin.
[[nodiscard]] QRect united(const QRect& a, const QRect& b) {
    if (b.isNull()) {
        return a;
    }
    return a.isNull() ? b : a.united(b);
}

// What a toning pixel rule needs, fixed for one segment.
struct ToningPass {
    CanvasTool tool = Dodge;
    float amount = 0.0f;
    // Both table pointers stay null for Sponge, whose branches read neither. `table` points into
    // the widget's single cache, so the cache must not be rebuilt while a segment is using it.
    const DodgeBurnStrokeTable* table = nullptr;
    const dodge_burn::ToneTable* tones = nullptr;  // deep path
    bool protect = false;
    bool saturate = false;
    bool vibrance = false;
    bool has_selection = false;
    // Null when edits are not held to a palette, and for every layer that is not 8-bit.
    const PaletteSnapContext* snap = nullptr;
};

}  // namespace

CanvasTool CanvasWidget::local_adjustment_operation() const {
    const CanvasTool tool = effective_tool_for_input();
    return stroke_alt_swapped_ ? alt_swapped_toning_tool(tool) : tool;
}

// Dodge and Burn bend the strength so that low settings already act strongly: at 50 the amount is
// 1 - 0.5^1.75, about 0.70, or 1 - 0.5^4 = 0.9375 with protected tones. Other tools use it
// linearly, 50 giving 0.5. The limit on `s` keeps the base of the power from going negative.
float CanvasWidget::local_adjustment_stroke_amount(CanvasTool tool) const {
    const double s = local_adjustment_strength_ / 100.0;
    if (tool == Dodge || tool == Burn) {
        const double e = 1.0 - std::min(s, 1.0);
        return static_cast<float>(1.0 - std::pow(e, local_protect_tones_ ? 4.0 : 1.75));
    }
    return static_cast<float>(s);
}

// One table is kept, keyed by the address of its tone table and the protect setting. A call with
// another tool, range or setting overwrites it, so an earlier reference then shows the new
// contents.
const DodgeBurnStrokeTable& CanvasWidget::dodge_burn_stroke_table(bool dodge) {
    const dodge_burn::ToneTable& table = dodge_burn::tone_table(dodge, local_tone_range_, local_protect_tones_);
    DodgeBurnStrokeTable& cache = dodge_burn_table_;
    if (cache.source_table == &table && cache.protect_tones == local_protect_tones_) {
        return cache;
    }
    cache.source_table = &table;
    cache.protect_tones = local_protect_tones_;
    if (!local_protect_tones_) {
        // This table stores finished levels, not changes: level 0 under the dodge shadows becomes
        // 0 + 108.3, stored as 108.
        for (int v = 0; v < 256; ++v) {
            const float changed = static_cast<float>(dodge_burn::tone_change(table, v / 255.0) + v);
            cache.tone_lut[static_cast<std::size_t>(v)] = byte_of(changed);
        }
    } else {
        // The luma weights 54, 183 and 19 add up to 256, so the weighted sum of three bytes is a
        // whole number from 0 to 255 * 256 = 65280. Each sum has its own entry and the lookup
        // needs no rounding.
        cache.tone_offsets.resize(65281);
        for (int k = 0; k <= 65280; ++k) {
            cache.tone_offsets[static_cast<std::size_t>(k)] =
                dodge_burn::tone_change(table, std::min(k / 65280.0, 1.0));
        }
    }
    return cache;
}

QRect CanvasWidget::local_adjustment_brush_segment(QPoint from, QPoint to) {
    // The link to the previous segment is taken out and cleared first, so a return on any path
    // below leaves the next segment without one.
    const RetouchSegmentEnd previous = retouch_segment_end_;
    retouch_segment_end_.valid = false;
    if (document_ == nullptr || active_pixel_layer() == nullptr || !document_->active_layer_id()) {
        return QRect();
    }
    const CanvasTool tool = local_adjustment_operation();
    if (tool == ColorReplacement || tool == BackgroundEraser) {
        return color_match_brush_segment(from, to, tool == BackgroundEraser);
    }
    if (tool == Blur || tool == Sharpen) {
        return blur_sharpen_brush_segment(from, to, tool);
    }
    Layer* layer = document_->find_layer(*document_->active_layer_id());
    stroke_compositor_.ensure_layer_snapshot(*document_, *layer);
    BrushStrokeLayerSnapshot* snapshot = stroke_compositor_.mutable_snapshot();
    // The snapshot must belong to this very layer, and the rules below write three colour
    // channels, so a layer with fewer is left alone.
    if (snapshot == nullptr || snapshot->layer_id != layer->id() || !snapshot->has_pixels ||
        snapshot->format.channel_count < 3) {
        return QRect();
    }
    // The link is put back because the call below reads it and clears it again itself.
    retouch_segment_end_ = previous;
    const QRect changed = local_adjustment_brush_segment_deep(from, to, *layer, *snapshot, tool);
    return changed;
}

// One toning segment at any depth: the 8-bit rule reads tables, the deep one
// evaluates the spline.
QRect CanvasWidget::local_adjustment_brush_segment_deep(QPoint from, QPoint to, Layer& layer,
                                                        BrushStrokeLayerSnapshot& snapshot, CanvasTool tool) {
    const RetouchSegmentEnd previous = retouch_segment_end_;
    retouch_segment_end_.valid = false;
    const EffectiveBrushInput input = effective_brush_input();
    // A size of 0 is treated as 1. The radius is halved in whole numbers, so size 1 has radius 0
    // and takes the line path further down.
    const int g = std::max(input.size, 1);
    const int r = g / 2;
    const QRect snapshot_rect(snapshot.bounds.x, snapshot.bounds.y, snapshot.bounds.width, snapshot.bounds.height);
    // A QRect built from two points includes both: a stroke from (10, 10) to (20, 10) with radius
    // 5 covers 5..25 by 5..15, or 21 by 11 pixels. The cut to the document and the snapshot keeps
    // the walk on pixels that can have an original.
    const QRect clip = QRect(QPoint(std::min(from.x(), to.x()) - r, std::min(from.y(), to.y()) - r),
                             QPoint(std::max(from.x(), to.x()) + r, std::max(from.y(), to.y()) + r))
                           .intersected(QRect(0, 0, document_->width(), document_->height()))
                           .intersected(snapshot_rect);
    if (clip.isEmpty()) {
        return QRect();
    }
    const bool eight_bit = snapshot.format.depth == BitDepth::u8;
    ToningPass pass;
    pass.tool = tool;
    pass.amount = local_adjustment_stroke_amount(tool);
    pass.protect = local_protect_tones_;
    pass.saturate = sponge_mode_ == SpongeMode::Saturate;
    pass.vibrance = sponge_vibrance_;
    pass.has_selection = has_selection();
    if (tool == Dodge || tool == Burn) {
        pass.table = &dodge_burn_stroke_table(tool == Dodge);
        pass.tones = pass.table->source_table;
    }
    pass.snap = eight_bit ? palette_snap_for_edits() : nullptr;
    // Zero strength leaves before the snapshot is asked to keep tiles and before any pixel is
    // written.
    if (!(pass.amount > 0.0f)) {
        return QRect();
    }

    // The pre-stroke pixels of every tile the segment may write are kept
    // before the first write, on this thread.
    snapshot.live = &layer;
    snapshot.preserve(velmor::Rect{clip.x(), clip.y(), clip.width(), clip.height()});
    PixelBuffer& pixels = layer.pixels();
    const PixelFormat format = pixels.format();
    // Original and current pixels are addressed with the same pixel size and channel order, so the
    // two formats have to agree.
    if (format != snapshot.format) {
        return QRect();
    }
    const velmor::Rect layer_bounds = layer.bounds();
    std::uint8_t* base = pixels.data().data();
    const std::size_t stride = pixels.stride_bytes();
    const std::size_t pixel_size = bytes_per_pixel(format);
    const int channels = format.channel_count;
    const bool linear = format.depth == BitDepth::f32;
    StrokePixelMap<float>& map = stroke_compositor_.cap_map();

    // Handles one pixel and returns whether it changed. `slot` is the pixel's entry in the
    // stroke's coverage map and outlives the segment. The selection and the palette adjust the
    // coverage before the slot sees it, so the cap works with the final value.
    const auto rule = [&](int x, int y, float coverage, float& slot) -> bool {
        const QPoint p(x, y);
        if (pass.has_selection) {
            if (!selection_allows(p)) {
                return false;
            }
            // Partly selected pixels get a share of the coverage: a selection value of 128 leaves
            // about half.
            coverage *= static_cast<float>(selection_alpha_at(p)) / 255.0f;
        }
        if (!(coverage > 0.0f)) {
            return false;
        }
        if (pass.snap != nullptr) {
            // With a palette there are no partial strokes: coverage under the minimum is dropped
            // and anything else counts as full.
            if (coverage < pass.snap->min_coverage) {
                return false;
            }
            coverage = 1.0f;
        }
        // The slot remembers what the stroke has already laid on this pixel. A result of zero
        // means this pass adds nothing to it, and the pixel keeps its value.
        const float w = capped_stroke_coverage(slot, coverage, pass.amount);
        if (!(w > 0.0f)) {
            return false;
        }
        const int lx = x - layer_bounds.x;
        const int ly = y - layer_bounds.y;
        // The pixel is reached through a raw pointer, so the position has to be inside the buffer
        // before the address is formed.
        if (lx < 0 || ly < 0 || lx >= pixels.width() || ly >= pixels.height()) {
            return false;
        }
        std::uint8_t* pixel = base + static_cast<std::size_t>(ly) * stride + static_cast<std::size_t>(lx) * pixel_size;
        int sx = 0;
        int sy = 0;
        // The snapshot returns the buffer holding this pixel's original and the position within
        // it. Targets are computed from that original and not from the current pixel, so
        // overlapping segments do not tone an already toned value again.
        const PixelBuffer* source = snapshot.source_of(x, y, sx, sy);
        if (source == nullptr) {
            return false;
        }
        const std::uint8_t* original =
            source->const_bytes().data() + static_cast<std::size_t>(sy) * source->stride_bytes() +
            static_cast<std::size_t>(sx) * pixel_size;
        const double k = static_cast<double>(w) * pass.amount;
        if (eight_bit) {
            // Fully transparent pixels are left as they are, so no hidden colour changes and no
            // repaint is caused by them.
            if (channels >= 4 && pixel[3] == 0) {
                return false;
            }
            const int r0 = original[0];
            const int g0 = original[1];
            const int b0 = original[2];
            std::array<double, 3> target{static_cast<double>(r0), static_cast<double>(g0), static_cast<double>(b0)};
            if ((tool == Dodge || tool == Burn) && !pass.protect) {
                target = {static_cast<double>(pass.table->tone_lut[static_cast<std::size_t>(r0)]),
                          static_cast<double>(pass.table->tone_lut[static_cast<std::size_t>(g0)]),
                          static_cast<double>(pass.table->tone_lut[static_cast<std::size_t>(b0)])};
            } else if (tool == Dodge || tool == Burn) {
                // The weighted sum is the index itself: white gives 65280, the last entry, and
                // grey 128 gives 32768. Adding one change to all channels keeps their differences,
                // apart from rounding and the limits at 0 and 255.
                const double h = pass.table->tone_offsets[static_cast<std::size_t>(54 * r0 + 183 * g0 + 19 * b0)];
                for (double& c : target) {
                    c = byte_of(c + h);
                }
            } else if (tool == Sponge) {
                // Sponge moves each channel away from the luma or towards it. Without vibrance,
                // saturating has factor 2, so a channel of 200 at luma 150 becomes 250;
                // desaturating has factor 0 and gives the luma, 150.
                const double l = (54.0 * r0 + 183.0 * g0 + 19.0 * b0) / 65280.0 * 255.0;
                // Vibrance weakens the effect on colours that are already strong: (200, 100, 100)
                // has a spread of 100, so q is about 0.61 and the saturating factor 1.61 instead
                // of 2.
                const double q = pass.vibrance ? 1.0 - (std::max({r0, g0, b0}) - std::min({r0, g0, b0})) / 255.0 : 1.0;
                const double factor = pass.saturate ? 1.0 + q : 1.0 - q;
                for (double& c : target) {
                    c = byte_of((c - l) * factor + l);
                }
            }
            bool changed = false;
            for (int c = 0; c < 3; ++c) {
                // The mix starts from the current pixel, which holds the earlier passes, while the
                // target comes from the original: target 200 over a current 100 with k = 0.25
                // gives 50 + 75 = 125.
                const std::uint8_t next = byte_of(target[static_cast<std::size_t>(c)] * k + pixel[c] * (1.0 - k));
                changed = changed || next != pixel[c];
                pixel[c] = next;
            }
            if (pass.snap != nullptr) {
                // Taken after the mix, so this catches a change made by the snapping alone, when
                // the mix itself rounded to no change.
                const std::array<std::uint8_t, 3> before{pixel[0], pixel[1], pixel[2]};
                snap_pixel_to_palette(pixel, static_cast<std::uint16_t>(channels), *pass.snap);
                changed = changed || before[0] != pixel[0] || before[1] != pixel[1] || before[2] != pixel[2];
            }
            return changed;
        }
        const std::array<float, 4> before = load_pixel(format, pixel);
        if (channels >= 4 && !(before[3] > 0.0f)) {
            return false;
        }
        std::array<float, 4> o = load_pixel(format, original);
        // The tone tables and luma weights work on encoded values from 0 to 255, so linear 32-bit
        // samples are converted on the way in and back after mixing. Negative samples are raised
        // to 0 first.
        const auto encode = [linear](float v) {
            return linear ? static_cast<float>(255.0 * srgb_encode(std::max(v, 0.0f) / 255.0)) : v;
        };
        for (int c = 0; c < 3; ++c) {
            o[static_cast<std::size_t>(c)] = encode(o[static_cast<std::size_t>(c)]);
        }
        std::array<double, 3> target{o[0], o[1], o[2]};
        const double luma = (54.0 * o[0] + 183.0 * o[1] + 19.0 * o[2]) / 65280.0;
        if ((tool == Dodge || tool == Burn) && pass.protect) {
            // Deep samples have no lookup table, so the spline is evaluated for each pixel. The
            // clamp keeps the level within what tone_change can index.
            const double h = dodge_burn::tone_change(*pass.tones, std::clamp(luma, 0.0, 1.0));
            for (double& c : target) {
                c += h;
            }
        } else if (tool == Dodge || tool == Burn) {
            for (double& c : target) {
                c += dodge_burn::tone_change(*pass.tones, std::clamp(c / 255.0, 0.0, 1.0));
            }
        } else if (tool == Sponge) {
            const double l = luma * 255.0;
            // Only the first three entries are compared; the fourth is alpha and must not count as
            // colour spread.
            const double spread = *std::max_element(o.begin(), o.begin() + 3) - *std::min_element(o.begin(), o.begin() + 3);
            const double q = pass.vibrance ? 1.0 - spread / 255.0 : 1.0;
            const double factor = pass.saturate ? 1.0 + q : 1.0 - q;
            for (double& c : target) {
                c = (c - l) * factor + l;
            }
        }
        // Starting from the current pixel carries the alpha through, as only the three colour
        // entries are replaced.
        std::array<float, 4> out = before;
        for (int c = 0; c < 3; ++c) {
            // The target may have left the range after the tone change or the Sponge factor, so it
            // is limited before it is mixed with the encoded current value.
            const double t = std::clamp(target[static_cast<std::size_t>(c)], 0.0, 255.0);
            const double v = encode(before[static_cast<std::size_t>(c)]);
            double mixed = t * k + v * (1.0 - k);
            mixed = linear ? 255.0 * srgb_decode(std::clamp(mixed, 0.0, 255.0) / 255.0) : std::clamp(mixed, 0.0, 255.0);
            out[static_cast<std::size_t>(c)] = static_cast<float>(mixed);
        }
        store_pixel(format, pixel, out);
        // The pixel is read back and compared as stored, so a change too small for the format to
        // hold is not reported.
        return load_pixel(format, pixel) != before;
    };

    if (g <= 1) {
        QRect changed;
        visit_pixel_line(from, to, [&](QPoint p) {
            // The clip is tested first, so points outside it leave no entry in the coverage map.
            // Each point of the line has full coverage, as softness has no meaning for one pixel.
            if (clip.contains(p) && rule(p.x(), p.y(), 1.0f, map.touch(p.x(), p.y()))) {
                changed = united(changed, QRect(p, QSize(1, 1)));
            }
        });
        return changed;
    }
    // A segment continues the last one only if it starts exactly where that one ended, with the
    // same radius, softness and strength, and the tip is round or nearly so. After any other
    // change it is treated as a fresh start.
    const bool continues = previous.valid && previous.end_point == from && previous.radius == r &&
                           previous.softness == input.softness && previous.amount == local_adjustment_strength_ &&
                           input.roundness >= 99;
    const CloneSegmentRows geometry(from, to, r, continues, segment_hard_core_radius(r, input.softness));
    std::int64_t pixel_count = 0;
    const std::vector<SegmentRowRuns> rows = segment_row_runs(geometry, clip, pixel_count);
    const SegmentTip tip = segment_tip(from, to, r, input.softness, input.roundness, input.angle_degrees);
    // The slot is fetched only once the tip is known to cover the pixel, so corners of the clip
    // outside the capsule add nothing to the map.
    const auto visit = [&](int x, int y, auto& slot) {
        const float coverage = segment_pixel_coverage(tip, x, y);
        if (!(coverage > 0.0f)) {
            return false;
        }
        return rule(x, y, coverage, slot(x, y));
    };
    QRect changed;
    try {
        changed = walk_segment_rows(rows, pixel_count, map, visit, [this] { tick_processing_operation(); }, true);
    } catch (const std::system_error& error) {
        // The started bands have written: the whole capsule counts as changed.
        report_status_error(QString::fromLocal8Bit(error.what()));
        // Leaving here also keeps the link cleared, so the next segment does not build on one that
        // was only partly drawn.
        return clip;
    }
    // The end is recorded only after the whole segment was walked, with the same roundness limit
    // that the continuation test uses.
    if (r > 0 && input.roundness >= 99) {
        retouch_segment_end_ = RetouchSegmentEnd{to, r, input.softness, local_adjustment_strength_, true};
    }
    return changed;
}

}  // namespace velmor::ui
