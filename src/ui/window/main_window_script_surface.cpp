// The parts of the window that scripts size, picture and customize.

#include <QSplitter>
#include <QToolButton>

#include <algorithm>

#include "ui/panels/panel_column.h"
#include "ui/tools/tool_palette_layout.h"
#include "ui/window/main_window.h"
#include "ui/window/widget_picture.h"

namespace velmor::ui {

void MainWindow::set_right_dock_stack_width(int width) {
    if (panel_column_ == nullptr || workspace_splitter_ == nullptr) {
        return;
    }
    const int column_index = workspace_splitter_->indexOf(panel_column_);
    if (column_index < 0) {
        return;
    }
    // The canvas area keeps at least 260 pixels beside the column.
    const int widest = std::max(120, this->width() - 260);
    const int target = std::clamp(width, 120, widest);
    QList<int> sizes = workspace_splitter_->sizes();
    if (sizes.size() < 2) {
        return;
    }
    // The canvas area takes up what the column gives or leaves.
    const int canvas_index = workspace_splitter_->indexOf(document_tabs_);
    const int grow_index = canvas_index >= 0 && canvas_index != column_index ? canvas_index : (column_index == 0 ? 1 : 0);
    sizes[grow_index] = std::max(0, sizes[grow_index] + sizes[column_index] - target);
    sizes[column_index] = target;
    workspace_splitter_->setSizes(sizes);
}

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
    tool_palette_customization_ = normalized_tool_palette_customization(customization);
    set_stored_tool_palette_customization(tool_palette_customization_);
    if (ToolPaletteLayout* layout = tool_palette_layout()) {
        layout->apply(tool_palette_customization_);
    }
    apply_tool_palette_footer_rows();
}

}  // namespace velmor::ui
