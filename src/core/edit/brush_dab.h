#pragma once

// One stamp of the brush at a point: how much the computed disc, ellipse and
// square tips and image tips cover a pixel, and the dab painters built on
// that coverage. Every painter writes through the pixel write of the editing
// engines (or the options' `pixel_writer`) and returns the rectangle of
// pixels it reported changed, in document coordinates (empty when nothing
// changed).
//
// The coverage functions and the walk's `row_span` / `coverage` are pure and
// may run on any number of threads at once, so the canvas can paint one walk
// in parallel row bands. The painters and `begin_brush_dab_walk` may grow or
// convert the layer and run on the thread that owns the document.

#include <cstdint>
#include <utility>

#include "core/edit/brush_dynamics.h"
#include "core/edit/brush_tip.h"
#include "core/edit/edit_target.h"
#include "core/model/rect.h"

namespace velmor {

class Document;

// Coverage 0..1 of a disc of `radius` with `softness` percent of soft edge
// at a squared distance from its centre. A radius of 0 or less covers the
// centre only.
[[nodiscard]] float brush_coverage(double squared_distance, std::int32_t radius, std::int32_t softness) noexcept;

// Coverage 0..1 of the current tip (the image tip when one is set, else the
// computed shape of the options' size) at an offset from the dab centre.
[[nodiscard]] float brush_dab_coverage(double dx, double dy, const EditOptions& options) noexcept;

// How canvas offsets map into an image tip.
struct TipDabTransform {
    double cos = 1.0;  // of the dab angle
    double sin = 0.0;
    double aspect = 1.0;  // vertical stretch in tip space
    double scale = 1.0;   // tip-space units per canvas pixel
    double flip_x = 1.0;  // +1 or −1
    double flip_y = 1.0;
};

// The prepared area of one computed-tip dab.
struct BrushDabWalk {
    Rect rect{};  // pixels the dab may touch, clipped to the canvas
    double center_x = 0.0;
    double center_y = 0.0;
    std::int32_t radius = 0;  // half the size rounded down; 0 below size 2
    bool circular = false;    // a plain disc: rows can be narrowed to the circle
    bool valid = false;       // a paintable layer was found

    // Columns [first, end) of row y that the dab may cover.
    [[nodiscard]] std::pair<std::int32_t, std::int32_t> row_span(std::int32_t y) const noexcept;
    // The computed tip's coverage of pixel (x, y).
    [[nodiscard]] float coverage(std::int32_t x, std::int32_t y, const EditOptions& options) const noexcept;
};

// Finds the layer, gives it an alpha channel before an erase that does not
// lock transparency, and grows it over the dab unless the dab erases or
// locks transparency. The walk is invalid when no paintable layer exists.
[[nodiscard]] BrushDabWalk begin_brush_dab_walk(Document& document, std::uint64_t layer_id, double x, double y,
                                                const EditOptions& options, bool erase);

// A dab of the computed tip (an image tip when `tip` is set) centred at (x, y).
Rect paint_brush_dab(Document& document, std::uint64_t layer_id, double x, double y, const EditOptions& options,
                     bool erase);

// A dab of the image tip mapped by `transform`, with coverage scaled by
// `strength`; a variation adds colour dynamics when they are enabled. The
// texture and dual brush of the options' dynamics apply when enabled.
Rect paint_tip_dab(Document& document, std::uint64_t layer_id, double x, double y, const EditOptions& options,
                   bool erase, const TipDabTransform& transform, float strength, const BrushDabVariation* variation);

// paint_brush_dab at whole-pixel coordinates.
Rect paint_brush(Document& document, std::uint64_t layer_id, std::int32_t x, std::int32_t y,
                 const EditOptions& options, bool erase);

}  // namespace velmor
