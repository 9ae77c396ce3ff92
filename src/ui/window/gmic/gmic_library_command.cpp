/*
 * Runs the filter library dialog with a live preview drawn into the document itself, and commits
 * the accepted filter afterwards. A request from the dialog reaches on_preview_request, which
 * reuses a result, cancels an outdated run or puts the request off. start_preview then picks a
 * reduced draft or the full size, run_preview_stage renders on a background worker, and
 * finish_preview_stage is queued back to the interface thread to show the result. One Opening
 * holds the state these steps share. What the preview wrote must be taken back before the commit,
 * because the commit's undo snapshot records the document as it stands.
 */
#include "ui/window/gmic/gmic_library_command.h"

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/process/environment.h"
#include "filters/gmic/gmic_catalog.h"
#include "filters/gmic/gmic_engine.h"
#include "filters/gmic/gmic_parameters.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/filter_selection.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/dialogs/async_pixel_preview.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/gmic/gmic_display_text.h"
#include "ui/gmic/gmic_library.h"
#include "ui/menus/last_filter.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/window/gmic/gmic_apply.h"
#include "ui/window/gmic/gmic_render.h"
#include "ui/window/main_window.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include <charconv>
#include <chrono>
#include <cmath>
#include <future>
#include <set>
#include <utility>

namespace velmor::ui {
namespace {

QString tr(const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); }
// The number chooses the plural form and fills %n.
QString tr_n(const char* text, int n) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text, nullptr, n);
}

QRect qrect(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

// A child object of the window, so the remembered choice and costs last as long as the window and
// are deleted with it. It is found by its object name.
class GmicLibraryMemoryHolder : public QObject {
public:
    using QObject::QObject;
    GmicLibraryMemory memory;
};

// A draft renders a scaled-down input for a quick first answer; full renders at the original size,
// and a usable draft is followed by it.
enum class Stage : std::uint8_t { draft = 0, full = 1 };

using ResultPtr = std::shared_ptr<const GmicRenderResult>;
using PreviewState = AsyncPixelPreviewState<GmicPreviewRequest>;

// What the document shows now and which runs are on their way. It is read and changed on the
// interface thread; the workers see just the run controls and the promise behind full_result.
struct Shown {
    // Belongs to the run started last. An earlier, cancelled run may still be finishing, so a run
    // clears this pointer when it finds its own control here.
    std::shared_ptr<gmic::RunControl> run_control;
    std::optional<GmicFilterChoice> running_choice;
    // This pair describes a finished full-size result. A draft clears it, so accepting the dialog
    // cannot commit a draft.
    std::optional<GmicFilterChoice> shown_choice;
    ResultPtr shown_result;
    // This pair describes the newest usable result, draft or full, and serves to show it again
    // after the preview has been switched off and on.
    ResultPtr latest_result;
    std::optional<GmicFilterChoice> latest_choice;
    // Layers that hold preview pixels, with the bounds the preview gave them. These bounds are
    // needed to repaint the right area when the pixels are replaced or taken back.
    std::map<std::uint64_t, Rect> changed_layers;
    // Ids of layers that exist just for the preview; they have to be removed before the document
    // is committed.
    std::vector<std::uint64_t> preview_layer_ids;
    // These three describe the full-size run in progress, so that accepting the dialog can wait
    // for it instead of rendering the same thing again.
    std::optional<GmicFilterChoice> full_choice;
    std::shared_ptr<gmic::RunControl> full_control;
    std::shared_future<ResultPtr> full_result;
    // Counts started runs that finish_preview_stage has not yet handled, cancelled ones included.
    // At two, new requests are held back.
    int pending_runs = 0;
    bool preview_enabled = true;
};

using StageRunner = std::function<void(Stage, const GmicFilterChoice&, std::uint64_t, bool)>;

// What one opening shares between its closures and jobs.
struct Opening {
    // Guarded pointers, since a job can hold this object longer than the dialog, canvas or window
    // exists.
    QPointer<MainWindow> window;
    QPointer<CanvasWidget> canvas;
    QPointer<GmicFilterLibraryDialog> dialog;
    const gmic::Catalog* catalog = nullptr;
    std::int64_t session_id = 0;
    std::uint64_t target_id = 0;
    Rect target_bounds;
    FilterSelection selection;
    // The layers as they were at opening. Runs take their input from here and restoring takes its
    // pixels from here, so a preview is not filtered a second time.
    std::vector<GmicLayerSnapshot> snapshots;
    Shown shown;
    std::shared_ptr<PreviewState> state = std::make_shared<PreviewState>();

    // Looked up by id at each call because the session can be closed while a run is on its way.
    // Callers must accept null.
    Document* document() const {
        DocumentSession* session = window ? window->session_with_id(session_id) : nullptr;
        return session != nullptr ? &session->document : nullptr;
    }
    CanvasWidget* document_canvas() const {
        DocumentSession* session = window ? window->session_with_id(session_id) : nullptr;
        return session != nullptr ? session->canvas : nullptr;
    }
    // Combines the snapshots from the opening with the present document, and answers nothing when
    // the session is gone.
    std::optional<GmicRunInput> make_run_input(const gmic::Filter& filter, const GmicFilterChoice& choice) const {
        const Document* current = document();
        if (current == nullptr) {
            return std::nullopt;
        }
        return make_gmic_run_input(snapshots, target_id, *current, filter, choice.values, choice.input_mode,
                                   selection);
    }
    const GmicLayerSnapshot* snapshot(std::uint64_t id) const {
        for (const GmicLayerSnapshot& s : snapshots) {
            if (s.id == id) {
                return &s;
            }
        }
        return nullptr;
    }
};

// ---- The document during the preview.

void restore_changed_layers(Opening& o, const std::set<std::uint64_t>& keep, QRect& rect) {
    // Puts back the snapshot pixels of previewed layers outside keep, and widens rect by the area
    // to repaint. Layers in keep are left alone because show_result overwrites them next, which
    // saves writing them twice.
    Document* document = o.document();
    for (auto it = o.shown.changed_layers.begin(); it != o.shown.changed_layers.end();) {
        if (keep.contains(it->first)) {
            ++it;
            continue;
        }
        const GmicLayerSnapshot* s = o.snapshot(it->first);
        Layer* layer = document != nullptr ? document->find_layer(it->first) : nullptr;
        if (s != nullptr && layer != nullptr && s->pixels) {
            set_layer_pixels_preserving_origin(*layer, *s->pixels, s->bounds);
            // Both areas count: the preview may have been larger than the original, or smaller.
            rect = rect.united(qrect(it->second)).united(qrect(s->bounds));
        }
        // The entry goes even when the layer no longer exists, so it is not tried again.
        it = o.shown.changed_layers.erase(it);
    }
}

// Takes out the previous preview layers and inserts those of the new result. With an empty list it
// just cleans up. Layers are replaced, not updated, so their ids change each time and
// preview_layer_ids must follow.
void replace_preview_layers(Opening& o, const std::vector<GmicNewLayer>& layers) {
    Document* document = o.document();
    if (document == nullptr || (o.shown.preview_layer_ids.empty() && layers.empty())) {
        return;
    }
    // Visibility set on the old layers is carried over by position. If the second of three was
    // hidden, the second of the next three is hidden too; if the next result has two, the flags
    // are dropped. A layer that is gone counts as visible.
    std::vector<bool> flags;
    for (const std::uint64_t id : o.shown.preview_layer_ids) {
        const Layer* layer = std::as_const(*document).find_layer(id);
        flags.push_back(layer == nullptr || layer->visible());
        document->remove_layer(id);
    }
    o.shown.preview_layer_ids = insert_gmic_new_layers(*document, layers);
    if (!o.shown.preview_layer_ids.empty() && o.shown.preview_layer_ids.size() == flags.size()) {
        for (std::size_t i = 0; i < flags.size(); ++i) {
            if (Layer* layer = document->find_layer(o.shown.preview_layer_ids[i])) {
                layer->set_visible(flags[i]);
            }
        }
    }
    // Removing and inserting layers may affect which layer is active, so the target is set again
    // before the panels are refreshed.
    if (std::as_const(*document).find_layer(o.target_id) != nullptr) {
        document->set_active_layer(o.target_id);
    }
    o.window->refresh_layer_list(false);
    o.window->refresh_layer_controls();
    if (CanvasWidget* canvas = o.document_canvas()) {
        canvas->document_changed();
    }
}

// Replaces whatever preview is in the document by this one. The result is const and its pixels are
// not moved out, so it can be shown again or committed later.
void show_result(Opening& o, const GmicRenderResult& result) {
    Document* document = o.document();
    if (document == nullptr) {
        return;
    }
    replace_preview_layers(o, result.new_layers);
    std::set<std::uint64_t> keep;
    for (const GmicLayerResult& layer_result : result.layers) {
        keep.insert(layer_result.layer_id);
    }
    // Layers changed by the previous preview but absent from this result return to their originals
    // first, and their areas join the same repaint.
    QRect rect;
    restore_changed_layers(o, keep, rect);
    for (const GmicLayerResult& layer_result : result.layers) {
        Layer* layer = document->find_layer(layer_result.layer_id);
        if (layer == nullptr) {
            continue;
        }
        set_layer_pixels_with_bounds(*layer, layer_result.pixels, layer_result.bounds);
        const auto held = o.shown.changed_layers.find(layer_result.layer_id);
        // The area to clear is what the canvas shows now. If the last preview grew a 100 x 100
        // layer to 140 x 140, the repaint must cover 140 x 140, and the original bounds would be
        // too small.
        const Rect before = held != o.shown.changed_layers.end() ? held->second : layer_result.previous_bounds;
        rect = rect.united(qrect(before)).united(qrect(layer_result.bounds));
        o.shown.changed_layers[layer_result.layer_id] = layer_result.bounds;
    }
    CanvasWidget* canvas = o.document_canvas();
    // An empty rectangle means that no layer pixels changed, so no repaint is asked for.
    if (canvas != nullptr && rect.width() >= 1 && rect.height() >= 1) {
        canvas->document_changed(rect);
    }
}

// Takes the preview out of the document but keeps the stored results, so that switching the
// preview on again needs no new render.
void restore_document(Opening& o) {
    if (o.document() == nullptr) {
        return;
    }
    replace_preview_layers(o, {});
    QRect rect;
    restore_changed_layers(o, {}, rect);
    CanvasWidget* canvas = o.document_canvas();
    if (canvas != nullptr && rect.width() >= 1 && rect.height() >= 1) {
        canvas->document_changed(rect);
    }
}

// Unlike restore_document this also forgets the results, so the next request for the same choice
// has to render.
void discard_preview(Opening& o) {
    restore_document(o);
    o.shown.shown_choice.reset();
    o.shown.shown_result.reset();
    o.shown.latest_result.reset();
    o.shown.latest_choice.reset();
}

// The commit creates the new layers afresh, so visibility set on their preview versions is copied
// into the result. With a different number of layers the result keeps its own visibility.
void carry_layer_visibility(const std::vector<bool>& flags, GmicRenderResult& result) {
    if (!flags.empty() && result.new_layers.size() == flags.size()) {
        for (std::size_t i = 0; i < flags.size(); ++i) {
            result.new_layers[i].visible = flags[i];
        }
    }
}

// Point parameters are percentages, and this is the rectangle they refer to: the whole canvas when
// the layers are combined, otherwise the target layer's bounds at opening.
Rect point_frame(const Opening& o) {
    const std::optional<GmicFilterChoice> choice = o.dialog ? o.dialog->choice() : std::nullopt;
    if (choice) {
        if (const gmic::Filter* filter = o.catalog->find(choice->filter_id)) {
            const std::optional<GmicRunInput> input = o.make_run_input(*filter, *choice);
            if (input && input->combine) {
                return {0, 0, input->canvas_width, input->canvas_height};
            }
        }
    }
    return o.target_bounds;
}

void show_point_handles(const std::shared_ptr<Opening>& o, const std::vector<QPointF>& points) {
    if (!o->canvas) {
        return;
    }
    const bool has_choice = o->dialog && o->dialog->choice().has_value();
    if (points.empty() || !has_choice) {
        o->canvas->clear_preview_point_handles();
        return;
    }
    const Rect frame = point_frame(*o);
    std::vector<QPointF> positions;
    positions.reserve(points.size());
    for (const QPointF& p : points) {
        // Percent becomes document position. In a frame at x 50 with width 200, a point at 25
        // lands on 50 + 0.25 * 200 = 100; the handler below turns 100 back into (100 - 50) / 200 *
        // 100 = 25.
        positions.emplace_back(frame.x + p.x() / 100.0 * frame.width, frame.y + p.y() / 100.0 * frame.height);
    }
    QPointer<GmicFilterLibraryDialog> dialog = o->dialog;
    o->canvas->set_preview_point_handles(std::move(positions), [dialog, frame](int index, QPointF at, bool) {
        // The canvas can keep the handler longer than the dialog lives, and an empty frame would
        // mean a division by zero.
        if (dialog && frame.width > 0 && frame.height > 0) {
            dialog->move_point(index, QPointF((at.x() - frame.x) / frame.width * 100.0,
                                              (at.y() - frame.y) / frame.height * 100.0));
        }
    });
}

// ---- The runs.

QList<QString> result_notes(const GmicRenderResult& result, const GmicRunInput& input, const QString& display) {
    // Tells the user in words what the preview cannot show at a glance. Notes appear in the order
    // they are added.
    QList<QString> notes;
    if (result.combined_into_active) {
        notes << tr("Combines the chosen layers into the active layer. The other layers stay as they are.");
    } else if (result.layers.size() >= 2) {
        notes << tr_n("Changes %n layer(s).", static_cast<int>(result.layers.size()));
    }
    if (!result.layers.empty()) {
        // The size notes speak about the active layer if it is among the results, otherwise about
        // the first one.
        const GmicLayerResult* main = &result.layers.front();
        for (const GmicLayerResult& layer : result.layers) {
            if (layer.layer_id == input.active_layer_id) {
                main = &layer;
                break;
            }
        }
        const Rect& b = main->bounds;
        const Rect& p = main->previous_bounds;
        if (b.width != p.width || b.height != p.height) {
            notes << tr("Changes the layer size from %1 x %2 to %3 x %4 pixels.")
                         .arg(p.width)
                         .arg(p.height)
                         .arg(b.width)
                         .arg(b.height);
            // Widened to 64 bits so that position plus size cannot overflow an int.
            if (b.x < 0 || b.y < 0 || static_cast<std::int64_t>(b.x) + b.width > input.canvas_width ||
                static_cast<std::int64_t>(b.y) + b.height > input.canvas_height) {
                notes << tr("Part of the layer will lie outside the canvas. It is kept, and the Move tool brings it "
                            "into view.");
            }
        }
        // A non-empty output_bounds marks a result that was cut to the selection, and holds the
        // size the filter really returned.
        if (!main->output_bounds.empty()) {
            notes << tr("%1 returns a %2 x %3 pixel image. Only the part over the selection is applied, and the "
                        "layer keeps its size. Deselect to apply the whole result.")
                         .arg(display)
                         .arg(main->output_bounds.width)
                         .arg(main->output_bounds.height);
        }
    }
    if (!result.new_layers.empty()) {
        notes << tr_n("Adds %n new layer(s). The preview already shows them on the canvas and in the Layers panel.",
                      static_cast<int>(result.new_layers.size()));
    }
    if (result.locked_layer_count > 0) {
        notes << tr_n("%n of the chosen layers cannot be changed (locked, text, shape or Smart Object) and stay as "
                      "they are.",
                      static_cast<int>(result.locked_layer_count));
    }
    return notes;
}

// Messages about the layer choice or memory explain themselves; other errors get a prefix that
// says they concern the preview.
QString preview_failure_text(const GmicRenderResult& result, const QString& display) {
    const QString text = gmic_failure_text(result, display);
    if (result.no_matching_layers || result.no_editable_layers || result.memory_needed_mb > 0) {
        return text;
    }
    return tr("Filter preview failed: %1").arg(text);
}

// One run from start to finish. The worker fills in duration and result before it queues the
// finish call, and the interface thread reads them after that, so they need no lock. Holding the
// Opening keeps it alive until the run has been handled.
struct Job {
    std::shared_ptr<Opening> opening;
    std::shared_ptr<gmic::RunControl> control;
    GmicFilterChoice choice;
    QString display;
    Stage stage = Stage::full;
    double megapixels = 0;
    double duration_ms = 0;
    GmicRunInput input;
    // Held weakly, so a job does not keep the runner alive by itself.
    std::weak_ptr<StageRunner> runner;
    std::uint64_t generation = 0;
    ResultPtr result;
};

void start_preview(const std::shared_ptr<Opening>& o, const std::shared_ptr<StageRunner>& runner,
                   const GmicPreviewRequest& request);

// Runs on the interface thread, once for each finished run, including cancelled and outdated ones.
// The bookkeeping at the top applies to them all; the document and dialog are changed just for a
// run that is still current.
void finish_preview_stage(const std::shared_ptr<Job>& job) {
    Opening& o = *job->opening;
    Shown& shown = o.shown;
    const int before = shown.pending_runs;
    shown.pending_runs = std::max(0, shown.pending_runs - 1);
    // With two or more runs counted before this one ended, another is still rendering.
    o.state->running = before >= 2;
    // A newer run may have put its own control here, and that one must stay.
    if (shown.run_control == job->control) {
        shown.run_control.reset();
        shown.running_choice.reset();
    }
    if (shown.full_control == job->control) {
        shown.full_control.reset();
        shown.full_choice.reset();
        shown.full_result = {};
    }
    if (o.window && o.canvas) {
        o.canvas->end_preview_render();
    }
    const GmicRenderResult& result = *job->result;
    if (o.window && job->stage == Stage::full && result.ok && job->megapixels > 0) {
        // Milliseconds per megapixel of a full-size run. start_preview uses this to skip the draft
        // for quick filters. Drafts are left out because megapixels holds the unscaled size.
        gmic_library_memory(*o.window).preview_cost[job->choice.filter_id] = job->duration_ms / job->megapixels;
    }
    // A result counts if the preview is open, no newer request waits, and no later start has
    // raised the generation.
    const bool current =
        !o.state->closed && !o.state->pending && o.state->generation == job->generation && o.window;
    std::optional<GmicFilterChoice> dialog_choice;
    if (current && o.dialog) {
        dialog_choice = o.dialog->choice();
    }
    // The user may have changed the settings since the run began. The dialog's own values are then
    // left alone.
    const bool dialog_shows = dialog_choice && same_choice(dialog_choice, job->choice);
    if (job->stage == Stage::full) {
        if (!current) {
        } else if (result.ok) {
            shown.shown_result = job->result;
            shown.shown_choice = job->choice;
            if (o.dialog) {
                o.dialog->set_preview_message({});
                o.dialog->set_result_notes(result_notes(result, job->input, job->display));
                if (dialog_shows) {
                    o.dialog->apply_status(job->choice.filter_id, result.status);
                    o.dialog->release_buttons();
                    // The status and the released buttons can change the dialog's values. Storing
                    // the values as they are now lets same_choice match the next request; with the
                    // old ones the same picture would be rendered again.
                    if (std::optional<GmicFilterChoice> now = o.dialog->choice();
                        now && now->filter_id == job->choice.filter_id) {
                        shown.shown_choice = *now;
                    }
                }
            }
            shown.latest_result = job->result;
            shown.latest_choice = shown.shown_choice;
            if (shown.preview_enabled) {
                show_result(o, result);
            }
        } else if (!result.cancelled) {
            // After a failure the original goes back into the document, so an old preview does not
            // stand for settings that did not produce it. A cancelled run is left out because it
            // says nothing about the settings.
            discard_preview(o);
            if (o.dialog) {
                if (dialog_shows) {
                    o.dialog->release_buttons();
                }
                o.dialog->set_result_notes({});
                o.dialog->set_preview_message(preview_failure_text(result, job->display));
            }
        }
    } else {
        // The full stage continues with the values as the dialog holds them after the draft's
        // status, so that its result matches the dialog.
        GmicFilterChoice choice = job->choice;
        if (current && !result.cancelled && result.ok) {
            if (dialog_shows && o.dialog) {
                o.dialog->apply_status(choice.filter_id, result.status);
                if (std::optional<GmicFilterChoice> now = o.dialog->choice();
                    now && now->filter_id == choice.filter_id) {
                    choice = *now;
                }
            }
            // The document is about to show a draft, so no full-size result may be reported as
            // shown.
            shown.shown_result.reset();
            shown.shown_choice.reset();
            shown.latest_result = job->result;
            shown.latest_choice = choice;
            if (shown.preview_enabled) {
                show_result(o, result);
            }
        }
        // A failed draft is followed by the full stage as well, since the filter may work at the
        // original size; result.ok tells the canvas whether there is a draft to refine. Returning
        // here is enough, because a current run has no waiting request.
        if (current && !result.cancelled) {
            if (const std::shared_ptr<StageRunner> runner = job->runner.lock()) {
                (*runner)(Stage::full, choice, job->generation, result.ok);
                return;
            }
        }
        if (!current || result.cancelled) {
            // A superseded or cancelled draft is followed by nothing.
        }
    }
    // A request held back by on_preview_request starts here, once a place among the two runs is
    // free.
    if (!o.state->closed && o.state->pending && o.state->start && shown.pending_runs <= 1) {
        start_pending_preview(o.state);
    }
}

// Starts one render and returns at once. A filter or session that cannot be found ends it before
// any counter is raised, so each raised count has a job that lowers it again.
void run_preview_stage(const std::shared_ptr<Opening>& o, const std::weak_ptr<StageRunner>& runner, Stage stage,
                       const GmicFilterChoice& choice, std::uint64_t generation, bool refine) {
    const gmic::Filter* filter = o->catalog->find(choice.filter_id);
    if (filter == nullptr) {
        return;
    }
    std::optional<GmicRunInput> input = o->make_run_input(*filter, choice);
    if (!input) {
        return;
    }
    Shown& shown = o->shown;
    ++shown.pending_runs;
    o->state->running = true;
    auto control = std::make_shared<gmic::RunControl>();
    shown.run_control = control;
    shown.running_choice = choice;
    auto job = std::make_shared<Job>();
    job->opening = o;
    job->control = control;
    job->choice = choice;
    job->stage = stage;
    job->generation = generation;
    job->runner = runner;
    // Taken at full size, before a draft sets its scale.
    job->megapixels = gmic_run_input_pixels(*input) / 1'000'000.0;
    if (stage == Stage::draft) {
        input->scale = gmic_draft_scale(*input);
    }
    // The input moves into the job, which the worker reads; the local one must not be used below
    // this line.
    job->input = std::move(*input);
    auto promise = std::make_shared<std::promise<ResultPtr>>();
    // A shared future, so the closing code can keep its own copy after finish_preview_stage has
    // cleared this one.
    if (stage == Stage::full) {
        shown.full_choice = choice;
        shown.full_control = control;
        shown.full_result = promise->get_future().share();
    }
    job->display = gmic_display_text(filter->id, filter->name);
    if (o->canvas) {
        o->canvas->begin_preview_render();
        o->canvas->set_preview_render_refining(stage == Stage::full && refine);
    }
    run_tracked_background_worker([job, promise] {
        const auto start = std::chrono::steady_clock::now();
        auto result = std::make_shared<const GmicRenderResult>(render_gmic_filter(job->input, job->control.get()));
        job->duration_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // The result is in the job before the promise is fulfilled and the finish call queued, so
        // whoever is woken by either finds it complete.
        job->result = result;
        promise->set_value(result);
        // The finish goes through the event loop because it touches the document and widgets.
        // Without an application object nothing is left to update.
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(app, [job] { finish_preview_stage(job); }, Qt::QueuedConnection);
        }
    });
}

// Begins a new generation, which makes runs already on their way outdated, and chooses the first
// stage. A request without a known filter takes the preview down.
void start_preview(const std::shared_ptr<Opening>& o, const std::shared_ptr<StageRunner>& runner,
                   const GmicPreviewRequest& request) {
    const gmic::Filter* filter = request.choice ? o->catalog->find(request.choice->filter_id) : nullptr;
    if (filter != nullptr) {
        const std::uint64_t generation = ++o->state->generation;
        const std::optional<GmicRunInput> input = o->make_run_input(*filter, *request.choice);
        if (!input) {
            return;
        }
        const double scale = gmic_draft_scale(*input);
        bool editable = false;
        for (const GmicLayerSnapshot& s : input->layers) {
            editable = editable || s.editable;
        }
        // A draft pays off when the input is large enough to be scaled down and some layer can be
        // changed.
        Stage stage = scale < 1.0 && editable ? Stage::draft : Stage::full;
        if (stage == Stage::draft && o->window) {
            // Skips the draft when the full run is expected to take less than 400 ms. At 150 ms
            // per megapixel, 2 megapixels make 300 ms and go straight to full; at 250 ms they make
            // 500 ms and get a draft first.
            const auto& costs = gmic_library_memory(*o->window).preview_cost;
            if (const auto cost = costs.find(request.choice->filter_id);
                cost != costs.end() && cost->second * gmic_run_input_pixels(*input) / 1'000'000.0 < 400.0) {
                stage = Stage::full;
            }
        }
        (*runner)(stage, *request.choice, generation, false);
        return;
    }
    // Raising the generation keeps a run that is still finishing from putting its result back into
    // the restored document.
    o->state->pending.reset();
    ++o->state->generation;
    discard_preview(*o);
    if (o->dialog) {
        o->dialog->set_preview_message({});
        o->dialog->set_result_notes({});
    }
}

// Decides what a request from the dialog needs, cheapest answer first: nothing, a stored result, a
// run already on its way, a new run, or a place in the queue.
void on_preview_request(const std::shared_ptr<Opening>& o, const GmicPreviewRequest& request) {
    PreviewState& state = *o->state;
    Shown& shown = o->shown;
    // After closing, start is empty and late requests end here.
    if (state.closed || !state.start) {
        return;
    }
    const auto cancel = [](const std::shared_ptr<gmic::RunControl>& control) { control->cancel.store(true); };
    if (!request.choice) {
        if (shown.run_control) {
            cancel(shown.run_control);
        }
        // Called through a copy, because state.start may be emptied while the call is running.
        auto start = state.start;
        start(request);
        return;
    }
    const GmicFilterChoice& choice = *request.choice;
    shown.preview_enabled = request.preview_enabled;
    if (!shown.preview_enabled) {
        // With the preview off the document shows the original. A run for the same choice may go
        // on, so its result is at hand when the preview returns or the dialog is accepted.
        restore_document(*o);
        if (shown.run_control &&
            (shown.run_control->cancel.load() || !same_choice(shown.running_choice, choice))) {
            cancel(shown.run_control);
        }
        return;
    }
    // The finished full-size result fits, so it is shown without a render. A run for other
    // settings is cancelled, and the higher generation makes its late result outdated.
    if (shown.shown_result && same_choice(shown.shown_choice, choice)) {
        if (shown.run_control &&
            (shown.run_control->cancel.load() || !same_choice(shown.running_choice, choice))) {
            cancel(shown.run_control);
            ++state.generation;
        }
        state.pending.reset();
        show_result(*o, *shown.shown_result);
        return;
    }
    if (shown.run_control) {
        // The right run is already under way and is left to finish. Its draft, if there is one, is
        // shown meanwhile; this matters after the preview was off. A cancelled run does not
        // qualify, even for the same choice.
        if (!shown.run_control->cancel.load() && same_choice(shown.running_choice, choice)) {
            if (shown.latest_result && same_choice(shown.latest_choice, choice)) {
                show_result(*o, *shown.latest_result);
            }
            state.pending.reset();
            return;
        }
        cancel(shown.run_control);
    }
    // Cancelled runs may need time to stop, so at most two are left going. The newest request
    // replaces one already waiting, and finish_preview_stage starts it.
    if (shown.pending_runs >= 2) {
        state.pending = request;
        return;
    }
    state.pending.reset();
    auto start = state.start;
    start(request);
}

// Puts the document and the window back when the command is left by an exception.
struct AbnormalExit {
    std::shared_ptr<Opening> opening;
    // Also serves as the switch: while it holds the layer the destructor acts, and the normal way
    // out resets it.
    std::optional<Layer> copy;
    MainWindow::PreviewDialogEditLock* lock = nullptr;

    ~AbnormalExit() {
        if (!copy) {
            return;
        }
        Opening& o = *opening;
        // Closing comes first, so no further request can start a run while the document is being
        // restored.
        close_async_pixel_preview(o.state);
        if (o.shown.run_control) {
            o.shown.run_control->cancel.store(true);
        }
        // Takes back the preview pixels and layers; the copy below then resets the target layer as
        // a whole, not just its pixels.
        restore_document(o);
        if (Document* document = o.document()) {
            if (Layer* layer = document->find_layer(copy->id())) {
                *layer = *copy;
            }
            if (CanvasWidget* canvas = o.document_canvas()) {
                canvas->document_changed();
            }
        }
        if (lock != nullptr) {
            lock->release();
        }
        if (o.dialog) {
            o.dialog->set_points_callback({});
        }
        if (o.canvas) {
            o.canvas->clear_preview_point_handles();
        }
        if (o.window) {
            gmic_library_memory(*o.window).open = false;
            o.window->update_document_action_state();
        }
    }
};

}  // namespace

// Creates the holder on first use. The reference stays valid as long as the window.
GmicLibraryMemory& gmic_library_memory(MainWindow& window) {
    auto* holder = window.findChild<GmicLibraryMemoryHolder*>(QStringLiteral("gmicLibraryMemory"),
                                                              Qt::FindDirectChildrenOnly);
    if (holder == nullptr) {
        holder = new GmicLibraryMemoryHolder(&window);
        holder->setObjectName(QStringLiteral("gmicLibraryMemory"));
    }
    return holder->memory;
}

// Works on a const window and creates nothing; without a holder the library has not been opened.
bool gmic_library_is_open(const MainWindow& window) {
    const auto* holder = window.findChild<const GmicLibraryMemoryHolder*>(QStringLiteral("gmicLibraryMemory"),
                                                                          Qt::FindDirectChildrenOnly);
    return holder != nullptr && holder->memory.open;
}

// An empty held choice matches nothing. Filter, values and input mode must all agree, since each
// of them is passed into the run.
bool same_choice(const std::optional<GmicFilterChoice>& held, const GmicFilterChoice& choice) {
    return held && held->filter_id == choice.filter_id && held->values == choice.values &&
           held->input_mode == choice.input_mode;
}

// Estimates the work of a run. Combined layers count at canvas size, so 3 layers on 2000 x 1000
// give 6,000,000; otherwise the editable layers count with their own sizes. Calculated in double,
// so large images do not overflow an int.
double gmic_run_input_pixels(const GmicRunInput& input) {
    if (input.combine) {
        return static_cast<double>(input.layers.size()) * input.canvas_width * input.canvas_height;
    }
    double pixels = 0;
    for (const GmicLayerSnapshot& s : input.layers) {
        if (s.editable && s.pixels) {
            pixels += static_cast<double>(s.pixels->width()) * s.pixels->height();
        }
    }
    return pixels;
}

// Answers the factor for both sides of a draft, or 1.0 when none is needed. The environment
// variable replaces the budget if its whole text is a number of at least 1; other text is ignored.
double gmic_draft_scale(const GmicRunInput& input) {
    double budget = 1'000'000.0;
    if (const std::optional<std::string> text = environment_variable("VELMOR_GMIC_DRAFT_PIXELS")) {
        double value = 0;
        const char* end = text->data() + text->size();
        const auto [ptr, error] = std::from_chars(text->data(), end, value);
        if (error == std::errc() && ptr == end && value >= 1.0) {
            budget = value;
        }
    }
    const double pixels = gmic_run_input_pixels(input);
    // Scaling acts on width and height, hence the square root: 4 million pixels with a budget of 1
    // million give 0.5, a quarter of the pixels. Up to 1.5 times the budget the size stays, as a
    // slight reduction would gain little.
    return pixels <= 1.5 * budget ? 1.0 : std::sqrt(budget / pixels);
}

// Blocks until the dialog is closed, while the event loop keeps serving the runs. The order at the
// end matters: stop the preview, restore the document, release the lock, then commit.
void gmic_filter_library_dialog(MainWindow& window) {
    if (!window.has_active_document() || window.active_canvas() == nullptr || !gmic_filters_available()) {
        return;
    }
    const QString title = tr("G'MIC Filter Library");
    const std::optional<std::uint64_t> target = gmic_target_layer(window, title);
    // Tested again after the target has been chosen, because the setup below uses the canvas and
    // document directly.
    if (!target || !window.has_active_document() || window.active_canvas() == nullptr) {
        return;
    }
    const Layer* target_layer = std::as_const(window.document()).find_layer(*target);
    if (target_layer == nullptr) {
        return;
    }
    const GmicLibrary& library = gmic_library();
    auto o = std::make_shared<Opening>();
    o->window = &window;
    o->canvas = window.active_canvas();
    o->catalog = &library.catalog;
    o->session_id = window.session().id;
    o->target_id = *target;
    o->target_bounds = target_layer->bounds();
    o->selection = filter_selection(*window.active_canvas());
    o->snapshots = gmic_layer_snapshots(window.document());

    GmicFilterLibraryDialog dialog(library.catalog, QString::fromStdString(gmic::engine_version()), &window);
    o->dialog = &dialog;
    auto runner = std::make_shared<StageRunner>();
    // The closures refer weakly to the Opening, whose state stores one of them. Strong references
    // would form a ring that keeps the Opening alive.
    std::weak_ptr<StageRunner> weak_runner = runner;
    std::weak_ptr<Opening> weak_opening = o;
    *runner = [weak_opening, weak_runner](Stage stage, const GmicFilterChoice& choice, std::uint64_t generation,
                                          bool refine) {
        if (const std::shared_ptr<Opening> held = weak_opening.lock()) {
            run_preview_stage(held, weak_runner, stage, choice, generation, refine);
        }
    };
    // The start holds the runner strongly; close_async_pixel_preview empties it.
    o->state->start = [weak_opening, runner](const GmicPreviewRequest& request) {
        if (const std::shared_ptr<Opening> held = weak_opening.lock()) {
            start_preview(held, runner, request);
        }
    };
    dialog.set_preview_callback([weak_opening](const GmicPreviewRequest& request) {
        if (const std::shared_ptr<Opening> held = weak_opening.lock()) {
            on_preview_request(held, request);
        }
    });
    dialog.set_points_callback([weak_opening](const std::vector<QPointF>& points) {
        if (const std::shared_ptr<Opening> held = weak_opening.lock()) {
            show_point_handles(held, points);
        }
    });
    auto* timer = new QTimer(&dialog);
    timer->setInterval(150);
    // Progress is polled because the worker just updates a number in its control. Without a run
    // the canvas gets -1, as for unknown progress.
    QObject::connect(timer, &QTimer::timeout, &dialog, [weak_opening] {
        const std::shared_ptr<Opening> held = weak_opening.lock();
        if (held && held->canvas) {
            const float progress = held->shown.run_control ? held->shown.run_control->progress.load() : -1.0f;
            held->canvas->set_preview_render_progress(
                progress < 0.0f ? -1 : static_cast<int>(std::lround(progress)));
        }
    });
    timer->start();

    GmicLibraryMemory& memory = gmic_library_memory(window);
    memory.open = true;
    MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
    // Declared after the dialog and the lock, so it is destroyed before them and can still use
    // both.
    AbnormalExit guard{o, *target_layer, &lock};
    // Comes after the callbacks are connected and the lock is held, so a preview set off by this
    // selection is handled like a later one.
    if (!memory.last_choice.filter_id.empty()) {
        dialog.select_filter(memory.last_choice.filter_id, memory.last_choice.values, memory.last_choice.input_mode);
    }
    const bool accepted = run_non_modal_dialog(dialog) == QDialog::Accepted;

    // Closing.
    const std::optional<GmicFilterChoice> choice = dialog.choice();
    // Disconnected before the handles are cleared, so the dialog cannot put them back.
    dialog.set_points_callback({});
    if (o->canvas) {
        o->canvas->clear_preview_point_handles();
    }
    close_async_pixel_preview(o->state);
    Shown& shown = o->shown;
    ResultPtr held_result;
    std::shared_ptr<gmic::RunControl> awaited;
    std::shared_future<ResultPtr> awaited_result;
    // An accepted choice takes the cheapest source: the finished full-size result, then a
    // full-size run still going for the same settings. With neither, it is rendered anew below.
    if (accepted && choice) {
        if (shown.shown_result && same_choice(shown.shown_choice, *choice)) {
            held_result = shown.shown_result;
        } else if (same_choice(shown.full_choice, *choice) && shown.full_control &&
                   !shown.full_control->cancel.load() && shown.full_result.valid()) {
            awaited = shown.full_control;
            awaited_result = shown.full_result;
        }
    }
    // Other runs are stopped, while the one to be waited for must not be.
    if (shown.run_control && shown.run_control != awaited) {
        shown.run_control->cancel.store(true);
    }
    // Read before discard_preview removes these layers, since their visibility goes with them.
    std::vector<bool> flags;
    if (Document* document = o->document()) {
        for (const std::uint64_t id : shown.preview_layer_ids) {
            const Layer* layer = std::as_const(*document).find_layer(id);
            flags.push_back(layer == nullptr || layer->visible());
        }
    }
    // The document must be back in its original state before the commit takes its undo snapshot.
    // held_result keeps its own reference, so clearing the stored results does not lose it.
    discard_preview(*o);
    // The regular clean-up is done, so the guard is switched off; otherwise it would overwrite the
    // committed layer on leaving.
    guard.copy.reset();
    lock.release();

    const gmic::Filter* filter = choice ? o->catalog->find(choice->filter_id) : nullptr;
    if (accepted && filter != nullptr && o->window) {
        GmicFilterChoice remembered = *choice;
        // A pressed button is a one-time action, so it is released in the values kept for the next
        // opening and for repeating the filter. The render below still uses the choice as
        // accepted.
        gmic::release_button_values(*filter, remembered.values);
        memory.last_choice = remembered;
        const QString display = gmic_display_text(filter->id, filter->name);
        LastFilter record;
        record.kind = LastFilter::Kind::Gmic;
        record.display_name = display;
        record.gmic_filter = remembered.filter_id;
        record.gmic_parameters = remembered.values;
        record.gmic_input_mode = remembered.input_mode;
        store_last_filter(window, std::move(record));
        GmicRenderResult result;
        bool have_result = true;
        if (held_result) {
            // Copied, because the stored result is const and shared while the commit moves the
            // pixels out of what it receives.
            result = *held_result;
        } else if (awaited) {
            // Waits for the preview run with the usual progress dialog. A cancel there goes to
            // that run's control, and the commit then reports it.
            wait_for_gmic_run(&window, o->canvas, display, *awaited,
                              [&awaited_result] {
                                  return awaited_result.wait_for(std::chrono::milliseconds(15)) ==
                                         std::future_status::ready;
                              },
                              {});
            result = *awaited_result.get();
        } else if (const std::optional<GmicRunInput> input = o->make_run_input(*filter, *choice)) {
            result = render_gmic_with_progress(window, display, *input, {});
        } else {
            // The session has been closed, so there is nothing to render or to write to.
            have_result = false;
        }
        if (have_result) {
            carry_layer_visibility(flags, result);
            commit_gmic_render(window, o->session_id, o->target_id, display, result);
        }
    } else {
        window.statusBar()->showMessage(tr("Cancelled %1").arg(title));
    }
    memory.open = false;
    window.update_document_action_state();
    // A run that is still finishing may hold the Opening after this call, and it must not find a
    // dialog there.
    o->dialog = nullptr;
}

}  // namespace velmor::ui
