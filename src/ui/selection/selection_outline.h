#pragma once

// The boundary of a selection as closed polygons along pixel corners, in
// document pixels or in device pixels for a zoomed-out view, and those
// loops as painter paths for the marching ants. Pure functions; safe on any
// thread (the device tracer paints into an image of its own).

#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QTransform>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmor::ui {

struct OutlineLoop {
    // Corner points in travel order, the first not repeated.
    QPolygonF polygon;
    // The pixels the loop encloses, in the tracer's coordinates.
    QRect bounds;
};

// The outline ready to stroke, in widget coordinates: loops whose screen
// perimeter is at least 8 pixels, and the smaller ones, which the canvas
// draws with a shorter dash.
struct SelectionOutlineScreenPaths {
    QPainterPath outline;
    QPainterPath small_outline;
};

// The core mask tracer's loops (core/selection/mask_outline.h) as polygons.
[[nodiscard]] std::vector<OutlineLoop> trace_mask_outlines(const std::uint8_t* mask, int width, int height,
                                                           std::size_t stride);

// The region's loops in document pixels; a one-rectangle region needs no mask.
[[nodiscard]] std::vector<OutlineLoop> trace_selection_outlines(const QRegion& region);

// The loops of the region as painted at zoom and offset (a document point p
// lands at p * zoom + offset), in device pixels, limited to clip grown by 2.
// A visible selection too small to cover half a device pixel still gives a
// box of at least one pixel. No loops for a zoom not above 0.
[[nodiscard]] std::vector<OutlineLoop> trace_device_selection_outlines(const QRegion& region, double zoom,
                                                                       QPointF offset, const QRectF& clip);

// Loops with more than 2 points whose mapped bounds meet clip, each as one
// closed subpath mapped by p * zoom + offset; empty for a zoom not above 0.
[[nodiscard]] SelectionOutlineScreenPaths build_selection_outline_screen_paths(const std::vector<OutlineLoop>& loops,
                                                                             double zoom, QPointF offset,
                                                                             const QRectF& clip);
// The same through a transform, the perimeter scaled by hypot(m11, m12);
// empty when that scale is not above 0.
[[nodiscard]] SelectionOutlineScreenPaths build_selection_outline_screen_paths(const std::vector<OutlineLoop>& loops,
                                                                             const QTransform& transform,
                                                                             const QRectF& clip);

}  // namespace velmor::ui
