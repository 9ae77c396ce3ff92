#pragma once

// The pixels a filter gives one layer under the canvas selection, for the
// commands (script host, menus) and the dialogs' previews alike. Free
// functions on values; safe on worker threads.

#include <optional>

#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "filters/filter_registry.h"
#include "ui/canvas/filter_selection.h"
#include "ui/filters/filter_dialog_description.h"

namespace velmor::ui {

// The part of `source` at `rect` (buffer pixels), clipped to the buffer;
// empty when they do not meet.
[[nodiscard]] PixelBuffer copy_buffer_rect(const PixelBuffer& source, Rect rect);

// The filtered pixels of `source`, which lie at `area` in document pixels.
// Without a selection the filter renders with room to grow past the area
// (a blur of a layer with transparency spreads); with one it is applied in
// place, only on the selection's box grown by the filter's support when it
// has one, and mixed back by coverage, so the result keeps the area. `out`
// (may be null) receives the result's document rectangle. Throws what the
// registry throws (FilterCancelled for a refused report).
[[nodiscard]] PixelBuffer build_filter_preview_pixels(const PixelBuffer& source, const FilterSelection& selection,
                                                      Rect area, const FilterRegistry& registry,
                                                      const FilterPreviewSettings& settings,
                                                      const FilterProgress* progress, Rect* out = nullptr);
[[nodiscard]] PixelBuffer build_filter_preview_pixels(const PixelBuffer& source, const FilterSelection& selection,
                                                      Rect area, const FilterRegistry& registry,
                                                      const FilterRecipe& recipe, const FilterProgress* progress,
                                                      Rect* out = nullptr);

// Puts a filter result into the layer at the result's rectangle, keeping the
// layer's kind; answers the document area to repaint: the layer's render
// bounds before and after, united.
Rect replace_with_filter_result(Layer& layer, FilterRenderResult result);

// True when an enabled step with some opacity uses a filter whose output
// covers the whole canvas.
[[nodiscard]] bool filter_recipe_fills_entire_canvas(const FilterRegistry& registry, const FilterRecipe& recipe);

// The layer's pixels placed in transparent pixels covering the canvas too,
// with their document rectangle; none for buffers without alpha, empty
// rectangles or a layer that covers the canvas already.
[[nodiscard]] std::optional<FilterRenderResult> make_canvas_filling_filter_source(const PixelBuffer& source,
                                                                                  Rect source_rect, Rect canvas_rect);

// Same format, size and bytes.
[[nodiscard]] bool pixel_buffers_equal(const PixelBuffer& a, const PixelBuffer& b);

// Pixel layers of three or more channels; gray layers are never filtered.
[[nodiscard]] bool editable_rgb_layer_any_depth(const Layer* layer);
[[nodiscard]] bool editable_rgb8_layer(const Layer* layer);

}  // namespace velmor::ui
