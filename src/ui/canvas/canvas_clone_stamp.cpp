// Clone stamp segments: every destination pixel under the brush swept along
// a segment receives the stroke-start source pixel that the clone mapping
// assigns to it, capped per stroke so that crossing a place again never
// builds up beyond the brush opacity. Also the Pattern Stamp's stroke start.

#include <algorithm>
#include <array>
#include <cmath>
#include <system_error>

#include "core/color/blend_maths.h"
#include "core/edit/brush_dab.h"
#include "core/edit/edit_target_growth.h"
#include "core/model/sample_access.h"
#include "ui/canvas/brush_stroke_compositor.h"
#include "ui/canvas/canvas_edit_options.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/segment_row_walker.h"

namespace velmor::ui {

namespace {

// The opacity share the capped rule leaves to composite, times the opacity;
// 0 when the pixel has already reached coverage × opacity in this stroke.
[[nodiscard]] float clone_share(float& slot, float coverage, float opacity) noexcept {
    // The slot carries the pixel's progress from one segment to the next. Opacity is already part
    // of the result, so callers must not multiply by it again.
    return capped_stroke_coverage(slot, coverage, opacity) * opacity;
}

// Undo keeps the tiles a segment writes as they were before the stroke.
void keep_pre_stroke_tiles(BrushStrokeCompositor& compositor, const Document& document, Layer& layer,
                           const QRect& area) {
    // Call this after the layer has grown and before its first pixel is written, otherwise the
    // preserved tiles would miss the new bounds or already hold paint. A snapshot that belongs to
    // another layer is left alone.
    compositor.ensure_layer_snapshot(document, layer);
    if (BrushStrokeLayerSnapshot* snapshot = compositor.mutable_snapshot();
        snapshot != nullptr && snapshot->layer_id == layer.id()) {
        snapshot->live = &layer;
        snapshot->preserve(velmor::Rect{area.x(), area.y(), area.width(), area.height()});
    }
}

}  // namespace

QRect CanvasWidget::clone_brush_segment(QPoint from, QPoint to) {
    if (paint_stroke_active()) {
        // The mark follows the end of the segment: plain addition for an identity mapping, the
        // nearest mapped source pixel otherwise.
        set_retouch_source_indicator(clone_source_mapping_.identity ? to + clone_source_offset_ : [&] {
            const auto [x, y] = clone_source_mapping_.map_nearest(to.x(), to.y());
            return QPoint(x, y);
        }());
    }
    const QRect changed = clone_brush_stamp_segment(from, to);
    // A healing stroke also gathers what each segment changed, in one rectangle for the whole
    // stroke.
    if (healing_stroke_active_) {
        healing_dirty_rect_ |= changed;
    }
    return changed;
}

bool CanvasWidget::clone_stamp_continues_previous_segment(QPoint from, int radius,
                                                          const EffectiveBrushInput& input) const {
    // A segment continues the last one only if it starts exactly at its end with the same radius,
    // softness and opacity. The stored end needs no roundness, because ends are remembered only
    // for roundness of 99 or more; the current brush still has to be checked.
    const RetouchSegmentEnd& end = retouch_segment_end_;
    return end.valid && end.end_point == from && end.radius == radius && end.softness == input.softness &&
           end.amount == input.opacity && input.roundness >= 99;
}

void CanvasWidget::remember_clone_stroke_segment_end(QPoint to, int radius, const EffectiveBrushInput& input) {
    // Radius 0, which integer halving gives for size 1, and flattened brushes leave no end behind,
    // so the segment after them is treated as a fresh start.
    if (radius > 0 && input.roundness >= 99) {
        retouch_segment_end_ = RetouchSegmentEnd{to, radius, input.softness, input.opacity, true};
    } else {
        retouch_segment_end_.valid = false;
    }
}

QRect CanvasWidget::clone_brush_stamp_segment(QPoint from, QPoint to) {
    Layer* layer = document_ != nullptr && document_->active_layer_id() && active_pixel_layer() != nullptr
                       ? document_->find_layer(*document_->active_layer_id())
                       : nullptr;
    // Layers with more than 8 bits per channel go to the float version, which samples
    // clone_deep_source_ instead of the 8-bit image.
    if (layer != nullptr && !layer->pixels().empty() && layer->pixels().format().depth != BitDepth::u8) {
        return clone_brush_segment_deep(from, to);
    }
    // The stored end is copied and invalidated up front. Each early return below then breaks the
    // chain, and the next segment cannot claim to continue one that was not painted.
    const RetouchSegmentEnd previous = retouch_segment_end_;
    retouch_segment_end_.valid = false;
    if (layer == nullptr || clone_source_image_.isNull()) {
        return QRect();
    }
    const PixelFormat layer_format = layer->pixels().empty() ? PixelFormat::rgba8() : layer->pixels().format();
    // The blend writes three colour channels, so layers with fewer are refused.
    if (layer_format.depth != BitDepth::u8 || layer_format.channel_count < 3) {
        return QRect();
    }
    const PaletteSnapContext* snap = palette_snap_for_edits();
    const EffectiveBrushInput input = effective_brush_input();
    const int r = std::max(1, input.size) / 2;
    const bool one_pixel = input.size <= 1;
    const bool lock = active_layer_locks_transparent_pixels();
    const QRect document_rect(0, 0, document_->width(), document_->height());
    // The box around both end points grows by the radius. Size 25 gives r = 12, so a segment from
    // (100, 100) to (110, 100) covers x 88 to 122 and y 88 to 112, before it is cut to the
    // document.
    QRect area = one_pixel ? QRect(QPoint(std::min(from.x(), to.x()), std::min(from.y(), to.y())),
                                   QPoint(std::max(from.x(), to.x()), std::max(from.y(), to.y())))
                           : QRect(QPoint(std::min(from.x(), to.x()) - r, std::min(from.y(), to.y()) - r),
                                   QPoint(std::max(from.x(), to.x()) + r, std::max(from.y(), to.y()) + r));
    area = area.intersected(document_rect);
    if (area.isEmpty()) {
        return QRect();
    }
    if (one_pixel) {
        fill_clone_source_for_destination(area);
    }
    // A layer with locked transparency must not gain paint outside its present pixels, so it is
    // not grown. Growth can change the buffer and the bounds, which is why both are read
    // afterwards.
    if (!lock) {
        expand_layer_to_include_rect(*layer, velmor::Rect{area.x(), area.y(), area.width(), area.height()},
                                     document_->color_state().depth);
    }
    PixelBuffer& pixels = layer->pixels();
    if (pixels.empty()) {
        return QRect();
    }
    const velmor::Rect bounds = layer->bounds();
    const QRect layer_rect(bounds.x, bounds.y, pixels.width(), pixels.height());
    if (!one_pixel) {
        area = area.intersected(layer_rect);
        if (area.isEmpty()) {
            return QRect();
        }
        // Filling waits until the area is cut to the layer, so no source tiles are copied for
        // pixels that cannot be written. It must come before constBits is taken below, since the
        // fill writes to the sampling image.
        fill_clone_source_for_destination(area);
    }
    keep_pre_stroke_tiles(stroke_compositor_, *document_, *layer, area);
    std::uint8_t* base = pixels.data().data();
    const std::size_t stride = pixels.stride_bytes();
    const int channels = pixels.format().channel_count;
    // Here the destination alpha may change. In the other case, three channels or a locked layer,
    // only colour is mixed.
    const bool open_rgba = channels >= 4 && !lock;
    const bool selection = has_selection();
    const float opacity = static_cast<float>(input.opacity) / 100.0f;
    const CloneSourceMapping mapping = clone_source_mapping_;
    const QPoint offset = clone_source_offset_;
    const QImage& source = clone_source_image_;
    const unsigned char* source_bits = source.constBits();
    const auto source_stride = static_cast<std::size_t>(source.bytesPerLine());
    // The cap map belongs to the stroke and outlives this call, which is what lets later segments
    // see how much a pixel has already received.
    StrokePixelMap<float>& map = stroke_compositor_.cap_map();

    // Steps after the coverage: selection, palette, source, lock, cap and blend.
    const auto rule = [&](int x, int y, float coverage, auto&& slot) -> bool {
        // The slot arrives as a callable and is fetched only after the tests above it have passed.
        // A pixel rejected by the selection, the source bounds or the lock therefore uses up none
        // of its allowance.
        const QPoint p(x, y);
        if (selection) {
            if (!selection_allows(p)) {
                return false;
            }
            // Partial selection scales the coverage before the cap is applied: coverage 0.8 under
            // selection alpha 51 becomes 0.16.
            coverage *= static_cast<float>(selection_alpha_at(p)) / 255.0f;
            if (!(coverage > 0.0f)) {
                return false;
            }
        }
        // With a palette the edge is all or nothing: coverage below the minimum is dropped, the
        // rest counts as full, so a soft tip gives no half-covered pixels.
        if (snap != nullptr) {
            if (coverage < snap->min_coverage) {
                return false;
            }
            coverage = 1.0f;
        }
        std::array<std::uint8_t, 4> s{};
        if (mapping.identity) {
            const int sx = x + offset.x();
            const int sy = y + offset.y();
            // Where the source lies outside the image the destination is left as it is, rather
            // than painted transparent.
            if (sx < 0 || sy < 0 || sx >= source.width() || sy >= source.height()) {
                return false;
            }
            const unsigned char* q =
                source_bits + static_cast<std::size_t>(sy) * source_stride + static_cast<std::size_t>(sx) * 4;
            s = {q[0], q[1], q[2], q[3]};
        } else {
            // Under scale, rotation or flip the source position has a fraction, so neighbouring
            // pixels are sampled together. No taps means that the position is outside the source.
            const auto [qx, qy] = mapping.map_q8(x, y);
            const std::optional<CloneSourceTaps> taps = clone_source_taps(qx, qy, source.width(), source.height());
            if (!taps) {
                return false;
            }
            s = sample_clone_source_rgba8(source_bits, source_stride, *taps);
        }
        // Document coordinates become layer coordinates here, because a layer can start anywhere
        // in the document, even at negative positions.
        const int lx = x - bounds.x;
        const int ly = y - bounds.y;
        if (lx < 0 || ly < 0 || lx >= pixels.width() || ly >= pixels.height()) {
            return false;
        }
        std::uint8_t* d = base + static_cast<std::size_t>(ly) * stride + static_cast<std::size_t>(lx) * channels;
        // On a locked layer a fully transparent pixel stays untouched; with its alpha fixed at 0
        // the new colour could not be seen.
        if (lock && channels >= 4 && d[3] == 0) {
            return false;
        }
        if (!(opacity > 0.0f)) {
            return false;
        }
        float alpha = clone_share(slot(), coverage, opacity);
        if (!(alpha > 0.0f)) {
            return false;
        }
        if (!open_rgba) {
            // The destination alpha stays fixed, so source transparency weakens the mix instead. A
            // share of 0.5 and source alpha 255 turn 100 under a source value of 200 into 150;
            // with source alpha 0 the pixel is skipped.
            alpha *= static_cast<float>(s[3]) / 255.0f;
            if (!(alpha > 0.0f)) {
                return false;
            }
            for (int c = 0; c < 3; ++c) {
                d[c] = static_cast<std::uint8_t>(
                    clamp_byte(s[static_cast<std::size_t>(c)] * alpha + d[c] * (1.0f - alpha)));
            }
        } else {
            blend_straight_rgba(d, s.data(), alpha);
        }
        // Snapping follows the blend, because mixing two palette colours can give one that is not
        // in the palette.
        if (snap != nullptr) {
            snap_pixel_to_palette(d, static_cast<std::uint16_t>(channels), *snap);
        }
        return true;
    };

    if (one_pixel) {
        QRect changed;
        // A one-pixel brush has no tip shape, so it follows the pixel line directly and skips the
        // row geometry. The stored segment end stays invalid on this path.
        visit_pixel_line(from, to, [&](QPoint p) {
            // The line itself is not clipped, so each point is tested against the document and the
            // layer before the rule runs.
            if (!document_rect.contains(p) || !layer_rect.contains(p) || !selection_allows(p)) {
                return;
            }
            float coverage = 1.0f;
            if (selection) {
                coverage = static_cast<float>(selection_alpha_at(p)) / 255.0f;
                if (!(coverage > 0.0f)) {
                    return;
                }
            }
            if (rule(p.x(), p.y(), coverage, [&]() -> float& { return map.touch(p.x(), p.y()); })) {
                changed = changed.united(QRect(p, QSize(1, 1)));
            }
        });
        return changed;
    }

    // The earlier end is put back just so that the continuation test can read it. After a
    // completed walk it is replaced by the end of this segment.
    retouch_segment_end_ = previous;
    const bool continues = clone_stamp_continues_previous_segment(from, r, input);
    const CloneSegmentRows geometry(from, to, r, continues, segment_hard_core_radius(r, input.softness));
    std::int64_t pixel_count = 0;
    const std::vector<SegmentRowRuns> rows = segment_row_runs(geometry, area, pixel_count);
    const SegmentTip tip = segment_tip(from, to, r, input.softness, input.roundness, input.angle_degrees);
    // Pixels the tip does not reach are dropped before the slot is fetched, so they get no entry
    // in the cap map.
    const auto visit = [&](int x, int y, auto& slot) {
        const float coverage = segment_pixel_coverage(tip, x, y);
        if (!(coverage > 0.0f)) {
            return false;
        }
        return rule(x, y, coverage, [&]() -> float& { return slot(x, y); });
    };
    QRect changed;
    try {
        // The returned rectangle covers the pixels for which the rule reported a write, so the
        // repaint can be smaller than the brush box.
        changed = walk_segment_rows(
            rows, pixel_count, map, visit, [this] { tick_processing_operation(); }, true);
    } catch (const std::system_error& error) {
        report_status_error(QString::fromLocal8Bit(error.what()));
        // The walk may have stopped partway with some rows already written, so the whole area is
        // reported as changed to be sure that those pixels are repainted.
        return area;
    }
    remember_clone_stroke_segment_end(to, r, input);
    return changed;
}

QRect CanvasWidget::clone_brush_segment_deep(QPoint from, QPoint to) {
    // As in the 8-bit version, the chain is broken first and restored only by a segment that runs
    // to its end.
    const RetouchSegmentEnd previous = retouch_segment_end_;
    retouch_segment_end_.valid = false;
    Layer* layer = document_ != nullptr && document_->active_layer_id() && active_pixel_layer() != nullptr
                       ? document_->find_layer(*document_->active_layer_id())
                       : nullptr;
    if (layer == nullptr || clone_deep_source_.empty() || layer->pixels().format().channel_count < 3) {
        return QRect();
    }
    const EffectiveBrushInput input = effective_brush_input();
    // Size 1 has no separate path here. Its radius is 0, so the area is simply the box around the
    // two end points.
    const int r = std::max(1, input.size) / 2;
    const bool lock = active_layer_locks_transparent_pixels();
    QRect area = QRect(QPoint(std::min(from.x(), to.x()) - r, std::min(from.y(), to.y()) - r),
                       QPoint(std::max(from.x(), to.x()) + r, std::max(from.y(), to.y()) + r))
                     .intersected(QRect(0, 0, document_->width(), document_->height()));
    if (area.isEmpty()) {
        return QRect();
    }
    if (!lock) {
        expand_layer_to_include_rect(*layer, velmor::Rect{area.x(), area.y(), area.width(), area.height()},
                                     document_->color_state().depth);
    }
    PixelBuffer& pixels = layer->pixels();
    const velmor::Rect bounds = layer->bounds();
    // Growth may have moved the layer's origin, and a locked layer was not grown at all, so the
    // area is cut to the bounds as they are now. The pixel loop relies on this and does not test
    // layer coordinates again.
    area = area.intersected(QRect(bounds.x, bounds.y, pixels.width(), pixels.height()));
    if (area.isEmpty()) {
        return QRect();
    }
    keep_pre_stroke_tiles(stroke_compositor_, *document_, *layer, area);
    // The previous end is valid for the length of the continuation test and is then withdrawn
    // again, until the segment has been painted.
    retouch_segment_end_ = previous;
    const bool continues = clone_stamp_continues_previous_segment(from, r, input);
    retouch_segment_end_.valid = false;
    const CloneSegmentRows geometry(from, to, r, continues, segment_hard_core_radius(r, input.softness));
    // A brush below 2 pixels or a round one measures circular distance.
    const SegmentTip tip =
        segment_tip(from, to, r, input.softness, input.size < 2 ? 100 : input.roundness, input.angle_degrees);
    const PixelFormat format = pixels.format();
    const PixelBuffer& source = clone_deep_source_;
    const PixelFormat source_format = source.format();
    const std::size_t source_pixel = bytes_per_pixel(source_format);
    // Reads one source pixel as floats on a 0 to 255 scale, whatever the stored depth. It does not
    // check coordinates; callers test them or take them from clone_source_taps.
    const auto source_at = [&](int x, int y) {
        return load_pixel(source_format, source.const_bytes().data() +
                                             static_cast<std::size_t>(y) * source.stride_bytes() +
                                             static_cast<std::size_t>(x) * source_pixel);
    };
    std::uint8_t* base = pixels.data().data();
    const std::size_t stride = pixels.stride_bytes();
    const std::size_t pixel_size = bytes_per_pixel(format);
    const bool open_rgba = format.channel_count >= 4 && !lock;
    const bool selection = has_selection();
    const float opacity = static_cast<float>(input.opacity) / 100.0f;
    const CloneSourceMapping mapping = clone_source_mapping_;
    StrokePixelMap<float>& map = stroke_compositor_.cap_map();

    QRect changed;
    std::array<std::pair<std::int32_t, std::int32_t>, 3> runs{};
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // The geometry gives up to three column runs for this row, limited to the area. The second
        // value of a run is exclusive, as the loop below shows.
        const std::size_t count = geometry.runs(y, area.left(), area.right(), runs);
        // The two limits start crossed over, so a row without a changed pixel fails the row_min <=
        // row_max test and adds nothing to the result.
        int row_min = INT_MAX;
        int row_max = INT_MIN;
        for (std::size_t k = 0; k < count; ++k) {
            for (int x = runs[k].first; x < runs[k].second; ++x) {
                float coverage = segment_pixel_coverage(tip, x, y);
                if (!(coverage > 0.0f)) {
                    continue;
                }
                const QPoint p(x, y);
                if (selection) {
                    if (!selection_allows(p)) {
                        continue;
                    }
                    coverage *= static_cast<float>(selection_alpha_at(p)) / 255.0f;
                    if (!(coverage > 0.0f)) {
                        continue;
                    }
                }
                std::array<float, 4> s{};
                if (mapping.identity) {
                    const int sx = x + clone_source_offset_.x();
                    const int sy = y + clone_source_offset_.y();
                    if (sx < 0 || sy < 0 || sx >= source.width() || sy >= source.height()) {
                        continue;
                    }
                    s = source_at(sx, sy);
                } else {
                    const auto [qx, qy] = mapping.map_q8(x, y);
                    const std::optional<CloneSourceTaps> taps =
                        clone_source_taps(qx, qy, source.width(), source.height());
                    if (!taps) {
                        continue;
                    }
                    // The fractions are in 1/256 pixels: fx = 64 gives u = 0.25, and with v = 0
                    // the four weights are 0.75, 0.25, 0 and 0.
                    const double u = taps->fx / 256.0;
                    const double v = taps->fy / 256.0;
                    const std::array<std::array<float, 4>, 4> tap = {
                        source_at(taps->x0, taps->y0), source_at(taps->x1, taps->y0), source_at(taps->x0, taps->y1),
                        source_at(taps->x1, taps->y1)};
                    const std::array<double, 4> w = {(1 - u) * (1 - v), u * (1 - v), (1 - u) * v, u * v};
                    double wa = 0.0;
                    std::array<double, 3> sum{};
                    for (std::size_t i = 0; i < 4; ++i) {
                        // Colours are weighted by their alpha so that transparent neighbours do
                        // not tint the result. An opaque 200 at weight 0.75 beside a transparent
                        // pixel at 0.25 gives alpha 191.25 and sum 38250, and the division returns
                        // 200.
                        const double a = w[i] * tap[i][3];
                        wa += a;
                        for (std::size_t c = 0; c < 3; ++c) {
                            sum[c] += a * tap[i][c];
                        }
                    }
                    for (std::size_t c = 0; c < 3; ++c) {
                        // If all taps are transparent the sums are already 0, and the test avoids
                        // dividing by zero.
                        s[c] = static_cast<float>(wa > 0.0 ? sum[c] / wa : sum[c]);
                    }
                    s[3] = static_cast<float>(wa);
                }
                const int lx = x - bounds.x;
                const int ly = y - bounds.y;
                std::uint8_t* d =
                    base + static_cast<std::size_t>(ly) * stride + static_cast<std::size_t>(lx) * pixel_size;
                const std::array<float, 4> before = load_pixel(format, d);
                // This test comes before the cap map is touched, as in the 8-bit rule, so a locked
                // transparent pixel records no coverage.
                if (lock && format.channel_count >= 4 && !(before[3] > 0.0f)) {
                    continue;
                }
                if (!(opacity > 0.0f)) {
                    continue;
                }
                const float alpha = std::clamp(clone_share(map.touch(x, y), coverage, opacity), 0.0f, 1.0f);
                if (!(alpha > 0.0f)) {
                    continue;
                }
                const float sa = s[3] / 255.0f;
                std::array<float, 4> out = before;
                if (!open_rgba) {
                    // The alpha channel is kept, so source transparency reduces the weight of the
                    // colour mix. Alpha 0.5 with a half-transparent source moves the colour a
                    // quarter of the way.
                    const float weight = alpha * sa;
                    if (!(weight > 0.0f)) {
                        continue;
                    }
                    for (std::size_t c = 0; c < 3; ++c) {
                        out[c] = s[c] * weight + before[c] * (1.0f - weight);
                    }
                } else if (alpha >= 0.999f) {
                    // At practically full share the source pixel replaces the destination, alpha
                    // included, so cloning from a transparent place clears the pixel. It also
                    // spares the round trip through the division below.
                    out = s;
                } else {
                    // Alpha and alpha-weighted colour are both interpolated, then the colour is
                    // divided by the new alpha. A transparent source at alpha 0.5 over an opaque
                    // pixel leaves its colour alone and halves its alpha to 127.5.
                    const float da = before[3] / 255.0f;
                    const float oa = sa * alpha + da * (1.0f - alpha);
                    if (!(oa > 0.0f)) {
                        // With no alpha left there is nothing to divide by; the source colour is
                        // stored with alpha 0.
                        out = {s[0], s[1], s[2], 0.0f};
                    } else {
                        for (std::size_t c = 0; c < 3; ++c) {
                            out[c] = (s[c] * sa * alpha + before[c] * da * (1.0f - alpha)) / oa;
                        }
                        out[3] = oa * 255.0f;
                    }
                }
                store_pixel(format, d, out);
                // The pixel is read back because storing may round a small change away. Only
                // values that really differ extend the changed rectangle.
                if (load_pixel(format, d) != before) {
                    row_min = std::min(row_min, x);
                    row_max = std::max(row_max, x);
                }
            }
        }
        if (row_min <= row_max) {
            changed = changed.united(QRect(QPoint(row_min, y), QPoint(row_max, y)));
        }
        tick_processing_operation();
    }
    // Reaching this point means that all rows were painted, so the next segment may continue from
    // here. Size 1 leaves the end invalid.
    if (input.size > 1) {
        remember_clone_stroke_segment_end(to, r, input);
    }
    return changed;
}

bool CanvasWidget::begin_pattern_stamp_stroke(QPoint press_point) {
    // False tells the caller that there is no pattern to paint with; in that case the origin is
    // not touched.
    if (!pattern_stamp_pattern_ || pattern_stamp_pattern_->pixels.empty()) {
        return false;
    }
    // In aligned mode the first stroke fixes the origin and later strokes keep it, so their
    // patterns join up. Without alignment each press sets a new one.
    if (pattern_stamp_aligned_ && pattern_stamp_origin_) {
        return true;
    }
    const PixelBuffer& pattern = pattern_stamp_pattern_->pixels;
    // The origin is the pattern's top left corner, placed so that the press lands in its middle. A
    // 64 by 64 pattern pressed at (100, 100) starts at (68, 68); for odd sizes the half is rounded
    // down.
    pattern_stamp_origin_ = QPoint(press_point.x() - pattern.width() / 2, press_point.y() - pattern.height() / 2);
    return true;
}

}  // namespace velmor::ui
