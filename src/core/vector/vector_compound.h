#pragma once

// Compound vector layers and the document passes around PSD files.
//
// A compound vector layer is one shape layer that paints what several shape
// layers painted: its content holds all their subpaths, each tagged with a
// shape group, and a list of parts, each naming its groups and carrying the
// appearance those groups had on their own layer. Whatever cannot carry
// parts expands such a layer into a group of plain shape layers; the PSD
// writer also expands shape layers whose stroke runs along open subpaths
// and shape layers with a vector mask besides their shape. Every group the
// expansions introduce is marked with its kind, stored in the group itself,
// and the PSD reader folds the marked groups back after reading.
//
// Free functions over values; none keeps state. The expansions work on a
// copy and never change the document they are given; the collapse changes
// its document in place and leaves every group that fails a test exactly as
// it was. Exceptions of the shape rasteriser reach the caller unchanged.

#include <array>
#include <cstdint>
#include <map>
#include <span>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"

namespace velmor {

// The mark of a group made by the vector passes. The values are stored in
// PSD files and are fixed.
enum class CompoundVectorGroupKind : std::uint32_t {
    none = 0,
    compound_layer = 1,     // stands for one compound layer; block "vvcl"
    fill_opacity = 2,       // carries the expanded layer's fill opacity; block "vvfi"
    open_path_strokes = 3,  // metadata "velmor.psd.openPathStrokes" = "1"
    clipped_shapes = 4,     // metadata "velmor.psd.clippedShapes" = "1"
};

// The payload of the "vvcl" and "vvfi" blocks that mark groups of kinds 1
// and 2: "VVCL" and the big-endian 32-bit 1.
inline constexpr std::array<std::uint8_t, 8> kCompoundVectorMarkPayload{'V', 'V', 'C', 'L', 0, 0, 0, 1};

// `none` for a layer that is not a group. The metadata keys win over the
// blocks; only a "vvcl"/"vvfi" block whose payload is exactly "VVCL" and the
// big-endian 32-bit 1 counts.
[[nodiscard]] CompoundVectorGroupKind compound_vector_group_kind(const Layer& layer);
// Removes every mark (both keys, every "vvcl" and "vvfi" block whatever its
// payload), then sets the one for `kind`. Does not check that the layer is
// a group.
void set_compound_vector_group_kind(Layer& layer, CompoundVectorGroupKind kind);

// A vector shape layer whose content has parts.
[[nodiscard]] bool layer_is_compound_vector(const Layer& layer);
// Any layer at any depth (children of every layer looked into).
[[nodiscard]] bool document_has_compound_vectors(const Document& document);

// The compound content of the layers, in order: their subpaths with the
// groups renumbered so that no two layers share one (consecutive from 0 in
// the order of first use), their live shapes of groups they use (custom
// origins dropped), and one part per plain layer or the parts of a compound
// layer, the layer's opacity and fill opacity folded into them. The
// content's own fill and stroke are the first part's. An empty list gives a
// default content. Throws std::runtime_error "Expected an editable vector
// layer" for a null entry or a layer that is not a vector shape, "Too many
// vector shape groups" when a group number would reach 2147483647, and
// "Cannot remove a vector opacity boundary" for a compound layer whose
// opacity or fill opacity is not exactly 1. The layers are not changed.
[[nodiscard]] VectorShapeContent combine_vector_appearances(std::span<const Layer* const> layers);

// The group that replaces a compound layer: the layer's id, name, layer
// settings and vector mask, marked `compound_layer`, holding one shape layer
// per part (bottom first; id 0, pixels not rendered), inside a
// `fill_opacity` group when the layer's fill opacity is not exactly 1.
[[nodiscard]] Layer expand_compound_vector_layer(const Layer& layer);

// A copy with every compound layer expanded; the layers made get fresh ids
// in child order and, with `rasterize`, their pixels over the canvas.
[[nodiscard]] Document expand_compound_vectors(const Document& document, bool rasterize);

// Carries an edit of the content's own fill and stroke into every part:
// each field that differs from the value before the edit (the whole fill,
// the stroke's paint, its dash list, each other stroke field) is copied;
// the parts keep the fields that did not change.
void update_vector_part_appearance(VectorShapeContent& content, const VectorFill& previous_fill,
                                   const VectorStroke& previous_stroke);

// After subpaths were copied under new group numbers: every part painting
// an old group (a key of `renumbered`) also paints its new one.
void copy_vector_part_groups(VectorShapeContent& content, const std::map<std::int32_t, std::int32_t>& renumbered);

// A shape layer, editable, without parts or a disabled path, with an
// enabled, centred, solid stroke wider than 0 over two or more subpaths of
// which one at least is open, at any depth.
[[nodiscard]] bool document_has_open_path_strokes(const Document& document);
// A copy in which each such layer becomes a group (its id, marked
// `open_path_strokes`) of a fill layer where the fill shows, and one stroke
// layer per subpath, inside a stroke group where the stroke's opacity or
// blend needs isolating, inside a `fill_opacity` group where the layer's
// fill opacity is not 1. New layers take fresh ids and are rendered.
[[nodiscard]] Document expand_open_path_strokes(const Document& document);

// Some layer at any depth is an unclipped shape-carrying layer with a
// vector mask, or a clipped one whose enabled, upright vector mask can be
// baked into a layer mask (it has none).
[[nodiscard]] bool document_has_clipped_shapes(const Document& document);
// A copy in which clipped shapes bake their vector masks into layer masks,
// and each unclipped shape with a vector mask moves into a "Clip Group"
// (marked `clipped_shapes`, pass-through) that carries the mask, with the
// layers clipped to it, or with the following shapes that have the same mask.
[[nodiscard]] Document expand_clipped_shapes(const Document& document);

// After reading: folds compound and open-path-stroke groups back into one
// shape layer each (innermost first), then dissolves clip groups, giving
// their vector mask back to their unclipped members. A group whose members
// no longer pass the tests stays a group. The active layer follows.
void collapse_compound_vector_groups(Document& document);

}  // namespace velmor
