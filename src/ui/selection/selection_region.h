#pragma once

// Region helpers of the selection commands: core and toolkit rectangles,
// growing a hard selection by a square radius, and the area a stroke of the
// selection edge covers. Free functions without state, safe on any thread.

#include <QRect>
#include <QRegion>
#include <QString>

#include "core/model/rect.h"

namespace velmor::ui {

// Where a selection stroke lies relative to the selection edge.
enum class SelectionStrokeLocation : int {
    Inside = 0,
    Center = 1,
    Outside = 2,
};

// left = x, top = y, right = x + width - 1, bottom = y + height - 1; an
// empty Rect gives an empty QRect.
[[nodiscard]] QRect to_qrect(Rect r) noexcept;
// The normalised rectangle as position and size.
[[nodiscard]] Rect to_core_rect(QRect r) noexcept;

// Every pixel within Chebyshev distance `radius` (at most 500) of the
// region, clipped to bounds; region ∩ bounds for a radius below 1. Small
// radii use region shifts, larger ones a running-sum dilation on a byte grid
// whose rectangles are handed to the region in one call; both give the same
// pixels.
[[nodiscard]] QRegion expanded_region(const QRegion& region, int radius, QRect bounds);

// "inside", "center" or "outside"; any value outside the three is "center".
[[nodiscard]] QString selection_stroke_location_token(SelectionStrokeLocation location);
// The exact, case-sensitive token; anything else gives fallback.
[[nodiscard]] SelectionStrokeLocation selection_stroke_location_from_token(const QString& token,
                                                                           SelectionStrokeLocation fallback);

// The pixels a stroke of `width` (at most 250) covers at the location,
// clipped to bounds; empty for a width below 1 or an empty region. Centred
// strokes give the odd pixel to the inner half.
[[nodiscard]] QRegion selection_stroke_region(const QRegion& region, int width, SelectionStrokeLocation location,
                                              QRect bounds);

}  // namespace velmor::ui
