#pragma once

// What the options bar's fill and stroke values do to the shape layers it
// targets: a stream of values from a field being dragged or typed is one
// continuing edit and one undo step, written at once for small shapes and
// rasterised on a worker for large ones (only the newest waiting value is
// kept, results land only while still current), ended 250 ms after the last
// value; and the direct commit of named fields as their own step. GUI thread
// only; the worker touches only its own layer copies.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/appearance/shape_appearance_settings.h"
#include "ui/window/main_window_shape_appearance_edit.h"

namespace velmor::ui {

class MainWindow;

// Milliseconds without a value after which an options-bar edit ends.
inline constexpr int kOptionsBarShapeEditIdleMs = 250;

// One continuing options-bar edit; held by the window, workers hold weak
// pointers.
struct OptionsBarShapeEdit {
    std::int64_t session_id = 0;
    std::vector<std::uint64_t> layer_ids;  // in the options bar's target order
    std::string edit_key;                  // the first edit's key of the value that opened it
    std::optional<ShapeAppearanceLiveRun> live_run;
    std::optional<ShapeAppearanceSettings> pending_value;  // the newest value within an open pass
    bool pass_open = false;
    std::function<void()> after_apply;
    // Kept across the edit's runs, so that a result of an older run never lands.
    std::shared_ptr<ShapeAppearanceRenders> renders = std::make_shared<ShapeAppearanceRenders>();
};

// The tools whose options bar edits existing shapes: the shape tools and the
// pen in shape mode, the path selection tools in any mode.
[[nodiscard]] bool vector_appearance_controls_live(const MainWindow& window);

// Feeds one value into the continuing edit of the options bar's targets,
// opening or replacing the edit as needed; `after_apply` runs after each
// applied value.
void queue_shape_appearance_edit(MainWindow& window, const ShapeAppearanceSettings& settings,
                                 std::function<void()> after_apply);
// Ends the current options-bar edit: the newest value written in full, the
// canvas and panels refreshed.
void end_options_bar_shape_edit(MainWindow& window);
// The current edit, or null.
[[nodiscard]] std::shared_ptr<const OptionsBarShapeEdit> options_bar_shape_edit(const MainWindow& window);
// True while an options-bar commit runs; finishing pending edits then leaves
// the options-bar edit open.
[[nodiscard]] bool options_bar_commit_in_progress(const MainWindow& window);

// `values` carrying the edits of `keys`, each captured from `values`, in the property table's order.
[[nodiscard]] ShapeAppearanceSettings with_recorded_edits(ShapeAppearanceSettings values,
                                                          const std::vector<std::string>& keys);
// The options bar's fill and stroke values, with the edits of `fields` (table
// order); no fields means fill kind, stroke content kind, stroke on and width.
[[nodiscard]] ShapeAppearanceSettings options_bar_appearance_settings(const MainWindow& window,
                                                                      const std::vector<std::string>& fields);
// Those fields committed as one "Shape appearance" step to the editable
// selected shape layers (`selected_only`) or the options bar's targets.
bool commit_options_bar_appearance_fields(MainWindow& window, const std::vector<std::string>& fields,
                                          bool selected_only);
// Ends pending edits, then commits the fields to the options bar's targets when
// the tool edits shapes.
bool apply_options_bar_appearance_to_active_shape(MainWindow& window, const std::vector<std::string>& fields);

}  // namespace velmor::ui
