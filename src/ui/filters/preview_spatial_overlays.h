#pragma once

// Between a filter dialog's control values and the preview's spatial
// overlays: which controls place a centre, a radius or a tilt-shift band, and
// the conversions between their percentages and the overlay's normalized
// values. Pure functions; GUI thread by convention.

#include <functional>
#include <optional>

#include "core/model/rect.h"
#include "ui/filters/filter_dialog_description.h"
#include "ui/filters/zoomable_image_preview.h"

namespace velmor::ui {

// `source`: the rectangle the filter's position and size parameters refer to
// (p % lies p/100 (width - 1) from its left edge; a size of p % is p/100 of
// its smaller side). `preview`: what the preview image shows, in the same
// pixel coordinates.
struct FilterOverlayGeometry {
    Rect source;
    Rect preview;
};

// At most one member is set.
struct FilterOverlayState {
    std::optional<NormalizedCenterRadiusOverlay> center_radius;
    std::optional<NormalizedTiltShiftOverlay> tilt_shift;
};

// The first control of that presentation, or null; points into the dialog description.
[[nodiscard]] const FilterControlDescription* overlay_find_control(const FilterDialogDescription& description,
                                                                   FilterParameterPresentation presentation);
// Empty without both centre controls; a tilt-shift band when angle, focus and
// transition controls exist too; otherwise a centre with a radius (0.01..1)
// when a radius control exists.
[[nodiscard]] FilterOverlayState overlay_state_for(
    const FilterDialogDescription& description, const std::function<double(const FilterControlDescription&)>& value_of,
    const FilterOverlayGeometry& geometry);
// The percent of the source a normalized position stands for, 0..100; 50
// when either extent is below 2.
[[nodiscard]] double overlay_source_percent(double normalized, int source_origin, int source_extent,
                                            int preview_origin, int preview_extent);
// The percent of the source's smaller side a normalized width stands for; not limited.
[[nodiscard]] double overlay_width_percent_from_normalized(double normalized, const FilterOverlayGeometry& geometry);

}  // namespace velmor::ui
