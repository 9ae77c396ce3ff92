// Lines, rectangles, ellipses and gradients drawn straight into the active
// layer through the raster engines, or blended as gray values into a mask,
// channel or the quick mask; and the Fill tool's pour.

#include <QColor>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "core/edit/flood_fill.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/process/environment.h"
#include "core/selection/color_flood.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/drag_geometry.h"
#include "ui/canvas/stroke_pixel_map.h"

namespace velmor::ui {

namespace {

// Draws shapes, lines, gradients and fills into the current edit target. The main draw calls
// branch on editing_grayscale_target(): layers go to the velmor:: engine functions, while gray
// targets mostly supply a value and an amount per pixel to blend_into_grayscale_target. Styles
// that are not classic become a path and end in draw_shape_path_pixels, which serves both kinds of
// target. The draw methods return the changed rectangle, null when they stop early, so that
// results can be united. They open no undo step; release_shape_drag calls begin_edit before using
// them.
[[nodiscard]] Rect core_rect(const QRect& rect) { return Rect{rect.x(), rect.y(), rect.width(), rect.height()}; }

[[nodiscard]] QRect qt_rect(const Rect& rect) {
    // An empty result becomes a null QRect, which adds nothing when rectangles are united.
    return rect.empty() ? QRect() : QRect(rect.x, rect.y, rect.width, rect.height);
}

[[nodiscard]] int round_half_away(double v) { return static_cast<int>(std::lround(v)); }

[[nodiscard]] int stroke_size(const PixelShapeStyle& style) {
    // Rounds to whole pixels and keeps the result within 1 to 1024, so a width of 0.4 still draws
    // one pixel.
    return static_cast<int>(std::clamp(std::lround(style.stroke.width), 1L, 1024L));
}

[[nodiscard]] VectorFill solid_paint(const QColor& color) {
    VectorFill paint;
    paint.kind = VectorFillKind::solid;
    paint.color = RgbColor{static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                           static_cast<std::uint8_t>(color.blue())};
    return paint;
}

// Paints each pixel at most once per operation, so overlapping parts of a
// line or outline do not build up opacity.
void add_first_visit_filter(EditOptions& options) {
    // The map is shared because copying a std::function copies its captures: copies of the options
    // must go on seeing the same visited pixels. The filter changes state when asked, answering
    // true once per pixel, so options carrying it serve a single operation.
    auto visited = std::make_shared<StrokePixelMap<unsigned char>>();
    options.pixel_filter = [visited](int x, int y) {
        if (visited->touched_value(x, y) != nullptr) {
            return false;
        }
        (void)visited->touch(x, y);
        return true;
    };
}

// The points of a one-pixel ellipse outline traced by 720 segments.
template <typename Segment>
void trace_ellipse_outline(const QRect& box, Segment&& segment) {
    // Half the pixel width, since right() is the last column inside. The minimum of 1 keeps a very
    // narrow box from collapsing into a line of no width.
    const double rx = std::max((box.right() - box.left() + 1) / 2.0, 1.0);
    const double ry = std::max((box.bottom() - box.top() + 1) / 2.0, 1.0);
    const double cx = box.left() + rx;
    const double cy = box.top() + ry;
    QPoint previous(round_half_away(cx + rx), round_half_away(cy));
    // Half-degree steps, each segment starting where the last one ended. On a small ellipse
    // neighbouring points can round to the same pixel, so the callback must accept a segment of no
    // length.
    for (int i = 1; i <= 720; ++i) {
        const double theta = 2.0 * std::numbers::pi * i / 720.0;
        const QPoint point(round_half_away(cx + rx * std::cos(theta)), round_half_away(cy + ry * std::sin(theta)));
        segment(previous, point);
        previous = point;
    }
}

}  // namespace

PixelShapeStyle CanvasWidget::core_shape_style(const ShapePixelStyle& style, const QColor& primary, int brush_size) {
    PixelShapeStyle out;
    out.stroke.enabled = false;
    out.stroke.width = 1.0;
    out.stroke.dashes.clear();
    out.stroke.dash_offset = 0.0;
    out.stroke.cap = VectorStrokeCap::butt;
    out.stroke.join = VectorStrokeJoin::miter;
    out.stroke.alignment = VectorStrokeAlignment::center;
    if (style.fill) {
        out.fill = style.fill_paint ? *style.fill_paint : solid_paint(primary);
    }
    if (style.stroke_style) {
        // Replaces the whole stroke, including the defaults above. The enabled flag and the paint
        // are therefore set after this choice, or the copied style would override them.
        out.stroke = *style.stroke_style;
    } else {
        // Without a stroke style the brush size serves as the width, at least 1, with round joins.
        out.stroke.width = std::max(1, brush_size);
        out.stroke.join = VectorStrokeJoin::round;
        out.stroke.alignment = VectorStrokeAlignment::center;
    }
    out.stroke.enabled = style.stroke;
    out.stroke.paint = style.stroke_paint ? *style.stroke_paint : solid_paint(primary);
    return out;
}

QColor CanvasWidget::shape_paint_preview_color(const VectorFill& paint, const QColor& fallback) {
    // A gradient or pattern has no single colour, so the caller's fallback stands in for it.
    if (paint.kind != VectorFillKind::solid) {
        return fallback;
    }
    return QColor(paint.color.r, paint.color.g, paint.color.b);
}

EditOptions CanvasWidget::shape_edit_options(const QColor& color, int size, bool filled) {
    EditOptions options = edit_options(color, secondary_color_, size, brush_opacity_, brush_softness_, filled,
                                       active_layer_locks_transparent_pixels(), *this);
    // At 50 percent a pixel painted twice would end up 75 percent covered, so partial opacity
    // needs the once-per-pixel filter.
    if (brush_opacity_ < 100) {
        add_first_visit_filter(options);
    }
    return options;
}

GradientOptions CanvasWidget::current_gradient_options() const {
    GradientOptions options;
    options.method = gradient_method_;
    options.reverse = gradient_reverse_;
    options.opacity = static_cast<float>(gradient_opacity_) / 100.0f;
    options.stops = effective_gradient_stops();
    options.style_gradient = resolved_gradient();
    options.single_threaded = environment_variable_is_set("VELMOR_RENDER_SINGLE_THREADED");
    return options;
}

// ---- One pixel.

void CanvasWidget::draw_pixel(Layer& layer, QPoint point, QColor color, bool erase) {
    if (document_ == nullptr || !document_rect().contains(point) || !selection_allows(point)) {
        return;
    }
    const Rect bounds = layer.bounds();
    // The checks read through const access; the writable pixels are requested only once the write
    // is certain.
    const PixelBuffer& current = std::as_const(layer).pixels();
    const PixelFormat format = current.format();
    if (current.empty() || !bounds.contains(point.x(), point.y()) || format.depth != BitDepth::u8 ||
        format.channel_count < 3) {
        return;
    }
    const bool alpha = format.channel_count >= 4;
    // A layer without alpha cannot become transparent, so erasing paints the secondary colour
    // there.
    if (erase && !alpha) {
        color = secondary_color_;
    }
    std::uint8_t* pixel = layer.pixels().pixel(point.x() - bounds.x, point.y() - bounds.y);
    if (erase && alpha) {
        // Only alpha is cleared; the colour bytes keep their values.
        pixel[3] = 0;
        return;
    }
    pixel[0] = static_cast<std::uint8_t>(color.red());
    pixel[1] = static_cast<std::uint8_t>(color.green());
    pixel[2] = static_cast<std::uint8_t>(color.blue());
    if (alpha) {
        pixel[3] = static_cast<std::uint8_t>(color.alpha());
    }
}

// ---- Lines.

QRect CanvasWidget::draw_line(QPoint p1, QPoint p2, bool erase) {
    if (editing_grayscale_target()) {
        return draw_mask_brush_segment(p1, p2, erase);
    }
    if (document_ == nullptr || !document_->active_layer_id() || brush_opacity_ <= 0) {
        return QRect();
    }
    const EditOptions options = shape_edit_options(primary_color_, brush_size_, fill_shapes());
    // The velmor:: prefix is needed because the member function of the same name hides the
    // engine's function.
    return qt_rect(velmor::draw_line(*document_, *document_->active_layer_id(), p1.x(), p1.y(), p2.x(), p2.y(),
                                     options, erase));
}

// ---- Rectangles and ellipses.

QRect CanvasWidget::draw_rectangle(QPoint p1, QPoint p2, bool erase) {
    if (editing_grayscale_target()) {
        return draw_mask_rectangle(p1, p2, erase);
    }
    return draw_pixel_shape(normalized_rect(p1, p2), ShapeKind::rectangle, erase);
}

QRect CanvasWidget::draw_ellipse(QPoint p1, QPoint p2, bool erase) {
    if (editing_grayscale_target()) {
        return draw_mask_ellipse(p1, p2, erase);
    }
    return draw_pixel_shape(normalized_rect(p1, p2), ShapeKind::ellipse, erase);
}

QRect CanvasWidget::draw_pixel_shape(QRect rect, ShapeKind kind, bool erase) {
    if (document_ == nullptr || !document_->active_layer_id() || brush_opacity_ <= 0) {
        return QRect();
    }
    const PixelShapeStyle style = core_shape_style(shape_pixel_style_, primary_color_, brush_size_);
    // Styles the classic engine calls do not cover are drawn as an outline path. The corner radius
    // applies to rectangles only, so an ellipse passes 0.
    if (!pixel_shape_style_is_classic(style)) {
        VectorPath path;
        path.subpaths = pixel_shape_path(core_rect(rect), kind, kind == ShapeKind::rectangle ? shape_corner_radius_ : 0);
        return draw_shape_path_pixels(path, erase);
    }
    const bool fill = pixel_shape_style_draws_fill(style);
    // Picks the paint of the part being drawn. Only a solid paint replaces the primary colour;
    // with no paint set, the primary colour and the gain from edit_options stay.
    const std::optional<VectorFill>& own = fill ? shape_pixel_style_.fill_paint : shape_pixel_style_.stroke_paint;
    QColor color = primary_color_;
    bool own_color = false;
    if (own && own->kind == VectorFillKind::solid) {
        color = QColor(own->color.r, own->color.g, own->color.b);
        own_color = true;
    }
    EditOptions options = shape_edit_options(color, stroke_size(style), fill);
    if (own_color) {
        options.color_gain = 1.0f;
    }
    const std::uint64_t layer = *document_->active_layer_id();
    if (kind == ShapeKind::rectangle) {
        options.corner_radius = shape_corner_radius_;
        return qt_rect(velmor::draw_rectangle(*document_, layer, core_rect(rect), options, erase));
    }
    return qt_rect(velmor::draw_ellipse(*document_, layer, core_rect(rect), options, erase));
}

QRect CanvasWidget::draw_mask_rectangle(QPoint p1, QPoint p2, bool erase) {
    const QRect box = normalized_rect(p1, p2);
    const PixelShapeStyle style = core_shape_style(shape_pixel_style_, primary_color_, brush_size_);
    // A plain one-pixel outline takes the brush segment road. A fill, an own stroke paint, a
    // rounded width above 1 or a corner radius sends the box to render_mask_shape instead.
    const bool thin = pixel_shape_style_is_classic(style) && !pixel_shape_style_draws_fill(style) &&
                      !shape_pixel_style_.stroke_paint && std::lround(style.stroke.width) <= 1 &&
                      shape_corner_radius_ <= 0;
    if (!thin) {
        return render_mask_shape(box, erase, ShapeKind::rectangle);
    }
    // Four sides, each starting at the corner where the previous one ended. The result is the
    // union of what the segments report.
    QRect changed = draw_mask_brush_segment(box.topLeft(), box.topRight(), erase);
    changed |= draw_mask_brush_segment(box.topRight(), box.bottomRight(), erase);
    changed |= draw_mask_brush_segment(box.bottomRight(), box.bottomLeft(), erase);
    changed |= draw_mask_brush_segment(box.bottomLeft(), box.topLeft(), erase);
    return changed;
}

QRect CanvasWidget::draw_mask_ellipse(QPoint p1, QPoint p2, bool erase) {
    const QRect box = normalized_rect(p1, p2);
    const PixelShapeStyle style = core_shape_style(shape_pixel_style_, primary_color_, brush_size_);
    const bool thin = pixel_shape_style_is_classic(style) && !pixel_shape_style_draws_fill(style) &&
                      !shape_pixel_style_.stroke_paint && std::lround(style.stroke.width) <= 1;
    if (!thin) {
        return render_mask_shape(box, erase, ShapeKind::ellipse);
    }
    QRect changed;
    // Each short segment goes through the mask brush, and the changed areas are gathered across
    // all 720 calls.
    trace_ellipse_outline(box, [&](QPoint a, QPoint b) { changed |= draw_mask_brush_segment(a, b, erase); });
    return changed;
}

QRect CanvasWidget::render_mask_shape(QRect rect, bool erase, ShapeKind kind) {
    if (document_ == nullptr || rect.isEmpty()) {
        return QRect();
    }
    rect = rect.normalized();
    const PixelShapeStyle style = core_shape_style(shape_pixel_style_, primary_color_, brush_size_);
    // draw_shape_path_pixels picks the gray target itself, so the path can be handed over from
    // here.
    if (!pixel_shape_style_is_classic(style)) {
        VectorPath path;
        path.subpaths = pixel_shape_path(core_rect(rect), kind, kind == ShapeKind::rectangle ? shape_corner_radius_ : 0);
        return draw_shape_path_pixels(path, erase);
    }
    EditOptions options;
    options.fill_shapes = pixel_shape_style_draws_fill(style);
    options.size = stroke_size(style);
    options.softness = brush_softness_;
    if (kind == ShapeKind::rectangle) {
        options.corner_radius = shape_corner_radius_;
    }
    const ShapeCoverageParams params = make_shape_coverage_params(core_rect(rect), options, kind);
    // The soft edge reaches half its width beyond the outline, and a stroke adds its own half
    // width. With an edge of 1 and a half width of 2.5 the margin is 3 and the pad 4; filled, the
    // margin is 0.5 and the pad 2. Too small a pad would cut off the soft rim.
    double margin = params.edge / 2.0;
    if (!params.filled) {
        margin += params.half_width;
    }
    const int pad = static_cast<int>(std::ceil(margin + 1.0));
    const QRect area = rect.adjusted(-pad, -pad, pad, pad).intersected(document_rect());
    if (area.isEmpty()) {
        return QRect();
    }
    const std::optional<GrayscaleEditTarget> target = active_grayscale_edit_target(area);
    if (!target) {
        return QRect();
    }
    // The target may cover only part of the area, so work is limited to pixels it holds. An empty
    // intersection simply blends nothing.
    const QRect work = area.intersected(target->extent);
    const VectorFill& paint = options.fill_shapes ? style.fill : style.stroke.paint;
    // Erasing blends towards 0. Otherwise the paint's colour is turned into a gray value, with the
    // primary colour standing in for gradients and patterns.
    const std::uint8_t value = erase ? 0 : mask_value_from_color(shape_paint_preview_color(paint, primary_color_));
    const float strength = static_cast<float>(brush_opacity_) / 100.0f;
    return blend_into_grayscale_target(*target, work, [&](int x, int y, std::uint8_t& to) {
        // The value is the same for the whole shape; only the returned amount, coverage times
        // opacity, varies by pixel.
        to = value;
        return shape_pixel_coverage(params, x, y) * strength;
    });
}

// ---- Any outline.

QRect CanvasWidget::draw_shape_path_pixels(const VectorPath& path, bool erase) {
    if (document_ == nullptr || path.empty() || brush_opacity_ < 1) {
        return QRect();
    }
    const PixelShapeStyle style = core_shape_style(shape_pixel_style_, primary_color_, brush_size_);
    const PatternStore* patterns = shape_pixel_style_.pattern_store.get();
    if (!editing_grayscale_target()) {
        if (!document_->active_layer_id()) {
            return QRect();
        }
        EditOptions options = shape_edit_options(primary_color_, stroke_size(style), false);
        // Drops the once-per-pixel filter that shape_edit_options adds below 100 percent opacity.
        options.pixel_filter = nullptr;
        // A paint of the shape's own, on a part that is really drawn, sets the gain to 1, as
        // draw_pixel_shape does for its own solid colour.
        if ((pixel_shape_style_draws_fill(style) && shape_pixel_style_.fill_paint) ||
            (pixel_shape_style_draws_stroke(style) && shape_pixel_style_.stroke_paint)) {
            options.color_gain = 1.0f;
        }
        return qt_rect(
            draw_styled_shape(*document_, *document_->active_layer_id(), path, options, style, patterns, erase));
    }
    EditOptions options;
    options.size = stroke_size(style);
    options.softness = brush_softness_;
    const Rect canvas{0, 0, document_->width(), document_->height()};
    const ShapeRasterResult raster =
        pixel_shape_raster(path, style, pixel_shape_soft_feather(options), canvas, patterns);
    // Clipping to both the raster's bounds and the canvas keeps the offsets into the raster below
    // from going negative or past its end.
    const QRect area = qt_rect(intersect_rect(raster.bounds, canvas));
    if (area.isEmpty() || raster.pixels.empty()) {
        return QRect();
    }
    const std::optional<GrayscaleEditTarget> target = active_grayscale_edit_target(area);
    if (!target) {
        return QRect();
    }
    const std::uint8_t* source = raster.pixels.data().data();
    const std::size_t source_stride = raster.pixels.stride_bytes();
    const float strength = static_cast<float>(brush_opacity_) / 100.0f;
    return blend_into_grayscale_target(*target, area.intersected(target->extent), [&](int x, int y, std::uint8_t& to) {
        // The raster has its own origin, so document coordinates are made relative to its bounds.
        // Each pixel takes 4 bytes: colour in the first three and alpha in the fourth.
        const std::uint8_t* s = source + static_cast<std::size_t>(y - raster.bounds.y) * source_stride +
                                static_cast<std::size_t>(x - raster.bounds.x) * 4;
        // The gray value is taken pixel by pixel, so a gradient or pattern paint keeps its
        // variation in the mask.
        to = erase ? 0 : mask_value_from_color(QColor(s[0], s[1], s[2]));
        // Alpha 128 at 50 percent opacity gives an amount of about 0.25.
        return static_cast<float>(s[3]) * strength / 255.0f;
    });
}

// ---- Gradients.

QRect CanvasWidget::draw_gradient(QPoint p1, QPoint p2) {
    if (editing_grayscale_target()) {
        return draw_mask_gradient(p1, p2);
    }
    if (document_ == nullptr || !document_->active_layer_id()) {
        return QRect();
    }
    const EditOptions options = edit_options(primary_color_, secondary_color_, brush_size_, brush_opacity_,
                                             brush_softness_, fill_shapes(), active_layer_locks_transparent_pixels(),
                                             *this);
    return qt_rect(velmor::draw_gradient(*document_, *document_->active_layer_id(), p1.x(), p1.y(), p2.x(), p2.y(),
                                         options, current_gradient_options()));
}

QRect CanvasWidget::draw_mask_gradient(QPoint p1, QPoint p2) {
    if (document_ == nullptr) {
        return QRect();
    }
    const bool clipped = selection_clips_grayscale_edits();
    QRect area = document_rect();
    // A clipping selection narrows the area to its bounds, which saves visiting pixels it would
    // reject. The exact selection shape is applied later, in blend_into_grayscale_target.
    if (clipped) {
        if (const std::optional<QRect> bounds = selected_document_rect()) {
            area = bounds->intersected(area);
        }
    }
    if (area.isEmpty()) {
        return QRect();
    }
    const std::optional<GrayscaleEditTarget> target = active_grayscale_edit_target(area);
    if (!target) {
        return QRect();
    }
    area = area.intersected(target->extent);
    if (area.isEmpty()) {
        return QRect();
    }
    const GradientOptions gradient = current_gradient_options();
    // The stops are normalized once here and not for each pixel.
    const std::vector<GradientStop> stops = normalized_gradient_stops(gradient.stops);
    const double vx = static_cast<double>(p2.x()) - p1.x();
    const double vy = static_cast<double>(p2.y()) - p1.y();
    return blend_into_grayscale_target(*target, area, [&](int x, int y, std::uint8_t& to) {
        // Positions are measured from the start point, with (vx, vy) as the drag vector.
        const double t = gradient_tool_position(gradient.method, x - p1.x(), y - p1.y(), vx, vy);
        const std::uint32_t color = gradient_color_at(stops, gradient.opacity, gradient.reverse, t);
        // The packed colour holds red in its lowest byte, then green and blue, with alpha in the
        // top byte. The colour decides the gray value and alpha decides how strongly it is
        // blended.
        to = mask_value_from_color(QColor(static_cast<int>(color & 0xff), static_cast<int>((color >> 8) & 0xff),
                                          static_cast<int>((color >> 16) & 0xff)));
        return static_cast<float>(color >> 24) / 255.0f;
    });
}

// Common last step for gray targets: sample writes the wanted value and returns how much of it to
// blend, from 0 for nothing to 1 for full. It is asked only for pixels the selection allows. The
// result is the bounding box of the blended pixels, null if there were none.
QRect CanvasWidget::blend_into_grayscale_target(const GrayscaleEditTarget& target, QRect work,
                                                const std::function<float(int x, int y, std::uint8_t& value)>& sample) {
    const bool clipped = selection_clips_grayscale_edits();
    PixelBuffer& buffer = *target.pixels;
    const PixelFormat format = buffer.format();
    const std::size_t pixel_bytes = bytes_per_pixel(format);
    std::uint8_t* base = buffer.data().data();
    const std::size_t stride = buffer.stride_bytes();
    // Pixel addresses are computed from the extent's origin, so work has to stay inside the extent
    // even if a caller passed more.
    work = work.intersected(target.extent);
    QRect changed;
    for (int y = work.top(); y <= work.bottom(); ++y) {
        for (int x = work.left(); x <= work.right(); ++x) {
            const QPoint p(x, y);
            if (!selection_allows(p)) {
                continue;
            }
            std::uint8_t value = 0;
            float amount = sample(x, y, value);
            if (clipped) {
                // A soft selection scales the amount: a selection alpha of 51 lets one fifth
                // through.
                amount *= static_cast<float>(selection_alpha_at(p)) / 255.0f;
            }
            // Written as a negated comparison so that a NaN amount is skipped along with zero and
            // negative ones.
            if (!(amount > 0.0f)) {
                continue;
            }
            std::uint8_t* pixel = base + static_cast<std::size_t>(y - target.extent.y()) * stride +
                                  static_cast<std::size_t>(x - target.extent.x()) * pixel_bytes;
            blend_mask_at(format, pixel, value, amount);
            changed |= QRect(p, QSize(1, 1));
        }
        tick_processing_operation();
    }
    return changed;
}

// ---- The Fill tool.

QRect CanvasWidget::flood_fill(QPoint document_point) {
    if (editing_grayscale_target()) {
        return flood_fill_mask(document_point);
    }
    if (document_ == nullptr || !document_->active_layer_id() || fill_opacity_ <= 0) {
        return QRect();
    }
    // The opacity is passed as 100 and not taken from the brush; apply_fill_settings then puts the
    // Fill tool's own settings into the options.
    EditOptions options = edit_options(primary_color_, secondary_color_, brush_size_, 100, brush_softness_,
                                       fill_shapes(), active_layer_locks_transparent_pixels(), *this);
    apply_fill_settings(options, *this);
    return qt_rect(velmor::flood_fill(*document_, *document_->active_layer_id(), document_point.x(),
                                      document_point.y(), options));
}

QRect CanvasWidget::flood_fill_mask(QPoint document_point) {
    if (document_ == nullptr || !document_rect().contains(document_point) || !selection_allows(document_point)) {
        return QRect();
    }
    const std::optional<GrayscaleEditTarget> target = active_grayscale_edit_target(document_rect());
    // The seed is read straight from the buffer below, so the point must lie inside the extent as
    // well as the document.
    if (!target || !target->extent.contains(document_point)) {
        return QRect();
    }
    PixelBuffer& buffer = *target->pixels;
    const PixelFormat format = buffer.format();
    const std::size_t pixel_bytes = bytes_per_pixel(format);
    std::uint8_t* base = buffer.data().data();
    const std::size_t stride = buffer.stride_bytes();
    const QRect extent = target->extent;
    const auto pixel_at = [&](int x, int y) {
        return base + static_cast<std::size_t>(y - extent.y()) * stride +
               static_cast<std::size_t>(x - extent.x()) * pixel_bytes;
    };
    const std::uint8_t value = mask_value_from_color(primary_color_);
    const bool eight_bit = format.depth == BitDepth::u8;
    // The seed is copied before anything is written. The fill soon overwrites the clicked pixel,
    // and later comparisons must still use its old value.
    const std::uint8_t seed_byte = *pixel_at(document_point.x(), document_point.y());
    const float seed = mask_sample_at(format, pixel_at(document_point.x(), document_point.y()));
    if (eight_bit ? seed_byte == value : seed == static_cast<float>(value)) {
        return QRect();
    }
    const int tolerance = std::clamp(fill_tolerance_, 0, 255);
    const auto matches = [&](const std::uint8_t* pixel) {
        if (eight_bit) {
            return color_within_tolerance(pixel, &seed_byte, 1, tolerance);
        }
        const float d = mask_sample_at(format, pixel) - seed;
        // Compares squares, so the limit is twice the tolerance: at 10, a difference of 20 matches
        // (400 against 400) and 21 does not. At 0 only an equal sample matches.
        return tolerance > 0 ? d * d <= 4.0f * static_cast<float>(tolerance) * static_cast<float>(tolerance)
                             : d == 0.0f;
    };
    QRect changed;
    int examined = 0;
    const auto tick = [&] {
        // Progress is reported once per 4096 examined pixels, whether or not they matched.
        if (++examined % 4096 == 0) {
            tick_processing_operation();
        }
    };
    const auto fill = [&](int x, int y, std::uint8_t* pixel) {
        blend_mask_at(format, pixel, value, 1.0f);
        changed |= QRect(x, y, 1, 1);
    };
    // Without contiguity each pixel of the extent is tested once against the saved seed, so
    // writing during the scan does not affect later matches.
    if (!fill_contiguous_) {
        for (int y = extent.top(); y <= extent.bottom(); ++y) {
            for (int x = extent.left(); x <= extent.right(); ++x) {
                tick();
                std::uint8_t* pixel = pixel_at(x, y);
                if (selection_allows(QPoint(x, y)) && matches(pixel)) {
                    fill(x, y, pixel);
                }
            }
        }
        return changed;
    }
    // One flag per pixel of the extent. It is needed because a filled pixel can still match: seed
    // 100, value 105 and tolerance 10 would otherwise keep the search going round forever.
    std::vector<std::uint8_t> visited(static_cast<std::size_t>(extent.width()) * extent.height(), 0);
    std::vector<QPoint> stack{document_point};
    while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        // Neighbours are pushed unchecked, so the bounds test has to come before the index into
        // visited is formed.
        if (!extent.contains(p)) {
            continue;
        }
        std::uint8_t& seen = visited[static_cast<std::size_t>(p.y() - extent.y()) * extent.width() +
                                     static_cast<std::size_t>(p.x() - extent.x())];
        if (seen != 0) {
            continue;
        }
        // Marked before the match test, so a rejected pixel reached again from another side is not
        // examined twice.
        seen = 1;
        tick();
        std::uint8_t* pixel = pixel_at(p.x(), p.y());
        if (!selection_allows(p) || !matches(pixel)) {
            continue;
        }
        fill(p.x(), p.y(), pixel);
        // The fill spreads through the four side neighbours only, so areas touching just at a
        // corner stay apart. An explicit stack keeps a large area from exhausting the call stack.
        stack.push_back(QPoint(p.x() + 1, p.y()));
        stack.push_back(QPoint(p.x() - 1, p.y()));
        stack.push_back(QPoint(p.x(), p.y() + 1));
        stack.push_back(QPoint(p.x(), p.y() - 1));
    }
    return changed;
}

}  // namespace velmor::ui
