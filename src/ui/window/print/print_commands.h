#pragma once

// File > Page Setup... and File > Print...: the window's page layout handed
// to the print dialogs and stored back in the preferences.

class QPageLayout;

namespace velmor::ui {

class MainWindow;

// The page layout the window keeps while it is open, read from the
// preferences the first time it is asked for.
[[nodiscard]] QPageLayout& window_print_page_layout(MainWindow& window);

// Stores the layout whether or not the dialog was accepted.
void page_setup(MainWindow& window);
// "No document" without an active document; the canvas's selected rectangle
// becomes the dialog's print area.
void print_document(MainWindow& window);

}  // namespace velmor::ui
