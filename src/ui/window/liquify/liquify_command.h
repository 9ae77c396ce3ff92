#pragma once

// Filter > Liquify...: the active layer edited in the Liquify workspace and
// the returned mesh rendered onto its full-depth pixels, inside the
// selection, as one undo step "Liquify". GUI thread only.

namespace velmor::ui {

class MainWindow;

// Nothing without a document; every other outcome is told on the status bar.
void liquify_active_layer(MainWindow& window);

}  // namespace velmor::ui
