#pragma once

// Which vector options-bar controls the current vector tool and mode want:
// the facts the decision rests on and the rule over the four control groups.

#include "ui/canvas/canvas_tool.h"

namespace velmor::ui {

struct VectorOptionModeRules {
    bool vector_tool = false;
    bool path_selection = false;
    bool has_selection = false;
    bool vector_output = false;
    bool shape_mode = false;
    bool pixel_draw_modes = false;
};

enum class VectorOptionGroup { size, paint, pixel_only, vector_only, other };

// vector_mode: 0 shape, 1 path, 2 pixels.
[[nodiscard]] VectorOptionModeRules vector_option_mode_rules(CanvasTool tool, int vector_mode,
                                                             bool has_selection) noexcept;

// Whether a control of the group may show; false hides it, true leaves it to
// the bar's other rules. listed_by_pixel_options: the pixel-mode shape options
// exist and list the control.
[[nodiscard]] bool vector_option_widget_visible(const VectorOptionModeRules& rules, VectorOptionGroup group,
                                                bool listed_by_pixel_options) noexcept;

}  // namespace velmor::ui
