#pragma once

// The program's own image resources: document state that has no place in
// the PSD structures it writes. 4210 holds the indexed palette and its
// editing state, 4211 the kinds of compound vector groups, 4212 the
// continuous flag and fade of drop shadows, 4214 the text of recognised-text
// groups, 4215 the live star parameters of shape layers. Layers are named by
// their Photoshop layer id. Each payload starts with a four-character magic
// beginning "Vlm" and version 1.
//
// The apply functions never fail: a malformed resource is ignored as a whole
// and the document keeps its state; an entry applies only to the one layer
// that carries its id.

#include "core/model/document.h"
#include "core/model/layer.h"
#include "formats/psd/image_resources.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace velmor::psd {

inline constexpr std::uint16_t kVelmorPaletteResource = 4210;
inline constexpr std::uint16_t kCompoundVectorResource = 4211;
inline constexpr std::uint16_t kLongShadowResource = 4212;
inline constexpr std::uint16_t kRecognizedTextResource = 4214;
inline constexpr std::uint16_t kStarShapeResource = 4215;

// Sets the indexed palette (index depth 2 up to 4 colours, 4 up to 16, else
// 8) and, when stored, the palette editing state.
void apply_velmor_palette_resource(Document& document, std::span<const std::uint8_t> payload);
// Marks groups of kind 0 with their compound vector group kind.
void apply_compound_vector_resource(Document& document, std::span<const std::uint8_t> payload);
// Sets the continuous flag and fade of existing drop shadows.
void apply_long_shadow_resource(Document& document, std::span<const std::uint8_t> payload);
// Sets "velmor.ocr.group" on groups.
void apply_recognized_text_resource(Document& document, std::span<const std::uint8_t> payload);
// Gives a shape layer of one subpath without live shapes its star back when
// the star still generates its path.
void apply_star_shape_resource(Document& document, std::span<const std::uint8_t> payload);

// The layer's "velmor.ocr.group" value when the layer is a recognised-text
// group and the value is 1 to 255 printable ASCII bytes; a view into the
// layer's metadata.
[[nodiscard]] std::optional<std::string_view> recognized_text_group_value(const Layer& layer);

// The payloads as written; none when the document gives no entry (no usable
// palette for 4210). The 4210 writer throws "Palette color name is too long",
// the 4211 writer "PSD field is too large: compound vector group count".
[[nodiscard]] std::optional<std::vector<std::uint8_t>> velmor_palette_resource(const Document& document);
[[nodiscard]] std::optional<std::vector<std::uint8_t>> compound_vector_resource(const Document& document);
[[nodiscard]] std::optional<std::vector<std::uint8_t>> long_shadow_resource(const Document& document);
[[nodiscard]] std::optional<std::vector<std::uint8_t>> recognized_text_resource(const Document& document);
[[nodiscard]] std::optional<std::vector<std::uint8_t>> star_shape_resource(const Document& document);

// Removes the records of one own id that the program wrote (payload of 8
// bytes or more starting with the id's magic and version 1); records of the
// same id with other content stay.
void remove_own_resource_records(std::vector<ImageResource>& resources, std::uint16_t id);

// The own resources of a document being written: each one upserted when it
// has a payload, else its own records removed, in the order 4210, 4211,
// 4212, 4214, 4215. 4214 and 4215 only for layered saves; a flat save
// removes their own records.
void update_own_resources(std::vector<ImageResource>& resources, const Document& document, bool layered);

// A copy prepared for a layered save, or none when the document itself can
// be written: compound vector layers, shape layers stroked along open
// subpaths and shapes with vector masks expanded into marked groups (each
// pass only where needed), and every layer that an own resource will name
// given a Photoshop layer id that no other layer carries. Exceptions of the
// shape rasteriser pass through. Throws std::runtime_error "No
// available Photoshop layer identifiers".
[[nodiscard]] std::optional<Document> prepare_compound_vector_psd(const Document& document);

}  // namespace velmor::psd
