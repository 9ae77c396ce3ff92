#pragma once

// The frame of every pixel edit: a document, the id of the layer to change
// and an `EditOptions` value with the paint parameters and optional
// per-pixel callbacks. Here are the value types of that frame, the layer
// look-ups that decide which layers accept pixel edits, and how the
// selection restricts an edit. Layer growth lives in edit_target_growth.h.
//
// `EditOptions` is a plain copyable value; it never owns the tip, the fill
// pattern or the palette context it points to, and its function members are
// copied as function objects. An empty function member is simply not
// consulted. Callbacks run on the painting thread, except the selection
// coverage and containment functions, which band workers may call at once.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/color/blend_mode.h"
#include "core/edit/brush_dynamics.h"
#include "core/edit/brush_tip.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor {

class Document;
class Layer;
struct PaletteSnapContext;

// Red, green, blue, alpha. In the paint colour the alpha is the opacity of
// the edit.
struct EditColor {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;

    friend constexpr bool operator==(const EditColor&, const EditColor&) noexcept = default;
};

enum class PaintModeKind : std::uint8_t {
    blend = 0,   // composite with the blend mode
    behind = 1,  // paint only where the layer is transparent
    clear = 2,   // remove what is painted over
};

// How fills and finished strokes composite onto the layer; "behind" and
// "clear" carry the normal blend mode.
struct PaintMode {
    PaintModeKind kind = PaintModeKind::blend;
    BlendMode blend_mode = BlendMode::normal;

    friend constexpr bool operator==(const PaintMode&, const PaintMode&) noexcept = default;
};

// The circular end of the previous segment of the same stroke.
struct PreviousCap {
    double x = 0.0;
    double y = 0.0;
    double radius = 0.0;
};

// Angles are degrees, distances and sizes pixels, coordinates document
// pixels with y downwards.
struct EditOptions {
    // Paint colour r, g, b, a of 16/32-bit writes on the 0..255 scale in the
    // layer's own domain (linear for 32 bits); its alpha (clamped to 0..255)
    // is then the opacity. 8-bit writes ignore it.
    std::optional<std::array<float, 4>> deep_color;
    EditColor color{0, 0, 0, 255};  // an alpha of 0 acts as 1
    // What erasing blends towards where pixels cannot become transparent.
    EditColor secondary_color{255, 255, 255, 255};
    float color_gain = 1.0f;      // on 32-bit layers only
    float secondary_gain = 1.0f;  // on 32-bit layers only
    std::int32_t size = 12;       // brush diameter; the line width of pixel shapes
    std::int32_t softness = 0;    // soft edge, percent 0..100 of the radius
    std::int32_t roundness = 100;  // minor-to-major axis ratio, percent 1..100
    double angle = 0.0;
    bool square_tip = false;
    // The image tip prepared for the current size; not owned.
    const ScaledBrushTip* tip = nullptr;
    double spacing = 0.25;  // fraction of `size`, used clamped to 0.01..10
    BrushDynamics dynamics;
    bool fill_shapes = false;
    std::int32_t corner_radius = 0;
    double feather = 0.0;
    PaintMode paint_mode;
    // 8-bit RGB or RGBA pattern used by fills instead of the colour; not owned.
    const PixelBuffer* fill_pattern = nullptr;
    std::int32_t tolerance = 0;  // 0..255
    bool contiguous = true;
    // Writes keep every pixel's alpha, fully transparent pixels are left
    // alone, the layer never grows and erasing paints `secondary_color`.
    bool lock_transparency = false;
    float smudge_strength = 0.5f;
    // Set for an indexed-colour document: 8-bit writes snap to its palette; not owned.
    const PaletteSnapContext* palette_snap = nullptr;
    std::optional<Rect> selection_bounds;
    // Filled only when the selection has no partial alpha.
    std::vector<Rect> selection_rects;
    std::function<bool(int x, int y)> selection_contains;
    std::function<float(int x, int y)> selection_coverage;  // 0..1
    // A pixel is written only where this answers true.
    std::function<bool(int x, int y)> pixel_filter;
    std::optional<PreviousCap> previous_cap;
    // Called once per dab at its centre, except when erasing; the answer is
    // the dab's colour.
    std::function<EditColor(double x, double y, const EditColor& current)> dab_color;
    // Told of every pixel about to be written.
    std::function<void(int x, int y, float coverage, const EditColor& color)> pixel_observer;
    // Replaces the built-in write; the answer means that the pixel changed.
    std::function<bool(int x, int y, std::uint8_t* pixel, std::uint16_t channel_count, float coverage,
                       const EditColor& color)>
        pixel_writer;
    // Called after each processed row of a dab or shape.
    std::function<void()> tick;
    // Called every 64 dabs of a tip stroke segment with the rectangle changed
    // so far; true stops the segment.
    std::function<bool(Rect changed_so_far)> stroke_progress;
};

// (0, 0, document width, document height).
[[nodiscard]] Rect canvas_rect(const Document& document) noexcept;

// A pixel layer whose buffer is 8-bit with at least 3 channels, or null. The
// mutable form takes the buffer through the layer's mutable pixel access, so
// the layer's revisions move.
[[nodiscard]] Layer* editable_layer(Document& document, std::uint64_t layer_id);
[[nodiscard]] const Layer* editable_layer(const Document& document, std::uint64_t layer_id) noexcept;

// A pixel layer with at least 3 channels at any bit depth, or null.
[[nodiscard]] Layer* pixel_layer_any_depth(Document& document, std::uint64_t layer_id) noexcept;

// editable_layer, else pixel_layer_any_depth. Gray layers are never painted.
[[nodiscard]] Layer* paintable_layer(Document& document, std::uint64_t layer_id);

// Selection strength 0..1 at a document pixel: `selection_coverage` clamped
// (NaN as 0), else `selection_contains` as 1 or 0, else 1 inside
// `selection_bounds` and 0 outside, else 1.
[[nodiscard]] float edit_selection_coverage(const EditOptions& options, int x, int y);

}  // namespace velmor
