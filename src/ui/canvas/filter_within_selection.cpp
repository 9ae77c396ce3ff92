#include "ui/canvas/filter_within_selection.h"

#include "core/model/layer_bounds.h"

namespace velmor::ui {

FilterRenderResult filter_within_selection(const FilterRegistry& registry, const FilterInvocation& invocation,
                                           const PixelBuffer& pixels, Rect bounds, const FilterSelection& selection,
                                           const FilterProgress* progress) {
    if (selection.region.isEmpty()) {
        return registry.render(invocation, pixels, bounds, true, progress);
    }
    FilterRenderResult result{pixels, bounds};
    registry.apply(invocation, result.pixels, progress);
    blend_by_selection_coverage(result.pixels, pixels, QRect(bounds.x, bounds.y, bounds.width, bounds.height),
                                selection);
    return result;
}

Rect replace_with_filter_result(Layer& layer, FilterRenderResult result) {
    const Rect before = layer_render_bounds(layer);
    layer.pixels() = std::move(result.pixels);
    layer.set_bounds(result.bounds);
    return unite_rect(before, layer_render_bounds(layer));
}

}  // namespace velmor::ui
