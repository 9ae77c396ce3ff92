#pragma once

// How the window changes the appearance of shape layers: the one routine
// that turns an appearance value with the user's recorded edits into edited
// copies of layers (each layer keeps what the edits did not touch), the
// one-step "Shape appearance" commit, the live run that records a stream of
// quick edits of one property as one undo step, the modal editor run that
// previews on background workers, and the finish every command calls before
// it changes the document or the history. GUI thread only; background renders
// touch only their own copies and land through queued calls.

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/layer.h"
#include "core/model/pattern_store.h"
#include "ui/appearance/shape_appearance_settings.h"

namespace velmor {
class Document;
}

namespace velmor::ui {

class MainWindow;

// Milliseconds without a step after which a live run ends.
inline constexpr int kShapeAppearanceLiveRunIdleMs = 600;

// Shapes of this total bounds area, or writes that took this long, render on a
// worker.
inline constexpr long long kShapeAppearanceBackgroundAreaPixels = 1200000;
inline constexpr long long kShapeAppearanceBackgroundWriteMs = 40;

// (render revision, content revision) of a layer; (0, 0) for a missing one.
using LayerRevisionPair = std::pair<std::uint64_t, std::uint64_t>;

// One live run: quick edits of one property on the same layers of one
// document, written into the document without new undo steps after the
// opening commit. Each step starts again from `before_layers`.
struct ShapeAppearanceLiveRun {
    std::int64_t session_id = 0;
    std::vector<std::uint64_t> layer_ids;                  // in target order
    std::string key;                                       // the key of the edit that opened the run
    std::vector<Layer> before_layers;                      // the targets before the first step
    PatternStore patterns;                                 // the document's store before the first step
    std::vector<LayerRevisionPair> revisions;              // right after the latest write, per entry of `layer_ids`
    int steps = 0;                                         // writes so far; the opening commit counts as 1
    bool gradient_drafts = false;                          // the latest write left a gradient fill as a quick draft
    std::optional<ShapeAppearanceSettings> last_settings;  // of the latest written step
};

// The renders of a live run on tracked workers: one at a time, only the newest
// value that arrives meanwhile kept, a result landing only while it is still
// current. Held by the run's owner; workers hold weak pointers.
struct ShapeAppearanceRenders {
    bool in_background = false;  // the run's steps render on workers
    bool in_flight = false;
    std::uint64_t generation = 0;
    std::shared_ptr<std::atomic<std::uint64_t>> cancel_token = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::optional<ShapeAppearanceSettings> queued_value;  // the newest value that arrived during a render
    std::uint64_t value_sequence = 0;                     // of the newest value fed
    std::uint64_t written_sequence = 0;                   // of the newest value in the document
};

// The live run that `renders` belong to, or null once it is gone.
using ShapeAppearanceRunLookup = std::function<ShapeAppearanceLiveRun*(MainWindow&, const ShapeAppearanceRenders&)>;

// What the floating panel lends the window's live run; every member may be
// empty. Without `page_targets` every target is accepted.
struct ShapeAppearanceLivePanel {
    std::function<QString()> unavailable_reason;  // empty text: the panel can edit
    std::function<bool(std::int64_t session_id, const std::vector<std::uint64_t>& layer_ids)> page_targets;
    std::function<void()> sync;          // rebuild the page for the current selection
    std::function<void()> run_finished;  // a run ended: rebase the page on the layers
};

[[nodiscard]] std::vector<LayerRevisionPair> layer_revisions(const Document& document,
                                                             const std::vector<std::uint64_t>& ids);

// What `settings` makes of a layer's `current` appearance: its recorded edits
// replayed onto it, "stroke." edits left out for a fill layer or a disabled
// path; see apply_shape_appearance_edits.
[[nodiscard]] ShapeAppearanceSettings shape_appearance_result_for(const Layer& layer,
                                                                  const ShapeAppearanceSettings& current,
                                                                  const ShapeAppearanceSettings& settings);

// Edited copies of the given layers under `settings` (null pointers, layers
// without vector content and locked layers are skipped). "stroke." edits never
// reach fill layers or layers whose path is disabled. Unchanged layers join
// only with `include_unchanged`. Changed copies are rendered, except those
// whose indices go to `deferred_raster_indices`; in 8-bit documents a gradient
// fill may be drawn as a quick draft when `gradient_drafts_made` is given and
// `deferred_raster_indices` is not, which sets the flag. Patterns the new
// contents name are adopted into the document's store; nothing else of the
// document changes.
[[nodiscard]] std::vector<Layer> shape_appearance_edit_layers(MainWindow& window,
                                                              const std::vector<const Layer*>& layers,
                                                              const ShapeAppearanceSettings& settings,
                                                              bool include_unchanged, bool* gradient_drafts_made,
                                                              std::vector<std::size_t>* deferred_raster_indices);

// The settings applied to the layers as one "Shape appearance" step; false,
// with no step and the document as it was, when no layer changed.
bool commit_shape_appearance_edit(MainWindow& window, const std::vector<std::uint64_t>& layer_ids,
                                  const ShapeAppearanceSettings& settings);

// One live edit of the floating panel: opens, continues or restarts the
// window's live run on the editable selected shape layers. Settings without
// edits are ignored.
void apply_live_shape_appearance_edit(MainWindow& window, const ShapeAppearanceSettings& settings);
// One step of `run` written into the document, without an undo step.
void write_live_shape_appearance_step(MainWindow& window, ShapeAppearanceLiveRun& run,
                                      const ShapeAppearanceSettings& settings, bool allow_gradient_drafts);
// Stops the renders of `renders`: a running one is told to stop and no result lands.
void cancel_shape_appearance_renders(ShapeAppearanceRenders& renders);
// Edits copies of the run's layers and rasterises the changed ones on a
// worker; false when no copy needs a raster. `before_first_render` runs before
// the worker starts when the run has no step yet.
bool start_shape_appearance_render(MainWindow& window, ShapeAppearanceLiveRun& run,
                                   const std::shared_ptr<ShapeAppearanceRenders>& renders,
                                   const ShapeAppearanceSettings& settings, std::uint64_t sequence,
                                   const ShapeAppearanceRunLookup& lookup,
                                   const std::function<void()>& before_first_render);
// One more value of a run that renders on workers: kept while a render runs,
// started on a worker otherwise, or written at once when it needs no raster.
void feed_shape_appearance_render(MainWindow& window, ShapeAppearanceLiveRun& run,
                                  const std::shared_ptr<ShapeAppearanceRenders>& renders,
                                  const ShapeAppearanceSettings& settings, const ShapeAppearanceRunLookup& lookup);
// The end of a run that rendered on workers: its renders stopped, and the
// newest value written in full when it had not landed (or landed as a draft)
// and the run's document is still in front and unchanged.
void settle_shape_appearance_renders(MainWindow& window, ShapeAppearanceLiveRun& run,
                                     ShapeAppearanceRenders& renders);
// The final full-quality write and refresh of a run of more than one step.
void finish_live_shape_appearance_run(MainWindow& window, ShapeAppearanceLiveRun& run);
// Ends the window's live run, if any.
void end_live_shape_appearance_run(MainWindow& window);
[[nodiscard]] bool shape_appearance_live_run_active(const MainWindow& window);
// The window's live run, or null.
[[nodiscard]] const ShapeAppearanceLiveRun* shape_appearance_live_run(const MainWindow& window);
void set_shape_appearance_live_panel(MainWindow& window, ShapeAppearanceLivePanel panel);

// Ends every pending shape appearance edit; called first by every command
// that changes the document or the history.
void finish_pending_shape_appearance_edit(MainWindow& window);
// The same without landing queued gradient fill renders (the gradient handle
// edits land those themselves).
void finish_pending_shape_appearance_edit_alone(MainWindow& window);
// One refresh of the layer controls and the options bar, from the event loop.
void queue_shape_appearance_controls_refresh(MainWindow& window);
// What a refresh of the layer controls does first: pending edits end, except
// within the refresh queued above (a run opened since then goes on).
void finish_shape_appearance_edit_for_controls_refresh(MainWindow& window);

// The dialog of a modal run: called with the first target's settings and the
// preview callback; an answer is the accepted settings.
using ShapeAppearanceModalDialog = std::function<std::optional<ShapeAppearanceSettings>(
    const ShapeAppearanceSettings& current, const std::function<void(const ShapeAppearanceSettings&)>& preview)>;

// One modal appearance edit of the target shape layers (the options bar's
// targets when `options_bar_targets`, else the editable selected shape
// layers): every change previewed on the canvas from background renders,
// Cancel putting the layers and the pattern store back, OK landing one
// "Shape appearance" step. An empty `run_dialog` runs the Shape Appearance
// dialog. True when the dialog was accepted.
bool edit_active_shape_appearance_modal(MainWindow& window, bool all_targets,
                                        const ShapeAppearanceModalDialog& run_dialog, bool options_bar_targets);

}  // namespace velmor::ui
