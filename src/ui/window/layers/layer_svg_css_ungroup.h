#pragma once

// Three commands on the selected layers beside the plain copy: Copy as SVG
// and Copy as CSS hand them to other programs through the system clipboard
// (the document is never changed), and Ungroup dissolves selected folders
// into their parents as one undo step. GUI thread; nothing happens without
// an active document.

namespace velmor::ui {

class MainWindow;

// "image/svg+xml" and the same text as plain text.
void copy_as_svg(MainWindow& window);
// The style sheet as plain text.
void copy_as_css(MainWindow& window);
void ungroup_selected_layers(MainWindow& window);

}  // namespace velmor::ui
