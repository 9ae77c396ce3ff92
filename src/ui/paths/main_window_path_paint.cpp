/*
 * Both functions take the main window and leave it unchanged.
 */
#include "ui/paths/main_window_paths.h"

namespace velmor::ui {

void fill_active_path(MainWindow& window) { (void)window; }
void stroke_active_path(MainWindow& window) { (void)window; }

}  // namespace velmor::ui
