// Brush, Eraser and airbrush paint on layer masks, the quick mask,
// smart-filter masks and alpha channels: one gray value blended into the
// target's single channel along each segment's capsule (a digital line for a
// one-pixel brush), capped or accumulated per pixel for the whole stroke. The
// rows a pointer-move event wrote are kept in horizontal bands so that the
// canvas repaints a small precise region. GUI thread; large unclipped
// capsules run on the row walker's threads.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <vector>

#include "core/model/document.h"
#include "ui/canvas/canvas_edit_options.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/mask_dirty_bands.h"
#include "ui/canvas/segment_row_walker.h"

namespace velmor::ui {

namespace {

// Segments no longer than this count as a single point: capsule_extent builds no body for them, so
// r / length never divides by zero.
constexpr double kNoLength = 2.220446049250313e-16;
// Largest column distance at which add_span still joins two spans. A span ending at 10 absorbs one
// starting at 26, while one starting at 27 stays separate.
constexpr int kSpanTolerance = 16;
constexpr std::size_t kMostSpansPerBand = 3;
constexpr std::size_t kMostRegionRectangles = 48;
constexpr std::int64_t kLeastRegionArea = 65536;

// A null rectangle is neutral here, so unions can start from a default QRect().
[[nodiscard]] QRect united(const QRect& a, const QRect& b) {
    if (b.isNull()) {
        return a;
    }
    return a.isNull() ? b : a.united(b);
}

// The capsule's column extent at row y, as in the clone stamp's geometry but
// with real-valued ends.
[[nodiscard]] bool capsule_extent(QPointF a, QPointF b, int r, double y, double& lo, double& hi) {
    // The inverted start lets the first add set both bounds. If nothing is added, lo stays above
    // hi and the function returns false for a row the capsule misses.
    lo = INFINITY;
    hi = -INFINITY;
    const auto add = [&lo, &hi](double v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    };
    for (const QPointF& c : {a, b}) {
        const double dy = y - c.y();
        // Rows up to one pixel beyond the disc still count. With r = 5 and dy = 5.5 the root's
        // argument is negative and is clamped to 0, so the extent is the single column of the
        // centre.
        if (std::abs(dy) <= r + 1.0) {
            const double w = std::sqrt(std::max(static_cast<double>(r) * r - dy * dy, 0.0));
            add(c.x() - w);
            add(c.x() + w);
        }
    }
    const QPointF d = b - a;
    const double length = std::hypot(d.x(), d.y());
    if (length > kNoLength) {
        // Normal of the segment scaled to length r. Adding and subtracting it at both ends gives
        // the rectangle between the two end discs, listed in order around its outline.
        const QPointF n = QPointF(-d.y(), d.x()) * (r / length);
        const std::array<QPointF, 4> body = {a + n, b + n, b - n, a - n};
        for (std::size_t e = 0; e < 4; ++e) {
            const QPointF p = body[e];
            const QPointF q = body[(e + 1) % 4];
            // Both corners lie strictly on the same side of the row, so this edge can't cross it.
            // A product of zero passes, because then a corner lies on the row.
            if ((p.y() - y) * (q.y() - y) > 0.0) {
                continue;
            }
            // An edge lying along the row contributes both its ends; the interpolation below would
            // divide by zero for it.
            if (p.y() == q.y()) {
                add(p.x());
                add(q.x());
            } else {
                add((y - p.y()) * (q.x() - p.x()) / (q.y() - p.y()) + p.x());
            }
        }
    }
    return lo <= hi;
}

}  // namespace

QRect CanvasWidget::draw_mask_brush_segment(QPoint from, QPoint to, bool erase) {
    return draw_mask_brush_segment(QPointF(from), QPointF(to), erase);
}

// A single dab is a segment of zero length, for which only the end discs produce an extent.
QRect CanvasWidget::draw_mask_brush_at(QPoint point, bool erase) {
    return draw_mask_brush_segment(QPointF(point), QPointF(point), erase);
}

QRect CanvasWidget::draw_mask_brush_segment(QPointF from, QPointF to, bool erase) {
    // The record of the previous segment's end is read once and invalidated at once. Each early
    // return before the new record is stored therefore leaves it invalid, and the next segment
    // skips nothing.
    const bool was_valid = mask_segment_end_.valid;
    mask_segment_end_.valid = false;
    if (document_ == nullptr) {
        return QRect();
    }
    const EffectiveBrushInput input = effective_brush_input();
    const QRect whole(0, 0, document_->width(), document_->height());
    const std::uint8_t value = erase ? 0 : mask_value_from_color(primary_color_);
    const float opacity = static_cast<float>(input.opacity) / 100.0f;
    const float flow = static_cast<float>(brush_flow_) / 100.0f;
    const bool accumulate = brush_flow_ < 100 || brush_build_up_;
    const bool clipped = selection_clips_grayscale_edits();
    // The map keeps one float per pixel across segments. It has to match the function chosen in
    // amount_at, since both read accumulate.
    StrokePixelMap<float>& map =
        accumulate ? stroke_compositor_.coverage_map() : stroke_compositor_.cap_map();
    const auto amount_at = [&](float coverage, float& slot) {
        return accumulate ? accumulating_stroke_coverage(slot, coverage, opacity, flow)
                          : capped_stroke_coverage(slot, coverage, opacity);
    };

    if (input.size <= 1) {
        // Floor rather than truncation, so that -0.5 becomes pixel -1 and stays off the canvas
        // instead of landing on 0.
        const QPoint a(static_cast<int>(std::floor(from.x())), static_cast<int>(std::floor(from.y())));
        const QPoint b(static_cast<int>(std::floor(to.x())), static_cast<int>(std::floor(to.y())));
        const QRect span = QRect(a, b).normalized().intersected(whole);
        if (span.isEmpty()) {
            return QRect();
        }
        const std::optional<GrayscaleEditTarget> target = active_grayscale_edit_target(span);
        if (!target || !target->extent.intersects(span)) {
            return QRect();
        }
        const PixelFormat format = target->pixels->format();
        const std::size_t pixel_size = bytes_per_pixel(format);
        std::uint8_t* base = target->pixels->data().data();
        const std::size_t stride = target->pixels->stride_bytes();
        QRect changed;
        visit_pixel_line(a, b, [&](QPoint p) {
            // The extent test also protects the address computed below, which is an unsigned
            // offset from the extent's top left corner.
            if (!whole.contains(p) || !target->extent.contains(p) || !selection_allows(p)) {
                return;
            }
            const float coverage = clipped ? static_cast<float>(selection_alpha_at(p)) / 255.0f : 1.0f;
            if (!(coverage > 0.0f)) {
                return;
            }
            const float amount = amount_at(coverage, map.touch(p.x(), p.y()));
            if (!(amount > 0.0f)) {
                return;
            }
            std::uint8_t* pixel = base + static_cast<std::size_t>(p.y() - target->extent.y()) * stride +
                                  static_cast<std::size_t>(p.x() - target->extent.x()) * pixel_size;
            blend_mask_at(format, pixel, value, amount * opacity);
            changed = united(changed, QRect(p, QSize(1, 1)));
            if (mask_dirty_collecting_) {
                mask_dirty_bands_.add_span(p.y(), p.x(), p.x());
            }
        });
        if (mask_dirty_collecting_) {
            mask_dirty_bands_.add_written(changed);
        }
        return changed;
    }

    // Integer halving, so sizes 2 and 3 both give a radius of 1.
    const int r = input.size / 2;
    // Rounded outwards so that no partly covered pixel is lost. With x from 10.3 to 20.6 and r = 5
    // the columns are 5 to 26, both included.
    const QRect bounds =
        QRect(QPoint(static_cast<int>(std::floor(std::min(from.x(), to.x()) - r)),
                     static_cast<int>(std::floor(std::min(from.y(), to.y()) - r))),
              QPoint(static_cast<int>(std::ceil(std::max(from.x(), to.x()) + r)),
                     static_cast<int>(std::ceil(std::max(from.y(), to.y()) + r))))
            .intersected(whole);
    if (bounds.isEmpty()) {
        return QRect();
    }
    const std::optional<GrayscaleEditTarget> target = active_grayscale_edit_target(bounds);
    if (!target || !target->extent.intersects(bounds)) {
        return QRect();
    }
    const QRect clip = bounds.intersected(target->extent);
    const QPointF d = to - from;

    // Radius of the disc around from that needs no second visit; -1 means nothing is skipped. In
    // capped mode the previous segment has already painted its full-strength core there. This
    // holds only for a nearly round tip that continues at the same point with equal radius,
    // softness and opacity. Accumulating strokes must visit those pixels again.
    int skip = -1;
    if (!accumulate && input.roundness >= 99 && was_valid && mask_segment_end_.end_point == from &&
        mask_segment_end_.radius == r && mask_segment_end_.softness == input.softness &&
        mask_segment_end_.opacity == input.opacity) {
        // Radius of the core inside the soft rim. With r = 20 and softness 50 the rim is 10 wide,
        // inner is 10 and skip is 9; the extra pixel keeps the edge of the core from being
        // skipped.
        const int inner = input.softness < 1 ? r : std::max(r - std::max(std::min(input.softness, 100) * r / 100, 1), 0);
        skip = inner - 1;
    }

    std::vector<SegmentRowRuns> rows;
    rows.reserve(static_cast<std::size_t>(clip.height()));
    std::int64_t pixel_count = 0;
    for (int y = clip.top(); y <= clip.bottom(); ++y) {
        double lo = 0.0;
        double hi = 0.0;
        if (!capsule_extent(from, to, r, y, lo, hi)) {
            continue;
        }
        // Runs are half open and one column wider than the extent on each side. For lo = 10.4 and
        // hi = 20.2 the run is 9 to 23, so the last column visited is 22; segment_pixel_coverage
        // decides what is really painted.
        const int begin = std::max(clip.left(), static_cast<int>(std::floor(lo)) - 1);
        const int end = std::min(clip.right() + 1, static_cast<int>(std::ceil(hi)) + 2);
        if (begin >= end) {
            continue;
        }
        SegmentRowRuns row;
        row.row = y;
        row.runs[0] = {begin, end};
        row.run_count = 1;
        // Squared half chord of the skipped disc on this row. With skip = 9, from.x() = 100 and a
        // row 5 away, q is 56, so columns 93 to 107 drop out. The test of skip > 0 is needed
        // because squaring -1 would give a disc of radius 1.
        const double q = static_cast<double>(skip) * skip - (y - from.y()) * (y - from.y());
        if (skip > 0 && q >= 0.0) {
            const int cut_first = static_cast<int>(std::ceil(from.x() - std::sqrt(q)));
            const int cut_last = static_cast<int>(std::floor(from.x() + std::sqrt(q)));
            row.run_count = 0;
            if (cut_first > begin) {
                row.runs[row.run_count++] = {begin, std::min(cut_first, end)};
            }
            if (cut_last + 1 < end) {
                row.runs[row.run_count++] = {std::max(cut_last + 1, begin), end};
            }
            // A chord can fall between two columns and cut out nothing: from.x() = 100.5 with a
            // root of 0.2 gives cut_first 101 and cut_last 100. The two runs then touch and become
            // one again.
            if (row.run_count == 2 && row.runs[0].second >= row.runs[1].first) {
                row.runs[0].second = row.runs[1].second;
                row.run_count = 1;
            }
        }
        if (row.run_count == 0) {
            continue;
        }
        for (std::size_t i = 0; i < row.run_count; ++i) {
            pixel_count += row.runs[i].second - row.runs[i].first;
        }
        rows.push_back(row);
    }

    // Stored before the return below, so a segment that has no rows left to paint still passes its
    // end on to the next one.
    if (input.roundness >= 99) {
        mask_segment_end_ = MaskSegmentEnd{to, r, input.softness, input.opacity, true};
    }
    if (rows.empty() || input.opacity <= 0) {
        return QRect();
    }

    const SegmentTip tip{from.x(), from.y(), d.x(), d.y(), r, input.softness, input.roundness, input.angle_degrees};
    const PixelFormat format = target->pixels->format();
    const std::size_t pixel_size = bytes_per_pixel(format);
    const std::size_t stride = target->pixels->stride_bytes();
    PixelBuffer* pixels = target->pixels;
    const QPoint origin = target->extent.topLeft();
    std::uint8_t* base = pixels->data().data();
    // Returns true only for pixels it wrote. The slot is fetched after the coverage test, so
    // pixels the tip misses leave the stroke map alone.
    const auto visit = [&](int x, int y, auto& slot) {
        const QPoint p(x, y);
        if (clipped && !selection_allows(p)) {
            return false;
        }
        float coverage = segment_pixel_coverage(tip, x, y);
        if (clipped) {
            coverage *= static_cast<float>(selection_alpha_at(p)) / 255.0f;
        }
        if (!(coverage > 0.0f)) {
            return false;
        }
        const float amount = amount_at(coverage, slot(x, y));
        if (!(amount > 0.0f)) {
            return false;
        }
        std::uint8_t* pixel = base + static_cast<std::size_t>(y - origin.y()) * stride +
                              static_cast<std::size_t>(x - origin.x()) * pixel_size;
        blend_mask_at(format, pixel, value, amount * opacity);
        return true;
    };
    // visit holds base by reference, so the pointer fetched again after the tick is the one later
    // pixels are written through.
    const auto row_done = [this, &base, pixels] {
        tick_processing_operation();
        base = pixels->data().data();
    };
    RunExtents extents;
    QRect changed;
    try {
        // Threads are allowed only without a selection clip, because visit otherwise calls the
        // widget's selection methods for each pixel.
        changed = walk_segment_rows(rows, pixel_count, map, visit, row_done, !clipped,
                                    mask_dirty_collecting_ ? &extents : nullptr);
    } catch (const std::system_error& error) {
        // The started bands have written: the whole capsule counts as changed.
        report_status_error(QString::fromLocal8Bit(error.what()));
        // Part of the end disc may be unpainted, so the next segment must not skip it. No bands
        // are recorded for this segment either.
        mask_segment_end_.valid = false;
        return clip;
    }
    if (mask_dirty_collecting_) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            for (std::size_t k = 0; k < rows[i].run_count; ++k) {
                // A run in which nothing was written has its minimum above its maximum and adds no
                // span.
                if (extents[i][k].min_x <= extents[i][k].max_x) {
                    mask_dirty_bands_.add_span(rows[i].row, extents[i][k].min_x, extents[i][k].max_x);
                }
            }
        }
        mask_dirty_bands_.add_written(changed);
    }
    return changed;
}

// ---- Dirty bands of one pointer-move event.

int MaskStrokeDirtyBands::shift_for(int size) noexcept {
    // Band height is 1 << shift rows, from 8 up to 512. Sizes up to 128 give 3, and each doubling
    // adds one: size 300 passes the limits 128 and 256 and gets 5, or 32 rows.
    int shift = 3;
    for (int limit = 128; shift < 9 && size > limit; limit *= 2) {
        ++shift;
    }
    return shift;
}

// The shift changes only together with emptying the bands, since their keys are rows shifted by
// it.
void MaskStrokeDirtyBands::clear(int shift) {
    bands_.clear();
    shift_ = shift;
    written_ = QRect();
}

void MaskStrokeDirtyBands::add_written(const QRect& rect) { written_ = united(written_, rect); }

// Row 37 with shift 3 goes to band 4, which holds rows 32 to 39. Within a band the spans stay
// sorted by column and apart by more than the tolerance, which the single forward pass relies on.
void MaskStrokeDirtyBands::add_span(int row, int first, int last) {
    auto [found, inserted] = bands_.try_emplace(row >> shift_, Band{row, row, {}});
    Band& band = found->second;
    if (!inserted) {
        band.first_row = std::min(band.first_row, row);
        band.last_row = std::max(band.last_row, row);
    }
    auto& spans = band.spans;
    auto it = spans.begin();
    while (it != spans.end() && it->second + kSpanTolerance < first) {
        ++it;
    }
    // The new span grows with each one it absorbs, so the following spans are compared with the
    // widened range.
    while (it != spans.end() && it->first - kSpanTolerance <= last) {
        first = std::min(first, it->first);
        last = std::max(last, it->second);
        it = spans.erase(it);
    }
    spans.insert(it, {first, last});
    // Over the limit, the two neighbours with the smallest gap are joined, the leftmost pair on a
    // tie. Spans 0-10, 40-50, 100-110 and 130-140 become 0-50, 100-110 and 130-140. Columns are
    // only ever added, so no written pixel drops out.
    while (spans.size() > kMostSpansPerBand) {
        std::size_t best = 0;
        for (std::size_t i = 1; i + 1 < spans.size(); ++i) {
            if (spans[i + 1].first - spans[i].second < spans[best + 1].first - spans[best].second) {
                best = i;
            }
        }
        spans[best].second = spans[best + 1].second;
        spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    }
}

QRegion MaskStrokeDirtyBands::region(const QRect& bounds, std::int64_t area) const {
    // An empty region means that no precise answer is given. That is the case for small areas, and
    // when the union of the recorded writes differs from bounds, since the bands then don't
    // describe exactly that rectangle.
    if (area < kLeastRegionArea || bands_.empty() || written_ != bounds) {
        return QRegion();
    }
    std::size_t span_total = 0;
    for (const auto& [key, band] : bands_) {
        span_total += band.spans.size();
    }
    // Too many rectangles even at one per band. With more spans than the limit but few enough
    // bands, the loop below uses one rectangle per band instead.
    if (bands_.size() > kMostRegionRectangles && span_total > kMostRegionRectangles) {
        return QRegion();
    }
    QRegion region;
    std::int64_t covered = 0;
    const auto add = [&region, &covered](QRect rect) {
        region += rect;
        covered += static_cast<std::int64_t>(rect.width()) * rect.height();
    };
    for (const auto& [key, band] : bands_) {
        if (span_total <= kMostRegionRectangles) {
            for (const auto& [first, last] : band.spans) {
                add(QRect(QPoint(first, band.first_row), QPoint(last, band.last_row)));
            }
        } else if (!band.spans.empty()) {
            // The spans are sorted, so the first start and the last end enclose the whole band,
            // gaps included.
            add(QRect(QPoint(band.spans.front().first, band.first_row), QPoint(band.spans.back().second, band.last_row)));
        }
    }
    // The rectangles don't overlap, so covered is their true total. Above half the area the region
    // is dropped: for an area of 100000, 50000 passes and 50001 doesn't.
    if (2 * covered > area) {
        return QRegion();
    }
    return region;
}

// Call before the event's first segment: it discards the earlier bands and fixes the band height
// from the current brush size.
void CanvasWidget::begin_mask_stroke_dirty_collection() {
    mask_dirty_bands_.clear(MaskStrokeDirtyBands::shift_for(effective_brush_input().size));
    mask_dirty_collecting_ = true;
}

// Only stops the recording. The bands remain until the next begin, so the region can still be
// asked for afterwards.
void CanvasWidget::end_mask_stroke_dirty_collection() { mask_dirty_collecting_ = false; }

QRegion CanvasWidget::mask_stroke_dirty_region(const QRect& bounds, std::int64_t area) {
    return mask_dirty_bands_.region(bounds, area);
}

}  // namespace velmor::ui
