/*
 * Turns filter control values, given in percent of the source rectangle, into overlay positions
 * and widths normalized to the preview, and back again. overlay_state_for looks the controls up by
 * presentation, reads them through the caller's value_of and fills in one overlay. The two
 * functions at the end undo its position and width scalings. Nothing is kept between calls.
 */
#include "ui/filters/preview_spatial_overlays.h"

#include <algorithm>

namespace velmor::ui {

namespace {

using Presentation = FilterParameterPresentation;

// The percent becomes a source pixel first, then a fraction of the preview. With source origin 0
// and extent 101, 50 % is pixel 50; in a preview of origin 25 and extent 51 that gives (50 - 25) /
// 50 = 0.5. Points outside the preview are held at its edge.
double normalized_position(double percent, int source_origin, int source_extent, int preview_origin,
                           int preview_extent) {
    if (source_extent < 2 || preview_extent < 2) {
        return 0.5;
    }
    return std::clamp(
        (percent * (source_extent - 1) / 100.0 + source_origin - preview_origin) / (preview_extent - 1), 0.0, 1.0);
}

// Used as a divisor, so the result is at least 1 even for an empty rectangle.
int smaller_side_or_one(Rect rect) {
    const int side = std::min(rect.width, rect.height);
    return side < 2 ? 1 : side;
}

}  // namespace

const FilterControlDescription* overlay_find_control(const FilterDialogDescription& description,
                                                     FilterParameterPresentation presentation) {
    const auto found =
        std::find_if(description.controls.begin(), description.controls.end(),
                     [presentation](const FilterControlDescription& c) { return c.presentation == presentation; });
    return found == description.controls.end() ? nullptr : &*found;
}

FilterOverlayState overlay_state_for(const FilterDialogDescription& description,
                                     const std::function<double(const FilterControlDescription&)>& value_of,
                                     const FilterOverlayGeometry& geometry) {
    FilterOverlayState state;
    const FilterControlDescription* cx = overlay_find_control(description, Presentation::CenterX);
    const FilterControlDescription* cy = overlay_find_control(description, Presentation::CenterY);
    // Calling an empty std::function would throw, so a missing reader gives the empty state too.
    if (cx == nullptr || cy == nullptr || !value_of) {
        return state;
    }
    const Rect& s = geometry.source;
    const Rect& p = geometry.preview;
    const double x = normalized_position(value_of(*cx), s.x, s.width, p.x, p.width);
    const double y = normalized_position(value_of(*cy), s.y, s.height, p.y, p.height);
    // Sizes are percent of the source's smaller side, so k / j rescales them to the preview's: 10
    // % with sides 400 and 200 gives 0.1 * 400 / 200 = 0.2.
    const double k = smaller_side_or_one(s);
    const double j = smaller_side_or_one(p);
    const FilterControlDescription* focus = overlay_find_control(description, Presentation::FocusHalfWidth);
    const FilterControlDescription* transition = overlay_find_control(description, Presentation::TransitionWidth);
    const FilterControlDescription* angle = overlay_find_control(description, Presentation::Angle);
    if (focus != nullptr && transition != nullptr && angle != nullptr) {
        NormalizedTiltShiftOverlay tilt;
        tilt.center = {x, y};
        tilt.angle_degrees = value_of(*angle);
        tilt.focus_half_width = std::clamp(value_of(*focus) / 100.0 * k / j, 0.0, 1.0);
        tilt.transition_width = std::clamp(value_of(*transition) / 100.0 * k / j, 0.0, 1.0);
        state.tilt_shift = tilt;
        return state;
    }
    NormalizedCenterRadiusOverlay centre;
    centre.center = {x, y};
    if (const FilterControlDescription* radius = overlay_find_control(description, Presentation::Radius)) {
        // The floor of 0.01 keeps a radius of 0 % from shrinking to nothing.
        centre.radius = std::clamp(value_of(*radius) / 100.0 * k / j, 0.01, 1.0);
    }
    state.center_radius = centre;
    return state;
}

// Inverse of normalized_position where no clamp acts: 0.5 in the preview of that example is 0.5 *
// 50 + 25 = pixel 50, or 50 %.
double overlay_source_percent(double normalized, int source_origin, int source_extent, int preview_origin,
                              int preview_extent) {
    if (source_extent < 2 || preview_extent < 2) {
        return 50.0;
    }
    return std::clamp(
        (normalized * (preview_extent - 1) + preview_origin - source_origin) / (source_extent - 1) * 100.0, 0.0,
        100.0);
}

double overlay_width_percent_from_normalized(double normalized, const FilterOverlayGeometry& geometry) {
    return normalized * smaller_side_or_one(geometry.preview) / smaller_side_or_one(geometry.source) * 100.0;
}

}  // namespace velmor::ui
