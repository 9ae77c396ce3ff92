#pragma once

// The Properties panel's layer size and position fields: they show the frame
// of the selected layers and, 250 ms after the last key (or the end of a
// scrub), move or resize those layers to the typed numbers. A width typed with
// the link on changes the height at once. GUI thread.

#include <cstdint>
#include <vector>

class QWidget;

namespace velmor::ui {

class MainWindow;

// The active session's id followed by the selected (or active) layer ids, ascending; empty without a document.
[[nodiscard]] std::vector<std::uint64_t> layer_size_target_key(const MainWindow& window);
// False without a canvas and while a channel or a colour component is the edit target.
[[nodiscard]] bool layer_size_fields_take_edits(const MainWindow& window);
// Shows the layer frame unless numbers typed for the same layers are still pending.
void sync_layer_size_fields(MainWindow& window);
void handle_layer_size_value_changed(MainWindow& window, bool width_edited, double value);
void schedule_layer_size_apply(MainWindow& window, bool size_edited);
// True when the layers were moved or resized.
bool apply_layer_size_fields(MainWindow& window);
// Connects the fields of the panel built by the Properties panel.
void connect_layer_size_fields(MainWindow& window, QWidget& panel);

}  // namespace velmor::ui
