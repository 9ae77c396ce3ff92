#pragma once

// Select > Modify: Expand, Contract, Border, Smooth and Feather ask for an
// amount and change the canvas's selection as one selection-history entry
// under the dialog's title. The smooth and feather radii are remembered
// between runs. GUI thread.

#include <optional>

class QWidget;

namespace velmor::ui {

class MainWindow;

// The radius dialogs; nothing on cancel. Shift+Up and Shift+Down step ten times.
[[nodiscard]] std::optional<int> request_selection_smooth_radius(QWidget* parent, int radius);
[[nodiscard]] std::optional<double> request_selection_feather_radius(QWidget* parent, double radius);

void expand_selection_dialog(MainWindow& window);
void contract_selection_dialog(MainWindow& window);
void border_selection_dialog(MainWindow& window);
void smooth_selection_dialog(MainWindow& window);
void feather_selection_dialog(MainWindow& window);

}  // namespace velmor::ui
