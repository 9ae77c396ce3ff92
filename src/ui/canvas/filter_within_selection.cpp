/*
 * Swaps a filter's pixels and rectangle into a layer, measuring render bounds before and after so
 * both areas repaint.
 */
#include "ui/canvas/filter_within_selection.h"

#include "core/model/layer_bounds.h"

namespace velmor::ui {

Rect replace_with_filter_result(Layer& layer, FilterRenderResult result) {
    const Rect before = layer_render_bounds(layer);
    layer.pixels() = std::move(result.pixels);
    layer.set_bounds(result.bounds);
    return unite_rect(before, layer_render_bounds(layer));
}

}  // namespace velmor::ui
