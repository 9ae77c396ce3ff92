// The Healing Brush's finish: the stroke was painted as a plain clone; at
// its end the copy is replaced by the cloned texture carrying the colour and
// brightness of the pixels around the stroke (a membrane of the differences
// between destination and source, solved over the painted area), composited
// over the layer as it was before the stroke with the healing mode.

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/color/blend_maths.h"
#include "core/edit/paint_mode.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"
#include "core/retouch/heal_membrane.h"
#include "core/retouch/palette_lut.h"
#include "ui/canvas/canvas_edit_options.h"
#include "ui/canvas/canvas_processing_scope.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/heal_bands_p.h"

namespace velmor::ui {

namespace {

// The blend mode a healing mode composites with; none for the plain blend.
[[nodiscard]] std::optional<BlendMode> healing_blend_mode(HealingMode mode) noexcept {
    // An empty result sends the finish to its own plain mixing of healed and earlier pixels
    // instead of a paint mode.
    switch (mode) {
        case HealingMode::Multiply:
            return BlendMode::multiply;
        case HealingMode::Screen:
            return BlendMode::screen;
        case HealingMode::Darken:
            return BlendMode::darken;
        case HealingMode::Lighten:
            return BlendMode::lighten;
        case HealingMode::Color:
            return BlendMode::color;
        case HealingMode::Luminosity:
            return BlendMode::luminosity;
        default:
            return std::nullopt;
    }
}

// Clamping happens in the wide integer type before narrowing, so 40000 becomes 32767 instead of
// wrapping to a negative number.
[[nodiscard]] short clamp_offset(double v) noexcept {
    return static_cast<short>(std::clamp<long long>(std::llround(v), -32767, 32767));
}

// Known pixels next to the painted area take the mean of the known values in
// the (2r + 1)² box around them, from summed tables of the unsmoothed values.
void smooth_boundary(std::vector<short>& offsets, const std::vector<std::uint8_t>& painted, int w, int h, int r,
                     int channels) {
    const auto at = [w](int x, int y) { return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x; };
    // The tables have one more row and column than the image, left at zero, so a box that touches
    // the left or top border needs no special case.
    const std::size_t tw = static_cast<std::size_t>(w) + 1;
    std::vector<std::int64_t> count(tw * (static_cast<std::size_t>(h) + 1), 0);
    std::vector<std::int64_t> sums(count.size() * static_cast<std::size_t>(channels), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Pixel (x, y) is stored one step right and down, so an entry holds the total of all
            // known pixels up to and including that one.
            const std::size_t t = (static_cast<std::size_t>(y) + 1) * tw + x + 1;
            const bool known = painted[at(x, y)] == 0;
            count[t] = count[t - 1] + count[t - tw] - count[t - tw - 1] + (known ? 1 : 0);
            for (int c = 0; c < channels; ++c) {
                const std::size_t k = static_cast<std::size_t>(c);
                // Painted pixels add nothing to the sum or the count; their offsets are still
                // unsolved zeros and would pull the mean down. The table is packed by channel
                // count, whereas offsets has three slots per pixel even when one is used.
                sums[t * channels + k] = sums[(t - 1) * channels + k] + sums[(t - tw) * channels + k] -
                                         sums[(t - tw - 1) * channels + k] + (known ? offsets[at(x, y) * 3 + k] : 0);
            }
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (painted[at(x, y)] != 0) {
                continue;
            }
            // Only pixels sharing a side with the painted area are smoothed, since diagonal
            // neighbours are not tested.
            const bool edge = (x > 0 && painted[at(x - 1, y)] != 0) || (x + 1 < w && painted[at(x + 1, y)] != 0) ||
                              (y > 0 && painted[at(x, y - 1)] != 0) || (y + 1 < h && painted[at(x, y + 1)] != 0);
            if (!edge) {
                continue;
            }
            // The box is cut at the image border and its far ends are exclusive. For width 10,
            // radius 2 and x 9 it runs from 7 to 10, which is three columns.
            const std::size_t x0 = static_cast<std::size_t>(std::max(x - r, 0));
            const std::size_t x1 = static_cast<std::size_t>(std::min(x + r, w - 1)) + 1;
            const std::size_t y0 = static_cast<std::size_t>(std::max(y - r, 0));
            const std::size_t y1 = static_cast<std::size_t>(std::min(y + r, h - 1)) + 1;
            // Total up to the far corner, less the parts above and to the left, plus the corner
            // that was subtracted twice.
            const auto box = [&](const std::vector<std::int64_t>& table, std::size_t stride, std::size_t k) {
                return table[(y1 * tw + x1) * stride + k] - table[(y0 * tw + x1) * stride + k] -
                       table[(y1 * tw + x0) * stride + k] + table[(y0 * tw + x0) * stride + k];
            };
            // The count is at least 1, because the pixel itself is known and lies in its own box,
            // so the division below is defined. Three known offsets of 10, 20 and 60 give 30.
            const std::int64_t n = box(count, 1, 0);
            for (int c = 0; c < channels; ++c) {
                const std::size_t k = static_cast<std::size_t>(c);
                offsets[at(x, y) * 3 + k] = clamp_offset(
                    static_cast<double>(box(sums, static_cast<std::size_t>(channels), k)) / static_cast<double>(n));
            }
        }
    }
}

}  // namespace

// Turns the painted clone into a heal and returns the rectangle written, or an invalid one. The
// steps are: take over the stroke's saved state, turn the stroke's coverage into a painted map,
// collect offsets on the unpainted rim, solve the membrane, then composite over the pixels from
// before the stroke. The stroke flag and saved state are cleared first, so every early return
// still leaves the stroke ended. No document change is announced here.
QRect CanvasWidget::finish_healing_brush_stroke() {
    if (!healing_stroke_active_) {
        return QRect();
    }
    healing_stroke_active_ = false;
    std::optional<PixelBuffer> before_pixels = std::move(healing_before_pixels_);
    // A moved-from optional still counts as holding a value, so it has to be emptied explicitly.
    healing_before_pixels_.reset();
    const velmor::Rect before_bounds = healing_before_bounds_;
    const QRect dirty = healing_dirty_rect_;
    healing_dirty_rect_ = QRect();
    if (document_ == nullptr || active_pixel_layer() == nullptr || !document_->active_layer_id() || !before_pixels) {
        return QRect();
    }
    Layer* layer = document_->find_layer(*document_->active_layer_id());
    const QRect canvas(0, 0, document_->width(), document_->height());
    const QRect p_rect = dirty.intersected(canvas);
    if (layer == nullptr || p_rect.isEmpty() || layer->pixels().empty() || layer->pixels().format().channel_count < 3) {
        return QRect();
    }
    // A tick may run queued requests: the layer is looked up again after each.
    Document* const document = document_;
    // The id is kept for the lookups after each tick, when the layer pointer may no longer be
    // valid to read.
    const std::uint64_t layer_id = layer->id();
    const PixelFormat format = layer->pixels().format();
    const bool deep = format.depth != BitDepth::u8;
    // The clone source has to exist in the form that matches the layer's depth, because the code
    // below reads that one without checking again.
    if (deep ? clone_deep_source_.empty() : clone_source_image_.isNull()) {
        return QRect();
    }
    // The diffusion setting is held to 1 to 7, and the smoothing radius is one less, so a setting
    // of 1 means no smoothing.
    const int band = std::clamp(healing_diffusion_, 1, 7);
    const int radius = band - 1;
    // The margin provides the known pixels and leaves room for smoothing. A rim pixel lies at most
    // one step outside the painted rectangle and its box reaches the radius further: with a
    // setting of 5 that is 1 plus 4, exactly the margin. At the canvas border the margin is cut
    // off.
    const QRect work = p_rect.adjusted(-band, -band, band, band).intersected(canvas);
    const int w = work.width();
    const int h = work.height();
    const auto at = [w](int x, int y) { return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x; };
    std::vector<float> coverage(static_cast<std::size_t>(w) * h, 0.0f);
    std::vector<std::uint8_t> painted(coverage.size(), 0);
    StrokePixelMap<float>& map = stroke_compositor_.cap_map();
    for (int y = p_rect.top(); y <= p_rect.bottom(); ++y) {
        for (int x = p_rect.left(); x <= p_rect.right(); ++x) {
            const float* value = map.touched_value(x, y);
            // Pixels the stroke did not touch, or touched with zero coverage, count as known
            // surroundings. Coverage is capped at 1 so that the weights below cannot exceed it.
            if (value != nullptr && *value > 0.0f) {
                coverage[at(x - work.x(), y - work.y())] = std::min(*value, 1.0f);
                painted[at(x - work.x(), y - work.y())] = 1;
            }
        }
    }

    QRect written;
    {
        const CanvasProcessingScope processing(this);
        const QPoint offset = clone_source_offset_;
        if (!deep) {
            // The 8-bit source image has to be filled in both places, since the destination and
            // the shifted source are both read from it below.
            fill_clone_source_rect(work);
            fill_clone_source_rect(work.translated(offset).intersected(canvas));
        }
        // Offsets are stored as whole numbers, so deep layers count in sixteenths of a level: a
        // difference of 0.5 is kept as 8, where an 8-bit layer rounds to whole levels.
        const float scale = deep ? 16.0f : 1.0f;
        const QImage& source_image = clone_source_image_;
        const PixelBuffer& source_deep = clone_deep_source_;
        const int source_w = deep ? source_deep.width() : source_image.width();
        const int source_h = deep ? source_deep.height() : source_image.height();
        // The clone source at a document pixel, clamped into the canvas, as 0..255 floats.
        const auto source_at = [&](int x, int y) -> std::array<float, 4> {
            // A sample point outside the canvas or the source takes the nearest border pixel, so
            // an offset that leads off the canvas repeats the edge.
            x = std::clamp(x, 0, std::min(canvas.width(), source_w) - 1);
            y = std::clamp(y, 0, std::min(canvas.height(), source_h) - 1);
            if (deep) {
                return load_pixel(source_deep.format(), source_deep.pixel(x, y));
            }
            const uchar* q = source_image.constScanLine(y) + static_cast<std::size_t>(x) * 4;
            return {static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2]),
                    static_cast<float>(q[3])};
        };

        bool alpha = false;
        // One translucent pixel, at the destination or at the source, moves the whole stroke to
        // the alpha formula. Layers without an alpha channel skip the search.
        if (format.channel_count >= 4) {
            for (int y = work.top(); y <= work.bottom() && !alpha; ++y) {
                for (int x = work.left(); x <= work.right(); ++x) {
                    if (source_at(x, y)[3] < 255.0f || source_at(x + offset.x(), y + offset.y())[3] < 255.0f) {
                        alpha = true;
                        break;
                    }
                }
            }
        }
        std::vector<short> offsets(coverage.size() * 3, 0);
        // Alpha uses the first of three slots per pixel, the layout the solver shares with colour.
        std::vector<short> alpha_offsets(alpha ? coverage.size() * 3 : 0, 0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::size_t i = at(x, y);
                if (painted[i] != 0) {
                    continue;
                }
                const int px = work.x() + x;
                const int py = work.y() + y;
                // The destination is read from the clone source as well, not from the layer, which
                // already holds the painted copy.
                const std::array<float, 4> d = source_at(px, py);
                const std::array<float, 4> s = source_at(px + offset.x(), py + offset.y());
                if (alpha) {
                    const std::array<int, 4> o = heal_alpha_offsets(d, s, scale);
                    for (std::size_t c = 0; c < 3; ++c) {
                        offsets[i * 3 + c] = static_cast<short>(o[c]);
                    }
                    alpha_offsets[i * 3] = static_cast<short>(o[3]);
                } else {
                    for (std::size_t c = 0; c < 3; ++c) {
                        // A deep difference of 2.3 is stored as 37 and comes back as 2.3125 when
                        // divided by 16 later.
                        offsets[i * 3 + c] = clamp_offset(static_cast<double>(scale) * (d[c] - s[c]));
                    }
                }
            }
        }
        // Smoothing has to come before the solve, because the rim values are what the membrane
        // stretches inwards. The channel count tells the smoothing how many of the three slots
        // carry data.
        const auto solve = [&](std::vector<short>& values, int channels) {
            if (radius > 0) {
                smooth_boundary(values, painted, w, h, radius, channels);
            }
            tick_processing_operation();
            solve_heal_membrane(painted.data(), w, h, values.data());
        };
        solve(offsets, 3);
        if (alpha) {
            solve(alpha_offsets, 1);
        }

        // The solves above tick, so the layer may be gone. The document pointer is compared first,
        // and a changed document ends the test before the old pointer is used.
        if (document_ != document || document->find_layer(layer_id) != layer) {
            return QRect();
        }
        const std::optional<BlendMode> blend = healing_blend_mode(healing_mode_);
        const PaletteSnapContext* snap = palette_snap_for_edits();
        const bool has_alpha = format.channel_count >= 4;
        const bool lock = layer_locks_transparent_pixels(*layer);
        const bool f32 = format.depth == BitDepth::f32;
        const DeepDomain domain = deep_domain_for(format.depth);
        const velmor::Rect bounds = layer->bounds();
        const Rect layer_rect{bounds.x, bounds.y, layer->pixels().width(), layer->pixels().height()};
        const std::size_t pixel_size = bytes_per_pixel(format);
        const std::size_t stride = layer->pixels().stride_bytes();
        const PixelBuffer& before = *before_pixels;
        const Rect before_rect{before_bounds.x, before_bounds.y, before.width(), before.height()};
        std::uint8_t* base = layer->pixels().data().data();
        bool gone = false;

        // Computes one pixel from the state before the stroke, not from what the layer holds now,
        // so the cloned copy painted during the stroke does not shine through at partial coverage.
        const auto write_pixel = [&](int px, int py, std::size_t i) {
            std::uint8_t* out = base + static_cast<std::size_t>(py - bounds.y) * stride +
                                static_cast<std::size_t>(px - bounds.x) * pixel_size;
            std::array<float, 4> b{0.0f, 0.0f, 0.0f, 0.0f};
            // A pixel the layer did not cover before the stroke starts as transparent black.
            if (before_rect.contains(px, py) && !before.empty()) {
                b = load_pixel(before.format(), before.pixel(px - before_rect.x, py - before_rect.y));
            }
            if (!has_alpha) {
                // Without an alpha channel the earlier pixel counts as opaque.
                b[3] = 255.0f;
            }
            const std::array<float, 4> s = source_at(px + offset.x(), py + offset.y());
            std::array<float, 4> healed{};
            if (alpha) {
                healed = heal_with_alpha(s, &offsets[i * 3], alpha_offsets[i * 3], scale, f32);
            } else {
                for (std::size_t c = 0; c < 3; ++c) {
                    const float v = s[c] + static_cast<float>(offsets[i * 3 + c]) / scale;
                    // Float layers are limited only at zero, so values above 255 survive; the
                    // other depths are held to 0 to 255.
                    healed[c] = f32 ? (v > 0.0f ? v : 0.0f) : std::clamp(v, 0.0f, 255.0f);
                }
                healed[3] = s[3];
            }
            const float cov = coverage[i];
            // The healed alpha reduces the weight: half coverage with an alpha of 128 gives about
            // 0.25.
            const float weight = cov * healed[3] / 255.0f;
            std::array<float, 4> result = b;
            if (blend) {
                const PaintMode mode{PaintModeKind::blend, *blend};
                if (!deep) {
                    const std::array<std::uint8_t, 4> b8{
                        static_cast<std::uint8_t>(clamp_byte(b[0])), static_cast<std::uint8_t>(clamp_byte(b[1])),
                        static_cast<std::uint8_t>(clamp_byte(b[2])), static_cast<std::uint8_t>(clamp_byte(b[3]))};
                    const std::array<std::uint8_t, 3> h8{static_cast<std::uint8_t>(clamp_byte(healed[0])),
                                                         static_cast<std::uint8_t>(clamp_byte(healed[1])),
                                                         static_cast<std::uint8_t>(clamp_byte(healed[2]))};
                    const std::array<std::uint8_t, 4> r8 =
                        composite_paint_rgba8(b8, h8, weight, mode, px, py, has_alpha, lock);
                    result = {static_cast<float>(r8[0]), static_cast<float>(r8[1]), static_cast<float>(r8[2]),
                              static_cast<float>(r8[3])};
                } else {
                    result = composite_paint_deep(b, {healed[0], healed[1], healed[2]}, weight, mode, px, py, has_alpha,
                                                  lock, domain);
                }
            } else if (!has_alpha || lock) {
                // Only colour moves here, and alpha keeps its value from before the stroke. At
                // weight 0.25, a healed 200 over 100 gives 125.
                for (std::size_t c = 0; c < 3; ++c) {
                    const float v = healed[c] * weight + b[c] * (1.0f - weight);
                    result[c] = deep ? v : static_cast<float>(clamp_byte(v));
                }
            } else if (!deep) {
                std::array<std::uint8_t, 4> d8{};
                std::array<std::uint8_t, 4> h8{};
                for (std::size_t c = 0; c < 4; ++c) {
                    d8[c] = static_cast<std::uint8_t>(clamp_byte(b[c]));
                    h8[c] = static_cast<std::uint8_t>(clamp_byte(healed[c]));
                }
                // The healed alpha travels inside h8, so plain coverage is passed; the combined
                // weight would count that alpha twice.
                blend_straight_rgba(d8.data(), h8.data(), cov);
                result = {static_cast<float>(d8[0]), static_cast<float>(d8[1]), static_cast<float>(d8[2]),
                          static_cast<float>(d8[3])};
            } else if (cov >= 0.999f) {
                // At practically full coverage the healed pixel replaces the old one, alpha
                // included, with no rounding from the division below.
                result = healed;
            } else {
                const float ha = healed[3] / 255.0f;
                const float ba = b[3] / 255.0f;
                // Colours are mixed in proportion to their alpha. Half coverage of an opaque 200
                // over a fully transparent pixel gives an alpha of 0.5 and still the colour 200,
                // so the hidden colour of the transparent pixel does not bleed in.
                const float a = cov * ha + (1.0f - cov) * ba;
                if (!(a > 0.0f)) {
                    // With no alpha on either side there is nothing to divide by; the healed
                    // colour is kept under an alpha of zero.
                    result = {healed[0], healed[1], healed[2], 0.0f};
                } else {
                    for (std::size_t c = 0; c < 3; ++c) {
                        result[c] = (cov * ha * healed[c] + (1.0f - cov) * ba * b[c]) / a;
                    }
                    result[3] = 255.0f * a;
                }
            }
            if (deep) {
                store_pixel(format, out, result);
            } else {
                const std::size_t n = std::min<std::size_t>(format.channel_count, 4);
                for (std::size_t c = 0; c < n; ++c) {
                    out[c] = static_cast<std::uint8_t>(clamp_byte(result[c]));
                }
                // Snapping comes last, on the stored bytes, so that no later mixing can leave a
                // colour between palette entries.
                if (snap != nullptr) {
                    snap_pixel_to_palette(out, format.channel_count, *snap);
                }
            }
        };
        // Writes one band of rows. A band with report set ticks before each row, checks that the
        // layer is still there, and fetches the pixel address again because a request may have
        // replaced the buffer.
        const auto rows = [&](int first, int end, bool report) {
            WrittenPixels written_pixels;
            for (int row = first; row < end; ++row) {
                if (report) {
                    tick_processing_operation();
                    if (document_ != document || document->find_layer(layer_id) != layer) {
                        gone = true;
                        break;
                    }
                    base = layer->pixels().data().data();
                }
                // Rows count from the top of the painted rectangle, while coverage and offsets are
                // indexed from the wider working rectangle, so the two origins must not be mixed.
                const int py = p_rect.y() + row;
                for (int px = p_rect.left(); px <= p_rect.right(); ++px) {
                    const std::size_t i = at(px - work.x(), py - work.y());
                    // The layer is not enlarged here, so painted pixels outside its present bounds
                    // are skipped.
                    if (painted[i] == 0 || !layer_rect.contains(px, py)) {
                        continue;
                    }
                    write_pixel(px, py, i);
                    written_pixels.add(px, py);
                }
            }
            return written_pixels.rect();
        };
        written =
            run_heal_row_bands(p_rect.height(), static_cast<std::int64_t>(p_rect.width()) * p_rect.height(), rows);
        // If the layer vanished partway, the rows already written belong to nothing that remains,
        // and the caller gets an invalid rectangle.
        if (gone) {
            return QRect();
        }
    }
    return written;
}

}  // namespace velmor::ui
