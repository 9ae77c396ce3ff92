// The brush outline and overlay switches, the clone overlay, the Patch tool's
// options and the colour-matching records, as the options bar hands them to
// the canvas. Values are stored clamped; GUI thread only.

#include <algorithm>

#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

// Below 2 becomes 1, above 100 becomes 100.
[[nodiscard]] int overlay_percent(int percent) noexcept { return percent < 2 ? 1 : std::min(percent, 100); }

// A number above find_edges, as a cast can produce, falls back to contiguous. The test relies on
// find_edges having the highest value: an enumerator added after it would be turned into
// contiguous until this line names the new last one.
[[nodiscard]] ColorMatchLimits known_limits(ColorMatchLimits limits) noexcept {
    return static_cast<int>(limits) <= static_cast<int>(ColorMatchLimits::find_edges) ? limits
                                                                                       : ColorMatchLimits::contiguous;
}

// Works like known_limits, with background_swatch as the last accepted value and continuous as the
// fallback.
[[nodiscard]] ColorMatchSampling known_sampling(ColorMatchSampling sampling) noexcept {
    return static_cast<int>(sampling) <= static_cast<int>(ColorMatchSampling::background_swatch)
               ? sampling
               : ColorMatchSampling::continuous;
}

}  // namespace

void CanvasWidget::set_brush_outline_shown(bool shown) {
    if (tool_option_fields_.brush_outline_shown == shown) {
        return;
    }
    // Taken while the old flag still holds, because the area of an outline already on screen has
    // to be repainted after the switch. It is empty when no hover outline is drawn through the
    // overlay.
    const QRect before = brush_hover_shown_ && brush_outline_uses_overlay() ? brush_hover_outline_rect() : QRect();
    tool_option_fields_.brush_outline_shown = shown;
    update_tool_cursor();
    invalidate_brush_hover_outline(before);
}

// The switch counts for the Brush tool alone; with another tool active the outline is not hidden,
// even while the stored flag is off.
bool CanvasWidget::brush_outline_hidden() const noexcept {
    return !tool_option_fields_.brush_outline_shown && tool_ == CanvasTool::Brush;
}

void CanvasWidget::set_brush_overlay_shown(bool shown) {
    if (tool_option_fields_.brush_overlay_shown == shown) {
        return;
    }
    // Runs on both sides of the change, once with the overlay's old state and once with its new
    // one.
    invalidate_brush_overlay();
    tool_option_fields_.brush_overlay_shown = shown;
    invalidate_brush_overlay();
}

void CanvasWidget::set_brush_overlay_opacity(int percent) {
    // The clamped value is compared, so a request for 150 while 100 is stored returns without a
    // repaint.
    const int clamped = overlay_percent(percent);
    if (tool_option_fields_.brush_overlay_opacity == clamped) {
        return;
    }
    tool_option_fields_.brush_overlay_opacity = clamped;
    invalidate_brush_overlay();
}

void CanvasWidget::set_clone_overlay_shown(bool shown) {
    if (tool_option_fields_.clone_overlay_shown == shown) {
        return;
    }
    invalidate_clone_overlay();
    tool_option_fields_.clone_overlay_shown = shown;
    invalidate_clone_overlay();
}

void CanvasWidget::set_clone_overlay_opacity(int percent) {
    const int clamped = std::clamp(percent, 1, 100);
    if (tool_option_fields_.clone_overlay_opacity == clamped) {
        return;
    }
    tool_option_fields_.clone_overlay_opacity = clamped;
    invalidate_clone_overlay();
}

void CanvasWidget::set_color_replace_options(const ColorReplaceOptions& options) noexcept {
    // The clamping works on a copy, and the field is assigned once with values already in range.
    ColorReplaceOptions stored = options;
    if (static_cast<int>(stored.mode) > static_cast<int>(ColorReplaceMode::luminosity)) {
        stored.mode = ColorReplaceMode::color;
    }
    stored.limits = known_limits(stored.limits);
    stored.tolerance = std::clamp(stored.tolerance, 0, 100);
    tool_option_fields_.color_replace = stored;
}

void CanvasWidget::set_color_replace_sampling(ColorMatchSampling sampling) noexcept {
    // The sampling is kept beside the options, so set_color_replace_options leaves it alone.
    tool_option_fields_.color_replace_sampling = known_sampling(sampling);
}

void CanvasWidget::set_background_eraser_options(const BackgroundEraserOptions& options) noexcept {
    BackgroundEraserOptions stored = options;
    stored.limits = known_limits(stored.limits);
    stored.tolerance = std::clamp(stored.tolerance, 0, 100);
    tool_option_fields_.background_eraser = stored;
}

void CanvasWidget::set_background_eraser_sampling(ColorMatchSampling sampling) noexcept {
    tool_option_fields_.background_eraser_sampling = known_sampling(sampling);
}

}  // namespace velmor::ui
