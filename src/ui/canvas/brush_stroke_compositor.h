#pragma once

// One brush stroke behaves as one layer of paint: the stroke compositor is
// the set of edit callbacks that recompute every painted pixel from its
// pre-stroke value (the layer snapshot) and the coverage the stroke has
// accumulated there. Overlapping dabs never go past the stroke's opacity, flow
// builds the coverage up towards it, and a pixel at its limit costs nothing.
// Beside the callbacks live the two coverage rules other retouching tools
// share and the per-pixel writers for 8-bit and deep layers.
//
// A BrushStrokeCompositor holds the per-stroke state of one canvas: the cap
// and coverage maps, the snapshot, the stroke's paint mode and the mixer
// reservoir. Callbacks installed into EditOptions capture the compositor and
// must not outlive it. Everything runs on the GUI thread except
// composite_coverage_block, which splits its rows over worker threads itself,
// and the render_* writers, which only read the snapshot and may be called
// from those threads.

#include <QImage>
#include <QPoint>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "core/edit/edit_target.h"
#include "core/edit/mixer_brush.h"
#include "core/model/rect.h"
#include "ui/canvas/brush_stroke_snapshot.h"
#include "ui/canvas/canvas_tool.h"
#include "ui/canvas/stroke_pixel_map.h"

namespace velmor {
class Document;
class Layer;
class PixelBuffer;
struct PaletteSnapContext;
}  // namespace velmor

namespace velmor::ui {

// What one painting step takes from the canvas's settings.
struct BrushStrokeStep {
    CanvasTool tool = CanvasTool::Brush;
    bool erase = false;
    int brush_opacity = 100;  // percent; 0 paints nothing (except the Mixer Brush)
    int flow = 100;           // percent: the Mixer Brush's flow for it, the brush flow otherwise
    PaintMode brush_paint_mode;  // used by Brush strokes that do not erase
    int mixer_wet = 100;
    int mixer_load = 100;
    int mixer_mix = 100;
    // 32-bit layers brighten the primary and secondary colours by these.
    float primary_gain = 1.0f;
    float secondary_gain = 1.0f;
    // Pattern Stamp: an 8-bit RGBA pattern tiled from the origin; not owned.
    const PixelBuffer* pattern = nullptr;
    std::optional<QPoint> pattern_origin;
    // Brush strokes with wet edges and no palette: told of every painted pixel.
    std::function<void(int x, int y, float coverage, const EditColor& color)> wet_edge_observer;
};

// The capped rule on one pixel's stroke-map value `slot` (0 for a pixel the
// stroke has not reached): the share to composite at opacity `cap` so the
// pixel ends at the larger of its value and coverage × cap; stores the new
// value. Safe on any thread that owns the slot.
[[nodiscard]] float capped_stroke_coverage(float& slot, float coverage, float cap) noexcept;
// The build-up rule at `flow` on one pixel's value, the same way.
[[nodiscard]] float accumulating_stroke_coverage(float& slot, float coverage, float cap, float flow) noexcept;

class BrushStrokeCompositor {
public:
    // The stroke start: empties both maps and the snapshot, the paint mode
    // becomes normal and nothing is batchable.
    void clear_stroke();

    // Takes the snapshot of `layer` unless the snapshot already holds that
    // layer: it stays the pre-stroke state for the whole stroke.
    void ensure_layer_snapshot(const Document& document, const Layer& layer);
    [[nodiscard]] const std::optional<BrushStrokeLayerSnapshot>& snapshot() const noexcept { return snapshot_; }
    // Every snapshot of layer `layer_id` from now on hands each tile it keeps
    // to `keep`; an empty function (or layer 0) ends that. A snapshot of the
    // layer that kept tiles already is dropped, so that the next one starts
    // from the live pixels with the function in place.
    void set_keep_sink(std::uint64_t layer_id, std::function<void(Rect, const PixelBuffer&)> keep);
    // The snapshot for writers that keep tiles before they write; null when none.
    [[nodiscard]] BrushStrokeLayerSnapshot* mutable_snapshot() noexcept { return snapshot_ ? &*snapshot_ : nullptr; }
    [[nodiscard]] EditColor original_pixel(int x, int y) const noexcept;

    // Installs the gate, the writer and (Mixer Brush) the dab colour into the
    // options of one painting step. Without a document or with an active layer
    // that is not a pixel layer nothing is installed. The caller sets the
    // options' stroke_progress itself.
    void install(EditOptions& options, const Document* document, const Layer* active_layer,
                 const BrushStrokeStep& step);

    // For tools that composite each step onto the current pixel: the share to
    // composite at opacity `cap` so the pixel ends at the larger of its stroke
    // coverage so far and coverage × cap (stroke cap map).
    [[nodiscard]] float capped_coverage(int x, int y, float coverage, float cap);
    // Their build-up rule at `flow` on the stroke coverage map.
    [[nodiscard]] float accumulating_coverage(int x, int y, float coverage, float cap, float flow);

    // The default writer: with a palette (non-empty table) whole pixels or
    // nothing, otherwise the blend step at the stroke's flow.
    bool write_pixel_from_snapshot(int x, int y, std::uint8_t* pixel, std::uint16_t channels, EditColor color,
                                   EditColor secondary, bool lock_transparent, float coverage, bool erase,
                                   const PaletteSnapContext* snap);
    // Accumulates coverage × flow under the opacity (colour alpha) and renders
    // the pixel from its pre-stroke value at the new total.
    bool write_pixel_from_snapshot_blend(int x, int y, std::uint8_t* pixel, std::uint16_t channels, EditColor color,
                                         EditColor secondary, bool lock_transparent, float coverage, bool erase,
                                         float flow);
    // The pixel as its pre-stroke value painted (or erased) at `target`
    // coverage; deep snapshots go to render_pixel_deep. True when it changed.
    bool render_pixel_from_snapshot_target(int x, int y, std::uint8_t* pixel, std::uint16_t channels,
                                           EditColor color, EditColor secondary, bool lock_transparent,
                                           float target, bool erase) const noexcept;
    bool render_pixel_deep(int x, int y, std::uint8_t* pixel, EditColor color, EditColor secondary,
                           bool lock_transparent, float target, bool erase) const noexcept;

    // The default gate: untouched, or stored coverage below cap − 0.0005.
    [[nodiscard]] bool gate_allows(int x, int y, float cap);

    // Paints a block of dab coverage (row-major, area.width × area.height,
    // document coordinates, weighted by the options' selection strength) onto
    // the pixel layer `layer_id` with the default gate and writer rules at
    // the options' colour, opacity, secondary colour, lock and palette, as
    // the installed callbacks would. Rows go to worker threads in whole
    // 64-row tile bands unless a palette is given; the bytes equal those of a
    // one-thread run. The layer is not grown. Returns the changed rectangle;
    // a coverage span of the wrong size throws std::invalid_argument.
    Rect composite_coverage_block(Document& document, std::uint64_t layer_id, Rect area,
                                  std::span<const float> coverage, const EditOptions& options, bool erase);

    // Mixer Brush stroke start: resets the reservoir and keeps the image of
    // all layers (null: pick up from the pre-stroke layer).
    void begin_mixer_stroke(QImage sample_all_layers_image);
    // Alpha-weighted average of 49 points of a disc of diameter `size` under
    // (x, y); transparent black when nothing was sampled.
    [[nodiscard]] EditColor sample_mixer_pickup(double x, double y, int size) const;
    [[nodiscard]] MixerBrushState& mixer_state() noexcept { return mixer_; }
    [[nodiscard]] const QImage& mixer_sample_image() const noexcept { return mixer_sample_image_; }

    [[nodiscard]] PaintMode stroke_paint_mode() const noexcept { return stroke_paint_mode_; }
    // The last installation used the default gate and writer.
    [[nodiscard]] bool batchable() const noexcept { return batchable_; }
    [[nodiscard]] float stroke_flow() const noexcept { return flow_; }
    [[nodiscard]] StrokePixelMap<float>& cap_map() noexcept { return cap_map_; }
    [[nodiscard]] StrokePixelMap<float>& coverage_map() noexcept { return coverage_map_; }

private:
    // The blend step with the coverage slot of the pixel supplied by `slot`.
    template <typename Slot>
    bool blend_step(int x, int y, std::uint8_t* pixel, std::uint16_t channels, EditColor color, EditColor secondary,
                    bool lock_transparent, float coverage, bool erase, float flow, Slot&& slot);
    template <typename Slot>
    bool snapped_write(int x, int y, std::uint8_t* pixel, std::uint16_t channels, EditColor color,
                       EditColor secondary, bool lock_transparent, float coverage, bool erase,
                       const PaletteSnapContext* snap, Slot&& slot);

    StrokePixelMap<float> cap_map_;
    StrokePixelMap<float> coverage_map_;
    std::optional<BrushStrokeLayerSnapshot> snapshot_;
    std::uint64_t keep_layer_id_ = 0;
    std::function<void(Rect, const PixelBuffer&)> keep_;
    PaintMode stroke_paint_mode_;
    bool batchable_ = false;
    float flow_ = 1.0f;
    float primary_gain_ = 1.0f;
    float secondary_gain_ = 1.0f;
    MixerBrushState mixer_;
    QImage mixer_sample_image_;
};

}  // namespace velmor::ui
