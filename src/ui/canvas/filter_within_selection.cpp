#include "ui/canvas/filter_within_selection.h"

namespace velmor::ui {

PixelBuffer filter_within_selection(const FilterRegistry& registry, const FilterInvocation& invocation,
                                    const PixelBuffer& pixels, const QRect& rect, const FilterSelection& selection,
                                    const FilterProgress* progress) {
    PixelBuffer filtered = pixels;
    registry.apply(invocation, filtered, progress);
    if (!selection.region.isEmpty()) {
        blend_by_selection_coverage(filtered, pixels, rect, selection);
    }
    return filtered;
}

}  // namespace velmor::ui
