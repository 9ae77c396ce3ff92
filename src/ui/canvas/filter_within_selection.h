#pragma once

// Filtering a layer's pixels, inside the canvas selection when there is one:
// the filter runs on a copy; without a selection the whole layer is rendered
// with room to spread past its edges (a blur of a layer with transparency
// grows it), with one the result is mixed with the unfiltered pixels by the
// selection's coverage, so partly selected pixels blend and unselected ones
// keep their values, and the layer keeps its rectangle.

#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "filters/filter_registry.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

// The filtered copy of `pixels`, which lie at `bounds` in document pixels,
// and the rectangle it covers in the same space. `pixels` is never changed.
// Throws what FilterRegistry::apply and render throw (FilterCancelled for a
// refused report).
[[nodiscard]] FilterRenderResult filter_within_selection(const FilterRegistry& registry,
                                                         const FilterInvocation& invocation, const PixelBuffer& pixels,
                                                         Rect bounds, const FilterSelection& selection,
                                                         const FilterProgress* progress);

// Puts a filter result into the layer at the result's rectangle, keeping the
// layer's kind; answers the document area to repaint: the layer's render
// bounds before and after, united.
Rect replace_with_filter_result(Layer& layer, FilterRenderResult result);

}  // namespace velmor::ui
