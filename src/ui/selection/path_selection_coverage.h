#pragma once

// Selections made from paths and paths made from selections. Coverage is an
// 8-bit gray buffer of document size, 0 unselected to 255 fully selected.
// Combine codes follow the window's selection choices: 0 replace, 1 add,
// 2 subtract, 3 intersect (any other code intersects).
//
// Everything is exact integer arithmetic, so the banded passes give the
// very bytes of the scalar reference. Buffers of another size or format are
// left as they are. Pure functions over their arguments; the passes fan out
// over the worker pool and wait for it.

#include <QRegion>

#include "core/model/pixel_buffer.h"
#include "core/vector/vector_path.h"

namespace velmor::ui {

// The path's anti-aliased fill on a width × height canvas at the origin.
[[nodiscard]] PixelBuffer path_selection_coverage(const VectorPath& path, int width, int height);

// The box radius a feather uses: feather / 2 rounded half away from zero, at
// least 1; 0 for a feather of 0 or less (or not a number).
[[nodiscard]] int selection_feather_radius(double feather) noexcept;

// Three horizontal-then-vertical box means of the radius above, each over
// the pixels of the window that lie inside the buffer (truncating).
void feather_selection_coverage(PixelBuffer& coverage, double feather);
// The same in one thread, a line at a time: the reference for the bands.
void feather_selection_coverage_scalar(PixelBuffer& coverage, double feather);

// Per pixel with n the buffer's value and o the other's: replace keeps n,
// add max(n, o), subtract floor((255 − n) × o / 255) (the other selection
// where the buffer is absent), intersect floor(n × o / 255).
void combine_selection_coverage(PixelBuffer& coverage, int code, const PixelBuffer& other);

// The path's coverage feathered, made hard (128 and above to 255, the rest
// to 0) when anti-aliasing is off, then combined by the code with the
// existing coverage when one is given (the existing one is the other buffer).
[[nodiscard]] PixelBuffer make_path_selection_coverage(const VectorPath& path, int width, int height, double feather,
                                                       bool antialias, int code,
                                                       const PixelBuffer* existing = nullptr);

// A path along the region's outlines, one closed subpath per traced loop
// fitted within the tolerance (loops giving fewer than 2 anchors left out):
// unite for outer outlines, subtract for holes, each its own shape group in
// tracing order, so that outlines within holes come after them. May be empty.
[[nodiscard]] VectorPath fit_selection_vector_path(const QRegion& region, double tolerance);

}  // namespace velmor::ui
