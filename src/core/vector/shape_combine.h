#pragma once

// Combining shape layers that sit side by side in one folder into one shape
// layer whose path holds all their components, joined by one combine
// operation: the Unite, Subtract Front, Intersect and Exclude Overlapping
// Shapes commands on layers, the script call that combines shapes, and the
// first step of merging shapes. A candidate check tells which selected
// layers may be combined, bottom first, or why not.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"

namespace velmor {

// Refusal codes of combine_shape_candidates.
enum : std::uint8_t {
    kShapeCombineAllowed = 0,
    kShapeCombineTooFew = 1,       // fewer than two layers, or a selected id is absent
    kShapeCombineNotShape = 2,     // missing, not a vector shape or without content
    kShapeCombineLocked = 3,       // vector lock, image pixels locked, or all locks
    kShapeCombineNoPath = 4,       // a fill layer without a path
    kShapeCombineOtherFolder = 5,  // not all in the same sibling list
};

struct ShapeCombineCandidates {
    std::vector<std::uint64_t> layer_ids;  // bottom of the stack first; empty when refused
    std::uint8_t refusal = kShapeCombineAllowed;
};

// What the editor says for a refusal: "Select two or more shape layers to
// combine", "Only editable shape layers can be combined", "Shape layers are
// locked", "Fill layers without a path cannot be combined", "Shape layers
// must be in the same folder to combine"; empty for 0 and unknown codes.
[[nodiscard]] std::string_view shape_combine_refusal_message(std::uint8_t refusal) noexcept;
// The report of a combination; %n stands for the number of layers.
inline constexpr std::string_view kShapeCombineDoneMessage = "Combined %n shape layer(s)";
// The undo step: "Exclude overlapping shapes", "Unite shapes", "Subtract
// front shape", "Intersect shapes".
[[nodiscard]] std::string_view shape_combine_undo_label(PathCombineOp operation) noexcept;

// Checks the selected (or active) ids against the document's top-level
// list: nested selections reduce to their outermost layers, then layer by
// layer in selection order the first failing check decides (codes 2, 3, 4,
// 5 in that order for one layer). Reads only.
[[nodiscard]] ShapeCombineCandidates combine_shape_candidates(const std::vector<Layer>& layers,
                                                              const std::vector<std::uint64_t>& ids);

// Drops the content's parts (the combined shape paints with the content's
// own fill and stroke) and appends the path's subpaths under new shape
// groups after the content's largest, subpaths that shared a group sharing
// a new one, each with `operation`. Throws std::runtime_error "Too many
// vector shape groups" when a group number would pass the 32-bit range,
// before changing anything.
void append_shape_groups(VectorShapeContent& content, const VectorPath& path, PathCombineOp operation);

// Combines the layers (ids as combine_shape_candidates gives them, bottom
// first) into the bottom one: its own components keep their operations,
// the others' are appended with `operation` (their fills, strokes, parts and
// live shapes are not carried over). The bottom layer keeps its id, name and
// settings and is rendered anew over the canvas; the others are removed.
// Answers (bottom id, layers removed), or none, with the document
// unchanged, for fewer than two distinct ids or an id without vector
// content; a repeated id counts once. The checks of
// combine_shape_candidates are not repeated.
[[nodiscard]] std::optional<std::pair<std::uint64_t, std::uint64_t>> combine_shape_layers(
    Document& document, const std::vector<std::uint64_t>& ids, PathCombineOp operation);

}  // namespace velmor
