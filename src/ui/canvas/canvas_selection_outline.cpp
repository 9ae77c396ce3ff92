// The selection's marching ants: the outline cache for the current view
// (document loops shifted while the selection moves at zoom 1 and above,
// widget-pixel loops within the view below it), the ants recipe and the
// overlay the paint handler draws every frame.

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygon>

#include <algorithm>
#include <cmath>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

// Decides when selection outlines animate, caches their screen paths and strokes them as two-tone
// dashes. advance_selection_ants steps one shared dash phase and asks for a repaint, and the
// overlay strokes with that phase. A revision number ties the caches to the selection: a mismatch
// drops them, while a plain move shifts them without a new trace. Painting shows one source for
// the selection edges (transform, live brush stroke, bridge or cache), then adds lasso trails and
// the dragged marquee shape.
constexpr int kAntsPhaseCount = 8;
// Dash lengths count in pen widths, and ants_pen is one pixel wide, so these are pixels. 4 on and
// 4 off repeat every 8 pixels, 2 and 2 every 4. Both periods divide the 8 phases, so the step from
// 7 back to 0 shows no jump.
constexpr double kMainDash = 4.0;
constexpr double kSmallDash = 2.0;

QPen ants_pen(QColor color) {
    QPen pen(color, 1.0);
    // A cosmetic pen stays one pixel wide under whatever transform the painter carries, including
    // the view rotation.
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::BevelJoin);
    return pen;
}

// Dark and solid under light and dashed; the dash offset is the phase.
void stroke_marching_ants(QPainter& painter, const QPainterPath& path, int phase, double dash) {
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // The dark line has to go first: it shows through the gaps of the light dashes, which keeps
    // the outline readable over light and dark pixels. In the reverse order it would cover the
    // dashes.
    painter.setPen(ants_pen(QColor(18, 20, 24)));
    painter.drawPath(path);
    QPen over = ants_pen(QColor(248, 250, 253));
    over.setDashPattern({dash, dash});
    over.setDashOffset(phase);
    painter.setPen(over);
    painter.drawPath(path);
    painter.restore();
}

// An open polyline (the lasso trails) with dash 4.
void stroke_marching_ants(QPainter& painter, const QPolygon& polyline, int phase) {
    QPainterPath path;
    // addPolygon leaves the subpath open, so no edge runs from the last point back to the first.
    path.addPolygon(QPolygonF(polyline));
    stroke_marching_ants(painter, path, phase, kMainDash);
}

}  // namespace

void CanvasWidget::set_selection_dash_offset_for_testing(int value) {
    // With the timer stopped no tick can move the phase away from the chosen value. The mask
    // brings any int into 0 to 7: 9 becomes 1 and -1 becomes 7.
    selection_ants_timer_.stop();
    selection_dash_offset_ = value & 7;
    update();
}

void CanvasWidget::advance_selection_ants() {
    selection_dash_offset_ = (selection_dash_offset_ + 1) % kAntsPhaseCount;
    // This comes before the visibility test. Without a committed selection that test needs
    // live_valid, so a stroke whose live outline is not valid yet would otherwise get no refresh
    // from this tick.
    if (selection_brush_.in_stroke) {
        schedule_selection_brush_live_outline();
    }
    if (selection_ants_visible()) {
        update();
    }
}

bool CanvasWidget::selection_ants_visible() const {
    // The edges march only where they are drawn; a lasso being drawn marches in quick mask too.
    const bool edges = !quick_mask_.active && selection_edges_drawn() &&
                       (has_selection() || (selection_brush_.in_stroke && selection_brush_.live_valid));
    return edges || magnetic_lasso_active() || polygon_lasso_active() || lasso_.active || marquee_outline_visible();
}

// Marks both caches for a new trace and adopts the current revision, so the next paint does not
// reset them again. The shifts return to zero because new loops come from a region already at its
// moved place; an old shift would move them twice. It is const because the const paint path calls
// it.
void CanvasWidget::reset_selection_outline_caches() const {
    outline_loops_dirty_ = true;
    outline_shift_ = QPoint();
    outline_screen_valid_ = false;
    device_outline_loops_.clear();
    device_outline_valid_ = false;
    device_outline_shift_ = QPoint();
    outline_cache_revision_ = selection_outline_revision_;
}

void CanvasWidget::offset_selection_outline_caches(QPoint delta) const {
    // A shift comes with its own revision step; a change the caches were not
    // told of before it leaves nothing that could be shifted.
    if (outline_cache_revision_ != selection_outline_revision_ &&
        outline_cache_revision_ + 1 != selection_outline_revision_) {
        // With the cache at revision 5, a selection at 6 is the move being reported now and can be
        // shifted. At 7 another change came in between, so the loops may have the wrong form.
        reset_selection_outline_caches();
        return;
    }
    // Shifts add up from where the loops were traced: moves of (3, 0) and (2, 1) give (5, 1). The
    // finished screen paths have the old position built in, so they are marked stale while the
    // loops stay.
    outline_shift_ += delta;
    device_outline_shift_ += delta;
    outline_screen_valid_ = false;
    outline_cache_revision_ = selection_outline_revision_;
}

const QRegion& CanvasWidget::outlined_selection_region() const noexcept {
    return selection_outline_region_.isEmpty() ? selection_region_ : selection_outline_region_;
}

const SelectionOutlineScreenPaths& CanvasWidget::selection_outline_screen_paths() const {
    // The reference points at the cache itself, so a later call after a change of view or
    // selection replaces what it shows.
    ensure_selection_outline_screen_path();
    return outline_screen_paths_;
}

// Brings outline_screen_paths_ up to date by the cheapest way that fits: nothing for an unchanged
// view, a new projection of cached loops, or a full trace. outline_trace_count_ goes up only for
// the last.
void CanvasWidget::ensure_selection_outline_screen_path() const {
    // Must precede the key test, since the key describes the view alone and would still match
    // after the selection changed.
    if (outline_cache_revision_ != selection_outline_revision_) {
        reset_selection_outline_caches();
    }
    const QRect widget_rect(0, 0, width(), height());
    const OutlineScreenKey key{zoom_, pan_, rotation_degrees_, widget_rect};
    // Pans compare as QPointF does: fuzzily, within 1e-12 of 0 and relatively elsewhere.
    if (outline_screen_valid_ && outline_screen_key_.zoom == key.zoom && outline_screen_key_.pan == key.pan &&
        outline_screen_key_.rotation == key.rotation && outline_screen_key_.widget_rect == key.widget_rect) {
        return;
    }
    // The widget grown by 2 pixels on each side: 800 by 600 gives -2 to 802 across and -2 to 602
    // down.
    const QRectF cull(-2.0, -2.0, widget_rect.width() + 4.0, widget_rect.height() + 4.0);
    const QRegion& region = outlined_selection_region();
    if (zoom_ >= 1.0) {
        // These loops are in document coordinates, so zooming and panning at zoom 1 and above
        // reuse them. Only a reset asks for a new trace.
        if (outline_loops_dirty_) {
            outline_loops_ = trace_selection_outlines(region);
            ++outline_trace_count_;
            outline_loops_dirty_ = false;
            outline_shift_ = QPoint();
        }
        // The shift is in document pixels and must be scaled before the pan is added: a shift of 5
        // at zoom 2 with a pan of 30 gives an offset of 40 widget pixels.
        outline_screen_paths_ =
            build_selection_outline_screen_paths(outline_loops_, zoom_, QPointF(outline_shift_) * zoom_ + pan_, cull);
    } else if (device_outline_valid_ && device_outline_zoom_ == zoom_ && device_outline_pan_ == pan_) {
        // The loops are already in widget pixels for this zoom and pan, so the scale is 1 and only
        // the move is added: 8 document pixels at zoom 0.5 are 4 on screen. A resize or rotation
        // can land here too, because only complete loops are kept.
        outline_screen_paths_ =
            build_selection_outline_screen_paths(device_outline_loops_, 1.0, QPointF(device_outline_shift_) * zoom_, cull);
    } else {
        std::vector<OutlineLoop> loops = trace_device_selection_outlines(region, zoom_, pan_, cull);
        ++outline_trace_count_;
        outline_screen_paths_ = build_selection_outline_screen_paths(loops, 1.0, QPointF(), cull);
        const QRect b = region.boundingRect();
        const QRectF on_screen(QPointF(b.topLeft()) * zoom_ + pan_, QSizeF(b.size()) * zoom_);
        // Only loops of a wholly visible selection can be reused for pans of zero and for moves.
        device_outline_valid_ = !region.isEmpty() && cull.contains(on_screen);
        // This moves the loops away, so the screen paths must have been built from them first.
        device_outline_loops_ = device_outline_valid_ ? std::move(loops) : std::vector<OutlineLoop>();
        device_outline_zoom_ = zoom_;
        device_outline_pan_ = pan_;
        device_outline_shift_ = QPoint();
    }
    outline_screen_key_ = key;
    outline_screen_valid_ = true;
}

void CanvasWidget::draw_selection_overlay_upright(QPainter& painter) {
    // The rotated branch reads the document's size, so a missing document has to be ruled out
    // first.
    if (!has_document()) {
        return;
    }
    painter.save();
    const double rotation = rotation_degrees_;
    if (rotation != 0.0) {
        // Overlays are computed unrotated; the painter turns them with the view.
        const QSizeF size(document_->width(), document_->height());
        const CanvasViewTransform upright(zoom_, pan_, 0.0, size);
        const CanvasViewTransform turned(zoom_, pan_, rotation, size);
        // Goes from the unrotated widget frame to the document and from there to the turned
        // widget. The true argument combines this with the painter's present transform instead of
        // replacing it.
        painter.setTransform(upright.to_document() * turned.to_widget(), true);
    }
    begin_upright_overlay();
    draw_selection_overlay(painter);
    end_upright_overlay();
    painter.restore();
}

bool CanvasWidget::marquee_outline_visible() const noexcept {
    return marquee_drag_active_ && (tool_ == CanvasTool::Marquee || tool_ == CanvasTool::EllipticalMarquee) &&
           gesture_selection_operation_ != SelectionMode::New;
}

bool CanvasWidget::transform_selection_source_is_current() const {
    // Comparing cacheKey avoids comparing mask pixels. A mask that was rebuilt with equal pixels
    // can therefore count as changed, and the transform outline is then not drawn.
    return free_transform_.selection_region == selection_region_ &&
           free_transform_.selection_mask_key == selection_mask_.cacheKey();
}

void CanvasWidget::draw_transform_selection_outline(QPainter& painter) const {
    if (free_transform_.selection_outlines.empty() || !transform_selection_source_is_current()) {
        return;
    }
    const QTransform delta = transform_session_delta();
    QPainterPath outline;
    QPainterPath small_outline;
    for (const OutlineLoop& loop : free_transform_.selection_outlines) {
        // A loop with fewer than two points has no edge to draw.
        if (loop.polygon.size() < 2) {
            continue;
        }
        QPolygonF mapped;
        mapped.reserve(loop.polygon.size());
        for (const QPointF& point : loop.polygon) {
            mapped.push_back(widget_position_f(delta.map(point)));
        }
        double perimeter = 0.0;
        for (qsizetype i = 0; i < mapped.size(); ++i) {
            // The modulo adds the closing edge from the last point to the first. Lengths are taken
            // after mapping, so the dash choice follows the size on screen: a square of 1 pixel
            // has perimeter 4 and gets the small dash, one of 2 pixels has 8 and gets the main
            // dash.
            const QPointF edge = mapped[(i + 1) % mapped.size()] - mapped[i];
            perimeter += std::hypot(edge.x(), edge.y());
        }
        (perimeter < 8.0 ? small_outline : outline).addPolygon(mapped);
        (perimeter < 8.0 ? small_outline : outline).closeSubpath();
    }
    if (!outline.isEmpty()) {
        stroke_marching_ants(painter, outline, selection_dash_offset_, kMainDash);
    }
    if (!small_outline.isEmpty()) {
        stroke_marching_ants(painter, small_outline, selection_dash_offset_, kSmallDash);
    }
}

void CanvasWidget::draw_selection_overlay(QPainter& painter) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (free_transform_targets_selection() && selection_edges_drawn()) {
        draw_transform_selection_outline(painter);
    }
    // A transform that floats or moves the selection shows its own outline instead.
    if (!quick_mask_.active && selection_edges_drawn() && !free_transform_floats_selection() &&
        !free_transform_targets_selection()) {
        const auto stroke_paths = [&](const SelectionOutlineScreenPaths& paths) {
            if (!paths.outline.isEmpty()) {
                stroke_marching_ants(painter, paths.outline, selection_dash_offset_, kMainDash);
            }
            if (!paths.small_outline.isEmpty()) {
                stroke_marching_ants(painter, paths.small_outline, selection_dash_offset_, kSmallDash);
            }
        };
        // Live and bridge paths are in the turned view's widget pixels; the painter turns the upright frame.
        const auto upright = [&](const SelectionOutlineScreenPaths& paths) {
            if (rotation_degrees_ == 0.0 || !has_document()) {
                return paths;
            }
            const QSizeF size(document_->width(), document_->height());
            // Leads from the turned widget back to the document and on to the unrotated widget, so
            // the painter's own rotation does not turn these paths a second time.
            const QTransform back = CanvasViewTransform(zoom_, pan_, rotation_degrees_, size).to_widget().inverted() *
                                    CanvasViewTransform(zoom_, pan_, 0.0, size).to_widget();
            return SelectionOutlineScreenPaths{back.map(paths.outline), back.map(paths.small_outline)};
        };
        // A live brush outline wins over the committed selection and is shown even when there is
        // none yet. The bridge comes next, and the cache is brought up to date only when neither
        // exists.
        if (const std::optional<SelectionOutlineScreenPaths> live = selection_brush_live_outline_paths()) {
            stroke_paths(upright(*live));
        } else if (has_selection()) {
            if (const SelectionOutlineScreenPaths* bridge = selection_outline_bridge()) {
                stroke_paths(upright(*bridge));
            } else {
                ensure_selection_outline_screen_path();
                stroke_paths(outline_screen_paths_);
            }
        }
    }
    draw_lasso_trails(painter);
    // A New drag is outlined by the live selection itself; the other modes show the shape being dragged.
    if (marquee_outline_visible()) {
        const QRect rect = marquee_selection_rect(marquee_drag_start_, marquee_drag_current_);
        const QPointF top_left = widget_position_f(QPointF(rect.left(), rect.top()));
        // QRect's right() and bottom() name the last pixel inside, so the outer edge lies one
        // further: left 10 and width 4 give right() 13 and an edge at 14.
        const QPointF bottom_right = widget_position_f(QPointF(rect.right() + 1, rect.bottom() + 1));
        const QRectF on_screen(top_left, bottom_right);
        QPainterPath path;
        if (tool_ == CanvasTool::Marquee) {
            // The radius is capped at half of each side: 10 by 6 with a radius of 8 gives 3, drawn
            // as 6 widget pixels at zoom 2. A side of one pixel gives 0 and falls back to a plain
            // rectangle.
            const int r = std::min({rect.width() / 2, rect.height() / 2, marquee_corner_radius_});
            if (marquee_corner_radius_ > 0 && r > 0) {
                path.addRoundedRect(on_screen, r * zoom_, r * zoom_, Qt::AbsoluteSize);
            } else {
                path.addRect(on_screen);
            }
        } else {
            path.addEllipse(on_screen);
            if (has_document()) {
                QPainterPath canvas;
                canvas.addRect(QRectF(widget_position_f(QPointF(0, 0)),
                                      widget_position_f(QPointF(document_->width(), document_->height()))));
                path = path.intersected(canvas);
            }
        }
        stroke_marching_ants(painter, path, selection_dash_offset_, kMainDash);
    }
    painter.restore();
    // Runs after restore, so it starts from the caller's painter state and not from the settings
    // made here.
    draw_quick_select_stroke_overlay(painter);
}

void CanvasWidget::draw_lasso_trails(QPainter& painter) const {
    QList<QPoint> trail;
    // One trail at most is drawn, with the freehand lasso first, then the polygon and then the
    // magnetic one.
    if (lasso_.active) {
        trail = lasso_.points;
    } else if (polygon_lasso_.active) {
        trail = polygon_lasso_.vertices;
        trail.push_back(polygon_lasso_.rubber_end);
    } else if (magnetic_.active) {
        trail = magnetic_.fixed_path;
        // Starts at 1, so the first live point is left out: 5 fixed and 4 live points make a trail
        // of 8.
        for (qsizetype i = 1; i < magnetic_.live_path.size(); ++i) {
            trail.push_back(magnetic_.live_path[i]);
        }
    }
    // Through pixel centres, as the pointer sees them.
    const auto on_screen_of = [this](QPoint point) {
        return widget_position_f(QPointF(point) + QPointF(0.5, 0.5)).toPoint();
    };
    // A single point has no segment. This is the case for a polygon without vertices, whose trail
    // holds just rubber_end.
    if (trail.size() >= 2) {
        QPolygon on_screen;
        on_screen.reserve(trail.size());
        for (const QPoint& point : trail) {
            on_screen.push_back(on_screen_of(point));
        }
        stroke_marching_ants(painter, on_screen, selection_dash_offset_);
    }
    if (magnetic_.active) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (const QPoint& anchor : magnetic_.anchors) {
            const QPoint centre = on_screen_of(anchor);
            // The dark square covers 3 pixels to each side of the centre and the light one 2,
            // which leaves a dark rim one pixel wide.
            painter.fillRect(QRect(centre - QPoint(3, 3), QSize(7, 7)), QColor(20, 24, 28));
            painter.fillRect(QRect(centre - QPoint(2, 2), QSize(5, 5)), QColor(245, 247, 250));
        }
        painter.restore();
    }
    if (polygon_lasso_.active && !polygon_lasso_.vertices.isEmpty() &&
        polygon_lasso_start_hit(widget_position(polygon_lasso_.rubber_end))) {
        // The pointer would close the polygon here.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setBrush(Qt::NoBrush);
        const QPointF first = widget_position_f(QPointF(polygon_lasso_.vertices.front()) + QPointF(0.5, 0.5));
        // The wide dark ring goes under the narrower light one, so 0.75 pixels of dark remain on
        // each side of it.
        painter.setPen(QPen(QColor(20, 24, 28), 3.0));
        painter.drawEllipse(first, 5.0, 5.0);
        painter.setPen(QPen(QColor(245, 247, 250), 1.5));
        painter.drawEllipse(first, 5.0, 5.0);
        painter.restore();
    }
}

}  // namespace velmor::ui
