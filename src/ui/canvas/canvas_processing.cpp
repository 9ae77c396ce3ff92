// The canvas's processing state: long work on the GUI thread shows a
// "Processing..." box after a delay and keeps the window painting by pumping
// events other than user input (behind the box only the activity strip's
// input); large renders run on a tracked worker while
// the GUI thread waits. GUI thread only, apart from the worker's render.

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <future>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <thread>

#include "core/model/document.h"
#include "core/process/environment.h"
#include "ui/canvas/canvas_marks.h"
#include "ui/canvas/canvas_processing_p.h"
#include "ui/canvas/processing_input_gate.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/document_image.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {

namespace {

constexpr int kDefaultOverlayDelayMs = 1000;
// Equal to a 4000 x 2000 document; that exact size already goes to the worker, as only smaller
// ones render directly.
constexpr std::int64_t kDefaultProcessingMinPixels = 8'000'000;
// Serves both as the time limit of one event pump and as the longest single wait on the worker's
// result.
constexpr int kPumpMs = 16;
constexpr int kAnimationIntervalMs = 80;

// Gives nullopt for an unset, empty, malformed or out-of-range value, so that callers fall back to
// their defaults.
[[nodiscard]] std::optional<std::int64_t> integer_variable(const char* name) {
    const std::optional<std::string> text = environment_variable(name);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const char* first = text->data();
    const char* last = first + text->size();
    const auto [end, error] = std::from_chars(first, last, value);
    // The end check demands that the whole text is the number: "500" passes, "500ms" does not.
    // from_chars also takes no leading space or plus sign.
    if (error != std::errc() || end != last) {
        return std::nullopt;
    }
    return value;
}

// Read at each use; negative values count as 0.
[[nodiscard]] int default_overlay_delay_ms() {
    const std::optional<std::int64_t> value = integer_variable("VELMOR_PROCESSING_OVERLAY_DELAY_MS");
    // Clamped while still 64 bits wide, so 3000000000 becomes INT32_MAX instead of wrapping in the
    // cast.
    return value ? static_cast<int>(std::clamp<std::int64_t>(*value, 0, INT32_MAX)) : kDefaultOverlayDelayMs;
}

// Excluded input is not lost: it stays queued until events are next processed without this flag.
void pump_events() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, kPumpMs); }

// With the overlay up the activity strip's Stop stays reachable; other input is dropped.
void pump_events_behind_overlay() {
    // Has to live across the call below: AllEvents lets input through, and the gate does the
    // filtering.
    const ProcessingInputGate gate;
    QCoreApplication::processEvents(QEventLoop::AllEvents, kPumpMs);
}

}  // namespace

QImage render_whole_document(const Document& document, const std::vector<std::uint64_t>& hidden) {
    QImage image = hidden.empty()
                       ? qimage_from_document(document, true)
                       : qimage_from_document_rect_with_hidden_layers(
                             document, QRect(0, 0, document.width(), document.height()), true, hidden);
    // Callers get RGBA8888 or a null image; a null one is passed on untouched.
    if (!image.isNull() && image.format() != QImage::Format_RGBA8888) {
        image = image.convertToFormat(QImage::Format_RGBA8888);
    }
    return image;
}

std::int64_t processing_min_pixels() {
    const std::optional<std::int64_t> value = integer_variable("VELMOR_PROCESSING_OVERLAY_MIN_PIXELS");
    // With 0 every document goes to the worker, since no pixel count is below it.
    return value ? std::max<std::int64_t>(*value, 0) : kDefaultProcessingMinPixels;
}

// Runs on the worker just before the render, which stretches the wait without blocking the GUI
// thread's event pumping.
void sleep_for_render_test_delay() {
    const std::optional<std::int64_t> delay = integer_variable("VELMOR_PROCESSING_RENDER_TEST_DELAY_MS");
    if (delay && *delay > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(*delay));
    }
}

// Operations nest. Only the outermost call sets the clock, delay and message; inner ones just
// raise the depth, and each needs its own end. A negative delay means the default, looked up at
// tick time.
void CanvasWidget::begin_processing_operation(const QString& message, int delay_ms) {
    if (processing_depth_ == 0) {
        processing_started_ = std::chrono::steady_clock::now();
        processing_shown_by_operation_ = false;
        processing_delay_ms_ = delay_ms;
        processing_message_ = message.isEmpty() ? tr("Processing...") : message;
    }
    ++processing_depth_;
}

void CanvasWidget::set_processing_operation_message(const QString& message) {
    if (processing_depth_ == 0) {
        return;
    }
    processing_message_ = message.isEmpty() ? tr("Processing...") : message;
    // While the box is hidden the text is only stored; it is used once the delay has passed.
    if (processing_overlay_visible_) {
        update();
    }
}

// To be called repeatedly by long work. With a delay of 1000, a tick at 400 ms returns without
// running events, one at 1010 ms shows the box, and later ones pump events to keep it painted.
void CanvasWidget::tick_processing_operation() {
    if (processing_depth_ == 0) {
        return;
    }
    if (!processing_overlay_visible_) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                   processing_started_)
                                 .count();
        const int delay = processing_delay_ms_ >= 0 ? processing_delay_ms_ : default_overlay_delay_ms();
        if (elapsed >= delay) {
            // The copy keeps the argument from referring to the very member the callee assigns.
            show_processing_overlay(QString(processing_message_));
            // Marks the box as raised by the operation, which is what allows
            // end_processing_operation to hide it.
            processing_shown_by_operation_ = true;
            return;  // showing pumped the events of this tick
        }
    }
    if (processing_overlay_visible_) {
        pump_events_behind_overlay();
    }
}

void CanvasWidget::end_processing_operation() {
    if (processing_depth_ == 0) {
        return;
    }
    if (--processing_depth_ == 0) {
        // A box raised directly through show_processing_overlay stays up; hiding it is left to
        // whoever showed it.
        if (processing_shown_by_operation_ && processing_overlay_visible_) {
            hide_processing_overlay();
        }
        processing_shown_by_operation_ = false;
        processing_message_.clear();
    }
}

// May be called again to change the text. The state is set before the pump because update() only
// schedules a paint, and it is the pump that delivers it, even if the caller then blocks.
void CanvasWidget::show_processing_overlay(const QString& message) {
    processing_message_ = message.isEmpty() ? tr("Processing...") : message;
    const bool was_visible = processing_overlay_visible_;
    processing_overlay_visible_ = true;
    if (!animation_timer_.isActive()) {
        animation_timer_.start(kAnimationIntervalMs, this);
    }
    // Counts changes from hidden to visible, not new messages.
    if (!was_visible) {
        ++render_diagnostics_.processing_overlays_shown;
    }
    update();
    pump_events_behind_overlay();
}

void CanvasWidget::hide_processing_overlay() {
    if (!processing_overlay_visible_) {
        return;
    }
    processing_overlay_visible_ = false;
    processing_message_.clear();
    // The timer is shared with preview renders and move previews, so it stops only when neither
    // needs it.
    if (preview_render_depth_ == 0 && !move_preview_requested_) {
        animation_timer_.stop();
    }
    update();
}

// Has no delay of its own: draw_processing_overlay shows the box at once while the background
// refresh runs and the cache does not yet match the document.
bool CanvasWidget::first_render_spinner_active() const {
    return async_refresh_running_ && has_document() && !render_cache_matches_document() &&
           first_render_runs_in_background();
}

// Polls done() until it is true, running events in between. Returns true if this call opened the
// processing operation itself. An exception from done() or from a tick is passed on after the
// state is restored.
bool CanvasWidget::wait_for_processing_operation(const std::function<bool()>& done, bool show_processing) {
    if (!done) {
        throw std::bad_function_call();
    }
    ++render_diagnostics_.processing_waits;
    // Waits can nest through the events they run. Only the one that finds the flag clear is the
    // outer wait; it alone resets the flag and delivers a held-back mouse release.
    const bool outer_wait = !processing_wait_;
    processing_wait_ = true;
    // Events run during the wait can destroy the canvas, so members are touched only after this
    // pointer has been checked.
    QPointer<CanvasWidget> self(this);
    bool opened = false;
    const auto restore = [&] {
        if (!self) {
            return;
        }
        processing_wait_ = !outer_wait;
        if (outer_wait && deferred_release_.pending) {
            // Sent from the event loop, after this function has returned, so the release handler
            // does not run inside the wait. Passing this as context drops the call if the canvas
            // is destroyed first.
            QTimer::singleShot(0, this, [this] {
                if (!deferred_release_.pending) {
                    return;
                }
                const DeferredRelease release = deferred_release_;
                // Cleared before sending, so that the handler can start another wait and record a
                // new release without this one being sent twice.
                deferred_release_ = DeferredRelease{};
                QMouseEvent event(QEvent::MouseButtonRelease, release.local, release.global, release.button,
                                  release.buttons, release.modifiers, QPointingDevice::primaryPointingDevice());
                QApplication::sendEvent(this, &event);
            });
        }
    };
    try {
        if (show_processing) {
            // An operation that is already open keeps its message, delay and start time, and is
            // closed by whoever opened it.
            if (processing_depth_ == 0) {
                begin_processing_operation(tr("Processing..."), -1);
                opened = true;
            }
            while (!done()) {
                if (!self) {
                    return opened;  // the canvas went away inside the wait
                }
                // Taken before the tick so that each pass pumps once: a visible box is pumped by
                // the tick, a newly shown one by showing it, and a hidden one by the call below.
                const bool overlay_was_visible = processing_overlay_visible_;
                tick_processing_operation();
                // The work runs elsewhere: the window keeps painting from the start
                // of the wait, input held back. A tick of work on the GUI thread
                // runs no events before the overlay shows.
                if (self && !overlay_was_visible && !processing_overlay_visible_) {
                    pump_events_behind_overlay();
                }
            }
            if (opened && self) {
                end_processing_operation();
            }
        } else {
            while (!done()) {
                pump_events();
            }
        }
    } catch (...) {
        // Closes the operation on failure as well; otherwise the depth would stay raised and the
        // box could remain up.
        if (opened && self) {
            end_processing_operation();
        }
        restore();
        throw;
    }
    restore();
    return opened;
}

// Returns a null image without a document. Small documents render directly on the calling thread,
// unless an operation is already open: then any size goes to the worker, so that the box keeps
// moving.
QImage CanvasWidget::render_document_image_with_processing(const std::vector<std::uint64_t>& hidden_layer_ids) {
    if (!has_document()) {
        return QImage();
    }
    // Widened before multiplying: 50000 x 50000 is 2500000000, more than a 32-bit int holds.
    const std::int64_t pixels = static_cast<std::int64_t>(document_->width()) * document_->height();
    if (processing_depth_ == 0 && pixels < processing_min_pixels()) {
        return render_whole_document(*document_, hidden_layer_ids);
    }
    // The worker reads its own snapshot: a close or swap of the document run
    // by the events of the wait cannot pull the pixels from under it.
    auto snapshot = std::make_shared<const Document>(*document_);
    // Shared ownership keeps the promise alive for the worker and makes the lambda copyable, which
    // a std::promise captured by value would not allow.
    auto promise = std::make_shared<std::promise<QImage>>();
    std::future<QImage> result = promise->get_future();
    run_tracked_background_worker([snapshot, promise, hidden = hidden_layer_ids] {
        try {
            sleep_for_render_test_delay();
            promise->set_value(render_whole_document(*snapshot, hidden));
        } catch (...) {
            // Carries the failure across threads; result.get() throws it again on the GUI thread.
            promise->set_exception(std::current_exception());
        }
    });
    QPointer<CanvasWidget> self(this);
    const bool opened = wait_for_processing_operation(
        [&result] { return result.wait_for(std::chrono::milliseconds(kPumpMs)) == std::future_status::ready; },
        true);
    // The wait above returns early if the canvas is destroyed; this one then blocks until the
    // worker is done. After a normal wait it returns at once.
    result.wait();
    // end_processing_operation leaves up a box that was raised directly. If this call opened the
    // operation, such a box is taken down here, on success and on failure.
    const auto hide_own_overlay = [&] {
        if (opened && self && processing_overlay_visible_) {
            hide_processing_overlay();
        }
    };
    try {
        QImage image = result.get();
        hide_own_overlay();
        return image;
    } catch (...) {
        hide_own_overlay();
        throw;
    }
}

// ---- Preview renders.

void CanvasWidget::set_move_preview_requested(bool requested) {
    if (requested == move_preview_requested_) {
        return;
    }
    move_preview_requested_ = requested;
    if (requested && !animation_timer_.isActive()) {
        animation_timer_.start(kAnimationIntervalMs, this);
    }
    update();
}

void CanvasWidget::begin_preview_render() {
    // Nested renders share the clock and progress of the outermost one, so an inner begin does not
    // restart the delay.
    if (preview_render_depth_++ == 0) {
        preview_render_progress_ = -1;
        preview_render_refining_ = false;
        preview_render_elapsed_.restart();
        if (!animation_timer_.isActive()) {
            animation_timer_.start(kAnimationIntervalMs, this);
        }
    }
}

void CanvasWidget::end_preview_render() {
    if (preview_render_depth_ == 0) {
        return;
    }
    if (--preview_render_depth_ == 0) {
        preview_render_progress_ = -1;
        preview_render_refining_ = false;
        // Before the delay no box was drawn for the render, so one that ends after 300 ms with the
        // default delay needs no repaint.
        if (preview_render_elapsed_.isValid() && preview_render_elapsed_.elapsed() >= default_overlay_delay_ms()) {
            update();
        }
    }
}

void CanvasWidget::set_preview_render_refining(bool on) {
    if (on == preview_render_refining_) {
        return;
    }
    preview_render_refining_ = on;
    if (preview_render_overlay_visible()) {
        update();
    }
}

void CanvasWidget::set_preview_render_progress(int percent) {
    // Any negative value becomes -1, meaning no percentage; 250 becomes 100. Comparing after the
    // clamp means going from 120 to 150 causes no repaint.
    const int value = percent < 0 ? -1 : std::min(percent, 100);
    if (value == preview_render_progress_) {
        return;
    }
    preview_render_progress_ = value;
    if (preview_render_overlay_visible()) {
        update();
    }
}

bool CanvasWidget::preview_render_overlay_visible() const {
    // Dragging a layer shows the box at once; other preview renders wait for the delay.
    if (layer_move_drag_ && move_preview_requested_) {
        return true;
    }
    return preview_render_depth_ > 0 && preview_render_elapsed_.isValid() &&
           preview_render_elapsed_.elapsed() >= default_overlay_delay_ms();
}

QString CanvasWidget::preview_render_message() const {
    QString text = preview_render_refining_ ? tr("Refining preview...") : tr("Rendering preview...");
    // 0 is a real value and is shown as 0%; only -1 leaves the number out.
    if (preview_render_progress_ >= 0) {
        text += QLatin1Char(' ') + QString::number(preview_render_progress_) + QLatin1Char('%');
    }
    return text;
}

bool CanvasWidget::background_refresh_overlay_visible() const {
    // A running refresh and a pending move commit share one clock, and the box appears only once
    // that has passed the delay.
    return (async_refresh_running_ || move_commit_job_.pending) && background_refresh_elapsed_.isValid() &&
           background_refresh_elapsed_.elapsed() >= default_overlay_delay_ms();
}

// Draws at most one box. The spinner and the processing overlay go first, then a preview render,
// then background work; the later checks are skipped once an earlier one applies.
void CanvasWidget::draw_processing_overlay(QPainter& painter) const {
    const bool spinner = first_render_spinner_active();
    const bool overlay = processing_overlay_visible_;
    bool preview_due = false;
    bool background_due = false;
    QString text;
    if (!spinner && !overlay) {
        if (layer_move_drag_ && move_preview_requested_) {
            preview_due = true;
        } else {
            preview_due = preview_render_depth_ > 0 && preview_render_elapsed_.isValid() &&
                          preview_render_elapsed_.elapsed() >= default_overlay_delay_ms();
        }
        if (!preview_due) {
            background_due = background_refresh_overlay_visible();
        }
    }
    if (!spinner && !overlay && !preview_due && !background_due) {
        return;
    }
    // With both overlay and spinner active, the operation's own message wins over the general
    // text.
    if (overlay) {
        text = processing_message_;
    } else if (preview_due) {
        text = preview_render_message();
    } else {
        text = tr("Processing...");
    }

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QFont font = this->font();
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int w = width();
    const int h = height();
    // Leaves a margin of 12 on each side, and at least 1 pixel of width in a very narrow window.
    const int available = std::max(w, 25) - 24;
    const int minimum = std::min(available, 168);
    // In a window 800 wide, text of 100 gives 170, and text of 60 gives 130, raised to 168. In one
    // 120 wide the limit of 96 wins over both.
    const int box_width = std::min(std::max(metrics.horizontalAdvance(text) + 70, minimum), available);
    const int left = (w - box_width) / 2;
    const int top = std::min(std::max(h, 74) - 62, 12);
    constexpr int kBoxHeight = 50;

    QColor background = canvas_hud_background();
    background.setAlpha(236);
    painter.setBrush(background);
    painter.setPen(QPen(canvas_hud_border(), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRoundedRect(QRect(left, top, box_width, kBoxHeight), 8, 8);

    const QPointF centre(left + 36, top + 24);
    for (int i = 0; i < 12; ++i) {
        const double angle = i / 12.0 * 2.0 * std::numbers::pi;
        QColor spoke = canvas_hud_spinner();
        // Opacity climbs from 55 to 220 in steps of 15 around the circle. At phase 3 spoke 8 is
        // strongest (11) and spoke 9 wraps to 0, the faintest; raising the phase by one moves the
        // pattern one spoke back.
        spoke.setAlpha(55 + 15 * ((spinner_phase_ + i) % 12));
        painter.setPen(QPen(spoke, 2.8, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        const QPointF direction(std::cos(angle), std::sin(angle));
        painter.drawLine(centre + direction * 8.0, centre + direction * 15.0);
    }
    painter.setPen(canvas_hud_text());
    // At least 70, so that the elision width below never goes negative.
    const int text_width = std::max(box_width, 70);
    // QRect built from two points includes both corners: for a box of 170 it spans left + 52 to
    // left + 151, which is 100 pixels and matches the elision width of 170 - 70.
    const QRect text_rect(QPoint(left + 52, top), QPoint(left + text_width - 19, top + 49));
    painter.drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(text, Qt::ElideRight, text_width - 70));
    painter.restore();
}

}  // namespace velmor::ui
