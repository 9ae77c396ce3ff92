/*
 * Obtains the outlines of a text layer by running the text drawing against a paint device that
 * records paths instead of producing pixels. QPainter passes its state and draw calls to the
 * engine, which stores visible fills and strokes as coloured paths in device coordinates.
 * text_layer_outlines takes those paths as they are for unwarped text; for warped text it draws
 * flat and then bends each path through the warp mesh. The bending replaces lines and curves with
 * short cubics that match the mapped end points and tangents.
 */
#include "ui/text/text_outlines.h"

#include <QImage>
#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/vector/text_warp.h"
#include "core/vector/text_warp_meshes.h"
#include "core/vector/warp_mesh.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_layer_render.h"
#include "ui/text/text_plan_drawing.h"
#include "ui/text/text_render_plan.h"
#include "ui/text/text_warp_render.h"

namespace velmor::ui {
namespace {

// Reported as both width and height; the millimetre metrics contain a value derived from it.
constexpr int kDeviceSide = 1048576;

// Read once: the resolution a fresh image reports, so that text sizes in
// points come out as they do in the layer renderer's images.
int recording_dpi() {
    static std::once_flag once;
    static int dpi = 96;
    // call_once lets several threads ask for the value at the same time while the image is created
    // once.
    std::call_once(once, [] { dpi = QImage(1, 1, QImage::Format_ARGB32_Premultiplied).logicalDpiX(); });
    return dpi;
}

QPointF cubic_point(const QPointF& p0, const QPointF& c1, const QPointF& c2, const QPointF& p3, double t) {
    const double u = 1.0 - t;
    return u * u * u * p0 + 3.0 * u * u * t * c1 + 3.0 * u * t * t * c2 + t * t * t * p3;
}

// The derivative is with respect to t over the whole curve; a caller working on a part of it must
// scale by that part's share.
QPointF cubic_derivative(const QPointF& p0, const QPointF& c1, const QPointF& c2, const QPointF& p3, double t) {
    const double u = 1.0 - t;
    return 3.0 * u * u * (c1 - p0) + 6.0 * u * t * (c2 - c1) + 3.0 * t * t * (p3 - c2);
}

double length_of(const QPointF& v) { return std::hypot(v.x(), v.y()); }

// The mapped tangent along `d` at `p`, by a central difference.
QPointF mapped_tangent(const std::function<QPointF(QPointF)>& map, const QPointF& p, const QPointF& d) {
    const double size = length_of(d);
    // A control point lying on its end point gives a zero direction there. A zero tangent is
    // returned, which avoids dividing by zero and puts the mapped handle on the point.
    if (size < 1e-12) {
        return {};
    }
    // The probes lie 0.05 units to either side of p whatever the length of d: for length 10,
    // epsilon is 0.005. Dividing by 2 * epsilon brings back the scale of d.
    const double epsilon = 0.05 / size;
    return (map(p + epsilon * d) - map(p - epsilon * d)) / (2.0 * epsilon);
}

// Approximates the mapped curve by cubic pieces. `out` must already stand at map(p0), because only
// control points and end points are added.
void append_mapped_cubic(QPainterPath& out, const std::function<QPointF(QPointF)>& map, double tolerance,
                         const QPointF& p0, const QPointF& c1, const QPointF& c2, const QPointF& p3) {
    const double polygon = length_of(c1 - p0) + length_of(c2 - c1) + length_of(p3 - c2);
    // The control polygon is at least as long as the curve, so its length sets the count: 30 units
    // at tolerance 4 give ceil(7.5) = 8 pieces, with 64 as the limit.
    const int pieces = std::clamp(static_cast<int>(std::ceil(polygon / tolerance)), 1, 64);
    QPointF a = map(p0);
    for (int k = 0; k < pieces; ++k) {
        const double t0 = static_cast<double>(k) / pieces;
        const double t1 = static_cast<double>(k + 1) / pieces;
        const QPointF b = map(cubic_point(p0, c1, c2, p3, t1));
        // Multiplied by the piece's share of t, so the derivative fits a piece that runs from 0 to
        // 1 by itself.
        const QPointF d0 = cubic_derivative(p0, c1, c2, p3, t0) * (t1 - t0);
        const QPointF d1 = cubic_derivative(p0, c1, c2, p3, t1) * (t1 - t0);
        const QPointF m0 = mapped_tangent(map, cubic_point(p0, c1, c2, p3, t0), d0);
        const QPointF m1 = mapped_tangent(map, cubic_point(p0, c1, c2, p3, t1), d1);
        // A cubic's end derivative is three times the distance to its handle, hence the thirds.
        // Neighbouring pieces compute the same tangent at their joint, so the join stays smooth.
        out.cubicTo(a + m0 / 3.0, b - m1 / 3.0, b);
        // Reusing the end point makes the pieces meet exactly and saves a call of map.
        a = b;
    }
}

}  // namespace

// ---- the recording engine ----

OutlineRecordingEngine::OutlineRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

OutlineRecordingEngine::~OutlineRecordingEngine() = default;

// Returning true lets the painter start. The recorded paints are not cleared here, so a second
// painter on the same device adds to them.
bool OutlineRecordingEngine::begin(QPaintDevice*) { return true; }

bool OutlineRecordingEngine::end() { return true; }

// Only the parts flagged as changed are read; the members keep the rest from earlier updates for
// record() to use.
void OutlineRecordingEngine::updateState(const QPaintEngineState& state) {
    const QPaintEngine::DirtyFlags flags = state.state();
    if (flags & QPaintEngine::DirtyTransform) {
        transform_ = state.transform();
    }
    if (flags & QPaintEngine::DirtyPen) {
        pen_ = state.pen();
    }
    if (flags & QPaintEngine::DirtyBrush) {
        brush_ = state.brush();
    }
}

void OutlineRecordingEngine::drawPath(const QPainterPath& path) { record(path, false); }

void OutlineRecordingEngine::drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) {
    if (points == nullptr || count < 2) {
        return;
    }
    QPainterPath path(points[0]);
    for (int i = 1; i < count; ++i) {
        path.lineTo(points[i]);
    }
    // A polyline stays open and is recorded without a fill, whatever brush is set.
    if (mode != PolylineMode) {
        path.closeSubpath();
    }
    path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    record(path, mode == PolylineMode);
}

// Pixel images have no outline to record; they are counted so that the caller can report them.
void OutlineRecordingEngine::drawPixmap(const QRectF&, const QPixmap&, const QRectF&) { ++skipped_images_; }

void OutlineRecordingEngine::drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) { ++skipped_images_; }

void OutlineRecordingEngine::drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) {
    ++skipped_images_;
}

QPaintEngine::Type OutlineRecordingEngine::type() const { return QPaintEngine::User; }

// Stores up to two paints for one path, the fill before the stroke, so the stroke lies on top as
// in normal painting. Parts with zero alpha are left out.
void OutlineRecordingEngine::record(const QPainterPath& path, bool polyline) {
    if (path.isEmpty()) {
        return;
    }
    if (!polyline && brush_.style() != Qt::NoBrush && brush_.color().alpha() > 0) {
        QPainterPath fill = transform_.map(path);
        fill.setFillRule(path.fillRule());
        paints_.push_back({std::move(fill), brush_.color()});
    }
    // Cosmetic pens and pens of width 0 are skipped, as their width does not follow the transform.
    if (pen_.style() != Qt::NoPen && !pen_.isCosmetic() && pen_.widthF() > 0.0 && pen_.color().alpha() > 0) {
        // The stroke is built before the transform is applied, so its width scales with the text:
        // 2 units under a scale of 3 become 6.
        QPainterPathStroker stroker(pen_);
        QPainterPath outline = transform_.map(stroker.createStroke(path));
        // A stroke outline can overlap itself, and the odd-even rule would leave gaps there.
        outline.setFillRule(Qt::WindingFill);
        paints_.push_back({std::move(outline), pen_.color()});
    }
}

// ---- the recording device ----

OutlineRecordingDevice::OutlineRecordingDevice() : engine_(std::make_unique<OutlineRecordingEngine>()) {}

OutlineRecordingDevice::~OutlineRecordingDevice() = default;

// The device keeps ownership, so the engine must not be used after the device is gone.
QPaintEngine* OutlineRecordingDevice::paintEngine() const { return engine_.get(); }

int OutlineRecordingDevice::metric(PaintDeviceMetric metric) const {
    const int dpi = recording_dpi();
    switch (metric) {
    case PdmWidth:
    case PdmHeight:
        return kDeviceSide;
    case PdmWidthMM:
    case PdmHeightMM:
        // The number is kDeviceSide * 25.4, from inches to millimetres, so the two must change
        // together. At 96 dpi the result is 277436.
        return static_cast<int>(std::lround(26633830.4 / std::max(dpi, 1)));
    case PdmNumColors:
        return 2147483647;
    case PdmDepth:
        return 32;
    case PdmDpiX:
    case PdmDpiY:
    // Logical and physical resolution are the same here, and both match what recording_dpi read
    // from an image.
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return dpi;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
    default:
        return QPaintDevice::metric(metric);
    }
}

// ---- outlines of a text layer ----

std::optional<TextLayerOutlines> text_layer_outlines(const Layer& layer, std::string* error) {
    // Sends each failure through one place, so callers that pass no error string are handled once.
    const auto fail = [&](std::string reason) -> std::optional<TextLayerOutlines> {
        if (error != nullptr) {
            *error = std::move(reason);
        }
        return std::nullopt;
    };
    // Cleared at the start, so an old message does not survive a successful call.
    if (error != nullptr) {
        error->clear();
    }
    if (!layer_is_text(layer)) {
        return fail("not a text layer");
    }
    const auto status = layer.metadata().find("velmor.text.raster_status");
    if (status != layer.metadata().end() && status->second == "placeholder") {
        return fail("the layer has no type to convert");
    }
    OutlineRecordingDevice device;
    TextLayerOutlines outlines;
    const std::optional<TextWarp> warp = text_warp_from_layer(layer);
    // A warp that changes nothing takes the direct way and keeps the recorded curves exactly,
    // without splitting them.
    if (!warp || text_warp_is_identity(*warp)) {
        QPainter painter(&device);
        std::string reason;
        if (!draw_text_layer_to_painter(layer, painter, false, &reason)) {
            return fail(reason.empty() ? std::string("the text could not be laid out") : reason);
        }
        // On success a remaining reason is not an error but is passed on as a note.
        outlines.note = std::move(reason);
        outlines.paints = device.paints();
    } else {
        // Drawn flat in the text's own pixels, then bent through the mesh.
        const std::optional<LayerTextRenderInputs> inputs = text_render_inputs_from_layer(layer);
        if (!inputs) {
            return fail("the text could not be laid out");
        }
        const QTransform placement = warped_text_session_transform(layer);
        // Starts as a copy of the layer's warp and is handed to the render call by pointer.
        // Everything below reads this one, so the box and the mesh belong together.
        TextWarp finished = *warp;
        if (!render_warped_text_pixels_for_layer(*inputs, *warp, placement, &finished)) {
            return fail("the warp could not be applied");
        }
        const std::optional<WarpMeshGrid> mesh = generate_text_warp_mesh(finished);
        const double w = finished.right - finished.left;
        const double h = finished.bottom - finished.top;
        // The negated comparisons also refuse NaN. bend divides by w and h and dereferences mesh,
        // so all three must hold first.
        if (!(w > 0.0) || !(h > 0.0) || !mesh) {
            return fail("the warp could not be applied");
        }
        const TextRenderPlan plan =
            build_text_render_plan(inputs->settings, inputs->color, inputs->point_width, inputs->paragraph_runs,
                                   inputs->runs, std::nullopt, 1.0, QTransform(), 1.0);
        if (plan.document == nullptr) {
            return fail("the text could not be laid out");
        }
        {
            // The inner scope ends the painter before the recorded paints are read.
            QPainter painter(&device);
            draw_text_render_plan(plan, painter);
        }
        // Expresses the point as fractions of the warp box: with left 10 and w 200, x = 60 becomes
        // 0.25. A point for which the mesh gives no result stays unbent but is still placed.
        const auto bend = [&](QPointF p) {
            const std::optional<std::pair<double, double>> q =
                evaluate_warp_mesh(*mesh, (p.x() - finished.left) / w, (p.y() - finished.top) / h);
            return placement.map(q ? QPointF(q->first, q->second) : p);
        };
        for (const TextOutlinePaint& paint : device.paints()) {
            outlines.paints.push_back(TextOutlinePaint{map_outline_path(paint.path, bend, 4.0), paint.color});
        }
    }
    outlines.skipped_images = device.skipped_images();
    // Also the outcome when only images were drawn, since those are counted but leave no paint.
    if (outlines.paints.empty()) {
        return fail("the text has no outlines");
    }
    return outlines;
}

QPainterPath map_outline_path(const QPainterPath& path, const std::function<QPointF(QPointF)>& map,
                              double tolerance) {
    QPainterPath out;
    out.setFillRule(path.fillRule());
    // The lower limit keeps the division in append_mapped_cubic away from zero and negative
    // tolerances.
    tolerance = std::max(tolerance, 0.5);
    QPointF current;
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        if (e.isMoveTo()) {
            current = e;
            out.moveTo(map(current));
        } else if (e.isLineTo()) {
            const QPointF end = e;
            // A line without length would add an empty piece; current stays as it is.
            if (std::abs(end.x() - current.x()) < 1e-9 && std::abs(end.y() - current.y()) < 1e-9) {
                continue;
            }
            // Lines become cubics too, since a warp can bend them. Control points at one and two
            // thirds keep the speed along the line even.
            append_mapped_cubic(out, map, tolerance, current, current + (end - current) / 3.0,
                                current + (end - current) * (2.0 / 3.0), end);
            current = end;
        } else if (e.isCurveTo()) {
            // An incomplete curve adds nothing and leaves current unchanged.
            if (i + 2 >= count || path.elementAt(i + 1).type != QPainterPath::CurveToDataElement ||
                path.elementAt(i + 2).type != QPainterPath::CurveToDataElement) {
                continue;
            }
            const QPointF c1 = e;
            const QPointF c2 = path.elementAt(i + 1);
            const QPointF end = path.elementAt(i + 2);
            append_mapped_cubic(out, map, tolerance, current, c1, c2, end);
            current = end;
            // Steps over the two data elements that were just used.
            i += 2;
        }
        // A data element met alone is skipped.
    }
    return out;
}

}  // namespace velmor::ui
