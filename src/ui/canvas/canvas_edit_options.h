#pragma once

// The bridge from the canvas to the raster engines: the EditOptions record
// built from the canvas state, the per-pixel helpers the canvas's own tools
// use on gray mask buffers and straight-alpha colour, one layer's own pixels
// sampled as an 8-bit image, and a scope that lets 8-bit-only tool code edit
// a 16- or 32-bit layer. GUI thread only.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <functional>

#include "core/edit/edit_target.h"
#include "core/model/pixel_buffer.h"

namespace velmor {
class Layer;
}

namespace velmor::ui {

class CanvasWidget;

// The gray buffer a mask, channel or quick-mask stroke writes and its extent
// in document pixels (right and bottom inclusive); the buffer's pixel (0, 0)
// lies at the extent's top-left corner. The buffer belongs to the document or
// the canvas and lives until either changes.
struct GrayscaleEditTarget {
    PixelBuffer* pixels = nullptr;
    QRect extent;
};

// The paint record of a canvas tool: the primary colour with an alpha of the
// opacity percent (× 255 / 100, rounded, at least 1), the secondary colour,
// the tip (`softness` percent, roundness clamped to 1..100, angle in
// degrees) and apply_canvas_edit_state. Its callables capture the canvas:
// the record must not outlive it.
[[nodiscard]] EditOptions edit_options(const QColor& primary, const QColor& secondary, int size, int opacity_percent,
                                       int softness, bool fill_shapes, bool lock_transparent,
                                       const CanvasWidget& canvas, int roundness = 100, double angle = 0.0);
// The canvas state every edit shares: colour gains from the colour
// intensities, the palette snap context, the processing tick and, with a
// selection, its bounds, its rectangles (hard selections only) and the
// containment and coverage callables.
void apply_canvas_edit_state(EditOptions& options, const CanvasWidget& canvas);
// The Fill tool's opacity (scaling the colour's alpha), softness (as the
// fill's feather, 0..50 pixels), tolerance (0..255) and contiguity.
void apply_fill_settings(EditOptions& options, const CanvasWidget& canvas);

// Gray of a colour: (30 R + 59 G + 11 B) / 100.
[[nodiscard]] std::uint8_t mask_value_from_color(const QColor& color);
// `to` mixed over `from` by the strength (clamped to 0..1), rounded.
[[nodiscard]] std::uint8_t blend_mask_value(std::uint8_t from, std::uint8_t to, float strength) noexcept;
// One gray sample on the 0..255 scale: 8-bit, 16-bit / 257, 32-bit float
// clamped to 0..1 × 255 (non-finite reads as 0); other depths 0.
[[nodiscard]] float mask_sample_at(PixelFormat format, const std::uint8_t* pixel) noexcept;
// Mixes `value` (0..255) into the gray sample by the strength, stored at the
// sample's own depth.
void blend_mask_at(PixelFormat format, std::uint8_t* pixel, std::uint8_t value, float strength) noexcept;
// Straight-alpha mix of one RGBA8 source pixel over a destination pixel by
// the strength: 0 changes nothing, 0.999 and above copies the source.
void blend_straight_rgba(std::uint8_t* destination, const std::uint8_t* source, float strength) noexcept;

// The layer's own pixels over a document rectangle as a straight RGBA8888
// image of the rectangle's size: colour converted to 8-bit display values,
// alpha times the layer's mask and opacity. Blend mode, fill opacity,
// clipping, styles and groups are ignored. Hidden or fully transparent
// layers, and layers without colour pixels, give a transparent image.
[[nodiscard]] QImage active_layer_sample_region(const Layer& layer, const QRect& region);
// The same over (0, 0) to the size.
[[nodiscard]] QImage active_layer_sample_image(const Layer& layer, QSize size);

// Narrows a layer's pixels to 8 bits for the scope's life. At its end every
// pixel the tool left equal to the 8-bit copy takes back its deep value;
// changed pixels (and pixels outside the starting bounds) take the edited
// 8-bit value at the starting depth (32-bit colour converted to linear), and
// `done` runs. The layer must outlive the scope.
class NarrowedLayerEdit {
public:
    NarrowedLayerEdit(Layer& layer, std::function<void()> done);
    ~NarrowedLayerEdit();
    NarrowedLayerEdit(const NarrowedLayerEdit&) = delete;
    NarrowedLayerEdit& operator=(const NarrowedLayerEdit&) = delete;

private:
    void restore_depth();

    Layer& layer_;
    std::function<void()> done_;
    PixelBuffer starting_;
    PixelBuffer narrowed_;
    Rect starting_bounds_{};
};

}  // namespace velmor::ui
