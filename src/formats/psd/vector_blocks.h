#pragma once

// The vector blocks of a PSD layer record: the vector mask path ("vmsk",
// "vsms"), the fill content ("SoCo", "GdFl", "PtFl", and "vscg" naming one
// of them), the stroke ("vstk") and the live-shape origination ("vogk"),
// with the helpers that relate live shapes to paths and the cut of a shape's
// stored pixels. A block that does not parse leaves the layer locked
// ("velmor.vector.lock" = "unparsed") with its blocks written back
// unchanged. Readers never throw for bad data.

#include "core/model/layer.h"
#include "core/vector/live_shape.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_path.h"
#include "core/vector/fill_rasterizer.h"
#include "formats/psd/cmyk_color_converter.h"
#include "formats/psd/descriptor.h"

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

// Version, flags (bit 0 inverted, 1 unlinked, 2 disabled), path records;
// none for 33 bytes or fewer or records that do not read.
[[nodiscard]] std::optional<ParsedVectorMaskBlock> parse_vector_mask_block(std::span<const std::uint8_t> payload,
                                                                          int document_width, int document_height);
// Version 3, the flags, the records, zero bytes up to a multiple of 4. A
// subpath of more than 65535 knots throws "PSD field is too large: ...".
[[nodiscard]] std::vector<std::uint8_t> vector_mask_block_payload(const VectorPath& path, bool disabled,
                                                                  bool inverted, bool unlinked, int document_width,
                                                                  int document_height);
// The un-inverted coverage of the mask's path over its box grown by one
// pixel, cut to `canvas` grown by one pixel; empty without anchors.
[[nodiscard]] CoverageBuffer vector_mask_derived_plane(const LayerVectorMask& mask, Rect canvas);

// "SoCo", "GdFl" or "PtFl" content; `key` names which.
[[nodiscard]] std::optional<VectorFill> parse_vector_fill_block(std::string_view key,
                                                                std::span<const std::uint8_t> payload,
                                                                const CmykColorConverter& converter);
// "GdFl" for gradients, "PtFl" for patterns, "SoCo" for the rest.
[[nodiscard]] const char* vector_fill_block_key(VectorFillKind kind) noexcept;
// The fill's block payload: the kept one byte for byte while it still
// describes the fill, the kept descriptor patched with the fill's items when
// it reads, else a fresh one. Empty (write nothing) for a fill of kind none
// without a kept block.
[[nodiscard]] std::vector<std::uint8_t> vector_fill_block_payload(const VectorFill& fill,
                                                                  const UnknownPsdBlock* kept);

// Shared with the stroke and origination blocks: the descriptor of a block
// payload (version 16 at offset 0, or at 4 after a key); the fill content
// readers (with and without native variants) and writer; replacing or
// appending an item; a descriptor as a block payload.
[[nodiscard]] std::optional<DescriptorObject> read_block_descriptor(std::span<const std::uint8_t> payload);
[[nodiscard]] std::optional<VectorFill> parse_fill_content(VectorFillKind kind, const DescriptorObject& descriptor,
                                                           const CmykColorConverter& converter);
[[nodiscard]] std::optional<VectorFill> parse_fill_content_impl(VectorFillKind kind,
                                                                const DescriptorObject& descriptor,
                                                                const CmykColorConverter& converter);
[[nodiscard]] DescriptorObject fill_content_object(const VectorFill& fill);
void put_value(DescriptorObject& object, const std::string& key, DescriptorValue value);
[[nodiscard]] std::vector<std::uint8_t> descriptor_block_payload(const DescriptorObject& object,
                                                                 std::optional<std::uint32_t> leading);

// Sets *content_read when the descriptor carried the stroke's own content.
[[nodiscard]] std::optional<VectorStroke> parse_vector_stroke_block(std::span<const std::uint8_t> payload,
                                                                    const CmykColorConverter& converter,
                                                                    bool* content_read);
// The kept payload byte for byte while it still describes the stroke, else
// the kept descriptor patched with the stroke's items, else a fresh one.
[[nodiscard]] std::vector<std::uint8_t> vector_stroke_block_payload(const VectorStroke& stroke,
                                                                    const UnknownPsdBlock* kept);

// One entry per listed origin; none without a readable list.
[[nodiscard]] std::optional<std::vector<LiveShapeParams>> parse_vector_origination_block(
    std::span<const std::uint8_t> payload);
// The kept payload while it reads as exactly these shapes, else a new list;
// polygons whose record no longer matches are left out.
[[nodiscard]] std::vector<std::uint8_t> vector_origination_block_payload(std::span<const LiveShapeParams> shapes,
                                                                         const UnknownPsdBlock* kept);

// A live polygon rebuilt from a raw Photoshop polygon record.
[[nodiscard]] std::optional<LiveShapeParams> live_polygon_from_photoshop_record(std::span<const std::uint8_t> record);
// Whether the polygon still is exactly the one derived from its record.
[[nodiscard]] bool live_polygon_keeps_photoshop_record(const LiveShapeParams& shape);
// Whether the origination entries describe every shape group of the path.
[[nodiscard]] bool origination_covers_path_groups(const VectorPath& path, std::span<const LiveShapeParams> entries);

// Clips stored shape pixels that show more than the mask into a plane of
// the mask's rectangle (the fill colour, or black, where the layer has no
// pixels), or drops them; true when the layer's pixels or bounds changed.
bool cut_uncut_shape_pixels_to_baked_plane(Layer& layer, const LayerMask& mask, std::optional<RgbColor> fill_color);

}  // namespace velmor::psd
