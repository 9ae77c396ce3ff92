#pragma once

// The window's side of drops on the Layers panel's list: the list stores
// what a drop asks for, these carry it out (move, copy to the drop place,
// files as layers). GUI thread only.

#include <cstdint>

class QEvent;
class QObject;

#include "core/model/layer_tree_rearrange.h"

namespace velmor::ui {

class MainWindow;

// Layer rows dragged onto another document's canvas copy the layers there:
// centred on the pointer, or with Shift kept in place when both documents
// have the same size; onto its tab, kept in place, the hovered tab
// highlighted. True when the event carried layer ids.
bool handle_cross_document_layer_drag_event(MainWindow& window, QObject* watched, QEvent* event);

// Takes the list's pending requests and performs them; the list's
// drop-finished callback.
void handle_layer_drop(MainWindow& window);
// Copies of the dragged layers' roots, moved to the drop place, in one undo step.
void duplicate_layers_for_drop(MainWindow& window, const LayerDropRequest& request);
// Reads the top-level order back from the rows after the list moved them itself.
void reorder_layers_from_list(MainWindow& window);
// Whether an Alt-click on the boundary between the two rows toggles the upper
// layer's clipping: the lower is the sibling right below a non-folder upper
// layer that is clipped already or has a layer to clip to.
[[nodiscard]] bool layer_clip_boundary_accepts(const MainWindow& window, std::uint64_t upper, std::uint64_t lower);
// Makes the layer active and toggles its clipping.
void toggle_clipping_at_boundary(MainWindow& window, std::uint64_t upper);

}  // namespace velmor::ui
