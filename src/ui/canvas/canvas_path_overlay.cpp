// The path edit overlay: the target path with its anchors and handles, the
// other displayed paths, further selected shape layers, the weld ring and
// the point marquee, all in widget pixels at every zoom.

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <initializer_list>

#include "core/model/document.h"
#include "core/model/document_path.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_path_paint.h"
#include "ui/canvas/canvas_path_tools.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/view_options.h"

namespace velmor::ui {

namespace {

using enum CanvasTool;

// A document point through the layer's preview transform, then onto the widget.
struct OverlayMapping {
    // Held by reference, so the screen mapping must outlive every OverlayMapping built on it. In
    // the overlay code it is a local of the drawing method.
    const PathScreenMapping& screen;
    QTransform transform;

    [[nodiscard]] QPointF operator()(double x, double y) const {
        if (transform.isIdentity()) {
            return screen.to_screen(x, y);
        }
        const QPointF p = transform.map(QPointF(x, y));
        return screen.to_screen(p.x(), p.y());
    }
};

// One cubic per segment; subpaths are not explicitly closed.
[[nodiscard]] QPainterPath widget_path(const VectorPath& path, const OverlayMapping& map) {
    // All control points are mapped before the curve is built, so the outline is in widget pixels
    // and the pen width does not grow with the zoom.
    QPainterPath out;
    for (const PathSubpath& subpath : path.subpaths) {
        const auto& anchors = subpath.anchors;
        if (anchors.empty()) {
            continue;
        }
        const std::size_t n = anchors.size();
        out.moveTo(map(anchors.front().x, anchors.front().y));
        // A closed subpath has one segment more, from the last anchor back to the first through
        // the modulo. Four anchors give four segments closed and three open; a single open anchor
        // gives none and leaves only the moveTo.
        const std::size_t segments = subpath.closed ? n : n - 1;
        for (std::size_t i = 0; i < segments; ++i) {
            const PathAnchor& a = anchors[i];
            const PathAnchor& b = anchors[(i + 1) % n];
            out.cubicTo(map(a.out_x, a.out_y), map(b.in_x, b.in_y), map(b.x, b.y));
        }
    }
    return out;
}

[[nodiscard]] bool has_subpath(const VectorPath* path) { return path != nullptr && !path->subpaths.empty(); }

// The subpath index is tested before it is used to look up the anchors. The overlay needs this
// check because a stored point may refer to an anchor that is gone.
[[nodiscard]] bool valid_point(const VectorPath& path, const PathPoint& point) {
    const auto [s, a] = point;
    return s >= 0 && s < static_cast<int>(path.subpaths.size()) && a >= 0 &&
           a < static_cast<int>(path.subpaths[static_cast<std::size_t>(s)].anchors.size());
}

}  // namespace

// The offset a layer is shown with while it is being moved or transformed, before its path data
// has changed. A move with a non-zero offset takes precedence over a free transform; a layer in
// neither gets the identity.
QTransform CanvasWidget::layer_preview_transform(std::uint64_t layer_id) const {
    if (move_drag_active_ && move_offset_ != QPoint() &&
        std::ranges::any_of(moving_layers_, [layer_id](const MovingLayer& m) { return m.id == layer_id; })) {
        return QTransform::fromTranslate(move_offset_.x(), move_offset_.y());
    }
    if (free_transform_.active &&
        std::ranges::any_of(free_transform_.targets,
                            [layer_id](const TransformTarget& t) { return t.layer_id == layer_id; })) {
        return free_transform_preview_delta();
    }
    return {};
}

void CanvasWidget::draw_path_edit_overlay(QPainter& painter) {
    // An active path transform draws its own overlay in place of everything below.
    if (path_transform_.active) {
        draw_path_transform_overlay(painter);
        return;
    }
    if (!target_path_visible_ || !extra_shown(ViewExtra::TargetPath)) {
        return;
    }
    const auto among = [this](std::initializer_list<CanvasTool> tools) {
        // This looks at tool_ itself, while other tests below go through path_edit_tool(), so the
        // two must not be swapped without checking both.
        return std::ranges::find(tools, tool_) != tools.end();
    };
    const PathScreenMapping screen = path_screen_mapping();
    const bool drawing_pen_path = pen_session_active_;
    const bool backgrounds_shown = among({PathSelect, DirectSelect, Line, Rect, Ellipse, Polygon, CustomShape, Pen,
                                          AddAnchor, DeleteAnchor, ConvertPoint}) ||
                                   (tool_ == Move && move_tool_path_select_);
    if (backgrounds_shown && !drawing_pen_path) {
        // Drawn before the target, so the target's outline lies on top where they cross. These
        // paths get no preview transform.
        for (const DocumentPath* path : background_document_paths()) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing, true);
            draw_path_outline(painter, widget_path(path->path(), {screen, {}}), kPathBlue, Qt::SolidLine);
            painter.restore();
        }
    }
    const VectorPath* target = path_edit_target_path();
    // While a pen session is active neither the background paths nor the target are drawn from
    // here.
    if (!target_path_outline_tool_allows() || drawing_pen_path || !has_subpath(target)) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QTransform target_transform;
    // The preview offset must come from the layer that owns the path. A mask uses the mask's
    // layer; a shape path counts only if the target pointer is that layer's own path. Otherwise
    // the identity stays, so a document path does not follow a layer that is being dragged.
    if (edit_target_ == LayerEditTarget::VectorMask && vector_mask_target_layer() != nullptr) {
        target_transform = layer_preview_transform(vector_mask_target_layer()->id());
    } else if (const Layer* layer = path_edit_target_layer();
               !active_document_path_ && layer != nullptr && layer->vector_shape() != nullptr &&
               &layer->vector_shape()->path == target) {
        target_transform = layer_preview_transform(layer->id());
    }
    const OverlayMapping target_map{screen, target_transform};
    draw_path_outline(painter, widget_path(*target, target_map), kPathBlue, Qt::SolidLine);

    if (path_edit_tool_active()) {
        // Path Select shows only the selected anchors; every other tool all of them.
        const bool selected_only = path_edit_tool() == PathSelect;
        // Shared by the target and the other layers. A null selection means no anchor is selected:
        // Path Select then draws none, the other tools draw all of them as unselected.
        const auto draw_anchors = [&](const VectorPath& path, const PathPointSet* selected, const OverlayMapping& map) {
            for (std::size_t s = 0; s < path.subpaths.size(); ++s) {
                const auto& anchors = path.subpaths[s].anchors;
                for (std::size_t a = 0; a < anchors.size(); ++a) {
                    const bool on = selected != nullptr &&
                                    selected->contains(PathPoint(static_cast<int>(s), static_cast<int>(a)));
                    if (!selected_only || on) {
                        draw_anchor_glyph(painter, map(anchors[a].x, anchors[a].y), on, kPathBlue);
                    }
                }
            }
        };
        if (document_ != nullptr) {
            for (const std::uint64_t id : panel_selected_layer_ids_) {
                const Layer* layer = document_->find_layer(id);
                const VectorShapeContent* content = layer != nullptr ? layer->vector_shape() : nullptr;
                // Skips layers without a shape, empty paths and the target itself, which would
                // otherwise be outlined twice.
                if (content == nullptr || content->path.subpaths.empty() || &content->path == target) {
                    continue;
                }
                // Each layer gets its own transform, so a shape that takes part in a move follows
                // it while the others stay.
                const OverlayMapping map{screen, layer_preview_transform(id)};
                draw_path_outline(painter, widget_path(content->path, map), kPathBlue, Qt::SolidLine);
                // A layer selected in the panel need not have selected points; it then passes
                // null.
                const auto listed = extra_path_point_selections_.find(id);
                draw_anchors(content->path, listed != extra_path_point_selections_.end() ? &listed->second : nullptr,
                             map);
            }
        }
        // Handles are shown for selected anchors of the target only, not for those on other
        // layers.
        const bool handles = path_edit_tool() == DirectSelect || among({Pen, AddAnchor, DeleteAnchor, ConvertPoint});
        if (handles) {
            for (const PathPoint& point : selected_path_points_) {
                if (!valid_point(*target, point)) {
                    continue;
                }
                const PathAnchor& anchor = target->subpaths[static_cast<std::size_t>(point.first)]
                                               .anchors[static_cast<std::size_t>(point.second)];
                const QPointF at = target_map(anchor.x, anchor.y);
                const QPointF in = target_map(anchor.in_x, anchor.in_y);
                const QPointF out = target_map(anchor.out_x, anchor.out_y);
                draw_handle_line(painter, in, at, kPathBlue);
                draw_handle_line(painter, at, out, kPathBlue);
                draw_knob_glyph(painter, in, kPathBlue);
                draw_knob_glyph(painter, out, kPathBlue);
            }
        }
        // Anchors come after the handles, so their glyphs stay visible where a handle line or knob
        // covers the same spot.
        draw_anchors(*target, &selected_path_points_, target_map);
    }
    // The candidate is an index into the path, so it is checked again before use in case the path
    // changed since the drag step set it.
    if (path_drag_kind_ == 1 && path_weld_candidate_ && valid_point(*target, *path_weld_candidate_)) {
        const PathAnchor& anchor = target->subpaths[static_cast<std::size_t>(path_weld_candidate_->first)]
                                       .anchors[static_cast<std::size_t>(path_weld_candidate_->second)];
        const QPointF at = target_map(anchor.x, anchor.y);
        painter.setBrush(Qt::NoBrush);
        // A wide translucent dark ring goes under a thin blue one of the same radius, which keeps
        // the mark readable on light and dark images. Both are sized in widget pixels.
        painter.setPen(QPen(QColor(0, 0, 0, 120), 3.5));
        painter.drawEllipse(at, 9.0, 9.0);
        painter.setPen(QPen(kPathBlue, 1.6));
        painter.drawEllipse(at, 9.0, 9.0);
        // A second, larger ring appears only if the weld plan has a kind other than 0, which sets
        // such a drop apart from merely landing on the anchor. It reuses the blue pen set above.
        if (plan_path_weld(*target).kind != 0) {
            painter.drawEllipse(at, 13.0, 13.0);
        }
    }
    draw_path_marquee(painter);
    painter.restore();
}

}  // namespace velmor::ui
