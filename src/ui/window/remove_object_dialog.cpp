/*
 * Fills the selected area of a pixel layer and previews the result in the layer itself while a
 * dialog is open. Each change of tone, feather or variation starts a fill on a background thread,
 * and a timer on the GUI thread polls for the result, commits it and keeps a copy of the filled
 * layer. The layer goes back to its opening state before the next fill is prepared, so fills do
 * not build on each other. Closing the dialog restores the layer too; OK then takes an undo
 * snapshot and puts the kept copy in as one step.
 */
#include "ui/window/remove_object_dialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/selection/selection_region.h"
#include "ui/session/document_session.h"
#include "ui/session/layer_tree_copies.h"
#include "ui/shell/background_workers.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

const QString kRemoveObjectToneMatchKey = QStringLiteral("tools/removeObjectToneMatch");
const QString kRemoveObjectFeatherKey = QStringLiteral("tools/removeObjectFeather");
// Every change restarts this wait, so spin box steps less than 250 ms apart lead to one fill,
// after the last of them.
constexpr int kDebounceMs = 250;
constexpr int kPollMs = 50;
// How long each check made by reap(true) blocks on a worker's future before it answers.
constexpr int kReapWaitMs = 16;

// The free functions and plain classes here have no tr of their own, so the texts are looked up in
// the main window's translation context.
[[nodiscard]] QString window_text(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

// What the window keeps between runs, so that a run on the same selection
// continues after the last committed variation.
class RemoveObjectRunMemory : public QObject {
public:
    // The class has no Q_OBJECT, so findChild in run_memory can tell it from the window's other
    // direct children by this name alone. The name must stay unique among them.
    explicit RemoveObjectRunMemory(QObject* parent) : QObject(parent) {
        setObjectName(QStringLiteral("removeObjectRunMemory"));
    }
    // The hash and the variation mean something only while valid is true.
    std::uint64_t selection_hash = 0;
    int variation = -1;
    bool valid = false;
};

RemoveObjectRunMemory& run_memory(MainWindow& window) {
    auto* memory =
        window.findChild<RemoveObjectRunMemory*>(QStringLiteral("removeObjectRunMemory"), Qt::FindDirectChildrenOnly);
    // The new object gets the window as its parent, which deletes it. The memory is therefore
    // separate for each window and lasts as long as the window does.
    return memory != nullptr ? *memory : *new RemoveObjectRunMemory(&window);
}

// Shared by the dialog and the computing thread; either may outlive the other.
struct RemoveObjectWorker {
    // Filled on the GUI thread before the worker starts. The worker reads it without a lock, so it
    // must not change while the computation runs.
    CanvasWidget::RemoveObjectJob job;
    // Written by the GUI thread and read by the worker; progress goes the other way. Both are
    // atomic because no lock guards them.
    std::atomic<bool> cancel{false};
    std::atomic<int> progress{0};
    std::future<CanvasWidget::RemoveObjectComputed> result;
    int variation = 0;
};

// The valid() test must come first, since waiting on a future without a shared state is undefined.
// A wait of 0 ms only asks and does not block.
[[nodiscard]] bool ready(const RemoveObjectWorker& worker, int wait_ms) {
    return worker.result.valid() &&
           worker.result.wait_for(std::chrono::milliseconds(wait_ms)) == std::future_status::ready;
}

// At most one worker is current. A superseded one moves to retired_ and stays there until its
// future is ready, so the GUI need not wait for it when a new fill starts. The layer is kept by id
// and looked up at each use, never held as a pointer.
class RemoveObjectRun {
public:
    // Dereferences the canvas's document and the layer without a test, so the caller must have
    // checked both. layer_before_ is copied here, before any fill touches the layer.
    RemoveObjectRun(MainWindow& window, CanvasWidget& canvas, std::uint64_t layer_id, std::uint64_t hash,
                    int start_variation)
        : window_(window),
          canvas_(&canvas),
          document_(canvas.document()),
          layer_id_(layer_id),
          layer_before_(*canvas.document()->find_layer(layer_id)),
          hash_(hash),
          requested_variation_(start_variation) {}
    RemoveObjectRun(const RemoveObjectRun&) = delete;
    RemoveObjectRun& operator=(const RemoveObjectRun&) = delete;
    // A run left by an exception still stops its workers and puts the layer back.
    ~RemoveObjectRun() {
        // closed_ is set once stop_and_restore has run. Without this test the destructor would
        // restore the old layer over a fill that OK had just put in.
        if (!closed_) {
            stop_and_restore();
        }
    }

    void run();

private:
    void build();
    void update_buttons();
    void start(int variation);
    void poll();
    void reap(bool wait);
    void restore_before();
    void duplicate_to_new_layer();
    void stop_and_restore();
    // Null when the canvas is gone, shows another document or no longer has the layer. The canvas
    // tests come first because document_ is a raw pointer and may only be followed while the
    // canvas still holds that document.
    [[nodiscard]] Layer* live_layer() const {
        return canvas_ != nullptr && canvas_->document() == document_ ? document_->find_layer(layer_id_) : nullptr;
    }

    MainWindow& window_;
    QPointer<CanvasWidget> canvas_;
    Document* document_;
    std::uint64_t layer_id_;
    Layer layer_before_;
    std::uint64_t hash_;
    // The variation last asked for, which may run ahead of the committed one. Reroll counts from
    // here, so two quick clicks from variation 0 ask for 1 and then 2 even if neither fill has
    // finished.
    int requested_variation_;
    std::shared_ptr<RemoveObjectWorker> current_;
    std::vector<std::shared_ptr<RemoveObjectWorker>> retired_;
    // A copy of the layer with the last successful fill in it; empty until the first one. OK and
    // Duplicate both take their pixels from this copy, not from the live layer.
    std::optional<Layer> committed_layer_;
    CanvasWidget::RemoveObjectJob committed_job_;
    int committed_variation_ = 0;
    int committed_tone_match_ = 0;
    int committed_feather_ = 0;
    CanvasWidget::RemoveObjectResult committed_result_;
    bool closed_ = false;
    // The commit may pump events (the processing overlay): timers firing
    // meanwhile must not take the layer away under it.
    bool committing_ = false;
    // A start asked for during a commit waits here until poll picks it up. It holds one value, so
    // a later request replaces an earlier one.
    std::optional<int> pending_start_;

    // Owns the widgets that the raw pointers below refer to, and is the context object of the
    // connections made in build.
    QDialog dialog_{&window_};
    QTimer debounce_;
    QTimer poll_;
    QSpinBox* tone_spin_ = nullptr;
    QSpinBox* feather_spin_ = nullptr;
    QSlider* tone_slider_ = nullptr;
    QSlider* feather_slider_ = nullptr;
    QPushButton* duplicate_ = nullptr;
    QPushButton* ok_ = nullptr;
    QLabel* variation_label_ = nullptr;
    QLabel* status_ = nullptr;
};

void RemoveObjectRun::build() {
    dialog_.setObjectName(QStringLiteral("velmorRemoveObjectDialog"));
    dialog_.setWindowTitle(window_text("Remove Object"));
    auto* layout = new QVBoxLayout(&dialog_);
    auto* form = new QFormLayout();
    layout->addLayout(form);
    QSettings settings = app_settings();
    // Stored settings may hold anything, so they are brought into the range of the controls: a
    // stored tone of 140 becomes 100 and a stored feather of 75 becomes 50.
    const int tone = std::clamp(settings.value(kRemoveObjectToneMatchKey, 0).toInt(), 0, 100);
    const int feather = std::clamp(settings.value(kRemoveObjectFeatherKey, 0).toInt(), 0, 50);
    tone_spin_ = add_dialog_slider_spin_row(
        form, &dialog_, window_text("Tone match"), QStringLiteral("removeObjectToneMatchSlider"),
        QStringLiteral("removeObjectToneMatchSpin"), 0, 100, tone, QStringLiteral("%"), 72);
    feather_spin_ = add_dialog_slider_spin_row(
        form, &dialog_, window_text("Edge feather"), QStringLiteral("removeObjectFeatherSlider"),
        QStringLiteral("removeObjectFeatherSpin"), 0, 50, feather, QStringLiteral(" px"), 72);
    // The row helper returns only the spin box, so each slider is found by its object name. A
    // failed search gives null, which the code below allows for.
    tone_slider_ = dialog_.findChild<QSlider*>(QStringLiteral("removeObjectToneMatchSlider"));
    feather_slider_ = dialog_.findChild<QSlider*>(QStringLiteral("removeObjectFeatherSlider"));
    const QString tone_tip =
        window_text("How strongly the fill's brightness is smoothed to its own edges (0 keeps the raw fill)");
    const QString feather_tip = window_text(
        "Softens the fill's edge outward from the selection, on top of its own feather. The filled "
        "area grows by the feather, so keep it small when the selection hugs an edge");
    for (QWidget* widget : std::initializer_list<QWidget*>{tone_spin_, tone_slider_}) {
        if (widget != nullptr) {
            widget->setToolTip(tone_tip);
        }
    }
    for (QWidget* widget : std::initializer_list<QWidget*>{feather_spin_, feather_slider_}) {
        if (widget != nullptr) {
            widget->setToolTip(feather_tip);
        }
    }

    auto* buttons_row = new QHBoxLayout();
    auto* reroll = new QPushButton(window_text("Reroll"), &dialog_);
    reroll->setObjectName(QStringLiteral("removeObjectRerollButton"));
    reroll->setToolTip(window_text("Fill again with the next variation"));
    duplicate_ = new QPushButton(window_text("Duplicate to New Layer"), &dialog_);
    duplicate_->setObjectName(QStringLiteral("removeObjectDuplicateButton"));
    duplicate_->setToolTip(
        window_text("Copies this variation's filled area onto a new hidden layer above this one, so several "
                    "variations can be kept and compared"));
    variation_label_ = new QLabel(&dialog_);
    variation_label_->setObjectName(QStringLiteral("removeObjectVariationLabel"));
    buttons_row->addWidget(reroll);
    buttons_row->addWidget(duplicate_);
    buttons_row->addWidget(variation_label_, 1);
    layout->addLayout(buttons_row);
    status_ = new QLabel(&dialog_);
    status_->setObjectName(QStringLiteral("removeObjectStatusLabel"));
    status_->setWordWrap(true);
    layout->addWidget(status_);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog_);
    ok_ = box->button(QDialogButtonBox::Ok);
    layout->addWidget(box);
    keep_dialog_tall_enough_for_wrapped_text(dialog_);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog_, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog_, &QDialog::reject);

    debounce_.setSingleShot(true);
    debounce_.setInterval(kDebounceMs);
    poll_.setInterval(kPollMs);
    for (const auto& [spin, slider] :
         {std::pair{tone_spin_, tone_slider_}, std::pair{feather_spin_, feather_slider_}}) {
        QSlider* const dragged = slider;
        // A slider being dragged changes the spin box again and again. Those changes are ignored
        // and the release starts a single fill; typed values and arrow steps go through the
        // debounce timer.
        QObject::connect(spin, &QSpinBox::valueChanged, &dialog_, [this, dragged] {
            if (dragged != nullptr && dragged->isSliderDown()) {
                return;
            }
            // The timer must be running before the buttons are updated, because update_buttons
            // reads it to disable OK until the new value has been filled.
            debounce_.start();
            update_buttons();
        });
        if (slider != nullptr) {
            QObject::connect(slider, &QSlider::sliderReleased, &dialog_, [this] {
                // Stops a wait still running from an earlier change, which would otherwise fire
                // after this fill has begun.
                debounce_.stop();
                start(requested_variation_);
            });
        }
    }
    QObject::connect(&debounce_, &QTimer::timeout, &dialog_, [this] {
        start(requested_variation_);
        // start leaves the buttons alone when the values are back at the committed ones, so they
        // are enabled again here, now that the single-shot timer has run out.
        update_buttons();
    });
    QObject::connect(reroll, &QPushButton::clicked, &dialog_, [this] {
        debounce_.stop();
        start(requested_variation_ + 1);
    });
    QObject::connect(duplicate_, &QPushButton::clicked, &dialog_, [this] { duplicate_to_new_layer(); });
    QObject::connect(&poll_, &QTimer::timeout, &dialog_, [this] { poll(); });
}

void RemoveObjectRun::update_buttons() {
    // OK and Duplicate need a finished fill that matches the controls: no worker running, no
    // change waiting for the timer, and a committed layer to take.
    const bool enabled = current_ == nullptr && !debounce_.isActive() && committed_layer_.has_value();
    ok_->setEnabled(enabled);
    duplicate_->setEnabled(enabled);
}

// Replaces any running fill with a new one. The job is prepared on the GUI thread, only the
// computation goes to the background, and poll collects the result.
void RemoveObjectRun::start(int variation) {
    if (committing_) {
        pending_start_ = variation;
        return;
    }
    if (live_layer() == nullptr) {
        return;
    }
    const int tone = tone_spin_->value();
    const int feather = feather_spin_->value();
    // The wanted fill is already in the layer. Moving tone from 20 to 35 and back to 20 before the
    // timer fires ends here, without a new computation.
    if (current_ == nullptr && committed_layer_ && variation == committed_variation_ && tone == committed_tone_match_ &&
        feather == committed_feather_) {
        return;
    }
    if (current_ != nullptr) {
        // The flag only asks the worker to stop. It may run on for a while, so it is kept in
        // retired_ instead of being waited for.
        current_->cancel.store(true);
        retired_.push_back(std::move(current_));
        current_.reset();
    }
    requested_variation_ = variation;
    // Must come before prepare_remove_object, which works from the canvas as it is now; otherwise
    // the new fill would start from the previous one.
    if (committed_layer_) {
        restore_before();
    }
    auto worker = std::make_shared<RemoveObjectWorker>();
    worker->variation = variation;
    CanvasWidget::RemoveObjectOptions options;
    options.method = CanvasWidget::RemoveObjectMethod::ContentAware;
    options.attempt = variation;
    options.tone_match = tone;
    options.feather = feather;
    options.interactive = false;
    worker->job = canvas_->prepare_remove_object(options);
    // Nothing has been started at this point and current_ is still null, so showing the message is
    // enough.
    if (!worker->job.ok) {
        status_->setText(worker->job.message);
        update_buttons();
        return;
    }
    status_->setText(window_text("Filling..."));
    // Variations count from 0 inside and from 1 on screen: variation 0 is shown as "Variation 1".
    variation_label_->setText(window_text("Variation %1").arg(variation + 1));
    // std::promise can only be moved, while a shared pointer to it lets the lambda below be
    // copied.
    auto promise = std::make_shared<std::promise<CanvasWidget::RemoveObjectComputed>>();
    worker->result = promise->get_future();
    try {
        // The lambda captures the worker and the promise by value and nothing of the dialog, so a
        // thread that outlasts this run still has valid data.
        run_tracked_background_worker([worker, promise] {
            try {
                promise->set_value(CanvasWidget::compute_remove_object(
                    worker->job, &worker->cancel, [worker](int percent) { worker->progress.store(percent); }));
            } catch (...) {
                // An exception must not leave the thread function. Stored in the promise, it comes
                // out of get() on the GUI thread.
                promise->set_exception(std::current_exception());
            }
        });
    } catch (const std::exception& error) {
        // Reached when the background worker could not be started. current_ has not been set yet,
        // so poll will not wait for a result that never comes.
        status_->setText(QString::fromUtf8(error.what()));
        update_buttons();
        return;
    }
    current_ = std::move(worker);
    update_buttons();
    poll_.start();
}

// Runs on the GUI thread at each timer tick: collects finished retired workers, shows the progress
// of the current one or, once it is done, commits its result.
void RemoveObjectRun::poll() {
    if (committing_) {
        return;
    }
    reap(false);
    if (current_ != nullptr && !ready(*current_, 0)) {
        status_->setText(window_text("Filling... %1%").arg(current_->progress.load()));
    } else if (current_ != nullptr) {
        // Taken out of current_ before the result is used, so that update_buttons below sees no
        // running fill.
        const std::shared_ptr<RemoveObjectWorker> worker = std::move(current_);
        current_.reset();
        std::optional<CanvasWidget::RemoveObjectComputed> computed;
        try {
            // Rethrows whatever the worker threw. computed then stays empty and the commit is
            // skipped.
            computed = worker->result.get();
        } catch (const std::exception& error) {
            status_->setText(QString::fromUtf8(error.what()));
        } catch (...) {
            status_->clear();
        }
        if (computed && !computed->cancelled && live_layer() != nullptr) {
            // While this is set, poll returns at once and start only notes its request, so events
            // handled inside the commit cannot restore or replace the layer.
            committing_ = true;
            CanvasWidget::RemoveObjectResult result;
            try {
                result = canvas_->commit_remove_object(worker->job, *computed);
            } catch (...) {
                // Cleared before the exception goes on; left set, it would make every later poll
                // and start return early.
                committing_ = false;
                throw;
            }
            committing_ = false;
            // The layer is looked up again because it may have gone while the commit handled
            // events.
            if (result.ok && live_layer() != nullptr) {
                committed_variation_ = worker->variation;
                // Taken from the job, not from the spin boxes, which the user may have moved since
                // this fill began.
                committed_tone_match_ = worker->job.options.tone_match;
                committed_feather_ = worker->job.options.feather;
                committed_result_ = result;
                committed_job_ = worker->job;
                committed_layer_ = *live_layer();
                // Recorded at each commit, not at OK, so a cancelled run counts as well: if it got
                // as far as variation 2, the next run on the same selection starts at 3.
                RemoveObjectRunMemory& memory = run_memory(window_);
                memory.selection_hash = hash_;
                memory.variation = committed_variation_;
                memory.valid = true;
                variation_label_->setText(window_text("Variation %1").arg(committed_variation_ + 1));
                status_->setText(
                    result.method == CanvasWidget::RemoveObjectMethod::NearestEdge
                        ? window_text("No clean source patches nearby; used the nearest edge (source %1 of %2)")
                              .arg(result.source)
                              .arg(result.source_count)
                        : window_text("Content-aware fill (%1 patches)").arg(result.patches));
            } else {
                status_->setText(result.message);
            }
        }
        update_buttons();
        // The request is emptied before it is started, so it runs once.
        if (const std::optional<int> pending = std::exchange(pending_start_, std::nullopt)) {
            start(*pending);
        }
    }
    // Retired workers keep the timer going too, since poll is what collects them. start switches
    // it on again for the next fill.
    if (current_ == nullptr && retired_.empty()) {
        poll_.stop();
    }
}

// Drops superseded workers. Without wait it removes those already finished; with wait it first
// waits for each one in turn.
void RemoveObjectRun::reap(bool wait) {
    for (auto it = retired_.begin(); it != retired_.end();) {
        RemoveObjectWorker& worker = **it;
        if (wait) {
            // Waiting goes through the canvas while there is one. Once it is gone, the code blocks
            // on the future itself.
            if (canvas_ != nullptr) {
                (void)canvas_->wait_for_processing_operation([&worker] { return ready(worker, kReapWaitMs); }, false);
            } else if (worker.result.valid()) {
                worker.result.wait();
            }
        }
        if (ready(worker, 0)) {
            try {
                (void)worker.result.get();
            } catch (...) {
                // A superseded result is dropped whatever it holds.
            }
            // erase returns the next element, so the iterator is advanced only in the other
            // branch.
            it = retired_.erase(it);
        } else {
            ++it;
        }
    }
}

void RemoveObjectRun::restore_before() {
    Layer* layer = live_layer();
    if (layer == nullptr) {
        return;
    }
    // Worked out before the assignment, while the filled layer's bounds are still known. If the
    // fill widened the layer from 100 to 120 pixels, all 120 must be repainted.
    const Rect dirty = unite_rect(layer_before_.bounds(), layer->bounds());
    *layer = layer_before_;
    canvas_->document_changed(to_qrect(dirty));
}

// Copies the filled pixels of the committed variation to a layer of their own. The previewed layer
// is restored for the undo snapshot and gets its fill back after the new layer is in, so the
// preview looks unchanged.
void RemoveObjectRun::duplicate_to_new_layer() {
    if (committing_ || current_ != nullptr || !committed_layer_ || canvas_ == nullptr || live_layer() == nullptr) {
        return;
    }
    const Layer& committed = *committed_layer_;
    const PixelBuffer& source = committed.pixels();
    // A layer without pixels has no depth of its own, so the document's is used.
    const BitDepth depth = source.empty() ? document_->color_state().depth : source.format().depth;
    const PixelFormat format{ColorMode::rgb, depth, 4};
    PixelBuffer buffer(document_->width(), document_->height(), format);
    const QRect rect = committed_job_.rect;
    const Rect bounds = committed.bounds();
    // The smaller pixel size, so neither buffer is overrun: an 8-bit source with three channels
    // gives 3 bytes of the target's 4, and its alpha is set separately below.
    const std::size_t copied = source.empty() ? 0 : std::min(bytes_per_pixel(format), bytes_per_pixel(source.format()));
    const bool opaque = !source.empty() && source.format().channel_count <= 3;
    for (int y = 0; y < rect.height() && copied > 0; ++y) {
        for (int x = 0; x < rect.width(); ++x) {
            // The mask is stored row by row over the job's rectangle, and 0 marks a pixel that was
            // not filled. With a width of 10, x = 3 and y = 2 read entry 23.
            if (committed_job_.mask[static_cast<std::size_t>(y) * static_cast<std::size_t>(rect.width()) +
                                    static_cast<std::size_t>(x)] == 0) {
                continue;
            }
            const int dx = rect.x() + x;
            const int dy = rect.y() + y;
            // The job's rectangle may reach past the document or the layer, where one of the
            // buffers has no pixel. With the rectangle at 40 and the layer at 30, x = 3 is
            // document column 43 and source column 13.
            if (dx < 0 || dy < 0 || dx >= document_->width() || dy >= document_->height() || dx < bounds.x ||
                dy < bounds.y || dx >= bounds.x + bounds.width || dy >= bounds.y + bounds.height) {
                continue;
            }
            std::uint8_t* to = buffer.pixel(dx, dy);
            std::copy_n(source.pixel(dx - bounds.x, dy - bounds.y), copied, to);
            if (opaque) {
                // The source has no alpha channel, so the copied bytes left the target's alpha
                // unset; the pixel is made fully opaque.
                std::array<float, 4> value = load_pixel(format, to);
                value[3] = 255.0f;
                store_pixel(format, to, value);
            }
        }
    }
    // Must come before the snapshot, or undo would bring back the previewed fill as if it belonged
    // to the document.
    restore_before();
    if (DocumentSession* session = window_.session_for_canvas(canvas_)) {
        window_.push_undo_snapshot(*session, window_text("Duplicate Remove Object variation to layer"), 0);
    }
    std::set<std::string> names;
    collect_layer_names(document_->layers(), names);
    const QString base = window_text("Remove Object variation %1").arg(committed_variation_ + 1);
    QString name = base;
    // Numbering starts at 2 because the plain name counts as the first: if "Remove Object
    // variation 3" is taken, "Remove Object variation 3 (2)" is tried next.
    for (int n = 2; names.contains(name.toStdString()); ++n) {
        name = window_text("%1 (%2)").arg(base).arg(n);
    }
    Layer copy(document_->allocate_layer_id(), name.toStdString(), std::move(buffer));
    // The buffer is as large as the document, so its pixels were written at document coordinates
    // and the layer has to start at 0, 0.
    copy.set_bounds(Rect{0, 0, document_->width(), document_->height()});
    copy.set_opacity(1.0f);
    copy.set_blend_mode(BlendMode::normal);
    copy.set_visible(false);
    insert_layer_after_anchor(*document_, std::move(copy), layer_id_);
    // Looked up again by id, because adding a layer may have moved the others in memory. The
    // preview then goes back in.
    if (Layer* layer = live_layer()) {
        *layer = committed;
    }
    window_.refresh_layer_list();
    window_.refresh_layer_controls();
    canvas_->document_changed();
    status_->setText(window_text("Copied to \"%1\"").arg(name));
}

// The order matters: the timers stop first so that no new fill or commit can begin, then the
// workers are cancelled and waited for, and the layer is restored last.
void RemoveObjectRun::stop_and_restore() {
    closed_ = true;
    debounce_.stop();
    poll_.stop();
    if (current_ != nullptr) {
        current_->cancel.store(true);
        retired_.push_back(std::move(current_));
        current_.reset();
    }
    reap(true);
    restore_before();
}

// Shows the dialog with its first fill already started, then either commits the kept fill as one
// undoable step or leaves the layer as it was.
void RemoveObjectRun::run() {
    build();
    update_buttons();
    start(requested_variation_);
    int outcome = QDialog::Rejected;
    {
        const MainWindow::PreviewDialogEditLock lock = window_.lock_preview_dialog_edits();
        outcome = run_non_modal_dialog(dialog_);
        // Runs for OK as well as Cancel, so that the undo snapshot below holds the layer without
        // any fill. It is still inside the edit lock.
        stop_and_restore();
    }
    if (outcome == QDialog::Accepted && committed_layer_) {
        QSettings settings = app_settings();
        // The values of the fill that was accepted are stored, and only on OK, so a cancelled run
        // does not change the defaults.
        settings.setValue(kRemoveObjectToneMatchKey, committed_tone_match_);
        settings.setValue(kRemoveObjectFeatherKey, committed_feather_);
        DocumentSession* session = canvas_ != nullptr ? window_.session_for_canvas(canvas_) : nullptr;
        Layer* layer = live_layer();
        if (session == nullptr || layer == nullptr) {
            return;
        }
        window_.push_undo_snapshot(*session, window_text("Remove Object"), 0);
        // Looked up again in case taking the snapshot changed where the document's layers are
        // kept.
        layer = live_layer();
        const Rect dirty = unite_rect(layer_before_.bounds(), committed_layer_->bounds());
        *layer = *committed_layer_;
        canvas_->document_changed(to_qrect(dirty));
        window_.statusBar()->showMessage(
            committed_result_.method == CanvasWidget::RemoveObjectMethod::NearestEdge
                ? window_text("Removed object with the nearest edge (source %1 of %2)")
                      .arg(committed_result_.source)
                      .arg(committed_result_.source_count)
                : window_text("Removed object with content-aware fill, variation %1 (%2 patches)")
                      .arg(committed_variation_ + 1)
                      .arg(committed_result_.patches));
        return;
    }
    // Also reached when the dialog was accepted without any committed fill.
    window_.statusBar()->showMessage(window_text("Cancelled Remove Object"));
}

}  // namespace

// Mixes the left, top, width and height of each rectangle into one number, in order, so moving a
// selection changes the hash as well as reshaping it. An empty region gives the start value.
std::uint64_t remove_object_selection_hash(const QRegion& region) noexcept {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const QRect& rect : region) {
        for (const int value : {rect.left(), rect.top(), rect.width(), rect.height()}) {
            // Passing through 32 bits first keeps a negative coordinate from filling the upper
            // half: -1 is mixed in as 4294967295.
            hash ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(value));
            hash *= 0x100000001b3ULL;
        }
    }
    return hash;
}

// Checks everything that RemoveObjectRun takes for granted: a canvas with a document, a selection,
// and an active pixel layer that can be edited.
void remove_object_dialog(MainWindow& window) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || canvas->document() == nullptr) {
        return;
    }
    if (!canvas->has_selection()) {
        window.show_status_error(window_text("Remove Object needs a selection: select the area to remove first"));
        return;
    }
    if (!window.require_target_layer(window_text("Remove Object")) || !canvas->can_begin_pixel_edit(true)) {
        return;
    }
    const Document& document = *canvas->document();
    const std::optional<std::uint64_t> active = document.active_layer_id();
    if (!active) {
        return;
    }
    const Layer* layer = document.find_layer(*active);
    if (layer == nullptr || layer->kind() != LayerKind::pixel) {
        window.show_status_error(window_text("Select an editable pixel layer first"));
        return;
    }
    const std::uint64_t hash = remove_object_selection_hash(canvas->selected_document_region());
    const RemoveObjectRunMemory& memory = run_memory(window);
    // A remembered variation of 2 on the same selection gives 3, and a different selection starts
    // at 0. Only the selection is compared, so the same area on another layer continues the count
    // too. The lower bound of -1 keeps the start from going below 0.
    const int start = memory.valid && memory.selection_hash == hash ? std::max(memory.variation, -1) + 1 : 0;
    RemoveObjectRun run(window, *canvas, *active, hash, start);
    run.run();
}

}  // namespace velmor::ui
