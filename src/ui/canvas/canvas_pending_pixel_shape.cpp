// A Rect, Ellipse, Polygon or Custom Shape drawn as pixels that stays in its
// box, previewed exactly, until it is committed as one step or cancelled. A
// large shape's preview is drawn on a worker, the last one shown meanwhile.

#include <QCoreApplication>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "core/edit/pixel_shapes.h"
#include "core/model/document.h"
#include "core/process/parallel_rows.h"
#include "core/vector/live_shape_generation.h"
#include "ui/canvas/canvas_path_tools.h"
#include "ui/canvas/canvas_view_transform.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/view_options.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {

namespace {

using enum CanvasTool;

// Looks text up under the widget class's own context, so strings from this free function sit with
// those of CanvasWidget.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", text);
}

[[nodiscard]] bool pending_tool(CanvasTool tool) noexcept {
    return tool == Rect || tool == Ellipse || tool == Polygon || tool == CustomShape;
}

// Halves go away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3.
[[nodiscard]] int round_half_away(double v) { return static_cast<int>(std::lround(v)); }

// The bounding box of the box turned by `degrees` about its centre.
[[nodiscard]] QRectF turned_box_bounds(const QRectF& box, double degrees) {
    // An unturned box comes back exactly as given, with no rounding from a matrix.
    if (degrees == 0.0) {
        return box;
    }
    // QTransform applies the last call first: a point is moved so that the centre is the origin,
    // turned, then moved back. A 100 × 50 box turned by 90 degrees gives a 50 × 100 one about the
    // same centre.
    QTransform turn;
    turn.translate(box.center().x(), box.center().y());
    turn.rotate(degrees);
    turn.translate(-box.center().x(), -box.center().y());
    return turn.mapRect(box);
}

// The smallest whole-pixel rectangle that covers `r`. QRect's two-point constructor takes
// inclusive corners, hence the - 1: a span from 1.2 to 4.5 becomes 1 to 5, stored as columns 1 to
// 4, four pixels wide.
[[nodiscard]] QRect outward(const QRectF& r) {
    const int left = static_cast<int>(std::floor(r.left()));
    const int top = static_cast<int>(std::floor(r.top()));
    const int right = static_cast<int>(std::ceil(r.right()));
    const int bottom = static_cast<int>(std::ceil(r.bottom()));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void turn_about_box_centre(VectorPath& path, const QRectF& box, double degrees) {
    if (degrees != 0.0) {
        transform_vector_path(path, rotation_matrix_about(box.center().x(), box.center().y(), degrees));
    }
}

}  // namespace

// ---- Settings and state.

void CanvasWidget::set_pixel_shapes_stay_pending(bool on) {
    if (on == pixel_shapes_stay_pending_) {
        return;
    }
    if (!on) {
        // Committed while the setting is still on, so the changed callback fired by the commit
        // sees the old setting.
        commit_pending_pixel_shape();
    }
    pixel_shapes_stay_pending_ = on;
}

bool CanvasWidget::tool_keeps_pixel_shapes_pending() const noexcept {
    return pixel_shapes_stay_pending_ && pending_tool(tool_);
}

void CanvasWidget::set_pending_pixel_shape_changed_callback(std::function<void()> callback) {
    pending_pixel_shape_changed_callback_ = std::move(callback);
}

// Only asks for a repaint. draw_pending_pixel_shape compares the inputs itself, so a call when
// nothing really changed costs one paint and no new raster.
void CanvasWidget::pending_pixel_shape_inputs_changed() {
    if (pending_pixel_shape_ != nullptr) {
        update();
    }
}

std::optional<QRectF> CanvasWidget::pending_pixel_shape_box() const {
    if (pending_pixel_shape_ == nullptr) {
        return std::nullopt;
    }
    return pending_pixel_shape_->box;
}

double CanvasWidget::pending_pixel_shape_angle() const noexcept {
    return pending_pixel_shape_ != nullptr ? pending_pixel_shape_->rotation : 0.0;
}

// Replaces a shape that is still pending without committing it, so a caller that wants to keep
// that one commits first. A worker still drawing the old shape finds another object here when it
// lands and its result is dropped.
void CanvasWidget::begin_pending_pixel_shape(CanvasTool tool, QRectF box, double shape_angle) {
    auto shape = std::make_shared<PendingPixelShape>();
    shape->tool = tool;
    if (document_ != nullptr) {
        // The layer is fixed now: the commit paints on it even if another layer is active by then.
        shape->layer_id = document_->active_layer_id();
    }
    shape->box = box;
    shape->shape_angle = shape_angle;
    pending_pixel_shape_ = std::move(shape);
    update();
    // The callback is called through a copy, so it stays alive if it replaces or clears the member
    // while it runs.
    if (const auto callback = pending_pixel_shape_changed_callback_) {
        callback();
    }
}

// ---- Geometry.

QRect CanvasWidget::pending_pixel_shape_widget_rect(QRectF box, double rotation) const {
    int stroke = 0;
    if (shape_pixel_style_.stroke_style) {
        stroke = static_cast<int>(std::ceil(shape_pixel_style_.stroke_style->width));
    }
    const double margin = std::max(stroke, brush_size_) * 2.0 + 4.0;
    const QRectF area = turned_box_bounds(box, rotation).adjusted(-margin, -margin, margin, margin);
    return outward(view_transform().to_widget().mapRect(area)).adjusted(-12, -12, 12, 12);
}

void CanvasWidget::set_pending_pixel_shape_geometry(QRectF box, double rotation) {
    // Unchanged values end here without a callback, so a listener that writes back the values it
    // was just told does not loop.
    if (pending_pixel_shape_ == nullptr ||
        (box == pending_pixel_shape_->box && rotation == pending_pixel_shape_->rotation)) {
        return;
    }
    // The old area has to be worked out before the box is overwritten, or the shape's former place
    // would not be asked to repaint.
    update(pending_pixel_shape_widget_rect(pending_pixel_shape_->box, pending_pixel_shape_->rotation));
    pending_pixel_shape_->box = box;
    pending_pixel_shape_->rotation = rotation;
    update(pending_pixel_shape_widget_rect(box, rotation));
    if (const auto callback = pending_pixel_shape_changed_callback_) {
        callback();
    }
}

void CanvasWidget::set_pending_pixel_shape_box(QRectF box) {
    if (pending_pixel_shape_ != nullptr) {
        set_pending_pixel_shape_geometry(box, pending_pixel_shape_->rotation);
    }
}

// Resizes with the top left corner held where it is seen, also for a turned box. Sizes of zero or
// less are ignored.
void CanvasWidget::set_pending_pixel_shape_size(QSize size) {
    if (pending_pixel_shape_ == nullptr || size.width() <= 0 || size.height() <= 0) {
        return;
    }
    const QRectF old = pending_pixel_shape_->box;
    const double rotation = pending_pixel_shape_->rotation;
    QRectF box(old.topLeft(), QSizeF(size));
    if (rotation != 0.0) {
        QTransform turn;
        turn.rotate(rotation);
        // `box` is stored unturned and turned about its centre, so keeping the visible corner
        // means moving the centre. Old centre plus the turned half-size backwards is the corner,
        // and the new half-size turned leads to the new centre. A 100 × 50 box at (0, 0) turned by
        // 90 degrees has centre (50, 25) and its corner at (75, -25); at 200 × 50 the centre
        // becomes (50, 75).
        const QPointF centre = old.center() + turn.map(QPointF(-old.width() / 2.0, -old.height() / 2.0)) +
                               turn.map(QPointF(size.width() / 2.0, size.height() / 2.0));
        box.moveCenter(centre);
    }
    set_pending_pixel_shape_geometry(box, rotation);
}

// Builds the outline in document coordinates from the shape's box and the canvas's current tool
// settings, so changing the sides or the corner radius reshapes a shape that is already pending.
// Preview, target path and the outline-based commit share it, which keeps them in agreement. A
// tool that is not one of the four gives an empty path.
VectorPath CanvasWidget::pending_pixel_shape_path(const PendingPixelShape& shape) const {
    const QRectF& b = shape.box;
    VectorPath path;
    switch (shape.tool) {
        case CustomShape:
            path = custom_shape_in_rect(b);
            break;
        case Polygon: {
            // The inner radius and the side curves count only with a star inset of at least 1; the
            // corner radius counts by itself.
            const bool shaped = polygon_corner_radius_ > 0 ||
                                (polygon_star_inset_ >= 1 &&
                                 (polygon_inner_radius_ > 0 || polygon_left_curve_ != 0 || polygon_right_curve_ != 0));
            if (shaped) {
                // This generator is given all four edges of the box, so unlike the plain polygon
                // below it gets no separate stretch.
                LiveShapeParams params;
                params.kind = LiveShapeKind::polygon;
                params.left = b.x();
                params.top = b.y();
                params.right = b.x() + b.width();
                params.bottom = b.y() + b.height();
                params.polygon_sides = polygon_sides_;
                params.star_inset = polygon_star_inset_;
                params.polygon_angle = shape.shape_angle;
                apply_polygon_tool_shaping(params);
                path.subpaths = generate_live_shape_subpaths(params);
                break;
            }
            const QPointF c = b.center();
            // The plain polygon is made for a square as wide as the box, then stretched to the
            // box's height.
            path.subpaths.push_back(generate_polygon_subpath(c.x(), c.y(), b.width() / 2.0, shape.shape_angle,
                                                             polygon_sides_, polygon_star_inset_, 0.0));
            if (std::abs(b.height() - b.width()) > 1e-6 && b.width() > 1e-6) {
                const double sy = b.height() / b.width();
                // Scales y about the centre and leaves x alone. With width 100, height 50 and
                // centre y 40 the factor is 0.5 and the offset 20: y 40 stays at 40 and y 90 goes
                // to 65. The width test above keeps the division away from zero.
                transform_vector_path(path, {1.0, 0.0, 0.0, sy, 0.0, c.y() - c.y() * sy});
            }
            break;
        }
        case Rect:
        case Ellipse: {
            // Size in whole pixels and never below 1, so a box thinner than half a pixel still
            // gives a shape.
            const int w = std::max(1, round_half_away(b.width()));
            const int h = std::max(1, round_half_away(b.height()));
            const ShapeKind kind = shape.tool == Rect ? ShapeKind::rectangle : ShapeKind::ellipse;
            const int radius = shape.tool == Rect ? shape_corner_radius_ : 0;
            // Unturned, the position is rounded too, with the same formulas as
            // paint_pending_pixel_shape, so that preview and commit cover the same pixels. It
            // returns at once as there is nothing to turn.
            if (shape.rotation == 0.0) {
                path.subpaths = pixel_shape_path(velmor::Rect{round_half_away(b.x()), round_half_away(b.y()), w, h}, kind,
                                                 radius);
                return path;
            }
            path.subpaths = pixel_shape_path(velmor::Rect{0, 0, w, h}, kind, radius);
            // Turned, only the size is rounded. The shape is made at the origin and moved so that
            // its centre is exactly the box's, which may leave its edges between pixels: width 5
            // about x 10 starts at 7.5. The turn below then has the true centre.
            transform_vector_path(path, {1.0, 0.0, 0.0, 1.0, b.center().x() - w / 2.0, b.center().y() - h / 2.0});
            break;
        }
        default:
            return path;
    }
    turn_about_box_centre(path, b, shape.rotation);
    return path;
}

// ---- Preview.

namespace {

// Everything the preview is drawn from, copied so that a worker can draw it.
struct PendingShapeDrawing {
    VectorPath outline;
    PixelShapeStyle style;
    double feather = 0.0;
    velmor::Rect canvas;
    // Shared ownership keeps the pattern store alive while a worker reads it.
    std::shared_ptr<const PatternStore> patterns;
    // In percent: 100 leaves the raster's alpha as it is.
    int opacity = 0;
    bool grayscale = false;
};

// Above this many pixels of the turned box a paint draws the preview on a
// worker: a 4096 × 4096 ellipse takes a second.
constexpr double kPendingShapeInPlacePixels = 512.0 * 512.0;

// The raster within the canvas as premultiplied ARGB at `origin`; `limit`
// gives a pixel's weight under the selection (0 or less leaves it out).
template <typename Limit>
QImage draw_pending_shape_preview(const PendingShapeDrawing& drawing, Limit limit, QPoint& origin) {
    const ShapeRasterResult raster = pixel_shape_raster(drawing.outline, drawing.style, drawing.feather,
                                                        drawing.canvas, drawing.patterns.get());
    // The raster may reach past the canvas, and only the common part becomes an image. An empty
    // part gives a null image and leaves `origin` alone, so callers test isNull() before they use
    // it.
    const velmor::Rect area = intersect_rect(raster.bounds, drawing.canvas);
    if (area.width <= 0 || area.height <= 0 || raster.pixels.empty()) {
        return {};
    }
    QImage image(area.width, area.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const bool grayscale = drawing.grayscale;
    const int opacity = drawing.opacity;
    const std::uint8_t* source = raster.pixels.data().data();
    const std::size_t source_stride = raster.pixels.stride_bytes();
    uchar* target = image.bits();
    const qsizetype target_stride = image.bytesPerLine();
    // Each band writes only its own rows of the image, so the order in which bands are done does
    // not matter. The pixel pointer is taken once beforehand.
    parallel_for_row_bands(area.height, 64, 16, [&](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            const int y = area.y + row;
            // Skips the rows and columns cut off by the canvas, at four bytes a pixel: a raster
            // starting at x -10 with the area at 0 begins 40 bytes into its row.
            const std::uint8_t* s = source + static_cast<std::size_t>(y - raster.bounds.y) * source_stride +
                                    static_cast<std::size_t>(area.x - raster.bounds.x) * 4;
            auto* out = reinterpret_cast<QRgb*>(target + row * target_stride);
            for (int column = 0; column < area.width; ++column, s += 4) {
                if (s[3] == 0) {
                    continue;
                }
                // Adding 50 rounds the percentage to nearest: alpha 255 at 50 percent is 12800 /
                // 100 = 128. The limit then gets this weight, not the raw alpha.
                const int w = limit(QPoint(area.x + column, y), (s[3] * opacity + 50) / 100);
                if (w <= 0) {
                    continue;
                }
                int r = s[0];
                int g = s[1];
                int b = s[2];
                if (grayscale) {
                    // The right side is worked out from the old r, g and b before any is assigned.
                    // The weights add up to 100, so white stays 255, while full red gives 76.
                    r = g = b = (30 * r + 59 * g + 11 * b) / 100;
                }
                // The image format holds premultiplied colour, and the weight becomes the pixel's
                // alpha.
                out[column] = qPremultiply(qRgba(r, g, b, w));
            }
        }
    });
    origin = QPoint(area.x, area.y);
    return image;
}

[[nodiscard]] int unlimited(QPoint, int weight) noexcept { return weight; }

// Maps a preview drawn for one turned box onto another.
[[nodiscard]] QTransform box_to_box(const QRectF& from, double from_degrees, const QRectF& to, double to_degrees) {
    // Steps joined with *= apply in the order written: to the old centre, unturn, scale, turn
    // anew, to the new centre. Going from a 100 to a 200 wide box, a point 50 right of the old
    // centre lands 100 right of the new one along the turned axis. `from` must have a width and
    // height above zero, which the caller tests.
    QTransform map = QTransform::fromTranslate(-from.center().x(), -from.center().y());
    map *= QTransform().rotate(-from_degrees);
    map *= QTransform::fromScale(to.width() / from.width(), to.height() / from.height());
    map *= QTransform().rotate(to_degrees);
    map *= QTransform::fromTranslate(to.center().x(), to.center().y());
    return map;
}

using PendingShape = CanvasWidget::PendingPixelShape;

// A snapshot of the settings that shape the preview; a cached image is reused as long as the
// snapshot compares equal. A new setting that affects the outline or style has to be added here
// too, or changing it would leave the old image on screen.
[[nodiscard]] PendingShape::Inputs pending_shape_inputs(const CanvasWidget& canvas, const PendingShape& shape) {
    PendingShape::Inputs inputs;
    inputs.box = shape.box;
    inputs.shape_angle = shape.shape_angle;
    inputs.rotation = shape.rotation;
    inputs.style = canvas.shape_pixel_style();
    inputs.color = canvas.primary_color().rgba();
    inputs.brush_size = canvas.brush_size();
    inputs.brush_opacity = canvas.brush_opacity();
    inputs.brush_softness = canvas.brush_softness();
    inputs.corner_radius = canvas.shape_corner_radius();
    inputs.polygon_sides = canvas.polygon_sides();
    inputs.polygon_star_inset = canvas.polygon_star_inset();
    inputs.polygon_corner_radius = canvas.polygon_corner_radius();
    inputs.polygon_inner_radius = canvas.polygon_inner_radius();
    inputs.polygon_left_curve = canvas.polygon_left_curve();
    inputs.polygon_right_curve = canvas.polygon_right_curve();
    inputs.custom_shape = canvas.custom_shape_path();
    inputs.grayscale_target = canvas.editing_grayscale_target();
    const Document* document = canvas.document();
    // No document is recorded as -1 × -1, which no real size equals, so gaining a document counts
    // as a change.
    inputs.document_size = document != nullptr ? QSize(document->width(), document->height()) : QSize(-1, -1);
    return inputs;
}

// Gathers the drawing on the GUI thread, so that a worker never reads the canvas. The document
// must not be null; both callers test for that first.
[[nodiscard]] PendingShapeDrawing pending_shape_drawing(const CanvasWidget& canvas, const PendingShape& shape,
                                                        bool grayscale) {
    PendingShapeDrawing drawing;
    drawing.outline = canvas.pending_pixel_shape_path(shape);
    drawing.style = CanvasWidget::core_shape_style(canvas.shape_pixel_style(), canvas.primary_color(),
                                                   canvas.brush_size());
    EditOptions options;
    // The feather is derived from the resolved stroke width, rounded and held to 1 to 1024.
    options.size = std::clamp(static_cast<int>(std::lround(drawing.style.stroke.width)), 1, 1024);
    options.softness = canvas.brush_softness();
    drawing.feather = pixel_shape_soft_feather(options);
    drawing.canvas = velmor::Rect{0, 0, canvas.document()->width(), canvas.document()->height()};
    drawing.patterns = canvas.shape_pixel_style().pattern_store;
    drawing.opacity = canvas.brush_opacity();
    drawing.grayscale = grayscale;
    return drawing;
}

// A large shape's preview is drawn on a worker (one at a time per shape) when
// no selection limits it: the selection is read pixel by pixel on this thread.
[[nodiscard]] bool pending_shape_draws_on_worker(const CanvasWidget& canvas, const PendingShape& shape) {
    const Document* document = canvas.document();
    // Answering false sends the shape to refresh_pending_pixel_shape_preview, which settles these
    // cases with an empty preview and no drawing.
    if (document == nullptr || canvas.brush_opacity() <= 0) {
        return false;
    }
    if (canvas.editing_grayscale_target() ? canvas.selection_clips_grayscale_edits() : canvas.has_selection()) {
        return false;
    }
    int stroke = 0;
    if (canvas.shape_pixel_style().stroke_style) {
        stroke = static_cast<int>(std::ceil(canvas.shape_pixel_style().stroke_style->width));
    }
    const double margin = std::max(stroke, canvas.brush_size()) * 2.0 + 4.0;
    // Only the part on the canvas counts, margin included. With brush size 10 a 600 × 600 box well
    // inside the document counts as 648 × 648 = 419904 pixels, above the limit of 262144, and goes
    // to a worker; exactly the limit is still drawn in place.
    const QRectF area = turned_box_bounds(shape.box, shape.rotation)
                            .adjusted(-margin, -margin, margin, margin)
                            .intersected(QRectF(0, 0, document->width(), document->height()));
    return area.width() * area.height() > kPendingShapeInPlacePixels;
}

// The shapes whose preview a worker is drawing, with the inputs it draws.
// GUI thread only; a shape that is gone drops out.
struct ShapeOnWorker {
    std::weak_ptr<PendingShape> shape;
    PendingShape::Inputs inputs;
};

// Each call first removes expired entries, which may invalidate iterators from earlier calls.
// Shapes are released on the GUI thread, so nothing expires between two calls in a row, and
// comparing a found iterator with the end() of the next call is sound.
[[nodiscard]] std::vector<ShapeOnWorker>& shapes_on_workers() {
    static std::vector<ShapeOnWorker> shapes;
    std::erase_if(shapes, [](const ShapeOnWorker& entry) { return entry.shape.expired(); });
    return shapes;
}

// A null shape finds nothing: the expired entries, which would lock to null as well, have just
// been removed.
[[nodiscard]] std::vector<ShapeOnWorker>::iterator shape_on_worker(const std::shared_ptr<PendingShape>& shape) {
    std::vector<ShapeOnWorker>& shapes = shapes_on_workers();
    return std::find_if(shapes.begin(), shapes.end(),
                        [&](const ShapeOnWorker& entry) { return entry.shape.lock() == shape; });
}

}  // namespace

// Draws the preview right here, in full, before it returns. It serves small shapes, shapes limited
// by a selection, and the case where no thread could be started.
void CanvasWidget::refresh_pending_pixel_shape_preview(PendingPixelShape& shape) const {
    const PendingPixelShape::Inputs inputs = pending_shape_inputs(*this, shape);
    if (shape.inputs && *shape.inputs == inputs) {
        return;
    }
    // Stored before the early returns below, so an empty outcome is remembered as well and not
    // tried again on each paint.
    shape.inputs = inputs;
    shape.preview = QImage();
    shape.preview_origin = QPoint(0, 0);
    if (document_ == nullptr || brush_opacity_ <= 0) {
        return;
    }
    const PendingShapeDrawing drawing = pending_shape_drawing(*this, shape, inputs.grayscale_target);
    if (drawing.outline.empty()) {
        return;
    }
    const bool limited = drawing.grayscale ? selection_clips_grayscale_edits() : has_selection();
    QPoint origin;
    shape.preview = draw_pending_shape_preview(
        drawing,
        [this, limited](QPoint point, int weight) {
            if (!limited) {
                return weight;
            }
            // A pixel outside the selection is left out; a partly selected one is scaled with
            // rounding: weight 200 under alpha 128 gives (25600 + 127) / 255 = 100.
            if (!selection_allows(point)) {
                return 0;
            }
            return (weight * selection_alpha_at(point) + 127) / 255;
        },
        origin);
    if (!shape.preview.isNull()) {
        shape.preview_origin = origin;
    }
}

// Brings the preview up to date, then shows what there is. Changed inputs are either drawn at once
// or handed to a worker; while a worker is busy with this shape nothing new starts and the last
// image is shown, fitted to the current box. The worker's landing asks for another paint, which
// compares the inputs again and starts the next worker if they have moved on.
void CanvasWidget::draw_pending_pixel_shape(QPainter& painter) {
    if (pending_pixel_shape_ == nullptr || document_ == nullptr) {
        return;
    }
    PendingPixelShape& shape = *pending_pixel_shape_;
    const PendingPixelShape::Inputs inputs = pending_shape_inputs(*this, shape);
    if (!shape.inputs || !(*shape.inputs == inputs)) {
        // An empty drawing means "draw it here". A real one without an outline ends up in the same
        // branch, which records the empty preview.
        const PendingShapeDrawing drawing = pending_shape_draws_on_worker(*this, shape)
                                                ? pending_shape_drawing(*this, shape, inputs.grayscale_target)
                                                : PendingShapeDrawing{};
        if (drawing.outline.empty()) {
            refresh_pending_pixel_shape_preview(shape);
        } else if (shape_on_worker(pending_pixel_shape_) == shapes_on_workers().end()) {
            // The paint after its landing asks for the inputs of that time.
            QPointer<CanvasWidget> canvas(this);
            // Neither handle owns anything: a running worker keeps neither the widget nor a
            // cancelled shape alive.
            const std::weak_ptr<PendingPixelShape> held = pending_pixel_shape_;
            try {
                run_tracked_background_worker([canvas, held, inputs, drawing] {
                    QPoint origin;
                    // No selection needs applying, as pending_shape_draws_on_worker refuses shapes
                    // that a selection limits.
                    QImage preview = draw_pending_shape_preview(drawing, unlimited, origin);
                    QCoreApplication* app = QCoreApplication::instance();
                    if (app == nullptr) {
                        return;
                    }
                    // Posted to the application object and not the canvas, which may be destroyed
                    // while the worker draws. The QPointer is tested only after the call has
                    // reached the application's thread.
                    QMetaObject::invokeMethod(
                        app,
                        [canvas, held, inputs, origin, preview = std::move(preview)] {
                            const std::shared_ptr<PendingPixelShape> landed = held.lock();
                            // The entry goes before the tests below, so a result that is thrown
                            // away still frees the shape for its next worker.
                            if (const auto entry = shape_on_worker(landed); entry != shapes_on_workers().end()) {
                                shapes_on_workers().erase(entry);
                            }
                            // Committed, cancelled or replaced meanwhile: nothing to show.
                            if (canvas == nullptr || landed == nullptr || landed != canvas->pending_pixel_shape_) {
                                return;
                            }
                            // Records the inputs that were drawn, not today's. If the box has
                            // moved meanwhile, the next paint sees the difference and starts
                            // again.
                            landed->inputs = inputs;
                            landed->preview = preview;
                            landed->preview_origin = preview.isNull() ? QPoint(0, 0) : origin;
                            canvas->update();
                        },
                        Qt::QueuedConnection);
                });
                // Added only once the worker has started, so a failed start leaves no entry that
                // would block the shape. The landing cannot overtake this line, as it waits for
                // this thread's event loop.
                shapes_on_workers().push_back(ShapeOnWorker{held, inputs});
            } catch (const std::system_error&) {
                refresh_pending_pixel_shape_preview(shape);  // no thread: drawn here
            }
        }
    }
    const QTransform to_widget = view_transform().to_widget();
    if (!shape.preview.isNull() && shape.inputs && !pending_pixel_shape_uses_channel_preview()) {
        // A preview of an older box is shown on the new one until its own lands.
        const QRectF& drawn_box = shape.inputs->box;
        const double drawn_rotation = shape.inputs->rotation;
        const bool moved = drawn_box != shape.box || drawn_rotation != shape.rotation;
        // box_to_box divides by the drawn size, so an older preview with an empty box is not
        // stretched.
        if (!moved || (drawn_box.width() > 0.0 && drawn_box.height() > 0.0)) {
            painter.save();
            painter.setTransform(to_widget, true);
            if (moved) {
                // Combined in front of the view transform: the image is first fitted to the new
                // box in document coordinates, then taken to the widget.
                painter.setTransform(box_to_box(drawn_box, drawn_rotation, shape.box, shape.rotation), true);
            }
            // Smooth when shrunk or refitted; otherwise the document's pixels stay sharp at 100
            // percent and above.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom_ < 1.0 || moved);
            painter.drawImage(shape.preview_origin, shape.preview);
            painter.restore();
        }
    }
    if (extra_shown(ViewExtra::TargetPath)) {
        QPainterPath outline;
        // Built from the current box, so the outline follows a drag at once even while the image
        // lags behind.
        for (const PathSubpath& subpath : pending_pixel_shape_path(shape).subpaths) {
            outline.addPath(subpath_painter_path(subpath));
        }
        draw_path_preview_outline(painter, to_widget.map(outline));
    }
}

// ---- Cancel and commit.

void CanvasWidget::cancel_pending_pixel_shape() {
    if (pending_pixel_shape_ == nullptr) {
        return;
    }
    // Dropped before the callback, which therefore sees no pending shape. A worker still drawing
    // it finds nothing to land on.
    pending_pixel_shape_.reset();
    refresh_tool_cursor();
    update();
    if (const auto callback = pending_pixel_shape_changed_callback_) {
        callback();
    }
}

// Paints on the active target and returns the changed area, empty when there is no outline.
// Unturned rectangles and ellipses take the whole-pixel routines; everything else is painted from
// its outline.
QRect CanvasWidget::paint_pending_pixel_shape(const PendingPixelShape& shape) {
    const QRectF& b = shape.box;
    if ((shape.tool == Rect || shape.tool == Ellipse) && shape.rotation == 0.0) {
        const QRect rect(round_half_away(b.x()), round_half_away(b.y()), std::max(1, round_half_away(b.width())),
                         std::max(1, round_half_away(b.height())));
        const ShapeKind kind = shape.tool == Rect ? ShapeKind::rectangle : ShapeKind::ellipse;
        if (editing_grayscale_target()) {
            // bottomRight() is the last pixel inside: x 10 with width 5 gives 14.
            return kind == ShapeKind::rectangle ? draw_mask_rectangle(rect.topLeft(), rect.bottomRight(), false)
                                                : draw_mask_ellipse(rect.topLeft(), rect.bottomRight(), false);
        }
        return draw_pixel_shape(rect, kind, false);
    }
    const VectorPath outline = pending_pixel_shape_path(shape);
    return outline.empty() ? QRect() : draw_shape_path_pixels(outline, false);
}

// Turns the pending shape into one edit on the layer it was begun on. The shape is gone whatever
// the result; false means that nothing was pending or no edit was started.
bool CanvasWidget::commit_pending_pixel_shape() {
    if (pending_pixel_shape_ == nullptr) {
        return false;
    }
    // Out of the canvas first: the nested begin_edit would commit it again.
    const std::shared_ptr<PendingPixelShape> shape = std::move(pending_pixel_shape_);
    pending_pixel_shape_.reset();
    const QRect noted = pending_pixel_shape_widget_rect(shape->box, shape->rotation);
    if (const auto callback = pending_pixel_shape_changed_callback_) {
        callback();
    }
    refresh_tool_cursor();
    const auto repaint = [this, noted] {
        update(noted);
        update();
    };
    if (document_ == nullptr) {
        repaint();
        return false;
    }
    const std::optional<std::uint64_t> previous = document_->active_layer_id();
    const bool switch_layer = shape->layer_id && shape->layer_id != previous;
    if (switch_layer) {
        // The layer was deleted while the shape waited: the shape is dropped and no edit begins.
        if (document_->find_layer(*shape->layer_id) == nullptr) {
            repaint();
            return false;
        }
        document_->set_active_layer(*shape->layer_id);
    }
    // The layer active before the commit is active again however it ends.
    struct RestoreActive {
        Document* document;
        std::optional<std::uint64_t> layer;
        bool armed;
        ~RestoreActive() {
            // Runs on every return below. The layer is looked up again and not assumed to exist
            // still, and nothing happens unless the commit switched layers.
            if (armed && layer && document->find_layer(*layer) != nullptr) {
                document->set_active_layer(*layer);
            }
        }
    } const restore{document_, previous, switch_layer};

    if (!begin_edit(translated("Shape"))) {
        repaint();
        return false;
    }
    // Asked once and kept, so that the begin, tick and end calls below always match.
    const bool processing = !editing_smart_filter_mask();
    if (processing) {
        begin_processing_operation(QString(), -1);
    }
    const QRect changed = paint_pending_pixel_shape(*shape);
    if (processing) {
        tick_processing_operation();
    }
    clear_brush_stroke_tracking();
    // The turned box with two pixels to spare, clipped to the document. The painted area is added
    // because a stroke can reach beyond the box.
    QRect region = outward(turned_box_bounds(shape->box, shape->rotation)).adjusted(-2, -2, 2, 2);
    region = region.intersected(document_rect());
    if (!changed.isEmpty()) {
        region = region.united(changed);
    }
    active_edit_target_changed_impl(QRegion(region), DocumentChangeReason::Edit);
    repaint();
    if (processing) {
        end_processing_operation();
    }
    return true;
}

}  // namespace velmor::ui
