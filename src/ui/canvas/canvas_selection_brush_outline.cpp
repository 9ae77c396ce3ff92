// The Selection Brush's live outline: while a stroke runs, the marching ants
// follow the selection as it will be once the stroke is committed, traced
// on a background worker at most once per ants tick and re-projected to the
// current view until a fresh trace arrives; after the stroke the new
// outline is traced in the background while bridge paths keep the ants on
// screen. Fields are touched on the GUI thread only; workers get copies.

#include <QCoreApplication>
#include <QPointer>

#include <cstring>
#include <system_error>
#include <utility>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/selection/selection_alpha.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {

namespace {

// Turns a selection region into screen paths on a worker and returns them to the GUI thread
// through a queued call on the application object. During a stroke, schedule copies the changed
// area and the view, the worker updates its copy of the region and traces it, and accept stores
// region, paths and view together as the base of the next round. After release a second route
// traces the final selection and fills the regular outline caches. A generation or revision number
// decides whether a late result still counts, so nothing here waits for a worker or stops it.
struct LiveOutlineView {
    double zoom = 1.0;
    QPointF pan;
    bool axis_aligned = true;
    QTransform to_widget;
    QRect widget_rect;
};

struct OutlineTrace {
    std::vector<OutlineLoop> loops;
    // When true, loops are in widget coordinates for one zoom and pan; otherwise they are in
    // document coordinates. fits_view is set only in the first case.
    bool device_space = false;
    bool fits_view = false;
    SelectionOutlineScreenPaths paths;
};

// Runs on the worker, so it depends on its arguments alone and never on the widget.
OutlineTrace trace_outline_for_view(const QRegion& region, const LiveOutlineView& view) {
    const QRect& w = view.widget_rect;
    const QRectF cull(w.x() - 2.0, w.y() - 2.0, w.width() + 4.0, w.height() + 4.0);
    OutlineTrace trace;
    if (view.axis_aligned && view.zoom < 1.0) {
        trace.loops = trace_device_selection_outlines(region, view.zoom, view.pan, cull);
        trace.device_space = true;
        // The loops already contain zoom and pan, hence the neutral 1.0 and empty point; passing
        // the view again would apply it twice.
        trace.paths = build_selection_outline_screen_paths(trace.loops, 1.0, QPointF(), cull);
        const QRect b = region.boundingRect();
        // Tells whether the whole region lies inside the culled view, so that no loop was lost to
        // culling. A region at 100 with size 200, zoom 0.5 and pan 10 lands at 60 with size 100.
        trace.fits_view = cull.contains(QRectF(QPointF(b.topLeft()) * view.zoom + view.pan, QSizeF(b.size()) * view.zoom));
        return trace;
    }
    trace.loops = trace_selection_outlines(region);
    trace.paths = view.axis_aligned ? build_selection_outline_screen_paths(trace.loops, view.zoom, view.pan, cull)
                                    : build_selection_outline_screen_paths(trace.loops, view.to_widget, cull);
    return trace;
}

SelectionOutlineScreenPaths mapped_paths(const SelectionOutlineScreenPaths& paths, const QTransform& transform) {
    return {transform.map(paths.outline), transform.map(paths.small_outline)};
}

}  // namespace

void CanvasWidget::reset_selection_brush_live_outline() {
    // A worker may still be running; the new generation makes accept drop its result, which is why
    // the pending flag can be cleared at once.
    ++selection_brush_.live_generation;
    selection_brush_.live_pending = false;
    selection_brush_.live_region = QRegion();
    selection_brush_.live_dirty = QRect();
    selection_brush_.live_paths = SelectionOutlineScreenPaths{};
    selection_brush_.live_valid = false;
}

void CanvasWidget::schedule_selection_brush_live_outline() {
    if (!selection_brush_.in_stroke || !selection_brush_.stroke || selection_brush_.live_pending ||
        document_ == nullptr || !selection_edges_drawn()) {
        return;
    }
    const LiveOutlineView view{zoom_, pan_, view_axis_aligned(), view_transform().to_widget(),
                               QRect(0, 0, width(), height())};
    // Also true before the first accepted trace, so a change of view alone starts no work until
    // there are paths to replace.
    const bool unchanged = !selection_brush_.live_valid ||
                           (view.to_widget == selection_brush_.live_transform &&
                            view.widget_rect == selection_brush_.live_widget_rect);
    const SelectionBrushStroke& stroke = *selection_brush_.stroke;
    const Rect plane = stroke.plane_rect();
    // Clipped to the plane because the rows copied below exist only there.
    const QRect dirty = selection_brush_.live_dirty.isNull() || plane.empty()
                            ? QRect()
                            : selection_brush_.live_dirty.intersected(QRect(plane.x, plane.y, plane.width, plane.height));
    if (dirty.isEmpty() && unchanged) {
        return;
    }
    // The pixels are copied here because the stroke goes on changing on the GUI thread while the
    // worker reads.
    QImage snapshot;
    if (!dirty.isEmpty()) {
        snapshot = QImage(dirty.size(), QImage::Format_Grayscale8);
        for (int y = 0; y < dirty.height(); ++y) {
            const std::span<const std::uint8_t> row = stroke.plane_row(dirty.y() + y);
            std::memcpy(snapshot.scanLine(y), row.data() + (dirty.x() - plane.x), static_cast<std::size_t>(dirty.width()));
        }
    }
    // Cleared at hand-over, so stamps made during the trace collect for the next one.
    selection_brush_.live_dirty = QRect();
    selection_brush_.live_pending = true;
    QPointer<CanvasWidget> self(this);
    const std::uint64_t generation = selection_brush_.live_generation;
    QRegion region = selection_brush_.live_region;
    const QRegion selection = selection_region_;
    const QImage mask = selection_mask_;
    const QRect mask_rect = selection_mask_rect_;
    const SelectionMode operation = gesture_selection_operation_;
    try {
        run_tracked_background_worker([=]() mutable {
            if (!dirty.isEmpty()) {
                QImage combined;
                // With no selection to combine with, adding yields the stroke itself and
                // subtracting leaves nothing.
                if (mask.isNull() && selection.isEmpty()) {
                    combined = operation == SelectionMode::Subtract ? QImage() : snapshot;
                } else {
                    const SelectionMaskBase base{&selection, &mask, mask_rect};
                    combined = combine_selection_alpha(base, snapshot, dirty, dirty, operation);
                }
                // The changed rectangle is cut out and rebuilt from the combined mask, which also
                // removes pixels that no longer belong. Outside it the region of the last accepted
                // trace stands, so the cost of the combine follows the changed area.
                region -= QRegion(dirty);
                if (!combined.isNull()) {
                    region += region_from_alpha_mask(combined, dirty, 128);
                }
            }
            OutlineTrace trace = trace_outline_for_view(region, view);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, generation, region, paths = trace.paths, view] {
                    if (self) {
                        self->accept_selection_brush_live_outline(generation, region, paths, view.to_widget,
                                                                  view.widget_rect);
                    }
                },
                Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // No thread: the next tick tries again with the same area.
        selection_brush_.live_pending = false;
        // No stamp can have come in between on this thread, so plain assignment loses nothing.
        selection_brush_.live_dirty = dirty;
    }
}

void CanvasWidget::accept_selection_brush_live_outline(std::uint64_t generation, QRegion region,
                                                       SelectionOutlineScreenPaths paths, QTransform to_widget,
                                                       QRect widget_rect) {
    // Returns before touching live_pending, since that flag may by now belong to a newer stroke's
    // worker.
    if (generation != selection_brush_.live_generation) {
        return;
    }
    selection_brush_.live_pending = false;
    if (!selection_brush_.in_stroke) {
        return;
    }
    selection_brush_.live_region = std::move(region);
    selection_brush_.live_paths = std::move(paths);
    // The view of the trace is kept with the paths, so they can be mapped to a later view.
    selection_brush_.live_transform = to_widget;
    selection_brush_.live_widget_rect = widget_rect;
    selection_brush_.live_valid = true;
    update();
}

std::optional<SelectionOutlineScreenPaths> CanvasWidget::selection_brush_live_outline_paths() const {
    if (!selection_brush_.in_stroke || !selection_brush_.live_valid) {
        return std::nullopt;
    }
    const QTransform current = view_transform().to_widget();
    if (current == selection_brush_.live_transform) {
        return selection_brush_.live_paths;
    }
    bool invertible = false;
    const QTransform back = selection_brush_.live_transform.inverted(&invertible);
    if (!invertible) {
        return std::nullopt;
    }
    // Qt applies the left factor first: back to the document, then out to the current view. Traced
    // at zoom 1 without pan and shown at zoom 2 with pan 10, x = 50 moves to 110.
    return mapped_paths(selection_brush_.live_paths, back * current);
}

void CanvasWidget::trace_selection_outline_in_background(SelectionOutlineScreenPaths bridge) {
    const LiveOutlineView view{zoom_, pan_, view_axis_aligned(), view_transform().to_widget(),
                               QRect(0, 0, width(), height())};
    selection_brush_.bridge_paths = std::move(bridge);
    selection_brush_.bridge_transform = view.to_widget;
    selection_brush_.bridge_valid = true;
    QPointer<CanvasWidget> self(this);
    // Taken together with the region, so the result can be matched to the selection it was traced
    // from.
    const std::uint64_t revision = selection_outline_revision_;
    const QRegion region = outlined_selection_region();
    try {
        run_tracked_background_worker([self, revision, region, view] {
            const OutlineTrace trace = trace_outline_for_view(region, view);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, revision, trace, view] {
                    // The widget may be gone, the bridge already dropped, or the selection changed
                    // since; in each case the trace is ignored.
                    if (!self || !self->selection_brush_.bridge_valid ||
                        revision != self->selection_outline_revision_) {
                        return;
                    }
                    CanvasWidget& canvas = *self;
                    canvas.selection_brush_.bridge_valid = false;
                    canvas.selection_brush_.bridge_paths = SelectionOutlineScreenPaths{};
                    // Requested before the view check, because the bridge has just been removed
                    // and the ants need a repaint even if this trace is not used.
                    canvas.update();
                    const QRect widget_rect(0, 0, canvas.width(), canvas.height());
                    // The paths and their key hold for one view only, so after a pan, zoom or
                    // resize the caches are left untouched.
                    if (canvas.view_transform().to_widget() != view.to_widget || widget_rect != view.widget_rect) {
                        return;
                    }
                    if (trace.device_space) {
                        // Loops culled to the view are not kept for reuse; the screen paths below
                        // remain good for this exact view.
                        canvas.device_outline_valid_ = trace.fits_view;
                        canvas.device_outline_loops_ = trace.fits_view ? trace.loops : std::vector<OutlineLoop>();
                        canvas.device_outline_zoom_ = canvas.zoom_;
                        canvas.device_outline_pan_ = canvas.pan_;
                        canvas.device_outline_shift_ = QPoint();
                    } else {
                        canvas.outline_loops_ = trace.loops;
                        canvas.outline_loops_dirty_ = false;
                        canvas.outline_shift_ = QPoint();
                    }
                    canvas.outline_screen_paths_ = trace.paths;
                    canvas.outline_screen_key_ =
                        OutlineScreenKey{canvas.zoom_, canvas.pan_, canvas.rotation_degrees_, view.widget_rect};
                    canvas.outline_screen_valid_ = true;
                    // Marks the caches as current; the check above ensured that this equals the
                    // traced revision.
                    canvas.outline_cache_revision_ = canvas.selection_outline_revision_;
                    ++canvas.outline_trace_count_;
                },
                Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // No thread: the ants are traced at the next paint instead.
        selection_brush_.bridge_valid = false;
        selection_brush_.bridge_paths = SelectionOutlineScreenPaths{};
    }
}

// Unlike the live paths, the bridge is not mapped to a new view: any change of transform gives
// null. The pointer refers to a member, so it must not be held across a selection change or a new
// trace.
const SelectionOutlineScreenPaths* CanvasWidget::selection_outline_bridge() const {
    if (!selection_brush_.bridge_valid || view_transform().to_widget() != selection_brush_.bridge_transform) {
        return nullptr;
    }
    return &selection_brush_.bridge_paths;
}

}  // namespace velmor::ui
