// What a shape or gradient drag shows before its release: the shape's vector
// appearance, its outline, a direct drawing in the layer's colours, the
// gradient over the area it will cover, or, on the quick mask and alpha
// channels, the channel as it will look after the edit. Nothing is cached:
// every paint rebuilds the preview from the drag state.

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

#include "core/color/gradient_tool.h"
#include "core/edit/gradient_fill.h"
#include "core/model/document.h"
#include "core/model/document_channel.h"
#include "core/model/layer.h"
#include "ui/canvas/canvas_edit_options.h"
#include "ui/canvas/canvas_path_tools.h"
#include "ui/canvas/canvas_view_transform.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/view_options.h"
#include "ui/canvas/zoom_ladder.h"

namespace velmor::ui {

namespace {

using enum CanvasTool;

// Draws the feedback for a running drag in widget coordinates, reading the drag state afresh at
// each paint. draw_shape_preview is the entry and tries its roads in a fixed order: full vector
// appearance, plain outline, channel preview, then a direct drawing; the first that applies ends
// the call. The vector roads share shape_drag_preview_path, while the pixel and channel roads
// share paint_pixel_shape_preview, with colours in one case and greys in the other. Gradients
// become either a Qt gradient brush or a sampled texture brush, and their end dots are drawn on
// top.
[[nodiscard]] bool shape_tool(CanvasTool tool) noexcept {
    return tool == Line || tool == Rect || tool == Ellipse || tool == Polygon || tool == CustomShape;
}

// Values other than 1 and 2 fall back to a flat cap, so an unexpected number still gives a usable
// pen.
[[nodiscard]] Qt::PenCapStyle pen_cap(std::uint8_t cap) noexcept {
    return cap == 1 ? Qt::RoundCap : cap == 2 ? Qt::SquareCap : Qt::FlatCap;
}

// The numbering differs from the caps at 2, which means bevel here; anything but 1 and 2 becomes a
// miter join.
[[nodiscard]] Qt::PenJoinStyle pen_join(std::uint8_t join) noexcept {
    return join == 1 ? Qt::RoundJoin : join == 2 ? Qt::BevelJoin : Qt::MiterJoin;
}

// The weights add up to 100, so a neutral colour keeps its value: 255, 255, 255 gives 25500 / 100
// = 255. The division drops the fraction, and alpha plays no part.
[[nodiscard]] int gray_of(const QColor& color) { return (30 * color.red() + 59 * color.green() + 11 * color.blue()) / 100; }

// Red sits in the lowest byte, then green, then blue, which is not the order of a QRgb. 0xFF0000FF
// is therefore opaque red and gives 30 * 255 / 100 = 76.
[[nodiscard]] int gray_of_packed(std::uint32_t packed) {
    const int r = static_cast<int>(packed & 0xFFu);
    const int g = static_cast<int>((packed >> 8) & 0xFFu);
    const int b = static_cast<int>((packed >> 16) & 0xFFu);
    return (30 * r + 59 * g + 11 * b) / 100;
}

// Same byte order as gray_of_packed, with alpha in the top byte. Going through QColor reorders the
// channels, so a packed value must not be written into a QImage directly.
[[nodiscard]] QColor unpacked(std::uint32_t packed) {
    return QColor(static_cast<int>(packed & 0xFFu), static_cast<int>((packed >> 8) & 0xFFu),
                  static_cast<int>((packed >> 16) & 0xFFu), static_cast<int>(packed >> 24));
}

// A texture brush's pattern follows the view's zoom and pan.
[[nodiscard]] QBrush following_view(QBrush brush, const QTransform& document_to_widget) {
    // Other brush styles are returned unchanged. In Qt the left matrix of a product acts first, so
    // the pattern's own transform is applied in document space before the view moves the result to
    // the widget.
    if (brush.style() == Qt::TexturePattern) {
        brush.setTransform(brush.transform() * document_to_widget);
    }
    return brush;
}

}  // namespace

// An empty callback is allowed: draw_shape_preview tests it before each call and falls back to
// outlines or direct drawing.
void CanvasWidget::set_shape_preview_appearance_callback(
    std::function<std::optional<ShapePreviewAppearance>()> callback) {
    shape_preview_appearance_callback_ = std::move(callback);
}

// ---- Paths.

QPainterPath CanvasWidget::shape_drag_preview_path(double weight) const {
    QPainterPath path;
    if (!shape_drag_.active) {
        return path;
    }
    const ShapeDrag& drag = shape_drag_;
    const QRect box = shape_drag_rect(drag.start, drag.current);
    // The box corners are mapped one by one, and normalized() puts them back in order should the
    // view swap them, so width and height stay non-negative for the radius below.
    const QRectF widget_box = QRectF(widget_position_f(QPointF(box.topLeft())),
                                     widget_position_f(QPointF(box.bottomRight())))
                                  .normalized();
    switch (drag.tool) {
        case Line: {
            QPainterPath line;
            line.moveTo(widget_position_f(QPointF(drag.start)));
            line.lineTo(widget_position_f(QPointF(drag.current)));
            QPainterPathStroker stroker;
            // A line has no area of its own, so its stroked outline serves as the shape and can be
            // filled like the others. Weight 5 at zoom 2 gives a band 10 widget pixels wide; the
            // lower limit of 1 keeps it visible when zoomed far out.
            stroker.setWidth(std::max(1.0, weight * zoom_));
            stroker.setCapStyle(Qt::FlatCap);
            path = stroker.createStroke(line);
            break;
        }
        case Rect: {
            // The radius is scaled to the widget and held to half the shorter side, so that
            // opposite corners cannot overlap. Radius 40 at zoom 2 would be 80, but in a box of
            // 100 by 60 it becomes 30.
            const double radius = std::min(shape_corner_radius_ * zoom_,
                                           std::min(widget_box.width(), widget_box.height()) / 2.0);
            if (shape_corner_radius_ > 0 && radius > 0.0) {
                path.addRoundedRect(widget_box, radius, radius);
            } else {
                path.addRect(widget_box);
            }
            break;
        }
        case Ellipse:
            path.addEllipse(widget_box);
            break;
        case Polygon: {
            const PathSubpath subpath = polygon_drag_subpath(QPointF(drag.start), QPointF(drag.current));
            // Fewer than three anchors enclose no area, so the path stays empty.
            if (subpath.anchors.size() >= 3) {
                path = view_transform().to_widget().map(subpath_painter_path(subpath));
            }
            break;
        }
        case CustomShape: {
            // The shape is fitted to the box in document coordinates, and each finished subpath is
            // then mapped to the widget. Mapping last lets the curves follow the view as a whole
            // instead of being fitted to a box that is already scaled.
            const QRectF rect(box.left(), box.top(), box.width(), box.height());
            for (const PathSubpath& subpath : custom_shape_in_rect(rect).subpaths) {
                path.addPath(view_transform().to_widget().map(subpath_painter_path(subpath)));
            }
            break;
        }
        default:
            break;
    }
    return path;
}

// Weight 1 gives the Line tool a band one document unit wide, or one widget pixel when zoomed out;
// the other tools ignore the weight.
QPainterPath CanvasWidget::shape_drag_preview_outline() const {
    return shape_drag_.active ? shape_drag_preview_path(1.0) : QPainterPath();
}

// Tells draw_shape_preview whether to lay the path outline over an appearance it has already
// drawn. That happens only for polygons in Shape mode, and only while target paths are both
// switched on and shown as a view extra.
bool CanvasWidget::shape_drag_fill_shows_outline() const {
    return shape_drag_.active && shape_drag_.tool == Polygon &&
           vector_tool_mode_ == static_cast<int>(VectorToolMode::Shape) && target_path_visible_ &&
           extra_shown(ViewExtra::TargetPath);
}

// Decides between grey values and layer colours for a pixel drag. The quick mask and the smart
// filter mask are tested first and win whatever the edit target is. A document channel qualifies
// only if it is of the alpha kind; for other kinds, or with no active channel, the answer is
// false.
bool CanvasWidget::pending_pixel_shape_uses_channel_preview() const {
    if (quick_mask_.active || editing_smart_filter_mask()) {
        return true;
    }
    if (edit_target_ != LayerEditTarget::DocumentChannel) {
        return false;
    }
    const DocumentChannel* channel = active_document_channel_const();
    return channel != nullptr && channel->kind() == DocumentChannelKind::alpha;
}

// ---- The appearance of a vector shape.

bool CanvasWidget::draw_shape_appearance_preview(QPainter& painter, const ShapePreviewAppearance& appearance) {
    const QPainterPath path = shape_drag_preview_path(appearance.line_weight);
    if (path.isEmpty()) {
        return false;
    }
    const QTransform view = view_transform().to_widget();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.fillPath(path, following_view(appearance.fill, view));
    if (appearance.stroke_enabled && appearance.stroke.style() != Qt::NoBrush && appearance.stroke_width > 0.0) {
        const bool centred = appearance.stroke_alignment == 1;
        double width = std::max(appearance.stroke_width * zoom_, 0.5);
        // Qt centres a stroke on its path. For inside and outside alignment the pen is made twice
        // as wide and the unwanted half is clipped away further down: a width of 4 becomes a pen
        // of 8, of which 4 remain on the wanted side.
        if (!centred) {
            width *= 2.0;
        }
        QPen pen(following_view(appearance.stroke, view), width, Qt::SolidLine, pen_cap(appearance.stroke_cap),
                 pen_join(appearance.stroke_join));
        pen.setMiterLimit(std::max(1.0, appearance.miter_limit));
        if (!appearance.dashes.empty()) {
            // Qt measures dashes in pen widths, so the doubled pen would double them too. Halving
            // cancels that: a dash of 3 on a width of 4 is 12 pixels long, and 1.5 on the doubled
            // pen of 8 is 12 as well. The dash offset needs the same factor.
            const double factor = centred ? 1.0 : 0.5;
            QList<qreal> pattern;
            for (const double dash : appearance.dashes) {
                pattern.append(dash * factor);
            }
            // Qt expects dashes and gaps in pairs. An odd list is repeated once, so 3, 1, 2
            // becomes 3, 1, 2, 3, 1, 2, with dashes and gaps changing roles in the second half.
            if (pattern.size() % 2 != 0) {
                pattern.append(pattern);
            }
            pen.setDashPattern(pattern);
            pen.setDashOffset(appearance.dash_offset * factor);
        }
        // The clip keeps the inner half of the doubled pen. Intersecting preserves any clip
        // already on the painter, and the restore() at the end removes this one again.
        if (appearance.stroke_alignment == 0) {
            painter.setClipPath(path, Qt::IntersectClip);
        } else if (appearance.stroke_alignment == 2) {
            QPainterPath outside;
            // The outer half is kept by clipping to everything except the shape. The rectangle
            // starts from the whole widget and is grown by the pen width, so its own edge lies
            // beyond what can be seen.
            outside.addRect(QRectF(rect()).adjusted(-width, -width, width, width));
            painter.setClipPath(outside.subtracted(path), Qt::IntersectClip);
        }
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.restore();
    return true;
}

// ---- Pixel shapes painted with a painter.

void CanvasWidget::paint_pixel_shape_preview(QPainter& painter, bool ellipse, QRect box, double corner_radius,
                                             const PixelShapeStyle& style, QColor fill, QColor stroke,
                                             double zoom) {
    const bool draws_fill = pixel_shape_style_draws_fill(style);
    const bool draws_stroke = pixel_shape_style_draws_stroke(style);
    if (!draws_fill && !draws_stroke) {
        return;
    }
    // Both edges of a QRect belong to it, hence the added 1: edges 10 and 19 make a width of 10.
    const int w = box.right() - box.left() + 1;
    const int h = box.bottom() - box.top() + 1;
    painter.save();
    // A classic style draws either the fill or the stroke, with the fill taking precedence, and
    // works on whole pixels. The stroke is rounded and limited to 1 to 1024 document units before
    // zooming, then rounded again, and it straddles the edge of the box.
    if (pixel_shape_style_is_classic(style)) {
        if (draws_fill) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
        } else {
            const double width = std::clamp(std::round(style.stroke.width), 1.0, 1024.0);
            QPen pen(stroke, std::max(1.0, std::round(zoom * width)));
            pen.setCosmetic(false);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
        }
        const QRect integer(box.left(), box.top(), w, h);
        if (ellipse) {
            painter.drawEllipse(integer);
        } else if (corner_radius > 0.0) {
            const double r = std::min(corner_radius, std::min(w, h) / 2.0);
            painter.drawRoundedRect(integer, r, r);
        } else {
            painter.drawRect(integer);
        }
        painter.restore();
        return;
    }
    const QRectF area(box.left(), box.top(), w, h);
    // The radius is kept between 0 and half the shorter side. An ellipse has no corners, so it
    // gets 0.
    const double r = ellipse ? 0.0 : std::min(std::min(w, h) / 2.0, std::max(corner_radius, 0.0));
    const auto draw_in = [&painter, ellipse](const QRectF& target, double radius) {
        if (ellipse) {
            painter.drawEllipse(target);
        } else if (radius > 0.0) {
            painter.drawRoundedRect(target, radius, radius);
        } else {
            painter.drawRect(target);
        }
    };
    if (draws_fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        draw_in(area, r);
    }
    if (draws_stroke) {
        const double s = std::max(zoom * style.stroke.width, 1.0);
        // Instead of clipping, alignment is reached by moving the outline by half the stroke
        // width. With a 100 pixel wide area and an inside stroke of 10, the outline shrinks to 90
        // and the pen covers exactly the outer 10 pixels; an outside stroke grows it to 110.
        const double d = style.stroke.alignment == VectorStrokeAlignment::inside    ? s / 2.0
                         : style.stroke.alignment == VectorStrokeAlignment::outside ? -s / 2.0
                                                                                    : 0.0;
        const QRectF inset = area.adjusted(d, d, -d, -d);
        // An inside stroke at least as wide as the box leaves no outline to draw, for example 8 -
        // 10 = -2. The two sides of the stroke then meet, so the whole area is filled with the
        // stroke colour.
        if (inset.width() <= 0.0 || inset.height() <= 0.0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(stroke);
            draw_in(area, r);
        } else {
            QPen pen(stroke, s, Qt::SolidLine, pen_cap(static_cast<std::uint8_t>(style.stroke.cap)),
                     pen_join(static_cast<std::uint8_t>(style.stroke.join)));
            pen.setCosmetic(false);
            const std::size_t count = style.stroke.dashes.size();
            // The dash values go in unchanged because this pen is not doubled, unlike the one in
            // draw_shape_appearance_preview.
            if (count > 0 && count % 2 == 0) {
                pen.setDashPattern(QList<qreal>(style.stroke.dashes.begin(), style.stroke.dashes.end()));
                pen.setDashOffset(style.stroke.dash_offset);
            }
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            // The corner radius moves with the outline so that the curves stay parallel: radius 20
            // with d = 5 becomes 15, and with d = -5 it becomes 25. A square corner stays square
            // even when the outline grows.
            draw_in(inset, r > 0.0 && r - d > 0.0 ? r - d : 0.0);
        }
    }
    painter.restore();
}

// ---- Choosing the preview.

void CanvasWidget::draw_shape_preview(QPainter& painter, const QRect& exposed) {
    if (document_ != nullptr && !shape_drag_.active && gradient_fill_drag_hold_drawn()) {
        // The line of a drag whose new gradient fill layer has not shown yet.
        draw_gradient_end_dots(painter, widget_position_f(QPointF(gradient_drag_hold_.start)),
                               widget_position_f(QPointF(gradient_drag_hold_.end)));
    }
    if (document_ == nullptr || !shape_drag_.active) {
        return;  // no pending pixel shape is kept yet
    }
    const ShapeDrag& drag = shape_drag_;
    const bool target_is_layer = edit_target_ == LayerEditTarget::Content;
    const bool smart_filter_mask = editing_smart_filter_mask();

    // The full appearance of the shape the release makes.
    if (shape_tool(drag.tool) && target_is_layer && !quick_mask_.active && !smart_filter_mask &&
        shape_preview_appearance_callback_) {
        const int mode = vector_tool_mode_;
        // Shape mode always wants the full appearance. Pixels mode wants it only with a stroke
        // style in use, never for a line, and for rectangles and ellipses only if the style is not
        // classic; the remaining cases are drawn directly further down.
        bool wanted = mode == static_cast<int>(VectorToolMode::Shape);
        if (!wanted && mode == static_cast<int>(VectorToolMode::Pixels) && drag.tool != Line &&
            shape_pixel_style_.stroke_style) {
            wanted = drag.tool == Polygon || drag.tool == CustomShape ||
                     !pixel_shape_style_is_classic(core_shape_style(shape_pixel_style_, primary_color_, brush_size_));
        }
        if (wanted) {
            const std::optional<ShapePreviewAppearance> appearance = shape_preview_appearance_callback_();
            // Without an appearance, or with an empty path, control falls through to the simpler
            // previews below.
            if (appearance && draw_shape_appearance_preview(painter, *appearance)) {
                if (shape_drag_fill_shows_outline()) {
                    draw_path_preview_outline(painter, shape_drag_preview_path(appearance->line_weight));
                }
                return;
            }
        }
    }
    // Polygons and custom shapes end here, since the direct drawing below has no code for them.
    if (drag.tool == Polygon || drag.tool == CustomShape) {
        draw_path_preview_outline(painter, shape_drag_preview_path(1.0));
        return;
    }
    if (shape_drag_takes_vector_road(drag.tool)) {
        // Only the Line tool's path depends on the weight, so the callback is asked just for that
        // tool, and 1 stands in if it gives nothing.
        double weight = 1.0;
        if (drag.tool == Line && shape_preview_appearance_callback_) {
            if (const std::optional<ShapePreviewAppearance> appearance = shape_preview_appearance_callback_()) {
                weight = appearance->line_weight;
            }
        }
        draw_path_preview_outline(painter, shape_drag_preview_path(weight));
        return;
    }
    if (pending_pixel_shape_uses_channel_preview()) {
        draw_shape_channel_preview(painter, exposed);
        return;
    }
    const bool boxed = drag.tool == Rect || drag.tool == Ellipse;
    // Rectangles and ellipses use the box from shape_drag_rect. Lines and gradients keep the raw
    // start and end points because their direction matters.
    const QRect box = boxed ? shape_drag_rect(drag.start, drag.current) : QRect(drag.start, drag.current);
    const QPointF p1 = widget_position_f(QPointF(boxed ? box.topLeft() : drag.start));
    const QPointF p2 = widget_position_f(QPointF(boxed ? box.bottomRight() : drag.current));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (boxed) {
        const PixelShapeStyle style = core_shape_style(shape_pixel_style_, primary_color_, brush_size_);
        QColor fill = shape_paint_preview_color(style.fill, primary_color_);
        // The fill stays see-through so that the image under it can be judged. Opacity 50 gives
        // alpha 100, values from 90 up stop at 180, and below 30 a fixed 60 keeps the fill
        // visible; at exactly 30 both rules agree on 60. The stroke is opaque.
        fill.setAlpha(brush_opacity_ < 30 ? 60 : std::min(2 * brush_opacity_, 180));
        QColor stroke = shape_paint_preview_color(style.stroke.paint, primary_color_);
        stroke.setAlpha(255);
        const double radius = drag.tool == Rect ? shape_corner_radius_ * zoom_ : 0.0;
        paint_pixel_shape_preview(painter, drag.tool == Ellipse, QRect(p1.toPoint(), p2.toPoint()), radius, style,
                                  fill, stroke, zoom_);
    } else if (drag.tool == Line) {
        QPen pen(primary_color_, std::max(1.0, std::round(brush_size_ * zoom_)), Qt::SolidLine, Qt::SquareCap,
                 Qt::BevelJoin);
        pen.setCosmetic(false);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(p1, p2);
    } else if (drag.tool == Gradient) {
        draw_gradient_drag_preview(painter, p1.toPoint(), p2.toPoint(), gradient_drag_makes_fill_layer(), true);
    }
    painter.restore();
}

// ---- Masks and channels as they will look.

void CanvasWidget::draw_shape_channel_preview(QPainter& painter, const QRect& exposed) {
    const ShapeDrag& drag = shape_drag_;
    const QPointF origin = widget_position_f(QPointF(0.0, 0.0));
    const QPointF corner = widget_position_f(QPointF(document_->width(), document_->height()));
    QRectF canvas_rect(origin, corner);
    // From 100% zoom upwards the canvas edges are widened to whole pixels, so the clip does not
    // cut through a pixel. Below that the exact fractional rectangle is kept.
    if (zoom_ >= 1.0) {
        canvas_rect = QRectF(QRectF(origin, corner).toAlignedRect());
    }
    // Only the part of the canvas that is both exposed and inside the widget is allocated and
    // worked through, which limits the cost of the per-pixel loop.
    const QRect area = canvas_rect.toAlignedRect().intersected(exposed).intersected(rect());
    const bool boxed = drag.tool == Rect || drag.tool == Ellipse;
    const QRect box = boxed ? shape_drag_rect(drag.start, drag.current) : QRect(drag.start, drag.current);
    const QPointF p1 = widget_position_f(QPointF(boxed ? box.topLeft() : drag.start));
    const QPointF p2 = widget_position_f(QPointF(boxed ? box.bottomRight() : drag.current));
    if (!area.isEmpty()) {
        QImage preview(area.size(), QImage::Format_ARGB32_Premultiplied);
        preview.fill(Qt::transparent);
        {
            // The braces end this painter before the image is read or altered. The translation
            // lets all drawing below use widget coordinates although the image starts at the
            // corner of area.
            QPainter gray(&preview);
            gray.translate(-area.topLeft());
            gray.setClipRect(canvas_rect);
            if (selection_clips_grayscale_edits()) {
                QRegion clip;
                for (const QRect& part : selection_region_) {
                    clip += widget_rect_for_document_rect(QRectF(part)).toAlignedRect();
                }
                gray.setClipRegion(clip, Qt::IntersectClip);
            }
            gray.setRenderHint(QPainter::Antialiasing, true);
            // Brush opacity is a percentage turned into alpha: 50 gives 127.5, rounded to 128. It
            // applies to shapes and lines; gradients take their own opacity.
            const int alpha = std::clamp(static_cast<int>(std::lround(brush_opacity_ * 255.0 / 100.0)), 0, 255);
            if (drag.tool == Gradient) {
                draw_gray_gradient_preview(gray, p1, p2, canvas_rect);
            } else if (boxed) {
                const PixelShapeStyle style = core_shape_style(shape_pixel_style_, primary_color_, brush_size_);
                // Only a solid paint has a single colour to convert. For other kinds the middle
                // grey 128 stands in.
                const auto gray_paint = [alpha](const VectorFill& paint) {
                    const int v = paint.kind == VectorFillKind::solid
                                      ? gray_of(QColor(paint.color.r, paint.color.g, paint.color.b))
                                      : gray_of(QColor(128, 128, 128));
                    return QColor(v, v, v, alpha);
                };
                const double radius = drag.tool == Rect ? shape_corner_radius_ * zoom_ : 0.0;
                paint_pixel_shape_preview(gray, drag.tool == Ellipse, QRect(p1.toPoint(), p2.toPoint()), radius, style,
                                          gray_paint(style.fill), gray_paint(style.stroke.paint), zoom_);
            } else if (drag.tool == Line) {
                const int v = mask_value_from_color(primary_color_);
                QPen pen(QColor(v, v, v, alpha), std::max(1.0, std::round(brush_size_ * zoom_)), Qt::SolidLine,
                         Qt::RoundCap, Qt::RoundJoin);
                pen.setCosmetic(false);
                gray.setPen(pen);
                gray.drawLine(p1, p2);
            }
        }
        const bool composed = quick_mask_.active || mask_display_mode_ == MaskDisplayMode::MaskOverlay;
        if (composed) {
            compose_channel_preview(preview, area, canvas_rect);
        }
        // In a display mode that is neither overlay nor greyscale, the computed image is not drawn
        // at all, unless the quick mask is active.
        if (composed || mask_display_mode_ == MaskDisplayMode::MaskGrayscale) {
            painter.drawImage(area.topLeft(), preview);
        }
    }
    // The dots go onto the widget painter and outside the area test, so they are neither tinted as
    // mask values nor cut off at the canvas edge.
    if (drag.tool == Gradient) {
        draw_gradient_end_dots(painter, p1, p2);
    }
}

// Replaces the grey pixels with document colours under a mask tint. The backdrop is rebuilt from
// the display image rather than taken from the widget, so a fully affected pixel shows the new
// mask value instead of a second tint over whatever is painted there.
void CanvasWidget::compose_channel_preview(QImage& preview, const QRect& area, const QRectF& canvas_rect) {
    QImage backdrop(area.size(), QImage::Format_ARGB32_Premultiplied);
    backdrop.fill(backdrop_color());
    {
        QPainter under(&backdrop);
        under.translate(-area.topLeft());
        draw_checkerboard(under, canvas_rect, area);
        under.setRenderHint(QPainter::SmoothPixmapTransform, uses_smooth_display_scaling(view_zoom(), false));
        const QImage& shown = zoom_ < 1.0 ? display_image_for_zoom() : display_image_;
        if (!shown.isNull()) {
            under.drawImage(canvas_rect, proof_display_image(shown));
        }
    }
    // Red at half strength is used for the quick mask and the smart filter mask. An active
    // document channel brings its own colour, opacity and choice of which areas are tinted.
    QColor overlay(255, 0, 0);
    double opacity = 0.5;
    bool selected_areas = false;
    if (!quick_mask_.active && !editing_smart_filter_mask()) {
        if (const DocumentChannel* channel = active_document_channel_const()) {
            const DocumentChannelDisplayInfo& info = channel->display_info();
            overlay = QColor(info.color.r, info.color.g, info.color.b);
            opacity = std::clamp(static_cast<double>(info.opacity), 0.0, 1.0);
            selected_areas = info.indicates == 1;
        }
    }
    for (int y = 0; y < preview.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(preview.scanLine(y));
        const auto* back = reinterpret_cast<const QRgb*>(backdrop.constScanLine(y));
        for (int x = 0; x < preview.width(); ++x) {
            // Skipping transparent pixels leaves untouched places alone and also prevents a
            // division by zero in the next step.
            const int a = qAlpha(out[x]);
            if (a <= 0) {
                continue;
            }
            // The stored red is premultiplied, so the grey value is recovered by dividing by
            // alpha, with a / 2 added for rounding. Red alone is enough because the three channels
            // are equal.
            const int v = std::clamp((qRed(out[x]) * 255 + a / 2) / a, 0, 255);
            // By default dark values are tinted. With a grey of 0 and opacity 0.5, k is 255 and t
            // is 128, so a white backdrop under red becomes 255, 127, 127; a grey of 255 leaves it
            // white. With selected_areas set, the roles are swapped.
            const int k = selected_areas ? v : 255 - v;
            const int t = std::clamp(static_cast<int>(std::lround(k * opacity)), 0, 255);
            const QRgb under = qUnpremultiply(back[x]);
            const auto mix = [t](int over, int base) { return (t * over + (255 - t) * base + 127) / 255; };
            // The original alpha is kept, so soft edges and partly opaque edits still blend with
            // the widget when the image is drawn.
            out[x] = qPremultiply(qRgba(mix(overlay.red(), qRed(under)), mix(overlay.green(), qGreen(under)),
                                        mix(overlay.blue(), qBlue(under)), a));
        }
    }
}

// ---- Gradients.

QBrush CanvasWidget::flat_gradient_preview_brush(QPointF p1, QPointF p2, bool grayscale) const {
    const std::vector<GradientStop> stops = gradient_stops_with_explicit_midpoints(effective_gradient_stops());
    QGradientStops qt_stops;
    for (const GradientStop& stop : stops) {
        // The tool's percentage scales each stop's opacity: 50 with a stop opacity of 200 gives an
        // alpha of 100.
        const int alpha = std::clamp(static_cast<int>(std::lround(gradient_opacity_ * stop.opacity / 100.0)), 0, 255);
        QColor color(stop.color.r, stop.color.g, stop.color.b, alpha);
        if (grayscale) {
            const int v = gray_of(color);
            color = QColor(v, v, v, alpha);
        }
        const double at = std::clamp(static_cast<double>(stop.location), 0.0, 1.0);
        // Reversing mirrors the position, so 0.2 becomes 0.8. The list then runs backwards, which
        // is why it is sorted again before Qt gets it.
        qt_stops.append({gradient_reverse_ ? 1.0 - at : at, color});
    }
    std::stable_sort(qt_stops.begin(), qt_stops.end(),
                     [](const QGradientStop& a, const QGradientStop& b) { return a.first < b.first; });
    if (gradient_method_ == GradientMethod::radial) {
        // The radius is the length of the drag, with at least 1 so that a drag without length
        // still has a valid circle.
        QRadialGradient radial(p1, std::max(1.0, std::hypot(p2.x() - p1.x(), p2.y() - p1.y())));
        radial.setStops(qt_stops);
        return QBrush(radial);
    }
    QLinearGradient linear(p1, p2);
    linear.setStops(qt_stops);
    return QBrush(linear);
}

// Computes a gradient point by point for the methods Qt has no equivalent for, and wraps the
// samples in a texture brush fitted to the target. An empty target yields a brush that paints
// nothing.
QBrush CanvasWidget::sampled_gradient_preview_brush(GradientMethod method, QPointF p1, QPointF p2,
                                                    const std::vector<GradientStop>& stops, bool reverse,
                                                    bool grayscale, QRectF target, float opacity) {
    if (target.width() <= 0.0 || target.height() <= 0.0) {
        return QBrush();
    }
    // The step grows with the area to keep the number of samples near or below 160000. A target of
    // 1600 by 1000 gives the square root of 10, rounded up to 4, and so 400 by 250 samples; small
    // targets are sampled at every pixel.
    const int step =
        std::max(1, static_cast<int>(std::ceil(std::sqrt(target.width() * target.height() / 160000.0))));
    const int columns = std::max(1, static_cast<int>(std::ceil(target.width() / step)));
    const int rows = std::max(1, static_cast<int>(std::ceil(target.height() / step)));
    QImage samples(columns, rows, QImage::Format_ARGB32);
    const std::vector<GradientStop> normal = normalized_gradient_stops(stops);
    const double vx = p2.x() - p1.x();
    const double vy = p2.y() - p1.y();
    for (int j = 0; j < rows; ++j) {
        auto* line = reinterpret_cast<QRgb*>(samples.scanLine(j));
        // Sampling at the middle of each cell avoids shifting the gradient by half a step towards
        // the top left.
        const double y = target.y() + (j + 0.5) * step;
        for (int i = 0; i < columns; ++i) {
            const double x = target.x() + (i + 0.5) * step;
            const double t = gradient_tool_position(method, x - p1.x(), y - p1.y(), vx, vy);
            const std::uint32_t packed = gradient_color_at(normal, opacity, reverse, t);
            const int a = static_cast<int>(packed >> 24);
            if (grayscale) {
                const int v = gray_of_packed(packed);
                line[i] = qRgba(v, v, v, a);
            } else {
                line[i] = unpacked(packed).rgba();
            }
        }
    }
    QBrush brush(samples);
    // A point is scaled by the step first and moved to the target's corner second, so sample 0, 0
    // lands on the corner and each sample covers step by step pixels. Without this the texture
    // would start at the painter's origin at its own size.
    QTransform transform;
    transform.translate(target.x(), target.y());
    transform.scale(step, step);
    brush.setTransform(transform);
    return brush;
}

void CanvasWidget::draw_gradient_end_dots(QPainter& painter, QPointF p1, QPointF p2) const {
    const std::vector<GradientStop> stops = normalized_gradient_stops(effective_gradient_stops());
    const float opacity = static_cast<float>(gradient_opacity_) / 100.0f;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(230, 235, 242), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const QPoint ends[2] = {p1.toPoint(), p2.toPoint()};
    for (int i = 0; i < 2; ++i) {
        // The loop index doubles as the gradient position: 0 is the colour at the start, 1 the
        // colour at the end, with reversal taken into account.
        painter.setBrush(unpacked(gradient_color_at(stops, opacity, gradient_reverse_, i)));
        // The offsets -4 and +3 are inclusive, which makes each dot 8 pixels wide and high.
        painter.drawEllipse(QRect(ends[i] - QPoint(4, 4), ends[i] + QPoint(3, 3)));
    }
    painter.restore();
}

// Fills the whole canvas; the caller's clip restricts it to the selection. Stretched samples need
// smooth scaling, or a step above 1 would show as blocks.
void CanvasWidget::draw_gray_gradient_preview(QPainter& painter, QPointF p1, QPointF p2, const QRectF& canvas_rect) {
    if (gradient_method_ == GradientMethod::linear || gradient_method_ == GradientMethod::radial) {
        painter.fillRect(canvas_rect, flat_gradient_preview_brush(p1, p2, true));
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.fillRect(canvas_rect,
                     sampled_gradient_preview_brush(gradient_method_, p1, p2, effective_gradient_stops(),
                                                    gradient_reverse_, true, canvas_rect,
                                                    static_cast<float>(gradient_opacity_) / 100.0f));
}

// Fills the area the gradient will cover on the layer and, if asked, draws the end dots. p1 and p2
// are widget points, whereas area is kept in document pixels until the clip is made.
void CanvasWidget::draw_gradient_drag_preview(QPainter& painter, QPoint p1, QPoint p2, bool makes_fill_layer,
                                              bool show_handles) {
    if (document_ == nullptr) {
        return;
    }
    QRect area = document_rect();
    // With transparent pixels locked, the fill can only reach the layer's bounds. This does not
    // concern a new fill layer or a grey target. A missing layer or empty bounds leave area empty,
    // so no fill is drawn.
    if (!makes_fill_layer && !editing_grayscale_target() && active_layer_locks_transparent_pixels()) {
        const Layer* layer = document_->active_layer_id() ? document_->find_layer(*document_->active_layer_id())
                                                          : nullptr;
        const velmor::Rect bounds = layer != nullptr ? layer->bounds() : velmor::Rect{};
        area = bounds.empty() ? QRect() : QRect(bounds.x, bounds.y, bounds.width, bounds.height);
    }
    area = area.intersected(document_rect());
    if (has_selection()) {
        // The bounding rectangle only narrows the area. The selection's true outline is applied
        // afterwards as a clip made of its single rectangles.
        area = area.intersected(selection_region_.boundingRect());
    }
    // A live view preview of the result would already stand in for the fill.
    const bool live_view_shown = gradient_drag_view_preview_shown();
    // The fill is left out only while a drag with handles runs and the live view shows the result;
    // painting it as well would apply the gradient twice. The dots are drawn either way.
    if (!(show_handles && shape_drag_.active && live_view_shown) && !area.isEmpty()) {
        const QRectF clip_rect = widget_rect_for_document_rect(QRectF(area));
        painter.save();
        painter.setClipRect(clip_rect, Qt::IntersectClip);
        if (has_selection()) {
            QRegion clip;
            for (const QRect& part : selection_region_) {
                if (part.intersects(area)) {
                    clip += widget_rect_for_document_rect(QRectF(part)).toAlignedRect();
                }
            }
            painter.setClipRegion(clip, Qt::IntersectClip);
        }
        if (gradient_method_ == GradientMethod::linear || gradient_method_ == GradientMethod::radial) {
            painter.fillRect(clip_rect, flat_gradient_preview_brush(p1, p2, false));
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.fillRect(clip_rect, sampled_gradient_preview_brush(
                                            gradient_method_, p1, p2, effective_gradient_stops(), gradient_reverse_,
                                            false, clip_rect, static_cast<float>(gradient_opacity_) / 100.0f));
        }
        painter.restore();
    }
    if (show_handles) {
        draw_gradient_end_dots(painter, p1, p2);
    }
}

}  // namespace velmor::ui
