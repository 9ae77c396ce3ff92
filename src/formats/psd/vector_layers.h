#pragma once

// Shape, fill and vector-masked layers from PSD layer records: the vector
// blocks of a record are parsed in one pass, an outcome is decided (shape
// content, a vector mask only, a lock that keeps unreadable vector data
// untouched, or nothing), and the layer gets it. The blocks themselves stay
// among the layer's kept blocks. A block that does not parse never fails a
// read: it locks the layer.

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/live_shape.h"
#include "core/vector/vector_content.h"
#include "formats/psd/cmyk_color_converter.h"
#include "formats/psd/layer_record.h"
#include "formats/psd/vector_blocks.h"

#include <optional>
#include <span>
#include <vector>

namespace velmor::psd {

// What the block pass of one record found.
struct VectorBlockPass {
    std::optional<ParsedVectorMaskBlock> mask;  // the first "vmsk"/"vsms" block only
    std::optional<VectorFill> fill;             // "SoCo", "GdFl", "PtFl"; the last one
    std::optional<VectorFill> content_fill;     // "vscg"
    std::optional<VectorStroke> stroke;         // "vstk"
    bool stroke_content_read = false;           // the stroke carried its own content
    std::optional<std::vector<LiveShapeParams>> origination;  // "vogk"
    bool content_fill_block_seen = false;       // a "vscg" block, readable or not
    bool unreadable_block = false;              // a mask, fill or stroke block that did not parse
};

[[nodiscard]] VectorBlockPass read_vector_blocks(std::span<const UnknownPsdBlock> blocks, int document_width,
                                                 int document_height, const CmykColorConverter& converter);

enum class VectorOutcome {
    none,
    vector_mask,
    shape,
    lock,
};

// The outcome with the fill and stroke the shape gets.
struct VectorDecision {
    VectorOutcome outcome = VectorOutcome::none;
    VectorFill fill;
    std::optional<VectorStroke> stroke;
};

[[nodiscard]] VectorDecision decide_vector_outcome(const VectorBlockPass& pass);

// Gives the layer its vector content, vector mask or lock. `user_mask` is
// the decoded user mask (channel -2); it is dropped where the record says it
// is a rendering of the vector data. Returns true when the kept blocks must
// leave out "vogk" and "vowv" because the stored origination does not
// describe the shape's path.
bool apply_vector_content(Layer& layer, const LayerRecord& record, const VectorBlockPass& pass,
                          std::optional<LayerMask>& user_mask);

// After the layer tree is read: each unlocked shape layer keeps its stored
// raster as a preview (full density, no feather, visible pixels, drawn where
// its bounds are) or is rendered from its content, and every vector mask
// without a raster gets one. Children are finished before their group.
void finalize_vector_layers(Document& document);

}  // namespace velmor::psd
