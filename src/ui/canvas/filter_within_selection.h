#pragma once

// Putting a filter's pixels (ui/filters/filter_preview_pixels.h) into the
// layer they came from.

#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "filters/filter_types.h"

namespace velmor::ui {

// Puts a filter result into the layer at the result's rectangle, keeping the
// layer's kind; answers the document area to repaint: the layer's render
// bounds before and after, united.
Rect replace_with_filter_result(Layer& layer, FilterRenderResult result);

}  // namespace velmor::ui
