#pragma once

// Vector data carried along with geometric changes of a document or of one
// layer: the shape content and vector mask of layers (then rendered anew
// over the canvas), artboard rectangles and the document's paths. The pixel
// work belongs to the transform operations, which call these afterwards
// with the matrix that maps old document coordinates to new ones and the
// canvas rectangle after the change; the move, transform and warp tools and
// the shape commands call the single-layer forms.
//
// Matrices: an affine [a, b, c, d, e, f] maps (x, y) to (a·x + c·y + e,
// b·x + d·y + f); a homography, nine numbers row by row, maps (x, y) to
// ((h0·x + h1·y + h2)/w, (h3·x + h4·y + h5)/w), w = h6·x + h7·y + h8.
//
// Geometry the rasteriser cannot draw as it is (a coordinate that is not
// finite or lies beyond its range) is never stored or rendered: a layer,
// artboard or path whose transformed geometry would hold one is left
// exactly as it was and reported. One thread edits a document at a time.

#include <array>
#include <cstdint>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/rect.h"

namespace velmor {

// Transforms and re-renders the layer's vector shape content and vector
// mask. Path, live shapes (scaled by a positive axis-aligned matrix, else
// dropped with the content's origination), part appearance points and,
// when `scale` > 0 and not 1, stroke widths follow; the layer is marked
// "velmor.vector.raster_status" = "velmor_raster" and its vector blocks
// dirty. A layer with neither is untouched. Throws std::runtime_error
// "Transformed vector data lies beyond the drawable range" before any
// change when the result could not be drawn as it is.
void transform_layer_vector_data(const Document& document, Layer& layer, const std::array<double, 6>& m,
                                 Rect canvas, double scale);

// The same through a homography: points whose denominator vanishes stay
// where they are, stroke widths stay, live shapes are always dropped.
void transform_layer_vector_data_projective(const Document& document, Layer& layer, const std::array<double, 9>& h,
                                            Rect canvas);

// What a document transform left as it was.
struct VectorTransformRefusals {
    std::vector<std::uint64_t> layer_ids;  // vector data or artboard beyond the drawable range
    std::vector<std::uint64_t> path_ids;   // document paths likewise
    [[nodiscard]] bool empty() const noexcept { return layer_ids.empty() && path_ids.empty(); }
};

// Forgets the PSD slices, then applies the matrix to the vector data of
// every layer (a group's own vector mask too, so that it stays aligned with
// its children), to the artboards of top-level groups (rounded outwards to
// whole pixels, at least 1 × 1) and to the document's paths and their live
// shapes. Everything that can be transformed is; the rest is reported.
[[nodiscard]] VectorTransformRefusals transform_document_vector_data(Document& document,
                                                                     const std::array<double, 6>& m, Rect canvas,
                                                                     double scale);

}  // namespace velmor
