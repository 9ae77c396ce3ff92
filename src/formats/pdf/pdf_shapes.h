#pragma once

// Painted PDF paths and shadings as vector shape content of the document
// model, the layer opacity a painted path gets, soft masks rendered into
// layer masks, and the small PNG writer for placed RGBA images.

#include "core/model/layer.h"
#include "core/model/rect.h"
#include "core/vector/vector_content.h"
#include "formats/pdf/pdf_content_sink.h"
#include "formats/pdf/pdf_file.h"
#include "formats/pdf/pdf_painted_path.h"
#include "formats/pdf/pdf_shading.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmor::pdf {

// The fill alpha when the fill is visible, else the stroke alpha; 0..1.
[[nodiscard]] double shape_layer_opacity(const PaintedPath& path) noexcept;

// Empty when the path has no subpaths or paints nothing visible.
[[nodiscard]] std::optional<VectorShapeContent> shape_content_from_painted_path(const PaintedPath& path,
                                                                                Rect bounds);
[[nodiscard]] VectorFill gradient_fill_from_shading(const ResolvedShading& shading, Rect bounds);
// The clip filled with the shading; the whole bounds when the clip is empty.
[[nodiscard]] VectorShapeContent shape_content_from_shading(const ResolvedShading& shading, const VectorPath& clip,
                                                            Rect bounds);

// The integer box over the corners; empty when a coordinate is not finite.
[[nodiscard]] Rect pixel_box(const std::array<std::array<double, 2>, 4>& corners) noexcept;

// The mask's group rendered over `clip` into an 8-bit layer mask, cropped
// to where it differs from its outside value; nothing when the group holds
// what a mask cannot paint (text, nested masks, patterns, undecoded codecs)
// or the mask has a transfer function. Notices are added without repeats.

// The part of `clip` a soft mask paints: the clip cut to the group's box.
[[nodiscard]] Rect soft_mask_rect(const File& file, const SoftMask& mask, Rect clip);
[[nodiscard]] std::optional<LayerMask> render_soft_mask(const File& file, const SoftMask& mask, Rect clip,
                                                        std::vector<std::string>& notices);

// JPEG data as 8-bit RGBA through stb_image; empty (and 0 x 0) when it
// does not decode.
struct DecodedRgba {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};
[[nodiscard]] DecodedRgba decode_jpeg_rgba(std::span<const std::uint8_t> jpeg);

}  // namespace velmor::pdf

namespace velmor::formats {

// An RGBA 8-bit PNG (rows top first, packed); empty on bad input.
[[nodiscard]] std::vector<std::uint8_t> encode_png_rgba8(std::span<const std::uint8_t> rgba, int width, int height);

}  // namespace velmor::formats
