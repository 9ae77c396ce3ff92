// Blur and Sharpen brushes: dabs every quarter of the brush size along the
// stroke, each reading its rectangle plus the filter's margin and writing the
// filtered pixels weighted by the tip's coverage and the strength. Neither
// uses the stroke maps: overlapping dabs compound. 32-bit layers are filtered
// in sRGB-encoded form. Large dabs split their rows over worker threads.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <future>
#include <vector>

#include "core/edit/brush_dab.h"
#include "core/edit/edit_target_growth.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"
#include "core/process/environment.h"
#include "core/process/thread_start.h"
#include "core/process/worker_pool.h"
#include "core/process/worker_threads.h"
#include "core/retouch/palette_lut.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/segment_row_walker.h"

namespace velmor::ui {

namespace {

using enum CanvasTool;

// Weight sums up to this size count as fully transparent surroundings. The dab then skips the
// pixel instead of dividing by nearly nothing.
constexpr double kNoWeight = 2.220446049250313e-16;
// The 21 kernel entries reach 10 pixels to either side of the centre, so the region read must be
// wider by the same amount.
constexpr int kSharpenMargin = 10;
// A dab must reach both limits before its rows are split: 90 by 90 is 8100 pixels and stays on one
// thread, 91 by 91 is 8281 and qualifies.
constexpr int kLeastThreadedDabRows = 32;
constexpr std::int64_t kLeastThreadedDabPixels = 8192;

// C(20, j) / 2^20.
const std::array<double, 21>& sharpen_kernel() {
    static const std::array<double, 21> kernel = [] {
        std::array<double, 21> k{};
        double c = 1.0;
        for (int j = 0; j <= 20; ++j) {
            k[static_cast<std::size_t>(j)] = c / 1048576.0;
            // Each binomial follows from the one before: 1, then 1 * 20 / 1 = 20, then 20 * 19 / 2
            // = 190. The 21 values add up to 1048576, so the kernel sums to 1 and leaves flat
            // areas unchanged.
            c = c * (20 - j) / (j + 1);
        }
        return k;
    }();
    return kernel;
}

// A null rectangle stands for no change and leaves the other one as it is.
[[nodiscard]] QRect united(const QRect& a, const QRect& b) {
    if (b.isNull()) {
        return a;
    }
    return a.isNull() ? b : a.united(b);
}

// Runs fn(first, end) over `rows` rows in `workers` consecutive blocks, one
// task each, and unites what they return.
template <typename Fn>
QRect run_row_blocks(int rows, int workers, Fn&& fn) {
    if (workers <= 1) {
        return fn(0, rows);
    }
    // Both divisions round up. Ten rows for 8 workers give blocks of 2 and therefore only 5 tasks;
    // 100 rows give blocks of 13, the last one with 9 rows.
    const int block = (rows + workers - 1) / workers;
    const int blocks = (rows + block - 1) / block;
    // The process's running workers take the blocks, the calling thread too.
    std::vector<QRect> parts(static_cast<std::size_t>(blocks));
    run_worker_tasks(blocks, [&fn, &parts, rows, block](int b) {
        // A zero budget inside the task keeps the work in a block from spreading over further
        // threads.
        const ThreadFanoutBudgetScope no_nested_fanout(0);
        // Each task writes its own slot, so no lock is needed. The slots are united only after the
        // tasks have finished.
        parts[static_cast<std::size_t>(b)] = fn(b * block, std::min(rows, (b + 1) * block));
    });
    QRect result;
    for (const QRect& part : parts) {
        result = united(result, part);
    }
    return result;
}

}  // namespace

// Places the dabs for one piece of the stroke and returns the document area they changed.
// blur_dab_started_ and blur_dab_carry_ carry the spacing over to the next piece.
QRect CanvasWidget::blur_sharpen_brush_segment(QPoint from, QPoint to, CanvasTool tool) {
    if (document_ == nullptr || active_pixel_layer() == nullptr || !document_->active_layer_id()) {
        return QRect();
    }
    Layer& layer = *document_->find_layer(*document_->active_layer_id());
    const EffectiveBrushInput input = effective_brush_input();
    const bool sharpen = tool == Sharpen;
    const bool open_rgba = layer.pixels().format().channel_count == 4 && !layer_locks_transparent_pixels(layer);
    // Only Blur can bring colour into transparent pixels, and only where the layer has an alpha
    // channel that is not locked.
    const bool spreads = !sharpen && open_rgba;
    const int size = std::max(1, input.size);
    const int radius = size / 2;
    const QRect whole(0, 0, document_->width(), document_->height());
    // The layer must grow before its pixels and bounds are read below, since growing changes both.
    // The area covers the segment plus the radius and 2 pixels, cut to the document.
    if (spreads) {
        const QRect grow = QRect(from, to).normalized().adjusted(-radius - 2, -radius - 2, radius + 2, radius + 2)
                               .intersected(whole);
        if (!grow.isEmpty()) {
            expand_layer_to_include_rect(layer, velmor::Rect{grow.x(), grow.y(), grow.width(), grow.height()},
                                         layer.pixels().format().depth);
        }
    }
    PixelBuffer& pixels = layer.pixels();
    if (pixels.format().channel_count < 3 || pixels.empty()) {
        return QRect();
    }
    const velmor::Rect b = layer.bounds();
    const QRect clip = whole.intersected(QRect(b.x, b.y, pixels.width(), pixels.height()));
    if (clip.isEmpty()) {
        return QRect();
    }
    BlurDabContext context;
    context.layer = &layer;
    context.sharpen = sharpen;
    context.spreads = spreads;
    context.open_rgba = open_rgba;
    context.radius = radius;
    context.input = input;
    context.strength = local_adjustment_strength_ / 100.0;
    context.clip = clip;
    context.snap = editing_grayscale_target() ? nullptr : palette_snap_context();

    QRect changed;
    const QPointF a(from);
    const QPointF d = QPointF(to) - a;
    // The first dab of a stroke lands right at its start, so a click without movement still has an
    // effect.
    if (!blur_dab_started_) {
        changed = united(changed, blur_sharpen_dab(context, a.x(), a.y()));
        blur_dab_started_ = true;
        blur_dab_carry_ = 0.0;
    }
    const double spacing = std::max(size * 0.25, 1.0);
    const double length = std::hypot(d.x(), d.y());
    if (length > 0.0) {
        // The first dab lies a full spacing after the last one, counting what the previous segment
        // left over. With spacing 10 and length 25, dabs fall at 10 and 20.
        double t = spacing - blur_dab_carry_;
        while (t <= length) {
            const QPointF centre = a + d * (t / length);
            changed = united(changed, blur_sharpen_dab(context, centre.x(), centre.y()));
            t += spacing;
        }
        // The distance already covered since the last dab. In that example t ends at 30, so 25 +
        // 10 - 30 = 5 is carried and the next segment starts its dabs at 5. A segment too short
        // for a dab just adds its length.
        blur_dab_carry_ = length + spacing - t;
    }
    tick_processing_operation();
    return changed;
}

// Filters one dab around a real-valued centre. It first copies the pixels it needs, then computes
// and writes the rows, and returns the area that really changed.
QRect CanvasWidget::blur_sharpen_dab(BlurDabContext& context, double px, double py) {
    const int r = context.radius;
    const int fx = static_cast<int>(std::floor(px));
    const int fy = static_cast<int>(std::floor(py));
    // One pixel more than the radius on each side makes room for the fraction of the centre. Both
    // corners are inclusive, so a radius of 5 gives 13 columns before clipping.
    const QRect dab = QRect(QPoint(fx - r - 1, fy - r - 1), QPoint(fx + r + 1, fy + r + 1)).intersected(context.clip);
    if (dab.isEmpty()) {
        return QRect();
    }
    Layer& layer = *context.layer;
    // The dab's tiles keep their pre-stroke pixels before it writes them.
    stroke_compositor_.ensure_layer_snapshot(*document_, layer);
    if (BrushStrokeLayerSnapshot* snapshot = stroke_compositor_.mutable_snapshot();
        snapshot != nullptr && snapshot->layer_id == layer.id()) {
        snapshot->live = &layer;
        snapshot->preserve(velmor::Rect{dab.x(), dab.y(), dab.width(), dab.height()});
    }
    PixelBuffer& pixels = layer.pixels();
    const velmor::Rect lb = layer.bounds();
    const QRect layer_rect(lb.x, lb.y, pixels.width(), pixels.height());
    const int margin = context.sharpen ? kSharpenMargin : 1;
    // Cut to the layer and not to the document, so layer pixels beyond the document's edge still
    // feed the filter.
    const QRect region = dab.adjusted(-margin, -margin, margin, margin).intersected(layer_rect);
    const PixelFormat format = pixels.format();
    const bool float_document = format.depth == BitDepth::f32;
    const int rw = region.width();
    const int rh = region.height();
    // The buffers live in the context and keep their memory from dab to dab within a segment.
    std::vector<std::array<double, 4>>& values = context.region_values;
    values.resize(static_cast<std::size_t>(rw) * static_cast<std::size_t>(rh));
    std::vector<std::array<double, 2>>& lum = context.luminance;
    if (context.sharpen) {
        lum.resize(values.size());
    }
    // The source is copied in full before anything is written. Each result therefore depends on
    // the pixels as they were before this dab, whatever order the rows are worked in.
    for (int y = 0; y < rh; ++y) {
        for (int x = 0; x < rw; ++x) {
            const std::array<float, 4> v =
                load_pixel(format, pixels.pixel(region.x() + x - lb.x, region.y() + y - lb.y));
            std::array<double, 4>& out = values[static_cast<std::size_t>(y) * rw + x];
            for (int c = 0; c < 4; ++c) {
                out[static_cast<std::size_t>(c)] = v[static_cast<std::size_t>(c)];
            }
            // Negative values are raised to zero before the encoding. Alpha is not encoded, and
            // values above 255 are not cut here.
            if (float_document) {
                for (int c = 0; c < 3; ++c) {
                    out[static_cast<std::size_t>(c)] =
                        255.0 * srgb_encode(std::max(out[static_cast<std::size_t>(c)], 0.0) / 255.0);
                }
            }
            if (context.sharpen) {
                const double l = (54.0 * out[0] + 183.0 * out[1] + 19.0 * out[2]) / 256.0;
                // Luminance is stored multiplied by alpha, next to alpha itself. Dividing the two
                // filtered sums later gives an average in which transparent pixels have no say.
                lum[static_cast<std::size_t>(y) * rw + x] = {l * out[3] / 255.0, out[3] / 255.0};
            }
        }
    }


    int workers = 1;
    if (dab.height() >= kLeastThreadedDabRows &&
        static_cast<std::int64_t>(dab.width()) * dab.height() >= kLeastThreadedDabPixels &&
        !environment_variable_is_set("VELMOR_RENDER_SINGLE_THREADED")) {
        // One worker for each 16 rows, at most 16 and no more than the hardware offers: a dab 40
        // rows high gets 2.
        workers = std::clamp(std::min(hardware_worker_threads(), dab.height() / 16), 1, 16);
        workers = band_thread_workers(workers);
    }
    const auto& kernel = sharpen_kernel();
    // Coordinates outside the region are moved to its nearest edge pixel, so the layer's border
    // repeats outwards instead of darkening.
    const auto at = [&](int x, int y) -> const std::array<double, 4>& {
        x = std::clamp(x - region.x(), 0, rw - 1);
        y = std::clamp(y - region.y(), 0, rh - 1);
        return values[static_cast<std::size_t>(y) * rw + x];
    };
    // Sharpen: horizontal pass over the region's rows for the dab's columns.
    std::vector<std::array<double, 2>>& horizontal = context.horizontal;
    const int dw = dab.width();
    if (context.sharpen) {
        // The 21 by 21 filter is split into a horizontal and a vertical pass, 42 reads a pixel
        // instead of 441. This pass covers the region's rows and not just the dab's, because the
        // vertical pass reads up to 10 rows above and below.
        horizontal.assign(static_cast<std::size_t>(dw) * rh, {0.0, 0.0});
        run_row_blocks(rh, workers, [&](int first, int end) {
            for (int y = first; y < end; ++y) {
                for (int i = 0; i < dw; ++i) {
                    const int x = dab.x() + i;
                    double la = 0.0;
                    double al = 0.0;
                    for (int j = 0; j <= 20; ++j) {
                        const int sx = std::clamp(x - kSharpenMargin + j - region.x(), 0, rw - 1);
                        const auto& s = lum[static_cast<std::size_t>(y) * rw + sx];
                        la += kernel[static_cast<std::size_t>(j)] * s[0];
                        al += kernel[static_cast<std::size_t>(j)] * s[1];
                    }
                    horizontal[static_cast<std::size_t>(y) * dw + i] = {la, al};
                }
            }
            // This pass fills only the scratch buffer, so it has no changed area to report.
            return QRect();
        });
    }

    const SegmentTip tip{px, py, 0.0, 0.0, r, context.input.softness, context.input.roundness,
                         context.input.angle_degrees};  // the dab's tip, evaluated around the real centre
    const bool has_sel = has_selection();
    const std::uint16_t channels = format.channel_count;
    const double strength = context.strength;
    std::uint8_t* base = pixels.data().data();
    const std::size_t stride = pixels.stride_bytes();
    const std::size_t pixel_size = bytes_per_pixel(format);
    // The blocks share no rows, so the workers write to the layer without a lock. Their inputs,
    // the copied values and the finished horizontal pass, are only read here.
    return run_row_blocks(dab.height(), workers, [&](int first, int end) {
        QRect changed;
        for (int row = first; row < end; ++row) {
            const int y = dab.y() + row;
            for (int x = dab.x(); x <= dab.right(); ++x) {
                // The tip around the real-valued centre.
                const double u = x - px;
                const double v = y - py;
                double k = 0.0;
                {
                    double dist2 = u * u + v * v;
                    // A roundness of 99 or more is treated as a circle. The test for a radius
                    // above 0 keeps the division below from meeting zero.
                    if (r > 0 && tip.roundness < 99) {
                        const double minor = std::max(std::max(tip.roundness, 1) * r / 100.0, 0.5);
                        const double theta = tip.angle_degrees * 3.141592653589793 / 180.0;
                        const double eu = u * std::cos(theta) + v * std::sin(theta);
                        const double ev = -u * std::sin(theta) + v * std::cos(theta);
                        // Turns the offset into the tip's axes and rescales it so that the
                        // ellipse's edge lies at the distance r. With r 20 and roundness 25 the
                        // short half axis is 5, and a point 5 along it gives 400, which is r
                        // squared.
                        dist2 = (eu * eu / (static_cast<double>(r) * r) + ev * ev / (minor * minor)) * r * r;
                    }
                    k = brush_coverage(dist2, r, tip.softness);
                }
                if (!(k > 0.0)) {
                    continue;
                }
                const QPoint p(x, y);
                if (has_sel) {
                    if (!selection_allows(p)) {
                        continue;
                    }
                    // A partly selected pixel takes the filter in proportion to its selection.
                    k *= selection_alpha_at(p) / 255.0;
                    if (!(k > 0.0)) {
                        continue;
                    }
                }
                if (context.snap != nullptr) {
                    if (k < context.snap->min_coverage) {
                        continue;
                    }
                    // With a palette there are no half steps: a pixel is either left out or
                    // filtered at full coverage. The strength still applies.
                    k = 1.0;
                }
                const std::array<double, 4>& value = at(x, y);
                // Empty pixels are skipped unless Blur may spread into them, so Sharpen leaves
                // them alone.
                if (channels == 4 && value[3] <= 0.0 && !context.spreads) {
                    continue;
                }
                const double w = k * strength;
                std::array<double, 4> next = value;
                if (context.sharpen) {
                    double la = 0.0;
                    double al = 0.0;
                    const int i = x - dab.x();
                    for (int j = 0; j <= 20; ++j) {
                        const int sy = std::clamp(y - kSharpenMargin + j - region.y(), 0, rh - 1);
                        const auto& h = horizontal[static_cast<std::size_t>(sy) * dw + i];
                        la += kernel[static_cast<std::size_t>(j)] * h[0];
                        al += kernel[static_cast<std::size_t>(j)] * h[1];
                    }
                    if (al <= kNoWeight) {
                        continue;
                    }
                    // A fifth of the difference between the pixel's luminance and its surroundings
                    // is added equally to red, green and blue. A luminance of 150 over an average
                    // of 100 adds 10 at full weight.
                    const double detail = ((54.0 * value[0] + 183.0 * value[1] + 19.0 * value[2]) / 256.0 - la / al) * 0.2;
                    for (int c = 0; c < 3; ++c) {
                        next[static_cast<std::size_t>(c)] = std::clamp(value[static_cast<std::size_t>(c)] + detail * w, 0.0, 255.0);
                    }
                    if (context.open_rgba) {
                        const double alpha_detail = (value[3] - al * 255.0) * 0.2;
                        // Even alpha can differ from its average by rounding noise; the small
                        // limit keeps that from changing it.
                        if (std::abs(alpha_detail) > 1e-9) {
                            next[3] = std::clamp(value[3] + alpha_detail * w, 0.0, 255.0);
                        }
                    }
                } else {
                    static constexpr std::array<double, 9> kBlur = {1, 2, 1, 2, 4, 2, 1, 2, 1};
                    double sw = 0.0;
                    std::array<double, 3> sum{};
                    double alpha_sum = 0.0;
                    for (int j = -1; j <= 1; ++j) {
                        for (int i = -1; i <= 1; ++i) {
                            const double kw = kBlur[static_cast<std::size_t>((j + 1) * 3 + i + 1)];
                            const std::array<double, 4>& n = at(x + i, y + j);
                            // The nine weights add up to 16. Scaling them by alpha keeps the
                            // colour stored in transparent neighbours out of the average.
                            const double wa = kw * n[3] / 255.0;
                            sw += wa;
                            for (int c = 0; c < 3; ++c) {
                                sum[static_cast<std::size_t>(c)] += wa * n[static_cast<std::size_t>(c)];
                            }
                            alpha_sum += kw * n[3];
                        }
                    }
                    if (sw <= kNoWeight) {
                        continue;
                    }
                    std::array<double, 3> blurred{};
                    for (int c = 0; c < 3; ++c) {
                        blurred[static_cast<std::size_t>(c)] = std::clamp(sum[static_cast<std::size_t>(c)] / sw, 0.0, 255.0);
                    }
                    const double blurred_alpha = alpha_sum / 16.0;
                    // Colours are mixed by the alpha each side brings. For an empty pixel with
                    // blurred alpha 64 and weight 0.5, f is 32 and g is 0, so it takes the blurred
                    // colour in full at alpha 32.
                    if (context.spreads && blurred_alpha != value[3]) {
                        const double f = blurred_alpha * w;
                        const double g = (1.0 - w) * value[3];
                        const double alpha = f + g;
                        if (!(alpha > 0.0)) {
                            continue;
                        }
                        for (int c = 0; c < 3; ++c) {
                            next[static_cast<std::size_t>(c)] = std::clamp(
                                (blurred[static_cast<std::size_t>(c)] * f + value[static_cast<std::size_t>(c)] * g) / alpha,
                                0.0, 255.0);
                        }
                        next[3] = std::min(alpha, 255.0);
                    } else {
                        // Alpha stays as it is here, because it is locked, absent or even, so a
                        // plain mix by weight is enough.
                        for (int c = 0; c < 3; ++c) {
                            next[static_cast<std::size_t>(c)] =
                                blurred[static_cast<std::size_t>(c)] * w + value[static_cast<std::size_t>(c)] * (1.0 - w);
                        }
                    }
                }
                // Undoes the encoding from the read step, so the layer gets its own form back.
                if (float_document) {
                    for (int c = 0; c < 3; ++c) {
                        next[static_cast<std::size_t>(c)] = 255.0 * srgb_decode(next[static_cast<std::size_t>(c)] / 255.0);
                    }
                }
                std::uint8_t* pixel = base + static_cast<std::size_t>(y - lb.y) * stride +
                                      static_cast<std::size_t>(x - lb.x) * pixel_size;
                const std::array<float, 4> before = load_pixel(format, pixel);
                store_pixel(format, pixel,
                            {static_cast<float>(next[0]), static_cast<float>(next[1]), static_cast<float>(next[2]),
                             static_cast<float>(next[3])});
                // Works on the stored pixel, so it has to follow store_pixel and come before the
                // comparison below.
                if (context.snap != nullptr) {
                    snap_pixel_to_palette(pixel, channels, *context.snap);
                }
                // Compares what is really stored. A result that rounds or snaps back to the old
                // value does not enlarge the changed area.
                if (load_pixel(format, pixel) != before) {
                    changed = united(changed, QRect(p, QSize(1, 1)));
                }
            }
        }
        return changed;
    });
}

}  // namespace velmor::ui
