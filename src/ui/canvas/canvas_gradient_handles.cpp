// Which gradient the on-canvas handles edit, their model and hit testing,
// hover, cursors, hints and tooltips.

#include <QCursor>
#include <QHelpEvent>
#include <QPainter>
#include <QPolygonF>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/gradient_fill_draft.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Under these tools the handles stay hidden even when they are forced on. A tool missing from the
// list allows them by default, so a new tool that should not show them must be added here.
bool tool_excluded_from_handles(CanvasTool tool) {
    switch (tool) {
    case CanvasTool::Pick:
    case CanvasTool::Hand:
    case CanvasTool::Zoom:
    case CanvasTool::Crop:
    case CanvasTool::Artboard:
    case CanvasTool::PerspectiveCrop:
    case CanvasTool::Ruler:
    case CanvasTool::RotateView:
        return true;
    default:
        return false;
    }
}

// A gradient of the shape burst type gets no handles, neither as a fill nor as a stroke paint.
bool paints_handle_gradient(const VectorFill& paint) {
    return paint.kind == VectorFillKind::gradient && paint.gradient.type != LayerStyleGradientType::shape_burst;
}

// Tells which paints of a layer the handles could edit. Both can be true at once, and
// gradient_handle_target() then makes the choice.
struct GradientQualifies {
    bool fill = false;
    bool stroke = false;
};

// Layers without vector shape content, and shapes made of several parts, qualify for neither
// paint.
GradientQualifies qualifying_gradients(const Layer& layer) {
    const VectorShapeContent* content = layer.vector_shape();
    if (content == nullptr || !content->parts.empty()) {
        return {};
    }
    const VectorStroke& stroke = content->stroke;
    // The fill is judged by its paint alone. The stroke must also be visible: enabled, wider than
    // zero, and on a path that is neither empty nor disabled.
    return {paints_handle_gradient(content->fill),
            stroke.enabled && stroke.width > 0.0 && !content->path.empty() && !content->path_disabled &&
                paints_handle_gradient(stroke.paint)};
}

// The widget pointer for an axis rounded to 0°, 45°, 90° or 135°.
Qt::CursorShape along_line_shape(QPointF direction) {
    // Widget y grows downwards, so it is negated to get the usual counterclockwise angle.
    double degrees = std::atan2(-direction.y(), direction.x()) * 180.0 / 3.14159265358979323846;
    // Folds opposite directions into one axis between 0° and 180°. The direction (-10, 10) has the
    // angle -135°, which becomes 45° and so gives the rising diagonal, just as (10, -10) does.
    degrees = std::fmod(degrees + 180.0, 180.0);
    // The horizontal axis takes two ranges, because angles just below 180° are as flat as those
    // just above 0°.
    if (degrees < 22.5 || degrees >= 157.5) {
        return Qt::SizeHorCursor;
    }
    if (degrees < 67.5) {
        return Qt::SizeBDiagCursor;
    }
    return degrees < 112.5 ? Qt::SizeVerCursor : Qt::SizeFDiagCursor;
}

}  // namespace

void CanvasWidget::set_gradient_fill_edit_callback(GradientFillEditCallback callback) {
    gradient_fill_edit_callback_ = std::move(callback);
}

void CanvasWidget::set_gradient_fill_stop_color_requested_callback(GradientFillStopColorRequestedCallback callback) {
    gradient_fill_stop_color_requested_callback_ = std::move(callback);
}

// These selections and pen sessions are built from several clicks; a handle that took one of the
// clicks would break them.
bool CanvasWidget::gradient_handles_blocked() const {
    return polygon_lasso_active() || magnetic_lasso_active() || pen_session_active();
}

// Looks at the tool and the forced state only. Whether the active layer has a gradient to edit is
// checked in gradient_fill_handle_layer().
bool CanvasWidget::gradient_handles_enabled() const {
    if (tool_ == CanvasTool::Gradient) {
        return true;
    }
    return gradient_handles_under_other_tool();
}

// The Gradient tool is ruled out here because it shows the handles in its own right, whether they
// are forced or not.
bool CanvasWidget::gradient_handles_under_other_tool() const {
    return gradient_handles_forced_ && tool_ != CanvasTool::Gradient && !tool_excluded_from_handles(tool_) &&
           !gradient_handles_blocked();
}

void CanvasWidget::set_gradient_handles_forced(bool forced, GradientHandleTarget target) {
    // Setting the same state again must not disturb a running drag or an open opacity popup.
    if (forced == gradient_handles_forced_ && target == gradient_handles_forced_target_) {
        return;
    }
    // The drag and the popup are ended before the fields change, while the handles still stand for
    // the old target.
    cancel_gradient_fill_handle_drag();
    finish_gradient_opacity_popup(true);
    gradient_handles_forced_ = forced;
    gradient_handles_forced_target_ = target;
    gradient_bounds_cache_.reset();
    // The Gradient tool works on the fill whatever is forced, so its selected stop and hover stay
    // valid. Under another tool they may belong to the old target.
    if (tool_ != CanvasTool::Gradient) {
        gradient_selected_stop_.reset();
        if (gradient_handle_hover_.kind != GradientHandlePartKind::None ||
            gradient_handle_cursor_ != GradientHandleCursor::NoCursor) {
            gradient_handle_hover_ = {};
            apply_gradient_handle_cursor(GradientHandleCursor::NoCursor);
        }
    }
    update();
}

// The Gradient tool edits the fill or nothing. Under other tools the forced target matters only if
// both paints qualify; with one qualifying paint that one is used, even when the other was asked
// for.
std::optional<GradientHandleTarget> CanvasWidget::gradient_handle_target(const Layer& layer) const {
    const GradientQualifies qualifies = qualifying_gradients(layer);
    if (tool_ == CanvasTool::Gradient) {
        return qualifies.fill ? std::optional(GradientHandleTarget::Fill) : std::nullopt;
    }
    if (qualifies.fill && qualifies.stroke) {
        return gradient_handles_forced_target_ == GradientHandleTarget::Stroke ? GradientHandleTarget::Stroke
                                                                                : GradientHandleTarget::Fill;
    }
    if (qualifies.fill) {
        return GradientHandleTarget::Fill;
    }
    if (qualifies.stroke) {
        return GradientHandleTarget::Stroke;
    }
    return std::nullopt;
}

bool CanvasWidget::gradient_handle_stroke_chosen(const Layer& layer) const {
    return gradient_handle_target(layer) == GradientHandleTarget::Stroke;
}

// The common gate for the handles: a result other than null is a vector shape layer in the open
// document, with content as the edit target and with a paint that qualifies. Drawing, hit testing
// and dragging all depend on it.
Layer* CanvasWidget::gradient_fill_handle_layer() const {
    if (document_ == nullptr) {
        return nullptr;
    }
    if (tool_ != CanvasTool::Gradient && !gradient_handles_under_other_tool()) {
        return nullptr;
    }
    // While a mask is being edited the gradient is not the edit target, so its handles are not
    // offered.
    if (quick_mask_active() || edit_target_ != LayerEditTarget::Content) {
        return nullptr;
    }
    const std::optional<std::uint64_t> id = document_->active_layer_id();
    Layer* layer = id ? document_->find_layer(*id) : nullptr;
    if (layer == nullptr || !layer_is_vector_shape(*layer) || !gradient_handle_target(*layer)) {
        return nullptr;
    }
    return layer;
}

// Returns a pointer into the layer's own content, so it must not be kept across an edit of the
// layer; gradient_fill_handles() copies the gradient for that reason.
const LayerStyleGradient* CanvasWidget::gradient_handle_gradient(const Layer& layer) const {
    const VectorShapeContent* content = layer.vector_shape();
    if (content == nullptr) {
        return nullptr;
    }
    if (tool_ != CanvasTool::Gradient) {
        const GradientQualifies qualifies = qualifying_gradients(layer);
        // Picks the stroke in the same cases as gradient_handle_target(). The two must be changed
        // together, or the handles would show one paint and send their edits to the other.
        if (qualifies.stroke && (gradient_handles_forced_target_ == GradientHandleTarget::Stroke || !qualifies.fill)) {
            return &content->stroke.paint.gradient;
        }
    }
    return &content->fill.gradient;
}

Rect CanvasWidget::gradient_fill_handle_bounds(const Layer& layer) const {
    const bool stroke = gradient_handle_stroke_chosen(layer);
    const int width = document_ != nullptr ? document_->width() : 0;
    const int height = document_ != nullptr ? document_->height() : 0;
    // The cached bounds are used only if the layer, both of its revisions, the document size and
    // the choice of fill or stroke all match. Hover, hit testing and painting ask for the bounds
    // often, so something new that affects them must also become part of this key.
    if (gradient_bounds_cache_ && gradient_bounds_cache_->layer_id == layer.id() &&
        gradient_bounds_cache_->render_revision == layer.render_revision() &&
        gradient_bounds_cache_->content_revision == layer.content_revision() &&
        gradient_bounds_cache_->document_width == width && gradient_bounds_cache_->document_height == height &&
        gradient_bounds_cache_->stroke == stroke) {
        return gradient_bounds_cache_->result;
    }
    const Rect document_rect{0, 0, width, height};
    const Rect result = stroke ? gradient_stroke_alignment_bounds(layer, document_rect)
                               : gradient_fill_alignment_bounds(layer, document_rect);
    gradient_bounds_cache_ = GradientBoundsCache{layer.id(),  layer.render_revision(), layer.content_revision(),
                                                 width,       height,                  stroke,
                                                 result};
    return result;
}

std::optional<CanvasWidget::GradientFillHandles> CanvasWidget::gradient_fill_handles() const {
    const Layer* layer = gradient_fill_handle_layer();
    if (layer == nullptr) {
        return std::nullopt;
    }
    const LayerStyleGradient* gradient = gradient_handle_gradient(*layer);
    if (gradient == nullptr) {
        return std::nullopt;
    }
    GradientFillHandles handles;
    handles.layer_id = layer->id();
    // A copy, so a drag that starts from these handles does not change when live edits alter the
    // layer.
    handles.gradient = *gradient;
    handles.bounds = gradient_fill_handle_bounds(*layer);
    // The line depends on the gradient and the bounds, so both have to be filled in first.
    handles.line = gradient_fill_line(handles.gradient, handles.bounds);
    handles.target = gradient_handle_stroke_chosen(*layer) ? GradientHandleTarget::Stroke : GradientHandleTarget::Fill;
    return handles;
}

std::optional<HandleGeometry> CanvasWidget::gradient_fill_handle_geometry() const {
    const std::optional<GradientFillHandles> handles = gradient_fill_handles();
    if (!handles) {
        return std::nullopt;
    }
    // Geometry is mapped to widget coordinates. Drawing and hit testing go through the same
    // mapping, so a handle is hit where it is seen.
    return handle_geometry(*handles, [this](QPointF point) { return widget_position_f(point); });
}

std::optional<QPointF> CanvasWidget::gradient_fill_handle_widget_position(GradientHandlePart part) const {
    const std::optional<HandleGeometry> geometry = gradient_fill_handle_geometry();
    return geometry ? gradient_handle_anchor(*geometry, part) : std::nullopt;
}

CanvasWidget::GradientHandlePart CanvasWidget::gradient_fill_handle_part_at(QPointF widget_point) const {
    const std::optional<GradientFillHandles> handles = gradient_fill_handles();
    if (!handles) {
        return {};
    }
    const HandleGeometry geometry =
        handle_geometry(*handles, [this](QPointF point) { return widget_position_f(point); });
    return gradient_handle_part_at(geometry, handles->gradient.definition.form == GradientForm::noise, widget_point);
}

QString CanvasWidget::gradient_fill_handle_hint(GradientHandlePart part) const {
    const std::optional<GradientFillHandles> handles = gradient_fill_handles();
    // Without handles the hint is built from a default gradient, whereas the tooltip below is then
    // empty.
    return gradient_handle_hint(handles ? handles->gradient : LayerStyleGradient{}, part);
}

QString CanvasWidget::gradient_fill_handle_tooltip(GradientHandlePart part) const {
    const std::optional<GradientFillHandles> handles = gradient_fill_handles();
    return handles ? gradient_handle_tooltip(handles->gradient, part) : QString();
}

bool CanvasWidget::gradient_fill_midpoint_dimmed(GradientHandlePart part) const {
    const std::optional<GradientFillHandles> handles = gradient_fill_handles();
    return handles && gradient_midpoint_dimmed(handles->gradient, part);
}

void CanvasWidget::set_gradient_fill_handle_hover(GradientHandlePart part) {
    // Moves within one handle stop here, so the status text is sent once for each new part and not
    // on each mouse move. Leaving the handles sends no text.
    if (part == gradient_handle_hover_) {
        return;
    }
    gradient_handle_hover_ = part;
    update();
    if (part.kind != GradientHandlePartKind::None && status_callback_) {
        status_callback_(gradient_fill_handle_hint(part));
    }
}

CanvasWidget::GradientHandleCursor CanvasWidget::gradient_handle_cursor_for(GradientHandlePart part) noexcept {
    // The `ui::` prefix is needed: without it the member of the same name would be found and would
    // call itself for ever.
    return ui::gradient_handle_cursor_for(part);
}

// NoCursor hands the pointer back to the tool. The other values are remembered, so that later code
// can tell that the handles set the cursor.
void CanvasWidget::apply_gradient_handle_cursor(GradientHandleCursor cursor) {
    if (cursor == GradientHandleCursor::NoCursor) {
        gradient_handle_cursor_ = GradientHandleCursor::NoCursor;
        update_tool_cursor();
        return;
    }
    gradient_handle_cursor_ = cursor;
    switch (cursor) {
    case GradientHandleCursor::MoveCursor:
        setCursor(Qt::SizeAllCursor);
        break;
    case GradientHandleCursor::AlongLineCursor: {
        // The direction is taken from the line as it appears in the widget. If there is no
        // geometry, a horizontal line is assumed.
        const std::optional<HandleGeometry> geometry = gradient_fill_handle_geometry();
        setCursor(along_line_shape(geometry ? geometry->end - geometry->start : QPointF(1.0, 0.0)));
        break;
    }
    case GradientHandleCursor::LineCursor:
        setCursor(Qt::PointingHandCursor);
        break;
    case GradientHandleCursor::RemoveCursor:
        setCursor(Qt::ForbiddenCursor);
        break;
    case GradientHandleCursor::NoCursor:
        break;
    }
}

bool CanvasWidget::show_gradient_fill_handle_tooltip(QEvent* event) {
    if (event == nullptr || event->type() != QEvent::ToolTip || !gradient_handles_enabled() ||
        gradient_fill_handle_layer() == nullptr) {
        return false;
    }
    // The cast is valid because the event type was checked above: Qt delivers ToolTip events as
    // QHelpEvent.
    const auto* help = static_cast<QHelpEvent*>(event);
    const GradientHandlePart part = gradient_fill_handle_part_at(QPointF(help->pos()));
    if (part.kind == GradientHandlePartKind::None) {
        return false;
    }
    QToolTip::showText(help->globalPos(), gradient_fill_handle_tooltip(part), this);
    return true;
}

// Handles a move with no drag running. True means that the pointer is on a handle and its cursor
// is set; false means that the handles have let go of hover and cursor.
bool CanvasWidget::move_gradient_fill_handle(QPointF position, Qt::KeyboardModifiers modifiers) {
    // Other tools keep their own use of Ctrl, Alt and Meta: press_gradient_fill_handle() refuses
    // such presses, so the hover must not promise a drag.
    const bool other_tool_modifier =
        tool_ != CanvasTool::Gradient &&
        (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != Qt::NoModifier;
    // Read before the hover is cleared below. The cursor is given back only if the handles had
    // shown something, so plain moves elsewhere do not reset it each time.
    const bool had_feedback = gradient_handle_hover_.kind != GradientHandlePartKind::None ||
                              gradient_handle_cursor_ != GradientHandleCursor::NoCursor;
    if (other_tool_modifier || gradient_fill_handle_layer() == nullptr) {
        set_gradient_fill_handle_hover({});
        if (had_feedback) {
            apply_gradient_handle_cursor(GradientHandleCursor::NoCursor);
        }
        return false;
    }
    const GradientHandlePart part = gradient_fill_handle_part_at(position);
    set_gradient_fill_handle_hover(part);
    if (part.kind == GradientHandlePartKind::None) {
        if (had_feedback) {
            apply_gradient_handle_cursor(GradientHandleCursor::NoCursor);
        }
        return false;
    }
    apply_gradient_handle_cursor(gradient_handle_cursor_for(part));
    return true;
}


// The remembered stop is checked again on each call and is never cleared here. It shows while its
// layer and target are the current ones, and can show again when they return.
std::optional<CanvasWidget::GradientHandlePart> CanvasWidget::gradient_fill_selected_stop() const {
    if (!gradient_selected_stop_) {
        return std::nullopt;
    }
    const Layer* layer = gradient_fill_handle_layer();
    if (layer == nullptr || layer->id() != gradient_selected_stop_->layer_id ||
        gradient_handle_target(*layer) != gradient_selected_stop_->target) {
        return std::nullopt;
    }
    const LayerStyleGradient* gradient = gradient_handle_gradient(*layer);
    const std::size_t count = gradient == nullptr                ? 0
                              : gradient_selected_stop_->opacity ? gradient->definition.alpha_stops.size()
                                                                 : gradient->definition.color_stops.size();
    // The gradient may have lost stops since the selection was made, so an old index can point
    // past the end.
    if (gradient_selected_stop_->index < 0 || static_cast<std::size_t>(gradient_selected_stop_->index) >= count) {
        return std::nullopt;
    }
    return GradientHandlePart{
        gradient_selected_stop_->opacity ? GradientHandlePartKind::OpacityStop : GradientHandlePartKind::ColorStop,
        gradient_selected_stop_->index};
}

// Later items cover earlier ones: the line comes first, then midpoints, colour stops, opacity
// stops and the removal cross, with the two ends on top.
void CanvasWidget::draw_gradient_fill_handles(QPainter& painter) const {
    const std::optional<GradientFillHandles> handles = gradient_fill_handles();
    if (!handles) {
        return;
    }
    const HandleGeometry geometry =
        handle_geometry(*handles, [this](QPointF point) { return widget_position_f(point); });
    const ThemePalette& palette = theme();
    const QColor ink = palette.canvas_gradient_handle_ink;
    const QColor fill = palette.canvas_gradient_handle_fill;
    const QColor active_color = palette.canvas_gradient_handle_active;
    const std::optional<GradientHandlePart> selected = gradient_fill_selected_stop();
    const GradientHandlePart hover = gradient_handle_hover_;
    const auto active = [&](GradientHandlePart part) {
        // While a drag runs only the dragged part is highlighted; a stop by its index after re-sorting.
        if (gradient_handle_drag_) {
            const GradientHandlePart dragged = gradient_handle_drag_->part;
            switch (part.kind) {
            // The line and its opacity side are drawn as a single line, so either of them lights
            // it.
            case GradientHandlePartKind::Line:
                return dragged.kind == GradientHandlePartKind::Line ||
                       dragged.kind == GradientHandlePartKind::OpacitySide;
            case GradientHandlePartKind::ColorStop:
            case GradientHandlePartKind::OpacityStop:
                // If stop 1 is dragged past stop 2, current_index becomes 2 and the marker at 2
                // lights up. While the stop is being removed the index is -1, so no stop is
                // highlighted.
                return dragged.kind == part.kind && gradient_handle_drag_->current_index == part.index;
            default:
                return dragged == part;
            }
        }
        if (part.kind == GradientHandlePartKind::Line) {
            return hover.kind == GradientHandlePartKind::Line || hover.kind == GradientHandlePartKind::OpacitySide;
        }
        // A selected stop stays highlighted when the pointer is elsewhere, but only outside a
        // drag.
        return hover == part || (selected && *selected == part);
    };
    const auto marker_pen = [&](bool on, double width_on, double width_off) {
        return QPen(on ? active_color : ink, on ? width_on : width_off, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin);
    };
    const QPointF half_marker(7.0, 7.0);
    const QPointF half_swatch(5.0, 5.0);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);

    painter.setBrush(Qt::NoBrush);
    // A wide dark line with a thin light one on top stays visible over both bright and dark
    // pictures.
    painter.setPen(QPen(ink, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(geometry.start, geometry.end);
    painter.setPen(QPen(active({GradientHandlePartKind::Line, -1}) ? active_color : fill, 1.0, Qt::SolidLine,
                        Qt::FlatCap, Qt::RoundJoin));
    painter.drawLine(geometry.start, geometry.end);

    const auto draw_midpoints = [&](const std::vector<std::optional<QPointF>>& points, GradientHandlePartKind kind) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            // Empty entries are skipped, not removed, because the position in the list is the
            // index of the part.
            if (!points[i]) {
                continue;
            }
            const GradientHandlePart part{kind, static_cast<std::int32_t>(i)};
            const bool on = active(part);
            const QPointF m = *points[i];
            // Only opacity midpoints are ever dimmed, and an active one is shown in full so that
            // it can be followed during a drag.
            painter.setOpacity(!on && kind == GradientHandlePartKind::OpacityMidpoint &&
                                       gradient_midpoint_dimmed(handles->gradient, part)
                                   ? 0.4
                                   : 1.0);
            painter.setPen(marker_pen(on, 2.0, 1.0));
            painter.setBrush(fill);
            painter.drawPolygon(QPolygonF({QPointF(m.x(), m.y() - 4.0), QPointF(m.x() + 4.0, m.y()),
                                           QPointF(m.x(), m.y() + 4.0), QPointF(m.x() - 4.0, m.y())}));
        }
        // Painter opacity stays in force until it is changed, so without this a dimmed last
        // midpoint would also fade the stops drawn next.
        painter.setOpacity(1.0);
    };
    draw_midpoints(geometry.color_midpoints, GradientHandlePartKind::ColorMidpoint);
    draw_midpoints(geometry.opacity_midpoints, GradientHandlePartKind::OpacityMidpoint);

    const std::vector<GradientColorStop>& color_stops = handles->gradient.definition.color_stops;
    // Geometry and gradient should have the same number of stops; taking the smaller one keeps the
    // index valid in both lists.
    for (std::size_t i = 0; i < std::min(geometry.color_stops.size(), color_stops.size()); ++i) {
        const QPointF p = geometry.color_stops[i];
        painter.setPen(QPen(ink, 1.0, Qt::SolidLine, Qt::SquareCap));
        // The stem ends 6 pixels from the marker's centre for a normal of length 1, so the box
        // drawn over it, 7 pixels to each side, hides the joint.
        painter.drawLine(p - 16.0 * geometry.normal, p - 6.0 * geometry.normal);
        painter.setPen(marker_pen(active({GradientHandlePartKind::ColorStop, static_cast<std::int32_t>(i)}), 2.0, 1.0));
        painter.setBrush(fill);
        painter.drawRect(QRectF(p - half_marker, QSizeF(14.0, 14.0)));
        const RgbColor color = color_stops[i].color;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(color.r, color.g, color.b));
        painter.drawRect(QRectF(p - half_swatch, QSizeF(10.0, 10.0)));
    }

    const std::vector<GradientAlphaStop>& alpha_stops = handles->gradient.definition.alpha_stops;
    for (std::size_t i = 0; i < std::min(geometry.opacity_stops.size(), alpha_stops.size()); ++i) {
        const QPointF p = geometry.opacity_stops[i];
        painter.setPen(QPen(ink, 1.0, Qt::SolidLine, Qt::SquareCap));
        // The stem runs along the normal the opposite way from a colour stop's stem, which puts
        // the two kinds on opposite sides of the line.
        painter.drawLine(p + 16.0 * geometry.normal, p + 6.0 * geometry.normal);
        painter.setPen(
            marker_pen(active({GradientHandlePartKind::OpacityStop, static_cast<std::int32_t>(i)}), 2.0, 1.0));
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(p - half_marker, QSizeF(14.0, 14.0)));
        // Opaque stops show black, transparent ones white.
        const double opacity = std::isfinite(alpha_stops[i].opacity)
                                   ? std::clamp(static_cast<double>(alpha_stops[i].opacity), 0.0, 1.0)
                                   : 0.0;
        // An opacity of 0.25 gives 255 - 64 = 191, a light grey. A value that is not finite was
        // turned into 0 above and shows white.
        const int level = 255 - static_cast<int>(std::lround(opacity * 255.0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(level, level, level));
        painter.drawEllipse(QRectF(p - half_swatch, QSizeF(10.0, 10.0)));
    }

    // The removed stop is no longer in the gradient and has no marker, so a cross at the pointer
    // stands for it until the button is released.
    if (gradient_handle_drag_ && gradient_handle_drag_->removing) {
        const QPointF q = gradient_handle_drag_->last_widget_pos;
        painter.setBrush(Qt::NoBrush);
        // The wide stroke is drawn first, so that it shows as an outline around the thin one.
        for (const auto& [color, width] : {std::pair{ink, 3.0}, std::pair{active_color, 1.5}}) {
            painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawLine(q - QPointF(6.0, 6.0), q + QPointF(6.0, 6.0));
            painter.drawLine(QPointF(q.x() - 6.0, q.y() + 6.0), QPointF(q.x() + 6.0, q.y() - 6.0));
        }
    }

    const auto draw_end = [&](QPointF point, GradientHandlePartKind kind) {
        // Ends have no index. The -1 has to equal what hit testing returns, because highlighting
        // compares whole parts.
        const bool on = active({kind, -1});
        painter.setPen(marker_pen(on, 2.5, 1.5));
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(point - QPointF(6.0, 6.0), QSizeF(12.0, 12.0)));
        // The dot in the middle tells the end of the gradient from its start.
        if (kind == GradientHandlePartKind::EndPoint) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(on ? active_color : ink);
            painter.drawEllipse(QRectF(point - QPointF(1.75, 1.75), QSizeF(3.5, 3.5)));
        }
    };
    // Drawn last, so that the line, the midpoints and the stops cannot cover the two ends.
    draw_end(geometry.start, GradientHandlePartKind::StartPoint);
    draw_end(geometry.end, GradientHandlePartKind::EndPoint);
    painter.restore();
}

}  // namespace velmor::ui
