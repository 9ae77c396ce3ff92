#pragma once

// Type > Find Matching Font...: the selection's pixels go to the dialog and
// the face picked there becomes the Type tool's font.

namespace velmor::ui {

class MainWindow;

void find_matching_font(MainWindow& window);

}  // namespace velmor::ui
