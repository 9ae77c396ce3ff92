#include "ui/window/main_window_shape_appearance_edit.h"

#include "ui/window/main_window.h"

namespace velmor::ui {

bool edit_active_shape_appearance_modal(MainWindow& /*window*/, bool /*all_targets*/,
                                        const ShapeAppearanceModalDialog& /*run_dialog*/,
                                        bool /*options_bar_targets*/) {
    return false;
}

}  // namespace velmor::ui
