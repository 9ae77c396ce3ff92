// The parts of the window that scripts size, picture and customize.

#include <QToolButton>

#include "ui/tools/tool_palette_layout.h"
#include "ui/window/layers_panel_footer.h"
#include "ui/window/main_window.h"
#include "ui/window/widget_picture.h"

namespace velmor::ui {

// Writes the window's picture to a file, creating the layer row widgets first so they can appear
// in it and reporting an exception as false, and applies tool palette customizations to the
// window.
bool MainWindow::save_debug_screenshot(const QString& path) {
    ensure_layer_row_widgets();
    try {
        write_widget_picture(*this, path);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void MainWindow::apply_tool_palette_customization(const ToolPaletteCustomization& customization) {
    // Storage, palette and footer rows work from the normalized copy, so the raw argument must not
    // be used past this line.
    tool_palette_customization_ = normalized_tool_palette_customization(customization);
    set_stored_tool_palette_customization(tool_palette_customization_);
    if (ToolPaletteLayout* layout = tool_palette_layout()) {
        layout->apply(tool_palette_customization_);
    }
    apply_tool_palette_footer_rows();
    apply_layer_footer_visibility(*this);
}

}  // namespace velmor::ui
