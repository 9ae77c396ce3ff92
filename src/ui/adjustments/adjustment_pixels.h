#pragma once

// Destructive adjustments of one layer's pixels under the canvas selection.
//
// `buffer` holds RGB or RGBA pixels (colour channels first) at 8, 16 or 32
// bits and lies at `rect` in document pixels; buffers with fewer than three
// channels are left unchanged. Only pixels inside the selection's region
// change (all of them when the region is empty); a soft selection then mixes
// the result with the unedited pixels by its coverage. 8-bit buffers go
// through byte tables or the 8-bit colour maths, deeper ones through a
// DeepAdjuster (display domain at 16 bits, linear light at 32).
//
// With a progress receiver the rows run on the calling thread, reported in
// row order as (done, total, 0); a false answer throws FilterCancelled. Rows
// done before it stay changed and the coverage mix is skipped, so callers
// adjust a copy and keep it only when the call returns. Without a receiver
// large buffers and regions are worked in row spans on threads of their
// own; a thread that cannot start throws a std::system_error whose message
// begins "thread constructor failed", after the started spans have ended.

#include <QRegion>

#include "core/adjust/adjustment_settings.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/retouch/photo_develop.h"
#include "filters/filter_progress.h"
#include "ui/adjustments/hue_saturation_settings.h"
#include "ui/canvas/filter_selection.h"

namespace velmor::ui {

void apply_levels_to_pixels(PixelBuffer& buffer, Rect rect, const FilterSelection& selection, LevelsAdjustment levels,
                            const FilterProgress* progress = nullptr);
void apply_curves_to_pixels(PixelBuffer& buffer, Rect rect, const FilterSelection& selection, CurvesAdjustment curves,
                            const FilterProgress* progress = nullptr);
void apply_hue_saturation_to_pixels(PixelBuffer& buffer, Rect rect, const FilterSelection& selection,
                                    HueSaturationSettings settings, const FilterProgress* progress = nullptr);
void apply_color_balance_to_pixels(PixelBuffer& buffer, Rect rect, const FilterSelection& selection,
                                   ColorBalanceAdjustment balance, const FilterProgress* progress = nullptr);
void apply_adjustment_settings_to_pixels(PixelBuffer& buffer, Rect rect, const FilterSelection& selection,
                                         const AdjustmentSettings& settings,
                                         const FilterProgress* progress = nullptr);
// The Camera Raw Filter; parameters that change nothing leave the buffer
// untouched and report no progress.
void apply_camera_raw_filter_to_pixels(PixelBuffer& buffer, Rect rect, const FilterSelection& selection,
                                       const PhotoDevelopParams& params, const FilterProgress* progress = nullptr);

// The region clipped to the rectangle, in document pixels; empty when either is.
[[nodiscard]] QRegion layer_selection_region(const QRegion& region, Rect rect);

// Puts the unedited pixels back in `edited` everywhere outside the region
// (document pixels; the buffers lie at `rect`). Nothing happens for an empty
// region or buffers of different formats or sizes; a region missing `rect`
// restores every pixel.
void restore_pixels_outside_selection(PixelBuffer& edited, const PixelBuffer& unedited, const QRegion& region,
                                      Rect rect);

}  // namespace velmor::ui
