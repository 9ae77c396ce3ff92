/*
 * Turns gradient edit events into canvas previews, document writes or commits. The running edit is
 * held in one QObject child of the window, so that successive calls recognise it by session, layer
 * and serial. Each call goes through the dispatcher near the end, which answers reverts at once,
 * settles queued renders, checks that the layer qualifies and is unlocked, then hands over to the
 * live or the commit path. The colour dialog feeds the same dispatcher with serials of its own.
 * Landing renders can change the document, so layers are found by id again afterwards rather than
 * kept by pointer.
 */
#include "ui/window/layers/gradient_fill_handle_edits.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "core/edit/edit_target.h"
#include "core/model/document.h"
#include "core/vector/gradient_fill_draft.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/session/document_session.h"
#include "ui/window/layers/gradient_fill_bakes.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_appearance_edit.h"

namespace velmor::ui {

namespace {

constexpr char kStateName[] = "gradientFillHandleEdits";

// Free functions have no tr(), so the context is spelled out and the strings are looked up among
// MainWindow's translations.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

// The window is the QObject parent and deletes this object with itself. The object name set here
// is what find_state searches for, so the two must use the same constant.
class HandleEdits final : public QObject {
public:
    explicit HandleEdits(MainWindow& window) : QObject(&window) { setObjectName(QLatin1String(kStateName)); }
    std::optional<GradientFillHandlePreview> preview;
    // Counts colour dialog runs in this window; the counter is incremented before use, so the
    // first run gets 1.
    std::uint64_t stop_color_serial = 0;
};

[[nodiscard]] HandleEdits* find_state(const MainWindow& window) {
    return window.findChild<HandleEdits*>(QLatin1String(kStateName), Qt::FindDirectChildrenOnly);
}

// Creates the state on first use. The bare new is owned by the window through the parent link, and
// the next call finds it by name.
[[nodiscard]] HandleEdits& state(MainWindow& window) {
    if (HandleEdits* found = find_state(window)) {
        return *found;
    }
    return *new HandleEdits(window);
}

// The result points into the layer's own content, so it must not be used once the layer has been
// replaced or removed.
[[nodiscard]] const VectorFill* targeted_paint(const Layer& layer, GradientHandleTarget target) {
    const VectorShapeContent* content = layer.vector_shape();
    if (content == nullptr) {
        return nullptr;
    }
    return target == GradientHandleTarget::Stroke ? &content->stroke.paint : &content->fill;
}

// Accepts a layer whose vector shape has no separate parts and whose targeted paint is a gradient.
// The shape test stands before the dereference of vector_shape() and has to stay there.
[[nodiscard]] bool qualifies_for_handles(const Layer* layer, GradientHandleTarget target) {
    if (layer == nullptr || !layer_is_vector_shape(*layer) || !layer->vector_shape()->parts.empty()) {
        return false;
    }
    const VectorFill* paint = targeted_paint(*layer, target);
    return paint != nullptr && paint->kind == VectorFillKind::gradient;
}

// The whole text must be a number: "2" gives 2, while "2x" leaves characters over and gives 0, the
// same as an unset variable.
[[nodiscard]] int trace_level() {
    const char* text = std::getenv("VELMOR_GRADIENT_HANDLE_TRACE");
    if (text == nullptr) {
        return 0;
    }
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end == text || *end != '\0' ? 0 : static_cast<int>(value);
}

[[nodiscard]] double elapsed_ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

// Waits for the queued renders and may alter the document, so a layer pointer fetched earlier
// should be looked up again after this.
void land_all(MainWindow& window) { land_gradient_fill_bakes(window, true); }

// Puts the run's layer back when the run wrote into the document and
// forgets the run; true when something was put back.
bool restore_run(MainWindow& window, HandleEdits& held, bool same, bool view_only) {
    if (!same) {
        return false;
    }
    // The run is moved out and the optional reset before the canvas is told anything, so the saved
    // layer stays available here while the shared state already says that no run is active. Moving
    // alone would leave the optional engaged.
    const GradientFillHandlePreview run = std::move(*held.preview);
    held.preview.reset();
    // The layer may have been deleted during the run; then there is nothing to put back and the
    // result is false.
    Layer* layer = window.document().find_layer(run.layer_id);
    bool restored = false;
    if (run.applied && layer != nullptr) {
        *layer = run.layer_before;
        restored = true;
    }
    CanvasWidget& canvas = *window.active_canvas();
    if (restored) {
        canvas.document_changed();
    } else if (view_only) {
        canvas.clear_gradient_fill_view_preview();
    }
    return restored;
}

[[nodiscard]] QString undo_label_or_default(const QString& label) {
    return label.isEmpty() ? translated("Edit Gradient Fill") : label;
}

// Commits one edit, with or without live steps before it. The run is undone first, so the undo
// snapshot holds the layer as it was before the drag and not its last draft.
void commit_edit(MainWindow& window, HandleEdits& held, std::uint64_t layer_id, const LayerStyleGradient& gradient,
                 const QString& label, GradientHandleTarget target, bool same, bool view_only,
                 const std::shared_ptr<PendingGradientFillBake>& tail) {
    // Must be read before restore_run, which discards the preview. It keeps the rectangle that the
    // live steps were drawn with.
    const std::optional<Rect> kept = view_only ? std::optional(held.preview->alignment_rect) : std::nullopt;
    (void)restore_run(window, held, same, view_only);
    CanvasWidget& canvas = *window.active_canvas();
    Layer* layer = window.document().find_layer(layer_id);
    if (layer == nullptr) {
        return;
    }
    const Rect whole = canvas_rect(window.document());
    // A run that already wrote into the document is rendered synchronously, as is a stroke.
    // begin_gradient_fill_pending_commit comes last because it changes the canvas's state and must
    // not run for a layer that the earlier tests turn down.
    if (target == GradientHandleTarget::Fill && (!same || view_only) && layer->vector_shape() != nullptr &&
        gradient_fill_bake_runs_in_background(window, *layer) &&
        canvas.begin_gradient_fill_pending_commit(layer_id, gradient,
                                                  kept.value_or(gradient_fill_alignment_bounds(*layer, whole)))) {
        auto bake = std::make_shared<PendingGradientFillBake>();
        bake->layer_id = layer_id;
        bake->gradient = gradient;
        // Both revisions come from the document's layer, even when the render's copy is taken from
        // the queue, since a later change to the document's layer is what makes the render stale.
        bake->render_revision = layer->render_revision();
        bake->content_revision = layer->content_revision();
        bake->undo_label = undo_label_or_default(label);
        // With earlier edits of this layer still queued, the newest one's copy is the starting
        // point; otherwise the document's layer is. Only the fill gradient is then replaced.
        bake->layer = tail && tail->layer.vector_shape() != nullptr ? tail->layer : *layer;
        VectorShapeContent content = *bake->layer.vector_shape();
        content.fill.gradient = gradient;
        bake->layer.set_vector_shape(std::move(content));
        start_gradient_fill_bake(window, std::move(bake));
        return;
    }
    // Earlier renders land before the snapshot is pushed, so their undo steps stay below this one.
    // The layer pointer above is not used past this point.
    land_all(window);
    window.push_undo_snapshot(undo_label_or_default(label));
    apply_gradient_fill_handle_gradient(window, layer_id, gradient, std::nullopt, target);
    if (kept.has_value()) {
        canvas.hold_gradient_fill_view_preview(layer_id, gradient, *kept);
    }
    canvas.document_changed();
    window.refresh_layer_list(false, {});
    window.refresh_layer_controls();
}

// One live step. It tries the view-only preview first and falls back to writing into the document;
// after the first write the run stays on the document path until it ends.
void live_edit(MainWindow& window, HandleEdits& held, std::uint64_t layer_id, const LayerStyleGradient& gradient,
               std::uint64_t serial, GradientHandleTarget target, bool same) {
    CanvasWidget& canvas = *window.active_canvas();
    if (!same) {
        // The dereference relies on the dispatcher having just found this layer and checked it.
        const Layer& layer = *window.document().find_layer(layer_id);
        GradientFillHandlePreview run;
        run.session_id = window.session().id;
        run.layer_id = layer_id;
        run.edit_serial = serial;
        run.layer_before = layer;
        if (target == GradientHandleTarget::Fill) {
            run.alignment_rect = gradient_fill_alignment_bounds(layer, canvas_rect(window.document()));
        }
        held.preview = std::move(run);
    }
    QElapsedTimer timer;
    timer.start();
    const bool tracing = trace_level() != 0;
    if (target == GradientHandleTarget::Fill && !held.preview->applied &&
        canvas.show_gradient_fill_view_preview(layer_id, gradient, held.preview->alignment_rect)) {
        if (tracing) {
            std::fprintf(stderr, "[gradient handles] view preview %.1f ms, %llu px\n", elapsed_ms(timer),
                         static_cast<unsigned long long>(canvas.render_cache_diagnostics().gradient_view_pixels));
        }
        return;
    }
    // Queued renders have to be in the document before the run writes to it, or they would land on
    // top of a draft.
    if (gradient_fill_bake_pending(window)) {
        land_all(window);
    }
    const Layer* layer = window.document().find_layer(layer_id);
    if (layer == nullptr) {
        held.preview.reset();
        return;
    }
    // Checked again because landing may have ended the run.
    if (!held.preview) {
        return;
    }
    // Taken again just before the first write, since the layer may have changed after the run
    // began, for instance through the renders landed above. Later steps must not take it again, or
    // a revert would bring back an intermediate gradient.
    if (!held.preview->applied) {
        held.preview->layer_before = *layer;
    }
    held.preview->applied = true;
    const std::optional<Rect> draft =
        target == GradientHandleTarget::Fill ? std::optional(held.preview->alignment_rect) : std::nullopt;
    apply_gradient_fill_handle_gradient(window, layer_id, gradient, draft, target);
    // Counted from the start of the step, so the figure includes the declined preview and any wait
    // for queued renders.
    const double bake_ms = elapsed_ms(timer);
    canvas.document_changed_async_preview();
    if (tracing) {
        std::fprintf(stderr, "[gradient handles] bake %.1f ms, invalidate %.1f ms\n", bake_ms,
                     elapsed_ms(timer) - bake_ms);
    }
}

}  // namespace

// Returns a reference to the live state, which later edits change. A window that has had no edit
// yet gets a shared empty value, and no state is created for it.
const std::optional<GradientFillHandlePreview>& gradient_handle_preview(const MainWindow& window) {
    static const std::optional<GradientFillHandlePreview> none;
    const HandleEdits* held = find_state(window);
    return held != nullptr ? held->preview : none;
}

void handle_gradient_fill_handle_edit(MainWindow& window, std::uint64_t layer_id, const LayerStyleGradient& gradient,
                                      GradientFillEditPhase phase, std::uint64_t serial, const QString& label,
                                      GradientHandleTarget target) {
    HandleEdits& held = state(window);
    if (window.active_canvas() == nullptr || !window.has_active_document()) {
        held.preview.reset();
        return;
    }
    // A commit that had no live step has no matching run, so same is false and commit_edit works
    // from the document's layer alone.
    const bool same = held.preview && held.preview->session_id == window.session().id &&
                      held.preview->layer_id == layer_id && held.preview->edit_serial == serial;
    const bool view_only = same && !held.preview->applied;
    // Handled ahead of the layer and lock checks, so a run can be withdrawn even after the layer
    // was locked. The controls are refreshed only if the document itself was put back.
    if (phase == GradientFillEditPhase::Revert) {
        if (same && restore_run(window, held, same, view_only)) {
            window.refresh_layer_controls();
        }
        return;
    }
    std::shared_ptr<PendingGradientFillBake> tail;
    // A fill commit can follow on from queued renders of the same layer without waiting. A stroke
    // commit, or a queue that yields no tail, lands everything first. Live steps leave the queue
    // alone here.
    if (phase == GradientFillEditPhase::Commit && gradient_fill_bake_pending(window)) {
        if (target == GradientHandleTarget::Fill) {
            tail = gradient_fill_bake_queue_tail(window, layer_id);
        }
        if (!tail) {
            land_all(window);
        }
    }
    // Done once as a run starts, and before the layer lookup because it may change the document.
    if (!same) {
        finish_pending_shape_appearance_edit_alone(window);
    }
    const Layer* layer = window.document().find_layer(layer_id);
    if (!qualifies_for_handles(layer, target)) {
        if (!same) {
            held.preview.reset();
        }
        return;
    }
    const bool locked = window.preview_dialog_edit_locked();
    // A lock that appears in mid-run takes the run back. The message is kept for the commit, so a
    // drag does not repeat it at each step; the dialog lock's message takes precedence.
    if (locked || !vector_lock_reason(*layer).empty() || window.layer_id_locks_image_pixels(layer_id)) {
        (void)restore_run(window, held, same, view_only);
        if (phase == GradientFillEditPhase::Commit) {
            if (locked) {
                (void)window.show_preview_dialog_edit_lock_message();
            } else {
                window.show_status_error(translated("Unlock the Gradient Fill layer to change its gradient"));
            }
        }
        return;
    }
    if (phase == GradientFillEditPhase::Commit) {
        commit_edit(window, held, layer_id, gradient, label, target, same, view_only, tail);
    } else {
        live_edit(window, held, layer_id, gradient, serial, target, same);
    }
}

void handle_gradient_fill_stop_color_requested(MainWindow& window, std::uint64_t layer_id, int index,
                                               GradientHandleTarget target) {
    if (window.active_canvas() == nullptr || !window.has_active_document() || index < 0) {
        return;
    }
    // Lands queued renders first, so the gradient read below already includes them. The copy taken
    // from it serves the whole dialog, during which the layer may be rewritten.
    land_all(window);
    const Layer* layer = window.document().find_layer(layer_id);
    const VectorFill* paint = layer != nullptr ? targeted_paint(*layer, target) : nullptr;
    if (paint == nullptr || paint->kind != VectorFillKind::gradient ||
        paint->gradient.definition.color_stops.size() <= static_cast<std::size_t>(index)) {
        return;
    }
    const LayerStyleGradient unchanged = paint->gradient;
    HandleEdits& held = state(window);
    // Setting the top bit keeps dialog serials at 2^63 and above, apart from any smaller serial:
    // the first run is 9223372036854775809.
    const std::uint64_t serial = ++held.stop_color_serial | (std::uint64_t{1} << 63);
    const std::int64_t session = window.session().id;
    // The document may be closed or switched while the dialog is open. The session id is captured
    // by value and compared before each step.
    const auto still_here = [&window, session] {
        return window.active_canvas() != nullptr && window.has_active_document() && window.session().id == session;
    };
    // Starts from the untouched gradient each time, so live colours do not build on one another.
    // Red, green and blue are replaced; the dialog colour's alpha is not used.
    const auto recoloured = [&unchanged, index](const QColor& color) {
        LayerStyleGradient gradient = unchanged;
        gradient.definition.color_stops[static_cast<std::size_t>(index)].color = {
            static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
            static_cast<std::uint8_t>(color.blue())};
        return gradient;
    };
    const RgbColor start = unchanged.definition.color_stops[static_cast<std::size_t>(index)].color;
    const std::optional<QColor> chosen = request_velmor_color(
        &window, QColor(start.r, start.g, start.b), translated("Gradient Stop Color"), [&](const QColor& color) {
            if (color.isValid() && still_here()) {
                handle_gradient_fill_handle_edit(window, layer_id, recoloured(color), GradientFillEditPhase::Live,
                                                 serial, QString(), target);
            }
        });
    // Neither the commit nor the revert may reach a different document.
    if (!still_here()) {
        return;
    }
    // Cancelling, or accepting the colour the stop already had, goes to the revert: the live steps
    // are withdrawn and no undo step is made.
    if (chosen.has_value() && chosen->isValid() && recoloured(*chosen) != unchanged) {
        handle_gradient_fill_handle_edit(window, layer_id, recoloured(*chosen), GradientFillEditPhase::Commit, serial,
                                         translated("Change Color Stop"), target);
    } else {
        handle_gradient_fill_handle_edit(window, layer_id, unchanged, GradientFillEditPhase::Revert, serial, QString(),
                                         target);
    }
}

}  // namespace velmor::ui
