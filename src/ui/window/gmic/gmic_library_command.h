#pragma once

#include "ui/gmic/gmic_filter_library_dialog.h"
#include "ui/window/gmic/gmic_run_input.h"

#include <map>
#include <string>

// The Filter Library command of the main window: the dialog, its live preview
// written into the document while it is open, and the one undo step of its
// final choice. GUI thread only.
namespace velmor::ui {

class MainWindow;

// What the window keeps between openings of the Filter Library.
struct GmicLibraryMemory {
    bool open = false;
    // Opens the dialog on it; empty filter_id: nothing chosen yet.
    GmicFilterChoice last_choice;
    // Milliseconds per megapixel of the last successful full-size preview run, per filter.
    std::map<std::string, double> preview_cost;
};

[[nodiscard]] GmicLibraryMemory& gmic_library_memory(MainWindow& window);
// True while the Filter Library dialog is open over the window.
[[nodiscard]] bool gmic_library_is_open(const MainWindow& window);

// Returns when the dialog has closed and its choice has been committed or dropped.
void gmic_filter_library_dialog(MainWindow& window);

[[nodiscard]] bool same_choice(const std::optional<GmicFilterChoice>& held, const GmicFilterChoice& choice);
// "VELMOR_GMIC_DRAFT_PIXELS" (at least 1) or 1,000,000 pixels; 1 up to 1.5 times that.
[[nodiscard]] double gmic_draft_scale(const GmicRunInput& input);
[[nodiscard]] double gmic_run_input_pixels(const GmicRunInput& input);

}  // namespace velmor::ui
