#pragma once

// The write side of layer records: the document's layer tree turned into a
// flat list of records, bottom of the stack first, each with its channel
// image data already compressed, for the layered writer's record writer.
// A group becomes two records, its group end below its children and its
// folder record above them. Only what is pixels is encoded here; names,
// flags, mask data and tagged blocks are written from the source layer each
// record points to.
//
// Channel order of a content layer: 0, 1, 2, then 65535 (transparency) when
// present, then 65534 (user mask) when present. Records without pixels (shape
// and fill layers, adjustment layers, group folders and group ends) have an
// empty rectangle and list 65535, 0, 1, 2 all empty, then 65534: other
// readers refuse a record that lacks the file's colour channels, and look
// for pixel data behind a non-empty rectangle. Failures throw
// std::runtime_error; records already appended to an output list stay there.

#include "core/color/blend_mode.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"
#include "core/model/rect.h"
#include "core/vector/vector_content.h"
#include "formats/psd/encoded_channel.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velmor::psd {

// EncodedLayer::kind values.
inline constexpr std::uint32_t kEncodedContentLayer = 0;  // pixel kind, also text, shape, fill, smart object
inline constexpr std::uint32_t kEncodedAdjustmentLayer = 1;
inline constexpr std::uint32_t kEncodedGroupFolder = 2;
inline constexpr std::uint32_t kEncodedGroupEnd = 3;  // the bounding section divider

// One layer record to write. It owns its channels; `layer` and
// `blending_ranges` point into the document being written and are valid
// only while it lives. Records are moved, never copied, into their list.
struct EncodedLayer {
    const Layer* layer = nullptr;  // null for a group end record
    std::uint32_t kind = kEncodedContentLayer;
    Rect bounds{};                         // written as top, left, bottom, right
    std::vector<EncodedChannel> channels;  // in record and image data order
    // The raw blending ranges to write; null writes an empty section.
    const std::vector<std::uint8_t>* blending_ranges = nullptr;
    // The layer's object in the text engine data; set by the layered writer.
    std::optional<std::uint32_t> text_object_index;
    // The colour channels are the kept source-mode planes.
    bool native_colors = false;
};

// Appends the records of `layer` and, for a group, of its whole subtree.
// `canvas` is (0, 0, document width, document height); `depth` the document
// depth. Throws "Layered PSD export currently supports pixel, adjustment,
// and group layers only" for another kind, and as the encoders below.
void append_encoded_layers(const Layer& layer, std::vector<EncodedLayer>& out, bool psb, Rect canvas, BitDepth depth);

// The record of a pixel-kind layer; `is_first` when it will be the file's
// first record (it then drops an all-opaque transparency channel when it
// covers the canvas without alpha). A smart-filter layer whose saved preview
// still shows its pixels is encoded from the preview's stored pixels.
// Throws "Layered PSD export currently supports pixel and group layers
// only", "Layered PSD export currently supports RGB/RGBA 8-bit layers only",
// "Layered PSD export requires 8-bit grayscale layer masks" (8 bits) and
// "Layer mask bounds do not match mask pixels".
[[nodiscard]] EncodedLayer encode_layer(const Layer& layer, bool psb, bool is_first, Rect canvas, BitDepth depth);

// The record of an adjustment layer: an empty rectangle (the reader gives
// adjustment layers the canvas), empty transparency and colour channels, the
// user mask when there is one. Throws "Adjustment layer is missing Velmor
// adjustment settings" and the mask errors above.
[[nodiscard]] EncodedLayer encode_adjustment_layer(const Layer& layer, bool psb, BitDepth depth, Rect canvas = {});

// The user-mask channel (65534) of a gray mask plane at a deep depth, scaled
// as coverage.
[[nodiscard]] EncodedChannel encode_mask_at_depth(const PixelBuffer& mask, BitDepth depth, bool psb);

// Appends the layer's user-mask channel at a deep depth: its raster mask,
// else the plane of its parameterized vector mask, else nothing. Throws
// "Layer mask bounds do not match mask pixels".
void append_deep_mask_channel(const Layer& layer, EncodedLayer& record, BitDepth depth, bool psb, Rect canvas = {});

// The vector mask that must also be written as a raster user mask because it
// has a density below 255 or a feather: the layer's own vector mask, else
// one built from its shape content's mask settings (not linked); or none.
[[nodiscard]] std::optional<LayerVectorMask> parameterized_vector_mask(const Layer& layer);

// Replaces the record's channels other than the user mask by empty ones:
// 65535, then 0 up to color_channels - 1, ahead of the user mask. For the
// records that hold no pixels, fitted to the colour mode of the file.
void set_empty_color_channels(EncodedLayer& record, std::uint16_t color_channels);

// The "lsct" payload: the divider type, then with_blend_key "8BIM" and the
// writable blend key of `mode`; 4 or 12 bytes.
[[nodiscard]] std::vector<std::uint8_t> section_divider_payload(std::uint32_t type, BlendMode mode,
                                                                bool with_blend_key);

// The layer's first kept tagged block whose key equals `key` exactly, or null.
[[nodiscard]] const UnknownPsdBlock* find_layer_block(const Layer& layer, std::string_view key) noexcept;

}  // namespace velmor::psd
