/*
 * Runs subject detection on a worker thread and turns its coverage into a selection, an inverted
 * selection or a layer mask. Three run functions share compute_subject_matte, which copies the
 * pixels, waits in a nested event loop with a progress dialog, and checks afterwards that the same
 * session and canvas are still current. Since events run during that wait, callers must look up
 * layers again after it. The void functions at the end call the run functions and put the outcome
 * in the status bar.
 */
#include "ui/window/selection/automatic_selection_commands.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPointer>
#include <QProgressDialog>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "ai/inference.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "ui/canvas/automatic_selection.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/render/image_conversion.h"
#include "ui/selection/selection_region.h"
#include "ui/session/document_session.h"
#include "ui/shell/ai_model_setup.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

QString window_text(const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); }

// Settings key of the running estimate, in milliseconds, that paces the progress display.
constexpr const char kSubjectRunKey[] = "automaticSelection/subjectRunMs";

// Stores the message if the caller wants one and returns false, so a bool function can report and
// leave in one statement.
bool fail(QString* error, const QString& message) {
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

// The model stays loaded for three minutes after the last run.
QTimer& subject_release_timer(MainWindow& window) {
    // Found by object name among the window's direct children, so each window has one timer.
    // compute_subject_matte stops it before a run and starts it again after.
    if (auto* timer = window.findChild<QTimer*>(QStringLiteral("velmorSubjectModelReleaseTimer"),
                                                 Qt::FindDirectChildrenOnly)) {
        return *timer;
    }
    auto* timer = new QTimer(&window);
    timer->setObjectName(QStringLiteral("velmorSubjectModelReleaseTimer"));
    timer->setSingleShot(true);
    timer->setInterval(180000);
    QObject::connect(timer, &QTimer::timeout, timer, [] { ai::release_subject_model(); });
    return *timer;
}

// Expects one byte per pixel. Rows are copied singly because QImage pads each line to a multiple
// of four bytes: a width of 5 takes 8 bytes per line in the image.
QImage coverage_image(const PixelBuffer& coverage) {
    QImage image(coverage.width(), coverage.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < coverage.height(); ++y) {
        std::memcpy(image.scanLine(y), coverage.row(y).data(), static_cast<std::size_t>(coverage.width()));
    }
    return image;
}

// The existing mask at a document position, 0..255.
int mask_value_at(const LayerMask& mask, int x, int y) {
    const Rect& b = mask.bounds;
    // The pixel buffer may be smaller than the bounds, so both are tested; positions outside
    // either take the default colour. With b.x = 10 and width 5, x = 14 reads column 4 and x = 15
    // gets the default.
    if (mask.pixels.empty() || x < b.x || y < b.y || x >= b.x + b.width || y >= b.y + b.height ||
        x - b.x >= mask.pixels.width() || y - b.y >= mask.pixels.height()) {
        return mask.default_color;
    }
    const int column = x - b.x;
    const auto row = mask.pixels.row(y - b.y);
    switch (mask.pixels.format().depth) {
        case BitDepth::u16: {
            // Copied bytewise because the row is raw bytes. Scaled to 8 bits with rounding: 32768
            // becomes 127.502, so 128.
            std::uint16_t value = 0;
            std::memcpy(&value, row.data() + static_cast<std::size_t>(column) * 2, 2);
            return static_cast<int>(std::lround(value * 255.0 / 65535.0));
        }
        case BitDepth::f32: {
            float value = 0.0F;
            std::memcpy(&value, row.data() + static_cast<std::size_t>(column) * 4, 4);
            // Float values may leave 0..1, hence the clamp: 0.5 gives 128 and 1.2 gives 306, cut
            // to 255.
            return std::clamp(static_cast<int>(std::lround(value * 255.0)), 0, 255);
        }
        case BitDepth::u8:
            break;
    }
    return row[static_cast<std::size_t>(column)];
}

}  // namespace

// Returns the matte in document coordinates, or nothing with the error set. The call blocks its
// caller but not the interface: events keep running, so pointers to layers taken before it may be
// stale afterwards.
std::optional<ai::AiMask> compute_subject_matte(MainWindow& window, const QString& label, QString* error) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document()) {
        (void)fail(error, window_text("Open a document before using %1").arg(label));
        return std::nullopt;
    }
    if (!ai::subject_selection_available()) {
        (void)fail(error, window_text("%1 is not available in this build").arg(label));
        return std::nullopt;
    }
    if (canvas->quick_mask_active()) {
        (void)fail(error, window_text("%1 is unavailable in Quick Mask mode").arg(label));
        return std::nullopt;
    }
    // The Quick Select tool has its own sample-all setting; with any other tool active, Object
    // Select's applies.
    const bool sample_all = canvas->tool() == CanvasTool::QuickSelect ? canvas->quick_select_sample_all_layers()
                                                                       : canvas->object_select_sample_all_layers();
    QString source_error;
    const QImage source = canvas->automatic_selection_source(sample_all, &source_error);
    if (source.isNull()) {
        (void)fail(error, source_error.isEmpty() ? window_text("%1 could not read the document").arg(label)
                                                 : source_error);
        return std::nullopt;
    }
    // The worker gets its own pixel copy and never reads the canvas or document.
    PixelBuffer pixels = pixels_from_image_rgba(source);
    // The id is kept rather than a reference, as the session may be closed during the wait.
    const std::int64_t session_id = window.session().id;
    QTimer& release = subject_release_timer(window);
    // A release timer left running could unload the model in the middle of this run.
    release.stop();
    QPointer<CanvasWidget> guarded_canvas(canvas);
    QPointer<MainWindow> guard(&window);

    // Shared by the worker and the dialog's cancel handler.
    auto cancel = std::make_shared<ai::InferenceCancel>();
    // The packaged task carries an exception out of the worker into the future, where get() below
    // throws it again.
    std::packaged_task<ai::AiMask()> task(
        [pixels = std::move(pixels), cancel] { return ai::subject_matte(pixels, cancel.get()); });
    std::future<ai::AiMask> result = task.get_future();
    std::thread worker(std::move(task));

    // Last estimate, 7 seconds at first. The lower limit of 500 also keeps the percentage division
    // away from zero.
    const qint64 expected =
        std::clamp<qint64>(app_settings().value(QLatin1String(kSubjectRunKey), 7000).toLongLong(), 500, 120000);
    QElapsedTimer elapsed;
    elapsed.start();
    {
        QProgressDialog progress(window_text("Finding the subject..."), window_text("Cancel"), 0, 100, &window);
        progress.setObjectName(QStringLiteral("selectSubjectProgressDialog"));
        progress.setWindowModality(Qt::WindowModal);
        // Shows the dialog without QProgressDialog's usual delay.
        progress.setMinimumDuration(0);
        QObject::connect(&progress, &QProgressDialog::canceled, &progress, [cancel] { cancel->request(); });
        progress.show();
        canvas->begin_processing_operation(QString(), -1);
        const auto finished = [&result] {
            return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        };
        // A run that has already finished skips the loop.
        if (!finished()) {
            QEventLoop loop;
            QTimer tick;
            tick.setInterval(30);
            QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
                // Progress is guessed from time: 3500 ms of an expected 7000 shows 50. The cap at
                // 95 keeps an overlong run from looking complete, and stays below the maximum at
                // which QProgressDialog resets itself.
                const int percent = std::clamp(static_cast<int>(elapsed.elapsed() * 100 / expected), 1, 95);
                if (progress.wasCanceled()) {
                    // Only a request: the loop goes on until the worker has really ended.
                    cancel->request();
                }
                progress.setValue(percent);
                // Events may have deleted the canvas since the last tick.
                if (guarded_canvas) {
                    guarded_canvas->set_processing_operation_message(
                        window_text("Finding the subject... %1%").arg(percent));
                    guarded_canvas->tick_processing_operation();
                }
                if (finished()) {
                    loop.quit();
                }
            });
            tick.start();
            loop.exec();
        }
        if (guarded_canvas) {
            guarded_canvas->end_processing_operation();
        }
    }
    // Needed on each path out, since destroying a joinable std::thread ends the program.
    worker.join();
    // The timer is a child of the window, so its reference is valid only while the window exists.
    if (guard) {
        release.start();
    }
    std::optional<ai::AiMask> matte;
    try {
        // Throws here if the worker did; cancellation is caught first to give its own message.
        matte = result.get();
    } catch (const ai::InferenceCancelled&) {
        (void)fail(error, window_text("%1 cancelled").arg(label));
        return std::nullopt;
    } catch (const std::exception& failure) {
        (void)fail(error, ai::is_out_of_memory(failure)
                              ? automatic_selection_out_of_memory_message(label)
                              : window_text("%1 failed: %2").arg(label, QString::fromUtf8(failure.what())));
        return std::nullopt;
    }
    const qint64 took = elapsed.elapsed();
    // Averages the estimate with this run: 7000 expected and 3000 taken stores 5000. Failed and
    // cancelled runs return earlier and do not count.
    app_settings().setValue(QLatin1String(kSubjectRunKey), static_cast<qlonglong>((took + expected) / 2));
    // The loop ran events: the window, the document or its canvas may be gone.
    if (!guard || !guarded_canvas) {
        (void)fail(error, window_text("%1 cancelled").arg(label));
        return std::nullopt;
    }
    DocumentSession* session = window.session_with_id(session_id);
    // The result is dropped if another canvas has become active, or it would be applied to the
    // wrong document.
    if (session == nullptr || session->canvas != guarded_canvas.data() || window.active_canvas() != guarded_canvas) {
        (void)fail(error, window_text("%1 cancelled").arg(label));
        return std::nullopt;
    }
    // Empty bounds mean the model found nothing.
    if (matte->bounds.width < 1 || matte->bounds.height < 1) {
        (void)fail(error, window_text("%1 found no subject").arg(label));
        return std::nullopt;
    }
    return matte;
}

bool run_select_subject(MainWindow& window, SelectionMode mode, QString* error) {
    const QString label = window_text("Select Subject");
    std::optional<ai::AiMask> matte = compute_subject_matte(window, label, error);
    if (!matte) {
        return false;
    }
    // The coverage image covers only the matte's bounds, so the rectangle places it in the
    // document.
    window.active_canvas()->apply_automatic_selection_mask(to_qrect(matte->bounds), coverage_image(matte->pixels),
                                                           mode, label, 0);
    return true;
}

bool run_select_background(MainWindow& window, SelectionMode mode, QString* error) {
    const QString label = window_text("Select Background");
    std::optional<ai::AiMask> matte = compute_subject_matte(window, label, error);
    if (!matte) {
        return false;
    }
    const Document& document = std::as_const(window).document();
    // Sized to the whole document and filled with 255, because everything outside the matte's
    // bounds is background.
    PixelBuffer inverse(document.width(), document.height(), PixelFormat::gray8());
    std::ranges::fill(inverse.data(), std::uint8_t{255});
    const Rect& b = matte->bounds;
    // Rows are written at document positions, so the matte's bounds must lie within the document.
    for (int y = 0; y < b.height; ++y) {
        const auto from = std::as_const(matte->pixels).row(y);
        auto to = inverse.row(b.y + y);
        for (int x = 0; x < b.width; ++x) {
            // A soft edge stays soft: subject coverage 200 becomes background coverage 55.
            to[static_cast<std::size_t>(b.x + x)] = static_cast<std::uint8_t>(255 - from[static_cast<std::size_t>(x)]);
        }
    }
    window.active_canvas()->apply_automatic_selection_mask(QRect(0, 0, document.width(), document.height()),
                                                           coverage_image(inverse), mode, label, 0);
    return true;
}

// Checks the layer before the slow model run, so a wrong or locked layer is reported at once. The
// document is changed only after the matte has arrived.
bool run_remove_background(MainWindow& window, QString* error) {
    const QString label = window_text("Remove Background");
    if (window.active_canvas() == nullptr || !window.has_active_document()) {
        return fail(error, window_text("Open a document before using %1").arg(label));
    }
    window.select_only_layer_if_none_active();
    const QString wrong_layer = window_text("Select a pixel, adjustment, or group layer before adding a mask");
    const std::optional<std::uint64_t> active = std::as_const(window).document().active_layer_id();
    const Layer* layer = active ? std::as_const(window).document().find_layer(*active) : nullptr;
    if (layer == nullptr || (layer->kind() != LayerKind::pixel && layer->kind() != LayerKind::group &&
                             layer->kind() != LayerKind::adjustment)) {
        return fail(error, wrong_layer);
    }
    if (layer_locks_image_pixels(*layer)) {
        return fail(error, window_text("Layer pixels are locked."));
    }
    // The id survives the wait; the layer pointer above may not.
    const std::uint64_t layer_id = *active;
    std::optional<ai::AiMask> matte = compute_subject_matte(window, label, error);
    if (!matte) {
        return false;
    }
    // The layer may have been deleted while the model ran.
    if (std::as_const(window).document().find_layer(layer_id) == nullptr) {
        return fail(error, wrong_layer);
    }
    // Taken after the last failure exit, so a failed run adds no undo step, and before the mask
    // changes, so undo restores the old mask.
    window.push_undo_snapshot(label);
    Document& document = window.document();
    Layer* target = document.find_layer(layer_id);
    // Bounds before and after are united for the repaint, since a new mask can shrink the visible
    // area and the part it uncovers must be redrawn too.
    const Rect before = layer_render_bounds(*target);
    apply_subject_matte_to_layer_mask(document, *target, *matte);
    const Rect after = layer_render_bounds(*target);
    CanvasWidget* canvas = window.active_canvas();
    canvas->invalidate_mask_display();
    canvas->document_changed(to_qrect(before).united(to_qrect(after)));
    window.refresh_layer_list();
    return true;
}

// Replaces the layer's mask with the matte, multiplied by an existing mask so that what was hidden
// stays hidden.
void apply_subject_matte_to_layer_mask(const Document& document, Layer& layer, const ai::AiMask& matte) {
    PixelBuffer coverage = matte.pixels;
    const std::optional<LayerMask>& existing = std::as_const(layer).mask();
    if (existing) {
        for (int y = 0; y < coverage.height(); ++y) {
            auto row = coverage.row(y);
            for (int x = 0; x < coverage.width(); ++x) {
                const int v = mask_value_at(*existing, matte.bounds.x + x, matte.bounds.y + y);
                // Adding 127 rounds the division to nearest: mask 128 and coverage 200 give (25600
                // + 127) / 255 = 100. A mask value of 255 leaves the coverage as it is, 0 clears
                // it.
                row[static_cast<std::size_t>(x)] =
                    static_cast<std::uint8_t>((v * row[static_cast<std::size_t>(x)] + 127) / 255);
            }
        }
    }
    // Starting from the old mask keeps its remaining fields; only bounds, pixels and default
    // colour are replaced.
    LayerMask mask = existing ? *existing : LayerMask{};
    mask.bounds = matte.bounds;
    mask.pixels = coverage_at_document_depth(document, std::move(coverage));
    // Zero hides everything outside the matte's bounds, whatever the old default was.
    mask.default_color = 0;
    layer.set_mask(std::move(mask));
}

// A failure without a message is passed over silently; cancelling sets a message and so is shown.
void select_subject(MainWindow& window, SelectionMode mode) {
    QString error;
    if (run_select_subject(window, mode, &error)) {
        window.statusBar()->showMessage(window_text("Selected the subject"));
    } else if (!error.isEmpty()) {
        window.show_status_error(error);
    }
}

void select_background(MainWindow& window, SelectionMode mode) {
    QString error;
    if (run_select_background(window, mode, &error)) {
        window.statusBar()->showMessage(window_text("Selected the background"));
    } else if (!error.isEmpty()) {
        window.show_status_error(error);
    }
}

// Same reporting as the selection commands, but the result is an undoable layer mask and the
// layer's pixels are not erased.
void remove_background(MainWindow& window) {
    QString error;
    if (run_remove_background(window, &error)) {
        window.statusBar()->showMessage(window_text("Removed the background with a layer mask"));
    } else if (!error.isEmpty()) {
        window.show_status_error(error);
    }
}

}  // namespace velmor::ui
