// Remove Object: the selected area of the active pixel layer rebuilt from its
// surroundings, by exemplar inpainting (content-aware) or by healing from one
// of the source placements around the selection (nearest edge, a new one on
// each plain rerun). Prepare and commit run on the GUI thread; the inpainting
// reads only the job, so any thread may run it.

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <future>
#include <memory>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_mask.h"
#include "core/process/environment.h"
#include "core/process/work_cancel.h"
#include "core/retouch/exemplar_inpaint.h"
#include "core/retouch/spot_heal_source_map.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/processing_input_gate.h"
#include "ui/selection/mask_region.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {

namespace {

// Upper limit for the feather, applied in feather_radii; larger requests are cut to it and not
// refused.
constexpr int kMaxFeather = 250;
// Longest time one poll blocks on the worker before the GUI thread handles events again.
constexpr int kPollMs = 16;

// Uses the class's translation context by name, because a free function has no tr() of its own. It
// needs no canvas, so it still works after the widget has been destroyed.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", text);
}

// 64-bit FNV-1a: xor first, then multiply, with unsigned wraparound as part of the method. It
// serves to recognise a repeated selection mask without keeping the mask. Equal hashes do not
// prove equal masks, so the caller compares the rectangle too.
[[nodiscard]] std::uint64_t fnv1a_hash(const std::vector<std::uint8_t>& bytes) noexcept {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    }
    return hash;
}

// The radii of the three box passes that make up the feather. Both the margin and the blur use
// this result, so the mask rectangle always fits the blur. A feather below 1 gives three zeros,
// and 400 is treated as 250.
[[nodiscard]] std::array<int, 3> feather_radii(int feather) noexcept {
    return feather >= 1 ? mask_feather_box_radii(std::min(feather, kMaxFeather)) : std::array<int, 3>{0, 0, 0};
}

// Escape raises the flag while the fill runs; other input is judged as the
// processing gate judges it (the activity strip's Stop stays reachable).
class EscapeCancelFilter : public QObject {
public:
    explicit EscapeCancelFilter(std::atomic<bool>& cancel) : cancel_(cancel) {
        // The owner count and the application-wide filter go up together here and come down
        // together in the destructor, so the object's lifetime is exactly the time in which input
        // is held back. The flag is held by reference and must outlive the filter.
        ++processing_input_owners();
        qApp->installEventFilter(this);
    }
    ~EscapeCancelFilter() override {
        qApp->removeEventFilter(this);
        --processing_input_owners();
    }
    EscapeCancelFilter(const EscapeCancelFilter&) = delete;
    EscapeCancelFilter& operator=(const EscapeCancelFilter&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            cancel_.store(true);
            // Swallows the key, so Escape does not also reach a dialog or tool while it cancels
            // the fill.
            return true;
        }
        return processing_gate_drops(watched, event->type());
    }

private:
    std::atomic<bool>& cancel_;
};

}  // namespace

// Checks the request and gathers all that the fill needs: the mask, its rectangle, the source
// pixels and the layer id. ok is set last, so a job from any refused path is recognisable and
// carries the reason in its message.
CanvasWidget::RemoveObjectJob CanvasWidget::prepare_remove_object(const RemoveObjectOptions& options) {
    RemoveObjectJob job;
    job.options = options;
    // Moves the job out, so a caller has to return the result at once and must not touch job
    // afterwards. With report false the message is stored but not shown as a status error.
    const auto refuse = [&job, this](const char* text, bool report) {
        job.message = translated(text);
        if (report) {
            report_status_error(job.message);
        }
        return std::move(job);
    };
    if (document_ == nullptr) {
        return refuse("Remove Object needs an open document", true);
    }
    if (!has_selection()) {
        return refuse("Remove Object needs a selection: select the area to remove first", true);
    }
    const std::array<int, 3> radii = feather_radii(options.feather);
    // Three box passes in a row spread a pixel by the sum of their radii. Radii of 3, 3 and 4 give
    // a margin of 10, and the one extra pixel added below leaves a ring outside the feather's
    // reach wherever the canvas has room.
    const int margin = options.feather >= 1 ? radii[0] + radii[1] + radii[2] : 0;
    const QRect canvas(0, 0, document_->width(), document_->height());
    const QRect bounds = selection_region_.boundingRect();
    const QRect rect = bounds.adjusted(-(margin + 1), -(margin + 1), margin + 1, margin + 1).intersected(canvas);
    // The second test is needed because the margin can reach the canvas when the selection itself
    // does not: a selection ending 3 pixels left of the canvas still yields a non-empty rectangle
    // with a margin of 10.
    if (rect.isEmpty() || !bounds.intersects(canvas)) {
        return refuse("Remove Object needs a selection on the canvas", true);
    }
    if (!can_begin_pixel_edit(options.interactive) || active_pixel_layer() == nullptr ||
        !document_->active_layer_id()) {
        return refuse("Remove Object needs an editable pixel layer", false);
    }
    const std::size_t width = static_cast<std::size_t>(rect.width());
    // One byte per pixel in rows of exactly the rectangle's width, with no padding. Index 0 is the
    // rectangle's top left corner and not the document's.
    job.mask.assign(width * static_cast<std::size_t>(rect.height()), 0);
    if (!selection_has_partial_alpha()) {
        const QImage hard = hard_mask_from_region(selection_region_, rect);
        // Rows are copied one by one because QImage pads its scan lines to 4 bytes while the mask
        // is tightly packed. If the image is null the mask stays all zero.
        for (int y = 0; y < rect.height() && !hard.isNull(); ++y) {
            std::copy_n(hard.constScanLine(y), width, job.mask.begin() + static_cast<std::ptrdiff_t>(y * width));
        }
    } else {
        for (int y = 0; y < rect.height(); ++y) {
            for (int x = 0; x < rect.width(); ++x) {
                job.mask[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] =
                    selection_alpha_at(QPoint(rect.x() + x, rect.y() + y));
            }
        }
    }
    // The blur works on 16 bits to keep rounding loss small. Multiplying by 257 maps 255 to
    // exactly 65535, and the rounded division brings it back: (65535 + 128) / 257 is 255. The sum
    // is computed as int, so it cannot overflow.
    if (options.feather >= 1) {
        std::vector<std::uint16_t> wide(job.mask.size());
        std::transform(job.mask.begin(), job.mask.end(), wide.begin(),
                       [](std::uint8_t v) { return static_cast<std::uint16_t>(v * 257); });
        mask_feather_blur(wide, rect.width(), rect.height(), radii);
        std::transform(wide.begin(), wide.end(), job.mask.begin(),
                       [](std::uint16_t v) { return static_cast<std::uint8_t>((v + 128) / 257); });
    }
    // The fill walks the pixels as one packed RGBA block with no stride parameter, so another
    // format or padded rows must be refused here.
    QImage source = retouch_source_snapshot();
    if (source.isNull() || source.format() != QImage::Format_RGBA8888 ||
        source.bytesPerLine() != static_cast<qsizetype>(source.width()) * 4) {
        job.mask.clear();
        return refuse("Remove Object could not read the document pixels", true);
    }
    job.rect = rect;
    job.source = std::move(source);
    job.layer_id = *document_->active_layer_id();
    job.ok = true;
    return job;
}

CanvasWidget::RemoveObjectComputed CanvasWidget::compute_remove_object(const RemoveObjectJob& job,
                                                                       const std::atomic<bool>* cancel,
                                                                       const std::function<void(int)>& progress) {
    RemoveObjectComputed computed;
    // A nearest edge job needs no computation. The empty result is what commit_remove_object
    // expects for that method.
    if (!job.ok || job.options.method != RemoveObjectMethod::ContentAware) {
        return computed;
    }
    // A deep copy, because the inpainting writes in place. job.source has to stay untouched:
    // commit samples from it when the fill fails.
    QImage image = job.source.copy();
    const int larger = std::max(job.rect.width(), job.rect.height());
    ExemplarInpaintOptions settings;
    settings.patch_size = 9;
    // Grows with the longer side of the area and then levels off: 48 below 32 pixels, 82 for 100
    // pixels (50 + 32), and 96 from 128 pixels on. At 32 the formula also gives 48, so there is no
    // jump.
    settings.search_radius = larger < 32 ? 48 : std::min(larger / 2, 64) + 32;
    settings.distance_weight = 2;
    settings.variation = std::max(job.options.attempt, 0);
    settings.single_threaded = environment_variable("VELMOR_RENDER_SINGLE_THREADED").has_value();
    if (cancel != nullptr) {
        // The caller owns the flag and outlives the call.
        settings.cancel = std::shared_ptr<const std::atomic<bool>>(std::shared_ptr<void>(), cancel);
    }
    int last = -1;
    // Passes a percentage on only when it changes, so a fill with many small steps does not flood
    // the receiver. A total below 1 counts as finished, which also avoids a division by zero.
    const auto report = [&](std::int64_t done, std::int64_t total) {
        const int percent = total < 1 ? 100 : static_cast<int>(done * 100 / total);
        if (progress && percent != last) {
            last = percent;
            progress(percent);
        }
    };
    const Rect rect{job.rect.x(), job.rect.y(), job.rect.width(), job.rect.height()};
    const ExemplarInpaintResult result =
        exemplar_inpaint(image.bits(), image.width(), image.height(), job.mask.data(), rect, settings, report);
    computed.filled = result.filled;
    computed.inpaint_cancelled = result.cancelled;
    computed.patches = result.patches;
    // Cancellation is tested first, because a cancelled fill may also be unfilled and must not be
    // taken for a failure: commit answers a failure with the nearest edge fallback, but a
    // cancellation by changing nothing.
    if (result.cancelled) {
        computed.cancelled = true;
    } else if (!result.filled) {
        computed.failed = true;
    } else {
        if (job.options.tone_match > 0) {
            exemplar_match_tone(image.bits(), image.width(), image.height(), job.mask.data(), rect, 24,
                                std::min(job.options.tone_match, 100));
        }
        computed.image = std::move(image);
    }
    return computed;
}

// Writes the result into the layer. It has two ways to get pixels: the inpainted image, or the
// job's source shifted by a placement map. A content-aware job whose fill failed takes the second
// way and reports NearestEdge as its method.
CanvasWidget::RemoveObjectResult CanvasWidget::commit_remove_object(const RemoveObjectJob& job,
                                                                    const RemoveObjectComputed& computed) {
    RemoveObjectResult result;
    result.method = job.options.method;
    const auto fail = [&result, this](const char* text, bool report) {
        result.message = translated(text);
        if (report) {
            report_status_error(result.message);
        }
        return result;
    };
    if (!job.ok) {
        result.message = job.message;
        return result;
    }
    if (document_ == nullptr) {
        return fail("Remove Object needs an open document", true);
    }
    if (computed.cancelled) {
        return fail("Remove Object was cancelled", false);
    }
    const bool content_aware = job.options.method == RemoveObjectMethod::ContentAware;
    const bool filled = content_aware && !computed.failed && !computed.image.isNull();
    const bool fallback = content_aware && !filled;
    const QImage& sample = filled ? computed.image : job.source;
    SpotHealSourceMap map;
    int index = 0;
    // The inpainted image already has the new pixels in place, so the map is marked as found with
    // a single alternative and no search is run.
    if (filled) {
        map.found = true;
        map.alternatives = 1;
    } else {
        result.method = RemoveObjectMethod::NearestEdge;
        const std::uint64_t hash = fnv1a_hash(job.mask);
        RemoveObjectMemory& memory = remove_object_memory_;
        const bool same = memory.valid && job.rect == memory.last_rect && hash == memory.last_mask_hash;
        // An attempt of 0 or more picks that placement directly. A negative one means a plain
        // rerun: the same rectangle and mask take the next index, any other selection starts again
        // at 0. Three plain runs on one selection therefore use 0, 1 and 2.
        index = job.options.attempt >= 0 ? job.options.attempt : (same ? memory.last_attempt + 1 : 0);
        memory = RemoveObjectMemory{index, true, job.rect, hash};
        map =
            spot_heal_source_map(job.mask.data(), Rect{job.rect.x(), job.rect.y(), job.rect.width(), job.rect.height()},
                                 document_->width(), document_->height(), 2, index, nullptr, Rect{});
        if (!map.found) {
            return fail("Remove Object needs unselected pixels around the selection to sample", true);
        }
    }
    // The document may have changed while the fill ran: only the layer the
    // job was taken from, still active, is healed with its pixels.
    const std::optional<std::uint64_t> active = document_->active_layer_id();
    if (!active || *active != job.layer_id || document_->find_layer(job.layer_id) == nullptr) {
        return fail("Remove Object needs a pixel layer", true);
    }
    // A non-interactive call skips begin_edit, so its caller is responsible for any undo entry.
    if (job.options.interactive && !begin_edit(translated("Remove Object"))) {
        return fail("Remove Object needs an editable pixel layer", false);
    }
    // Looked up again after begin_edit instead of keeping a pointer from before, which an edit
    // step could have made invalid.
    Layer* layer = active_pixel_layer() != nullptr ? document_->find_layer(job.layer_id) : nullptr;
    if (layer == nullptr) {
        return fail("Remove Object needs a pixel layer", true);
    }
    (void)heal_mask_from_surroundings(job.rect, job.mask, sample, map, *layer, false, 0);
    result.ok = true;
    QString text;
    if (filled) {
        result.patches = computed.patches;
        result.attempt = std::max(job.options.attempt, 0);
        // Attempts count from 0 but the text counts from 1, so attempt 1 reads as variation 2.
        text = job.options.attempt <= 0
                   ? translated("Removed object with content-aware fill (%1 patches)").arg(computed.patches)
                   : translated("Removed object with content-aware fill, variation %1 (%2 patches)")
                         .arg(job.options.attempt + 1)
                         .arg(computed.patches);
    } else {
        const int count = std::max(map.alternatives, 1);
        // Wraps the running index into the available placements: index 5 with 4 alternatives gives
        // 1, shown as source 2 of 4. Adding the count before the second modulo keeps the result in
        // range for a negative index too.
        const int used = ((index % count) + count) % count;
        result.source_count = count;
        result.source = used + 1;
        result.attempt = used;
        text = (fallback ? translated("Remove Object found no clean source patches nearby; used the nearest edge "
                                      "instead (source %1 of %2)")
                         : translated("Removed object with source %1 of %2. Run again to try another."))
                   .arg(result.source)
                   .arg(result.source_count);
    }
    if (status_callback_) {
        status_callback_(text);
    }
    update();
    return result;
}

// Runs the whole operation and returns when it is done. Nearest edge commits at once;
// content-aware computes on a worker while this thread polls and handles events. The canvas can be
// destroyed during that wait, so after it no member may be touched before self has been checked.
CanvasWidget::RemoveObjectResult CanvasWidget::remove_object_in_selection(const RemoveObjectOptions& options) {
    const RemoveObjectJob prepared = prepare_remove_object(options);
    if (!prepared.ok) {
        RemoveObjectResult result;
        result.method = options.method;
        result.message = prepared.message;
        return result;
    }
    if (options.method == RemoveObjectMethod::NearestEdge) {
        return commit_remove_object(prepared, RemoveObjectComputed{});
    }
    // The worker keeps the job, the flag and the percentage alive however the
    // wait ends.
    auto job = std::make_shared<const RemoveObjectJob>(prepared);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto percent = std::make_shared<std::atomic<int>>(-1);
    auto promise = std::make_shared<std::promise<RemoveObjectComputed>>();
    std::future<RemoveObjectComputed> outcome = promise->get_future();
    QPointer<CanvasWidget> self(this);
    begin_processing_operation(translated("Removing object..."), -1);
    RemoveObjectComputed computed;
    try {
        // The worker captures no canvas. Exceptions are put into the promise and come out again at
        // outcome.get(); one escaping the thread would end the program, and an unset promise would
        // keep the wait from finishing normally.
        run_tracked_background_worker([job, cancel, percent, promise] {
            try {
                promise->set_value(
                    compute_remove_object(*job, cancel.get(), [percent](int value) { percent->store(value); }));
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
        int shown = -1;
        auto escape = std::make_unique<EscapeCancelFilter>(*cancel);
        (void)wait_for_processing_operation(
            [&] {
                if (self && processing_overlay_visible_) {
                    // May run arbitrary handlers, including one that deletes this canvas, which is
                    // why self is tested again below before the message is set.
                    QCoreApplication::processEvents(QEventLoop::AllEvents);
                }
                if (velmor::cancel_requested()) {
                    cancel->store(true);
                }
                const int value = percent->load();
                if (self && value >= 0 && value != shown) {
                    shown = value;
                    set_processing_operation_message(translated("Removing object... %1%").arg(value));
                }
                return outcome.wait_for(std::chrono::milliseconds(kPollMs)) == std::future_status::ready;
            },
            true);
        // Normal input returns before the commit. If the wait throws, unwinding removes the filter
        // in the same way.
        escape.reset();
        if (!self) {
            // Nobody is left to use the fill, so it is told to stop; the get() below still waits
            // for the worker to deliver.
            cancel->store(true);
        }
        computed = outcome.get();
    } catch (...) {
        if (self) {
            end_processing_operation();
        }
        throw;
    }
    if (!self) {
        RemoveObjectResult gone;
        gone.message = translated("Remove Object needs an open document");
        return gone;
    }
    // The wait state ends before the commit, so the edit and its messages do not run under the
    // processing overlay.
    end_processing_operation();
    return commit_remove_object(prepared, computed);
}

CanvasWidget::RemoveObjectResult CanvasWidget::remove_object_in_selection(RemoveObjectMethod method, int attempt,
                                                                          bool interactive) {
    RemoveObjectOptions options;
    options.method = method;
    options.attempt = attempt;
    options.interactive = interactive;
    return remove_object_in_selection(options);
}

}  // namespace velmor::ui
