/*
 * Applies appearance edits to shape layers, either as one committed undo step or as a live run in
 * which successive values for one key on the same layers share one undo entry. Later steps are
 * recomputed from layer copies taken when the run began and are written on the window thread or
 * rendered by a worker that hands its layers back through a queued call. Layer revisions show
 * whether the document still holds what the run last wrote; a generation number and a cancel token
 * show whether a landing render still counts. Ending a run writes any value still owed before the
 * full refresh.
 */
#include "ui/window/main_window_shape_appearance_edit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/process/parallel_rows.h"
#include "core/process/worker_pool.h"
#include "core/vector/gradient_fill_draft.h"
#include "core/vector/raster_spares.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/window/layers/gradient_fill_bakes.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_options_bar_shape_edit.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/main_window_shape_size_edit.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/paths/main_window_paths.h"
#include "ui/window/session/release_off_thread.h"

#if defined(__linux__)
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace velmor::ui {

namespace {

// Object name that ties the state to its window: the constructor sets it and find_state searches
// for it, so both must use this constant.
constexpr char kStateName[] = "velmorShapeAppearanceEditState";
// Metadata entry written when an edit replaces a layer's shape content, including copies whose
// raster is still to be rendered by the worker.
constexpr char kRasterStatusKey[] = "velmor.vector.raster_status";
constexpr char kRasterStatusOurs[] = "velmor_raster";

// The window's live run with its idle timer and the panel's hooks, kept beside the window.
class ShapeAppearanceEditState : public QObject {
public:
    // The window is the QObject parent and deletes this object with itself, which is why the timer
    // callback can hold the window by reference.
    explicit ShapeAppearanceEditState(MainWindow& window) : QObject(&window) {
        setObjectName(QLatin1String(kStateName));
        idle_timer.setSingleShot(true);
        // Steps restart this single-shot timer, so the interval is counted from the latest value
        // and not from the start of the run.
        idle_timer.setInterval(kShapeAppearanceLiveRunIdleMs);
        QObject::connect(&idle_timer, &QTimer::timeout, this, [this, &window] {
            if (!live_run) {
                return;
            }
            // A render still running or waiting ends the run when it has landed.
            if (renders != nullptr && (renders->in_flight || renders->queued_value)) {
                // Finishing now would cancel the render in flight and compute the same value again
                // on the window thread, so the timer is armed once more instead.
                idle_timer.start();
                return;
            }
            finish_pending_shape_appearance_edit(window);
        });
    }

    // Engaged only after the first step has pushed its undo entry. It is set and cleared together
    // with `renders`.
    std::optional<ShapeAppearanceLiveRun> live_run;
    // Landing callbacks hold only a weak pointer to this, so once the run has ended and dropped
    // it, a late result finds nothing to land in.
    std::shared_ptr<ShapeAppearanceRenders> renders;  // of `live_run`
    QTimer idle_timer;
    ShapeAppearanceLivePanel panel;
    // True while a zero-delay refresh is waiting, which folds repeated requests into one.
    bool controls_refresh_queued = false;
    // True only during the refresh queued after a run has ended;
    // finish_shape_appearance_edit_for_controls_refresh then leaves a newer run open.
    bool controls_refresh_running = false;
};

// Null until state() has been called for this window. Const queries use this one, so that asking
// about a run does not create the state.
[[nodiscard]] ShapeAppearanceEditState* find_state(const MainWindow& window) {
    return window.findChild<ShapeAppearanceEditState*>(QLatin1String(kStateName), Qt::FindDirectChildrenOnly);
}

// Creates the state on first use. The constructor parents it to the window, which owns it from
// then on, so the bare `new` needs no matching delete.
[[nodiscard]] ShapeAppearanceEditState& state(MainWindow& window) {
    if (ShapeAppearanceEditState* found = find_state(window)) {
        return *found;
    }
    return *new ShapeAppearanceEditState(window);
}

[[nodiscard]] bool starts_with(const std::string& text, const char* prefix) { return text.starts_with(prefix); }

// A copy of the edit list without its "stroke." edits, the order of the rest kept.
[[nodiscard]] ShapeAppearanceSettings without_stroke_edits(const ShapeAppearanceSettings& settings) {
    // Copying the settings copies only the pointer to the edit list, so a new list is built and
    // the caller's stays whole. `settings.edits` must not be null. A key "stroke.width" is
    // dropped, while one that contains "stroke." further in is kept.
    ShapeAppearanceSettings copy = settings;
    auto edits = std::make_shared<AppearanceEdits<ShapeAppearanceSettings>>();
    for (const AppearanceEdit<ShapeAppearanceSettings>& edit : settings.edits->items) {
        if (!starts_with(edit.key, "stroke.")) {
            edits->items.push_back(edit);
        }
    }
    copy.edits = std::move(edits);
    return copy;
}

// Either source of a lock is enough: a non-empty reason from the layer itself, or the window
// reporting its pixels as locked.
[[nodiscard]] bool layer_is_locked(const MainWindow& window, const Layer& layer) {
    return !vector_lock_reason(layer).empty() || window.layer_id_locks_image_pixels(layer.id());
}

// Copies each layer over the document layer with its id; ids not found are skipped.
void write_layers(Document& document, const std::vector<Layer>& layers) {
    for (const Layer& layer : layers) {
        if (Layer* target = document.find_layer(layer.id())) {
            *target = layer;
        }
    }
}

// When the panel has supplied its own hook, that answer decides alone and an empty reason means
// editable. The window's own conditions are the fallback.
[[nodiscard]] bool panel_can_edit(MainWindow& window, const ShapeAppearanceEditState& held) {
    if (held.panel.unavailable_reason) {
        return held.panel.unavailable_reason().isEmpty();
    }
    return window.has_active_document() && window.active_canvas() != nullptr && !window.preview_dialog_edit_locked();
}

// Finds the run a render belongs to by the identity of its `renders` object, so a render of an
// earlier run gets null even when a new run is open.
[[nodiscard]] ShapeAppearanceLiveRun* panel_run_of(MainWindow& window, const ShapeAppearanceRenders& renders) {
    ShapeAppearanceEditState* held = find_state(window);
    return held != nullptr && held->renders.get() == &renders && held->live_run ? &*held->live_run : nullptr;
}

[[nodiscard]] long long bounds_area(const std::vector<Layer>& layers) {
    long long area = 0;
    for (const Layer& layer : layers) {
        // Widened before multiplying: a 50000 by 50000 layer has 2,500,000,000 pixels, more than a
        // 32-bit int can hold. Overlapping layers count in full, as each one is rendered
        // separately.
        area += static_cast<long long>(layer.bounds().width) * layer.bounds().height;
    }
    return area;
}

// The order of the tests matters: the session is read only once a document is known to be active.
[[nodiscard]] bool run_is_in_front(const MainWindow& window, const ShapeAppearanceLiveRun& run) {
    return window.has_active_document() && window.active_canvas() != nullptr && window.session().id == run.session_id;
}

using LayerList = std::vector<Layer>;

// Threads of a run's background render: one core is left to the window
// thread, which otherwise waits behind the render for the CPU.
[[nodiscard]] int background_render_threads() { return std::max(1, hardware_worker_threads() - 1); }

// How far a render thread lowers its priority.
constexpr int kRenderThreadNiceStep = 10;

// Lowers the calling thread's priority for the rest of its life (an
// unprivileged thread cannot raise it again) and names it.
void give_way_to_the_window_thread() {
#if defined(__linux__)
    (void)::pthread_setname_np(::pthread_self(), "shape render");
    // On Linux the nice value belongs to the thread, and PRIO_PROCESS accepts a thread id, so the
    // kernel's id for this thread is used and not the process id.
    const auto id = static_cast<id_t>(::syscall(SYS_gettid));
    // getpriority can return -1 as a real priority, so only errno, cleared beforehand, tells a
    // failure from a value.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, id);
    // A nice value of 0 becomes 10, while 12 would give 22 and is capped at 19, the lowest
    // priority. If the read failed, the priority is left as it was.
    if (errno == 0) {
        (void)::setpriority(PRIO_PROCESS, id, std::min(19, nice + kRenderThreadNiceStep));
    }
#endif
}

// The threads that render the runs' steps beside the thread that hands them
// the layers, at a lowered priority, so that on a busy machine the window
// thread is not kept waiting for the CPU behind the render. They are started
// once and kept: threads started and ended for every step at a low priority
// would hold the process's thread-stack lock, which the window thread's own
// thread starts wait for, while the machine keeps them off the CPU.
WorkerPool& shape_render_pool() {
    // Never destroyed, as the process pool: work may still hand it layers while the process ends.
    static WorkerPool* const pool =
        new WorkerPool(background_render_threads() - 1, [](std::function<void()> body) {
            // The priority call acts on the thread that makes it, so each new thread lowers its
            // own before it enters the pool's loop.
            return std::thread([body = std::move(body)] {
                give_way_to_the_window_thread();
                body();
            });
        });
    return *pool;
}

// Renders the copies at `indices` on the shape render pool's threads and the
// calling one, each taking the next copy from one counter and its buffers
// from `spares` (may be null). False when `cancelled` answered true or a
// render failed; copies not rendered then are left as they were.
bool render_copies_giving_way(LayerList& layers, const std::vector<std::size_t>& indices, Rect canvas_rect,
                              const PatternStore* patterns, const std::function<bool()>& cancelled,
                              RasterSpares* spares) {
    // Each increment hands out a different position, so no copy is rendered by two threads and
    // `layers` needs no lock. Relaxed order is enough for that, since only the uniqueness of the
    // number matters.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> ok{true};
    const auto work = [&] {
        // The copies are already spread over threads, so the renders inside get a budget of 0 for
        // starting more.
        const ThreadFanoutBudgetScope no_nested_fanout(0);
        const RasterSparesScope reuse(spares);
        while (ok.load(std::memory_order_relaxed)) {
            const std::size_t k = next.fetch_add(1, std::memory_order_relaxed);
            // Threads run past the end to find out that they are done: with 3 copies on 2 threads
            // the positions 0, 1 and 2 are rendered, and 3 and 4 end the two loops.
            if (k >= indices.size()) {
                return;
            }
            // Asked before each copy and not during one, so after a cancel the copies already in
            // hand are still finished.
            if (cancelled()) {
                ok = false;
                return;
            }
            try {
                update_vector_shape_raster(layers[indices[k]], canvas_rect, patterns);
            } catch (...) {
                // The exception stops here and becomes a failed result. The other threads see `ok`
                // at their next turn, and the landing then drops the whole set, so a step is not
                // written with only some of its layers rendered.
                ok = false;
            }
        }
    };
    // Bounded on both sides: with 7 render threads, 3 copies start 3 workers and 20 copies start
    // 7.
    const int count = std::min(background_render_threads(), static_cast<int>(indices.size()));
    // The closure refers to this function's locals, so the waits below must all be over before it
    // returns.
    WorkerBatch batch(shape_render_pool(), count, [&](int) { work(); });
    for (int i = 0; i < count; ++i) {
        (void)batch.wait(i);
    }
    return ok.load();
}

bool start_render_reusing(MainWindow& window, ShapeAppearanceLiveRun& run,
                          const std::shared_ptr<ShapeAppearanceRenders>& renders,
                          const ShapeAppearanceSettings& settings, std::uint64_t sequence,
                          const ShapeAppearanceRunLookup& lookup, const std::function<void()>& before_first_render,
                          LayerList&& spent);

// The rasters of `layers` kept in `spares`; the layers are emptied.
void keep_rasters(LayerList& layers, RasterSpares& spares) {
    for (Layer& layer : layers) {
        if (const VectorShapeContent* content = layer.vector_shape()) {
            // Copies first: they share the storage until the content is gone.
            PixelBuffer fill = content->fill_raster;
            PixelBuffer stroke = content->stroke_raster;
            PixelBuffer matte = content->effect_matte;
            // Drops the layer's own share of the three buffers, leaving the copies above as the
            // ones to hand on.
            layer.clear_vector_shape();
            spares.give(std::move(fill));
            spares.give(std::move(stroke));
            spares.give(std::move(matte));
        }
        // The layer's own pixels are reusable too, whether or not it carried shape content.
        spares.give(std::move(layer.pixels()));
    }
    layers.clear();
}

// Runs on the window thread when a render comes back. It swaps the rendered layers into the
// document if the run still expects them, then starts the value that was waiting. The layers it
// replaces are passed on as buffers for that next render.
void land_shape_appearance_render(MainWindow& window, const std::shared_ptr<ShapeAppearanceRenders>& renders,
                                  const ShapeAppearanceRunLookup& lookup, std::uint64_t generation,
                                  std::uint64_t sequence, bool completed, const std::shared_ptr<LayerList>& layers) {
    ShapeAppearanceLiveRun* run = lookup(window, *renders);
    // A different generation means this render was cancelled or overtaken. `in_flight` is left
    // alone, because it may already describe a newer render.
    if (run == nullptr || generation != renders->generation) {
        return;
    }
    renders->in_flight = false;
    // With another session in front, window.document() is not this run's document, so the result
    // must not be placed there.
    if (!run_is_in_front(window, *run)) {
        return;
    }
    LayerList spent;
    // Revisions that differ from those the run last recorded mean something else has changed or
    // removed the layers since, and the result is dropped so as not to overwrite that.
    if (completed && layer_revisions(window.document(), run->layer_ids) == run->revisions) {
        Document& document = window.document();
        // The list keeps the replaced layers, which the caller frees off this thread.
        for (Layer& layer : *layers) {
            if (Layer* target = document.find_layer(layer.id())) {
                std::swap(*target, layer);
            }
        }
        // The next render reuses the rasters of the step it replaced; not those
        // the run started from, which the history and the run itself still hold.
        for (Layer& replaced : *layers) {
            // Compares the content pointers and not the values: equal pointers mean the replaced
            // layer still shares its content object with the run's starting copy, so its rasters
            // must not be drawn over.
            const bool from_start =
                std::any_of(run->before_layers.begin(), run->before_layers.end(), [&](const Layer& before) {
                    return before.id() == replaced.id() && before.vector_shape() == replaced.vector_shape();
                });
            if (!from_start) {
                spent.push_back(std::move(replaced));
            }
        }
        // The run's own write has to become the new expected state, or the next step would take it
        // for a foreign change and open another run.
        run->revisions = layer_revisions(document, run->layer_ids);
        run->gradient_drafts = false;
        renders->written_sequence = sequence;
        window.active_canvas()->document_changed_async_preview();
    }
    // One slot holds the waiting value. If values 2, 3 and 4 arrive while 1 renders, each replaces
    // the last, and only 4 is rendered here, numbered by value_sequence; 2 and 3 are skipped.
    if (std::optional<ShapeAppearanceSettings> queued = std::exchange(renders->queued_value, std::nullopt)) {
        if (!start_render_reusing(window, *run, renders, *queued, renders->value_sequence, lookup, {},
                                  std::move(spent))) {
            // No copy needed rendering, so there will be no landing for this value and it is
            // written at once.
            write_live_shape_appearance_step(window, *run, *queued, false);
            renders->written_sequence = renders->value_sequence;
        }
    }
    // Empty when the next render has taken these layers over; otherwise their memory is freed away
    // from this thread.
    release_off_thread(std::move(spent));
}

}  // namespace

ShapeAppearanceSettings shape_appearance_result_for(const Layer& layer, const ShapeAppearanceSettings& current,
                                                    const ShapeAppearanceSettings& settings) {
    const VectorShapeContent* content = layer.vector_shape();
    // Without a path that is in use, stroke edits are left out while the other edits still apply.
    // In a mixed selection this is decided for each layer on its own.
    const bool no_usable_path = content == nullptr || content->path.empty() || content->path_disabled;
    return apply_shape_appearance_edits(
        current, no_usable_path && settings.edits != nullptr ? without_stroke_edits(settings) : settings);
}

// Gives one pair per id in the order of `ids`, so two results can be compared with ==. A layer
// that is gone gives 0, 0 and keeps its place.
std::vector<LayerRevisionPair> layer_revisions(const Document& document, const std::vector<std::uint64_t>& ids) {
    std::vector<LayerRevisionPair> pairs;
    pairs.reserve(ids.size());
    for (const std::uint64_t id : ids) {
        const Layer* layer = document.find_layer(id);
        pairs.emplace_back(layer != nullptr ? layer->render_revision() : 0,
                           layer != nullptr ? layer->content_revision() : 0);
    }
    return pairs;
}

// Builds edited copies and leaves the document's layers untouched, but patterns needed by the new
// fills go into the document's store, so callers save or reset that store around the call. Null,
// shapeless and locked layers are skipped. Changed content is drawn as a gradient draft, left to
// the caller through `deferred_raster_indices`, or rendered here before returning.
std::vector<Layer> shape_appearance_edit_layers(MainWindow& window, const std::vector<const Layer*>& layers,
                                                const ShapeAppearanceSettings& settings, bool include_unchanged,
                                                bool* gradient_drafts_made,
                                                std::vector<std::size_t>* deferred_raster_indices) {
    Document& document = window.document();
    const Rect canvas_rect = Rect::from_size(document.width(), document.height());
    // Drafts need a caller that can note them and render them in full later, so a null flag turns
    // them off, as do deferred rendering and depths other than 8 bits.
    const bool drafts_allowed = gradient_drafts_made != nullptr && deferred_raster_indices == nullptr &&
                                document.color_state().depth == BitDepth::u8;
    std::vector<Layer> output;
    // Positions and not pointers, because `output` may move its elements as it grows.
    std::vector<std::size_t> rasterized_here;
    for (const Layer* layer : layers) {
        if (layer == nullptr || layer->vector_shape() == nullptr || layer_is_locked(window, *layer)) {
            continue;
        }
        const VectorShapeContent& content = *layer->vector_shape();
        const ShapeAppearanceSettings current = shape_appearance_settings(*layer);
        const ShapeAppearanceSettings result = shape_appearance_result_for(*layer, current, settings);
        VectorShapeContent assembled = assemble_shape_appearance(content, result);
        const bool content_same = shape_vector_appearance_equal(content, assembled);
        if (shape_appearance_equal(current, result) && content_same) {
            // A live step needs unchanged layers as well: when a drag goes from 5 to 8 and back to
            // 5, the last value equals the start, and the starting layer must be written over the
            // one showing 8.
            if (include_unchanged) {
                output.push_back(*layer);
            }
            continue;
        }
        Layer& copy = output.emplace_back(*layer);
        if (content_same) {
            continue;
        }
        // Has to come before any rendering of the copy, which looks up its patterns in the
        // document's store.
        ensure_vector_fill_patterns(document, assembled, window.pattern_library(), nullptr);
        // Read now, because the next line moves `assembled` away.
        const bool gradient = assembled.fill.kind == VectorFillKind::gradient;
        copy.set_vector_shape(std::move(assembled));
        if (gradient && drafts_allowed) {
            if (update_gradient_fill_draft_raster(copy, canvas_rect,
                                                  gradient_fill_alignment_bounds(copy, canvas_rect))) {
                *gradient_drafts_made = true;
            } else {
                update_vector_shape_raster(copy, canvas_rect, &document.metadata().pattern_store);
            }
        } else if (deferred_raster_indices != nullptr) {
            // The position in `output`, which falls behind the one in `layers` once something is
            // skipped: with a locked first layer, the second is number 0.
            deferred_raster_indices->push_back(output.size() - 1);
        } else {
            rasterized_here.push_back(output.size() - 1);
            continue;  // rendered below, beside the others
        }
        mark_layer_vector_block_dirty(copy);
        copy.metadata()[kRasterStatusKey] = kRasterStatusOurs;
    }
    // Each copy is its own layer: they render side by side, a band of layers
    // a thread, and each keeps its own pixels.
    const PatternStore* patterns = &document.metadata().pattern_store;
    parallel_for_row_bands(static_cast<int>(rasterized_here.size()), hardware_worker_threads(), 1,
                           [&](int begin, int end) {
                               for (int i = begin; i < end; ++i) {
                                   update_vector_shape_raster(output[rasterized_here[static_cast<std::size_t>(i)]],
                                                              canvas_rect, patterns);
                               }
                           });
    // Catches up on the marking for the copies that left the loop above early, on the calling
    // thread and after all bands are done.
    for (const std::size_t index : rasterized_here) {
        mark_layer_vector_block_dirty(output[index]);
        output[index].metadata()[kRasterStatusKey] = kRasterStatusOurs;
    }
    return output;
}

// Writes the edit as one undo step. It returns false, with no undo entry and the pattern store as
// before, when there is no document or canvas, or when no layer takes a change.
bool commit_shape_appearance_edit(MainWindow& window, const std::vector<std::uint64_t>& layer_ids,
                                  const ShapeAppearanceSettings& settings) {
    CanvasWidget* canvas = window.active_canvas();
    if (!window.has_active_document() || canvas == nullptr) {
        return false;
    }
    Document& document = window.document();
    PatternStore saved = document.metadata().pattern_store;
    // Puts the store back when anything below throws before the layers land.
    struct StoreGuard {
        Document* document;
        PatternStore* saved;
        // Acts only while `document` is set; clearing that pointer is how the commit keeps its new
        // store.
        ~StoreGuard() {
            if (document != nullptr) {
                document->metadata().pattern_store = std::move(*saved);
            }
        }
    } guard{&document, &saved};

    std::vector<const Layer*> layers;
    layers.reserve(layer_ids.size());
    for (const std::uint64_t id : layer_ids) {
        // An id no longer in the document gives null, which shape_appearance_edit_layers skips.
        layers.push_back(std::as_const(document).find_layer(id));
    }
    std::vector<Layer> edited = shape_appearance_edit_layers(window, layers, settings, false, nullptr, nullptr);
    // The grown store is set aside and the old one put back, so that the undo snapshot below
    // records the patterns as they were before the edit.
    PatternStore adopted = std::move(document.metadata().pattern_store);
    document.metadata().pattern_store = saved;
    if (edited.empty()) {
        return false;
    }
    window.push_undo_snapshot(QCoreApplication::translate("velmor::ui::MainWindow", "Shape appearance"));
    Document& target = window.document();
    target.metadata().pattern_store = std::move(adopted);
    write_layers(target, edited);
    // From here the document's layers may use the adopted patterns, so the guard must no longer
    // put the old store back.
    guard.document = nullptr;
    canvas->document_changed();
    window.refresh_layer_thumbnails();
    refresh_paths_panel(window);
    return true;
}

// Takes each value from the panel and either continues the open run or closes it and starts
// another. The first step of a run pushes the undo entry; later ones only rewrite the layers.
void apply_live_shape_appearance_edit(MainWindow& window, const ShapeAppearanceSettings& settings) {
    ShapeAppearanceEditState& held = state(window);
    if (settings.edits == nullptr || settings.edits->items.empty() || !panel_can_edit(window, held)) {
        return;
    }
    const std::int64_t session_id = window.session().id;
    const std::vector<std::uint64_t> ids = editable_selected_shape_layer_ids(window);
    // The panel may be showing a page for other layers than those now selected. The value is then
    // dropped and the panel brought up to date, so that it does not reach the wrong layers.
    if (held.panel.page_targets && !held.panel.page_targets(session_id, ids)) {
        if (held.panel.sync) {
            held.panel.sync();
        }
        return;
    }
    // The last edit in the list names the run, so moving on to another control starts a new undo
    // entry. The list was checked above to be non-empty.
    const std::string& key = settings.edits->items.back().key;
    if (held.live_run) {
        const ShapeAppearanceLiveRun& run = *held.live_run;
        // All four must hold. If a drag on layers 3 and 5 goes on after 5 is deselected, the ids
        // no longer match and the next value opens a run of its own.
        const bool continues = run.session_id == session_id && run.layer_ids == ids && run.key == key &&
                               layer_revisions(window.document(), run.layer_ids) == run.revisions;
        if (continues) {
            ShapeAppearanceRenders& renders = *held.renders;
            if (renders.in_background) {
                feed_shape_appearance_render(window, *held.live_run, held.renders, settings, panel_run_of);
            } else {
                QElapsedTimer clock;
                clock.start();
                write_live_shape_appearance_step(window, *held.live_run, settings, true);
                renders.written_sequence = ++renders.value_sequence;
                // One slow step on this thread moves the rest of the run to the worker; nothing
                // moves it back. The step just measured is already in the document, so both
                // sequence numbers agree.
                renders.in_background = clock.elapsed() >= kShapeAppearanceBackgroundWriteMs;
            }
            held.idle_timer.start();
            return;
        }
    }
    // Other pending edits must be closed before the layers are copied below, since those copies
    // are the base from which the run's later steps are computed.
    finish_pending_shape_appearance_edit(window);
    window.finish_pending_layer_opacity_edit();
    window.finish_pending_layer_fill_opacity_edit();
    window.finish_pending_layer_blend_edit();

    ShapeAppearanceLiveRun run;
    run.session_id = session_id;
    run.layer_ids = ids;
    run.key = key;
    const Document& document = window.document();
    // The starting patterns belong with the starting layers: live steps reset the store to this
    // copy, so patterns adopted for passing values do not pile up.
    run.patterns = document.metadata().pattern_store;
    for (const std::uint64_t id : ids) {
        if (const Layer* layer = document.find_layer(id)) {
            run.before_layers.push_back(*layer);
        }
    }
    auto renders = std::make_shared<ShapeAppearanceRenders>();
    // The opening value is number 1. `written_sequence` follows only when its layers are in the
    // document, and a gap between the two means a value is still owed.
    renders->value_sequence = 1;
    // Large shapes render on a worker from the first step, so that a drag
    // never waits for its layers on the window thread.
    if (bounds_area(run.before_layers) >= kShapeAppearanceBackgroundAreaPixels) {
        // Needed if the run ends before this render lands: settling then writes the value from
        // here.
        run.last_settings = settings;
        renders->in_background = true;
        // The run is held only once the step is recorded, as recording it ends
        // every pending edit.
        if (start_shape_appearance_render(window, run, renders, settings, 1, panel_run_of, [&window] {
                window.push_undo_snapshot(QCoreApplication::translate("velmor::ui::MainWindow", "Shape appearance"));
            })) {
            // Read after the undo snapshot. The layers still show their starting look, and the
            // landing compares the document against these revisions.
            run.revisions = layer_revisions(window.document(), ids);
            run.steps = 1;
            // The landing is a queued call on this same thread, so it cannot come before the run
            // is held here, where panel_run_of looks for it.
            held.live_run = std::move(run);
            held.renders = std::move(renders);
            held.idle_timer.start();
            return;
        }
        // Nothing to rasterise: the value is committed at once, as for small shapes.
        renders->in_background = false;
    }
    // No layer took a change, so no undo entry exists and no run is opened.
    if (!commit_shape_appearance_edit(window, ids, settings)) {
        return;
    }
    renders->written_sequence = 1;
    run.revisions = layer_revisions(window.document(), ids);
    // A run that stays at one step needs no finishing refresh, as the commit has already done it.
    run.steps = 1;
    held.live_run = std::move(run);
    held.renders = std::move(renders);
    held.idle_timer.start();
}

// Writes one value on the calling thread without touching the undo history. It starts again from
// the run's original layers and patterns, so successive values replace one another and do not add
// up.
void write_live_shape_appearance_step(MainWindow& window, ShapeAppearanceLiveRun& run,
                                      const ShapeAppearanceSettings& settings, bool allow_gradient_drafts) {
    Document& document = window.document();
    document.metadata().pattern_store = run.patterns;
    std::vector<const Layer*> layers;
    layers.reserve(run.before_layers.size());
    for (const Layer& layer : run.before_layers) {
        layers.push_back(&layer);
    }
    bool drafts = false;
    // Passing no flag is how drafts are refused, which the closing steps do to get full renders.
    const std::vector<Layer> edited = shape_appearance_edit_layers(window, layers, settings, true,
                                                                   allow_gradient_drafts ? &drafts : nullptr, nullptr);
    write_layers(document, edited);
    run.revisions = layer_revisions(document, run.layer_ids);
    run.gradient_drafts = drafts;
    run.last_settings = settings;
    ++run.steps;
    if (CanvasWidget* canvas = window.active_canvas()) {
        // Only the canvas preview is renewed per step; thumbnails and the paths panel wait for
        // finish_live_shape_appearance_run.
        canvas->document_changed_async_preview();
    }
}

// Both counters are needed: the token stops the worker before its next copy, and the generation
// rejects a result already queued for this thread. If a render began at token 4, a cancel makes it
// 5, and a render started afterwards expects 5 and runs on.
void cancel_shape_appearance_renders(ShapeAppearanceRenders& renders) {
    ++*renders.cancel_token;
    ++renders.generation;
    renders.in_flight = false;
    renders.queued_value.reset();
}

// Starts a render with no old rasters to reuse. False means nothing needed rendering and the
// caller has to write the value itself.
bool start_shape_appearance_render(MainWindow& window, ShapeAppearanceLiveRun& run,
                                   const std::shared_ptr<ShapeAppearanceRenders>& renders,
                                   const ShapeAppearanceSettings& settings, std::uint64_t sequence,
                                   const ShapeAppearanceRunLookup& lookup,
                                   const std::function<void()>& before_first_render) {
    return start_render_reusing(window, run, renders, settings, sequence, lookup, before_first_render, {});
}

namespace {

// start_shape_appearance_render, its render taking its buffers from the
// rasters of `spent` where their sizes match; `spent` is left empty.
bool start_render_reusing(MainWindow& window, ShapeAppearanceLiveRun& run,
                          const std::shared_ptr<ShapeAppearanceRenders>& renders,
                          const ShapeAppearanceSettings& settings, std::uint64_t sequence,
                          const ShapeAppearanceRunLookup& lookup, const std::function<void()>& before_first_render,
                          LayerList&& spent) {
    // Shared with the worker's closure, so that the failure path below can still reach the layers
    // if the worker does not start.
    auto reused = std::make_shared<LayerList>(std::move(spent));
    Document& document = window.document();
    document.metadata().pattern_store = run.patterns;
    std::vector<const Layer*> sources;
    sources.reserve(run.before_layers.size());
    for (const Layer& layer : run.before_layers) {
        sources.push_back(&layer);
    }
    std::vector<std::size_t> indices;
    auto layers =
        std::make_shared<LayerList>(shape_appearance_edit_layers(window, sources, settings, true, nullptr, &indices));
    // Returning before `in_flight` is set leaves the render state as it was, and no undo entry is
    // made for a first step without rendering.
    if (indices.empty()) {
        release_off_thread(std::move(*reused));
        return false;
    }
    // The step count is still 0 only for a run's opening render, so later renders do not call the
    // hook.
    if (run.steps == 0 && before_first_render) {
        before_first_render();
    }
    renders->in_flight = true;
    // The new generation outdates earlier renders, and the token's present value is what the
    // worker compares against to notice a cancel.
    const std::uint64_t generation = ++renders->generation;
    const std::uint64_t expected = renders->cancel_token->load();
    // The worker reads its own copy of the store, since the window thread may reset the document's
    // while the render runs.
    auto patterns = std::make_shared<const PatternStore>(window.document().metadata().pattern_store);
    const Rect canvas_rect = Rect::from_size(window.document().width(), window.document().height());

    // Made here, so that only the GUI thread touches the guarded pointers.
    std::function<void(bool, std::shared_ptr<RasterSpares>)> deliver =
        [guard = QPointer<MainWindow>(&window), weak = std::weak_ptr<ShapeAppearanceRenders>(renders), lookup,
         generation, sequence, layers](bool completed, std::shared_ptr<RasterSpares> leftovers) {
            const std::shared_ptr<ShapeAppearanceRenders> held = weak.lock();
            // The window may have been destroyed or the run ended while the render was under way,
            // so both are checked before either is touched. The layers are released in either
            // case.
            if (guard != nullptr && held != nullptr) {
                land_shape_appearance_render(*guard, held, lookup, generation, sequence, completed, layers);
            }
            // The layers the render replaced, or its own when it did not land, and
            // the spares it did not use: tens of megabytes allocated by the render
            // threads, which freeing here would make the window wait for (their
            // allocator locks, the kernel's unmapping). Threads started here keep
            // the window's priority, unlike those the render threads would start.
            release_off_thread(std::move(*layers));
            release_off_thread(std::move(leftovers));
        };
    try {
        run_tracked_background_worker([deliver = std::move(deliver), layers, reused, indices = std::move(indices),
                                       patterns, canvas_rect, token = renders->cancel_token, expected]() mutable {
            auto spares = std::make_shared<RasterSpares>();
            // Taking the old layers apart is done on the worker, which keeps that work off the
            // window thread.
            keep_rasters(*reused, *spares);
            const bool completed = render_copies_giving_way(
                *layers, indices, canvas_rect, patterns.get(), [&] { return token->load() != expected; },
                spares.get());
            // The call is posted to the application object because the window may be gone by now,
            // and the worker must not look at it. Without an application there is no thread to
            // deliver to, and the result is dropped.
            if (QCoreApplication* app = QCoreApplication::instance()) {
                QMetaObject::invokeMethod(
                    app,
                    [deliver = std::move(deliver), done = completed, spares = std::move(spares)]() mutable {
                        deliver(done, std::move(spares));
                    },
                    Qt::QueuedConnection);
            }
        });
    } catch (...) {
        release_off_thread(std::move(*reused));
        throw;
    }
    return true;
}

}  // namespace

// Passes a further value of a background run to the worker. At most one render is in flight, so a
// value arriving meanwhile replaces the one waiting and is started by the landing.
void feed_shape_appearance_render(MainWindow& window, ShapeAppearanceLiveRun& run,
                                  const std::shared_ptr<ShapeAppearanceRenders>& renders,
                                  const ShapeAppearanceSettings& settings, const ShapeAppearanceRunLookup& lookup) {
    const std::uint64_t sequence = ++renders->value_sequence;
    run.last_settings = settings;
    ++run.steps;
    if (renders->in_flight) {
        renders->queued_value = settings;
    } else if (!start_shape_appearance_render(window, run, renders, settings, sequence, lookup, {})) {
        // Nothing to rasterise can mean the value is back at its start; the starting layers still
        // have to be written over the previous step.
        write_live_shape_appearance_step(window, run, settings, false);
        renders->written_sequence = sequence;
    }
}

// Brings a background run to its final state on this thread. If the numbers stand at written 1 and
// value 4, the render is abandoned and value 4 is written in full. A document not in front, or
// layers changed by something else, are left as they are.
void settle_shape_appearance_renders(MainWindow& window, ShapeAppearanceLiveRun& run,
                                     ShapeAppearanceRenders& renders) {
    cancel_shape_appearance_renders(renders);
    const bool unwritten = renders.written_sequence != renders.value_sequence || run.gradient_drafts;
    if (unwritten && run.last_settings && run_is_in_front(window, run) &&
        layer_revisions(window.document(), run.layer_ids) == run.revisions) {
        // A copy, because the step assigns `run.last_settings`, which a reference would alias.
        const ShapeAppearanceSettings last = *run.last_settings;
        write_live_shape_appearance_step(window, run, last, false);
        renders.written_sequence = renders.value_sequence;
    }
    run.gradient_drafts = false;
    // finish_live_shape_appearance_run passes over runs of one step, which holds for a committed
    // first step. A first step rendered in the background has not had that refresh, so its count
    // is raised to 2.
    run.steps = std::max(run.steps, 2);
}

// Does the full refresh that live steps leave out. Gradient drafts of a run kept on this thread
// are first replaced by full renders, provided the layers are still as the run wrote them.
void finish_live_shape_appearance_run(MainWindow& window, ShapeAppearanceLiveRun& run) {
    CanvasWidget* canvas = window.active_canvas();
    if (!window.has_active_document() || canvas == nullptr || window.session().id != run.session_id || run.steps < 2) {
        return;
    }
    if (run.gradient_drafts && run.last_settings &&
        layer_revisions(window.document(), run.layer_ids) == run.revisions) {
        const ShapeAppearanceSettings last = *run.last_settings;
        write_live_shape_appearance_step(window, run, last, false);
    }
    canvas->document_changed();
    window.refresh_layer_thumbnails();
    refresh_paths_panel(window);
}

void end_live_shape_appearance_run(MainWindow& window) {
    ShapeAppearanceEditState* held = find_state(window);
    if (held == nullptr || !held->live_run) {
        return;
    }
    // The run is taken out of the state before anything is written or any hook is called, so a
    // nested call to end it finds none and returns.
    ShapeAppearanceLiveRun run = std::move(*held->live_run);
    held->live_run.reset();
    const std::shared_ptr<ShapeAppearanceRenders> renders = std::move(held->renders);
    held->renders = nullptr;
    held->idle_timer.stop();
    if (renders != nullptr && renders->in_background) {
        settle_shape_appearance_renders(window, run, *renders);
    }
    finish_live_shape_appearance_run(window, run);
    if (held->panel.run_finished) {
        held->panel.run_finished();
    }
    queue_shape_appearance_controls_refresh(window);
}

bool shape_appearance_live_run_active(const MainWindow& window) {
    const ShapeAppearanceEditState* held = find_state(window);
    return held != nullptr && held->live_run.has_value();
}

// The pointer leads into the window's state and holds only until the run ends or is replaced, so
// callers should not keep it.
const ShapeAppearanceLiveRun* shape_appearance_live_run(const MainWindow& window) {
    const ShapeAppearanceEditState* held = find_state(window);
    return held != nullptr && held->live_run ? &*held->live_run : nullptr;
}

// Replaces the hooks as a whole and leaves an open run untouched.
void set_shape_appearance_live_panel(MainWindow& window, ShapeAppearanceLivePanel panel) {
    state(window).panel = std::move(panel);
}

void finish_pending_shape_appearance_edit(MainWindow& window) {
    // Queued gradient fill renders land first, in order.
    land_gradient_fill_bakes(window, true);
    finish_pending_shape_appearance_edit_alone(window);
}

void finish_pending_shape_appearance_edit_alone(MainWindow& window) {
    // An options-bar commit finishes edits on its way; its own continuing edit stays open.
    if (!options_bar_commit_in_progress(window)) {
        end_options_bar_shape_edit(window);
        end_shape_size_edit(window);
    }
    end_live_shape_appearance_run(window);
}

void queue_shape_appearance_controls_refresh(MainWindow& window) {
    ShapeAppearanceEditState& held = state(window);
    if (held.controls_refresh_queued) {
        return;
    }
    held.controls_refresh_queued = true;
    QPointer<MainWindow> guard(&window);
    // The state is the timer's context object, so Qt drops the call if the state is destroyed
    // first, and the captured reference is not used after that.
    QTimer::singleShot(0, &held, [guard, &held] {
        // Cleared before the refresh, so a request made while it runs is queued again and not
        // lost.
        held.controls_refresh_queued = false;
        if (guard != nullptr) {
            // A run opened since the request stays open: this refresh follows an end, not a new selection.
            held.controls_refresh_running = true;
            guard->refresh_layer_controls();
            refresh_options_bar(*guard);
            held.controls_refresh_running = false;
        }
    });
}

// Called for a controls refresh, which ends the open edit unless it is the refresh queued here
// after a run.
void finish_shape_appearance_edit_for_controls_refresh(MainWindow& window) {
    const ShapeAppearanceEditState* held = find_state(window);
    if (held != nullptr && !held->controls_refresh_running) {
        finish_pending_shape_appearance_edit(window);
    }
}

}  // namespace velmor::ui
