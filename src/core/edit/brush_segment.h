#pragma once

// A brush stroke arrives one polyline segment at a time; these decide where
// dabs fall and paint them through the dab painters. Computed tips paint each
// segment without state (the swept capsule of a disc, a Bresenham line for
// one-pixel brushes, close dabs for ellipses and squares). Image tips place
// dabs at a spacing along the stroke, carrying the distance to the next dab
// and the seeded dynamics from segment to segment in a `BrushTipStrokeState`
// that the caller owns for the length of one stroke. The airbrush paints one
// more dab at a standing pointer.
//
// Every operation returns the rectangle of pixels it reported changed, in
// document coordinates, and runs on the thread that owns the document. The
// generator is seeded once per stroke at its first dab, so the same seed and
// points paint the same pixels on every run.

#include <cstdint>

#include "core/edit/brush_dynamics.h"
#include "core/edit/edit_target.h"
#include "core/model/rect.h"

namespace velmor {

class Document;

// Value-initialise at stroke start; discard after finish_brush_tip_stroke.
struct BrushTipStrokeState {
    bool started = false;  // the first dab has been placed
    double carry = 0.0;    // distance from the end of the last segment to the next dab
    BrushDynamicsRng rng;
    BrushDynamicsStrokeContext context;
    // The start waits until the stroke's direction is known (the angle
    // follows the direction).
    bool pending = false;
    double pending_x = 0.0;
    double pending_y = 0.0;
    double last_x = 0.0;  // latest pointer position seen while deferring
    double last_y = 0.0;
    std::int32_t pending_dabs = 0;  // airbrush dabs requested while deferring
};

// One segment without state. A usable image tip is painted as a complete
// one-segment stroke; an image tip that is set but empty paints nothing.
Rect paint_brush_segment(Document& document, std::uint64_t layer_id, double x0, double y0, double x1, double y1,
                         const EditOptions& options, bool erase);
Rect paint_brush_segment(Document& document, std::uint64_t layer_id, std::int32_t x0, std::int32_t y0,
                         std::int32_t x1, std::int32_t y1, const EditOptions& options, bool erase);

// One segment of a stroke: image tips through the stroke state, anything else
// as the stateless form.
Rect paint_brush_segment(Document& document, std::uint64_t layer_id, double x0, double y0, double x1, double y1,
                         const EditOptions& options, bool erase, BrushTipStrokeState& state);

// The image-tip branch of the stateful paint_brush_segment, without the tip test.
Rect paint_tip_segment(Document& document, std::uint64_t layer_id, double x0, double y0, double x1, double y1,
                       const EditOptions& options, bool erase, BrushTipStrokeState& state);

// Places and paints the dabs of one segment, starting the stroke at (x0, y0)
// when it has not started.
Rect walk_tip_segment(Document& document, std::uint64_t layer_id, double x0, double y0, double x1, double y1,
                      const EditOptions& options, bool erase, BrushTipStrokeState& state);

// Paints the first dab of a stroke whose start was deferred and never
// resolved (the pointer never moved 3 pixels); called when it is released.
Rect finish_brush_tip_stroke(Document& document, std::uint64_t layer_id, const EditOptions& options, bool erase,
                             BrushTipStrokeState& state);

// One more dab at a standing pointer, never erasing; an airbrush held still
// does not scatter.
Rect paint_stationary_airbrush_dab(Document& document, std::uint64_t layer_id, double x, double y,
                                   const EditOptions& options, BrushTipStrokeState& state);

}  // namespace velmor
