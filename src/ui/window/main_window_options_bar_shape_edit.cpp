/*
 * Turns a stream of fill and stroke values into one continuing edit of the targeted shape layers.
 * queue_shape_appearance_edit applies the first value at once and holds the newest later one until
 * the event loop comes round. Small areas are written on the GUI thread; large areas, or a run
 * whose writes prove slow, go to a worker. Layer revisions decide whether a run continues or a new
 * one, with its own undo step, begins. When values stop, the idle timer has the edit finished: the
 * held value is applied and the renders are settled. The state lives in a named child object of
 * the window.
 */
#include "ui/window/main_window_options_bar_shape_edit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/shape_layer_raster.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_vector_paint.h"
#include "ui/shell/named_descendant.h"

namespace velmor::ui {

namespace {

constexpr char kStateName[] = "velmorOptionsBarShapeEditState";
constexpr int kShapeMode = 0;

// The current edit, the idle timer and the commit flag, kept beside the window.
class OptionsBarEditState : public QObject {
public:
    // The window as parent owns the object, and the name lets find_state get it back with a search
    // of the direct children.
    explicit OptionsBarEditState(MainWindow& window) : QObject(&window) { setObjectName(QLatin1String(kStateName)); }

    // Shared, because the queued pass keeps a weak pointer to it and a running apply holds its own
    // reference while the edit may be ended.
    std::shared_ptr<OptionsBarShapeEdit> edit;
    QTimer* idle_timer = nullptr;
    bool commit_in_progress = false;
};

[[nodiscard]] OptionsBarEditState* find_state(const MainWindow& window) {
    return find_named_descendant<OptionsBarEditState*>(window, QLatin1String(kStateName), Qt::FindDirectChildrenOnly);
}

// Creates the state on first use. The const queries go through find_state instead, so that asking
// about an edit creates nothing.
[[nodiscard]] OptionsBarEditState& state(MainWindow& window) {
    if (OptionsBarEditState* found = find_state(window)) {
        return *found;
    }
    return *new OptionsBarEditState(window);
}

// Sets the commit flag for its lifetime, restoring the previous value.
class CommitScope {
public:
    // Scopes can nest: an inner one finds the flag true and puts true back, and the outermost one
    // puts false back.
    explicit CommitScope(MainWindow& window)
        : held_(state(window)), before_(std::exchange(held_.commit_in_progress, true)) {}
    ~CommitScope() { held_.commit_in_progress = before_; }
    CommitScope(const CommitScope&) = delete;
    CommitScope& operator=(const CommitScope&) = delete;

private:
    OptionsBarEditState& held_;
    bool before_;
};

// Layer ids have meaning in the document they came from, so after a switch to another session the
// edit must not be applied.
[[nodiscard]] bool document_is_edits(const MainWindow& window, const OptionsBarShapeEdit& edit) {
    return window.has_active_document() && window.active_canvas() != nullptr && window.session().id == edit.session_id;
}

// A run may go on only while its layers are at the revisions it recorded; one layer changed
// elsewhere is enough to end it.
[[nodiscard]] bool revisions_hold(const MainWindow& window, const ShapeAppearanceLiveRun& run) {
    return layer_revisions(window.document(), run.layer_ids) == run.revisions;
}

// Lets the render code find the run again when a result arrives. The edit may have ended or been
// replaced meanwhile, so it is recognised by its renders object, and null means that the result
// has no run to go to. The pointer leads into `live_run` and is valid until that is reset.
[[nodiscard]] ShapeAppearanceLiveRun* options_bar_run_of(MainWindow& window, const ShapeAppearanceRenders& renders) {
    const OptionsBarEditState* held = find_state(window);
    return held != nullptr && held->edit != nullptr && held->edit->renders.get() == &renders && held->edit->live_run
               ? &*held->edit->live_run
               : nullptr;
}

// The first step of a run rendered on a worker records the undo step.
bool start_options_bar_shape_render(MainWindow& window, const std::shared_ptr<OptionsBarShapeEdit>& edit,
                                    const ShapeAppearanceSettings& settings, std::uint64_t sequence) {
    return start_shape_appearance_render(window, *edit->live_run, edit->renders, settings, sequence,
                                         options_bar_run_of, [&window] {
                                             // Pending edits that get finished while the snapshot
                                             // is taken must leave this edit open, hence the flag.
                                             const CommitScope scope(window);
                                             window.push_undo_snapshot(QCoreApplication::translate(
                                                 "velmor::ui::MainWindow", "Shape appearance"));
                                         });
}

// Runs the edit's callback when the apply leaves, also by an exception.
struct AfterApply {
    OptionsBarShapeEdit& edit;
    ~AfterApply() {
        if (edit.after_apply) {
            // Called through a copy, because the callback may queue another value, and that
            // replaces `after_apply` while it is running.
            const std::function<void()> callback = edit.after_apply;
            callback();
        }
    }
};

// Continues the live run if its layers are untouched, and otherwise starts a new run. If the first
// commit or the start of the render fails, no run is kept and the next value tries again from the
// beginning.
void apply_options_bar_shape_edit_value(MainWindow& window, const std::shared_ptr<OptionsBarShapeEdit>& edit,
                                        const ShapeAppearanceSettings& settings) {
    if (!document_is_edits(window, *edit)) {
        return;
    }
    // Created after the document check, so a value dropped because of a session switch does not
    // run the callback.
    const AfterApply after{*edit};
    ShapeAppearanceRenders& renders = *edit->renders;
    if (edit->live_run) {
        ShapeAppearanceLiveRun& run = *edit->live_run;
        if (revisions_hold(window, run)) {
            if (renders.in_background) {
                feed_shape_appearance_render(window, run, edit->renders, settings, options_bar_run_of);
            } else {
                QElapsedTimer clock;
                clock.start();
                write_live_shape_appearance_step(window, run, settings, true);
                // A value written here is both the newest and the written one, so the counters end
                // up equal: with value_sequence at 4, both become 5.
                renders.written_sequence = ++renders.value_sequence;
                // This value is already written; a slow write sends the following values of the
                // run to the worker.
                renders.in_background = clock.elapsed() >= kShapeAppearanceBackgroundWriteMs;
            }
            return;
        }
        // Another command changed the layers: a new run, and a new step, from what
        // they are now.
        cancel_shape_appearance_renders(renders);
        renders.in_background = false;
        edit->live_run.reset();
    }
    // The counter belongs to the edit and is not reset between runs, so results of an earlier run
    // carry lower numbers than this value.
    const std::uint64_t sequence = ++renders.value_sequence;
    // These edits have to be finished before the layers are copied and their revisions read.
    // Finished later, they would change the layers under the run and make it look interrupted.
    window.finish_pending_layer_opacity_edit();
    window.finish_pending_layer_fill_opacity_edit();
    window.finish_pending_layer_blend_edit();
    const Document& document = window.document();
    ShapeAppearanceLiveRun run;
    run.session_id = edit->session_id;
    run.layer_ids = edit->layer_ids;
    run.key = edit->edit_key;
    run.patterns = document.metadata().pattern_store;
    long long area = 0;
    for (const std::uint64_t id : edit->layer_ids) {
        if (const Layer* layer = document.find_layer(id)) {
            // Copied before the first write, so the run keeps the layers as they were. An id that
            // is no longer found is skipped, which can leave fewer copies than ids.
            run.before_layers.push_back(*layer);
            // The cast comes before the multiplication so that large bounds do not overflow an
            // int. Layers of 400 x 300 and 100 x 50 add up to 125,000, and overlapping layers are
            // counted in full.
            area += static_cast<long long>(layer->bounds().width) * layer->bounds().height;
        }
    }
    if (area < kShapeAppearanceBackgroundAreaPixels) {
        bool committed = false;
        {
            const CommitScope scope(window);
            committed = commit_shape_appearance_edit(window, edit->layer_ids, settings);
        }
        if (committed) {
            // Read again after the commit, which changed the layers itself; with the earlier
            // revisions the next value would take that change for another command's.
            run.revisions = layer_revisions(window.document(), edit->layer_ids);
            run.steps = 1;
            renders.written_sequence = sequence;
            edit->live_run = std::move(run);
        }
        return;
    }
    // Nothing has been written yet on this path, so the revisions are those of the untouched
    // layers.
    run.revisions = layer_revisions(document, edit->layer_ids);
    run.last_settings = settings;
    // The run has to be stored before the start, which dereferences `live_run` and passes
    // options_bar_run_of to look it up.
    edit->live_run = std::move(run);
    renders.in_background = true;
    if (start_options_bar_shape_render(window, edit, settings, sequence)) {
        edit->live_run->steps = 1;
    } else {
        edit->live_run.reset();
        renders.in_background = false;
    }
}

// The order of the ids counts as well. A run whose layers were changed elsewhere also makes this
// false, so the caller finishes the edit and opens a new one.
[[nodiscard]] bool same_edit(const MainWindow& window, const OptionsBarShapeEdit& edit, const std::string& key,
                             std::int64_t session_id, const std::vector<std::uint64_t>& ids) {
    if (edit.edit_key != key || edit.session_id != session_id || edit.layer_ids != ids) {
        return false;
    }
    return !edit.live_run || revisions_hold(window, *edit.live_run);
}

// Limits the work to one value for each turn of the event loop. If values A, B and C arrive in one
// turn, A is applied at once, B is overwritten by C, and C is fed when the queued call runs.
void open_options_bar_shape_edit_pass(MainWindow& window, const std::shared_ptr<OptionsBarShapeEdit>& edit) {
    edit->pass_open = true;
    QMetaObject::invokeMethod(
        &window,
        [guard = QPointer<MainWindow>(&window), weak = std::weak_ptr<OptionsBarShapeEdit>(edit)] {
            const std::shared_ptr<OptionsBarShapeEdit> held = weak.lock();
            if (held == nullptr) {
                return;
            }
            // Closed before the held value is fed, so that it takes the direct path and opens the
            // next pass. Without a held value the chain of passes stops here.
            held->pass_open = false;
            const OptionsBarEditState* owner = guard != nullptr ? find_state(*guard) : nullptr;
            // A value held by an edit that has since ended or been replaced must not reach the new
            // one.
            if (owner == nullptr || owner->edit != held || !held->pending_value) {
                return;
            }
            const ShapeAppearanceSettings value = *std::exchange(held->pending_value, std::nullopt);
            // Going through the queue function checks the tool and the targets again and restarts
            // the idle timer. The callback is moved out because that function stores it anew.
            queue_shape_appearance_edit(*guard, value, std::move(held->after_apply));
        },
        Qt::QueuedConnection);
}

void idle_timer_fired(MainWindow& window) {
    OptionsBarEditState& held = state(window);
    if (held.edit == nullptr) {
        return;
    }
    // A field still being dragged, or a render still running or waiting, means the edit is not
    // over, so the timer is started again and the check repeats after the next interval.
    if (scrub_in_progress() || held.edit->renders->in_flight || held.edit->renders->queued_value) {
        held.idle_timer->start();
        return;
    }
    finish_pending_shape_appearance_edit(window);
}

}  // namespace

bool vector_appearance_controls_live(const MainWindow& window) {
    using T = CanvasTool;
    switch (window.current_tool()) {
        case T::PathSelect:
        case T::DirectSelect:
            return true;
        case T::Line:
        case T::Rect:
        case T::Ellipse:
        case T::Polygon:
        case T::CustomShape:
        case T::Pen:
            return window.vector_tool_mode() == kShapeMode;
        default:
            return false;
    }
}

void queue_shape_appearance_edit(MainWindow& window, const ShapeAppearanceSettings& settings,
                                 std::function<void()> after_apply) {
    // A value refused here is dropped together with its callback, which is neither stored nor run.
    if (!window.has_active_document() || !vector_appearance_controls_live(window)) {
        return;
    }
    // The first recorded key tells one field's stream from another's. Values without recorded
    // edits share the empty key and can continue each other.
    const std::string key =
        settings.edits != nullptr && !settings.edits->items.empty() ? settings.edits->items.front().key : std::string();
    const std::int64_t session_id = window.session().id;
    const std::vector<std::uint64_t> ids = options_bar_shape_layer_ids(window);
    OptionsBarEditState& held = state(window);
    if (held.edit != nullptr && !same_edit(window, *held.edit, key, session_id, ids)) {
        finish_pending_shape_appearance_edit(window);
    }
    // Tested after the old edit has been finished, so that losing the targets also closes it.
    if (ids.empty()) {
        return;
    }
    if (held.edit == nullptr) {
        finish_pending_shape_appearance_edit(window);
        auto edit = std::make_shared<OptionsBarShapeEdit>();
        edit->session_id = session_id;
        edit->layer_ids = ids;
        edit->edit_key = key;
        held.edit = std::move(edit);
    }
    // Keeps the edit alive to the end of the function even if applying the value ends it and
    // clears `held.edit`.
    const std::shared_ptr<OptionsBarShapeEdit> edit = held.edit;
    edit->after_apply = std::move(after_apply);
    if (edit->pass_open) {
        edit->pending_value = settings;
    } else {
        // Opened before the value is applied, so that a value the callback queues for the same
        // edit is held instead of being applied recursively.
        open_options_bar_shape_edit_pass(window, edit);
        apply_options_bar_shape_edit_value(window, edit, settings);
    }
    if (held.idle_timer == nullptr) {
        held.idle_timer = new QTimer(&window);
        held.idle_timer->setSingleShot(true);
        held.idle_timer->setInterval(kOptionsBarShapeEditIdleMs);
        QObject::connect(held.idle_timer, &QTimer::timeout, &held, [&window] { idle_timer_fired(window); });
    }
    // Restarts a running timer: with values at 0, 100 and 200 ms, the 250 ms interval runs out at
    // 450 ms.
    held.idle_timer->start();
}

void end_options_bar_shape_edit(MainWindow& window) {
    OptionsBarEditState* held = find_state(window);
    if (held == nullptr) {
        return;
    }
    if (held->idle_timer != nullptr) {
        held->idle_timer->stop();
    }
    // Taken out of the state first, so that code called below sees no open edit and
    // options_bar_run_of finds no run for a late result.
    const std::shared_ptr<OptionsBarShapeEdit> edit = std::move(held->edit);
    held->edit = nullptr;
    if (edit == nullptr) {
        return;
    }
    // A held value is applied before the renders are cancelled, so that it still becomes part of
    // the run. If the session has changed, it is dropped.
    if (document_is_edits(window, *edit)) {
        if (std::optional<ShapeAppearanceSettings> pending = std::exchange(edit->pending_value, std::nullopt)) {
            apply_options_bar_shape_edit_value(window, edit, *pending);
        }
    }
    cancel_shape_appearance_renders(*edit->renders);
    if (edit->live_run) {
        ShapeAppearanceLiveRun& run = *edit->live_run;
        if (edit->renders->in_background) {
            settle_shape_appearance_renders(window, run, *edit->renders);
        }
        finish_live_shape_appearance_run(window, run);
    }
    queue_shape_appearance_controls_refresh(window);
}

std::shared_ptr<const OptionsBarShapeEdit> options_bar_shape_edit(const MainWindow& window) {
    const OptionsBarEditState* held = find_state(window);
    return held != nullptr ? held->edit : nullptr;
}

bool options_bar_commit_in_progress(const MainWindow& window) {
    const OptionsBarEditState* held = find_state(window);
    return held != nullptr && held->commit_in_progress;
}

ShapeAppearanceSettings options_bar_appearance_settings(const MainWindow& window,
                                                        const std::vector<std::string>& fields) {
    ShapeAppearanceSettings settings;
    const OptionsBar* bar = options_bar_of(window);
    const VectorPaintOptions* paint = bar != nullptr ? vector_paint_options_of(*bar) : nullptr;
    if (paint != nullptr) {
        const VectorPaintSettings& values = paint->settings();
        settings.fill = values.fill;
        settings.stroke.enabled = values.stroke_enabled;
        settings.stroke.width = values.stroke_width;
        settings.stroke.paint = values.stroke_paint;
    }
    static const std::vector<std::string> kDefaultFields{"fill.kind", "stroke.content.kind", "stroke.enabled",
                                                         "stroke.width"};
    return with_recorded_edits(std::move(settings), fields.empty() ? kDefaultFields : fields);
}

// Walks the property table and not `keys`, so a repeated key does not add a second edit and an
// unknown key adds none. Edits that `values` already carried are replaced by the new list.
ShapeAppearanceSettings with_recorded_edits(ShapeAppearanceSettings values, const std::vector<std::string>& keys) {
    auto edits = std::make_shared<AppearanceEdits<ShapeAppearanceSettings>>();
    for (const AppearanceProperty<ShapeAppearanceSettings>& property : shape_appearance_properties()) {
        if (std::find(keys.begin(), keys.end(), property.key) != keys.end()) {
            edits->items.push_back(property.capture(values));
        }
    }
    values.edits = std::move(edits);
    return values;
}

bool commit_options_bar_appearance_fields(MainWindow& window, const std::vector<std::string>& fields,
                                          bool selected_only) {
    // The targets are resolved once, before the commit, and the settings are read from the options
    // bar and not from the layers.
    const std::vector<std::uint64_t> ids =
        selected_only ? editable_selected_shape_layer_ids(window) : options_bar_shape_layer_ids(window);
    const CommitScope scope(window);
    return commit_shape_appearance_edit(window, ids, options_bar_appearance_settings(window, fields));
}

bool apply_options_bar_appearance_to_active_shape(MainWindow& window, const std::vector<std::string>& fields) {
    // Comes before the tool check, so a pending edit is ended even when the function then returns
    // false. It also keeps the commit below out of that edit's undo step.
    finish_pending_shape_appearance_edit(window);
    if (!vector_appearance_controls_live(window)) {
        return false;
    }
    return commit_options_bar_appearance_fields(window, fields, false);
}

}  // namespace velmor::ui
