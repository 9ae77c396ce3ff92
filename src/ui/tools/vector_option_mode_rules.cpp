/*
 * Decides which tool options are visible in two steps: the tool, mode and selection are first
 * reduced to a set of flags, then each widget is judged by its group and those flags. Neither step
 * keeps any state, so the flags must be computed again when an input changes.
 */
#include "ui/tools/vector_option_mode_rules.h"

#include "ui/appearance/shape_pixel_options.h"

namespace velmor::ui {

VectorOptionModeRules vector_option_mode_rules(CanvasTool tool, int vector_mode, bool has_selection) noexcept {
    using T = CanvasTool;
    VectorOptionModeRules rules;
    rules.vector_tool = tool == T::Line || tool == T::Rect || tool == T::Ellipse || tool == T::Pen ||
                        tool == T::PathSelect || tool == T::DirectSelect || tool == T::Polygon ||
                        tool == T::CustomShape;
    rules.path_selection = tool == T::PathSelect || tool == T::DirectSelect;
    rules.has_selection = has_selection;
    const bool pen = tool == T::Pen;
    // The pen has vector output in every mode, so mode 2 gives it no pixel draw modes.
    rules.vector_output = !rules.path_selection && (pen || vector_mode == 0 || vector_mode == 1);
    rules.shape_mode = !rules.path_selection && vector_mode == 0;
    rules.pixel_draw_modes = !pen && !rules.path_selection && vector_mode == 2 && shape_tool_has_draw_modes(tool);
    return rules;
}

bool vector_option_widget_visible(const VectorOptionModeRules& rules, VectorOptionGroup group,
                                  bool listed_by_pixel_options) noexcept {
    using G = VectorOptionGroup;
    if (!rules.vector_tool) {
        return true;
    }
    if (group == G::size) {
        return rules.path_selection ? rules.has_selection : rules.shape_mode;
    }
    if (rules.path_selection) {
        return group != G::paint || rules.has_selection;
    }
    if (group == G::pixel_only && rules.vector_output) {
        return false;
    }
    // Outside shape mode, paint widgets need both pixel draw modes and a listing, so mode 1 hides
    // them.
    if (group == G::paint && !rules.shape_mode) {
        return rules.pixel_draw_modes && listed_by_pixel_options;
    }
    if (group == G::vector_only) {
        return rules.vector_output;
    }
    return true;
}

}  // namespace velmor::ui
