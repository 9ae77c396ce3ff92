#pragma once

// What the document transforms (image and canvas size, flips and quarter
// turns, crops, the perspective crop) share: carrying text and smart-object
// placements along before any layer moves, and building layer, mask and
// channel buffers at a new canvas size. Internal to src/core/edit.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/edit/edit_target.h"
#include "core/model/document.h"
#include "core/model/document_channel.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/vector/homography.h"

namespace velmor::detail {

using Affine = std::array<double, 6>;

// What is added to an old document coordinate to get the new one.
struct CanvasOffset {
    int dx = 0;
    int dy = 0;
};

// Records the matrix in a text layer's placement transform: composed with
// the stored one, or with the translation to the layer's bounds when there
// is none and the matrix is more than a translation. Other layers are left.
void compose_text_layer_transform(Layer& layer, const Affine& m);
// Maps a smart object's placement and marks its blocks and raster stale.
void compose_smart_object_placement(Layer& layer, const Affine& m);
// Both walks depth first, a group passing to its children. They must run
// while the layers still have their old bounds.
void compose_document_text_transforms(std::vector<Layer>& layers, const Affine& m);
void compose_document_smart_object_placements(std::vector<Layer>& layers, const Affine& m);

// Every byte `value` for 8-bit buffers, the coverage value on the 0..255
// scale for deep ones.
void fill_coverage(PixelBuffer& buffer, std::uint8_t value);
// The width × height region at (x, y), which must lie inside the source.
[[nodiscard]] PixelBuffer copy_buffer_region(const PixelBuffer& source, int x, int y, int width, int height);
// Copies the source pixels standing at `source_at` in document coordinates
// into the target standing at `target_at`, where they overlap; an opaque
// alpha is added when the target has one and the source has none.
void copy_pixels_into(const PixelBuffer& source, Rect source_at, PixelBuffer& target, Rect target_at);

// The mask's rectangle moved by the offset; with `clip` cut to the canvas
// (an empty cut leaves an empty mask).
void shift_layer_mask_to_canvas(Layer& layer, CanvasOffset offset, int width, int height, bool clip);
// Moves the layer by the offset into a canvas of width × height. A group
// passes to its children, then its own mask and bounds move. With `clip`
// every pixel layer becomes exactly canvas-sized; otherwise it only moves,
// except that with `fill_background` it is extended over the whole canvas
// and its new area filled with the colour.
void resize_layer_to_canvas(Layer& layer, int width, int height, CanvasOffset offset, EditColor fill, bool clip,
                            bool fill_background);
// The channel at the new size moved by the offset; new area 255 for spot
// channels and 0 for alpha channels.
void resize_document_channel_canvas(DocumentChannel& channel, int width, int height, CanvasOffset offset);
// 255 for spot channels, 0 for alpha channels.
[[nodiscard]] std::uint8_t channel_new_area_value(const DocumentChannel& channel) noexcept;

// Resamples the source standing at `source_at` (document coordinates) into
// the destination standing at `destination_at`: each destination pixel
// centre goes through `to_document` and is read bilinearly, edge pixels
// repeating; centres that fall outside the source keep the destination's
// prepared value. Deep buffers of one depth interpolate floats (colour in
// its own domain, gray as coverage); 8-bit pairs interpolate each shared
// channel and give an added alpha channel 255; other pairs take the
// nearest pixel. In row bands.
void sample_mapped_pixels(const PixelBuffer& source, Rect source_at, PixelBuffer& destination, Rect destination_at,
                          const Homography& to_document);

// A pixel layer resampled through `to_document`: into `bounds` (transparent
// where nothing maps; the layer is emptied when `bounds` is empty), or, for
// the background layer with colour, into the whole `output` prepared with
// `fill`. The layer takes the new pixels and bounds.
void resample_layer_pixels(Layer& layer, Rect bounds, Rect output, bool is_background, EditColor fill,
                           const Homography& to_document);

// The id of the document's background layer, if it has one.
[[nodiscard]] std::optional<std::uint64_t> background_layer_id(const Document& document);

}  // namespace velmor::detail
