#pragma once

// Filtering a layer's pixels inside the canvas selection: the filter runs on
// a copy and the result is mixed with the unfiltered pixels by the
// selection's coverage, so partly selected pixels blend and unselected ones
// keep their values.

#include "core/model/pixel_buffer.h"
#include "filters/filter_registry.h"
#include "ui/canvas/canvas_widget.h"

#include <QRect>

namespace velmor::ui {

// The filtered copy of `pixels`, which lie at `rect` in document pixels;
// with an empty selection region the whole copy is filtered. `pixels` is
// never changed. Throws what FilterRegistry::apply throws (FilterCancelled
// for a refused report).
[[nodiscard]] PixelBuffer filter_within_selection(const FilterRegistry& registry, const FilterInvocation& invocation,
                                                  const PixelBuffer& pixels, const QRect& rect,
                                                  const FilterSelection& selection, const FilterProgress* progress);

}  // namespace velmor::ui
