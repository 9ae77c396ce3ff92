#pragma once

// Text outlines turned into the vector model: each outline path is split into
// closed contours, the contours where the filled area begins or ends are kept,
// and each outer contour goes with its holes (and the islands inside them)
// into one shape group. Degenerate contours are dropped silently; nothing
// throws. Runs on the calling thread.

#include <QPainterPath>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/pattern_store.h"
#include "core/model/rect.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_path.h"
#include "ui/text/text_outlines.h"

namespace velmor {
class Layer;
}

namespace velmor::ui {

// Appends the contours of `path` as closed, uniting subpaths, one new shape
// group per outer contour numbered from the path's next free group; `groups`
// (may be null) receives each appended group number in order. Curves are
// taken exactly as anchor handles.
void append_outline_subpaths(const QPainterPath& path, VectorPath& out, std::vector<std::int32_t>* groups);

// Every paint's path in order, colours ignored: the geometry of a work path.
[[nodiscard]] VectorPath vector_path_from_text_outlines(const std::vector<TextOutlinePaint>& paints);

// A solid fill of the first colour and no stroke; with more than one colour
// (alpha ignored), one part per colour in order of first appearance, each
// with its own groups. Nothing when no subpath results.
[[nodiscard]] std::optional<VectorShapeContent> shape_content_from_text_outlines(
    const std::vector<TextOutlinePaint>& paints);

// Removes the text metadata, makes the layer a shape layer holding `content`
// and renders its pixels over `canvas`. Name, visibility, opacity, blend mode,
// style, masks and other metadata stay. `store` may be null.
void convert_text_layer_to_shape(Layer& layer, VectorShapeContent content, Rect canvas, const PatternStore* store);

}  // namespace velmor::ui
