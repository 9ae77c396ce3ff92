/*
 * Lets the user lay perspective planes over an image, clone and paint within them, and drop pasted
 * or lifted pixels onto them. Mouse events are converted to document points and sent by tool to a
 * press method; the drag fields, the floating image or canvas.stroke then decide where later moves
 * go until release. After a plane edit planes_changed has to run before points are mapped again,
 * because it rebuilds the camera and the geometry that hit tests, strokes and painting read. Plane
 * edits, strokes and committed images become history entries, and changed() informs the owner
 * while paintEvent redraws from the same state.
 */
#include "ui/perspective/perspective_planes_view.h"

#include <QCoreApplication>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/perspective/connected_planes.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Oldest entries are dropped beyond this count.
constexpr std::size_t kHistoryLimit = 60;
// The reach and distance values are widget pixels: hit tests and drawing both happen after
// to_widget, so handles keep their size at every zoom.
constexpr double kCornerReach = 9.0;
constexpr double kTabReach = 10.0;
constexpr double kTabDistance = 20.0;
constexpr double kTurnHandleDistance = 28.0;

[[nodiscard]] double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

[[nodiscard]] QPointF average(const std::array<QPointF, 4>& p) {
    return (p[0] + p[1] + p[2] + p[3]) / 4.0;
}

// The edge tab's centre: out from the edge midpoint along the normal that
// points away from the plane.
[[nodiscard]] QPointF tab_centre(const std::array<QPointF, 4>& c, int edge) {
    const QPointF a = c[static_cast<std::size_t>(edge)];
    const QPointF b = c[static_cast<std::size_t>((edge + 1) % 4)];
    const QPointF mid = (a + b) / 2.0;
    const double len = distance(a, b);
    // An edge whose ends coincide has no normal; returning the midpoint avoids dividing by zero.
    if (len == 0.0) {
        return mid;
    }
    QPointF normal(-(b.y() - a.y()) / len, (b.x() - a.x()) / len);
    const QPointF centre = average(c);
    // A positive dot product means the normal points towards the plane's centre, so it is flipped.
    // For an edge from (0, 0) to (100, 0) with the centre at (50, 50), the normal (0, 1) becomes
    // (0, -1) and the tab sits at (50, -20).
    if ((centre.x() - mid.x()) * normal.x() + (centre.y() - mid.y()) * normal.y() > 0.0) {
        normal = -normal;
    }
    return mid + normal * kTabDistance;
}

// The translucent black stroke goes down first and is 2 wider, leaving a dark rim of 1 on each
// side so that the line shows on light pixels too.
void draw_pair(QPainter& painter, const QPainterPath& path, const QColor& colour, double width) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, 150), width + 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
}

[[nodiscard]] QPen handle_pen() { return QPen(QColor(0, 0, 0, 200), 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin); }

// Wraps the pixels without copying them, so the buffer must outlive the image and stay unchanged
// while it is drawn. The row stride assumes four bytes per pixel without padding.
[[nodiscard]] QImage image_over(const PixelBuffer& pixels) {
    return QImage(pixels.const_bytes().data(), pixels.width(), pixels.height(), pixels.width() * 4,
                  QImage::Format_RGBA8888);
}

}  // namespace

// Decides whether an edit deserves an undo step. Order matters, since planes are compared by
// position in the list.
bool same_planes(const std::vector<PerspectivePlane>& a, const std::vector<PerspectivePlane>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const PerspectivePlane& p = a[i];
        const PerspectivePlane& q = b[i];
        if (p.id != q.id || p.corners != q.corners || p.grid != q.grid || p.connected != q.connected) {
            return false;
        }
        // Parent, edge, angle and depth are compared only for connected planes; on a detached
        // plane leftovers in these fields do not count as a difference.
        if (p.connected && (p.parent != q.parent || p.edge != q.edge || p.angle != q.angle || p.depth != q.depth)) {
            return false;
        }
    }
    return true;
}

PerspectivePlanesView::PerspectivePlanesView(QWidget* parent, const PixelBuffer& layer_pixels, Rect layer_bounds,
                                             int document_width, int document_height)
    : QWidget(parent), canvas(layer_pixels, layer_bounds, document_width, document_height) {
    setObjectName(QStringLiteral("perspectivePlanesView"));
    // Without tracking, moves arrive only while a button is held, and the corner preview and brush
    // ring could not follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(560, 400);
}

// The callback is optional and runs inside the calling method, so it sees the view's state exactly
// as it stands at that moment.
void PerspectivePlanesView::changed() {
    if (on_changed) {
        on_changed();
    }
}

// The pointer refers to an element of `planes`; adding or erasing a plane invalidates it.
const PerspectivePlane* PerspectivePlanesView::plane_with_id(int id) const {
    const auto it = std::find_if(planes.begin(), planes.end(), [id](const PerspectivePlane& p) { return p.id == id; });
    return it == planes.end() ? nullptr : &*it;
}

// Gives null both for an unknown id and for a plane whose corners yield no geometry, so callers
// need only one test. The pointer dies with the next planes_changed, which clears the map.
const PlaneGeometry* PerspectivePlanesView::geometry_of(int id) const {
    const auto it = geometry.find(id);
    return it == geometry.end() || !it->second ? nullptr : &*it->second;
}

// Tries the selected plane first, then the others from the last added to the first, which matches
// what is painted on top. The selected plane therefore wins where planes overlap, even when it
// lies underneath.
std::optional<int> PerspectivePlanesView::plane_at(PlanePoint q) const {
    std::vector<int> candidates;
    if (plane_with_id(selected_plane_id) != nullptr) {
        candidates.push_back(selected_plane_id);
    }
    for (auto it = planes.rbegin(); it != planes.rend(); ++it) {
        candidates.push_back(it->id);
    }
    for (const int id : candidates) {
        const PlaneGeometry* g = geometry_of(id);
        if (g == nullptr) {
            // Planes without geometry cannot be hit.
            continue;
        }
        if (const std::optional<PlanePoint> p = g->image_to_plane.map(q); p && g->contains(*p, 0.0)) {
            return id;
        }
    }
    return std::nullopt;
}

// Order matters: the camera is derived from the planes, connected planes are then updated with
// that camera, and only then is the geometry computed from the final corners. Run this after each
// change to `planes`, or lookups answer for the old shapes.
void PerspectivePlanesView::planes_changed() {
    camera = perspective_camera_for(planes, canvas.width(), canvas.height());
    update_connected_planes(planes, camera);
    geometry.clear();
    for (const PerspectivePlane& plane : planes) {
        geometry[plane.id] = plane_geometry(plane.corners, camera);
    }
    // A floating image whose plane is gone or no longer usable becomes unplaced again instead of
    // pointing at a dead id.
    if (floating && floating->on_plane && geometry_of(floating->plane_id) == nullptr) {
        floating->on_plane = false;
    }
    update();
}

// Expects `planes` to hold the new state already and `before` the state to return to. Listeners
// are told even when nothing differs, but history is left alone in that case.
void PerspectivePlanesView::record_planes(std::vector<PerspectivePlane> before, int merge_key) {
    planes_changed();
    if (!same_planes(planes, before)) {
        // A nonzero key folds a run of related edits into one step: planes_before stays that of
        // the first edit and only planes_after moves on. Folding is refused while redo entries
        // exist, because it bypasses push_history and would leave them describing a state that no
        // longer follows.
        if (merge_key != 0 && !history.empty() && history.back().merge_key == merge_key && redo_entries.empty()) {
            history.back().planes_after = planes;
        } else {
            HistoryEntry entry;
            entry.planes_before = std::move(before);
            entry.planes_after = planes;
            entry.merge_key = merge_key;
            push_history(std::move(entry));
        }
    }
    changed();
}

void PerspectivePlanesView::discard_pending_corners() {
    pending_corners.clear();
    create_problem = 0;
}

// Takes back the most recent unfinished thing first: a pending corner, then the floating image,
// and only then a finished plane.
void PerspectivePlanesView::remove_last() {
    if (!pending_corners.empty()) {
        pending_corners.pop_back();
        create_problem = 0;
        update();
        changed();
        return;
    }
    if (floating) {
        drop_floating();
        return;
    }
    delete_selected_plane();
}

void PerspectivePlanesView::delete_selected_plane() {
    const auto it = std::find_if(planes.begin(), planes.end(),
                                 [this](const PerspectivePlane& p) { return p.id == selected_plane_id; });
    if (it == planes.end()) {
        return;
    }
    // The copy is needed because the erase and the update of connected planes both change the list
    // before record_planes is called.
    std::vector<PerspectivePlane> before = planes;
    planes.erase(it);
    // Selection falls to the last plane in the list, or to 0 when none is left.
    selected_plane_id = planes.empty() ? 0 : planes.back().id;
    // Runs here as well as in record_planes, because the clone source test below needs fresh
    // geometry to notice that its plane has gone.
    planes_changed();
    if (clone_source_set && geometry_of(clone_source_plane_id) == nullptr) {
        clone_source_set = false;
        clone_offset_set = false;
    }
    record_planes(std::move(before), 0);
}

void PerspectivePlanesView::update_create_problem() {
    create_problem = 0;
    // Only the fourth corner can be checked ahead of the click, with the pointer standing in for
    // it. In all other situations the problem is reset to 0.
    if (pending_corners.size() == 3 && hover_inside) {
        const PlanePoint q = to_image(hover_pos);
        create_problem = check_plane_quad({pending_corners[0], pending_corners[1], pending_corners[2], q});
    }
}

void PerspectivePlanesView::zoom_by(double factor, QPointF anchor) {
    const double next = std::clamp(zoom * factor, 0.01, 32.0);
    // Keeps the document point under the anchor in place. With pan 0, zoom 1, anchor 100 and
    // factor 2, pan becomes -100, and document point 100 still lands on 100. Because the clamped
    // zoom is used, pan does not drift once a limit is reached.
    pan = anchor - next * (anchor - pan) / zoom;
    zoom = next;
    // A zoom or pan by the user ends automatic refitting on resize.
    fit_pending = false;
    update();
    changed();
}

void PerspectivePlanesView::fit_view() {
    const double w = std::max(canvas.width(), 1);
    const double h = std::max(canvas.height(), 1);
    // Leaves 24 pixels free on each side of the tighter direction. A 648 by 448 widget with a 1200
    // by 400 document gets min(0.5, 1) = 0.5, and pan becomes (24, 124).
    const double z = std::clamp(std::min((width() - 48) / w, (height() - 48) / h), 0.01, 32.0);
    zoom = z;
    pan = QPointF((width() - z * canvas.width()) / 2.0, (height() - z * canvas.height()) / 2.0);
    // Stays set after fitting, so resizeEvent fits again until the user pans or zooms.
    fit_pending = true;
    update();
    changed();
}

void PerspectivePlanesView::updateCursor() {
    switch (tool) {
        case PerspectiveTool::zoom:
            setCursor(Qt::PointingHandCursor);
            break;
        case PerspectiveTool::hand:
            setCursor(Qt::OpenHandCursor);
            break;
        default:
            setCursor(Qt::CrossCursor);
            break;
    }
}

void PerspectivePlanesView::set_tool(PerspectiveTool next) {
    // Ends a running stroke under the old tool, so it gets its history entry before the tool
    // changes.
    finish_stroke();
    if (next != PerspectiveTool::create_plane) {
        discard_pending_corners();
    }
    tool = next;
    updateCursor();
    update();
    changed();
}

// Does nothing without a stroke, so undo, redo, tool changes and pasting call it unconditionally.
void PerspectivePlanesView::finish_stroke() {
    if (!canvas.stroke) {
        return;
    }
    PerspectiveCanvas::Change change = canvas.end_stroke();
    // A stroke that touched no tiles leaves no undo step. The planes are stored on both sides
    // because undo and redo assign them for each entry.
    if (!change.tiles.empty()) {
        HistoryEntry entry;
        entry.planes_before = planes;
        entry.planes_after = planes;
        entry.change = std::move(change);
        push_history(std::move(entry));
    }
    update();
    changed();
}

void PerspectivePlanesView::press_create(PlanePoint q) {
    if (pending_corners.size() < 3) {
        pending_corners.push_back(q);
        update();
        changed();
        return;
    }
    const PlaneQuad quad{pending_corners[0], pending_corners[1], pending_corners[2], q};
    create_problem = check_plane_quad(quad);
    // A rejected fourth corner is not stored; the first three stay, so the user can click another
    // spot.
    if (create_problem != 0) {
        changed();
        return;
    }
    std::vector<PerspectivePlane> before = planes;
    PerspectivePlane plane;
    plane.id = next_plane_id++;
    // The corners keep the order in which they were clicked, and that order numbers the edges:
    // edge i runs from corner i to corner i + 1, with edge 3 closing back to corner 0.
    plane.corners = quad;
    planes.push_back(plane);
    selected_plane_id = plane.id;
    pending_corners.clear();
    record_planes(std::move(before), 0);
    tool = PerspectiveTool::edit_plane;
    updateCursor();
    // record_planes already notified, but with the old tool still active; this second call lets
    // the owner see the switch to editing.
    changed();
}

void PerspectivePlanesView::press_edit(QPointF w, PlanePoint q) {
    // The full list is kept so that release can compare with it and store it as the undo state.
    // Drags other than depth also work from these original corners rather than adding up mouse
    // steps.
    const auto start_drag = [&](PlaneDragKind kind, int plane_id, int index) {
        drag_kind = kind;
        drag_plane_id = plane_id;
        drag_index = index;
        drag_start = q;
        drag_before = planes;
    };
    // The selected plane's handles are tested before plane bodies, since tabs lie outside the
    // plane and corners may overlap another one. Corners go first, then the depth handle, then
    // edges and tabs.
    if (const PerspectivePlane* s = plane_with_id(selected_plane_id)) {
        std::array<QPointF, 4> c{};
        for (std::size_t i = 0; i < 4; ++i) {
            c[i] = to_widget(s->corners[i]);
        }
        for (int i = 0; i < 4; ++i) {
            if (distance(c[static_cast<std::size_t>(i)], w) <= kCornerReach) {
                start_drag(PlaneDragKind::corner, s->id, i);
                return;
            }
        }
        // The depth handle sits on the midpoint of edge 2, so it must be tested before the edge
        // loop or that edge's own handle would take the press.
        if (s->connected && distance((c[2] + c[3]) / 2.0, w) <= kCornerReach) {
            start_drag(PlaneDragKind::depth, s->id, 0);
            return;
        }
        const bool usable = geometry_of(s->id) != nullptr;
        for (int i = 0; i < 4; ++i) {
            const QPointF mid = (c[static_cast<std::size_t>(i)] + c[static_cast<std::size_t>((i + 1) % 4)]) / 2.0;
            if (distance(mid, w) <= kCornerReach) {
                start_drag(PlaneDragKind::edge, s->id, i);
                return;
            }
            if (usable && distance(tab_centre(c, i), w) <= kTabReach) {
                // Copied because `s` points into `planes`, which pull_out appends to; growing the
                // list may move its elements.
                const PerspectivePlane parent = *s;
                pull_out(parent, i, q);
                return;
            }
        }
    }
    // Pressing a plane's body selects it and starts a move. If nothing has changed by release,
    // same_planes keeps the click out of history.
    if (const std::optional<int> hit = plane_at(q)) {
        selected_plane_id = *hit;
        start_drag(PlaneDragKind::move, *hit, 0);
    }
    update();
    changed();
}

void PerspectivePlanesView::pull_out(const PerspectivePlane& parent, int edge, PlanePoint q) {
    // Taken before the new plane is added, so creation and the drag that follows are undone in one
    // step.
    drag_before = planes;
    drag_kind = PlaneDragKind::pull_out;
    drag_index = edge;
    drag_start = q;
    PerspectivePlane plane;
    plane.id = next_plane_id++;
    plane.parent = parent.id;
    plane.edge = edge;
    plane.angle = 90.0;
    plane.connected = true;
    plane.grid = 0.0;
    // Starts at the depth under the pointer, or at 0.05 when none can be computed or it is
    // smaller, so the new plane does not begin flat.
    plane.depth = std::max(connected_plane_depth_at(parent.corners, edge, 90.0, camera, q).value_or(0.05), 0.05);
    const std::optional<PlaneQuad> quad = connected_plane_quad(parent.corners, edge, 90.0, plane.depth, camera);
    // Without a valid quad the drag state is reset and no plane is added. The id is already spent,
    // which only leaves a gap in the numbering.
    if (!quad) {
        drag_kind = PlaneDragKind::none;
        drag_index = 0;
        drag_start = {};
        drag_before.clear();
        return;
    }
    plane.corners = *quad;
    planes.push_back(plane);
    drag_plane_id = plane.id;
    selected_plane_id = plane.id;
    planes_changed();
    changed();
}

void PerspectivePlanesView::drag_to(PlanePoint q) {
    const auto p = std::find_if(planes.begin(), planes.end(),
                                [this](const PerspectivePlane& x) { return x.id == drag_plane_id; });
    if (p == planes.end()) {
        return;
    }
    const auto b = std::find_if(drag_before.begin(), drag_before.end(),
                                [this](const PerspectivePlane& x) { return x.id == drag_plane_id; });
    // Measured from the press point and applied to the corners as they were at the press, so
    // rounding does not build up over many moves.
    const PlanePoint d{q.x - drag_start.x, q.y - drag_start.y};
    switch (drag_kind) {
        case PlaneDragKind::corner:
        case PlaneDragKind::edge:
        case PlaneDragKind::move: {
            if (b == drag_before.end()) {
                return;
            }
            PlaneQuad corners = b->corners;
            const auto shift = [&](std::size_t i) { corners[i] = {corners[i].x + d.x, corners[i].y + d.y}; };
            if (drag_kind == PlaneDragKind::corner) {
                // A corner jumps to the pointer itself, while edge and move drags shift by the
                // distance dragged.
                corners[static_cast<std::size_t>(drag_index)] = q;
            } else if (drag_kind == PlaneDragKind::edge) {
                shift(static_cast<std::size_t>(drag_index));
                shift(static_cast<std::size_t>((drag_index + 1) % 4));
            } else {
                for (std::size_t i = 0; i < 4; ++i) {
                    shift(i);
                }
            }
            p->corners = corners;
            // Moving corners by hand detaches the plane from its parent, since its shape no longer
            // follows from edge, angle and depth.
            p->connected = false;
            break;
        }
        case PlaneDragKind::pull_out:
        case PlaneDragKind::depth: {
            // A plane that is not connected, or whose parent cannot be found, keeps its depth.
            const PerspectivePlane* parent = p->connected ? plane_with_id(p->parent) : nullptr;
            if (parent == nullptr) {
                break;
            }
            const std::optional<double> depth = connected_plane_depth_at(parent->corners, p->edge, p->angle, camera, q);
            // The depth is accepted only if it also gives a valid quad; otherwise the last good
            // one stays and the plane waits for the pointer to return to a workable spot.
            if (depth && connected_plane_quad(parent->corners, p->edge, p->angle, *depth, camera)) {
                p->depth = *depth;
            }
            break;
        }
        case PlaneDragKind::none:
            return;
    }
    planes_changed();
    changed();
}

void PerspectivePlanesView::press_stroke(PlanePoint q, bool alt) {
    const std::optional<int> p = plane_at(q);
    if (!p) {
        if (alt && tool == PerspectiveTool::clone) {
            update();
            changed();
        }
        return;
    }
    const PlaneGeometry* g = geometry_of(*p);
    // Alt in the clone tool only records the source point. Clearing the offset flag makes the next
    // stroke measure a new offset.
    if (tool == PerspectiveTool::clone && alt) {
        if (g != nullptr) {
            if (const std::optional<PlanePoint> at = g->image_to_plane.map(q)) {
                clone_source_plane_id = *p;
                clone_source_point = *at;
                clone_source_set = true;
                clone_offset_set = false;
            }
        }
        update();
        changed();
        return;
    }
    if (tool == PerspectiveTool::clone && !clone_source_set) {
        changed();
        return;
    }
    // Mapping can fail even with geometry at hand, so this is tested before the setup is filled
    // and the stroke begins.
    const std::optional<PlanePoint> t = g != nullptr ? g->image_to_plane.map(q) : std::nullopt;
    if (!t) {
        return;
    }
    PerspectiveStrokeSetup setup;
    setup.mode = tool == PerspectiveTool::clone ? 0 : 1;
    setup.target = *g;
    setup.size = brush_size;
    setup.hardness = brush_hardness;
    setup.opacity = brush_opacity;
    setup.color = {static_cast<std::uint8_t>(paint_color.red()), static_cast<std::uint8_t>(paint_color.green()),
                   static_cast<std::uint8_t>(paint_color.blue()), 255};
    if (tool == PerspectiveTool::clone) {
        // The source plane may have lost its geometry through an edit since it was picked; the
        // source is then forgotten rather than read.
        const PlaneGeometry* source = geometry_of(clone_source_plane_id);
        if (source == nullptr) {
            clone_source_set = false;
            changed();
            return;
        }
        setup.source = *source;
        // Fixed by the first stroke after picking a source and reused by later ones. With the
        // source at (50, 20) and a first press at (200, 30) the offset is (-150, -10), so a later
        // press at (210, 30) reads from (60, 20).
        if (!clone_offset_set) {
            clone_offset = {clone_source_point.x - t->x, clone_source_point.y - t->y};
            clone_offset_set = true;
        }
        setup.source_offset = clone_offset;
    }
    // The stroke stays bound to this plane; moves are mapped through it even while the pointer
    // crosses another one.
    stroke_plane_id = *p;
    if (*p != selected_plane_id) {
        selected_plane_id = *p;
        changed();
    }
    // The press itself supplies the first point, so a click without movement still gives the
    // stroke something to work with.
    canvas.begin_stroke(setup);
    (void)canvas.stroke_to(*t);
    update();
}

void PerspectivePlanesView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    last_mouse_pos = event->position();
    const bool left = event->button() == Qt::LeftButton;
    // Panning is checked before everything else, so the middle button, or the left one with space
    // held, works in each tool and leaves a floating image where it is.
    if (event->button() == Qt::MiddleButton || (left && (space_held || tool == PerspectiveTool::hand))) {
        panning = true;
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (!left) {
        return;
    }
    const QPointF w = event->position();
    const PlanePoint q = to_image(w);
    // A floating image gets the press first. A press that misses it commits the image and then
    // carries on to the current tool, so one click can both commit and act.
    if (floating) {
        if (press_floating(w, q)) {
            return;
        }
        commit_floating();
    }
    const bool alt = (event->modifiers() & Qt::AltModifier) != 0;
    switch (tool) {
        case PerspectiveTool::create_plane:
            press_create(q);
            break;
        case PerspectiveTool::edit_plane:
            press_edit(w, q);
            break;
        case PerspectiveTool::clone:
        case PerspectiveTool::paint:
            press_stroke(q, alt);
            break;
        case PerspectiveTool::zoom:
            zoom_by(alt ? 0.5 : 2.0, w);
            break;
        case PerspectiveTool::hand:
            break;
    }
}

void PerspectivePlanesView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF w = event->position();
    const PlanePoint q = to_image(w);
    hover_pos = w;
    hover_inside = true;
    const bool left_held = (event->buttons() & Qt::LeftButton) != 0;
    // The order of these branches mirrors the press: panning wins, then the floating drag, the
    // plane drag and the stroke. Only when none is active does the move count as hovering.
    if (panning) {
        pan += w - last_mouse_pos;
        last_mouse_pos = w;
        // A panned view must not be refitted by the next resize.
        fit_pending = false;
        update();
        return;
    }
    last_mouse_pos = w;
    if (left_held && floating_drag != FloatingDragKind::none) {
        drag_floating(q);
        return;
    }
    if (left_held && drag_kind != PlaneDragKind::none) {
        drag_to(q);
        return;
    }
    if (canvas.stroke) {
        // Positions the plane cannot map are skipped without ending the stroke, so it picks up
        // again when the pointer comes back.
        if (const PlaneGeometry* g = geometry_of(stroke_plane_id)) {
            if (const std::optional<PlanePoint> t = g->image_to_plane.map(q)) {
                (void)canvas.stroke_to(*t);
            }
        }
        update();
        return;
    }
    if (tool == PerspectiveTool::create_plane) {
        update_create_problem();
        changed();
    }
    update();
}

void PerspectivePlanesView::mouseReleaseEvent(QMouseEvent* event) {
    if (panning && (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton)) {
        panning = false;
        // With space still down the open hand stays, since another left press would pan again.
        if (space_held) {
            setCursor(Qt::OpenHandCursor);
        } else {
            updateCursor();
        }
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (floating_drag != FloatingDragKind::none) {
        floating_drag = FloatingDragKind::none;
        changed();
        return;
    }
    if (drag_kind != PlaneDragKind::none) {
        // The drag state is cleared before record_planes, so the listener it calls finds no drag
        // in progress. The explicit clear is there because a moved-from vector has no guaranteed
        // content.
        std::vector<PerspectivePlane> before = std::move(drag_before);
        drag_before.clear();
        drag_kind = PlaneDragKind::none;
        drag_plane_id = 0;
        drag_index = 0;
        drag_start = {};
        record_planes(std::move(before), 0);
        return;
    }
    if (canvas.stroke) {
        finish_stroke();
    }
}

void PerspectivePlanesView::wheelEvent(QWheelEvent* event) {
    // One ordinary wheel notch reports 120, giving a factor of 1.25; two notches give 1.5625.
    // Finer devices send smaller angles and zoom by a fraction of a step.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0.0) {
        zoom_by(std::pow(1.25, steps), event->position());
    }
    event->accept();
}

void PerspectivePlanesView::keyPressEvent(QKeyEvent* event) {
    // Repeats of a held key are passed on to QWidget; only the first press counts.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        space_held = true;
        setCursor(Qt::OpenHandCursor);
        return;
    }
    QWidget::keyPressEvent(event);
}

void PerspectivePlanesView::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        space_held = false;
        updateCursor();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void PerspectivePlanesView::leaveEvent(QEvent* event) {
    hover_inside = false;
    update();
    QWidget::leaveEvent(event);
}

void PerspectivePlanesView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (fit_pending) {
        fit_view();
    }
}

void PerspectivePlanesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Fits the view again whenever the widget is shown, which also arms refitting on resize.
    fit_view();
}

void PerspectivePlanesView::repaint_document_rect(Rect r) {
    if (r.empty()) {
        return;
    }
    const QPointF a = to_widget({double(r.x), double(r.y)});
    // The rectangle is rounded outwards and widened by one pixel, because a scaled image can touch
    // pixels just beyond its exact edge.
    update(QRectF(a, QSizeF(r.width * zoom, r.height * zoom)).toAlignedRect().adjusted(-1, -1, 1, 1));
}

// History, pasting and placing.

void PerspectivePlanesView::push_history(HistoryEntry entry) {
    // A new action makes the undone ones meaningless, so they go. redo relies on this to notice
    // that finishing pending work added an entry.
    redo_entries.clear();
    history.push_back(std::move(entry));
    while (history.size() > kHistoryLimit) {
        history.pop_front();
    }
}

void PerspectivePlanesView::undo() {
    // A running stroke is closed first and becomes the newest entry, so it is what this undo takes
    // back.
    finish_stroke();
    // One call takes back one thing: the floating image, else the pending corners, else the latest
    // entry.
    if (floating) {
        drop_floating();
        return;
    }
    if (!pending_corners.empty()) {
        discard_pending_corners();
        update();
        changed();
        return;
    }
    if (history.empty()) {
        return;
    }
    HistoryEntry entry = std::move(history.back());
    history.pop_back();
    planes = entry.planes_before;
    planes_changed();
    // The pasted or painted tiles come off before the lifted pixels go back, the reverse of how
    // they were applied; redo runs the two steps the other way round.
    if (!entry.change.tiles.empty()) {
        repaint_document_rect(canvas.revert(entry.change));
    }
    if (entry.lift_set) {
        repaint_document_rect(canvas.set_original_region(entry.lift.rect, entry.lift.before));
    }
    redo_entries.push_back(std::move(entry));
    // The restored list may lack the selected plane, so the last one takes over, or 0 if the list
    // is empty.
    if (plane_with_id(selected_plane_id) == nullptr) {
        selected_plane_id = planes.empty() ? 0 : planes.back().id;
    }
    changed();
}

void PerspectivePlanesView::redo() {
    if (redo_entries.empty()) {
        return;
    }
    // Finishing the stroke or committing the floating image may push a new entry and so clear the
    // redo list. The changed size shows this, and nothing is redone over the fresh work.
    const std::size_t waiting = redo_entries.size();
    finish_stroke();
    commit_floating();
    discard_pending_corners();
    if (redo_entries.size() != waiting) {
        return;
    }
    HistoryEntry entry = std::move(redo_entries.back());
    redo_entries.pop_back();
    planes = entry.planes_after;
    planes_changed();
    if (entry.lift_set) {
        repaint_document_rect(canvas.set_original_region(entry.lift.rect, entry.lift.after));
    }
    if (!entry.change.tiles.empty()) {
        repaint_document_rect(canvas.reapply(entry.change));
    }
    history.push_back(std::move(entry));
    if (plane_with_id(selected_plane_id) == nullptr) {
        selected_plane_id = planes.empty() ? 0 : planes.back().id;
    }
    update();
    changed();
}

// Looks at the undo list only: strokes, pastes and lifts count, plane edits do not, and undone
// work has moved to redo_entries.
bool PerspectivePlanesView::has_content_edits() const {
    return std::any_of(history.begin(), history.end(),
                       [](const HistoryEntry& e) { return !e.change.tiles.empty() || e.lift_set; });
}

// Prefers the selected plane if it has geometry, else takes the first usable one in list order.
std::optional<int> PerspectivePlanesView::target_plane() const {
    if (geometry_of(selected_plane_id) != nullptr) {
        return selected_plane_id;
    }
    for (const PerspectivePlane& plane : planes) {
        if (geometry_of(plane.id) != nullptr) {
            return plane.id;
        }
    }
    return std::nullopt;
}

void PerspectivePlanesView::start_paste(std::size_t index) {
    if (index >= paste_sources.size() || paste_sources[index].pixels.empty()) {
        return;
    }
    finish_stroke();
    // Only one image can float at a time, so an earlier one is committed before the new one is
    // built.
    commit_floating();
    Floating f;
    f.source_index = index;
    f.image = paste_sources[index].pixels;
    f.sampler = PerspectiveSampler(f.image);
    f.placement = PerspectivePlacement{{0.0, 0.0}, 1.0, 0.0, 1.0};
    if (const std::optional<int> target = target_plane()) {
        f.on_plane = true;
        f.plane_id = *target;
        f.placement = fit_placement(*geometry_of(*target), f.image.width(), f.image.height());
    } else {
        // With no usable plane the image waits at the centre of the view until it is dragged onto
        // one.
        f.free_position = to_image(QPointF((width() - 1) / 2, (height() - 1) / 2));
    }
    floating = std::move(f);
    // A press has to reach the floating image rather than set a corner, so corner setting ends
    // here.
    if (tool == PerspectiveTool::create_plane) {
        tool = PerspectiveTool::edit_plane;
        discard_pending_corners();
        updateCursor();
    }
    update();
    changed();
}

void PerspectivePlanesView::start_place_layer() {
    if (!can_place_layer || !layer_has_pixels) {
        return;
    }
    finish_stroke();
    commit_floating();
    // The target is settled before the lift, so a missing plane cannot leave pixels lifted with no
    // floating image to carry them.
    const std::optional<int> target = target_plane();
    if (!target) {
        changed();
        return;
    }
    std::optional<PerspectiveCanvas::Lift> lift = canvas.lift(selection_mask.empty() ? nullptr : &selection_mask);
    if (!lift) {
        changed();
        return;
    }
    Floating f;
    // One past the last paste source, so it matches none of them at this point.
    f.source_index = paste_sources.size();
    f.image = lift->pixels;
    f.sampler = PerspectiveSampler(f.image);
    f.on_plane = true;
    f.plane_id = *target;
    f.placement = fill_placement(*geometry_of(*target), f.image.width(), f.image.height());
    f.from_layer = true;
    // Must come before the lift is moved into the floating image, as the rectangle is read from
    // it.
    repaint_document_rect(lift->rect);
    f.lift = std::move(*lift);
    floating = std::move(f);
    selected_plane_id = *target;
    if (tool != PerspectiveTool::edit_plane) {
        tool = PerspectiveTool::edit_plane;
        discard_pending_corners();
        updateCursor();
    }
    if (on_layer_placed) {
        on_layer_placed();
    }
    update();
    changed();
}

void PerspectivePlanesView::commit_floating() {
    if (!floating) {
        return;
    }
    Floating f = std::move(*floating);
    // Cleared before the canvas work and the final notification, so the listener no longer finds a
    // floating image.
    floating.reset();
    floating_drag = FloatingDragKind::none;
    const PlaneGeometry* g = f.on_plane ? geometry_of(f.plane_id) : nullptr;
    if (g != nullptr) {
        const Homography h = placement_to_plane(f.placement, f.image.width(), f.image.height());
        PerspectiveCanvas::Change change = canvas.paste(*g, f.image, h);
        // For a lifted layer an entry is pushed even if the paste touched no tiles, because the
        // lift itself changed the canvas and must be undoable.
        if (!change.tiles.empty() || f.from_layer) {
            repaint_document_rect(change.bounds);
            HistoryEntry entry;
            entry.planes_before = planes;
            entry.planes_after = planes;
            entry.change = std::move(change);
            if (f.from_layer) {
                entry.lift_set = true;
                entry.lift = std::move(f.lift);
            }
            push_history(std::move(entry));
        }
    } else if (f.from_layer) {
        repaint_document_rect(canvas.set_original_region(f.lift.rect, f.lift.before));
    }
    update();
    changed();
}

// Abandons the floating image without a history entry; a lifted layer gets its old pixels back
// first.
void PerspectivePlanesView::drop_floating() {
    if (!floating) {
        return;
    }
    if (floating->from_layer) {
        repaint_document_rect(canvas.set_original_region(floating->lift.rect, floating->lift.before));
    }
    floating.reset();
    floating_drag = FloatingDragKind::none;
    update();
    changed();
}

// Carries the image's corners through the placement to plane units, then to the document and the
// widget. One corner that cannot be mapped empties the whole result, so callers never see a
// partial outline.
std::optional<std::array<QPointF, 4>> PerspectivePlanesView::floating_corners() const {
    if (!floating || !floating->on_plane) {
        return std::nullopt;
    }
    const PlaneGeometry* g = geometry_of(floating->plane_id);
    if (g == nullptr) {
        return std::nullopt;
    }
    const double w = floating->image.width();
    const double h = floating->image.height();
    const Homography place = placement_to_plane(floating->placement, floating->image.width(), floating->image.height());
    const PlanePoint corners[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    std::array<QPointF, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::optional<PlanePoint> on_plane = place.map(corners[i]);
        const std::optional<PlanePoint> image = on_plane ? g->plane_to_image.map(*on_plane) : std::nullopt;
        if (!image) {
            return std::nullopt;
        }
        out[i] = to_widget(*image);
    }
    return out;
}

namespace {

// The unplaced image's thumbnail rectangle in widget pixels.
[[nodiscard]] QRectF free_rect(const PerspectivePlanesView& view) {
    const PerspectivePlanesView::Floating& f = *view.floating;
    // The longer side is limited to 240 widget pixels and small images are not enlarged: 960 by
    // 480 is shown as 240 by 120, 100 by 50 as it is. The 1 in the maximum prevents a division by
    // zero.
    const double k = std::min(1.0, 240.0 / std::max({f.image.width(), f.image.height(), 1}));
    const QSizeF size(f.image.width() * k, f.image.height() * k);
    const QPointF centre = view.to_widget(f.free_position);
    return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
}

}  // namespace

// Requires a floating image. True means the press was taken; false makes mousePressEvent commit
// the image.
bool PerspectivePlanesView::press_floating(QPointF w, PlanePoint q) {
    const std::optional<std::array<QPointF, 4>> corners = floating_corners();
    const PlaneGeometry* g = floating->on_plane ? geometry_of(floating->plane_id) : nullptr;
    std::optional<PlanePoint> r;
    if (g != nullptr) {
        r = g->image_to_plane.map(q);
    }
    if (corners) {
        const QPointF t = ((*corners)[0] + (*corners)[1]) / 2.0;
        const QPointF m = average(*corners);
        // The turn handle lies beyond the top edge on the line from the image's centre. If the two
        // points coincide there is no direction, and paintEvent leaves the handle out as well.
        if (t != m) {
            const QPointF handle = t + (t - m) / distance(t, m) * kTurnHandleDistance;
            if (distance(handle, w) <= kCornerReach) {
                floating_drag = FloatingDragKind::rotate;
                return true;
            }
        }
        for (const QPointF& c : *corners) {
            if (distance(c, w) <= kCornerReach) {
                floating_drag = FloatingDragKind::scale;
                floating_drag_scale = floating->placement.scale;
                // Distance from centre to pointer at the press, later the divisor in
                // drag_floating, hence the tiny lower limit. It is 1 when the pointer cannot be
                // mapped.
                floating_drag_distance =
                    r ? std::max(std::hypot(r->x - floating->placement.center.x, r->y - floating->placement.center.y),
                                 0.000001)
                      : 1.0;
                return true;
            }
        }
        const QPolygonF polygon({(*corners)[0], (*corners)[1], (*corners)[2], (*corners)[3]});
        if (polygon.containsPoint(w, Qt::OddEvenFill)) {
            floating_drag = FloatingDragKind::move;
            // Remembering centre minus pointer keeps the grabbed spot under the pointer instead of
            // making the image jump to it.
            floating_drag_offset = r ? PlanePoint{floating->placement.center.x - r->x, floating->placement.center.y - r->y}
                                     : PlanePoint{};
            return true;
        }
        return false;
    }
    if (!floating->on_plane && free_rect(*this).contains(w)) {
        floating_drag = FloatingDragKind::move;
        floating_drag_offset = {};
        return true;
    }
    return false;
}

void PerspectivePlanesView::drag_floating(PlanePoint q) {
    Floating& f = *floating;
    if (floating_drag == FloatingDragKind::move) {
        const std::optional<int> p = plane_at(q);
        const PlaneGeometry* g = p ? geometry_of(*p) : nullptr;
        const std::optional<PlanePoint> r = g != nullptr ? g->image_to_plane.map(q) : std::nullopt;
        if (r) {
            // On entering another plane the image takes that plane's fitted scale and rotation,
            // since plane units are not comparable. The grab offset belongs to the old plane and
            // is dropped, so the image centres on the pointer.
            if (!f.on_plane || f.plane_id != *p) {
                const PerspectivePlacement fit = fit_placement(*g, f.image.width(), f.image.height());
                f.on_plane = true;
                f.plane_id = *p;
                f.placement.scale = fit.scale;
                f.placement.rotation = fit.rotation;
                floating_drag_offset = {};
            }
            f.placement.center = {floating_drag_offset.x + r->x, floating_drag_offset.y + r->y};
        } else {
            // Away from usable planes the image floats freely as a thumbnail, and a commit in this
            // state pastes nothing.
            f.on_plane = false;
            f.free_position = q;
        }
    } else if (const PlaneGeometry* g = f.on_plane ? geometry_of(f.plane_id) : nullptr) {
        if (const std::optional<PlanePoint> r = g->image_to_plane.map(q)) {
            const double dx = r->x - f.placement.center.x;
            const double dy = r->y - f.placement.center.y;
            if (floating_drag == FloatingDragKind::scale) {
                const double d = std::hypot(dx, dy);
                if (d > 0.0) {
                    // Scale follows the ratio of distances: starting at 0.5 with the pointer 100
                    // from the centre, dragging to 150 gives 0.75, within 0.01 to 100.
                    f.placement.scale = std::clamp(d * floating_drag_scale / floating_drag_distance, 0.01, 100.0);
                }
            } else if (floating_drag == FloatingDragKind::rotate && (dx != 0.0 || dy != 0.0)) {
                // Zero means the pointer is straight above the centre in plane coordinates, and
                // angles grow towards the right, where dx > 0 and dy = 0 give 90. They are rounded
                // to tenths and -45 is stored as 315.
                double degrees = std::atan2(dx, -dy) * 180.0 / std::numbers::pi;
                degrees = std::round(degrees * 10.0) / 10.0;
                if (degrees < 0.0) {
                    degrees += 360.0;
                }
                // A small negative angle such as -0.04 rounds to negative zero, which the test
                // above lets through; this stores plain zero.
                f.placement.rotation = degrees == 0.0 ? 0.0 : degrees;
            }
        }
    }
    update();
    changed();
}

// Painting.

void PerspectivePlanesView::paint_grid(QPainter& painter, const PerspectivePlane& plane, const PlaneGeometry& g) const {
    double cell = plane_grid_size(plane, g);
    // Limits the grid to about 400 lines by doubling the cell: 1000 cells across both directions
    // fall to 500 and then 250, so the cell ends four times as large.
    while (g.width / cell + g.height / cell > 400.0) {
        cell *= 2.0;
    }
    QPainterPath path;
    const auto line = [&](PlanePoint a, PlanePoint b) {
        const std::optional<PlanePoint> ia = g.plane_to_image.map(a);
        const std::optional<PlanePoint> ib = g.plane_to_image.map(b);
        // A line with an end that cannot be mapped is left out rather than drawn towards a wrong
        // point.
        if (ia && ib) {
            path.moveTo(to_widget(*ia));
            path.lineTo(to_widget(*ib));
        }
    };
    // Starts one cell in and stops just short of the far side, so rounding does not add a line on
    // top of the outline.
    for (double u = cell; u < g.width - 0.000001; u += cell) {
        line({u, 0}, {u, g.height});
    }
    for (double v = cell; v < g.height - 0.000001; v += cell) {
        line({0, v}, {g.width, v});
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, 70), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawPath(path);
    painter.setPen(QPen(QColor(255, 255, 255, 120), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawPath(path);
}

void PerspectivePlanesView::paintEvent(QPaintEvent* event) {
    const ThemePalette& palette = theme();
    const QColor accent = palette.accent_bright;
    const QColor error = palette.status_error_mark;
    QPainter painter(this);
    painter.fillRect(rect(), palette.canvas_backdrop);
    const QRectF image_rect(pan, QSizeF(zoom * canvas.width(), zoom * canvas.height()));
    {
        QPixmap tile(16, 16);
        tile.fill(QColor(236, 236, 236));
        QPainter t(&tile);
        t.fillRect(0, 0, 8, 8, QColor(188, 188, 188));
        t.fillRect(8, 8, 8, 8, QColor(188, 188, 188));
        painter.save();
        // Clips the checkerboard to the region being repainted, so a small update does not fill
        // the whole image area.
        painter.setClipRegion(event->region());
        painter.fillRect(image_rect, QBrush(tile));
        painter.restore();
    }
    // Smooths only when shrinking; from 100 percent upwards the document's pixels keep hard edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom < 1.0);
    const QRectF target = image_rect.intersected(QRectF(rect()));
    if (!target.isEmpty()) {
        // Draws only the part inside the widget, converted back to document coordinates. With zoom
        // 2 and pan (-100, 0), a target starting at x 0 reads from document x 50.
        const QRectF source((target.topLeft() - pan) / zoom, target.size() / zoom);
        if (show_other_layers && has_backdrop) {
            painter.drawImage(target, image_over(other_layers), source);
        }
        painter.drawImage(target, image_over(canvas.composite), source);
    }
    painter.setRenderHint(QPainter::Antialiasing, true);

    // Hidden while an image floats, because presses then go to that image before plane handles are
    // considered.
    const bool handles = tool == PerspectiveTool::edit_plane && !floating;
    for (const PerspectivePlane& plane : planes) {
        const PlaneGeometry* g = geometry_of(plane.id);
        const bool selected = plane.id == selected_plane_id;
        std::array<QPointF, 4> c{};
        for (std::size_t i = 0; i < 4; ++i) {
            c[i] = to_widget(plane.corners[i]);
        }
        QPainterPath outline;
        outline.addPolygon(QPolygonF({c[0], c[1], c[2], c[3], c[0]}));
        outline.closeSubpath();
        // A plane without geometry gets no fill or grid and is outlined in the error colour, but
        // stays visible so its corners can be dragged back into shape.
        if (g != nullptr) {
            QColor fill = accent;
            fill.setAlpha(selected ? 56 : 14);
            painter.fillPath(outline, fill);
            paint_grid(painter, plane, *g);
        }
        draw_pair(painter, outline, g == nullptr ? error : selected ? accent : QColor(255, 255, 255, 170),
                  selected ? 3 : 1);
        if (!selected || !handles) {
            continue;
        }
        for (int i = 0; i < 4; ++i) {
            const QPointF mid = (c[static_cast<std::size_t>(i)] + c[static_cast<std::size_t>((i + 1) % 4)]) / 2.0;
            painter.setPen(handle_pen());
            painter.setBrush(QColor(255, 255, 255, 230));
            painter.drawEllipse(mid, 4.5, 4.5);
            if (g != nullptr) {
                const QPointF tab = tab_centre(c, i);
                painter.setBrush(accent);
                painter.drawEllipse(tab, 8, 8);
                painter.setPen(QPen(QColor(255, 255, 255, 240), 2));
                painter.drawLine(tab + QPointF(-4, 0), tab + QPointF(4, 0));
                painter.drawLine(tab + QPointF(0, -4), tab + QPointF(0, 4));
                painter.setPen(handle_pen());
            }
        }
        painter.setBrush(QColor(255, 255, 255, 240));
        for (const QPointF& corner : c) {
            painter.drawRect(QRectF(corner - QPointF(6, 6), QSizeF(12, 12)));
        }
        // Drawn last, over the handle of edge 2 at the same spot, as press_edit also gives the
        // depth handle precedence there.
        if (plane.connected) {
            const QPointF m = (c[2] + c[3]) / 2.0;
            painter.setBrush(accent);
            painter.drawPolygon(QPolygonF({m + QPointF(0, -8), m + QPointF(8, 0), m + QPointF(0, 8), m + QPointF(-8, 0)}));
        }
    }

    // Marks the plane that target_plane would return, so the label needs the same two conditions:
    // selected and usable.
    if (const PerspectivePlane* s = plane_with_id(selected_plane_id); s != nullptr && geometry_of(s->id) != nullptr) {
        std::array<QPointF, 4> c{};
        for (std::size_t i = 0; i < 4; ++i) {
            c[i] = to_widget(s->corners[i]);
        }
        // Picks the corner with the smallest x + y, the one nearest the upper left on screen,
        // whatever order the corners were clicked in. The label is then moved 18 pixels towards
        // the centre.
        std::size_t anchor = 0;
        for (std::size_t i = 1; i < 4; ++i) {
            if (c[i].x() + c[i].y() < c[anchor].x() + c[anchor].y()) {
                anchor = i;
            }
        }
        QPointF top_left = c[anchor];
        const QPointF towards = average(c) - c[anchor];
        if (const double len = std::hypot(towards.x(), towards.y()); len > 0.0) {
            top_left += towards / len * 18.0;
        }
        QFont bold = painter.font();
        bold.setWeight(QFont::Bold);
        painter.setFont(bold);
        const QString text = QCoreApplication::translate("velmor::ui::PerspectivePlanesView", "Target");
        const QFontMetricsF metrics(bold);
        const QRectF box(top_left, QSizeF(metrics.horizontalAdvance(text) + 12, metrics.height() + 4));
        painter.setPen(QPen(QColor(0, 0, 0, 150), 1));
        painter.setBrush(accent);
        painter.drawRoundedRect(box, 4, 4);
        painter.setPen(palette.text_on_accent_bright);
        painter.drawText(box, Qt::AlignCenter, text);
    }

    if (floating) {
        const PlaneGeometry* g = floating->on_plane ? geometry_of(floating->plane_id) : nullptr;
        if (g != nullptr) {
            const int ow = std::max(width(), 1);
            const int oh = std::max(height(), 1);
            // The overlay is kept between paints. It is rebuilt when the widget's size changes;
            // otherwise only the rectangle drawn last time is cleared, which costs far less than
            // wiping the whole buffer.
            if (overlay.width() != ow || overlay.height() != oh) {
                overlay = PixelBuffer(ow, oh, PixelFormat::rgba8());
                overlay.clear(0);
                overlay_dirty = {};
            } else if (!overlay_dirty.empty()) {
                std::vector<std::uint8_t>& bytes = overlay.mutable_bytes();
                for (int y = overlay_dirty.y; y < overlay_dirty.y + overlay_dirty.height; ++y) {
                    std::fill_n(bytes.begin() + (static_cast<std::ptrdiff_t>(y) * ow + overlay_dirty.x) * 4,
                                overlay_dirty.width * 4, 0);
                }
            }
            const Homography view = homography_scale_translate(zoom, zoom, pan.x(), pan.y());
            // The returned rectangle limits the drawing below and tells the next paint what to
            // clear, so it must be stored even when it is empty.
            overlay_dirty = render_perspective_image(
                overlay, view, {0, 0, ow, oh}, *g, floating->sampler,
                placement_to_plane(floating->placement, floating->image.width(), floating->image.height()), 255);
            if (!overlay_dirty.empty()) {
                const QRect r(overlay_dirty.x, overlay_dirty.y, overlay_dirty.width, overlay_dirty.height);
                painter.drawImage(r, image_over(overlay), r);
            }
            if (const std::optional<std::array<QPointF, 4>> c = floating_corners()) {
                QPainterPath outline;
                outline.addPolygon(QPolygonF({(*c)[0], (*c)[1], (*c)[2], (*c)[3], (*c)[0]}));
                draw_pair(painter, outline, accent, 1.5);
                painter.setPen(handle_pen());
                painter.setBrush(QColor(255, 255, 255, 240));
                for (const QPointF& corner : *c) {
                    painter.drawRect(QRectF(corner - QPointF(6, 6), QSizeF(12, 12)));
                }
                const QPointF t = ((*c)[0] + (*c)[1]) / 2.0;
                const QPointF m = average(*c);
                // The same geometry as in press_floating; change both together or the handle will
                // be drawn where it cannot be grabbed.
                if (t != m) {
                    const QPointF handle = t + (t - m) / distance(t, m) * kTurnHandleDistance;
                    QPainterPath stem;
                    stem.moveTo(t);
                    stem.lineTo(handle);
                    draw_pair(painter, stem, accent, 1.5);
                    painter.setPen(handle_pen());
                    painter.setBrush(accent);
                    painter.drawEllipse(handle, 6, 6);
                }
            }
        } else {
            const QRectF r = free_rect(*this);
            painter.setOpacity(0.75);
            painter.drawImage(r, image_over(floating->image));
            painter.setOpacity(1.0);
            QPainterPath outline;
            outline.addRect(r);
            draw_pair(painter, outline, accent, 1.5);
        }
    }

    if (tool == PerspectiveTool::create_plane && !pending_corners.empty()) {
        std::vector<QPointF> c;
        for (const PlanePoint& p : pending_corners) {
            c.push_back(to_widget(p));
        }
        // With three corners set, the pointer acts as the fourth and the quad is previewed with
        // its grid, or in the error colour if it has no geometry. With fewer corners, or the
        // pointer outside, an open line is drawn.
        if (c.size() == 3 && hover_inside) {
            const PlaneQuad quad{pending_corners[0], pending_corners[1], pending_corners[2], to_image(hover_pos)};
            const std::optional<PlaneGeometry> g = plane_geometry(quad, camera);
            QPainterPath outline;
            outline.addPolygon(QPolygonF({c[0], c[1], c[2], hover_pos, c[0]}));
            if (g) {
                QColor fill = accent;
                fill.setAlpha(40);
                painter.fillPath(outline, fill);
                paint_grid(painter, PerspectivePlane{}, *g);
            }
            draw_pair(painter, outline, g ? accent : error, 2);
        } else {
            QPainterPath line;
            line.moveTo(c[0]);
            for (std::size_t i = 1; i < c.size(); ++i) {
                line.lineTo(c[i]);
            }
            if (c.size() < 3 && hover_inside) {
                line.lineTo(hover_pos);
            }
            draw_pair(painter, line, accent, 1.5);
        }
        painter.setPen(handle_pen());
        painter.setBrush(QColor(255, 255, 255, 240));
        for (const QPointF& corner : c) {
            painter.drawRect(QRectF(corner - QPointF(6, 6), QSizeF(12, 12)));
        }
    }

    if ((tool == PerspectiveTool::clone || tool == PerspectiveTool::paint) && !floating) {
        const PlanePoint pointer = to_image(hover_pos);
        // During a stroke the ring follows the plane being painted, not whichever plane lies under
        // the pointer.
        const std::optional<int> under = canvas.stroke ? std::optional<int>(stroke_plane_id) : plane_at(pointer);
        if (tool == PerspectiveTool::clone && clone_source_set) {
            // Before the offset is fixed the mark stays at the picked source. Afterwards it moves
            // with the pointer at that offset, and disappears when the pointer is on no plane.
            std::optional<PlanePoint> marked = clone_source_point;
            if (clone_offset_set && hover_inside) {
                marked.reset();
                if (const PlaneGeometry* g = under ? geometry_of(*under) : nullptr) {
                    if (const std::optional<PlanePoint> at = g->image_to_plane.map(pointer)) {
                        marked = PlanePoint{at->x + clone_offset.x, at->y + clone_offset.y};
                    }
                }
            }
            const PlaneGeometry* source = geometry_of(clone_source_plane_id);
            if (marked && source != nullptr) {
                if (const std::optional<PlanePoint> at = source->plane_to_image.map(*marked)) {
                    const QPointF s = to_widget(*at);
                    QPainterPath mark;
                    mark.moveTo(s - QPointF(9, 0));
                    mark.lineTo(s + QPointF(9, 0));
                    mark.moveTo(s - QPointF(0, 9));
                    mark.lineTo(s + QPointF(0, 9));
                    mark.addEllipse(s, 5, 5);
                    draw_pair(painter, mark, QColor(255, 255, 255, 230), 1);
                }
            }
        }
        if (hover_inside) {
            const PlaneGeometry* g = under ? geometry_of(*under) : nullptr;
            const std::optional<PlanePoint> p = g != nullptr ? g->image_to_plane.map(pointer) : std::nullopt;
            if (p) {
                QPainterPath ring;
                bool open = false;
                // 64 steps of 5.625 degrees make a full turn, and the extra pass at 64 closes the
                // ring. The circle is built in plane units with half the brush size as radius, so
                // it appears in perspective.
                for (int k = 0; k <= 64; ++k) {
                    const auto [sn, cs] = perspective_sin_cos_degrees(k * 5.625);
                    const std::optional<PlanePoint> at =
                        g->plane_to_image.map({p->x + cs * brush_size / 2, p->y + sn * brush_size / 2});
                    // A point that cannot be mapped breaks the ring; the next good one starts a
                    // new piece, avoiding a stray line across the gap.
                    if (!at) {
                        open = false;
                        continue;
                    }
                    if (open) {
                        ring.lineTo(to_widget(*at));
                    } else {
                        ring.moveTo(to_widget(*at));
                        open = true;
                    }
                }
                draw_pair(painter, ring, QColor(255, 255, 255, 230), 1);
            } else {
                // A slashed circle shows that a press here would find no plane to work on.
                QPainterPath slashed;
                slashed.addEllipse(hover_pos, 7, 7);
                slashed.moveTo(hover_pos - QPointF(5, 5));
                slashed.lineTo(hover_pos + QPointF(5, 5));
                draw_pair(painter, slashed, QColor(255, 255, 255, 220), 1);
            }
        }
    }
}

}  // namespace velmor::ui
