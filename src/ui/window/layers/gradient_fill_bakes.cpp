/*
 * Renders gradient fill layers on worker threads and puts the results into the document on the GUI
 * thread, in the order they were requested. start_gradient_fill_bake gives the worker its own
 * copies and appends the record to a queue owned by the window; the worker stores its layer in a
 * shared, mutex-guarded result and posts a landing. The landing takes the undo snapshot and
 * inserts or updates the layer, rendering it itself when the worker has no result. Code that needs
 * a settled document lands the whole queue first, waiting for the workers.
 */
#include "ui/window/layers/gradient_fill_bakes.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QStatusBar>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "core/edit/edit_target.h"
#include "core/model/document.h"
#include "core/model/pattern_store.h"
#include "core/vector/gradient_fill_draft.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/session/layer_tree_copies.h"
#include "ui/shell/background_workers.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

// What the worker hands back. `layer` stays empty when the render failed or
// never started; the landing then renders on the GUI thread.
struct GradientFillBakeResult {
    // Guards `finished` and `layer`, which the worker writes and the GUI thread reads. `canvas` is
    // set before the worker starts and read only by the landing.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::optional<Layer> layer;
    QPointer<CanvasWidget> canvas;  // the canvas that shows the pending commit
};

namespace {

constexpr char kQueueName[] = "gradientFillBakeQueue";
// The longest a landing waits for one worker before rendering itself.
constexpr std::chrono::seconds kLandingWaitLimit{60};

// The queues alive in the process (GUI thread): the window's event filter
// asks for its queue at every event, and without one need not search its
// many children.
int live_queues = 0;

// The window's queue, oldest first, chained through `next`.
class BakeQueue final : public QObject {
public:
    // The window is the QObject parent and deletes the queue together with itself.
    explicit BakeQueue(MainWindow& window) : QObject(&window) {
        setObjectName(QLatin1String(kQueueName));
        ++live_queues;
    }
    ~BakeQueue() override { --live_queues; }
    // Not copyable, so that each construction counted in `live_queues` is matched by one
    // destruction.
    BakeQueue(const BakeQueue&) = delete;
    BakeQueue& operator=(const BakeQueue&) = delete;
    // Each record owns the next one, so holding the head keeps the whole chain alive.
    std::shared_ptr<PendingGradientFillBake> head;
};

[[nodiscard]] BakeQueue* find_queue(const MainWindow& window) {
    if (live_queues == 0) {
        return nullptr;
    }
    // The class has no Q_OBJECT macro, so the search cannot tell it from other QObjects by type;
    // the object name is what identifies it.
    return window.findChild<BakeQueue*>(QLatin1String(kQueueName), Qt::FindDirectChildrenOnly);
}

[[nodiscard]] BakeQueue& queue(MainWindow& window) {
    if (BakeQueue* found = find_queue(window)) {
        return *found;
    }
    // Not leaked: the constructor makes it a child of the window, where find_queue finds it from
    // then on.
    return *new BakeQueue(window);
}

[[nodiscard]] bool finished(const PendingGradientFillBake& bake) {
    // A record without a result has no worker to wait for; its landing renders the layer itself.
    if (!bake.result) {
        return true;
    }
    std::lock_guard lock(bake.result->mutex);
    return bake.result->finished;
}

// Only a complete decimal number counts: "250" gives 250, while "250ms" or an empty text gives no
// delay. Values are held to 0 to 600000, so -5 becomes 0.
[[nodiscard]] std::optional<int> test_delay_ms() {
    const char* text = std::getenv("VELMOR_GRADIENT_FILL_BAKE_TEST_DELAY_MS");
    if (text == nullptr || *text == '\0') {
        return std::nullopt;
    }
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0') {
        return std::nullopt;
    }
    return value < 0 ? 0 : static_cast<int>(std::min<long>(value, 600000));
}

// Read again at every turn, so a test can end the wait early.
void wait_for_test_delay() {
    const auto start = std::chrono::steady_clock::now();
    // The start time stays fixed while the limit is read anew: when 5000 is lowered to 100 after
    // 300 ms, the wait ends at the next turn. Removing the variable ends it too.
    while (const std::optional<int> delay = test_delay_ms()) {
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(*delay)) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void post_landing(QObject* application, QPointer<MainWindow> window) {
    if (application == nullptr) {
        return;
    }
    // Called from workers as well as from the GUI thread. The queued call runs in the application
    // object's thread, and the window is tested only there, since it may be gone by the time the
    // call is delivered.
    QMetaObject::invokeMethod(
        application,
        [window] {
            if (window) {
                land_gradient_fill_bakes(*window, false);
            }
        },
        Qt::QueuedConnection);
}

void mark_finished(GradientFillBakeResult& result, std::optional<Layer> layer) {
    {
        // Layer and flag change under one lock, so a reader that sees `finished` also sees the
        // layer that belongs to it.
        std::lock_guard lock(result.mutex);
        result.layer = std::move(layer);
        result.finished = true;
    }
    // Notified after the lock is released, so a woken landing does not run straight into a held
    // mutex.
    result.done.notify_all();
}

// The worker's layer, waiting for it within the limit; else the record's
// layer rendered here.
[[nodiscard]] Layer rendered_layer(const PendingGradientFillBake& bake, const Document& document) {
    if (bake.result) {
        std::unique_lock lock(bake.result->mutex);
        // The lock is given up during the wait. The predicate covers a worker that finished
        // earlier as well as spurious wakeups.
        bake.result->done.wait_for(lock, kLandingWaitLimit, [&] { return bake.result->finished; });
        // Tested again because the wait also ends at the time limit. The layer is copied out while
        // the lock is still held.
        if (bake.result->finished && bake.result->layer.has_value()) {
            return *bake.result->layer;
        }
    }
    // A copy, since the record is const; start_gradient_fill_bake emptied its pixels, so it has to
    // be rendered in full.
    Layer layer = bake.layer;
    update_vector_shape_raster(layer, canvas_rect(document), &document.metadata().pattern_store);
    return layer;
}

// The same condition under which handle_gradient_fill_drawn redraws a layer; a null layer answers
// false.
[[nodiscard]] bool single_gradient_fill_layer(const Layer* layer) {
    if (layer == nullptr || !layer_is_vector_shape(*layer)) {
        return false;
    }
    const VectorShapeContent& content = *layer->vector_shape();
    return content.parts.empty() && content.fill.kind == VectorFillKind::gradient;
}

// The undo step is taken at this point, so it follows whatever was done while the worker ran. The
// rendered copy carries the id in `bake.layer_id`, which is why it can be made active by that id.
void land_new_layer(MainWindow& window, CanvasWidget& canvas, const PendingGradientFillBake& bake, Layer rendered,
                    bool last) {
    window.push_undo_snapshot(bake.undo_label);
    Document& document = window.document();
    insert_layer_after_anchor(document, std::move(rendered), bake.anchor);
    document.set_active_layer(bake.layer_id);
    window.refresh_layer_list(false, {});
    window.refresh_layer_controls();
    canvas.document_changed();
    // With more bakes waiting the canvas stays in its pending state; the last landing ends it.
    if (last) {
        canvas.finish_gradient_fill_pending_commit(true);
    }
    window.statusBar()->showMessage(bake.status_message);
}

void land_edit(MainWindow& window, CanvasWidget& canvas, const PendingGradientFillBake& bake, const Layer& rendered,
               PendingGradientFillBake* following) {
    const bool last = following == nullptr;
    Layer* layer = window.document().find_layer(bake.layer_id);
    // The layer was deleted or given another kind of content while the worker ran. The edit is
    // dropped without an undo step, and the canvas stops showing it if nothing follows.
    if (!single_gradient_fill_layer(layer)) {
        if (last) {
            canvas.finish_gradient_fill_pending_commit(false);
        }
        return;
    }
    // True only when neither revision has moved since the bake was set up; otherwise the worker
    // rendered from an outdated state.
    const bool current = layer->render_revision() == bake.render_revision &&
                         layer->content_revision() == bake.content_revision && rendered.vector_shape() != nullptr;
    window.push_undo_snapshot(bake.undo_label);
    // Looked up again because the snapshot may have replaced the layer objects.
    layer = window.document().find_layer(bake.layer_id);
    if (layer == nullptr) {
        return;
    }
    // Only shape, pixels and bounds are taken over from the rendered copy, so the layer's other
    // properties keep their present values.
    if (current) {
        layer->set_vector_shape(*rendered.vector_shape());
        layer->set_pixels(rendered.pixels());
        layer->set_bounds(rendered.bounds());
        layer->metadata()["velmor.vector.raster_status"] = "velmor_raster";
    } else {
        // The layer changed in the meantime, so only the gradient is put into its present content,
        // which is then rendered here. Using the worker's layer would undo the other change.
        apply_gradient_fill_handle_gradient(window, bake.layer_id, bake.gradient, std::nullopt,
                                            GradientHandleTarget::Fill);
        layer = window.document().find_layer(bake.layer_id);
    }
    mark_layer_vector_block_dirty(*layer);
    // The next render of this layer began from the state this one replaces.
    if (current && following != nullptr && !following->creates_layer && following->layer_id == bake.layer_id) {
        // Two quick drags may both have recorded revision 7. When the first landing raises it to
        // 8, the second record is set to 8 as well; otherwise it would look outdated and be
        // rendered again on the GUI thread.
        following->render_revision = layer->render_revision();
        following->content_revision = layer->content_revision();
    }
    canvas.document_changed();
    if (last) {
        canvas.finish_gradient_fill_pending_commit(true);
    }
    window.refresh_layer_list(false, {});
    window.refresh_layer_controls();
    if (!bake.status_message.isEmpty()) {
        window.statusBar()->showMessage(bake.status_message);
    }
}

void land_gradient_fill_bake(MainWindow& window, const PendingGradientFillBake& bake,
                             PendingGradientFillBake* following) {
    CanvasWidget* canvas = window.active_canvas();
    // A bake belongs to the session it was started in. If another one is active now, its result
    // must not go into that document, not even when a layer there has the same id.
    if (canvas == nullptr || !window.has_active_document() || window.session().id != bake.session_id) {
        // Dropped: the canvas it left behind stops showing the pending gradient.
        CanvasWidget* left = bake.result ? bake.result->canvas.data() : nullptr;
        // When the next record shows on the same canvas, ending the pending state is left to that
        // one.
        const bool more = following != nullptr && following->result && following->result->canvas == left;
        if (left != nullptr && left != canvas && !more) {
            left->finish_gradient_fill_pending_commit(false);
        }
        return;
    }
    Layer rendered = rendered_layer(bake, window.document());
    if (bake.creates_layer) {
        land_new_layer(window, *canvas, bake, std::move(rendered), following == nullptr);
    } else {
        land_edit(window, *canvas, bake, rendered, following);
    }
}

}  // namespace

// The value "0" in the environment variable keeps everything in the foreground. Otherwise an
// active document of 8 bits per channel is required, and gradient_fill_draft_supported decides
// about the layer and canvas size.
bool gradient_fill_bake_runs_in_background(const MainWindow& window, const Layer& layer) {
    if (const char* value = std::getenv("VELMOR_GRADIENT_FILL_BACKGROUND_BAKE");
        value != nullptr && std::string_view(value) == "0") {
        return false;
    }
    if (window.active_canvas() == nullptr || !window.has_active_document()) {
        return false;
    }
    const Document& document = window.document();
    if (document.format().depth != BitDepth::u8) {
        return false;
    }
    return gradient_fill_draft_supported(layer, canvas_rect(document));
}

void start_gradient_fill_bake(MainWindow& window, std::shared_ptr<PendingGradientFillBake> bake) {
    const Document& document = window.document();
    // Compared at landing with the session active then.
    bake->session_id = window.session().id;
    // The render produces new pixels anyway, so the old ones are not copied to the worker or kept
    // in the queue.
    bake->layer.set_pixels(PixelBuffer(0, 0, PixelFormat::rgb8()));
    auto result = std::make_shared<GradientFillBakeResult>();
    result->canvas = window.active_canvas();
    bake->result = result;
    QPointer<MainWindow> guarded(&window);
    QObject* application = QCoreApplication::instance();
    try {
        // Layer, canvas rectangle and pattern store are copied before the worker starts, so it
        // never reads the document, which the GUI thread may go on editing.
        run_tracked_background_worker([layer = bake->layer, rect = canvas_rect(document),
                                       store = std::make_shared<const PatternStore>(document.metadata().pattern_store),
                                       result, guarded, application]() mutable {
            std::optional<Layer> rendered;
            // A failed render must still reach mark_finished, or a landing would wait for it until
            // the time limit; the exception therefore ends here and the result stays empty.
            try {
                wait_for_test_delay();
                update_vector_shape_raster(layer, rect, store.get());
                rendered = std::move(layer);
            } catch (...) {
                // The landing renders it on the GUI thread.
            }
            // Finished must be set before the landing is posted: a landing that finds the head
            // unfinished returns without doing anything.
            mark_finished(*result, std::move(rendered));
            post_landing(application, guarded);
        });
    } catch (const std::system_error&) {
        // No thread could be started. The bake is marked finished without a layer and goes through
        // the queue like the others, which keeps the order. The posted call runs from the event
        // loop, after the record has been appended below.
        mark_finished(*result, std::nullopt);
        post_landing(application, guarded);
    }
    BakeQueue& held = queue(window);
    if (!held.head) {
        held.head = std::move(bake);
        return;
    }
    // New records go to the end, because edits must land in the order they were made.
    PendingGradientFillBake* last = held.head.get();
    while (last->next) {
        last = last->next.get();
    }
    last->next = std::move(bake);
}

// Gives the last record only when the whole queue consists of edits of this one layer, so that a
// new edit can build on its content. Null tells the caller to land the queue first.
std::shared_ptr<PendingGradientFillBake> gradient_fill_bake_queue_tail(const MainWindow& window,
                                                                       std::uint64_t layer_id) {
    const BakeQueue* held = find_queue(window);
    if (held == nullptr || !held->head || window.active_canvas() == nullptr || !window.has_active_document() ||
        held->head->session_id != window.session().id) {
        return nullptr;
    }
    const Layer* layer = window.document().find_layer(layer_id);
    // The head must still match the layer in the document. If the layer was changed since, the
    // queued contents no longer build on it.
    if (layer == nullptr || layer->render_revision() != held->head->render_revision ||
        layer->content_revision() != held->head->content_revision) {
        return nullptr;
    }
    std::shared_ptr<PendingGradientFillBake> tail = held->head;
    for (std::shared_ptr<PendingGradientFillBake> entry = held->head; entry; entry = entry->next) {
        if (entry->creates_layer || entry->layer_id != layer_id) {
            return nullptr;
        }
        tail = entry;
    }
    return tail;
}

// With `wait` the queue is emptied, blocking on unfinished workers; without it at most one
// finished bake lands.
void land_gradient_fill_bakes(MainWindow& window, bool wait) {
    BakeQueue* held = find_queue(window);
    if (held == nullptr) {
        return;
    }
    while (held->head) {
        // Only the head is considered: a later bake that finished sooner waits its turn, so an
        // older gradient cannot land over a newer one.
        if (!wait && !finished(*held->head)) {
            return;
        }
        // Detached while it lands: a landing that lands the queue again finds it empty.
        std::shared_ptr<PendingGradientFillBake> entry = std::move(held->head);
        held->head.reset();
        std::shared_ptr<PendingGradientFillBake> rest = std::move(entry->next);
        entry->next.reset();
        land_gradient_fill_bake(window, *entry, rest.get());
        if (rest) {
            // Bakes queued during the landing go behind the older rest: with B and C left and D
            // added meanwhile, the queue becomes B, C, D.
            std::shared_ptr<PendingGradientFillBake> appended = std::move(held->head);
            held->head = rest;
            if (appended) {
                PendingGradientFillBake* last = rest.get();
                while (last->next) {
                    last = last->next.get();
                }
                last->next = std::move(appended);
            }
        }
        if (!wait) {
            // One landing per turn, so that a burst does not hold up input.
            if (held->head && finished(*held->head)) {
                // The next bake's own posted landing may already have run while it was not yet at
                // the head, so a new one is posted for it.
                post_landing(QCoreApplication::instance(), QPointer<MainWindow>(&window));
            }
            return;
        }
    }
}

void finish_pending_gradient_fill_bake(MainWindow& window) { land_gradient_fill_bakes(window, true); }

// Also true for bakes that are rendered but not yet landed, since their result is not in the
// document.
bool gradient_fill_bake_pending(const MainWindow& window) {
    const BakeQueue* held = find_queue(window);
    return held != nullptr && held->head != nullptr;
}

void apply_gradient_fill_handle_gradient(MainWindow& window, std::uint64_t layer_id, const LayerStyleGradient& gradient,
                                         const std::optional<Rect>& draft, GradientHandleTarget target) {
    Document& document = window.document();
    Layer* layer = document.find_layer(layer_id);
    if (layer == nullptr || layer->vector_shape() == nullptr) {
        return;
    }
    VectorShapeContent content = *layer->vector_shape();
    std::optional<Rect> box = draft;
    // A stroke gradient ignores the draft rectangle and is always rendered in full.
    if (target == GradientHandleTarget::Stroke) {
        content.stroke.paint.gradient = gradient;
        box.reset();
    } else {
        content.fill.gradient = gradient;
    }
    layer->set_vector_shape(std::move(content));
    const Rect rect = canvas_rect(document);
    // The quick draft is tried only with a rectangle and 8 bits per channel. When it is not
    // possible or answers false, the full render takes over, so the layer's raster is brought up
    // to date either way.
    if (!box.has_value() || document.format().depth != BitDepth::u8 ||
        !update_gradient_fill_draft_raster(*layer, rect, *box)) {
        update_vector_shape_raster(*layer, rect, &document.metadata().pattern_store);
    }
    mark_layer_vector_block_dirty(*layer);
}

}  // namespace velmor::ui
