/*
 * Maps a document point back into the untransformed text coordinates of a layer and stores the
 * result in the layer's metadata.
 */
#include "ui/text/point_text_file_anchor.h"

#include <cmath>
#include <optional>

#include "core/model/layer.h"
#include "core/model/layer_metadata_transforms.h"
#include "core/model/stored_numbers.h"
#include "ui/text/text_layer_metadata.h"

namespace velmor::ui {

void store_point_text_file_anchor(Layer& layer, const QPointF& anchor) {
    const std::optional<LayerAffineTransform> m = canonical_text_affine_transform_for_layer(layer);
    if (!m) {
        return;
    }
    const double xx = (*m)[0];
    const double xy = (*m)[1];
    const double yx = (*m)[2];
    const double yy = (*m)[3];
    const double det = xx * yy - yx * xy;
    if (det == 0.0 || !std::isfinite(det)) {
        return;
    }
    // Takes off the translation, then applies the inverse 2x2 matrix: scale 2 with offset (10, 20)
    // turns anchor (30, 60) into differences 20 and 40, determinant 4, and stores 10 and 20.
    const double dx = anchor.x() - (*m)[4];
    const double dy = anchor.y() - (*m)[5];
    const double x = (yy * dx - yx * dy) / det;
    const double y = (xx * dy - xy * dx) / det;
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return;
    }
    layer.metadata()["velmor.text.file_anchor"] = general_number_text(x) + ' ' + general_number_text(y);
}

}  // namespace velmor::ui
