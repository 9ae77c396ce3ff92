/*
 * Lays a transparent child widget over the canvas that frames a text editor's box, area contour or
 * path under an affine transform, paints the selection, caret and handles there, and turns mouse
 * input into caret moves, box resizes or path slides. Points pass from zoomed editor pixels to
 * text units, through the transform to the document, then to canvas and overlay pixels; hit tests
 * run the same chain backwards. A press stores a drag state, moves derive previews from that
 * stored start, and release writes the result into the editor's "velmor.…" properties. A deferred
 * callback then lets the owner react and configure the overlay again. Geometry must be
 * synchronised after such changes, because overlay coordinates depend on the widget's position.
 */
#include "ui/canvas/text/transformed_text_edit_overlay.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointingDevice>
#include <QRegion>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolTip>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/model/layer_metadata_transforms.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/drawn_cursors.h"
#include "ui/shell/theme_palette.h"
#include "ui/text/inline_text_editor_geometry.h"
#include "ui/text/inline_text_editor_layout.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/text_box_handles.h"

namespace velmor::ui {

namespace {

constexpr double kHandleHitHalf = 8.0;  // 16 × 16 hit squares
// Must stay at least as large as the hit reach of the handles (8) and the outer side of the edge
// bands (6). The near-box test runs before both, so a smaller margin would cut off their outer
// parts.
constexpr double kNearBoxMargin = 9.0;
// Two corner hit squares take 8 pixels each from an edge, so 32 leaves 16 in the middle, which is
// the width of one side handle's own hit square.
constexpr double kSideHandleMinimum = 32.0;
// Measured in overlay pixels from a corner. The geometry margin of 32 in sync_geometry has to
// exceed it, or the widget's edge would cut the rotation zones.
constexpr double kRotateZoneRadius = 28.8;
constexpr double kPathHandleRadius = 9.0;

// Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
[[nodiscard]] int nearest(double value) { return static_cast<int>(std::lround(value)); }

[[nodiscard]] QPoint rounded(QPointF point) { return {nearest(point.x()), nearest(point.y())}; }

[[nodiscard]] double length_of(QPointF v) { return std::hypot(v.x(), v.y()); }

[[nodiscard]] double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// A handle's overlay point: the first corner of its mapped 1 × 1 rectangle.
[[nodiscard]] QPointF first_point(const QPolygonF& polygon) { return polygon.isEmpty() ? QPointF() : polygon.first(); }

// QRect::right() is left + width - 1, so the added 1 restores the true extent: a QRect at 0 with
// width 100 has right 99 and gives a width of 100.
[[nodiscard]] QRectF inclusive_rectf(const QRect& rect) {
    return QRectF(rect.left(), rect.top(), rect.right() - rect.left() + 1, rect.bottom() - rect.top() + 1);
}

// The offset is added before rounding, so a fractional canvas polygon lands on the same whole
// pixels as its shifted position in the overlay. An empty polygon gives an empty region.
[[nodiscard]] QRegion polygon_region(const QPolygonF& polygon, QPointF offset) {
    QPolygon points;
    points.reserve(polygon.size());
    for (const QPointF& p : polygon) {
        points << rounded(p + offset);
    }
    return QRegion(points, Qt::OddEvenFill);
}

[[nodiscard]] QRect square_at(QPointF centre, double half) {
    return QRectF(centre - QPointF(half, half), QSizeF(2 * half, 2 * half)).toAlignedRect();
}

// Caret blink phase length: a third of the flash time, at least 80 ms.
[[nodiscard]] int caret_phase_ms() {
    const int flash = QApplication::cursorFlashTime();
    // Zero stands for a steady caret. The painter tests for it before dividing by the phase, so it
    // must not be used as a divisor elsewhere. A flash time of 1000 gives 333.
    return flash <= 0 ? 0 : std::max(flash / 3, 80);
}

// Directions in the untransformed box, with y growing downwards. The hover cursor maps them
// through the transform to find where a handle points on screen; None gives a zero vector.
[[nodiscard]] QPointF handle_direction(TransformedTextEditOverlay::ResizeHandle handle) {
    using H = TransformedTextEditOverlay;
    switch (handle) {
        case H::TopLeft:
            return {-1, -1};
        case H::TopRight:
            return {1, -1};
        case H::BottomLeft:
            return {-1, 1};
        case H::BottomRight:
            return {1, 1};
        case H::Top:
            return {0, -1};
        case H::Bottom:
            return {0, 1};
        case H::Left:
            return {-1, 0};
        case H::Right:
            return {1, 0};
        case H::None:
            break;
    }
    return {0, 0};
}

// Keeps scale, rotation and shear and replaces just the offset, which is how a resize moves the
// box origin without turning or stretching the text. The projective terms are set to 0, so the
// result is affine.
[[nodiscard]] QTransform with_translation(const QTransform& t, QPointF q) {
    return QTransform(t.m11(), t.m12(), 0.0, t.m21(), t.m22(), 0.0, q.x(), q.y(), 1.0);
}

// The memoised visual rectangle for one hit-test or hover call.
class VisualRectScope {
public:
    // Hit tests call one another, so scopes nest. The outermost one finds the cache empty, fills
    // it and owns it; an inner one leaves the stored rectangle alone and ignores its own argument.
    VisualRectScope(std::optional<QRectF>& cache, QRectF rect) : cache_(cache), owner_(!cache.has_value()) {
        if (owner_) {
            cache_ = rect;
        }
    }
    // Clearing is left to the owner. If an inner scope cleared the cache, the rest of the outer
    // hit test would compute the rectangle again for each handle, and a cache left filled would go
    // stale after the next resize.
    ~VisualRectScope() {
        if (owner_) {
            cache_.reset();
        }
    }
    // A copy would carry the owner flag too and clear the cache while the first scope still relies
    // on it.
    VisualRectScope(const VisualRectScope&) = delete;
    VisualRectScope& operator=(const VisualRectScope&) = delete;

private:
    std::optional<QRectF>& cache_;
    bool owner_;
};

}  // namespace

TransformedTextEditOverlay::TransformedTextEditOverlay(CanvasWidget& canvas) : QWidget(&canvas), canvas_(&canvas) {
    setObjectName(QStringLiteral("transformedTextEditOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, Qt sends moves only while a button is down, and the hover cursor would not
    // follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    caret_clock_.start();
    const int flash = QApplication::cursorFlashTime();
    // Half a blink phase, so a repaint comes at most about half a phase late: a flash time of 1000
    // gives 333 / 2 = 166 ms. The timer just asks for repaints; whether the caret shows is decided
    // from the clock while painting.
    caret_timer_.setInterval(flash <= 0 ? 80 : std::max(80, flash / 3) / 2);
    connect(&caret_timer_, &QTimer::timeout, this, [this] {
        // The caret is drawn only while the editor has focus, so blinking repaints are skipped
        // otherwise.
        if (editor_ != nullptr && editor_->hasFocus()) {
            update();
        }
    });
    caret_timer_.start();
}

TransformedTextEditOverlay::~TransformedTextEditOverlay() = default;

// Takes the committed transform and drops the preview of a finished resize, which is kept after
// release until this call so that the box does not jump back in between. The editor is not owned,
// and a null one hides the overlay.
void TransformedTextEditOverlay::configure(QTextEdit* editor, const QTransform& transform,
                                           std::function<void(QTextEdit*)> callback) {
    editor_ = editor;
    transform_ = transform;
    resize_callback_ = std::move(callback);
    preview_transform_.reset();
    pending_box_size_.reset();
    sync_geometry();
}

// The preview wins while it is set. Code that needs the state from before a drag must read
// transform_ or the drag's start transform instead.
const QTransform& TransformedTextEditOverlay::current_transform() const {
    return preview_transform_ ? *preview_transform_ : transform_;
}

// ---- Mapping and framing.

double TransformedTextEditOverlay::zoom() const { return canvas_ == nullptr ? 1.0 : std::max(canvas_->zoom(), 0.0001); }

// Input is in zoomed editor pixels, while the transform works in text units, hence the division
// first. With zoom 2 and an identity transform, 10 becomes 5 units and then 10 pixels from the
// document origin.
QPointF TransformedTextEditOverlay::map_editor_point_to_canvas(QPointF point) const {
    const double z = zoom();
    const QPointF q = current_transform().map(point / z);
    if (canvas_ == nullptr) {
        return q;
    }
    // A turned view cannot be expressed by one scale and one offset, so the canvas does the
    // mapping itself. The inverse mapping has to branch on the same test, or points would not
    // survive a round trip.
    if (!canvas_->view_axis_aligned()) {
        return canvas_->widget_position_f(q);
    }
    return q * z + QPointF(canvas_->widget_position_for_document_point(QPoint(0, 0)));
}

// The corner order is top left, top right, bottom right, bottom left. Callers rely on it: the
// first point is the mapped origin, and points 0 and 2 are a diagonal whose middle is the box
// centre.
QPolygonF TransformedTextEditOverlay::map_editor_rect_to_canvas(const QRectF& rect) const {
    return QPolygonF{{map_editor_point_to_canvas(rect.topLeft()), map_editor_point_to_canvas(rect.topRight()),
                      map_editor_point_to_canvas(rect.bottomRight()), map_editor_point_to_canvas(rect.bottomLeft())}};
}

QRect TransformedTextEditOverlay::canvas_bounds_for_editor_rect(const QRectF& rect) const {
    return map_editor_rect_to_canvas(rect).boundingRect().toAlignedRect();
}

// Subtracts the widget's current position, so the result holds only until the overlay is moved.
// Recompute it after setGeometry.
QPolygonF TransformedTextEditOverlay::map_editor_rect_to_overlay(const QRectF& rect) const {
    return map_editor_rect_to_canvas(rect).translated(-QPointF(pos()));
}

// The inverse of the canvas mapping, returning zoomed editor pixels; callers divide by the zoom to
// get text units. The transform is a parameter so that a drag can measure against its start
// instead of its own preview. A transform without an inverse, such as a scale of 0, gives no
// point.
std::optional<QPointF> TransformedTextEditOverlay::map_canvas_point_to_editor(QPointF point,
                                                                              const QTransform& transform) const {
    bool invertible = false;
    const QTransform inverse = transform.inverted(&invertible);
    if (!invertible) {
        return std::nullopt;
    }
    const double z = zoom();
    QPointF d;
    if (canvas_ != nullptr && !canvas_->view_axis_aligned()) {
        d = canvas_->document_position_f(point);
    } else {
        const QPointF origin =
            canvas_ != nullptr ? QPointF(canvas_->widget_position_for_document_point(QPoint(0, 0))) : QPointF();
        d = (point - origin) / z;
    }
    return inverse.map(d) * z;
}

std::optional<QPointF> TransformedTextEditOverlay::map_overlay_point_to_editor(QPointF point) const {
    return map_canvas_point_to_editor(point + QPointF(pos()), current_transform());
}

// The frame in zoomed editor pixels, taken from the path, else the area contour, else the
// viewport. A path without bounds, or an area that is flat in either direction, falls through to
// the viewport size.
QRect TransformedTextEditOverlay::editor_local_rect() const {
    if (editor_ == nullptr) {
        return {};
    }
    const double z = zoom();
    if (const std::optional<TextPathFrame> path = shown_path()) {
        if (const std::optional<VectorPathBounds> b = path->path.bounds()) {
            // Glyphs stand off the curve, so the path's bounds grow by the text reach on all four
            // sides; a straight horizontal path would otherwise have no height to click in.
            const double r = path_text_reach();
            return QRectF((b->min_x - r) * z, (b->min_y - r) * z, (b->max_x - b->min_x + 2 * r) * z,
                          (b->max_y - b->min_y + 2 * r) * z)
                .toAlignedRect();
        }
    } else if (const std::optional<VectorPath> area = text_editor_area(*editor_)) {
        if (const std::optional<VectorPathBounds> b = area->bounds(); b && b->min_x < b->max_x && b->min_y < b->max_y) {
            return QRectF(b->min_x * z, b->min_y * z, (b->max_x - b->min_x) * z, (b->max_y - b->min_y) * z)
                .toAlignedRect();
        }
    }
    if (editor_->viewport() != nullptr) {
        return QRect(0, 0, editor_->viewport()->width(), editor_->viewport()->height());
    }
    return {};
}

// The order of sources matters. A contour defines its own frame and comes first; a pending resize
// then beats the stored visible rectangle, which still describes the text before the drag; the
// local rectangle is the last resort.
QRectF TransformedTextEditOverlay::computed_editor_visual_rect() const {
    const double z = zoom();
    if (editor_ != nullptr && text_editor_has_contour(*editor_)) {
        return inclusive_rectf(editor_local_rect());
    }
    if (pending_box_size_) {
        return QRectF(0, 0, pending_box_size_->width() * z, pending_box_size_->height() * z);
    }
    if (editor_ != nullptr) {
        const QVariant visible = editor_->property("velmor.textVisibleLocalRect");
        if (visible.isValid() && visible.canConvert<QRectF>()) {
            const QRectF r = visible.toRectF();
            if (r.width() > 0 && r.height() > 0) {
                // At least one pixel in each direction, so very small text at a low zoom still has
                // a box that can be mapped and framed.
                return QRectF(r.x() * z, r.y() * z, std::max(r.width() * z, 1.0), std::max(r.height() * z, 1.0));
            }
        }
    }
    return inclusive_rectf(editor_local_rect());
}

QRectF TransformedTextEditOverlay::visual_rect() const {
    return cached_visual_rect_ ? *cached_visual_rect_ : computed_editor_visual_rect();
}

// In text units: 8 screen pixels of tolerance plus room for the glyphs. Size 20 at zoom 2 gives 4
// + 32 = 36. A missing size or one below 2 counts as 1, where the minimum of 12 takes over.
double TransformedTextEditOverlay::path_text_reach() const {
    int size = editor_ != nullptr ? text_editor_int(*editor_, "velmor.documentTextSize").value_or(1) : 1;
    if (size < 2) {
        size = 1;
    }
    return 8.0 / zoom() + std::max(1.6 * size, 12.0);
}

// While a path handle is dragged, the override is the frame to show; the editor keeps its stored
// path until release. Without an editor and without an override there is no path.
std::optional<TextPathFrame> TransformedTextEditOverlay::shown_path() const {
    if (path_override_) {
        return path_override_;
    }
    return editor_ != nullptr ? text_editor_path(*editor_) : std::nullopt;
}

// Reads the path stored in the editor, not the drag's override. Empty when there is no stored
// path, no document-space layout or no line plan, and painting then falls back to the viewport
// rectangles.
std::optional<TransformedTextEditOverlay::PathSessionGeometry> TransformedTextEditOverlay::session_path_geometry()
    const {
    if (editor_ == nullptr || !text_editor_path(*editor_)) {
        return std::nullopt;
    }
    double scale = 1.0;
    QTextDocument* layout = text_editor_document_space_layout(*editor_, scale);
    if (layout == nullptr) {
        return std::nullopt;
    }
    std::optional<TextPathLinePlan> plan = text_editor_path_line_plan(*editor_, *layout);
    if (!plan) {
        return std::nullopt;
    }
    // The line geometry is built before the plan is moved into the result, since it needs the
    // plan's line item.
    TextLineGeometry geometry = TextLineGeometry::from_lines(*layout, {plan->line_item});
    return PathSessionGeometry{std::move(*plan), std::move(geometry)};
}

// Places the widget, collects the region where it takes part and publishes the outline and handle
// positions as properties. Call it after any change to the transform, box size, path or zoom;
// whatever leaves no usable rectangle hides the overlay.
void TransformedTextEditOverlay::sync_geometry() {
    if (canvas_ == nullptr || editor_ == nullptr || editor_->viewport() == nullptr) {
        hide();
        return;
    }
    const QRectF r = visual_rect().adjusted(-4, -4, 4, 4);
    const QPolygonF p = map_editor_rect_to_canvas(r);
    if (p.isEmpty()) {
        hide();
        return;
    }
    // The 4 added before mapping scale with the transform, while these 32 are plain canvas pixels.
    // They make room for handles, edge bands and the rotation zones of radius 28.8.
    const QRect g = p.boundingRect().adjusted(-32, -32, 32, 32).toAlignedRect();
    if (!g.isValid()) {
        hide();
        return;
    }
    // Has to come before the handle positions below, because those subtract pos(); with the old
    // position, region and published centres would be shifted by the distance moved.
    setGeometry(g);
    const QPointF top_left(g.topLeft());
    QRegion region = polygon_region(p, -top_left);
    const auto handle_list = [&](const std::array<ResizeHandle, 4>& handles, bool bands) {
        QVariantList centres;
        for (const ResizeHandle handle : handles) {
            // A hidden handle still adds an empty entry, so an index in the published list keeps
            // naming the same handle.
            if (!resize_handle_shown(handle)) {
                centres << QVariant();
                continue;
            }
            const QPointF centre = handle_overlay_point(handle);
            // Half 3 matches the 6 × 6 square painted for a handle. The larger hit area is not
            // added for corners, but the sides also bring in their edge bands.
            region += square_at(centre, 3);
            if (bands) {
                if (const QPolygonF band = edge_band_polygon(handle); !band.isEmpty()) {
                    region += polygon_region(band, QPointF());
                }
            }
            // Adding the top left corner turns overlay coordinates back into canvas coordinates,
            // the space of the published properties.
            centres << QVariant(centre + top_left);
        }
        return centres;
    };
    const QVariantList corners = handle_list(kCornerHandles, false);
    QVariantList path_centres;
    if (shown_path()) {
        for (const PathHandle handle : {PathHandle::Start, PathHandle::End, PathHandle::Middle}) {
            const QPointF centre = path_handle_center(handle);
            // The half size equals the 9-pixel grab radius, so the region covers the full circle
            // in which a path handle can be caught.
            region += square_at(centre, 9);
            path_centres << QVariant(centre + top_left);
        }
    }
    const QVariantList sides = handle_list(kSideHandles, true);
    // Rotation zones lie outside the box and are left out during a resize, in step with the hit
    // test, which then reports no rotation corner.
    if (!resize_drag_ && text_editor_bool(*editor_, "velmor.textBoxRotateZones")) {
        for (const ResizeHandle corner : kCornerHandles) {
            region += QRegion(square_at(handle_overlay_point(corner), kRotateZoneRadius), QRegion::Ellipse);
        }
    }
    QVariantList polygon;
    for (const QPointF& point : p) {
        polygon << QVariant(point);
    }
    setProperty("velmor.transformedTextEditorPolygon", polygon);
    setProperty("velmor.transformedTextResizeHandleCenters", corners);
    setProperty("velmor.transformedTextSideHandleCenters", sides);
    setProperty("velmor.transformedTextPathHandleCenters", path_centres);
    canvas_->clip_child_to_view(this, region);
    show();
    raise();
    update();
}

// ---- Hit testing.

QPointF TransformedTextEditOverlay::editor_point_for_handle(ResizeHandle handle) const {
    // The result is in zoomed editor pixels, before the transform. On a box at 0, 0 sized 100 ×
    // 40, Right gives (100, 20); None gives the centre (50, 20).
    const QRectF r = visual_rect();
    const double x = r.x();
    const double y = r.y();
    const double w = r.width();
    const double h = r.height();
    switch (handle) {
        case TopLeft:
            return {x, y};
        case TopRight:
            return {x + w, y};
        case BottomLeft:
            return {x, y + h};
        case BottomRight:
            return {x + w, y + h};
        case Top:
            return {x + w / 2, y};
        case Bottom:
            return {x + w / 2, y + h};
        case Left:
            return {x, y + h / 2};
        case Right:
            return {x + w, y + h / 2};
        case None:
            break;
    }
    return {x + w / 2, y + h / 2};
}

QPointF TransformedTextEditOverlay::handle_overlay_point(ResizeHandle handle) const {
    return first_point(map_editor_rect_to_overlay(QRectF(editor_point_for_handle(handle), QSizeF(1, 1))));
}

// A stored path replaces the box controls altogether. Otherwise corners always show, while the
// four sides appear together, and only when both edges measure at least 32 on screen: a box of 200
// × 30 has no side handles, not even on its long edges.
bool TransformedTextEditOverlay::resize_handle_shown(ResizeHandle handle) const {
    if (handle == None || (editor_ != nullptr && text_editor_path(*editor_))) {
        return false;
    }
    if (handle == TopLeft || handle == TopRight || handle == BottomLeft || handle == BottomRight) {
        return true;
    }
    const QPointF tl = handle_overlay_point(TopLeft);
    return length_of(handle_overlay_point(TopRight) - tl) >= kSideHandleMinimum &&
           length_of(handle_overlay_point(BottomLeft) - tl) >= kSideHandleMinimum;
}

// Uses the upright bounding rectangle, so for a turned box this is a quick first rejection and not
// proof that the point is near an edge.
bool TransformedTextEditOverlay::point_near_box(QPointF point, double margin) const {
    return map_editor_rect_to_overlay(visual_rect())
        .boundingRect()
        .adjusted(-margin, -margin, margin, margin)
        .contains(point);
}

QPolygonF TransformedTextEditOverlay::edge_band_polygon(ResizeHandle side) const {
    std::pair<ResizeHandle, ResizeHandle> ends{TopRight, BottomRight};
    if (side == Top) {
        ends = {TopLeft, TopRight};
    } else if (side == Bottom) {
        ends = {BottomLeft, BottomRight};
    } else if (side == Left) {
        ends = {TopLeft, BottomLeft};
    }
    const QPointF a = handle_overlay_point(ends.first);
    const QPointF b = handle_overlay_point(ends.second);
    const double l = length_of(b - a);
    // 8 pixels are trimmed from both ends to keep clear of the corners, so an edge of 16 or less
    // leaves no band. The test also prevents the division by a zero length below.
    if (l <= 16.0) {
        return {};
    }
    const QPointF u = (b - a) / l;
    // This normal may point inwards, depending on the edge and on whether the transform mirrors
    // the box, so it is compared with the direction from the box centre. For the top edge of a 100
    // × 40 box it starts as (0, 1), the product with (0, -20) is negative, and it flips to (0,
    // -1).
    QPointF n(-u.y(), u.x());
    const QPolygonF box = map_editor_rect_to_overlay(visual_rect());
    const QPointF centre = (box[0] + box[2]) / 2;
    const QPointF mid = (a + b) / 2 - centre;
    if (mid.x() * n.x() + mid.y() * n.y() < 0) {
        n = -n;
    }
    // The band reaches 6 pixels outside and 3 inside the edge, so that little of the text area is
    // taken from caret placement. The same top edge gives x from 8 to 92 and y from -6 to 3.
    return QPolygonF{{a + 8 * u + 6 * n, b - 8 * u + 6 * n, b - 8 * u - 3 * n, a + 8 * u - 3 * n}};
}

TransformedTextEditOverlay::ResizeHandle TransformedTextEditOverlay::resize_handle_at(QPointF point) const {
    const VisualRectScope scope(cached_visual_rect_, computed_editor_visual_rect());
    if (!point_near_box(point, kNearBoxMargin)) {
        return None;
    }
    // The order decides ties: corners come before sides, and the squares of all handles before the
    // edge bands. Where squares overlap on a tiny box, the earliest entry wins, so the top left
    // corner comes first.
    for (const ResizeHandle handle : {TopLeft, TopRight, BottomLeft, BottomRight, Top, Bottom, Left, Right}) {
        if (resize_handle_shown(handle)) {
            const QPointF c = handle_overlay_point(handle);
            if (std::abs(point.x() - c.x()) <= kHandleHitHalf && std::abs(point.y() - c.y()) <= kHandleHitHalf) {
                return handle;
            }
        }
    }
    for (const ResizeHandle side : kSideHandles) {
        if (resize_handle_shown(side) && edge_band_polygon(side).containsPoint(point, Qt::OddEvenFill)) {
            return side;
        }
    }
    return None;
}

bool TransformedTextEditOverlay::has_resize_handle_at_canvas_point(QPointF canvas_point) const {
    if (editor_ == nullptr || !isVisible()) {
        return false;
    }
    return resize_handle_at(canvas_point - QPointF(pos())) != None;
}

// Gives the angle in degrees from the box centre to the nearest corner, for a point outside the
// box that is close to a corner but on no handle. With y downwards, the bottom right corner of an
// upright square gives 45.
std::optional<double> TransformedTextEditOverlay::rotate_corner_direction_at(QPointF point) const {
    if (editor_ == nullptr || resize_drag_ || !text_editor_bool(*editor_, "velmor.textBoxRotateZones")) {
        return std::nullopt;
    }
    const VisualRectScope scope(cached_visual_rect_, computed_editor_visual_rect());
    const QPolygonF box = map_editor_rect_to_overlay(visual_rect());
    if (!point_near_box(point, kRotateZoneRadius) || resize_handle_at(point) != None ||
        box.containsPoint(point, Qt::OddEvenFill)) {
        return std::nullopt;
    }
    // Starting at the zone radius makes one comparison do both jobs: a corner farther away than
    // 28.8 is never taken, and a nearer one replaces the last.
    double best = kRotateZoneRadius;
    std::optional<QPointF> candidate;
    for (const ResizeHandle corner : kCornerHandles) {
        const QPointF c = handle_overlay_point(corner);
        const double d = length_of(point - c);
        if (d <= best) {
            best = d;
            candidate = c;
        }
    }
    if (!candidate) {
        return std::nullopt;
    }
    const QPointF centre = (box[0] + box[2]) / 2;
    return degrees(std::atan2(candidate->y() - centre.y(), candidate->x() - centre.x()));
}

// The curve works in text units, so the sampled point is scaled by the zoom before the editor
// mapping divides it out again. Without a path the result is the origin, so callers check for a
// path first.
QPointF TransformedTextEditOverlay::path_handle_center(PathHandle handle) const {
    const std::optional<TextPathFrame> path = shown_path();
    if (!path) {
        return {};
    }
    const TextPathCurve curve(path->path, 1.0);
    const auto [s0, len] = text_path_span(curve, path->range);
    const double s = handle == PathHandle::Start ? s0 : handle == PathHandle::End ? s0 + len : s0 + len / 2;
    const TextPathSample sample = curve.sample(s);
    return map_editor_point_to_canvas(QPointF(sample.x, sample.y) * zoom()) - QPointF(pos());
}

TransformedTextEditOverlay::PathHandle TransformedTextEditOverlay::path_handle_at(QPointF point) const {
    if (!shown_path()) {
        return PathHandle::None;
    }
    double best = kPathHandleRadius;
    PathHandle candidate = PathHandle::None;
    for (const PathHandle handle : {PathHandle::Start, PathHandle::End, PathHandle::Middle}) {
        const double d = length_of(point - path_handle_center(handle));
        // The comparison includes equality, so when two handles lie on the same spot the later one
        // in the list is taken; the middle handle stays reachable on a very short range.
        if (d <= best) {
            best = d;
            candidate = handle;
        }
    }
    return candidate;
}

// Distance is compared in text units, the unit of the reach. The nearest point on the curve
// counts, so clicks inside a curved path's bounding box but far from its text are refused.
bool TransformedTextEditOverlay::overlay_point_near_path(QPointF point) const {
    const std::optional<TextPathFrame> path = shown_path();
    const std::optional<QPointF> local = path ? map_overlay_point_to_editor(point) : std::nullopt;
    if (!local) {
        return false;
    }
    const TextPathCurve curve(path->path, 1.0);
    const QPointF units = *local / zoom();
    return curve.nearest(units.x(), units.y()).distance <= path_text_reach();
}

// Accepts points up to 4 pixels outside the frame. A path also needs the point near the curve,
// except while a selection is being dragged, so that the pointer may cut across a bend without the
// selection stalling.
std::optional<int> TransformedTextEditOverlay::cursor_position_for_overlay_point(QPointF point) const {
    const std::optional<QPointF> local = editor_ != nullptr ? map_overlay_point_to_editor(point) : std::nullopt;
    if (!local || !editor_local_rect().adjusted(-4, -4, 4, 4).contains(rounded(*local))) {
        return std::nullopt;
    }
    if (shown_path() && !selecting_ && !overlay_point_near_path(point)) {
        return std::nullopt;
    }
    return text_editor_position_at_local_point(*editor_, *local / zoom());
}

void TransformedTextEditOverlay::update_hover_cursor(QPointF point, Qt::KeyboardModifiers modifiers) {
    const VisualRectScope scope(cached_visual_rect_, computed_editor_visual_rect());
    // Tested in the order rotation, path handle, resize handle, text. The surrounding scope keeps
    // the visual rectangle fixed across these nested tests.
    if (const std::optional<double> angle = rotate_corner_direction_at(point)) {
        setCursor(corner_rotate_cursor(*angle));
        return;
    }
    if (path_handle_at(point) != PathHandle::None) {
        setCursor(Qt::PointingHandCursor);
        return;
    }
    if (const ResizeHandle handle = resize_handle_at(point); handle != None) {
        const QRectF r = visual_rect();
        const QPointF centre = r.center();
        // Steps from the centre towards the handle by half the shorter side, at least 1. Mapping
        // both ends and subtracting cancels the translation and leaves the direction on screen,
        // including rotation, mirroring and the turn of the view.
        const double f = std::max(std::min(r.width(), r.height()) / 2, 1.0);
        const QPointF v =
            map_editor_point_to_canvas(centre + f * handle_direction(handle)) - map_editor_point_to_canvas(centre);
        if (std::abs(v.x()) < 1e-9 && std::abs(v.y()) < 1e-9) {
            setCursor(Qt::SizeAllCursor);
            return;
        }
        // Resize cursors look the same from both ends, so the angle is folded into 0 to 180. An
        // upright top left handle on a square gives -135, then 225, then 45.
        const double angle = std::fmod(degrees(std::atan2(v.y(), v.x())) + 360.0, 180.0);
        // Sectors of 45 degrees are centred on the four shapes: 45 gives floor(67.5 / 45) = 1, the
        // falling diagonal. The remainder brings angles near 180, where the quotient is 4, back to
        // the horizontal cursor.
        const int k = static_cast<int>(std::floor((angle + 22.5) / 45.0)) % 4;
        static constexpr Qt::CursorShape kShapes[] = {Qt::SizeHorCursor, Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                                      Qt::SizeBDiagCursor};
        setCursor(kShapes[k]);
        return;
    }
    setCursor(modifiers.testFlag(Qt::ControlModifier) ? Qt::SizeAllCursor : Qt::IBeamCursor);
}

bool TransformedTextEditOverlay::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) {
        return QWidget::event(event);
    }
    const auto& help = *static_cast<QHelpEvent*>(event);
    if (editor_ != nullptr && !resize_drag_ && text_editor_bool(*editor_, "velmor.textHiddenLines") &&
        resize_handle_at(QPointF(help.pos())) == BottomRight) {
        // The rectangle is in overlay coordinates; Qt hides the tip once the pointer leaves it, so
        // the hint stays tied to the bottom right handle.
        QToolTip::showText(
            help.globalPos(),
            QCoreApplication::translate("velmor::ui::MainWindow", "Some text does not fit. Drag to enlarge the box."),
            this, square_at(handle_overlay_point(BottomRight), kHandleHitHalf));
        return true;
    }
    QToolTip::hideText();
    // Ignoring the event while returning true skips the base handling here and leaves Qt free to
    // offer the tooltip to the parent widget.
    event->ignore();
    return true;
}

// ---- Mouse input.

bool TransformedTextEditOverlay::handle_canvas_mouse_event(QMouseEvent* event, QPointF canvas_point) {
    // Entry for mouse events that reached the canvas instead of this widget. The result tells the
    // canvas whether the event was consumed; false leaves it to the canvas.
    if (event == nullptr || editor_ == nullptr || !isVisible() || canvas_ == nullptr) {
        return false;
    }
    const QEvent::Type type = event->type();
    const QPointF q = canvas_point - QPointF(pos());
    if (resize_drag_ || path_drag_ || selecting_) {
        // A running drag takes moves and releases wherever the pointer is, without the position
        // tests below, so it can end outside the box or the view.
        if (type != QEvent::MouseButtonRelease && type != QEvent::MouseMove) {
            return false;
        }
    } else {
        // With no drag here, a release or a move with the left button down belongs to a gesture
        // begun elsewhere and must not be taken over.
        if (type == QEvent::MouseButtonRelease ||
            (type == QEvent::MouseMove && event->buttons().testFlag(Qt::LeftButton))) {
            return false;
        }
        if (!canvas_->view_content_rect().contains(canvas_point)) {
            return false;
        }
        if (resize_handle_at(q) == None && path_handle_at(q) == PathHandle::None) {
            if (!shown_path()) {
                const std::optional<QPointF> local = map_overlay_point_to_editor(q);
                // Both tests are needed for boxes: the point has to lie within the widget and,
                // mapped back, within the text frame. A turned box leaves large empty corners in
                // its widget rectangle that only the second test refuses.
                if (!rect().adjusted(-2, -2, 2, 2).contains(rounded(q)) || !local ||
                    !editor_local_rect().adjusted(-4, -4, 4, 4).contains(rounded(*local))) {
                    return false;
                }
            } else if (!overlay_point_near_path(q)) {
                return false;
            }
        }
    }
    QMouseEvent local(type, q, event->globalPosition(), event->button(), event->buttons(), event->modifiers(),
                      QPointingDevice::primaryPointingDevice());
    // A new mouse event starts out accepted. Clearing that first makes acceptance mean that a
    // handler really used it; a mere hover updates the cursor and still returns false.
    local.setAccepted(false);
    switch (type) {
        case QEvent::MouseButtonPress:
            mousePressEvent(&local);
            break;
        case QEvent::MouseButtonRelease:
            mouseReleaseEvent(&local);
            break;
        case QEvent::MouseButtonDblClick:
            mouseDoubleClickEvent(&local);
            break;
        case QEvent::MouseMove:
            mouseMoveEvent(&local);
            break;
        default:
            return false;
    }
    if (local.isAccepted()) {
        event->accept();
    }
    return local.isAccepted();
}

// Unlike the lookup for a press, this one sets no limit on the distance from the text, so a
// selection dragged far outside still gets a position. It is empty only without an editor or an
// invertible transform.
std::optional<int> TransformedTextEditOverlay::drag_cursor_position_for_canvas_point(QPointF canvas_point) const {
    if (editor_ == nullptr) {
        return std::nullopt;
    }
    const std::optional<QPointF> local = map_canvas_point_to_editor(canvas_point, current_transform());
    if (!local) {
        return std::nullopt;
    }
    return text_editor_position_at_local_point(*editor_, *local / zoom());
}

void TransformedTextEditOverlay::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || editor_ == nullptr) {
        event->ignore();
        return;
    }
    const QPointF point = event->position();
    // Path handles are tested first, then resize handles, then text, because handles lie on top of
    // text that could take the click as well.
    if (const PathHandle handle = path_handle_at(point); handle != PathHandle::None) {
        if (const std::optional<TextPathFrame> stored = text_editor_path(*editor_)) {
            QToolTip::hideText();
            // The overlay accepts focus on click, so the focus is handed straight back to the
            // editor; otherwise typing would stop and the caret would vanish.
            editor_->setFocus(Qt::MouseFocusReason);
            const QPointF local = map_overlay_point_to_editor(point).value_or(QPointF()) / zoom();
            const TextPathCurve curve(stored->path, 1.0);
            // The arc length under the pointer at the press is stored, so the middle handle later
            // moves by the difference and does not jump to the pointer.
            path_drag_ =
                PathDragState{handle, stored->path, stored->range, curve.nearest(local.x(), local.y()).arc_length};
            path_override_.reset();
            event->accept();
            return;
        }
    }
    if (const ResizeHandle handle = resize_handle_at(point); handle != None) {
        QToolTip::hideText();
        editor_->setFocus(Qt::MouseFocusReason);
        ResizeDragState drag;
        drag.handle = handle;
        // The committed transform and the press point measured under it stay fixed for the whole
        // drag. Measuring under the preview would feed each move's result into the next one.
        drag.start_transform = transform_;
        drag.press_point =
            map_canvas_point_to_editor(point + QPointF(pos()), transform_).value_or(editor_point_for_handle(handle));
        drag.start_area = text_editor_area(*editor_);
        // Missing or tiny sizes start at 16, the smallest box a resize can produce.
        drag.start_size = QSize(std::max(16, text_editor_int(*editor_, "velmor.documentTextWidth").value_or(16)),
                                std::max(16, text_editor_int(*editor_, "velmor.documentTextHeight").value_or(16)));
        if (drag.start_area) {
            if (const std::optional<VectorPathBounds> b = drag.start_area->bounds()) {
                // With an area contour the handles sit on the contour's bounds, so those give the
                // start size, rounded up. At least 1, because release divides by it to get the
                // scale.
                drag.start_size = QSize(std::max(1, static_cast<int>(std::ceil(b->max_x - b->min_x))),
                                        std::max(1, static_cast<int>(std::ceil(b->max_y - b->min_y))));
            }
        }
        resize_drag_ = std::move(drag);
        event->accept();
        return;
    }
    if (const std::optional<int> position = cursor_position_for_overlay_point(point)) {
        editor_->setFocus(Qt::MouseFocusReason);
        QTextCursor cursor = editor_->textCursor();
        const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
        // The test uses up the armed double click. With Shift held it is not run, so extending a
        // selection leaves the armed state as it was.
        if (!shift && text_editor_press_completes_triple_click(*editor_, event->globalPosition())) {
            const auto [start, end] = text_editor_line_range_at(*editor_, *position);
            cursor.setPosition(start);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            selection_anchor_ = start;
            editor_->setTextCursor(cursor);
            // The line stays selected: with selecting on, the slightest move before release would
            // replace it with a selection from the line's start to the pointer.
            selecting_ = false;
        } else {
            if (shift) {
                // Shift extends from the caret's current position. Setting that position first
                // drops any older selection, so the new one runs from there to the click.
                selection_anchor_ = cursor.position();
                cursor.setPosition(selection_anchor_);
                cursor.setPosition(*position, QTextCursor::KeepAnchor);
            } else {
                selection_anchor_ = *position;
                cursor.setPosition(*position);
            }
            editor_->setTextCursor(cursor);
            selecting_ = true;
        }
        event->accept();
        update();
        return;
    }
    event->ignore();
}

void TransformedTextEditOverlay::mouseMoveEvent(QMouseEvent* event) {
    if (path_drag_) {
        path_override_ = path_frame_for_drag(event->position());
        sync_geometry();
        event->accept();
        return;
    }
    if (!resize_drag_) {
        if (selecting_ && event->buttons().testFlag(Qt::LeftButton) && editor_ != nullptr) {
            const std::optional<int> position = cursor_position_for_overlay_point(event->position());
            // Off the text the selection keeps its last extent, and the event is left unaccepted.
            if (!position) {
                event->ignore();
                return;
            }
            QTextCursor cursor = editor_->textCursor();
            cursor.setPosition(selection_anchor_);
            cursor.setPosition(*position, QTextCursor::KeepAnchor);
            editor_->setTextCursor(cursor);
            event->accept();
            update();
            return;
        }
        update_hover_cursor(event->position(), event->modifiers());
        // Hovering changes nothing but the cursor, so the event stays available to others.
        event->ignore();
        return;
    }
    // If the pointer cannot be mapped, the last preview stays; the move still counts as used,
    // since the drag owns the mouse.
    if (const std::optional<ResizeResult> g = resize_geometry_for_event(*event)) {
        preview_transform_ = g->transform;
        pending_box_size_ = QSizeF(g->size);
        sync_geometry();
    }
    event->accept();
}

// Works out the full result from the drag's start on each call and changes no state, so move and
// release agree and rounding does not add up. The global position is used because the overlay
// itself moves during the drag.
std::optional<TransformedTextEditOverlay::ResizeResult> TransformedTextEditOverlay::resize_geometry_for_event(
    const QMouseEvent& event) const {
    if (canvas_ == nullptr || editor_ == nullptr || !resize_drag_) {
        return std::nullopt;
    }
    const ResizeDragState& drag = *resize_drag_;
    const std::optional<QPointF> local = map_canvas_point_to_editor(
        QPointF(canvas_->mapFromGlobal(rounded(event.globalPosition()))), drag.start_transform);
    if (!local) {
        return std::nullopt;
    }
    const QPointF d = (*local - drag.press_point) / zoom();
    const double w = drag.start_size.width();
    const double h = drag.start_size.height();
    // Left and top edges may move inwards only until 16 units remain: with width 100, a shift of
    // 95 is held at 84. Moving outwards is not limited.
    const double ox = std::min(d.x(), w - 16);
    const double oy = std::min(d.y(), h - 16);
    const double grown_w = std::max(w + d.x(), 16.0);
    const double grown_h = std::max(h + d.y(), 16.0);
    // o is the new top left corner and s the new bottom right corner, both in the old box's units,
    // so the size is s - o. From 100 × 50, moving the top left by (10, 5) gives 90 × 45 with the
    // opposite corner unmoved.
    QPointF o;
    QSizeF s(w, h);
    switch (drag.handle) {
        case TopLeft:
            o = {ox, oy};
            break;
        case TopRight:
            o = {0, oy}, s = {grown_w, h};
            break;
        case BottomLeft:
            o = {ox, 0}, s = {w, grown_h};
            break;
        case BottomRight:
            s = {grown_w, grown_h};
            break;
        case Top:
            o = {0, oy};
            break;
        case Bottom:
            s = {w, grown_h};
            break;
        case Left:
            o = {ox, 0};
            break;
        case Right:
            s = {grown_w, h};
            break;
        case None:
            return std::nullopt;
    }
    // The new origin goes through the start transform, so on a turned or scaled box the edges not
    // being dragged stay in place on screen as well.
    const QPointF q = drag.start_transform.map(o);
    return ResizeResult{with_translation(drag.start_transform, q),
                        QSize(std::max(16, nearest(s.width() - o.x())), std::max(16, nearest(s.height() - o.y())))};
}

// Computes the frame from the path and range stored at the press and changes no state. If the
// pointer cannot be mapped or the path has no length, the stored frame comes back unchanged.
std::optional<TextPathFrame> TransformedTextEditOverlay::path_frame_for_drag(QPointF point) const {
    if (!path_drag_) {
        return std::nullopt;
    }
    const PathDragState& drag = *path_drag_;
    const TextPathFrame unchanged{drag.path, drag.range};
    const std::optional<QPointF> local = map_canvas_point_to_editor(point + QPointF(pos()), transform_);
    if (!local) {
        return unchanged;
    }
    const TextPathCurve curve(drag.path, 1.0);
    const double total = curve.total_length();
    // Written as a negated comparison so that a NaN length is refused too.
    if (curve.empty() || !(total > 0.0)) {
        return unchanged;
    }
    const int n = curve.segment_count();
    const bool closed = curve.closed();
    const QPointF units = *local / zoom();
    const TextPathProjection nearest_point = curve.nearest(units.x(), units.y());
    const double d = nearest_point.arc_length;
    const auto [s0, len] = text_path_span(curve, drag.range);
    // The shortest range a drag may leave: 4 units, or half the path if that is shorter. It keeps
    // the two end handles from crossing or collapsing onto each other.
    const double m = std::min(total / 2, 4.0);
    const auto wrap = [total](double value) {
        // std::fmod keeps the sign of its first argument, so a negative remainder is lifted by one
        // turn: -10 on a length of 100 becomes 90.
        double r = std::fmod(value, total);
        return r < 0 ? r + total : r;
    };
    double a = s0;
    double l = len;
    switch (drag.handle) {
        case PathHandle::Start: {
            // The end stays fixed while the start moves. On a closed path, a distance of 0 becomes
            // a full turn, so dragging the start onto the end fills the whole loop and does not
            // empty it.
            const double e = s0 + len;
            if (closed) {
                double w = std::fmod(e - d, total);
                if (w <= 0) {
                    w += total;
                }
                l = w < m ? m : std::min(total, w);
                a = wrap(e - l);
            } else {
                const double w = e - d;
                l = w < m ? m : std::min(e, w);
                // On an open path the start is the fixed end minus the length, kept within the
                // path. With total 100, end 70 and the pointer at 40, length 30 starts at 40; with
                // the pointer past the end at 80, the minimum 4 starts at 66.
                a = e - l < 0 ? 0 : std::min(std::max(total - l, 0.0), e - l);
            }
            break;
        }
        case PathHandle::End: {
            if (closed) {
                // The start stays fixed here. On a closed path of 100 with start 80 and the
                // pointer at 10, the remainder -70 becomes 30, so the range crosses the seam.
                double w = std::fmod(d - s0, total);
                if (w <= 0) {
                    w += total;
                }
                l = w < m ? m : std::min(total, w);
                a = wrap(s0);
            } else {
                const double w = d - s0;
                l = w < m ? m : std::min(total - s0, w);
                a = s0 < 0 ? 0 : std::min(s0, std::max(total - l, 0.0));
            }
            break;
        }
        case PathHandle::Middle: {
            // Shifts the range by the distance the pointer travelled along the path and keeps its
            // length. An open path stops it at both ends, while a closed one lets it run around.
            const double a0 = s0 + d - drag.grab_distance;
            a = closed ? wrap(a0) : (a0 < 0 ? 0 : std::min(a0, std::max(total - len, 0.0)));
            break;
        }
        case PathHandle::None:
            return TextPathFrame{drag.path, normalized_text_path_range(drag.path, drag.range)};
    }
    TextPathRange range{curve.parameter_at_distance(a), 0.0};
    // A range across the seam gets an end parameter one full turn higher, with one unit per
    // segment, so the end stays above the start. Start 80 with length 30 on 100 ends at the
    // parameter for 10 plus the segment count.
    if (closed && a + l > total) {
        range.end = curve.parameter_at_distance(a + l - total) + n;
    } else {
        range.end = curve.parameter_at_distance(a + l);
    }
    VectorPath path = drag.path;
    if (drag.handle == PathHandle::Middle) {
        const double h =
            editor_ != nullptr ? text_editor_int(*editor_, "velmor.documentTextSize").value_or(0) * 0.5 : 0;
        // Dragging the middle handle across the curve moves the text to its other side by
        // reversing the path. The pointer must be farther away than half the text size, at least 6
        // units, so small wobbles do not flip it: size 24 needs more than 12. As the stored path
        // is the starting point, going back undoes the flip.
        if (!nearest_point.side && nearest_point.distance > std::max(h, 6.0)) {
            range = reversed_text_path_range(path, range);
            path = reversed_text_path(path);
        }
    }
    // Normalised against the final path, after any reversal and before the path is moved into the
    // result.
    const TextPathRange normal = normalized_text_path_range(path, range);
    return TextPathFrame{std::move(path), normal};
}

void TransformedTextEditOverlay::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (path_drag_) {
        const std::optional<TextPathFrame> frame = path_frame_for_drag(event->position());
        // Compared with the state at the press, so a click that changes nothing writes no
        // properties and triggers no callback.
        const bool changed = frame && (!(frame->path == path_drag_->path) || frame->range != path_drag_->range);
        // The result was taken first, because it needs the drag state. With drag and override
        // gone, the synchronisation below reads the path just stored in the editor.
        path_drag_.reset();
        path_override_.reset();
        if (frame && changed && editor_ != nullptr) {
            set_text_editor_path_properties(*editor_, frame);
            schedule_resize_callback();
        }
        sync_geometry();
        update_hover_cursor(event->position(), event->modifiers());
        event->accept();
        return;
    }
    if (resize_drag_) {
        const std::optional<ResizeResult> g = resize_geometry_for_event(*event);
        if (g && editor_ != nullptr) {
            // The preview stays set after release and bridges the time until the deferred callback
            // configures the overlay with the committed transform.
            preview_transform_ = g->transform;
            pending_box_size_ = QSizeF(g->size);
            const QTransform& t = g->transform;
            editor_->setProperty("velmor.textTransformOverride",
                                 QString::fromStdString(serialize_layer_affine_transform(
                                     {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()})));
            // These values were measured on the layout before the resize. Left in place, the old
            // visible rectangle would be used again as the frame as soon as the pending size is
            // dropped.
            for (const char* name :
                 {"velmor.sourceVisibleAnchor", "velmor.sourceVisibleSize", "velmor.sourceLineStartFraction",
                  "velmor.sourceInkOffset", "velmor.sourceFirstBaseline", "velmor.sourceDocumentBaseline",
                  "velmor.textVisibleLocalRect", "velmor.textRenderLocalRect"}) {
                editor_->setProperty(name, QVariant());
            }
            // Halves round up here, so -2.5 gives -2, whereas the lround helper above would give
            // -3.
            editor_->setProperty("velmor.documentTextX", static_cast<int>(std::floor(t.dx() + 0.5)));
            editor_->setProperty("velmor.documentTextY", static_cast<int>(std::floor(t.dy() + 0.5)));
            editor_->setProperty("velmor.documentTextFlow", QStringLiteral("box"));
            if (resize_drag_->start_area) {
                VectorPath area = *resize_drag_->start_area;
                if (const std::optional<VectorPathBounds> b = area.bounds()) {
                    const double sx = static_cast<double>(g->size.width()) / resize_drag_->start_size.width();
                    const double sy = static_cast<double>(g->size.height()) / resize_drag_->start_size.height();
                    // Scales the contour about its own minimum corner, which therefore stays put.
                    // With minimum 10 and factor 2 the offset is -10: 10 maps to 10, and 30 maps
                    // to 50.
                    transform_vector_path(area, {sx, 0.0, 0.0, sy, (1 - sx) * b->min_x, (1 - sy) * b->min_y});
                }
                editor_->setProperty("velmor.documentTextArea", QString::fromStdString(serialize_vector_path(area)));
            }
            editor_->setProperty("velmor.documentTextWidth", g->size.width());
            editor_->setProperty("velmor.documentTextHeight", g->size.height());
            sync_geometry();
        }
        resize_drag_.reset();
        update_hover_cursor(event->position(), event->modifiers());
        // Runs even when no result could be computed, so the owner is told that the drag has
        // ended.
        schedule_resize_callback();
        event->accept();
        return;
    }
    if (selecting_) {
        // The selection was already applied during press and moves; release just ends the drag.
        selecting_ = false;
        event->accept();
        return;
    }
    event->ignore();
}

void TransformedTextEditOverlay::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || editor_ == nullptr) {
        event->ignore();
        return;
    }
    const std::optional<QPointF> local = map_overlay_point_to_editor(event->position());
    // The frame is used without the 4 pixels of tolerance a single press gets.
    if (!local || !editor_local_rect().contains(rounded(*local))) {
        event->ignore();
        return;
    }
    editor_->setFocus(Qt::MouseFocusReason);
    // A third click arrives as a plain press, so the time and place of this double click are noted
    // for that press to recognise it and select the line.
    arm_text_editor_triple_click(*editor_, event->globalPosition());
    QTextCursor cursor = editor_->textCursor();
    cursor.setPosition(text_editor_position_at_local_point(*editor_, *local / zoom()));
    cursor.select(QTextCursor::WordUnderCursor);
    selection_anchor_ = cursor.selectionStart();
    editor_->setTextCursor(cursor);
    // Moves before the release must not shrink the selected word to a character range.
    selecting_ = false;
    event->accept();
    update();
}

// Several requests before the event loop runs end in a single call. Without an editor or a
// callback nothing is scheduled.
void TransformedTextEditOverlay::schedule_resize_callback() {
    if (resize_callback_pending_ || editor_ == nullptr || !resize_callback_) {
        return;
    }
    resize_callback_pending_ = true;
    // A zero timer runs the callback after the current mouse handler has returned, so it may
    // reconfigure the overlay freely. The guarded pointer turns null if the editor is deleted
    // meanwhile, and using this as the context cancels the call if the overlay goes first.
    QTimer::singleShot(0, this, [this, guarded = QPointer<QTextEdit>(editor_)] {
        // Cleared before the call, so that a request made from within the callback is scheduled
        // and not swallowed.
        resize_callback_pending_ = false;
        if (guarded != nullptr && resize_callback_) {
            // The call configures the overlay again, which replaces the callback.
            const std::function<void(QTextEdit*)> callback = resize_callback_;
            callback(guarded);
        }
    });
}

// ---- Painting.

void TransformedTextEditOverlay::paintEvent(QPaintEvent* /*event*/) {
    if (canvas_ == nullptr || editor_ == nullptr || editor_->viewport() == nullptr) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double z = zoom();
    const QPointF offset(pos());
    // Takes text units, unlike the mapping it calls, which expects them multiplied by the zoom.
    const auto to_overlay = [this, z, offset](QPointF units) { return map_editor_point_to_canvas(units * z) - offset; };
    const std::optional<PathSessionGeometry> path_geometry = session_path_geometry();
    const QTextCursor cursor = editor_->textCursor();
    if (cursor.hasSelection()) {
        QColor highlight = editor_->palette().color(QPalette::Highlight);
        highlight.setAlpha(120);
        painter.setPen(Qt::NoPen);
        painter.setBrush(highlight);
        // On a path a selected piece is bent along the curve and drawn as a strip polygon;
        // otherwise the editor's own rectangles are mapped as four-cornered polygons, which follow
        // any rotation.
        if (path_geometry) {
            for (const QRectF& r :
                 path_geometry->geometry.selection_rects(cursor.selectionStart(), cursor.selectionEnd())) {
                QPolygonF polygon;
                for (const QPointF& p : path_geometry->plan.strip(r)) {
                    polygon << to_overlay(p);
                }
                painter.drawPolygon(polygon, Qt::OddEvenFill);
            }
        } else {
            for (const QRect& piece : text_editor_viewport_selection_rects(*editor_)) {
                painter.drawPolygon(map_editor_rect_to_overlay(QRectF(piece)), Qt::OddEvenFill);
            }
        }
    }
    const int cursor_width = editor_->cursorWidth();
    // At least 3 pixels wide so the caret stays visible, though a cursor width of 0 still means no
    // caret at all.
    const double w = std::max(cursor_width, 3);
    QPolygonF caret;
    if (path_geometry) {
        const QRectF r = path_geometry->geometry.caret_rect(text_editor_caret_position(*editor_));
        if (cursor_width > 0 && r.height() > 0) {
            const QPointF a = to_overlay(path_geometry->plan.map(r.topLeft()));
            const QPointF b = to_overlay(path_geometry->plan.map(QPointF(r.x(), r.y() + r.height())));
            // Coinciding ends would make the length below 0 and the division invalid, so no caret
            // is drawn then.
            if (a != b) {
                const QPointF d = b - a;
                // A vector across the caret, half its width long. From (0, 0) to (0, 20) with
                // width 3 it is (-1.5, 0), so the caret reaches 1.5 pixels to either side of its
                // line.
                const QPointF n = QPointF(-d.y(), d.x()) / length_of(d) * (w / 2);
                caret = QPolygonF{{a - n, a + n, b + n, b - n}};
            }
        }
    } else {
        QRect r = text_editor_viewport_caret_rect(*editor_);
        if (r.isValid() && cursor_width > 0) {
            // In vertical text the caret lies across the column, so its thickness is the height of
            // the rectangle and not the width.
            if (text_editor_is_vertical(*editor_)) {
                r.setHeight(static_cast<int>(w));
            } else {
                r.setWidth(static_cast<int>(w));
            }
            caret = map_editor_rect_to_overlay(QRectF(r));
        }
    }
    if (caret.isEmpty()) {
        setProperty("velmor.transformedTextCaretPolygon", QVariant());
    } else {
        QVariantList corners;
        for (const QPointF& p : caret) {
            // Published in canvas coordinates, and also while the caret is blinked off or the
            // editor lacks focus, so the property tells where the caret is and not whether it
            // shows.
            corners << QVariant(p + offset);
        }
        setProperty("velmor.transformedTextCaretPolygon", corners);
        const int phase = caret_phase_ms();
        // Even phases show the caret and odd ones hide it: with a phase of 333, it is on from 0 to
        // 332 ms and off from 333 to 665.
        const bool on = phase == 0 || !caret_clock_.isValid() || (caret_clock_.elapsed() / phase) % 2 == 0;
        if (editor_->hasFocus() && on) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(editor_->palette().color(QPalette::Text));
            painter.drawPolygon(caret);
        }
    }
    const QRectF visual = visual_rect();
    if (visual.width() > 0 && visual.height() > 0) {
        paint_text_box_controls(painter);
    }
}

void TransformedTextEditOverlay::paint_text_box_controls(QPainter& painter) const {
    const double z = zoom();
    const QPointF offset(pos());
    QPen pen(theme().resize_handle_border, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    const QBrush fill(theme().resize_handle_bg);
    const auto units_to_overlay = [this, z, offset](double u, double v) {
        return map_editor_point_to_canvas(QPointF(u, v) * z) - offset;
    };
    if (const std::optional<TextPathFrame> path = shown_path()) {
        if (!path->path.subpaths.empty() && !path->path.subpaths.front().anchors.empty()) {
            const PathSubpath& sub = path->path.subpaths.front();
            const auto& anchors = sub.anchors;
            QPainterPath outline(units_to_overlay(anchors[0].x, anchors[0].y));
            // The count sets how many curves are drawn. On a closed path the last one leads back
            // to the first anchor, which the remainder in the indices provides.
            const int segments = text_path_segment_count(path->path);
            for (int i = 1; i <= segments; ++i) {
                const PathAnchor& from = anchors[static_cast<std::size_t>(i - 1) % anchors.size()];
                const PathAnchor& to = anchors[static_cast<std::size_t>(i) % anchors.size()];
                outline.cubicTo(units_to_overlay(from.out_x, from.out_y), units_to_overlay(to.in_x, to.in_y),
                                units_to_overlay(to.x, to.y));
            }
            if (sub.closed) {
                outline.closeSubpath();
            }
            draw_text_box_outline(painter, outline);
        }
        const TextPathCurve curve(path->path, 1.0);
        const auto [s0, len] = text_path_span(curve, path->range);
        // In text units, so the end ticks grow with the zoom: 0.6 of the text size, at least 6.
        // Size 20 gives 12.
        const double tick = std::max(
            0.6 * (editor_ != nullptr ? text_editor_int(*editor_, "velmor.documentTextSize").value_or(0) : 0), 6.0);
        painter.setPen(pen);
        for (const double s : {s0, s0 + len}) {
            const TextPathSample p = curve.sample(s);
            // The tick stands square to the path: where the tangent is (1, 0) it runs from the
            // curve straight up, since y grows downwards.
            painter.drawLine(units_to_overlay(p.x, p.y),
                             units_to_overlay(p.x + tick * p.tangent_y, p.y - tick * p.tangent_x));
        }
        painter.setBrush(fill);
        const QPointF start = path_handle_center(PathHandle::Start);
        const QPointF end = path_handle_center(PathHandle::End);
        const QPointF middle = path_handle_center(PathHandle::Middle);
        // The shapes tell the handles apart: a circle at the start, a square at the end and a
        // diamond in the middle. The diamond is drawn last, so it stays on top when they meet.
        painter.drawEllipse(QRectF(start - QPointF(4.5, 4.5), QSizeF(9, 9)));
        painter.drawRect(QRectF(end - QPointF(4, 4), QSizeF(8, 8)));
        painter.drawPolygon(QPolygonF{{middle + QPointF(0, -5.5), middle + QPointF(5.5, 0), middle + QPointF(0, 5.5),
                                       middle + QPointF(-5.5, 0)}},
                            Qt::OddEvenFill);
        // The flag describes the text laid out on the stored path, so it is not shown while a
        // dragged path is previewed.
        if (!path_override_ && editor_ != nullptr && text_editor_bool(*editor_, "velmor.textHiddenLines")) {
            draw_text_overflow_marker(painter, QRectF(end - QPointF(4, 4), QSizeF(8, 8)));
        }
        return;
    }
    QPainterPath outline;
    const std::optional<VectorPath> area = editor_ != nullptr ? text_editor_area(*editor_) : std::nullopt;
    if (area && !area->subpaths.empty() && !area->subpaths.front().anchors.empty()) {
        double sx = 1.0;
        double sy = 1.0;
        if (pending_box_size_ && editor_ != nullptr) {
            const int width = text_editor_int(*editor_, "velmor.documentTextWidth").value_or(0);
            const int height = text_editor_int(*editor_, "velmor.documentTextHeight").value_or(0);
            // Stretches the stored contour to the size being dragged. Once release has stored that
            // size, the factor is 1, so the new contour is not scaled twice. Widths below 2, or
            // missing ones, count as 1 to avoid dividing by 0.
            sx = pending_box_size_->width() / (width < 2 ? 1 : width);
            sy = pending_box_size_->height() / (height < 2 ? 1 : height);
        }
        const auto area_point = [&](double u, double v) {
            return map_editor_point_to_canvas(QPointF(u * sx * z, v * sy * z)) - offset;
        };
        const auto& anchors = area->subpaths.front().anchors;
        outline.moveTo(area_point(anchors[0].x, anchors[0].y));
        for (std::size_t i = 0; i < anchors.size(); ++i) {
            const PathAnchor& from = anchors[i];
            // The remainder joins the last anchor to the first, because an area is drawn closed
            // whatever its subpath says.
            const PathAnchor& to = anchors[(i + 1) % anchors.size()];
            outline.cubicTo(area_point(from.out_x, from.out_y), area_point(to.in_x, to.in_y), area_point(to.x, to.y));
        }
        outline.closeSubpath();
    } else {
        outline.addPolygon(map_editor_rect_to_overlay(visual_rect()));
        outline.closeSubpath();
    }
    draw_text_box_outline(painter, outline);
    painter.setPen(pen);
    painter.setBrush(fill);
    for (const ResizeHandle handle : {TopLeft, TopRight, BottomLeft, BottomRight, Top, Bottom, Left, Right}) {
        if (resize_handle_shown(handle)) {
            painter.drawRect(QRectF(handle_overlay_point(handle) - QPointF(3, 3), QSizeF(6, 6)));
        }
    }
    if (editor_ != nullptr && text_editor_bool(*editor_, "velmor.textHiddenLines")) {
        // Drawn after the handles with the same 6 × 6 rectangle, so it covers the bottom right
        // handle, the one that carries the tooltip about text that does not fit.
        draw_text_overflow_marker(painter, QRectF(handle_overlay_point(BottomRight) - QPointF(3, 3), QSizeF(6, 6)));
    }
}

// ---- Free helpers.

TransformedTextEditOverlay* transformed_text_edit_overlay_for_canvas(QWidget* canvas) {
    if (canvas == nullptr) {
        return nullptr;
    }
    // The name has to match the one set in the constructor. The search stops at direct children,
    // and the cast gives null if a widget of that name has another type.
    return dynamic_cast<TransformedTextEditOverlay*>(
        canvas->findChild<QWidget*>(QStringLiteral("transformedTextEditOverlay"), Qt::FindDirectChildrenOnly));
}

bool text_editor_has_contour(const QObject& editor) {
    return text_editor_area(editor).has_value() || text_editor_path(editor).has_value();
}

// The state is kept as properties on the editor, with wall-clock time in milliseconds and a global
// position, so it does not depend on the overlay moving or being configured again.
void arm_text_editor_triple_click(QObject& editor, QPointF global_point) {
    editor.setProperty("velmor.textTripleClickArmedMs",
                       QVariant::fromValue<qint64>(QDateTime::currentMSecsSinceEpoch()));
    editor.setProperty("velmor.textTripleClickGlobalPoint", global_point);
}

bool text_editor_press_completes_triple_click(QObject& editor, QPointF global_point) {
    const QVariant armed = editor.property("velmor.textTripleClickArmedMs");
    const QVariant point = editor.property("velmor.textTripleClickGlobalPoint");
    // Both values are cleared before they are judged, so an armed double click is good for one
    // press; a press that comes too late or too far away disarms it as well.
    editor.setProperty("velmor.textTripleClickArmedMs", QVariant());
    editor.setProperty("velmor.textTripleClickGlobalPoint", QVariant());
    if (!armed.isValid() || !point.isValid()) {
        return false;
    }
    const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - armed.toLongLong();
    const QPointF d = global_point - point.toPointF();
    const int distance = QApplication::startDragDistance();
    // Uses the platform's double-click time and drag distance, limits included. A negative time,
    // possible when the system clock is set back, counts as no triple click.
    return elapsed >= 0 && elapsed <= QApplication::doubleClickInterval() && std::abs(d.x()) <= distance &&
           std::abs(d.y()) <= distance;
}

std::pair<int, int> text_editor_line_range_at(const QTextEdit& editor, int position) {
    QTextDocument& document = *editor.document();
    const int characters = document.characterCount();
    // The character count includes the final paragraph separator, so the last valid position is
    // one less: "abc" counts 4 and ends at 3.
    const int last = characters < 2 ? 0 : characters - 1;
    position = std::clamp(position, 0, last);
    std::optional<std::pair<int, int>> range;
    double scale = 1.0;
    // The document-space layout supplies the visual line as it is wrapped. If there is no layout
    // or it yields no line, the whole paragraph around the position is taken.
    if (QTextDocument* layout = text_editor_document_space_layout(editor, scale)) {
        range = text_editor_line_geometry(editor, *layout).line_range_at(position);
    }
    if (!range) {
        const QTextBlock block = document.findBlock(position);
        const int start = block.position();
        // A block's length includes its separator, which is left out: "abc" at position 0 has
        // length 4 and gives the range 0 to 3.
        range = std::pair<int, int>{start, block.length() < 2 ? start : start + block.length() - 1};
    }
    const int start = std::clamp(range->first, 0, last);
    int end = std::clamp(range->second, start, last);
    // Trailing white space is dropped, so replacing the line keeps the space at a wrap or the
    // paragraph break. A line of nothing but spaces shrinks to an empty range at its start.
    while (end > start && document.characterAt(end - 1).isSpace()) {
        --end;
    }
    return {start, end};
}

}  // namespace velmor::ui
