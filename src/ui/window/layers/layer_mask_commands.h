#pragma once

// The window's layer mask commands: Add Layer Mask (reveal all, hide all,
// from the selection revealing or hiding it), Delete, Link and Unlink,
// Disable and Enable, Invert and Apply. Each looks at a scope of layers,
// keeps those its own predicate accepts, changes them all in one undo step
// and reports in the status bar; a command that finds nothing to change
// leaves no undo step. GUI thread only.

#include <cstdint>
#include <functional>
#include <vector>

namespace velmor {
class Layer;
}

namespace velmor::ui {

class MainWindow;
enum class LayerEditTarget : std::int32_t;
enum class MaskDisplayMode : std::int32_t;

enum class MaskCommandScope : int {
    // The selected layers, or the active layer alone when it is not among them.
    SelectedLayers = 0,
    ActiveLayer = 1,
};

[[nodiscard]] std::vector<std::uint64_t> mask_command_layer_ids(const MainWindow& window, MaskCommandScope scope);
// The scope's layers passing the predicate, the active layer first.
[[nodiscard]] std::vector<std::uint64_t> mask_command_targets(const MainWindow& window, MaskCommandScope scope,
                                                              const std::function<bool(const Layer&)>& predicate);
// "Layer pixels are locked." when a scope layer has a mask, else "Active layer has no mask".
void report_no_layer_mask_targets(MainWindow& window, MaskCommandScope scope);
// Rebuilds the layer list and selects the same rows again when several were selected.
void refresh_layer_list_keeping_selection(MainWindow& window, bool flush_row_deletions = false);

// Whether Add Layer Mask has a target: a selected pixel, adjustment or group
// layer without a mask and unlocked; false without canvas or document and
// while a preview dialog holds the edits.
[[nodiscard]] bool can_add_layer_mask(const MainWindow& window);
// Enables the Layers panel's add-mask button, when there is one, by the above.
void refresh_add_layer_mask_button_state(MainWindow& window);

void add_layer_mask(MainWindow& window, bool hide);
void delete_active_layer_mask(MainWindow& window, MaskCommandScope scope);
void set_active_layer_mask_linked(MainWindow& window, bool linked, MaskCommandScope scope);
void set_active_layer_mask_disabled(MainWindow& window, bool disabled, MaskCommandScope scope);
void invert_active_layer_mask(MainWindow& window, MaskCommandScope scope);
void apply_active_layer_mask(MainWindow& window, MaskCommandScope scope);

// Vector mask commands. The layer a command may act on, or null after the
// reason is shown; `needs_mask` false means a mask is to be added.
[[nodiscard]] Layer* vector_mask_command_layer(MainWindow& window, bool needs_mask);
// The scope's layers that have a vector mask exactly when `needs_mask`,
// without vector content when adding, with editable vector data.
[[nodiscard]] std::vector<std::uint64_t> vector_mask_command_ids(MainWindow& window, bool needs_mask,
                                                                 MaskCommandScope scope);
void add_vector_mask(MainWindow& window, bool hide_all, bool from_work_path);
void delete_active_vector_mask(MainWindow& window, MaskCommandScope scope);
void set_active_layer_vector_mask_disabled(MainWindow& window, bool disabled, MaskCommandScope scope);
void set_active_layer_vector_mask_linked(MainWindow& window, bool linked, MaskCommandScope scope);
void rasterize_active_vector_mask(MainWindow& window, MaskCommandScope scope);
// The menu's Disable entry: the opposite of the first target's disabled flag.
void toggle_vector_mask_disabled(MainWindow& window);

// Switches the canvas's edit target (the layer mask or vector mask only when
// the active layer has one, a smart-filter mask only while the canvas edits
// it; content otherwise), leaves a component or mask-alone view for content,
// and with `announce` says what is edited ("Editing layer pixels", ...).
void set_layer_edit_target_ui(MainWindow& window, LayerEditTarget target, bool announce);
// Makes the layer active and its smart-filter mask the edit target, materialised
// at the canvas size; refuses (with a status error) masks that can only be
// preserved. True on success.
bool set_smart_filter_mask_edit_target_ui(MainWindow& window, std::uint64_t layer_id, MaskDisplayMode mode,
                                          bool announce);
// The red overlay where the mask hides; turning it on edits the active
// layer's mask.
void set_mask_overlay_shown(MainWindow& window, bool shown);
// The mask alone in gray ("Active layer has no mask" without one).
void set_layer_mask_view_shown(MainWindow& window, bool shown);

}  // namespace velmor::ui
