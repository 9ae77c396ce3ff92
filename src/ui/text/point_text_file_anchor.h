#pragma once

// Where committed point text is anchored, kept in the text's own untransformed
// coordinates so that a file writer can place the text as its type engine
// expects.

#include <QPointF>

namespace velmor {
class Layer;
}

namespace velmor::ui {

// "velmor.text.file_anchor" = the document point mapped back through the
// layer's text transform, two numbers in the %.17g form. Nothing is written
// without a transform, for a singular one, or for a non-finite result.
void store_point_text_file_anchor(Layer& layer, const QPointF& anchor);

}  // namespace velmor::ui
