#pragma once

// The parsers of the vector blocks of a PSD layer record: the vector mask
// path ("vmsk", "vsms"), the fill content ("SoCo", "GdFl", "PtFl", and
// "vscg" naming one of them), the stroke ("vstk") and the live-shape
// origination ("vogk"), with the helpers that relate live shapes to paths
// and the cut of a shape's stored pixels. The inner formats belong to the
// vector block codec; until it exists no block parses, so a layer with vector
// blocks opens locked ("velmor.vector.lock" = "unparsed") with its pixels and
// its blocks written back unchanged. Never throw for bad data.

#include "core/model/layer.h"
#include "core/vector/live_shape.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_path.h"
#include "formats/psd/cmyk_color_converter.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace velmor::psd {

struct ParsedVectorMaskBlock {
    VectorPath path;
    bool invert = false;
    bool not_linked = false;
    bool disabled = false;
};

[[nodiscard]] std::optional<ParsedVectorMaskBlock> parse_vector_mask_block(std::span<const std::uint8_t> payload,
                                                                          int document_width, int document_height);
// "SoCo", "GdFl" or "PtFl" content; `key` names which.
[[nodiscard]] std::optional<VectorFill> parse_vector_fill_block(std::string_view key,
                                                                std::span<const std::uint8_t> payload,
                                                                const CmykColorConverter& converter);
// Sets *content_read when the descriptor carried the stroke's own content.
[[nodiscard]] std::optional<VectorStroke> parse_vector_stroke_block(std::span<const std::uint8_t> payload,
                                                                    const CmykColorConverter& converter,
                                                                    bool* content_read);
[[nodiscard]] std::optional<std::vector<LiveShapeParams>> parse_vector_origination_block(
    std::span<const std::uint8_t> payload);

// A live polygon rebuilt from a raw Photoshop polygon record.
[[nodiscard]] std::optional<LiveShapeParams> live_polygon_from_photoshop_record(std::span<const std::uint8_t> record);
// Whether the origination entries describe every shape group of the path.
[[nodiscard]] bool origination_covers_path_groups(const VectorPath& path, std::span<const LiveShapeParams> entries);

// Cuts the shape layer's stored pixels by the mask into its baked plane,
// using the solid fill colour when given. Leaves the layer as it is while
// the shape rasteriser's baked plane is not available.
void cut_uncut_shape_pixels_to_baked_plane(Layer& layer, const LayerMask& mask, std::optional<RgbColor> fill_color);

}  // namespace velmor::psd
